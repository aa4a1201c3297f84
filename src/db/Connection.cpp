#include "db/Connection.h"

#include "common/Logging.h"
#include "db/DbError.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <iterator>

namespace {

QAtomicInt connectionCounter;

// SQLite's own upper() knows only ASCII, so "é" would never match "É".
void unicodeUpper(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    const QByteArray upper = QString::fromUtf8(text, bytes).toUpper().toUtf8();
    sqlite3_result_text(context, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

quint32 bigEndian(const QByteArray& bytes, int at, int size)
{
    quint32 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | quint8(bytes.at(at + i));
    return v;
}

// Why the file cannot be this client's SQLite database, read from its header
// before the driver sees it; empty when the header is sound.
QString sqliteHeaderProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("não pode ser lida (%1)").arg(file.errorString());
    const qint64 size = file.size();
    if (size == 0)
        return QStringLiteral("está vazia");
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return QStringLiteral("não é uma base de dados SQLite");
    qint64 pageSize = bigEndian(header, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = bigEndian(header, 28, 4);
    // The page count in the header holds when written by the same change as
    // the "version valid for" number.
    if (pages > 0 && bigEndian(header, 24, 4) == bigEndian(header, 92, 4) &&
        size < qint64(pages) * pageSize)
        return QStringLiteral("está truncada (%1 de %2 bytes)")
            .arg(size)
            .arg(qint64(pages) * pageSize);
    return {};
}

// Why the database is not this client's (another program's, or none at
// all); empty when it has the client's tables. One table missing is left to
// the statement that needs it, which names it.
QString sqliteSchemaProblem(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')")))
        return QStringLiteral("está danificada (%1)").arg(query.lastError().text().trimmed());
    QStringList present;
    while (query.next())
        present << query.value(0).toString().toLower();
    if (query.lastError().isValid())
        return QStringLiteral("está danificada (%1)").arg(query.lastError().text().trimmed());
    static const char* const tables[] = {
        "Instalacao",   "Grupo",       "GrpInst",   "Utilizadores",  "UtilizGrp",      "UtilizInst",
        "RondasEstado", "RondasPonto", "RondaNome", "RondaPntValid", "RondasHistorial"};
    QStringList missing;
    for (const char* table : tables)
        if (!present.contains(QString::fromLatin1(table).toLower()))
            missing << QString::fromLatin1(table);
    if (missing.size() == qsizetype(std::size(tables)))
        return QStringLiteral("não é uma base de dados das rondas (faltam as tabelas %1)")
            .arg(missing.join(QStringLiteral(", ")));
    return {};
}

void registerSqliteFunctions(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    if (!h)
        return;
    for (const char* name : {"upper", "UPPER"})
        sqlite3_create_function(h, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                &unicodeUpper, nullptr, nullptr);
}

// PostgreSQL's default cost of reading a random page is a spinning disk's: with it the
// planner hashes a whole table (every checkpoint of every installation) to join the
// hundred reads of one day, and the client's work grows with the shared database. The
// figure for solid-state storage or a database held in memory is 1.1. A cost the
// server's administrator set is left as it is.
void tunePostgresqlSession(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("SELECT set_config('random_page_cost', '1.1', false) FROM pg_settings "
                           "WHERE name = 'random_page_cost' AND source = 'default'")))
        qCWarning(lcDb) << "random_page_cost left as the server has it:"
                        << query.lastError().text();
}

QString odbcDriver()
{
    const QString path = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    return QFileInfo::exists(path) ? path : QStringLiteral("{FreeTDS}");
}

// "host,port\instance": with a port FreeTDS goes straight to it; with an
// instance alone it asks the server's browser service.
QString odbcConnectionString(const ConnectionSettings& s)
{
    QString server = s.NomeServidorBD;
    QString instance;
    const qsizetype slash = server.indexOf(u'\\');
    if (slash >= 0) {
        instance = server.mid(slash + 1);
        server = server.left(slash);
    }
    QString port;
    const qsizetype comma = server.indexOf(u',');
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    QString cs = QStringLiteral("DRIVER=%1;SERVER=%2;").arg(odbcDriver(), server);
    if (!port.isEmpty())
        cs += QStringLiteral("PORT=%1;").arg(port);
    else if (!instance.isEmpty())
        cs = QStringLiteral("DRIVER=%1;SERVER=%2\\%3;").arg(odbcDriver(), server, instance);
    cs += QStringLiteral("DATABASE=%1;UID=%2;PWD={%3};TDS_Version=7.4;ClientCharset=UTF-8;")
              .arg(s.NomeDaBaseDados, s.userName, s.password);
    return cs;
}

} // namespace

