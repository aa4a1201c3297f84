/*
 * Creates a throw-away database with the program's schema for each test. It lives either in a
 * SQLite file in a temporary folder or in a new database on the PostgreSQL server named by the
 * RONDAS_PG_* variables. Each TestDatabase registers one Qt connection under a unique name, which
 * raw(), exec() and insert() use to set up fixtures. It also keeps settings that let the client's
 * Connection open the same database. The destructor closes that connection and, for PostgreSQL,
 * drops the database through the shared admin connection. Any setup failure ends the process with
 * qFatal.
 */
#include "TestDatabase.h"

#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/schema/Schema.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

namespace {

QAtomicInt counter;

// A name is the prefix, the process id and a per-process counter, for example "raw_4242_0" and
// then "raw_4242_1". The counter keeps connection names apart within one process. The pid keeps
// database names apart between test processes that share one server.
QString nextName(const char* prefix)
{
    return QStringLiteral("%1_%2_%3")
        .arg(QString::fromLatin1(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}

[[noreturn]] void die(const QString& what)
{
    // qFatal ends the whole run, which is why callers have no error path.
    qFatal("%s", qPrintable(what));
}

} // namespace

bool TestDatabase::postgresAvailable()
{
    // Only the host decides availability; the user falls back to "postgres" where the settings are
    // read.
    return !qEnvironmentVariable("RONDAS_PG_HOST").isEmpty();
}

QSqlDatabase pgAdminConnection()
{
    const QString name = QStringLiteral("pg-admin");
    // The admin connection is opened once per process and reused under the name "pg-admin". Both
    // the creation and the dropping of test databases go through it.
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(qEnvironmentVariable("RONDAS_PG_HOST"));
    db.setPort(qEnvironmentVariable("RONDAS_PG_PORT").toInt());
    db.setUserName(qEnvironmentVariable("RONDAS_PG_USER", QStringLiteral("postgres")));
    db.setDatabaseName(QStringLiteral("postgres"));
    if (!db.open())
        die(QStringLiteral("test server: ") + db.lastError().text());
    return db;
}

std::unique_ptr<TestDatabase> TestDatabase::sqlite()
{
    std::unique_ptr<TestDatabase> t(new TestDatabase);
    // The folder and the file in it are removed with the TestDatabase, after the destructor body
    // has closed the connection.
    t->m_dir = std::make_unique<QTemporaryDir>();
    if (!t->m_dir->isValid())
        die(QStringLiteral("no temporary folder"));
    t->m_settings = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
    t->m_settings.NomeDaBaseDados = t->m_dir->filePath(QStringLiteral("test.sqlite"));
    t->m_rawName = nextName("raw");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), t->m_rawName);
    db.setDatabaseName(t->m_settings.NomeDaBaseDados);
    if (!db.open())
        die(db.lastError().text());
    // The schema is built on the raw connection before any client connects.
    Schema::create(db);
    return t;
}

std::unique_ptr<TestDatabase> TestDatabase::postgres()
{
    if (!postgresAvailable())
        return nullptr;
    std::unique_ptr<TestDatabase> t(new TestDatabase);
    t->m_pgDatabase = nextName("rondas_test");
    QSqlQuery admin(pgAdminConnection());
    // The name comes from nextName and is placed in the text unquoted, because CREATE DATABASE
    // takes no bound parameter. template0 lets the database be created as UTF8 whatever encoding
    // template1 has.
    if (!admin.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0")
                        .arg(t->m_pgDatabase)))
        die(admin.lastError().text());
    t->m_settings = ConnectionSettings::builtInDefaults(DriverKind::Postgresql);
    t->m_settings.NomeServidorBD = qEnvironmentVariable("RONDAS_PG_HOST");
    t->m_settings.port = qEnvironmentVariable("RONDAS_PG_PORT").toInt();
    t->m_settings.userName = qEnvironmentVariable("RONDAS_PG_USER", QStringLiteral("postgres"));
    t->m_settings.password.clear();
    t->m_settings.NomeDaBaseDados = t->m_pgDatabase;
    t->m_rawName = nextName("raw");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), t->m_rawName);
    db.setHostName(t->m_settings.NomeServidorBD);
    db.setPort(t->m_settings.port);
    db.setUserName(t->m_settings.userName);
    db.setDatabaseName(t->m_pgDatabase);
    if (!db.open())
        die(db.lastError().text());
    Schema::create(db);
    return t;
}

