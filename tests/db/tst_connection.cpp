// Connection events and the statements each dialect produces.
#include "TestDatabase.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DbError.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

// Tests Connection and Dialect. The data-driven pairs pass a driver kind and SQL text to Dialect's
// translate and insertStatement and compare the exact strings returned; the kind travels through
// QTest data as an int and is cast back to DriverKind. The other tests watch afterConnect,
// afterDisconnect and error with QSignalSpy while a connection is opened, closed, refused or cut
// off. They check that each signal fires once per real change of state and not at all on failed
// attempts. Tests that need PostgreSQL skip when TestDatabase provides no server.
class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void translate_data();
    void translate();
    void insertStatement_data();
    void insertStatement();
    void missingSqliteFileIsOneErrorAndNoConnect();
    void openTwiceRaisesOneEvent();
    void closeRaisesOneDisconnect();
    void sqlServerWithNothingListening();
    void brokenLinkIsReportedOnceThenClosed();
    void pgPageCostUnlessTheServerSetsIt();
};

void TestConnection::translate_data()
{
    QTest::addColumn<int>("driver");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // For SQLite and PostgreSQL the leading TOP 1 becomes a LIMIT 1 at the end and the trailing
    // space goes; SQL Server gets the text back unchanged, trailing space included.
    const QString top =
        QStringLiteral("Select TOP 1 * from Utilizadores Order By IdRegUtiliz desc ");
    QTest::newRow("sqlite top")
        << int(DriverKind::Sqlite) << top
        << QStringLiteral("Select * from Utilizadores Order By IdRegUtiliz desc LIMIT 1");
    // A lower-case "top" is also translated, so the match ignores case.
    QTest::newRow("pg top") << int(DriverKind::Postgresql)
                            << QStringLiteral("select top 1 * from UtilizGrp ")
                            << QStringLiteral("select * from UtilizGrp LIMIT 1");
    QTest::newRow("sqlserver keeps top") << int(DriverKind::SqlServer) << top << top;
    // Only a leading TOP is the dialect's business; anything else is left alone.
    const QString plain = QStringLiteral("Select * from RondaNome Where NomeId = 'TOP 1'");
    QTest::newRow("no top") << int(DriverKind::Sqlite) << plain << plain;
}

void TestConnection::translate()
{
    QFETCH(int, driver);
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(Dialect(DriverKind(driver)).translate(sql), expected);
}

void TestConnection::insertStatement_data()
{
    QTest::addColumn<int>("driver");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("expected");
    // Placeholders are named :P0, :P1 in column order. SQLite and PostgreSQL ask for the identity
    // with a trailing RETURNING; SQL Server uses OUTPUT INSERTED placed before VALUES.
    QTest::newRow("sqlite")
        << int(DriverKind::Sqlite) << QStringLiteral("IdRegRdNome")
        << QStringLiteral(
               "INSERT INTO RondaNome (NomeId, Tempo) VALUES (:P0, :P1) RETURNING IdRegRdNome");
    QTest::newRow("pg")
        << int(DriverKind::Postgresql) << QStringLiteral("IdRegRdNome")
        << QStringLiteral(
               "INSERT INTO RondaNome (NomeId, Tempo) VALUES (:P0, :P1) RETURNING IdRegRdNome");
    QTest::newRow("sqlserver") << int(DriverKind::SqlServer) << QStringLiteral("IdRegRdNome")
                               << QStringLiteral("INSERT INTO RondaNome (NomeId, Tempo) OUTPUT "
                                                 "INSERTED.IdRegRdNome VALUES (:P0, :P1)");
    // An empty identity name asks for no key back, so nothing is added to the plain insert.
    QTest::newRow("no key") << int(DriverKind::SqlServer) << QString()
                            << QStringLiteral(
                                   "INSERT INTO RondaNome (NomeId, Tempo) VALUES (:P0, :P1)");
}

void TestConnection::insertStatement()
{
    QFETCH(int, driver);
    QFETCH(QString, identity);
    QFETCH(QString, expected);
    QCOMPARE(Dialect(DriverKind(driver))
                 .insertStatement(QStringLiteral("RondaNome"),
                                  {QStringLiteral("NomeId"), QStringLiteral("Tempo")}, identity),
             expected);
}

void TestConnection::missingSqliteFileIsOneErrorAndNoConnect()
{
    // The driver would otherwise create an empty database and "connect".
    Connection c;
    ConnectionSettings s = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
    s.NomeDaBaseDados = QStringLiteral("/nonexistent/folder/RondasDemo.sqlite");
    c.applySettings(s);
    QSignalSpy connected(&c, &Connection::afterConnect);
    QSignalSpy errors(&c, &Connection::error);
    // The check fails unless open throws DbError specifically.
    QVERIFY_THROWS_EXCEPTION(DbError, c.open());
    QCOMPARE(connected.count(), 0);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!c.isOpen());
    // The file still does not exist, which shows no empty database was created along the way.
    QVERIFY(!QFile::exists(s.NomeDaBaseDados));
}

