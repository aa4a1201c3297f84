/*
 * Creates a throw-away database for a test program and removes it again, either as an SQLite file
 * in a temporary folder or as a new PostgreSQL database on the server named by the environment.
 * open() drops any earlier database, registers a Qt connection under a fresh name and returns it
 * open, leaving the failure text in m_error. clear() empties the current database between tests,
 * and drop() closes the connection, unregisters it and deletes the database or folder. adminExec()
 * runs CREATE and DROP DATABASE through a separate short-lived connection to the server's
 * "postgres" database.
 */
#include "ScratchDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Counts every open() in the process, so each ScratchDatabase gets its own Qt connection name even
// when two of them are alive at once.
int g_counter = 0;

// Runs one statement on the server's maintenance database.
QString adminExec(const ScratchDatabase& t, const QString& statement)
{
    // CREATE DATABASE cannot run inside the database it creates, and DROP DATABASE cannot run
    // inside the database it drops, so this uses its own connection. It returns the driver's error
    // text, or an empty string when the statement succeeded.
    const QString name = QStringLiteral("rondas_test_admin");
    QString error;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(t.host());
        admin.setPort(t.port());
        admin.setUserName(t.user());
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.open()) {
            error = admin.lastError().text();
        } else {
            QSqlQuery q(admin);
            if (!q.exec(statement))
                error = q.lastError().text();
        }
        // The QSqlDatabase handle must go out of scope before removeDatabase, or Qt reports the
        // connection as still in use.
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

} // namespace

bool ScratchDatabase::postgresAvailable()
{
    // Only the host decides availability; the port and the user fall back to defaults when they
    // are unset.
    return !qEnvironmentVariable("RONDAS_PG_HOST").isEmpty();
}

ScratchDatabase::ScratchDatabase(Kind kind) : m_kind(kind)
{
}

ScratchDatabase::~ScratchDatabase()
{
    drop();
}

QString ScratchDatabase::host() const
{
    return qEnvironmentVariable("RONDAS_PG_HOST");
}

int ScratchDatabase::port() const
{
    bool ok = false;
    const int p = qEnvironmentVariableIntValue("RONDAS_PG_PORT", &ok);
    // An unset or non-numeric RONDAS_PG_PORT gives the PostgreSQL default, 5432.
    return ok ? p : 5432;
}

QString ScratchDatabase::user() const
{
    const QString u = qEnvironmentVariable("RONDAS_PG_USER");
    return u.isEmpty() ? QStringLiteral("postgres") : u;
}

QSqlDatabase ScratchDatabase::open()
{
    drop();
    m_error.clear();
    // For example, the third open() in the process registers "rondas_test_3".
    m_connectionName = QStringLiteral("rondas_test_%1").arg(++g_counter);
    if (m_kind == Kind::Sqlite) {
        // Each SQLite open() gets a new folder, which m_dir.reset() in drop() deletes along with
        // the file.
        m_dir = std::make_unique<QTemporaryDir>();
        m_databaseName = m_dir->filePath(QStringLiteral("rondas.db"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_databaseName);
        if (!db.open())
            m_error = db.lastError().text();
        return db;
    }
    // Lower case, so the unquoted name in later statements means the same.
    m_databaseName = QStringLiteral("rt_%1_%2_%3")
                         .arg(QFileInfo(QCoreApplication::applicationFilePath()).baseName())
                         .arg(QCoreApplication::applicationPid())
                         .arg(uint(QRandomGenerator::system()->generate()), 8, 16, QChar(u'0'))
                         .toLower();
    // The name is joined into the statement unquoted. template0 lets the UTF8 encoding be chosen
    // whatever encoding template1 has.
    m_error = adminExec(*this, QStringLiteral("CREATE DATABASE ") + m_databaseName +
                                   QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    // On failure the connection is still registered, so drop() can remove it. Clearing the name
    // stops drop() from sending DROP DATABASE for a database that was never made.
    if (!m_error.isEmpty()) {
        m_databaseName.clear();
        return db;
    }
    db.setHostName(host());
    db.setPort(port());
    db.setUserName(user());
    db.setDatabaseName(m_databaseName);
    if (!db.open()) {
        m_error = db.lastError().text();
    } else {
        QSqlQuery quiet(db); // no NOTICE chatter in the test output
        quiet.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    }
    return db;
}

bool ScratchDatabase::clear()
{
    // Passing false does not reopen a closed connection, so clear() returns false when open()
    // failed or drop() has already run.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return false;
    if (m_kind == Kind::Sqlite) {
        // A new file also forgets the AUTOINCREMENT counters.
        db.close();
        // Reopening after the removal creates a new empty file with the same name.
        if (!QFile::remove(m_databaseName) || !db.open()) {
            m_error = db.lastError().text();
            return false;
        }
        return true;
    }
    // CASCADE also removes the sequences behind the identity keys, so new rows get ids from 1
    // again.
    for (const QString& statement :
         {QStringLiteral("DROP SCHEMA public CASCADE"), QStringLiteral("CREATE SCHEMA public")}) {
        QSqlQuery q(db);
        if (!q.exec(statement)) {
            m_error = q.lastError().text();
            return false;
        }
    }
    return true;
}

void ScratchDatabase::drop()
{
    // Does nothing before the first open() and after an earlier drop(), so the destructor can run
    // after an explicit drop().
    if (m_connectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
    // The test's own connection is already removed here. WITH (FORCE) ends any other session still
    // attached, so the drop is not blocked.
    if (m_kind == Kind::Postgres && !m_databaseName.isEmpty())
        adminExec(*this, QStringLiteral("DROP DATABASE IF EXISTS ") + m_databaseName +
                             QStringLiteral(" WITH (FORCE)"));
    m_databaseName.clear();
    m_dir.reset();
}
