#pragma once

#include "db/ConnectionSettings.h"

#include <QString>

#include <optional>

// Which installation or group this client controls.
struct SessionScope
{
    enum class Kind
    {
        Installation,
        Group
    };
    Kind ScopeKind = Kind::Installation;
    qint32 ScopeId = 0;
};

// Everything the client reads from its configuration file.
struct AppConfig
{
    ConnectionSettings connection;
    std::optional<SessionScope> scope;
    QString openProgram;  // program that opens report files; empty: the desktop's
    QString mailComposer; // "auto", "thunderbird" or "eml"
    QString sourceFile;   // the file read, empty for the embedded default

    // The embedded demo: SQLite file in the user's data folder, the demo group.
    static AppConfig embeddedDefault();

    // Reads an INI file; throws AppError naming the file, the key and the
    // problem for a missing or malformed file or a bad value.
    static AppConfig load(const QString& path);

    // --config FILE, else $RONDAS_CONFIG, else the system file when it sets any key,
    // else the embedded default.
    static AppConfig fromCommandLine(const QStringList& arguments);

    // The configuration for every user of the machine: /etc/rondas/rondas.ini when
    // installed under /usr.
    static QString systemConfigFile();
    // Tests point it at a file of their own (an empty text ends the override).
    static void setSystemConfigFileForTest(const QString& path);

    // Writes the database name into the file, keeping everything else.
    static void storeDatabaseName(const QString& path, const QString& name);
};
