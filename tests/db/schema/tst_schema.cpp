/*
 * Checks the tables that Schema::create builds on SQLite or PostgreSQL: names and columns,
 * generated keys and zero defaults, millisecond timestamps, binary photos, text length limits,
 * failure on a second create, and the per-driver statement lists. initTestCase opens one scratch
 * database for the whole program, and init clears it and recreates the schema before every test
 * function, so each test starts from empty tables with ids from 1. scalar aborts on any error,
 * while execOk returns false so a test can expect a statement to be refused.
 */
#include "ScratchDatabase.h"

#include "common/AppError.h"
#include "dates/DateTimeUtil.h"
#include "db/schema/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace {

#ifdef RONDAS_TEST_PG
constexpr auto kKind = ScratchDatabase::Kind::Postgres;
#else
constexpr auto kKind = ScratchDatabase::Kind::Sqlite;
#endif

// Bind names in the map must match the placeholders in sql. A prepare or exec failure, or an empty
// result, ends the program through qFatal.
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

// Returns false on a failed prepare or exec, so the tests can check that the database refuses a
// statement.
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
    ScratchDatabase m_test{kKind};
    QSqlDatabase m_db;
};

void TestSchema::initTestCase()
{
    if (kKind == ScratchDatabase::Kind::Postgres && !ScratchDatabase::postgresAvailable())
        QSKIP("RONDAS_PG_HOST is not set: no PostgreSQL server for this test");
    m_db = m_test.open();
    QVERIFY2(m_test.error().isEmpty(), qPrintable(m_test.error()));
}

void TestSchema::cleanupTestCase()
{
    m_db = QSqlDatabase();
    m_test.drop();
}

void TestSchema::init()
{
    // clear() throws the tables away so that create() does not hit existing ones. Keys restart
    // because SQLite gets a new file and PostgreSQL drops the schema's sequences.
    QVERIFY2(m_test.clear(), qPrintable(m_test.error()));
    try {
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
    QTest::newRow("Instalacao") << QStringLiteral("Instalacao")
                                << QStringList{QStringLiteral("IdRegInst"),
                                               QStringLiteral("NomeInstalacao")};
    QTest::newRow("Grupo") << QStringLiteral("Grupo")
                           << QStringList{QStringLiteral("IdRegGrp"), QStringLiteral("NomeGrupo")};
    QTest::newRow("GrpInst") << QStringLiteral("GrpInst")
                             << QStringList{QStringLiteral("ApGrp"), QStringLiteral("ApInst")};
    QTest::newRow("Utilizadores") << QStringLiteral("Utilizadores")
                                  << QStringList{QStringLiteral("IdRegUtiliz"),
                                                 QStringLiteral("NomeUtilizador"),
                                                 QStringLiteral("DataEntrada"),
                                                 QStringLiteral("Password"),
                                                 QStringLiteral("EMail")};
    QTest::newRow("UtilizGrp") << QStringLiteral("UtilizGrp")
                               << QStringList{QStringLiteral("ApUtiliz"), QStringLiteral("ApGrp"),
                                              QStringLiteral("Estado")};
    QTest::newRow("UtilizInst") << QStringLiteral("UtilizInst")
                                << QStringList{QStringLiteral("ApUtiliz"), QStringLiteral("ApInst"),
                                               QStringLiteral("Estado")};
    QTest::newRow("RondasEstado") << QStringLiteral("RondasEstado")
                                  << QStringList{QStringLiteral("IdRegRdEst"),
                                                 QStringLiteral("ApIdInstalacao"),
                                                 QStringLiteral("Activo"),
                                                 QStringLiteral("Avisos"),
                                                 QStringLiteral("EnvioEMail"),
                                                 QStringLiteral("EmailDeAviso")};
    QTest::newRow("RondasPonto") << QStringLiteral("RondasPonto")
                                 << QStringList{QStringLiteral("IdReRdPnt"),
                                                QStringLiteral("ApIdInstalacao"),
                                                QStringLiteral("Activo"),
                                                QStringLiteral("DescLocal")};
    QTest::newRow("RondaNome") << QStringLiteral("RondaNome")
                               << QStringList{QStringLiteral("IdRegRdNome"),
                                              QStringLiteral("ApIdInstalacao"),
                                              QStringLiteral("Tempo"), QStringLiteral("NomeId")};
    QTest::newRow("RondaPntValid")
        << QStringLiteral("RondaPntValid")
        << QStringList{QStringLiteral("IdRegRdPVal"), QStringLiteral("ApIdInstalacao"),
                       QStringLiteral("IdPos"), QStringLiteral("ApNomeId"),
                       QStringLiteral("ApPntRonda")};
    QTest::newRow("RondasHistorial")
        << QStringLiteral("RondasHistorial")
        << QStringList{QStringLiteral("IdRegRdHist"), QStringLiteral("ApIdInstalacao"),
                       QStringLiteral("TipoRonda"),   QStringLiteral("IdRondaPonto"),
                       QStringLiteral("ApRondaNome"), QStringLiteral("DataPontoLido"),
                       QStringLiteral("CodigoErro"),  QStringLiteral("FotoCtrl"),
                       QStringLiteral("Obs"),         QStringLiteral("Email")};
}

// Each row from everyColumnExists_data gives a table and its complete column list.
void TestSchema::everyColumnExists()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    // PostgreSQL reports the folded name; the driver's record() wants it so.
    QString stored;
    // Matching ignores case, so "Instalacao" finds "instalacao" as PostgreSQL folds it.
    for (const QString& name : m_db.tables())
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            stored = name;
    QVERIFY2(!stored.isEmpty(), qPrintable(table));
    const QSqlRecord record = m_db.record(stored);
    // The count must match exactly, so an extra column fails as well as a missing one.
    QCOMPARE(record.count(), columns.size());
    for (const QString& column : columns)
        QVERIFY2(record.indexOf(column) >= 0, qPrintable(table + u'.' + column));
    // The same through a query, the way the client reads them.
    QSqlQuery q(m_db);
    // The unquoted name in the query is folded by the server itself, so the spelling from the row
    // works on both backends.
    QVERIFY2(q.exec(QStringLiteral("Select * from ") + table), qPrintable(q.lastError().text()));
    for (const QString& column : columns)
        QVERIFY2(q.record().indexOf(column) >= 0, qPrintable(table + u'.' + column));
}

