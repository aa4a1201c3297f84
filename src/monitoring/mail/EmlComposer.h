#pragma once

#include "monitoring/mail/MailComposer.h"

#include <QByteArray>
#include <QList>

// Prepares the message as an unsent draft (RFC 5322, "X-Unsent: 1") written
// to a folder and opened with the desktop's mail handler, which shows it as
// a new message to edit and send. A new message has an empty body.
class EmlComposer : public MailComposer
{
public:
    // `opener` is started with `openerArguments` followed by the draft's path.
    EmlComposer(QString draftFolder, QString opener, QStringList openerArguments = {});

    void createMessage() override;
    void setHtmlBodyFormat() override;
    void openEditor() override;
    void addRecipient(const QString& address) override;
    void setSubject(const QString& subject) override;
    QString htmlBody() const override;
    void setHtmlBody(const QString& html) override;
    void addAttachment(const QString& path) override;
    void display() override;

    // The message as it is now, in RFC 5322 form.
    QByteArray draft() const;
    // Path of the draft written by the last display().
    QString lastDraftPath() const { return m_lastDraft; }

private:
    struct Attachment
    {
        QString fileName;
        QByteArray bytes;
    };
    void requireMessage() const;

    QString m_folder;
    QString m_opener;
    QStringList m_openerArguments;
    bool m_created = false;
    bool m_html = false;
    QStringList m_to;
    QString m_subject;
    QString m_body;
    QList<Attachment> m_attachments;
    QString m_lastDraft;
};
