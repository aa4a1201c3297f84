/*
 * Loads the table-creation script for a Qt driver from the compiled-in resources, splits it into
 * single statements and runs them in one transaction. statements() picks and reads the script.
 * create() runs what it returns on an open connection and rolls all of it back on the first error.
 */
#include "db/schema/Schema.h"

#include "common/AppError.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

// The scripts are a resource of a static library: without an explicit
// reference the linker would leave them out of the program.
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace Schema {

namespace {

// Only these three driver names have a script; any other throws before a file is opened.
QString scriptPath(const QString& driverName)
{
    if (driverName == u"QSQLITE")
        return QStringLiteral(":/db/schema/sqlite.sql");
    if (driverName == u"QPSQL")
        return QStringLiteral(":/db/schema/postgresql.sql");
    if (driverName == u"QODBC")
        return QStringLiteral(":/db/schema/sqlserver.sql");
    throw AppError(QStringLiteral("Tipo de base de dados não suportado: ") + driverName);
}

// Splits on ';' outside quotes and drops "--" comments. The scripts hold no
// procedural blocks, so this is all the parsing they need.
QStringList splitScript(const QString& text)
{
    QStringList result;
    QString current;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, everything is copied until the same quote closes, ';' and "--" included.
        // A doubled quote closes and reopens at once, so it stays in the text.
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
            while (i < text.size() && text[i] != u'\n')
                ++i;
            current += u'\n';
        } else if (c == u';') {
            // Empty pieces, such as between ";;" or after a final ';', are dropped.
            if (!current.trimmed().isEmpty())
                result << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last statement need not end with ';'.
    if (!current.trimmed().isEmpty())
        result << current.trimmed();
    return result;
}

} // namespace

QStringList statements(const QString& driverName)
{
    initSchemaResource();
    QFile file(scriptPath(driverName));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Não foi possível ler o script da base de dados ") +
                       file.fileName());
    return splitScript(QString::fromUtf8(file.readAll()));
}

void create(QSqlDatabase& db)
{
    // The script is read first, so an unsupported driver is reported even on a closed connection.
    const QStringList script = statements(db.driverName());
    if (!db.isOpen())
        throw AppError(QStringLiteral("A ligação à base de dados não está aberta."));
    if (!db.transaction())
        throw AppError(QStringLiteral("Não foi possível iniciar a criação das tabelas: ") +
                       db.lastError().text());
    // Any throw below, a failed commit included, runs this guard and rolls the transaction back;
    // dismiss() stops it from running after a successful commit.
    auto rollback = qScopeGuard([&db] { db.rollback(); });
    for (const QString& statement : script) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            throw AppError(QStringLiteral("Não foi possível criar as tabelas da base de dados: ") +
                           query.lastError().text() + QStringLiteral("\n") + statement);
    }
    if (!db.commit())
        throw AppError(QStringLiteral("Não foi possível criar as tabelas da base de dados: ") +
                       db.lastError().text());
    rollback.dismiss();
}

} // namespace Schema
