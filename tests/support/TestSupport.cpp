#include "TestSupport.h"

#include <QDir>

namespace testsupport {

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

} // namespace testsupport
