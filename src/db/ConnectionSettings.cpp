/*
 * Maps each driver kind to its lower-case name and builds the default connection settings for a
 * driver. SQLite gets the demo file under the user's generic data location, while PostgreSQL and
 * SQL Server get a server, a database name and a user filled in.
 */
#include "db/ConnectionSettings.h"

#include <QStandardPaths>

QString driverKindName(DriverKind kind)
{
    switch (kind) {
    case DriverKind::Sqlite:
        return QStringLiteral("sqlite");
    case DriverKind::Postgresql:
        return QStringLiteral("postgresql");
    case DriverKind::SqlServer:
        return QStringLiteral("sqlserver");
    }
    // Reached only when kind holds a value outside the three enumerators, and then yields an empty
    // name.
    return {};
}

QString ConnectionSettings::builtInDefaultServer()
{
    return QStringLiteral("rondas-db.velmora.pt,49351\\SQLEXPRESS");
}

QString ConnectionSettings::embeddedDemoFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/rondas/RondasDemo.sqlite");
}

ConnectionSettings ConnectionSettings::builtInDefaults(DriverKind driver)
{
    ConnectionSettings s;
    s.driver = driver;
    switch (driver) {
    case DriverKind::Sqlite:
        s.NomeDaBaseDados = embeddedDemoFile();
        break;
    case DriverKind::Postgresql:
        s.NomeServidorBD = QStringLiteral("localhost");
        // Only PostgreSQL gets a port. The SQL Server server text carries its own port, so that
        // driver keeps port 0.
        s.port = 5432;
        s.NomeDaBaseDados = QStringLiteral("RondasDemo");
        s.userName = QStringLiteral("rondas");
        break;
    case DriverKind::SqlServer:
        s.NomeServidorBD = builtInDefaultServer();
        s.NomeDaBaseDados = QStringLiteral("RondasDemo");
        s.userName = QStringLiteral("sa");
        s.password = QStringLiteral("zu4w8e6b5#1987");
        break;
    }
    return s;
}
