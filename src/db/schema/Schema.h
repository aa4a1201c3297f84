#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Creates the tables and indexes of the patrol-round database. The client never
// calls this: the database exists before it runs. Tests, the demo generator and
// installers do.
namespace Schema {

// The statements of the script for a Qt driver name ("QSQLITE", "QPSQL" or
// "QODBC", the last meaning Microsoft SQL Server), comments removed, one
// statement per entry. Throws AppError for any other driver.
QStringList statements(const QString& driverName);

// Runs the script of db's driver on the open connection in one transaction;
// on the first failing statement everything is rolled back and AppError is
// thrown with the server's text.
void create(QSqlDatabase& db);

} // namespace Schema
