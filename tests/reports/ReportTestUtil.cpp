/*
 * Test helpers for the report tests: they find and copy the installed .xlsx templates, read a
 * saved workbook back by running read_report.py and keeping the JSON it prints as a Sheet, run the
 * workbook checker, and write or read raw file bytes. Each Sheet accessor builds the cell's name
 * with xlsx::cellName and looks it up under "values", "types", "comments" or "styles", so an
 * absent cell gives an empty result rather than an error. When the script fails, times out or
 * prints no JSON object, readBack gives an empty Sheet, and isValid is then false.
 */
#include "ReportTestUtil.h"

#include "reports/xlsx/CellRef.h"
#include "reports/xlsx/WorkbookCheck.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace reporttest {

QString installedTemplates()
{
    return testsupport::binaryDir() + QStringLiteral("/bin/Relatorios");
}

void copyTemplates(const QString& folder)
{
    QDir().mkpath(folder);
    for (const char* name : {"RondasPnts.xlsx", "RondasValidacao.xlsx", "RondasGraficos01.xlsx"}) {
        const QString from = installedTemplates() + QLatin1Char('/') + QLatin1String(name);
        const QString to = folder + QLatin1Char('/') + QLatin1String(name);
        // QFile::copy does not overwrite an existing file, so a copy left by an earlier run is
        // removed first.
        QFile::remove(to);
        if (!QFile::copy(from, to))
            qFatal("template %s missing", qPrintable(from));
        // Sets owner read and write on the copy, whatever the installed file's permissions are, so
        // that tests can change their own copy.
        QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
}

QJsonValue Sheet::value(int row, int column) const
{
    return m_json.value(QStringLiteral("values")).toObject().value(xlsx::cellName(row, column));
}

QString Sheet::type(int row, int column) const
{
    return m_json.value(QStringLiteral("types"))
        .toObject()
        .value(xlsx::cellName(row, column))
        .toString();
}

QString Sheet::comment(int row, int column) const
{
    return m_json.value(QStringLiteral("comments"))
        .toObject()
        .value(xlsx::cellName(row, column))
        .toString();
}

QJsonObject Sheet::style(int row, int column) const
{
    return m_json.value(QStringLiteral("styles"))
        .toObject()
        .value(xlsx::cellName(row, column))
        .toObject();
}

bool Sheet::isBoldBlue(int row, int column) const
{
    const QJsonObject s = style(row, column);
    // The colour must match this exact string as the script writes it, so any other spelling of
    // the same colour counts as not matching.
    return s.value(QStringLiteral("bold")).toBool() &&
           s.value(QStringLiteral("color")).toString() == u"FF0000FF";
}

QMap<int, QJsonValue> Sheet::row(int row) const
{
    QMap<int, QJsonValue> out;
    const QJsonObject values = m_json.value(QStringLiteral("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        int r = 0, c = 0;
        // Keys that do not parse as cell names are skipped; the QMap keeps the values ordered by
        // column.
        if (xlsx::parseCellName(it.key(), &r, &c) && r == row)
            out.insert(c, it.value());
    }
    return out;
}

Sheet readBack(const QString& path)
{
    QProcess python;
    python.start(
        testsupport::systemPython(),
        {testsupport::sourceDir() + QStringLiteral("/tests/reports/read_report.py"), path});
    // A run that passes the 60-second limit fails in the same way as a non-zero exit, and the
    // script's stderr goes into the warning.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("openpyxl could not read %s: %s", qPrintable(path),
                 python.readAllStandardError().constData());
        return Sheet();
    }
    return Sheet(QJsonDocument::fromJson(python.readAllStandardOutput()).object());
}

QStringList problems(const QString& path)
{
    return xlsx::checkWorkbook(path);
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace reporttest
