/*
 * Prepares a problem mail through any MailComposer. The remark becomes one styled HTML paragraph,
 * and the photo is written to a fixed temporary file. composeProblemMail then makes the composer
 * calls in the order MailComposer expects.
 */
#include "monitoring/mail/ProblemMail.h"

#include "common/AppError.h"
#include "common/AtomicSave.h"
#include "common/Folders.h"
#include "common/Logging.h"
#include "monitoring/mail/MailComposer.h"

#include <QFile>

QString problemMailPhotoPath()
{
    return TempFolder() + QStringLiteral("FotoRondasEmail.jpg");
}

QString problemMailParagraph(const QString& remark)
{
    QString body;
    // Escaping happens before line feeds become <BR>, so the inserted tags are not escaped;
    // "a<b\r\nc" gives "a&lt;b<BR>c".
    const QString escaped = remark.toHtmlEscaped();
    body.reserve(escaped.size() + 16);
    for (const QChar c : escaped) {
        if (c == u'\n')
            body += QStringLiteral("<BR>");
        else if (c != u'\r')
            body += c;
    }
    return QStringLiteral(
               "<p style=\"font: 16px Arial, Helvetica, sans-serif; color: #154CA4;\">") +
           body + QStringLiteral("</p>");
}

bool writeProblemMailPhoto(const QString& path, const QByteArray& photo)
{
    // The file is removed first, so after an empty photo or a failed write no earlier photo is
    // left at the path.
    QFile::remove(path);
    if (photo.isEmpty())
        return true;
    // The file is in the shared temporary folder: never written through a
    // name someone else may have planted there.
    try {
        AtomicSaveFile::save(path, photo);
    } catch (const AppError&) {
        // The failure is logged rather than thrown; the false return lets the caller decide.
        logSwallowed(lcMail(), "writing the photo of the message");
        return false;
    }
    return true;
}

void composeProblemMail(MailComposer& composer, const QString& address, const QString& subject,
                        const QString& remark, const QString& attachmentPath)
{
    composer.createMessage();
    composer.setHtmlBodyFormat();
    composer.openEditor();
    composer.addRecipient(address.isEmpty() ? QString::fromUtf16(kProblemMailPlaceholder)
                                            : address);
    composer.setSubject(subject.isEmpty() ? QStringLiteral("???") : subject);
    const QString paragraph = problemMailParagraph(remark);
    // The remark goes before whatever body the composer holds; for the collecting composers that
    // body is the one createMessage() cleared, so the result is the paragraph alone.
    composer.setHtmlBody(paragraph + composer.htmlBody());
    if (!attachmentPath.isEmpty())
        composer.addAttachment(attachmentPath);
    // openEditor() is called a second time, after the fields are set and before display().
    composer.openEditor();
    composer.display();
}
