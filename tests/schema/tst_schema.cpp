/*
 * Tests that Schema::create builds tables on a scratch SQLite or PostgreSQL database that match
 * what the client reads and writes; the backend is fixed at build time by RONDAS_TEST_PG.
 * initTestCase opens one connection for the whole run, and init empties the scratch database and
 * creates the schema again before every slot, so each test starts from empty tables with fresh
 * keys. The slots check column names, generated keys and defaults, millisecond timestamps, binary
 * photos, text length limits, that a second create fails without touching data, and that
 * Schema::statements refuses a driver it has no script for.
 */
#include "ScratchDatabase.h"

#include "common/AppError.h"
#include "dates/DateTimeUtil.h"
#include "db/schema/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

#ifdef RONDAS_TEST_PG
// The backend is chosen for the whole run: PostgreSQL only in a build with RONDAS_TEST_PG, SQLite
// otherwise.
constexpr auto kKind = ScratchDatabase::Kind::Postgres;
#else
constexpr auto kKind = ScratchDatabase::Kind::Sqlite;
#endif

// Runs one prepared query and returns the first column of its first row. A failed prepare, a
// failed exec or an empty result stops the whole run through qFatal rather than failing one test,
// so use it only for queries that must return a row.
QVariant scalar(QSqlDatabase& db, const QString& sql, const QVariantMap& binds = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        qFatal("prepare failed: %s", qPrintable(q.lastError().text()));
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec() || !q.next())
        qFatal("query failed: %s", qPrintable(q.lastError().text()));
    return q.value(0);
}

// Unlike scalar, failure comes back as false, so tests can assert that the schema refuses a
// statement; a failed prepare also counts as refused.
bool execOk(QSqlDatabase& db, const QString& sql, const QVariantMap& binds = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return false;
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(it.key(), it.value());
    return q.exec();
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void everyColumnExists_data();
    void everyColumnExists();
    void keysAreGeneratedAndDefaultsAreZero();
    void millisecondsSurviveAndCompare();
    void photoBytesSurvive();
    void oversizedTextIsRefused();
    void failedCreateLeavesNothing();
    void unknownDriverIsRefused();

private:
    // m_test owns the scratch database for the whole run; m_db is the connection it opens, shared
    // by every slot.
    ScratchDatabase m_test{kKind};
    QSqlDatabase m_db;
};

void TestSchema::initTestCase()
{
    // Skips the whole test case before any connection is opened when PostgreSQL is selected but no
    // server is configured.
    if (kKind == ScratchDatabase::Kind::Postgres && !ScratchDatabase::postgresAvailable())
        QSKIP("RONDAS_PG_HOST is not set: no PostgreSQL server for this test");
    m_db = m_test.open();
    QVERIFY2(m_test.error().isEmpty(), qPrintable(m_test.error()));
}

void TestSchema::cleanupTestCase()
{
    // Releases this object's handle on the connection before drop(), so no copy of it outlives the
    // scratch database.
    m_db = QSqlDatabase();
    m_test.drop();
}

void TestSchema::init()
{
    // The database must be emptied first, since creating over existing tables fails, as
    // failedCreateLeavesNothing shows.
    QVERIFY2(m_test.clear(), qPrintable(m_test.error()));
    try {
        // An AppError is turned into QFAIL so the current test fails with its message instead of
        // the exception leaving the slot.
        Schema::create(m_db);
    } catch (const AppError& e) {
        QFAIL(e.what());
    }
}

