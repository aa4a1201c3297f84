#pragma once

#include <QString>

enum class DriverKind
{
    Sqlite,
    Postgresql,
    SqlServer
};

QString driverKindName(DriverKind kind);

// What the connection needs to reach the database. The names follow the
// settings record of the main window; `port` and the time-out are ours.
struct ConnectionSettings
{
    DriverKind driver = DriverKind::Sqlite;
    QString NomeServidorBD;  // PostgreSQL: host; SQL Server: "host,port\instance"
    QString NomeDaBaseDados; // database name, or the SQLite file
    QString userName;
    QString password;
    int port = 0; // PostgreSQL port; 0 means the driver's default
    int connectTimeoutSeconds = 50;

    // The server text that the status bar reports as "OKPT".
    static QString builtInDefaultServer();
    // Built-in values for a driver, used for any key a configuration leaves out.
    static ConnectionSettings builtInDefaults(DriverKind driver);
    // The embedded demo database file in the user's data folder.
    static QString embeddedDemoFile();
};
