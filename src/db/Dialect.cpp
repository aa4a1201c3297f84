/*
 * Adapts statements written in SQL Server's dialect to SQLite, PostgreSQL and SQL Server. Each
 * instance acts on its DriverKind: it gives the Qt driver name, rewrites a leading TOP into LIMIT,
 * builds INSERTs that return the identity, and sets how date-times are bound or written as
 * literals. toDateTime is static and works the other way. It turns whatever a driver returns into
 * a wall-clock QDateTime, with a fast path for the fixed SQLite text form.
 */
#include "db/Dialect.h"

#include "dates/DateTimeUtil.h"

#include <QRegularExpression>

QString Dialect::qtDriverName() const
{
    switch (m_kind) {
    case DriverKind::Sqlite:
        return QStringLiteral("QSQLITE");
    case DriverKind::Postgresql:
        return QStringLiteral("QPSQL");
    case DriverKind::SqlServer:
        return QStringLiteral("QODBC");
    }
    // Reached only for a DriverKind value outside the switch, which yields an empty name.
    return {};
}

QString Dialect::translate(const QString& sql) const
{
    if (m_kind == DriverKind::SqlServer)
        return sql;
    // Only a TOP right after the leading select is rewritten. Example: "select top 5 * from T;"
    // gives captured(1) "select " and the rest "* from T;", the ';' is stripped, and the result is
    // "select * from T LIMIT 5".
    static const QRegularExpression top(QStringLiteral("^(\\s*select\\s+)top\\s+(\\d+)\\s+"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = top.match(sql);
    if (!m.hasMatch())
        return sql;
    QString out = m.captured(1) + sql.mid(m.capturedEnd(0));
    // LIMIT must come last, so trailing blanks and semicolons are stripped before it is appended.
    while (!out.isEmpty() && (out.back().isSpace() || out.back() == u';'))
        out.chop(1);
    return out + QStringLiteral(" LIMIT ") + m.captured(2);
}

QString Dialect::insertStatement(const QString& table, const QStringList& columns,
                                 const QString& identityColumn) const
{
    // Placeholders are numbered like the columns, so values must be bound in that same order, as
    // storestatement::insert does.
    QStringList params;
    for (qsizetype i = 0; i < columns.size(); ++i)
        params << QStringLiteral(":P%1").arg(i);
    const bool returning = !identityColumn.isEmpty();
    QString sql = QStringLiteral("INSERT INTO ") + table;
    // With no columns the row takes all its defaults; table T with identity Id gives "INSERT INTO
    // T DEFAULT VALUES RETURNING Id" on SQLite or PostgreSQL.
    if (columns.isEmpty()) {
        if (m_kind == DriverKind::SqlServer && returning)
            sql += QStringLiteral(" OUTPUT INSERTED.") + identityColumn;
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + u')';
        // SQL Server's OUTPUT clause sits between the column list and VALUES. For T(A, B) with Id
        // this gives "INSERT INTO T (A, B) OUTPUT INSERTED.Id VALUES (:P0, :P1)".
        if (m_kind == DriverKind::SqlServer && returning)
            sql += QStringLiteral(" OUTPUT INSERTED.") + identityColumn;
        sql += QStringLiteral(" VALUES (") + params.join(QStringLiteral(", ")) + u')';
    }
    if (returning && m_kind != DriverKind::SqlServer)
        sql += QStringLiteral(" RETURNING ") + identityColumn;
    return sql;
}

QVariant Dialect::bindValue(const QVariant& value) const
{
    if (value.typeId() == QMetaType::QDateTime && m_kind != DriverKind::SqlServer) {
        // SQLite compares texts, so every date-time must have exactly one
        // form; PostgreSQL takes the same text as a timestamp literal, which
        // avoids the driver's time-zone conversion.
        const QDateTime dt = value.toDateTime();
        // An invalid date-time is bound as a null of string type, matching the text form bound for
        // valid ones.
        if (!dt.isValid())
            return QVariant(QMetaType::fromType<QString>());
        return dt.toString(sqliteDateTimeFormat());
    }
    return value;
}

QString Dialect::dateTimeLiteral(const QDateTime& value) const
{
    switch (m_kind) {
    case DriverKind::Sqlite:
        return u'\'' + value.toString(sqliteDateTimeFormat()) + u'\'';
    case DriverKind::Postgresql:
        // PostgreSQL gets the same text cast to a millisecond timestamp, so it compares with the
        // column as a timestamp.
        return QStringLiteral("CAST('") + value.toString(sqliteDateTimeFormat()) +
               QStringLiteral("' AS timestamp(3))");
    case DriverKind::SqlServer:
        // The ISO form with a T is read the same whatever the session's language.
        return QStringLiteral("CAST('") +
               value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
               QStringLiteral("' AS datetime2(3))");
    }
    return {};
}

QString Dialect::rangeTable(const QList<std::pair<QDateTime, QDateTime>>& ranges) const
{
    // Selects joined by Union All: the one form of a literal table all three accept.
    QStringList selects;
    // Each range becomes one row numbered from 0, so two ranges give "Select 0, a, b Union All
    // Select 1, c, d" inside the With.
    for (qsizetype n = 0; n < ranges.size(); ++n)
        selects << QStringLiteral("Select %1, %2, %3")
                       .arg(n)
                       .arg(dateTimeLiteral(ranges[n].first), dateTimeLiteral(ranges[n].second));
    return QStringLiteral("With D (N, Ini, Fim) As (") +
           selects.join(QStringLiteral(" Union All ")) + QStringLiteral(") ");
}

namespace {

// "yyyy-MM-dd HH:mm:ss.zzz" read directly: the stored form of every date-time
// on SQLite, read for every row of a list; QDateTime::fromString is far slower.
QDateTime fromStoredText(QStringView t)
{
    // Any text that is not exactly 23 characters with the separators in place returns invalid, and
    // toDateTime then uses the general parser.
    if (t.size() != 23 || t[4] != u'-' || t[7] != u'-' || t[10] != u' ' || t[13] != u':' ||
        t[16] != u':' || t[19] != u'.')
        return {};
    const auto number = [t](qsizetype from, qsizetype length) {
        int n = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const char16_t c = t[i].unicode();
            // -1 for a non-digit makes the QDate or QTime below invalid, so a malformed text gives
            // an invalid result rather than a wrong date.
            if (c < u'0' || c > u'9')
                return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    if (!date.isValid() || !time.isValid())
        return {};
    return wallClock(date, time);
}

} // namespace

QDateTime Dialect::toDateTime(const QVariant& value)
{
    // Wall-clock values of the site: never through the local time zone.
    if (value.isNull())
        return {};
    // Driver date-times are passed through wallClock so that their clock reading is kept.
    if (value.typeId() == QMetaType::QDateTime)
        return wallClock(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return wallClock(value.toDate(), QTime(0, 0));
    // Text, which is what SQLite returns, tries the fixed stored form first and falls back to
    // parseWallClock for any other layout.
    const QString text = value.toString().trimmed();
    if (const QDateTime stored = fromStoredText(text); stored.isValid())
        return stored;
    return parseWallClock(text);
}