void TestConnection::openTwiceRaisesOneEvent()
{
    auto db = TestDatabase::sqlite();
    Connection c;
    c.applySettings(db->settings());
    QSignalSpy connected(&c, &Connection::afterConnect);
    c.open();
    // The second open on a connection that is already open must not raise afterConnect again.
    c.open();
    QCOMPARE(connected.count(), 1);
}

void TestConnection::closeRaisesOneDisconnect()
{
    auto db = TestDatabase::sqlite();
    auto c = db->connect();
    QSignalSpy closed(c.get(), &Connection::afterDisconnect);
    c->close();
    c->close();
    QCOMPARE(closed.count(), 1);
    // Statements on a closed connection fail without events.
    QVERIFY_THROWS_EXCEPTION(DbError, c->execDirect(QStringLiteral("Select 1")));
    QCOMPARE(closed.count(), 1);
}

void TestConnection::sqlServerWithNothingListening()
{
    // Port 1 of the loopback: nothing listens there.
    const int port = 1;
    Connection c;
    ConnectionSettings s = ConnectionSettings::builtInDefaults(DriverKind::SqlServer);
    // The server string uses the SQL Server form host,port\instance, putting the port with nothing
    // listening into the address.
    s.NomeServidorBD = QStringLiteral("127.0.0.1,%1\\SQLEXPRESS").arg(port);
    // A short timeout bounds how long the refused attempt can take.
    s.connectTimeoutSeconds = 5;
    c.applySettings(s);
    QSignalSpy connected(&c, &Connection::afterConnect);
    QSignalSpy errors(&c, &Connection::error);
    QSignalSpy closed(&c, &Connection::afterDisconnect);
    QVERIFY_THROWS_EXCEPTION(DbError, c.open());
    QCOMPARE(errors.count(), 1);
    // The attempt reached FreeTDS (not a missing driver) and failed there.
    const QString message = errors.first().first().toString();
    QVERIFY2(message.contains(QStringLiteral("FreeTDS")), qPrintable(message));
    QCOMPARE(connected.count(), 0);
    QCOMPARE(closed.count(), 0);
    QVERIFY(!c.isOpen());
}

void TestConnection::brokenLinkIsReportedOnceThenClosed()
{
    auto db = TestDatabase::postgres();
    if (!db)
        QSKIP("no PostgreSQL test server");
    auto c = db->connect();
    QSignalSpy errors(c.get(), &Connection::error);
    QSignalSpy closed(c.get(), &Connection::afterDisconnect);
    QSignalSpy connected(c.get(), &Connection::afterConnect);

    // pgAdminConnection is a separate connection. The query ends every backend on the test
    // database except those named 'admin' and its own, so the client's link is cut from the server
    // side.
    QSqlQuery admin(pgAdminConnection());
    QVERIFY(admin.exec(
        QStringLiteral(
            "Select pg_terminate_backend(pid) from pg_stat_activity "
            "where datname = '%1' and application_name <> 'admin' and pid <> pg_backend_pid()")
            .arg(db->settings().NomeDaBaseDados)));
    // The raw fixture connection died too; that is fine, the client's is under test.
    Dataset ds(c.get());
    ds.addSql(QStringLiteral("Select * from RondaNome"));
    // The cut shows only when the next statement runs: the dataset's open throws, and the
    // connection reports one error and one disconnect and ends up closed.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!c->isOpen());
    // A retry reconnects and raises after-connect once more.
    c->open();
    // The spy was created after the first connect, so the single afterConnect counted is the
    // reconnect.
    QCOMPARE(connected.count(), 1);
    ds.open();
    QCOMPARE(ds.recordCount(), 0);
}

QTEST_GUILESS_MAIN(TestConnection)
// Catches the planner left on a spinning disk's page cost (hashing every checkpoint of
// every installation to join one day's reads), and an administrator's own cost
// overridden by the client.
void TestConnection::pgPageCostUnlessTheServerSetsIt()
{
    auto db = TestDatabase::postgres();
    if (!db)
        QSKIP("no PostgreSQL test server");
    // Each call opens a new client connection through db->connect(), so the value read is the one
    // a fresh client session starts with.
    const auto cost = [&db] {
        auto c = db->connect();
        QSqlQuery query(c->database());
        if (!query.exec(QStringLiteral("Select current_setting('random_page_cost')")) ||
            !query.next())
            return QStringLiteral("(no answer)");
        return query.value(0).toString();
    };
    // A client session reports 1.1 while the fixture's raw connection reports PostgreSQL's default
    // of 4. So the client sets the cost per session and does not change the database itself.
    QCOMPARE(cost(), QStringLiteral("1.1"));
    QCOMPARE(db->exec(QStringLiteral("Select current_setting('random_page_cost')")).toString(),
             QStringLiteral("4"));
    QSqlQuery alter(db->raw());
    // Once the database carries its own value of 2, a new client session must report 2; the client
    // keeps a cost the server already sets.
    QVERIFY(alter.exec(QStringLiteral("ALTER DATABASE %1 SET random_page_cost = 2")
                           .arg(db->settings().NomeDaBaseDados)));
    QCOMPARE(cost(), QStringLiteral("2"));
}

#include "tst_connection.moc"