// The client never writes identity keys and leaves unset columns to their
// defaults; a read inserted without a code must count as "without problem".
void TestSchema::keysAreGeneratedAndDefaultsAreZero()
{
    for (int i = 0; i < 2; ++i)
        QVERIFY(execOk(
            m_db,
            QStringLiteral("Insert into RondasHistorial (ApIdInstalacao) values (:PAR_ID_INST)"),
            {{QStringLiteral(":PAR_ID_INST"), 7}}));
    // Two inserts must get two different keys, starting from 1 because init gave a fresh database.
    QCOMPARE(scalar(m_db, QStringLiteral("Select count(distinct IdRegRdHist) from RondasHistorial"))
                 .toInt(),
             2);
    QCOMPARE(scalar(m_db, QStringLiteral("Select min(IdRegRdHist) from RondasHistorial")).toInt(),
             1);
    // Columns left out of the insert must default to 0, which the client reads as a read without a
    // problem.
    QCOMPARE(
        scalar(m_db, QStringLiteral("Select count(*) from RondasHistorial where CodigoErro = 0 and "
                                    "Email = 0 and TipoRonda = 0"))
            .toInt(),
        2);

    QVERIFY(
        execOk(m_db, QStringLiteral("Insert into Utilizadores (NomeUtilizador) values ('Ana')")));
    QVERIFY(execOk(m_db, QStringLiteral("Insert into UtilizGrp (ApUtiliz, ApGrp) values (1, 1)")));
    // UtilizGrp is inserted with ids 1 and 1 without those rows existing, so these statements need
    // no foreign keys; Estado, Activo, EnvioEMail and IdPos must default to 0.
    QCOMPARE(scalar(m_db, QStringLiteral("Select Estado from UtilizGrp")).toInt(), 0);
    QVERIFY(execOk(m_db, QStringLiteral("Insert into RondasEstado (ApIdInstalacao) values (1)")));
    QCOMPARE(scalar(m_db, QStringLiteral("Select Activo + EnvioEMail from RondasEstado")).toInt(),
             0);
    QVERIFY(execOk(m_db, QStringLiteral("Insert into RondaPntValid (ApNomeId) values (1)")));
    QCOMPARE(scalar(m_db, QStringLiteral("Select IdPos from RondaPntValid")).toInt(), 0);
}

