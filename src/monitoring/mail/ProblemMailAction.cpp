#include "monitoring/mail/ProblemMailAction.h"

#include "app/dialogs/Dialogs.h"
#include "app/TFMain.h"
#include "common/Folders.h"
#include "monitoring/mail/MailComposer.h"
#include "monitoring/mail/ProblemMail.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QWidget>

#include <exception>

MailComposerFactory configuredMailComposer()
{
    return [] {
        const QString choice = FMain ? FMain->config().mailComposer : QStringLiteral("auto");
        return createMailComposer(choice.isEmpty() ? QStringLiteral("auto") : choice,
                                  MailPrograms::find(), TempFolder());
    };
}

void sendProblemMail(QWidget* BtEnvEmail, QPlainTextEdit* MemoCorpoEMail,
                     const ProblemMailRead& read, const MailComposerFactory& factory)
{
    if (read.codigoErro < 1) {
        Dialogs::message(QStringLiteral("Não tem problema associado!"));
        return;
    }
    if (BtEnvEmail)
        BtEnvEmail->setEnabled(false);
    const auto enableAgain = qScopeGuard([BtEnvEmail] {
        if (BtEnvEmail)
            BtEnvEmail->setEnabled(true);
    });

    QString remark = read.remark;
    if (MemoCorpoEMail) {
        MemoCorpoEMail->setPlainText(read.remark);
        remark = MemoCorpoEMail->toPlainText();
    }

    // A read without a photo gets no attachment, never the photo of an
    // earlier read.
    const QString photoPath = problemMailPhotoPath();
    if (!writeProblemMailPhoto(photoPath, read.photo))
        return;
    const QString attachment = read.photo.isEmpty() ? QString() : photoPath;

    // The mail client is optional: without one, or when it fails, nothing is
    // prepared and nothing is said.
    try {
        std::unique_ptr<MailComposer> composer = factory ? factory() : nullptr;
        if (composer)
            composeProblemMail(*composer, read.address, read.subject, remark, attachment);
    } catch (const std::exception&) {
    }
}
