#pragma once

#include "monitoring/mail/CollectingComposer.h"

#include <QByteArray>
#include <QList>

#include <memory>

// Prepares the message as an unsent draft (RFC 5322, "X-Unsent: 1") written
// to a folder and opened with the desktop's mail handler, which shows it as
// a new message to edit and send. A new message has an empty body.
class EmlComposer : public CollectingComposer
{
public:
    // `opener` is started with `openerArguments` followed by the draft's path.
    EmlComposer(QString draftFolder, QString opener, QStringList openerArguments = {});

    // Writes the draft into the folder and opens nothing: the message is kept for a
    // user whose desktop has no mail program.
    static std::unique_ptr<EmlComposer> draftOnly(QString draftFolder);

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
    void checkAvailable() const override;
    void clearAttachments() override;

    QString m_folder;
    QString m_opener;
    QStringList m_openerArguments;
    QList<Attachment> m_attachments;
    QString m_lastDraft;
    bool m_draftOnly = false;
};