// A day ends at 23:59:59.099: a read at 23:59:59.500 must stay outside it,
// which needs the milliseconds stored and compared.
void TestSchema::millisecondsSurviveAndCompare()
{
    const QString read = QStringLiteral("2014-10-21 23:59:59.500");
    QVERIFY(execOk(m_db,
                   QStringLiteral("Insert into RondasHistorial (ApIdInstalacao, DataPontoLido) "
                                  "values (1, :PAR_DATA)"),
                   {{QStringLiteral(":PAR_DATA"), read}}));
    const QString count =
        QStringLiteral("Select count(*) from RondasHistorial where DataPontoLido >= :PAR_INI "
                       "and DataPontoLido <= :PAR_FIM");
    // The read at .500 lies after the range end at .099, so nothing matches; this needs the
    // milliseconds compared.
    QCOMPARE(scalar(m_db, count,
                    {{QStringLiteral(":PAR_INI"), QStringLiteral("2014-10-21 00:00:00.000")},
                     {QStringLiteral(":PAR_FIM"), QStringLiteral("2014-10-21 23:59:59.099")}})
                 .toInt(),
             0);
    // A range whose two ends equal the read matches it, so both bounds are inclusive.
    QCOMPARE(scalar(m_db, count,
                    {{QStringLiteral(":PAR_INI"), QStringLiteral("2014-10-21 23:59:59.500")},
                     {QStringLiteral(":PAR_FIM"), QStringLiteral("2014-10-21 23:59:59.500")}})
                 .toInt(),
             1);
    const QVariant back = scalar(m_db, QStringLiteral("Select DataPontoLido from RondasHistorial"));
    const QDateTime value = back.metaType().id() == QMetaType::QDateTime
                                ? back.toDateTime()
                                : dbDateTimeFromText(back.toString());
    // The value must come back as the same text it was written as, milliseconds included,
    // whichever type the driver returns.
    QCOMPARE(dbDateTimeText(value), read);

    if (kKind == ScratchDatabase::Kind::Sqlite) {
        // Qt's own form for a bound QDateTime ('T', no fixed fraction) would
        // compare wrongly as text, so the table refuses it.
        QVERIFY(!execOk(
            m_db, QStringLiteral("Insert into RondasHistorial (DataPontoLido) values (:PAR_DATA)"),
            {{QStringLiteral(":PAR_DATA"), QDateTime(QDate(2014, 10, 21), QTime(8, 0))}}));
        // A date without a time is refused as well, so only the full timestamp form is stored.
        QVERIFY(!execOk(
            m_db, QStringLiteral("Insert into Utilizadores (DataEntrada) values ('2014-10-21')")));
    }
}

// Photos are stored as raw bytes, NUL bytes and high bytes included.
void TestSchema::photoBytesSurvive()
{
    QByteArray bytes;
    // i * 7 % 256 steps through all 256 byte values, since 7 and 256 share no factor; the first
    // byte is 0 and the 70000 bytes run past 65535.
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7 % 256));
    QVERIFY(
        execOk(m_db,
               QStringLiteral(
                   "Insert into RondasHistorial (ApIdInstalacao, FotoCtrl) values (1, :PAR_FOTO)"),
               {{QStringLiteral(":PAR_FOTO"), bytes}}));
    QCOMPARE(scalar(m_db, QStringLiteral("Select FotoCtrl from RondasHistorial")).toByteArray(),
             bytes);
}

// Texts longer than their column are refused on every server alike, and
// accented text within the limit is kept whole.
void TestSchema::oversizedTextIsRefused()
{
    // The 18-character text is padded with ç up to 30 characters: 30 accented characters must be
    // accepted, and the 31-character version below refused.
    const QString ok = QStringLiteral("Ação é à noite ção").leftJustified(30, u'ç');
    QVERIFY(execOk(m_db, QStringLiteral("Insert into RondasPonto (DescLocal) values (:PAR_DESC)"),
                   {{QStringLiteral(":PAR_DESC"), ok}}));
    QCOMPARE(scalar(m_db, QStringLiteral("Select DescLocal from RondasPonto")).toString(), ok);
    QVERIFY(!execOk(m_db, QStringLiteral("Insert into RondasPonto (DescLocal) values (:PAR_DESC)"),
                    {{QStringLiteral(":PAR_DESC"), ok + u'x'}}));
    // An 11-character password is refused as well.
    QVERIFY(!execOk(m_db, QStringLiteral("Insert into Utilizadores (Password) values (:PAR_PW)"),
                    {{QStringLiteral(":PAR_PW"), QStringLiteral("12345678901")}}));
}

// Creating over an existing schema fails with a message and leaves the
// database as it was.
void TestSchema::failedCreateLeavesNothing()
{
    QVERIFY(execOk(
        m_db,
        QStringLiteral("Insert into Instalacao (IdRegInst, NomeInstalacao) values (1, 'A')")));
    try {
        // The tables already exist from init, so this create must throw.
        Schema::create(m_db);
        QFAIL("creating the tables twice did not fail");
    } catch (const AppError& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Não foi possível criar as tabelas")));
    }
    // The row inserted before the failed create is still there, and the next insert shows that the
    // tables still accept rows.
    QCOMPARE(scalar(m_db, QStringLiteral("Select count(*) from Instalacao")).toInt(), 1);
    QVERIFY(
        execOk(m_db, QStringLiteral("Insert into Grupo (IdRegGrp, NomeGrupo) values (1, 'G')")));
}

// A driver without a script is an error, not an empty database.
void TestSchema::unknownDriverIsRefused()
{
    // A driver with no script throws instead of returning an empty list.
    QVERIFY_THROWS_EXCEPTION(AppError, Schema::statements(QStringLiteral("QMYSQL")));
    for (const QString& driver :
         {QStringLiteral("QSQLITE"), QStringLiteral("QPSQL"), QStringLiteral("QODBC")}) {
        const QStringList statements = Schema::statements(driver);
        // filter matches substrings. Each script needs 11 statements containing CREATE TABLE, one
        // per table in everyColumnExists_data, and 5 containing CREATE INDEX.
        QCOMPARE(statements.filter(QStringLiteral("CREATE TABLE")).size(), 11);
        QCOMPARE(statements.filter(QStringLiteral("CREATE INDEX")).size(), 5);
    }
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
