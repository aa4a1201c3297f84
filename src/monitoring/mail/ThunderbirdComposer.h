#pragma once

#include "monitoring/mail/MailComposer.h"

// Prepares the message with Thunderbird's "-compose" command line: one
// argument of key=value fields (to, subject, body, attachment, format). The
// program is started on display(); until then the calls only collect the
// fields. Thunderbird adds the user's signature itself, after the body, so
// the body read back is empty.
class ThunderbirdComposer : public MailComposer
{
public:
    explicit ThunderbirdComposer(QString program);

    void createMessage() override;
    void setHtmlBodyFormat() override;
    void openEditor() override;
    void addRecipient(const QString& address) override;
    void setSubject(const QString& subject) override;
    QString htmlBody() const override;
    void setHtmlBody(const QString& html) override;
    void addAttachment(const QString& path) override;
    void display() override;

    // The argument that follows "-compose".
    QString composeArgument() const;

private:
    void requireMessage() const;

    QString m_program;
    bool m_created = false;
    bool m_html = false;
    QStringList m_to;
    QString m_subject;
    QString m_body;
    QStringList m_attachments; // file URLs
};
