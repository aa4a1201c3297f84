/*
 * Helpers for tests that make database work fail on purpose: a SQLite function that passes its
 * argument through for a set number of calls and then raises an error, a PostgreSQL function that
 * always raises, triggers that refuse writes to a table, a view that hides rows of
 * RondasHistorial, and raw overwrites of SQLite file pages. Statements run through execDirect on
 * the test database's raw connection, and any failure stops the run. refuse and allow share the
 * trigger name refuse_<table>, so allow has to follow a refuse on the same table.
 */
#include "FaultInjection.h"

#include "TestDatabase.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

namespace faults {

namespace {

struct CallBudget
{
    // Number of calls still allowed to succeed; the test can change it through the pointer from
    // registerFailingSqliteFunction.
    int remaining;
};

// With remaining at 2, the first two calls return their argument and the third raises
// kInjectedMessage; a call with no arguments returns 1 instead.
void failingFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto* budget = static_cast<CallBudget*>(sqlite3_user_data(context));
    if (budget->remaining <= 0) {
        sqlite3_result_error(context, kInjectedMessage, -1);
        return;
    }
    --budget->remaining;
    if (argc > 0)
        sqlite3_result_value(context, argv[0]);
    else
        sqlite3_result_int(context, 1);
}

} // namespace

int* registerFailingSqliteFunction(const QSqlDatabase& db, const QByteArray& name, int calls)
{
    // The raw sqlite3 handle can be reached only through Qt's SQLite driver; with any other driver
    // this returns nullptr instead of casting the wrong type.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    if (!h)
        return nullptr;
    // After registration SQLite holds the budget and frees it through the lambda when the function
    // is replaced or the connection closes.
    auto* budget = new CallBudget{calls};
    if (sqlite3_create_function_v2(
            h, name.constData(), 1, SQLITE_UTF8, budget, &failingFunction, nullptr, nullptr,
            [](void* p) { delete static_cast<CallBudget*>(p); }) != SQLITE_OK)
        return nullptr;
    // The pointer lets the test refill or empty the budget later, and stays valid only while the
    // function is registered on that connection.
    return &budget->remaining;
}

void execDirect(const TestDatabase& db, const QString& sql)
{
    QSqlQuery query(db.raw());
    if (!query.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

void createFailingPgFunction(const TestDatabase& db)
{
    // arg fills %1 with the message, while the lone % is left for plpgsql's RAISE, which puts n
    // there.
    execDirect(
        db,
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION rondas_falha(n bigint) RETURNS boolean LANGUAGE plpgsql "
            "AS $$ BEGIN RAISE EXCEPTION '%1 (linha %)', n; END $$")
            .arg(QLatin1String(kInjectedMessage)));
}

void historyThroughView(const TestDatabase& db, const QString& condition)
{
    // Renaming frees the name RondasHistorial for the view, so later statements on that name see
    // only rows matching condition, which is pasted in as raw SQL.
    execDirect(db, QStringLiteral("ALTER TABLE RondasHistorial RENAME TO RondasHistorialReal"));
    execDirect(db,
               QStringLiteral("CREATE VIEW RondasHistorial AS SELECT * FROM RondasHistorialReal "
                              "WHERE %1")
                   .arg(condition));
}

void refuse(const TestDatabase& db, const QString& table, const QString& event, const QString& when)
{
    const QString refused = QLatin1String(kRefusedMessage);
    if (db.driver() == DriverKind::Postgresql) {
        // With no condition the trigger refuses every such statement; otherwise it refuses only
        // when the condition holds.
        const QString body =
            when.isEmpty()
                ? QStringLiteral("RAISE EXCEPTION '%1';").arg(refused)
                : QStringLiteral("IF %1 THEN RAISE EXCEPTION '%2'; END IF;").arg(when, refused);
        execDirect(db,
                   QStringLiteral("CREATE OR REPLACE FUNCTION refuse_%1() RETURNS trigger LANGUAGE "
                                  "plpgsql AS $f$ BEGIN %2 RETURN NEW; END $f$")
                       .arg(table, body));
        // A DELETE trigger fires once per statement, so it refuses even when no row matches; other
        // events fire once per row.
        const QString level =
            event == u"DELETE" ? QStringLiteral("STATEMENT") : QStringLiteral("ROW");
        execDirect(db, QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 FOR EACH %3 "
                                      "EXECUTE FUNCTION refuse_%1()")
                           .arg(table, event, level));
    } else {
        // SQLite triggers fire per row, and WHEN is added only when a condition is given.
        execDirect(db,
                   QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 %3 BEGIN "
                                  "SELECT RAISE(ABORT, '%4'); END")
                       .arg(table, event,
                            when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, refused));
    }
}

void allow(const TestDatabase& db, const QString& table)
{
    // PostgreSQL needs the table to name a trigger, while in SQLite the trigger name alone is
    // enough.
    execDirect(db, db.driver() == DriverKind::Postgresql
                       ? QStringLiteral("DROP TRIGGER refuse_%1 ON %1").arg(table)
                       : QStringLiteral("DROP TRIGGER refuse_%1").arg(table));
}

bool overwriteSqlitePages(const QString& path, int first, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The page size is stored big-endian at offset 16 (1 means 65536).
    file.seek(16);
    const QByteArray header = file.read(2);
    if (header.size() != 2)
        return false;
    // For example, bytes 0x10 0x00 give 4096.
    int pageSize = (quint8(header[0]) << 8) | quint8(header[1]);
    if (pageSize == 1)
        pageSize = 65536;
    // Pages are numbered from 1: page 1 starts at offset 0, and page 3 with 4096-byte pages starts
    // at 8192.
    const qint64 from = qint64(first - 1) * pageSize;
    // Refuses any range that runs past the end of the file, so the file is never made longer.
    if (file.size() < from + qint64(count) * pageSize)
        return false;
    file.seek(from);
    QByteArray junk(qsizetype(count) * pageSize, '\0');
    // Varied bytes instead of a single fill value.
    for (qsizetype i = 0; i < junk.size(); ++i)
        junk[i] = char(0xA5 ^ (i * 31));
    return file.write(junk) == junk.size();
}

} // namespace faults
