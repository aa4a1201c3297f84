/*
 * Carries out the e-mail button. It refuses a read without a problem, writes the photo, and tries
 * the configured composer. When there is no composer or it throws, it falls back to a draft-only
 * EmlComposer in the temporary folder and tells the user where the draft is, or that none could be
 * saved. A failed photo write ends the action with nothing sent and no dialog.
 */
#include "monitoring/mail/ProblemMailAction.h"

#include "common/Folders.h"
#include "common/Logging.h"
#include "monitoring/mail/EmlComposer.h"
#include "monitoring/mail/MailComposer.h"
#include "monitoring/mail/ProblemMail.h"
#include "widgets/dialogs/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QWidget>

#include <exception>

MailComposerFactory configuredMailComposer(const QString& choice)
{
    // The choice is captured by value and the programs are looked up each time the factory runs,
    // so a program installed later is found on the next press.
    return [choice] {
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
    // The guard re-enables the button on every way out, including the early returns and
    // exceptions.
    const auto enableAgain = qScopeGuard([BtEnvEmail] {
        if (BtEnvEmail)
            BtEnvEmail->setEnabled(true);
    });

    QString remark = read.remark;
    if (MemoCorpoEMail) {
        MemoCorpoEMail->setPlainText(read.remark);
        // The remark is put into the memo and read back from it, so the mail holds the text as the
        // widget gives it.
        remark = MemoCorpoEMail->toPlainText();
    }

    // A read without a photo gets no attachment, never the photo of an
    // earlier read.
    const QString photoPath = problemMailPhotoPath();
    // The reason is logged inside writeProblemMailPhoto, and the user sees no dialog.
    if (!writeProblemMailPhoto(photoPath, read.photo))
        return;
    // A read without a photo gets no attachment, even though the fixed path was just cleared.
    const QString attachment = read.photo.isEmpty() ? QString() : photoPath;

    // Without a mail program, or when it fails, the message is kept as a draft file
    // and the user is told where: the button never does nothing.
    QString draft;
    try {
        // An empty factory gives no composer; an exception from the factory is caught by the outer
        // handler.
        std::unique_ptr<MailComposer> composer = factory ? factory() : nullptr;
        if (composer) {
            try {
                composeProblemMail(*composer, read.address, read.subject, remark, attachment);
                // On success the function returns at once, with no dialog.
                return;
            } catch (const std::exception&) {
                logSwallowed(lcMail(), "handing the message to the mail program");
                // A draft written before the program failed to start is the one to name.
                if (auto* eml = dynamic_cast<EmlComposer*>(composer.get()))
                    draft = eml->lastDraftPath();
            }
        }
    } catch (const std::exception&) {
        logSwallowed(lcMail(), "finding a mail program");
    }
    // A second draft is written only when no earlier one exists.
    if (draft.isEmpty()) {
        try {
            std::unique_ptr<EmlComposer> keeper = EmlComposer::draftOnly(TempFolder());
            composeProblemMail(*keeper, read.address, read.subject, remark, attachment);
            draft = keeper->lastDraftPath();
        } catch (const std::exception&) {
            logSwallowed(lcMail(), "writing the draft");
        }
    }
    const QString noProgram = QStringLiteral("Não foi possível abrir um programa de correio.");
    // Every failure path reaches this dialog, which names the draft's path in native form or says
    // that nothing could be saved.
    Dialogs::message(draft.isEmpty()
                         ? noProgram + QStringLiteral(" A mensagem não pôde ser gravada.")
                         : noProgram + QStringLiteral(" A mensagem ficou gravada em %1")
                                           .arg(QDir::toNativeSeparators(draft)));
}
