#pragma once

#include "db/ConnectionSettings.h"
#include "db/Dialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// The one database connection of the client. It raises after-connect once per
// closed-to-open change, error when an attempt to open fails or when an open
// connection breaks (it then closes itself), and after-disconnect once per
// open-to-closed change. A statement that the server refuses on a healthy
// link raises none of them: the statement's caller gets a DbError.
class Connection : public QObject
{
    Q_OBJECT

public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    void setDriver(DriverKind driver);
    void setDatabase(const QString& name);
    void setServer(const QString& server);
    void setPassword(const QString& password);
    void setUserName(const QString& user);
    void setPort(int port);
    void applySettings(const ConnectionSettings& settings);
    const ConnectionSettings& settings() const { return m_settings; }

    // Opens the link; throws DbError (after the error event) when it fails.
    // Opening an open connection does nothing.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    const Dialect& dialect() const { return m_dialect; }
    QSqlDatabase database() const;

    // A query prepared on this connection with the dialect's translation.
    QSqlQuery prepare(const QString& sql);
    // Binds a value by name in the form the back-end compares correctly.
    void bind(QSqlQuery& query, const QString& name, const QVariant& value) const;
    // Runs a prepared query; throws DbError with the server's message. When
    // the failure is a lost link the events are raised before the throw.
    void exec(QSqlQuery& query);
    // Ends a loop over the rows of a query: when next() stopped on an error
    // (a lost link, a damaged file, a statement failing midway) rather than
    // at the last row, throws DbError as a failed exec does.
    void finishRead(const QSqlQuery& query);
    // Prepares and runs one statement with no parameters.
    void execDirect(const QString& sql);

    void beginTransaction();
    void commit();
    void rollback();

signals:
    void afterConnect();
    void error(const QString& message);
    void afterDisconnect();

private:
    void ensureOpen() const;
    bool linkAlive();
    void closeInternal();
    [[noreturn]] void fail(const QString& message);
    QString messageOf(const QSqlError& error) const;

    QString m_name;
    ConnectionSettings m_settings;
    Dialect m_dialect{DriverKind::Sqlite};
    bool m_open = false;
    bool m_inTransaction = false;
};

// Rolls back on every exit that did not commit: a multi-statement change
// either lands whole or not at all.
class Transaction
{
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

// Runs one statement by itself (the removals with their key in the text).
class SqlScript
{
public:
    explicit SqlScript(Connection& connection) : m_connection(connection) {}
    void execute(const QString& sql) { m_connection.execDirect(sql); }

private:
    Connection& m_connection;
};
