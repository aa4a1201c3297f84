#pragma once

#include <QByteArray>
#include <QString>

class MailComposer;

// Recipient of a problem mail whose warning state has no address: a name of
// the reserved ".invalid" domain, which reaches nobody.
inline constexpr char16_t kProblemMailPlaceholder[] = u"sem.destinatario@rondas.invalid";

// The photo file attached to problem mails: "FotoRondasEmail.jpg" in the
// temporary folder, one name for every mail.
QString problemMailPhotoPath();

// The remark as the mail's first paragraph. The remark is plain text typed
// by a guard or the supervisor: it is HTML-escaped, then each line feed
// becomes "<BR>" and carriage returns are dropped.
QString problemMailParagraph(const QString& remark);

// Replaces the photo file by `photo`: the old file is deleted (a failure is
// ignored) and, when there is a photo, its bytes are written. Returns false
// when a photo was given and the file does not hold it afterwards.
bool writeProblemMailPhoto(const QString& path, const QByteArray& photo);

// Prepares the message in the mail client and shows it: recipient (the
// placeholder when empty), subject ("???" when empty), the remark paragraph
// before the body the client already holds, and the attachment when
// `attachmentPath` is not empty. Throws what the composer throws.
void composeProblemMail(MailComposer& composer, const QString& address, const QString& subject,
                        const QString& remark, const QString& attachmentPath);
