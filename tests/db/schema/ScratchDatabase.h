#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A throw-away database for one test program: an SQLite file in a temporary
// folder, or a uniquely named PostgreSQL database on the server named by
// RONDAS_PG_HOST / RONDAS_PG_PORT / RONDAS_PG_USER, dropped again at the end.
class ScratchDatabase
{
public:
    enum class Kind
    {
        Sqlite,
        Postgres
    };

    // True when the environment names a PostgreSQL server for the tests.
    static bool postgresAvailable();

    explicit ScratchDatabase(Kind kind);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    // Creates a fresh, empty database and returns an open connection to it;
    // empty error() when it worked. Any previous one is dropped first.
    QSqlDatabase open();
    // Removes every table from the database, for the next test.
    bool clear();
    // Closes and drops the current database.
    void drop();

    QString error() const { return m_error; }
    // SQLite file name or PostgreSQL database name.
    QString databaseName() const { return m_databaseName; }
    QString host() const;
    int port() const;
    QString user() const;

private:
    Kind m_kind;
    QString m_connectionName;
    QString m_databaseName;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_dir;
};
