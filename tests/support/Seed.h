#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TestDatabase;

// Rows for fixtures, inserted behind the client's back, and the checks that
// compare a database before and after a change.
namespace seed {

// A user with an e-mail made from his name.
int addUser(const TestDatabase& db, const QString& nome,
            const QString& password = QStringLiteral("abcd"),
            const QDateTime& entrada = QDateTime(QDate(2014, 10, 8), QTime(9, 30)));
// A membership of a group (`inGroup`) or of an installation.
void addMembership(const TestDatabase& db, bool inGroup, int user, int scopeId, int estado);

int addPoint(const TestDatabase& db, int inst, const QString& desc, int activo = 1);
int addRound(const TestDatabase& db, int inst, const QString& name, int tempo = 0);
int addEntry(const TestDatabase& db, int inst, int round, int point, int pos);
int addRead(const TestDatabase& db, int inst, int point, int round);

// The first column of the first row of a statement, as a number.
int count(const TestDatabase& db, const QString& sql, const QVariantList& values = {});

// Every row of a statement, its values joined by "|".
QStringList rows(const TestDatabase& db, const QString& sql);
// Every row of the tables named (with their key columns, or empty for none)
// in a fixed order, as text: equal snapshots mean the rows are as they were.
QStringList snapshot(const TestDatabase& db, const QList<std::pair<QString, QString>>& tables);
// The user tables and the configuration tables with the reads.
QStringList userTables(const TestDatabase& db);
QStringList configTables(const TestDatabase& db);

} // namespace seed
