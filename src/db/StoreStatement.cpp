/*
 * Prepares, binds and runs statements on a Connection, then reads the one result each caller
 * needs. run is the base. update adds the check that some row matched, and count reads a single
 * value. insert builds its statement through the connection's dialect and binds the values by
 * position as :P0, :P1 and so on.
 */
#include "db/StoreStatement.h"

#include "common/AppError.h"
#include "db/Connection.h"

namespace storestatement {

QSqlQuery run(Connection& connection, const QString& sql, Params params)
{
    QSqlQuery query = connection.prepare(sql);
    for (const auto& [name, value] : params)
        connection.bind(query, name, value);
    connection.exec(query);
    return query;
}

void update(Connection& connection, const QString& sql, Params params)
{
    QSqlQuery query = run(connection, sql, params);
    // No affected row means the WHERE matched nothing, which is taken as the record having changed
    // or gone since it was read.
    if (query.numRowsAffected() == 0)
        throw AppError(QStringLiteral("O registo foi alterado ou removido entretanto"));
}

qint32 insert(Connection& connection, const QString& table, const QStringList& columns,
              const QVariantList& values, const QString& key)
{
    QSqlQuery query = connection.prepare(connection.dialect().insertStatement(table, columns, key));
    for (qsizetype i = 0; i < values.size(); ++i)
        connection.bind(query, QStringLiteral(":P%1").arg(i), values.at(i));
    connection.exec(query);
    const bool returned = query.next();
    connection.finishRead(query);
    // A missing result row and an identity of 0 are both treated as failure.
    const qint32 id = returned ? query.value(0).toInt() : 0;
    if (id == 0)
        throw AppError(QStringLiteral("A base de dados não devolveu o número do novo registo"));
    return id;
}

int count(Connection& connection, const QString& sql, Params params)
{
    QSqlQuery query = run(connection, sql, params);
    const bool found = query.next();
    connection.finishRead(query);
    // A statement that returns no row counts as 0.
    return found ? query.value(0).toInt() : 0;
}

} // namespace storestatement