std::unique_ptr<TestDatabase> TestDatabase::create(const QString& backend)
{
    // Any backend other than "pg" gives SQLite. For "pg" without a server the caller gets nullptr
    // and skips the test.
    return backend == u"pg" ? postgres() : sqlite();
}

TestDatabase::~TestDatabase()
{
    {
        // The handle lives in its own block, so no QSqlDatabase copy remains when removeDatabase
        // runs. The false argument avoids opening the connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_rawName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_rawName);
    if (!m_pgDatabase.isEmpty()) {
        QSqlQuery admin(pgAdminConnection());
        // WITH (FORCE) also ends any other session still on the database, such as a client
        // connection from the test.
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
    }
}

std::unique_ptr<Connection> TestDatabase::connect() const
{
    auto c = std::make_unique<Connection>();
    c->applySettings(m_settings);
    c->open();
    return c;
}

QSqlDatabase TestDatabase::raw() const
{
    return QSqlDatabase::database(m_rawName);
}

QVariant TestDatabase::exec(const QString& sql, const QVariantList& values) const
{
    // Dialect translates the statement and converts each value for the driver, so fixture SQL is
    // written once for both back-ends.
    const Dialect dialect(m_settings.driver);
    QSqlQuery q(raw());
    if (!q.prepare(dialect.translate(sql)))
        die(sql + QStringLiteral(": ") + q.lastError().text());
    for (const QVariant& v : values)
        q.addBindValue(dialect.bindValue(v));
    if (!q.exec())
        die(sql + QStringLiteral(": ") + q.lastError().text());
    // Only a SELECT with at least one row gives a value; anything else returns an invalid
    // QVariant.
    if (q.isSelect() && q.next())
        return q.value(0);
    return {};
}

int TestDatabase::insert(const QString& table, const QVariantMap& values) const
{
    // Keys are looked up by the lowered table name, so "Utilizadores" finds IdRegUtiliz. A table
    // that is not listed gets no RETURNING clause, and insert returns 0.
    static const QHash<QString, QString> keys = {
        {QStringLiteral("utilizadores"), QStringLiteral("IdRegUtiliz")},
        {QStringLiteral("rondasestado"), QStringLiteral("IdRegRdEst")},
        {QStringLiteral("rondasponto"), QStringLiteral("IdReRdPnt")},
        {QStringLiteral("rondanome"), QStringLiteral("IdRegRdNome")},
        {QStringLiteral("rondapntvalid"), QStringLiteral("IdRegRdPVal")},
        {QStringLiteral("rondashistorial"), QStringLiteral("IdRegRdHist")},
        {QStringLiteral("instalacao"), QStringLiteral("IdRegInst")},
        {QStringLiteral("grupo"), QStringLiteral("IdRegGrp")},
    };
    const Dialect dialect(m_settings.driver);
    const QString key = keys.value(table.toLower());
    QSqlQuery q(raw());
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    // values is a QVariantMap, which is ordered by key, so keys() and the loop below list columns
    // and values in the same order. {Password, EMail} becomes "(EMail, Password)", and EMail's
    // value is bound first.
    QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, values.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    if (!key.isEmpty())
        sql += QStringLiteral(" RETURNING ") + key;
    if (!q.prepare(sql))
        die(sql + QStringLiteral(": ") + q.lastError().text());
    for (const QVariant& v : values)
        q.addBindValue(dialect.bindValue(v));
    if (!q.exec())
        die(sql + QStringLiteral(": ") + q.lastError().text());
    // RETURNING makes the insert yield one row holding the generated key.
    return q.next() ? q.value(0).toInt() : 0;
}
