#pragma once

#include "monitoring/mail/MailComposer.h"

#include <QStringList>

// A composer that collects the message's fields until display(), when its
// back-end hands them all to the mail program at once.
class CollectingComposer : public MailComposer
{
public:
    void createMessage() override;
    void setHtmlBodyFormat() override;
    void openEditor() override;
    void addRecipient(const QString& address) override;
    void setSubject(const QString& subject) override;
    QString htmlBody() const override;
    void setHtmlBody(const QString& html) override;

protected:
    // Throws AppError when the back-end's program is missing.
    virtual void checkAvailable() const = 0;
    // Forgets the attachments of the previous message.
    virtual void clearAttachments() = 0;
    void requireMessage() const;

    bool m_created = false;
    bool m_html = false;
    QStringList m_to;
    QString m_subject;
    QString m_body;
};
