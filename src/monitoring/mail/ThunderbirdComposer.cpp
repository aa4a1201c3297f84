#include "monitoring/mail/ThunderbirdComposer.h"

#include "common/AppError.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// Thunderbird splits the argument at commas outside quotes and URL-decodes
// every value that is not in single quotes: percent-encoding every value
// keeps commas, quotes and '=' in a subject or body from ending a field.
QString field(const char* key, const QString& value)
{
    return QString::fromLatin1(key) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

ThunderbirdComposer::ThunderbirdComposer(QString program) : m_program(std::move(program))
{
}

void ThunderbirdComposer::checkAvailable() const
{
    if (m_program.isEmpty() || !QFileInfo(m_program).isExecutable())
        throw AppError(QStringLiteral("O programa de correio Thunderbird não está instalado."));
}

void ThunderbirdComposer::clearAttachments()
{
    m_attachments.clear();
}

void ThunderbirdComposer::addAttachment(const QString& path)
{
    requireMessage();
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("O anexo %1 não existe.").arg(path));
    // A comma separates attachments: keep it out of the URL.
    QString url =
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    url.replace(u',', QStringLiteral("%2C"));
    m_attachments << url;
}

QString ThunderbirdComposer::composeArgument() const
{
    QStringList fields;
    fields << field("to", m_to.join(u','));
    fields << field("subject", m_subject);
    fields << field("body", m_body);
    if (!m_attachments.isEmpty())
        fields << field("attachment", m_attachments.join(u','));
    fields << QStringLiteral("format=%1")
                  .arg(m_html ? QStringLiteral("html") : QStringLiteral("text"));
    return fields.join(u',');
}

void ThunderbirdComposer::display()
{
    requireMessage();
    if (!QProcess::startDetached(m_program, {QStringLiteral("-compose"), composeArgument()}))
        throw AppError(QStringLiteral("Não foi possível iniciar %1.").arg(m_program));
}