// Every table and column the client names must exist, whatever case the
// server folded the names to.
void TestSchema::everyColumnExists_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("Instalacao") << u"Instalacao"_s
                                << QStringList{u"IdRegInst"_s, u"NomeInstalacao"_s};
    QTest::newRow("Grupo") << u"Grupo"_s << QStringList{u"IdRegGrp"_s, u"NomeGrupo"_s};
    QTest::newRow("GrpInst") << u"GrpInst"_s << QStringList{u"ApGrp"_s, u"ApInst"_s};
    QTest::newRow("Utilizadores") << u"Utilizadores"_s
                                  << QStringList{u"IdRegUtiliz"_s, u"NomeUtilizador"_s,
                                                 u"DataEntrada"_s, u"Password"_s, u"EMail"_s};
    QTest::newRow("UtilizGrp") << u"UtilizGrp"_s
                               << QStringList{u"ApUtiliz"_s, u"ApGrp"_s, u"Estado"_s};
    QTest::newRow("UtilizInst") << u"UtilizInst"_s
                                << QStringList{u"ApUtiliz"_s, u"ApInst"_s, u"Estado"_s};
    QTest::newRow("RondasEstado") << u"RondasEstado"_s
                                  << QStringList{u"IdRegRdEst"_s, u"ApIdInstalacao"_s,
                                                 u"Activo"_s,     u"Avisos"_s,
                                                 u"EnvioEMail"_s, u"EmailDeAviso"_s};
    QTest::newRow("RondasPonto") << u"RondasPonto"_s
                                 << QStringList{u"IdReRdPnt"_s, u"ApIdInstalacao"_s, u"Activo"_s,
                                                u"DescLocal"_s};
    QTest::newRow("RondaNome") << u"RondaNome"_s
                               << QStringList{u"IdRegRdNome"_s, u"ApIdInstalacao"_s, u"Tempo"_s,
                                              u"NomeId"_s};
    QTest::newRow("RondaPntValid") << u"RondaPntValid"_s
                                   << QStringList{u"IdRegRdPVal"_s, u"ApIdInstalacao"_s, u"IdPos"_s,
                                                  u"ApNomeId"_s, u"ApPntRonda"_s};
    QTest::newRow("RondasHistorial")
        << u"RondasHistorial"_s
        << QStringList{u"IdRegRdHist"_s, u"ApIdInstalacao"_s, u"TipoRonda"_s,  u"IdRondaPonto"_s,
                       u"ApRondaNome"_s, u"DataPontoLido"_s,  u"CodigoErro"_s, u"FotoCtrl"_s,
                       u"Obs"_s,         u"Email"_s};
}

void TestSchema::everyColumnExists()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    // PostgreSQL reports the folded name; the driver's record() wants it so.
    QString stored;
    // Matches case-insensitively, so the row "Instalacao" finds "instalacao" when the server
    // folded the name to lower case; if two names differ only in case, the last one listed wins.
    for (const QString& name : m_db.tables())
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            stored = name;
    QVERIFY2(!stored.isEmpty(), qPrintable(table));
    const QSqlRecord record = m_db.record(stored);
    // Comparing the count makes each list exhaustive: an extra column in the schema fails here
    // even when every listed one exists.
    QCOMPARE(record.count(), columns.size());
    for (const QString& column : columns)
        QVERIFY2(record.indexOf(column) >= 0, qPrintable(table + u'.' + column));
    // The same through a query, the way the client reads them.
    QSqlQuery q(m_db);
    // The query uses the name as the client writes it and relies on the server to fold it the same
    // way it did at creation.
    QVERIFY2(q.exec(u"Select * from "_s + table), qPrintable(q.lastError().text()));
    for (const QString& column : columns)
        QVERIFY2(q.record().indexOf(column) >= 0, qPrintable(table + u'.' + column));
}

