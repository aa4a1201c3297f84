/*
 * Helpers for the xlsx tests. They run a Python script from this test folder with the system
 * interpreter and capture its standard output. They parse the dump script's output as a JSON
 * object. They also unpack every entry of a zip package into memory. None of them throws: a
 * failure gives an empty result, in some cases with a warning.
 */
#include "XlsxTestUtil.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace xlsxtest {

QByteArray runScript(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(
        testsupport::systemPython(),
        QStringList{testsupport::sourceDir() + QStringLiteral("/tests/reports/xlsx/") + script} +
            args);
    // Waits up to 120 s; a hung script is killed and reaped, so the caller gets empty output and
    // the test can go on.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        qWarning("%s did not finish", qPrintable(script));
        return {};
    }
    // A crash or a non-zero exit both count as failure, and the script's error output goes to the
    // warning.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(script), p.readAllStandardError().constData());
        return {};
    }
    return p.readAllStandardOutput();
}

QJsonObject dump(const QString& path, const QStringList& fontCells)
{
    const QByteArray out = runScript(QStringLiteral("dump_xlsx.py"), QStringList{path} + fontCells);
    // Empty or invalid output parses to a null document whose object is empty, so a failed script
    // shows up as an empty dump.
    return QJsonDocument::fromJson(out).object();
}

QHash<QString, QByteArray> zipEntries(const QString& path)
{
    QHash<QString, QByteArray> entries;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    // An entry that fails to open is left out of the map; a file that is not a zip gives an empty
    // map.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile f(&zip);
        if (f.open(QIODevice::ReadOnly))
            entries.insert(zip.getCurrentFileName(), f.readAll());
    }
    return entries;
}

} // namespace xlsxtest
