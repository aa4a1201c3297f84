#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

#include <functional>

namespace testsupport {

// Root of the source tree (fixtures, templates); set by CTest.
QString sourceDir();
// Root of the build tree (the program, its Relatorios folder).
QString binaryDir();
// Python with Debian's packages (openpyxl): never the first python3 on PATH.
QString systemPython();

// The `backend` column of a data table with one row per back-end: "sqlite",
// and "pg" (skipped by the test when no PostgreSQL test server runs).
void addBackendRows();

// Sets the local time zone (TZ) of the test process for a scope and puts
// the previous one back.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const QByteArray& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    QByteArray m_previous;
    bool m_wasSet = false;
};

// A real JPEG picture of one colour.
QByteArray jpeg(const QSize& size, const QColor& colour = Qt::darkCyan);
// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// The message of the AppError (or DbError) that `action` throws; empty when
// it throws none.
QString errorOf(const std::function<void()>& action);

} // namespace testsupport
