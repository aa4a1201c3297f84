#pragma once

#include "db/ConnectionSettings.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class Connection;

// A fresh database with the full schema, on SQLite (a temporary file) or on
// the private PostgreSQL server of scripts/test (a database of its own,
// dropped at the end).
class TestDatabase
{
public:
    ~TestDatabase();

    static std::unique_ptr<TestDatabase> sqlite();
    // nullptr when no test server is configured (RONDAS_PG_HOST unset).
    static std::unique_ptr<TestDatabase> postgres();
    // "sqlite" or "pg"; QSKIP-friendly: nullptr for pg without a server.
    static std::unique_ptr<TestDatabase> create(const QString& backend);
    static bool postgresAvailable();

    const ConnectionSettings& settings() const { return m_settings; }
    DriverKind driver() const { return m_settings.driver; }

    // A client connection on this database, opened.
    std::unique_ptr<Connection> connect() const;

    // A plain Qt connection for setting up fixtures behind the client's back.
    QSqlDatabase raw() const;
    // Runs a statement with positional values; dates as QDateTime. Returns the
    // first column of the first row, if any. Fails the test run loudly.
    QVariant exec(const QString& sql, const QVariantList& values = {}) const;
    // Inserts a row and returns its identity.
    int insert(const QString& table, const QVariantMap& values) const;

private:
    TestDatabase() = default;
    ConnectionSettings m_settings;
    QString m_rawName;
    QString m_pgDatabase;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Maintenance connection to the test server's "postgres" database.
QSqlDatabase pgAdminConnection();
