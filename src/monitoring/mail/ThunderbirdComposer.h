#pragma once

#include "monitoring/mail/CollectingComposer.h"

// Prepares the message with Thunderbird's "-compose" command line: one
// argument of key=value fields (to, subject, body, attachment, format). The
// program is started on display(); until then the calls only collect the
// fields. Thunderbird adds the user's signature itself, after the body, so
// the body read back is empty.
class ThunderbirdComposer : public CollectingComposer
{
public:
    explicit ThunderbirdComposer(QString program);

    void addAttachment(const QString& path) override;
    void display() override;

    // The argument that follows "-compose".
    QString composeArgument() const;

private:
    void checkAvailable() const override;
    void clearAttachments() override;

    QString m_program;
    QStringList m_attachments; // file URLs
};
