/*
 * Turns the collected message into RFC 5322 text with vmime and, on display(), writes it to a
 * uniquely named .eml file in the draft folder. Unless the composer is draft-only, it then starts
 * the opener on that file. draft() assembles the subject, recipients, a UTF-8 text or HTML part,
 * base64 attachments and an "X-Unsent: 1" header. display() calls draft() and records the written
 * path before starting the opener, so the path stays known when the program fails to start.
 * Attachment bytes are read when addAttachment() is called, not at display().
 */
#include "monitoring/mail/EmlComposer.h"

#include "common/AppError.h"
#include "common/AtomicSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>

#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/vmime.hpp>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

// vmime needs a platform handler before a message is built; std::call_once installs it once per
// process, even when several threads build drafts.
void initVmime()
{
    static std::once_flag once;
    std::call_once(once,
                   [] { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); });
}

// The bytes are copied with an explicit length, so an embedded NUL character is kept rather than
// ending the string.
std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

vmime::text utf8Text(const QString& text)
{
    return vmime::text(utf8(text), vmime::charset(vmime::charsets::UTF_8));
}

// "Nome <endereco>" or a bare address.
vmime::shared_ptr<vmime::mailbox> mailboxOf(const QString& address)
{
    static const QRegularExpression named(
        QStringLiteral("^\\s*\"?([^<\"]*?)\"?\\s*<([^>]+)>\\s*$"));
    const QRegularExpressionMatch m = named.match(address);
    if (m.hasMatch())
        return vmime::make_shared<vmime::mailbox>(
            utf8Text(m.captured(1).trimmed()), vmime::emailAddress(utf8(m.captured(2).trimmed())));
    // Text that does not match the pattern, such as a bare address, becomes a mailbox with no
    // name.
    return vmime::make_shared<vmime::mailbox>(vmime::emailAddress(utf8(address.trimmed())));
}

} // namespace

EmlComposer::EmlComposer(QString draftFolder, QString opener, QStringList openerArguments)
    : m_folder(std::move(draftFolder)), m_opener(std::move(opener)),
      m_openerArguments(std::move(openerArguments))
{
}

std::unique_ptr<EmlComposer> EmlComposer::draftOnly(QString draftFolder)
{
    // The opener is empty here, and checkAvailable() lets this composer through only because
    // m_draftOnly is set.
    auto composer = std::make_unique<EmlComposer>(std::move(draftFolder), QString());
    composer->m_draftOnly = true;
    return composer;
}

void EmlComposer::checkAvailable() const
{
    // Only a composer that must start a program needs one.
    if (!m_draftOnly && m_opener.isEmpty())
        throw AppError(QStringLiteral("Não há programa para abrir mensagens de correio."));
}

void EmlComposer::clearAttachments()
{
    m_attachments.clear();
}

void EmlComposer::addAttachment(const QString& path)
{
    requireMessage();
    // The whole file is read into memory now, so a missing or unreadable file throws while the
    // message is still being built.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("Não é possível ler o anexo %1: %2").arg(path, file.errorString()));
    // Only the file's name is kept, to name the attachment in the message.
    m_attachments.append({QFileInfo(path).fileName(), file.readAll()});
}

QByteArray EmlComposer::draft() const
{
    requireMessage();
    // draft() can be called on its own, without display(), so it installs the handler itself.
    initVmime();
    try {
        vmime::messageBuilder builder;
        builder.setSubject(utf8Text(m_subject));
        for (const QString& to : m_to)
            builder.getRecipients().appendAddress(mailboxOf(to));

        // The body's type follows setHtmlBodyFormat(): text/html when it was called for this
        // message, text/plain otherwise.
        const vmime::mediaType bodyType(vmime::mediaTypes::TEXT,
                                        m_html ? vmime::mediaTypes::TEXT_HTML
                                               : vmime::mediaTypes::TEXT_PLAIN);
        builder.constructTextPart(bodyType);
        const auto content = vmime::make_shared<vmime::stringContentHandler>(utf8(m_body));
        // The cast matches the type chosen above, so the charset and text are set on the part
        // class that constructTextPart created.
        if (m_html) {
            auto part = vmime::dynamicCast<vmime::htmlTextPart>(builder.getTextPart());
            part->setCharset(vmime::charset(vmime::charsets::UTF_8));
            part->setText(content);
        } else {
            auto part = vmime::dynamicCast<vmime::plainTextPart>(builder.getTextPart());
            part->setCharset(vmime::charset(vmime::charsets::UTF_8));
            part->setText(content);
        }

        const QMimeDatabase mimeTypes;
        for (const Attachment& a : m_attachments) {
            // The MIME type is guessed from both the name and the content bytes, so a file with a
            // misleading extension can still get a fitting type.
            const QString type = mimeTypes.mimeTypeForFileNameAndData(a.fileName, a.bytes).name();
            auto data = vmime::make_shared<vmime::stringContentHandler>(
                std::string(a.bytes.constData(), std::size_t(a.bytes.size())));
            builder.appendAttachment(vmime::make_shared<vmime::fileAttachment>(
                data, vmime::word(utf8(a.fileName), vmime::charset(vmime::charsets::UTF_8)),
                vmime::mediaType(utf8(type)), vmime::text(),
                vmime::encoding(vmime::encodingTypes::BASE64)));
        }

        // The header field is added after construct(), onto the finished message.
        vmime::shared_ptr<vmime::message> message = builder.construct();
        // Opened as a new message to edit and send, not as a received one.
        message->getHeader()->appendField(
            vmime::headerFieldFactory::getInstance()->create("X-Unsent", "1"));

        std::ostringstream out;
        vmime::utility::outputStreamAdapter adapter(out);
        message->generate(adapter);
        const std::string text = out.str();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const vmime::exception& e) {
        throw AppError(QStringLiteral("Não foi possível compor a mensagem de correio: %1")
                           .arg(QString::fromStdString(e.what())));
    }
}

void EmlComposer::display()
{
    requireMessage();
    // The draft is built before any file is created, so a composition error leaves no empty file
    // behind.
    const QByteArray text = draft();
    // A name of its own, created exclusively and private to the user; written
    // whole through a temporary file before the mail program can see it.
    QString name;
    const int fd = createUniqueFile(m_folder, QStringLiteral("RondasEmail-"),
                                    QStringLiteral(".eml"), 0600, name);
    if (fd < 0)
        throw AppError(QStringLiteral("Não é possível gravar a mensagem em %1: %2")
                           .arg(m_folder, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    try {
        AtomicSaveFile::save(name, text);
    } catch (const AppError& e) {
        // A failed save removes the reserved file, so no empty draft is left in the folder.
        QFile::remove(name);
        throw AppError(QStringLiteral("Não é possível gravar a mensagem em %1: %2")
                           .arg(m_folder, e.message()));
    }
    // The path is recorded before the opener starts, so a failed start still leaves
    // lastDraftPath() naming a complete draft.
    m_lastDraft = name;
    if (m_draftOnly)
        return;
    // The opener runs detached from this process; its arguments are m_openerArguments followed by
    // the draft's path.
    if (!QProcess::startDetached(m_opener, m_openerArguments + QStringList{m_lastDraft}))
        throw AppError(QStringLiteral("Não foi possível abrir a mensagem com %1.").arg(m_opener));
}
