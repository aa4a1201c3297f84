/*
 * Small helpers shared by the test programs. They cover the data-table rows for both back-ends,
 * the source and build roots taken from the environment with the working folder as fallback, a
 * generated JPEG, file reading, a scoped TZ override, and the capture of an AppError's message.
 */
#include "TestSupport.h"

#include "common/AppError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <ctime>

namespace testsupport {

void addBackendRows()
{
    // Both rows are always added. A "pg" row reaches TestDatabase::create, which returns nullptr
    // when no server is configured, and the test skips.
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("pg") << QStringLiteral("pg");
}

QString sourceDir()
{
    const QString dir = qEnvironmentVariable("RONDAS_SOURCE_DIR");
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

QString binaryDir()
{
    const QString dir = qEnvironmentVariable("RONDAS_BINARY_DIR");
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

QString systemPython()
{
    return QStringLiteral("/usr/bin/python3");
}

QByteArray jpeg(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // If the encoding fails, bytes stays empty.
    image.save(&buffer, "JPG");
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ScopedTimeZone::ScopedTimeZone(const QByteArray& zone)
    : m_previous(qgetenv("TZ")), m_wasSet(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    // tzset makes the C library read TZ again; without it, local-time conversions would keep the
    // old zone.
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_wasSet)
        qputenv("TZ", m_previous);
    else
        qunsetenv("TZ");
    tzset();
}

QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

} // namespace testsupport
