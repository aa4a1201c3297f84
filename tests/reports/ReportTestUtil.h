#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

namespace reporttest {

// The templates as installed beside the program.
QString installedTemplates();
// Copies the three templates into `folder` (tests spoil their own copies).
void copyTemplates(const QString& folder);

// The active sheet of a saved workbook as openpyxl reads it (read_report.py).
class Sheet
{
public:
    explicit Sheet(QJsonObject json = {}) : m_json(std::move(json)) {}
    bool isValid() const { return !m_json.isEmpty(); }
    int maxRow() const { return m_json.value(QStringLiteral("max_row")).toInt(); }
    QJsonValue value(int row, int column) const;
    QString text(int row, int column) const { return value(row, column).toString(); }
    // "str", "int", ... ; empty for a blank cell.
    QString type(int row, int column) const;
    QString comment(int row, int column) const;
    QJsonObject style(int row, int column) const;
    bool isBoldBlue(int row, int column) const;
    // The values of a row by column.
    QMap<int, QJsonValue> row(int row) const;
    int commentCount() const { return m_json.value(QStringLiteral("comments")).toObject().size(); }
    // Everything read: values, types, notes and styles by cell reference.
    const QJsonObject& json() const { return m_json; }

private:
    QJsonObject m_json;
};

// Reads the workbook with /usr/bin/python3 and openpyxl; fails the test when it cannot.
Sheet readBack(const QString& path);

// The structural problems the workbook layer's checker finds (empty when sound).
QStringList problems(const QString& path);

// A file with some bytes in it, standing for a file the user already had.
QString writeFile(const QString& path, const QByteArray& bytes);
QByteArray fileBytes(const QString& path);

} // namespace reporttest
