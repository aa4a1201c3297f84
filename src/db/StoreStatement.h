#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

class Connection;

// The statements of the stores: prepared on the connection
// (with its dialect), every value bound by name.
namespace storestatement {

using Params = std::initializer_list<std::pair<QString, QVariant>>;

// Runs one statement; throws DbError with the server's message.
QSqlQuery run(Connection& connection, const QString& sql, Params params = {});
// Runs an update and throws the "changed meanwhile" error when it matched no row.
void update(Connection& connection, const QString& sql, Params params);
// Runs an INSERT built by the dialect for `columns` (values in that order)
// and returns the new row's identity from `key`.
qint32 insert(Connection& connection, const QString& table, const QStringList& columns,
              const QVariantList& values, const QString& key);
// The first column of a count statement's only row.
int count(Connection& connection, const QString& sql, Params params);

} // namespace storestatement