// The client never writes identity keys and leaves unset columns to their
// defaults; a read inserted without a code must count as "without problem".
void TestSchema::keysAreGeneratedAndDefaultsAreZero()
{
    // Both inserts name only ApIdInstalacao, so IdRegRdHist, CodigoErro, Email and TipoRonda must
    // come from the identity and the defaults.
    for (int i = 0; i < 2; ++i)
        QVERIFY(execOk(m_db,
                       u"Insert into RondasHistorial (ApIdInstalacao) values (:PAR_ID_INST)"_s,
                       {{u":PAR_ID_INST"_s, 7}}));
    QCOMPARE(scalar(m_db, u"Select count(distinct IdRegRdHist) from RondasHistorial"_s).toInt(), 2);
    // A minimum of 1 expects the identity to start from 1 again after init has cleared the
    // database.
    QCOMPARE(scalar(m_db, u"Select min(IdRegRdHist) from RondasHistorial"_s).toInt(), 1);
    QCOMPARE(scalar(m_db, u"Select count(*) from RondasHistorial where CodigoErro = 0 and "
                          u"Email = 0 and TipoRonda = 0"_s)
                 .toInt(),
             2);

    // Estado, Activo, EnvioEMail and IdPos are left out of these inserts so that their defaults
    // are what the checks below read back.
    QVERIFY(execOk(m_db, u"Insert into Utilizadores (NomeUtilizador) values ('Ana')"_s));
    QVERIFY(execOk(m_db, u"Insert into UtilizGrp (ApUtiliz, ApGrp) values (1, 1)"_s));
    QCOMPARE(scalar(m_db, u"Select Estado from UtilizGrp"_s).toInt(), 0);
    QVERIFY(execOk(m_db, u"Insert into RondasEstado (ApIdInstalacao) values (1)"_s));
    // A sum of 0 expects both defaults to be 0.
    QCOMPARE(scalar(m_db, u"Select Activo + EnvioEMail from RondasEstado"_s).toInt(), 0);
    QVERIFY(execOk(m_db, u"Insert into RondaPntValid (ApNomeId) values (1)"_s));
    QCOMPARE(scalar(m_db, u"Select IdPos from RondaPntValid"_s).toInt(), 0);
}

// A day ends at 23:59:59.099: a read at 23:59:59.500 must stay outside it,
// which needs the milliseconds stored and compared.
void TestSchema::millisecondsSurviveAndCompare()
{
    // The timestamp is bound as text in the fixed form with three-digit milliseconds, the same
    // form the result is compared in below.
    const QString read = u"2014-10-21 23:59:59.500"_s;
    QVERIFY(execOk(m_db,
                   u"Insert into RondasHistorial (ApIdInstalacao, DataPontoLido) "
                   u"values (1, :PAR_DATA)"_s,
                   {{u":PAR_DATA"_s, read}}));
    const QString count = u"Select count(*) from RondasHistorial where DataPontoLido >= :PAR_INI "
                          u"and DataPontoLido <= :PAR_FIM"_s;
    // The whole-day range ends at .099 and the read is at .500, so the expected count is 0; had
    // the milliseconds been dropped, the read would be 23:59:59.000 and fall inside.
    QCOMPARE(scalar(m_db, count,
                    {{u":PAR_INI"_s, u"2014-10-21 00:00:00.000"_s},
                     {u":PAR_FIM"_s, u"2014-10-21 23:59:59.099"_s}})
                 .toInt(),
             0);
    // A range from .500 to .500 must find the read, so equality also holds to the millisecond.
    QCOMPARE(scalar(m_db, count,
                    {{u":PAR_INI"_s, u"2014-10-21 23:59:59.500"_s},
                     {u":PAR_FIM"_s, u"2014-10-21 23:59:59.500"_s}})
                 .toInt(),
             1);
    const QVariant back = scalar(m_db, u"Select DataPontoLido from RondasHistorial"_s);
    // The driver may hand back either a QDateTime or text; both are turned into the same fixed
    // text form before comparing with what was stored.
    const QDateTime value = back.metaType().id() == QMetaType::QDateTime
                                ? back.toDateTime()
                                : dbDateTimeFromText(back.toString());
    QCOMPARE(dbDateTimeText(value), read);

    // SQLite only: these checks expect the table itself to reject timestamp text that is not in
    // the fixed form.
    if (kKind == ScratchDatabase::Kind::Sqlite) {
        // Qt's own form for a bound QDateTime ('T', no fixed fraction) would
        // compare wrongly as text, so the table refuses it.
        QVERIFY(!execOk(m_db, u"Insert into RondasHistorial (DataPontoLido) values (:PAR_DATA)"_s,
                        {{u":PAR_DATA"_s, QDateTime(QDate(2014, 10, 21), QTime(8, 0))}}));
        // A bare date is refused too, so DataEntrada keeps the same full form.
        QVERIFY(!execOk(m_db, u"Insert into Utilizadores (DataEntrada) values ('2014-10-21')"_s));
    }
}