Connection::Connection(QObject* parent)
    : QObject(parent),
      m_name(QStringLiteral("rondas-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Connection::~Connection()
{
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

void Connection::setDriver(DriverKind driver)
{
    m_settings.driver = driver;
}

void Connection::setDatabase(const QString& name)
{
    m_settings.NomeDaBaseDados = name;
}

void Connection::setServer(const QString& server)
{
    m_settings.NomeServidorBD = server;
}

void Connection::setPassword(const QString& password)
{
    m_settings.password = password;
}

void Connection::setUserName(const QString& user)
{
    m_settings.userName = user;
}

void Connection::setPort(int port)
{
    m_settings.port = port;
}

void Connection::applySettings(const ConnectionSettings& settings)
{
    m_settings = settings;
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void Connection::open()
{
    if (m_open)
        return;
    const Dialect dialect(m_settings.driver);
    if (QSqlDatabase::contains(m_name)) {
        if (database().driverName() != dialect.qtDriverName())
            QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db = QSqlDatabase::contains(m_name)
                          ? database()
                          : QSqlDatabase::addDatabase(dialect.qtDriverName(), m_name);
    m_dialect = dialect;
    if (!db.isValid()) {
        const QString msg = QStringLiteral("O controlador de base de dados %1 não está instalado.")
                                .arg(dialect.qtDriverName());
        emit error(msg);
        throw DbError(msg);
    }
    const int timeout = m_settings.connectTimeoutSeconds;
    switch (m_settings.driver) {
    case DriverKind::Sqlite:
        // The driver would quietly create an empty database for a wrong path.
        if (!QFileInfo(m_settings.NomeDaBaseDados).isFile()) {
            const QString msg =
                QStringLiteral("A base de dados não existe: %1").arg(m_settings.NomeDaBaseDados);
            emit error(msg);
            throw DbError(msg);
        }
        if (const QString problem = sqliteHeaderProblem(m_settings.NomeDaBaseDados);
            !problem.isEmpty()) {
            const QString msg =
                QStringLiteral("A base de dados %1 %2.").arg(m_settings.NomeDaBaseDados, problem);
            emit error(msg);
            throw DbError(msg);
        }
        db.setDatabaseName(m_settings.NomeDaBaseDados);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeout * 1000));
        break;
    case DriverKind::Postgresql:
        db.setDatabaseName(m_settings.NomeDaBaseDados);
        db.setHostName(m_settings.NomeServidorBD);
        if (m_settings.port > 0)
            db.setPort(m_settings.port);
        db.setUserName(m_settings.userName);
        db.setPassword(m_settings.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(timeout));
        break;
    case DriverKind::SqlServer:
        db.setDatabaseName(odbcConnectionString(m_settings));
        db.setConnectOptions(
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1")
                .arg(timeout));
        break;
    }
    if (!db.open()) {
        QString msg = db.lastError().text().trimmed();
        if (msg.isEmpty())
            msg = QStringLiteral("Erro na ligação ao servidor");
        emit error(msg);
        throw DbError(msg);
    }
    if (m_settings.driver == DriverKind::Sqlite) {
        if (const QString problem = sqliteSchemaProblem(db); !problem.isEmpty()) {
            db.close();
            const QString msg =
                QStringLiteral("A base de dados %1 %2.").arg(m_settings.NomeDaBaseDados, problem);
            emit error(msg);
            throw DbError(msg);
        }
        registerSqliteFunctions(db);
    }
    if (m_settings.driver == DriverKind::Postgresql)
        tunePostgresqlSession(db);
    m_open = true;
    emit afterConnect();
}

void Connection::close()
{
    if (m_open)
        closeInternal();
}

void Connection::closeInternal()
{
    m_inTransaction = false;
    database().close();
    m_open = false;
    emit afterDisconnect();
}

void Connection::ensureOpen() const
{
    if (!m_open)
        throw DbError(QStringLiteral("Sem ligação ao servidor de base de dados"));
}

bool Connection::linkAlive()
{
    if (m_settings.driver == DriverKind::Sqlite)
        return database().isOpen();
    QSqlQuery probe(database());
    if (probe.exec(QStringLiteral("SELECT 1")))
        return true;
    // Inside a failed PostgreSQL transaction every statement is refused until
    // the rollback, yet the link itself is fine.
    return probe.lastError().nativeErrorCode() == QLatin1String("25P02");
}

void Connection::fail(const QString& message)
{
    // A failed statement ends the transaction it ran in: roll back now, so
    // the server (PostgreSQL refuses everything in an aborted transaction)
    // can free the failed statement, and so no later commit can land half a
    // change.
    if (m_inTransaction) {
        m_inTransaction = false;
        database().rollback();
    }
    if (!linkAlive()) {
        emit error(message);
        if (m_open)
            closeInternal();
    }
    throw DbError(message);
}

QString Connection::messageOf(const QSqlError& error) const
{
    QString message = error.text().trimmed();
    // Some failures (a link cut mid-statement) leave the statement's own text
    // empty; the connection's then says what happened.
    if (message.isEmpty())
        message = database().lastError().text().trimmed();
    if (message.isEmpty() && !error.nativeErrorCode().isEmpty())
        message = QStringLiteral("Erro da base de dados %1").arg(error.nativeErrorCode());
    if (message.isEmpty())
        message = QStringLiteral("Erro da base de dados sem mensagem do servidor");
    return message;
}

QSqlQuery Connection::prepare(const QString& sql)
{
    ensureOpen();
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(m_dialect.translate(sql)))
        fail(messageOf(query.lastError()));
    return query;
}

void Connection::bind(QSqlQuery& query, const QString& name, const QVariant& value) const
{
    query.bindValue(name, m_dialect.bindValue(value));
}

void Connection::exec(QSqlQuery& query)
{
    ensureOpen();
    if (!query.exec())
        fail(messageOf(query.lastError()));
}

void Connection::finishRead(const QSqlQuery& query)
{
    if (query.lastError().type() == QSqlError::NoError)
        return;
    if (!m_open)
        throw DbError(messageOf(query.lastError()));
    fail(messageOf(query.lastError()));
}

void Connection::execDirect(const QString& sql)
{
    QSqlQuery query = prepare(sql);
    exec(query);
}

void Connection::beginTransaction()
{
    ensureOpen();
    if (!database().transaction())
        fail(messageOf(database().lastError()));
    m_inTransaction = true;
}

void Connection::commit()
{
    ensureOpen();
    if (!m_inTransaction)
        throw DbError(QStringLiteral("A transação já foi anulada"));
    if (!database().commit())
        fail(messageOf(database().lastError()));
    m_inTransaction = false;
}

void Connection::rollback()
{
    if (m_open && m_inTransaction)
        database().rollback();
    m_inTransaction = false;
}

Transaction::Transaction(Connection& connection) : m_connection(connection)
{
    m_connection.beginTransaction();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection.rollback();
}

void Transaction::commit()
{
    m_connection.commit();
    m_done = true;
}
