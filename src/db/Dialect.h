#pragma once

#include "db/ConnectionSettings.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>

#include <utility>

// The statements are written in SQL Server's dialect. Only what really
// differs between the back-ends is translated here: "TOP n" and reading the
// identity of an inserted row. Date-times travel as one text form wherever the
// driver would otherwise pick its own.
class Dialect
{
public:
    explicit Dialect(DriverKind kind) : m_kind(kind) {}

    DriverKind kind() const { return m_kind; }
    QString qtDriverName() const;

    // "Select TOP 1 * from X Order By Y" becomes "... LIMIT 1" where needed.
    QString translate(const QString& sql) const;

    // An INSERT of `columns` (bound as :P0, :P1, ...) that returns the new
    // value of `identityColumn` as its only result column when one is given.
    QString insertStatement(const QString& table, const QStringList& columns,
                            const QString& identityColumn) const;

    // Value to bind for a date-time so that stored and bound values compare.
    QVariant bindValue(const QVariant& value) const;

    // A date-time (to the millisecond, wall clock) written into a statement as a literal
    // of the column type, for tables of bounds built in the statement itself.
    QString dateTimeLiteral(const QDateTime& value) const;
    // "With D (N, Ini, Fim) As (...) ": a table of the ranges built in the statement, N
    // counting from 0, for counting each range of an index in one statement.
    QString rangeTable(const QList<std::pair<QDateTime, QDateTime>>& ranges) const;

    // The text form of date-times in SQLite databases.
    static QString sqliteDateTimeFormat() { return QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"); }
    // A date-time read back from any driver (QDateTime or the text form).
    static QDateTime toDateTime(const QVariant& value);

private:
    DriverKind m_kind;
};