// Photos are stored as raw bytes, NUL bytes and high bytes included.
void TestSchema::photoBytesSurvive()
{
    // 70000 bytes is more than 65535, so a 16-bit length limit would show. Because 7 is odd,
    // i*7%256 runs through all 256 byte values, 0 and those above 127 included.
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7 % 256));
    QVERIFY(execOk(
        m_db, u"Insert into RondasHistorial (ApIdInstalacao, FotoCtrl) values (1, :PAR_FOTO)"_s,
        {{u":PAR_FOTO"_s, bytes}}));
    QCOMPARE(scalar(m_db, u"Select FotoCtrl from RondasHistorial"_s).toByteArray(), bytes);
}

// Texts longer than their column are refused on every server alike, and
// accented text within the limit is kept whole.
void TestSchema::oversizedTextIsRefused()
{
    // The text has 18 characters, so leftJustified adds 12 'ç' to reach exactly 30 characters,
    // which is accepted; the copy with 'x' has 31 and must be refused. In UTF-8 the accented
    // characters take two bytes each, so a limit counted in bytes would refuse the 30-character
    // text.
    const QString ok = u"Ação é à noite ção"_s.leftJustified(30, u'ç');
    QVERIFY(execOk(m_db, u"Insert into RondasPonto (DescLocal) values (:PAR_DESC)"_s,
                   {{u":PAR_DESC"_s, ok}}));
    QCOMPARE(scalar(m_db, u"Select DescLocal from RondasPonto"_s).toString(), ok);
    QVERIFY(!execOk(m_db, u"Insert into RondasPonto (DescLocal) values (:PAR_DESC)"_s,
                    {{u":PAR_DESC"_s, ok + u'x'}}));
    // An 11-character password is refused, so Password is expected to hold at most 10 characters.
    QVERIFY(!execOk(m_db, u"Insert into Utilizadores (Password) values (:PAR_PW)"_s,
                    {{u":PAR_PW"_s, u"12345678901"_s}}));
}

// Creating over an existing schema fails with a message and leaves the
// database as it was.
void TestSchema::failedCreateLeavesNothing()
{
    // This row makes it visible afterwards that the failed create neither dropped nor emptied
    // Instalacao.
    QVERIFY(execOk(m_db, u"Insert into Instalacao (IdRegInst, NomeInstalacao) values (1, 'A')"_s));
    try {
        // The tables already exist from init, so this create must throw.
        Schema::create(m_db);
        QFAIL("creating the tables twice did not fail");
    } catch (const AppError& e) {
        QVERIFY(e.message().startsWith(u"Não foi possível criar as tabelas"_s));
    }
    QCOMPARE(scalar(m_db, u"Select count(*) from Instalacao"_s).toInt(), 1);
    // A later insert still succeeds, so the database keeps accepting writes after the failure.
    QVERIFY(execOk(m_db, u"Insert into Grupo (IdRegGrp, NomeGrupo) values (1, 'G')"_s));
}

// A driver without a script is an error, not an empty database.
void TestSchema::unknownDriverIsRefused()
{
    // QMYSQL has no script and must throw rather than return an empty list.
    QVERIFY_THROWS_EXCEPTION(AppError, Schema::statements(u"QMYSQL"_s));
    // filter matches substrings case-sensitively, so each script must spell these phrases in upper
    // case. 11 tables matches the rows in everyColumnExists_data.
    for (const QString& driver : {u"QSQLITE"_s, u"QPSQL"_s, u"QODBC"_s}) {
        const QStringList statements = Schema::statements(driver);
        QCOMPARE(statements.filter(u"CREATE TABLE"_s).size(), 11);
        QCOMPARE(statements.filter(u"CREATE INDEX"_s).size(), 5);
    }
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
