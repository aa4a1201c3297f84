#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class MailComposer;
class QPlainTextEdit;
class QWidget;

// What the e-mail button takes from the monitoring window when it is pressed.
struct ProblemMailRead
{
    qint32 codigoErro = 0; // 0 (or no current read): nothing to mail
    QString subject;       // the warning state's text
    QString address;       // the warning state's e-mail address
    QString remark;        // the remark field as shown, edits included
    QByteArray photo;      // the current read's photo; empty when it has none
};

using MailComposerFactory = std::function<std::unique_ptr<MailComposer>()>;

// The mail client the configuration chooses ("auto", "thunderbird", "eml";
// empty is "auto"), drafts in the temporary folder.
MailComposerFactory configuredMailComposer(const QString& choice);

// The e-mail button's work: refuses a read without problem with a message;
// otherwise writes the photo file and hands the message to the mail client.
// The button is disabled meanwhile and enabled again on every path. A missing
// mail client or a failed call prepares nothing and shows nothing.
void sendProblemMail(QWidget* BtEnvEmail, QPlainTextEdit* MemoCorpoEMail,
                     const ProblemMailRead& read, const MailComposerFactory& factory);
