#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class TestDatabase;

// Deterministic faults for the read paths: statements that fail after a
// number of rows, and damaged database files.
namespace faults {

// The message every injected statement failure carries.
inline constexpr char kInjectedMessage[] = "falha de leitura injectada";

// Registers on a SQLite connection a function `name`(x) that returns x for
// its first `calls` calls and then fails with kInjectedMessage. Returns the
// count of calls left, which the test may change while the connection lives;
// nullptr when the connection is not SQLite.
int* registerFailingSqliteFunction(const QSqlDatabase& db, const QByteArray& name, int calls);

// Runs a statement without preparing it (PostgreSQL prepares no DDL); fails
// the test run loudly.
void execDirect(const TestDatabase& db, const QString& sql);

// On PostgreSQL: creates rondas_falha(n) that raises kInjectedMessage.
void createFailingPgFunction(const TestDatabase& db);

// Puts a view in place of RondasHistorial that shows the same rows only
// where `condition` holds (the condition can call a failing function).
void historyThroughView(const TestDatabase& db, const QString& condition);

// The message of every statement refused by refuse().
inline constexpr char kRefusedMessage[] = "recusado pelo teste";

// Makes the server refuse every `event` (INSERT, UPDATE or DELETE) on
// `table` with kRefusedMessage; `when` narrows it to the rows where a
// condition holds (inserts and updates, on NEW; it may read other tables).
// Deletes are refused per statement, so even one that matches no row fails.
void refuse(const TestDatabase& db, const QString& table, const QString& event,
            const QString& when = {});
// Takes back what refuse() did on `table`.
void allow(const TestDatabase& db, const QString& table);

// Overwrites `count` pages of a SQLite file from page `first` (1-based) with
// a byte pattern; false when the file is too short or cannot be written.
bool overwriteSqlitePages(const QString& path, int first, int count);

} // namespace faults
