// The Dataset contract on real SQLite and PostgreSQL databases.
#include "FaultInjection.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "db/DbError.h"
#include "db/Dialect.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

namespace {

// Tests Dataset and DatasetModel on real SQLite and, when a server is available, PostgreSQL
// databases. Most tests run once per backend row from testsupport::addBackendRows. The FIXTURE
// macro fetches that row and builds a Fixture, which creates the database, opens the client
// Connection and inserts three checkpoints and one round; it skips when the backend gives no
// database. Tests build SQL with addSql and setParam, then open, move and edit the Dataset.
// Results are checked both through the dataset and directly with TestDatabase::exec, so a change
// must reach the stored row and not only the rows held in memory. at() turns literal timestamps
// with milliseconds into QDateTime values for inserts, parameters and comparisons.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text),
                                 QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Holds one backend database, the client connection opened on it and the ids of the rows inserted
// at construction. When create returns null, conn stays null and the ids keep their initial
// values, so callers must check db before any use.
struct Fixture
{
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Connection> conn;
    // Installation shared by pA, pB and the round; pC belongs to installation 99 with Activo 0, so
    // a filter on inst leaves it out.
    int inst = 7;
    int pA = 0, pB = 0, pC = 0;
    int round = 0;

    explicit Fixture(const QString& backend) : db(TestDatabase::create(backend))
    {
        if (!db)
            return;
        // The client connection is opened before the rows are inserted; the inserts go through
        // TestDatabase's own insert, not the client connection.
        conn = db->connect();
        // Checkpoints of the installation and one of another installation.
        pA = db->insert(QStringLiteral("RondasPonto"),
                        {{QStringLiteral("ApIdInstalacao"), inst},
                         {QStringLiteral("Activo"), 1},
                         {QStringLiteral("DescLocal"), QStringLiteral("Entrada átrio")}});
        pB = db->insert(QStringLiteral("RondasPonto"),
                        {{QStringLiteral("ApIdInstalacao"), inst},
                         {QStringLiteral("Activo"), 1},
                         {QStringLiteral("DescLocal"), QStringLiteral("Garagem")}});
        // pC's description holds an accented capital and a lower-case accented letter, which the
        // upper-case LIKE rows depend on.
        pC = db->insert(QStringLiteral("RondasPonto"),
                        {{QStringLiteral("ApIdInstalacao"), 99},
                         {QStringLiteral("Activo"), 0},
                         {QStringLiteral("DescLocal"), QStringLiteral("Área é")}});
        round = db->insert(QStringLiteral("RondaNome"),
                           {{QStringLiteral("ApIdInstalacao"), inst},
                            {QStringLiteral("Tempo"), 30},
                            {QStringLiteral("NomeId"), QStringLiteral("Noite")}});
    }

    // Inserts one reading of the given checkpoint at the given time, under the fixture's
    // installation and round, with error code 0 unless given; returns the new row's id as reported
    // by insert.
    int read(int point, const QDateTime& when, int code = 0)
    {
        return db->insert(QStringLiteral("RondasHistorial"),
                          {{QStringLiteral("ApIdInstalacao"), inst},
                           {QStringLiteral("IdRondaPonto"), point},
                           {QStringLiteral("ApRondaNome"), round},
                           {QStringLiteral("DataPontoLido"), when},
                           {QStringLiteral("CodigoErro"), code},
                           {QStringLiteral("Obs"), QStringLiteral("obs")},
                           {QStringLiteral("Email"), 0}});
    }
};

} // namespace

class TestDataset : public QObject
{
    Q_OBJECT

private slots:
    void backends_data();
    void navigation_data() { backends_data(); }
    void navigation();
    void joinRepeatedColumn_data() { backends_data(); }
    void joinRepeatedColumn();
    void topOneAndIdentity_data() { backends_data(); }
    void topOneAndIdentity();
    void updateThroughJoinWritesFirstTableOnly_data() { backends_data(); }
    void updateThroughJoinWritesFirstTableOnly();
    void rowWithoutKeyIsFoundByItsValues_data() { backends_data(); }
    void rowWithoutKeyIsFoundByItsValues();
    void unicodeUpperLike_data();
    void unicodeUpperLike();
    void dayWindowKeepsMilliseconds_data() { backends_data(); }
    void dayWindowKeepsMilliseconds();
    void calcFieldsAndAfterScroll_data() { backends_data(); }
    void calcFieldsAndAfterScroll();
    void storedValuesStayInPlace_data() { backends_data(); }
    void storedValuesStayInPlace();
    void deleteRefreshLocate_data() { backends_data(); }
    void deleteRefreshLocate();
    void refusedStatementIsNotALinkFailure_data() { backends_data(); }
    void refusedStatementIsNotALinkFailure();
    void transactionRollsBackOnEarlyExit_data() { backends_data(); }
    void transactionRollsBackOnEarlyExit();
    void failedOpenKeepsPreviousRows();
    void readFailingMidwayRaises_data();
    void readFailingMidwayRaises();
    void modelFollowsCurrentRowBothWays();
    void dateTimeText_data();
    void dateTimeText();
    void lazyBlobsReadOnDemand_data() { backends_data(); }
    void lazyBlobsReadOnDemand();
};

void TestDataset::backends_data()
{
    testsupport::addBackendRows();
}

// Meant for the start of a test body: it fetches the backend column, builds f and leaves the test
// through QSKIP when no database came back. The skip message assumes the missing backend is
// PostgreSQL.
#define FIXTURE                                                                                    \
    QFETCH(QString, backend);                                                                      \
    Fixture f(backend);                                                                            \
    if (!f.db)                                                                                     \
        QSKIP("no PostgreSQL test server");

void TestDataset::navigation()
{
    FIXTURE
    Dataset ds(f.conn.get());
    // The two addSql pieces are joined with a separator, since this first piece has no trailing
    // space before Order By.
    ds.addSql(QStringLiteral("Select * from RondasPonto Where ApIdInstalacao = :PAR_ID_INST"));
    ds.addSql(QStringLiteral("Order By DescLocal"));
    ds.setParam(QStringLiteral("PAR_ID_INST"), f.inst);
    ds.open();
    QCOMPARE(ds.recordCount(), 2);
    QVERIFY(ds.bof());
    // The field name is given in lower case, so field lookup ignores case.
    QCOMPARE(ds.asString(QStringLiteral("desclocal")), QStringLiteral("Entrada átrio"));
    ds.next();
    QCOMPARE(ds.asString(QStringLiteral("DescLocal")), QStringLiteral("Garagem"));
    QVERIFY(!ds.eof());
    ds.next();
    QVERIFY(ds.eof());
    // Moving past the last row sets eof but keeps the position on the last row, index 1.
    QCOMPARE(ds.recNo(), 1);
    ds.first();
    // prior on the first row sets bof without moving.
    ds.prior();
    QVERIFY(ds.bof());
    ds.last();
    QCOMPARE(ds.asInteger(QStringLiteral("IdReRdPnt")), f.pB);
    // A loop written the usual way visits every row once.
    int seen = 0;
    // The count comes to 2 because first clears eof and next on the last row sets eof instead of
    // moving, so no row is repeated or skipped.
    for (ds.first(); !ds.eof(); ds.next())
        ++seen;
    QCOMPARE(seen, 2);
    // An unknown field is an error, not a silent empty value.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.value(QStringLiteral("NoSuchField")));
}

void TestDataset::joinRepeatedColumn()
{
    FIXTURE
    f.read(f.pA, at("2014-10-21 10:00:00.000"));
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral("Select * from RondasHistorial, RondasPonto Where "
                             "(RondasHistorial.ApIdInstalacao = :PAR_ID_INST) "));
    ds.addSql(QStringLiteral("AND RondasPonto.IdReRdPnt = IdRondaPonto "));
    // The name keeps its leading colon here, so setParam accepts the name with or without it.
    ds.setParam(QStringLiteral(":PAR_ID_INST"), f.inst);
    ds.open();
    QCOMPARE(ds.recordCount(), 1);
    // The second ApIdInstalacao (the checkpoint's) is reached as ApIdInstalacao_1.
    QVERIFY(ds.hasField(QStringLiteral("ApIdInstalacao_1")));
    QVERIFY(ds.fieldIndex(QStringLiteral("ApIdInstalacao")) <
            ds.fieldIndex(QStringLiteral("ApIdInstalacao_1")));
    QCOMPARE(ds.asString(QStringLiteral("DescLocal")), QStringLiteral("Entrada átrio"));
    QCOMPARE(ds.asInteger(QStringLiteral("IdReRdPnt")), f.pA);
}

void TestDataset::topOneAndIdentity()
{
    FIXTURE
    // Identity read back after an insert through a TOP 1 query.
    Dataset ins(f.conn.get());
    // A TOP 1 query on the still empty table gives an empty dataset that still carries the columns
    // append needs.
    ins.addSql(QStringLiteral("Select TOP 1 * from Utilizadores Order By IdRegUtiliz desc "));
    ins.open();
    QCOMPARE(ins.recordCount(), 0);
    int ids[2] = {};
    for (int i = 0; i < 2; ++i) {
        ins.append();
        ins.setValue(QStringLiteral("NomeUtilizador"), QStringLiteral("Utilizador %1").arg(i));
        ins.setValue(QStringLiteral("Password"), QStringLiteral("abcd"));
        ins.setValue(QStringLiteral("DataEntrada"), at("2014-10-21 17:42:04.500"));
        ins.post();
        // After post, the identity created by the database is read back into the current row; the
        // ids must be positive and rise from one insert to the next.
        ids[i] = ins.asInteger(QStringLiteral("IdRegUtiliz"));
        QVERIFY(ids[i] > 0);
    }
    QVERIFY(ids[1] > ids[0]);
    QCOMPARE(
        f.db->exec(QStringLiteral("Select NomeUtilizador from Utilizadores where IdRegUtiliz = ?"),
                   {ids[1]})
            .toString(),
        QStringLiteral("Utilizador 1"));

    Dataset top(f.conn.get());
    top.setSql({QStringLiteral("Select TOP 1 * from Utilizadores Order By IdRegUtiliz desc ")});
    top.open();
    QCOMPARE(top.recordCount(), 1);
    QCOMPARE(top.asInteger(QStringLiteral("IdRegUtiliz")), ids[1]);
    // The 500 milliseconds must survive the round trip on both backends.
    QCOMPARE(top.asDateTime(QStringLiteral("DataEntrada")), at("2014-10-21 17:42:04.500"));
}

void TestDataset::updateThroughJoinWritesFirstTableOnly()
{
    FIXTURE
    const int user = f.db->insert(QStringLiteral("Utilizadores"),
                                  {{QStringLiteral("NomeUtilizador"), QStringLiteral("Ana")},
                                   {QStringLiteral("Password"), QStringLiteral("x1")}});
    const int other = f.db->insert(QStringLiteral("Utilizadores"),
                                   {{QStringLiteral("NomeUtilizador"), QStringLiteral("Rui")},
                                    {QStringLiteral("Password"), QStringLiteral("x2")}});
    f.db->exec(QStringLiteral("Insert into UtilizInst (ApUtiliz, ApInst, Estado) values (?, ?, ?)"),
               {user, f.inst, 1});
    f.db->exec(QStringLiteral("Insert into UtilizInst (ApUtiliz, ApInst, Estado) values (?, ?, ?)"),
               {other, f.inst, 2});

    Dataset ds(f.conn.get());
    // Joins two tables; the checks below expect post to write only to Utilizadores, the first
    // table after from.
    ds.addSql(QStringLiteral(
        "Select * from Utilizadores, UtilizInst Where ( IdRegUtiliz = ApUtiliz ) AND "));
    ds.addSql(QStringLiteral("( ApInst = :PAR_ID_INST ) AND ( Estado > 0 )"));
    ds.addSql(QStringLiteral(" Order By Upper(NomeUtilizador)"));
    ds.setParam(QStringLiteral("PAR_ID_INST"), f.inst);
    ds.open();
    QCOMPARE(ds.asString(QStringLiteral("NomeUtilizador")), QStringLiteral("Ana"));
    ds.edit();
    ds.setValue(QStringLiteral("DataEntrada"), at("2020-01-02 03:04:05.678"));
    ds.setValue(QStringLiteral("EMail"), QStringLiteral("ana@exemplo.pt"));
    // Columns of the joined table are read-only.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.setValue(QStringLiteral("Estado"), 0));
    ds.post();
    QCOMPARE(ds.asString(QStringLiteral("EMail")), QStringLiteral("ana@exemplo.pt"));
    QCOMPARE(
        Dialect::toDateTime(f.db->exec(
            QStringLiteral("Select DataEntrada from Utilizadores where IdRegUtiliz = ?"), {user})),
        at("2020-01-02 03:04:05.678"));
    // Only the current user's row changes: the other user's EMail stays empty.
    QVERIFY(
        f.db->exec(QStringLiteral("Select EMail from Utilizadores where IdRegUtiliz = ?"), {other})
            .toString()
            .isEmpty());
    // Estado in UtilizInst is still 1, so nothing was written to the second table.
    QCOMPARE(f.db->exec(QStringLiteral("Select Estado from UtilizInst where ApUtiliz = ?"), {user})
                 .toInt(),
             1);
}

void TestDataset::rowWithoutKeyIsFoundByItsValues()
{
    FIXTURE
    f.db->exec(QStringLiteral("Insert into UtilizGrp (ApUtiliz, ApGrp, Estado) values (?, ?, ?)"),
               {5, 1, 1});
    f.db->exec(QStringLiteral("Insert into UtilizGrp (ApUtiliz, ApGrp, Estado) values (?, ?, ?)"),
               {5, 2, 1});
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral(
        "Select * from UtilizGrp Where ApUtiliz = :PAR_ID_UTILIZ AND ApGrp = :PAR_GRP"));
    ds.setParam(QStringLiteral("PAR_ID_UTILIZ"), 5);
    ds.setParam(QStringLiteral("PAR_GRP"), 2);
    ds.open();
    ds.edit();
    ds.setValue(QStringLiteral("Estado"), 2);
    ds.post();
    QCOMPARE(f.db->exec(QStringLiteral("Select Estado from UtilizGrp where ApGrp = 2")).toInt(), 2);
    QCOMPARE(f.db->exec(QStringLiteral("Select Estado from UtilizGrp where ApGrp = 1")).toInt(), 1);
    ds.deleteRecord();
    // The delete removes exactly one of the two rows, leaving one.
    QCOMPARE(f.db->exec(QStringLiteral("Select Count(*) from UtilizGrp")).toInt(), 1);
}

void TestDataset::unicodeUpperLike_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("matches");
    // Rows for both backends are built by hand here instead of through backends_data, because each
    // also needs a pattern and a count.
    for (const char* b : {"sqlite", "pg"}) {
        const QString backend = QString::fromLatin1(b);
        // Patterns are matched against UPPER(DescLocal) of all three checkpoints. "Á%" and "%É"
        // can match only 'Área é' upper-cased, and "%RIO%" only 'Entrada átrio', so UPPER must
        // convert accented letters on both backends.
        QTest::addRow("%s accented begins", b) << backend << QStringLiteral("Á%") << 1;
        QTest::addRow("%s accented contains", b) << backend << QStringLiteral("%RIO%") << 1;
        QTest::addRow("%s lower-case é found as É", b) << backend << QStringLiteral("%É") << 1;
        QTest::addRow("%s no match", b) << backend << QStringLiteral("%Z%") << 0;
    }
}

void TestDataset::unicodeUpperLike()
{
    FIXTURE
    QFETCH(QString, pattern);
    QFETCH(int, matches);
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral("Select * from RondasPonto Where UPPER(DescLocal) LIKE :PAR_TXT"));
    ds.setParam(QStringLiteral("PAR_TXT"), pattern);
    ds.open();
    QCOMPARE(ds.recordCount(), matches);
}

void TestDataset::dayWindowKeepsMilliseconds()
{
    FIXTURE
    const int early = f.read(f.pA, at("2014-10-21 00:00:00.000"));
    // Two readings fall inside the window: 00:00:00.000 and exactly 23:59:59.099. The reading at
    // 23:59:59.500 lies after the upper bound, and the one on the 20th at 23:59:59.999 lies before
    // the lower bound. The count is 2 only if milliseconds are kept in both the stored values and
    // the parameters.
    const int edge = f.read(f.pA, at("2014-10-21 23:59:59.099"));
    f.read(f.pA, at("2014-10-21 23:59:59.500"));
    f.read(f.pA, at("2014-10-20 23:59:59.999"));
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral("Select * from RondasHistorial Where (ApIdInstalacao = :PAR_ID_INST) "
                             "AND (DataPontoLido >= :PAR_INI AND DataPontoLido <= :PAR_FIM)"));
    ds.addSql(QStringLiteral("Order By DataPontoLido"));
    ds.setParam(QStringLiteral("PAR_ID_INST"), f.inst);
    ds.setParam(QStringLiteral("PAR_INI"), at("2014-10-21 00:00:00.000"));
    ds.setParam(QStringLiteral("PAR_FIM"), at("2014-10-21 23:59:59.099"));
    ds.open();
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(ds.asInteger(QStringLiteral("IdRegRdHist")), early);
    ds.next();
    QCOMPARE(ds.asInteger(QStringLiteral("IdRegRdHist")), edge);
    // The boundary reading must also come back with its 99 milliseconds intact.
    QCOMPARE(ds.asDateTime(QStringLiteral("DataPontoLido")), at("2014-10-21 23:59:59.099"));
}

void TestDataset::calcFieldsAndAfterScroll()
{
    FIXTURE
    f.read(f.pA, at("2014-10-21 10:00:00.000"), 0);
    f.read(f.pB, at("2014-10-21 10:05:00.000"), 3);
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral("Select * from RondasHistorial Where ApIdInstalacao = :PAR_ID_INST "
                             "Order By DataPontoLido"));
    ds.setParam(QStringLiteral("PAR_ID_INST"), f.inst);
    // The calculated field is declared before open, so the callback has a column to write into.
    ds.addCalcField(QStringLiteral("AuxProblema"));
    int calcRuns = 0;
    ds.setOnCalcFields([&](Dataset& d) {
        ++calcRuns;
        d.setCalcValue(QStringLiteral("AuxProblema"), d.asInteger(QStringLiteral("CodigoErro")) == 0
                                                          ? QStringLiteral("OK")
                                                          : QStringLiteral("problema"));
    });
    int scrolls = 0;
    ds.setAfterScroll([&] { ++scrolls; });
    ds.open();
    // open itself fires afterScroll once, on landing on row 0.
    QCOMPARE(scrolls, 1);
    QCOMPARE(ds.asString(QStringLiteral("AuxProblema")), QStringLiteral("OK"));
    // Reading another row's calculated field does not move the current row.
    QCOMPARE(ds.value(1, ds.fieldIndex(QStringLiteral("auxproblema"))).toString(),
             QStringLiteral("problema"));
    QCOMPARE(ds.recNo(), 0);
    ds.asString(QStringLiteral("AuxProblema"));
    // Two runs in all, one per row; reading row 0's field again uses the cached value.
    QCOMPARE(calcRuns, 2); // once per row, cached
    ds.next();
    QCOMPARE(scrolls, 2);
    {
        // While the blocker is in scope, first and last move the row but afterScroll does not
        // fire, so the count stays at 2.
        AfterScrollBlocker quiet(ds);
        ds.first();
        ds.last();
    }
    QCOMPARE(scrolls, 2);
    ds.prior();
    // With the blocker gone, prior fires normally.
    QCOMPARE(scrolls, 3);
}

// Catches values put in a row that are written again, land in another row,
// move the row, or leave a stale calculated field behind.
void TestDataset::storedValuesStayInPlace()
{
    FIXTURE
    f.read(f.pA, at("2014-10-21 10:00:00.000"), 0);
    f.read(f.pB, at("2014-10-21 10:05:00.000"), 0);
    Dataset ds(f.conn.get());
    // Ordering by CodigoErro, then by time, puts pA's reading first; both readings start with code
    // 0.
    ds.addSql(QStringLiteral("Select * from RondasHistorial Order By CodigoErro, DataPontoLido"));
    ds.addCalcField(QStringLiteral("AuxProblema"));
    ds.setOnCalcFields([](Dataset& d) {
        d.setCalcValue(QStringLiteral("AuxProblema"), d.asInteger(QStringLiteral("CodigoErro")));
    });
    int scrolls = 0;
    ds.setAfterScroll([&] { ++scrolls; });
    ds.open();
    QCOMPARE(ds.asInteger(QStringLiteral("AuxProblema")), 0);
    QSignalSpy changed(&ds, &Dataset::rowChanged);

    // The new value is held in memory only. The name matches ignoring case, the row keeps its
    // place even though code 5 would now sort it last, and the calculated field is recomputed.
    // rowChanged fires once for row 0, and afterScroll fires once more, bringing the count to 2.
    ds.setStoredValues({{QStringLiteral("codigoerro"), 5}});
    QCOMPARE(ds.recNo(), 0);
    QCOMPARE(ds.asInteger(QStringLiteral("IdRondaPonto")), f.pA);
    QCOMPARE(ds.asInteger(QStringLiteral("CodigoErro")), 5);
    QCOMPARE(ds.asInteger(QStringLiteral("AuxProblema")), 5);
    QCOMPARE(ds.value(1, ds.fieldIndex(QStringLiteral("CodigoErro"))).toInt(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toInt(), 0);
    QCOMPARE(scrolls, 2);
    // No stored row has code 5, so nothing was written to the database.
    QCOMPARE(f.db->exec(QStringLiteral("Select Count(*) from RondasHistorial where CodigoErro = 5"))
                 .toInt(),
             0);
    // Calculated fields and unknown names are both refused.
    QVERIFY_THROWS_EXCEPTION(DbError, ds.setStoredValues({{QStringLiteral("AuxProblema"), 1}}));
    QVERIFY_THROWS_EXCEPTION(DbError, ds.setStoredValues({{QStringLiteral("SemCampo"), 1}}));
}

void TestDataset::deleteRefreshLocate()
{
    FIXTURE
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral("Select * from RondasPonto Order By DescLocal"));
    ds.open();
    QCOMPARE(ds.recordCount(), 3);
    // locate moves to the row whose key matches and returns true.
    QVERIFY(ds.locate(QStringLiteral("IdReRdPnt"), f.pC));
    QCOMPARE(ds.asString(QStringLiteral("DescLocal")), QStringLiteral("Área é"));
    // A failed locate returns false and leaves the current row where it was.
    QVERIFY(!ds.locate(QStringLiteral("IdReRdPnt"), 123456));
    QCOMPARE(ds.asInteger(QStringLiteral("IdReRdPnt")), f.pC);
    ds.deleteRecord();
    QCOMPARE(ds.recordCount(), 2);
    QCOMPARE(
        f.db->exec(QStringLiteral("Select Count(*) from RondasPonto where IdReRdPnt = ?"), {f.pC})
            .toInt(),
        0);
    // Changes made by someone else show after a refresh with the same text.
    f.db->exec(QStringLiteral("Update RondasPonto set DescLocal = ? where IdReRdPnt = ?"),
               {QStringLiteral("Zona nova"), f.pA});
    // refresh reruns the same text, so the change made through another connection shows; ordered
    // by DescLocal, the renamed row now sorts last.
    ds.refresh();
    ds.last();
    QCOMPARE(ds.asString(QStringLiteral("DescLocal")), QStringLiteral("Zona nova"));
    // A removal by script carries its key in the text.
    SqlScript script(*f.conn);
    // SqlScript runs the raw text on the client connection; the refresh after it leaves only pA.
    script.execute(QStringLiteral("Delete from RondasPonto where IdReRdPnt = ") +
                   QString::number(f.pB));
    ds.refresh();
    QCOMPARE(ds.recordCount(), 1);
}

void TestDataset::refusedStatementIsNotALinkFailure()
{
    FIXTURE
    QSignalSpy errors(f.conn.get(), &Connection::error);
    QSignalSpy closed(f.conn.get(), &Connection::afterDisconnect);
    Dataset ds(f.conn.get());
    // Opening an unknown table and posting an over-long value both throw DbError. These are
    // refused statements, not a lost link, so the spies must see no error signal and no
    // disconnect, and the connection stays open.
    ds.addSql(QStringLiteral("Select * from TabelaQueNaoExiste"));
    QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
    // A value too long for its column is refused by both back-ends.
    Dataset ins(f.conn.get());
    ins.addSql(QStringLiteral("Select TOP 1 * from RondaNome"));
    ins.open();
    ins.append();
    ins.setValue(QStringLiteral("NomeId"), QString(40, u'x'));
    QVERIFY_THROWS_EXCEPTION(DbError, ins.post());
    QCOMPARE(errors.count(), 0);
    QCOMPARE(closed.count(), 0);
    QVERIFY(f.conn->isOpen());
}

void TestDataset::transactionRollsBackOnEarlyExit()
{
    FIXTURE
    try {
        // The transaction lives inside the try. When the second statement throws, commit is
        // skipped, and leaving the scope rolls back the first delete, so pA is still there.
        Transaction t(*f.conn);
        SqlScript(*f.conn).execute(QStringLiteral("Delete from RondasPonto where IdReRdPnt = ") +
                                   QString::number(f.pA));
        SqlScript(*f.conn).execute(QStringLiteral("Delete from TabelaQueNaoExiste where Id = 1"));
        t.commit();
        QFAIL("the second statement must fail");
    } catch (const DbError&) {
    }
    QCOMPARE(
        f.db->exec(QStringLiteral("Select Count(*) from RondasPonto where IdReRdPnt = ?"), {f.pA})
            .toInt(),
        1);
    // The connection is usable afterwards.
    {
        // A second transaction on the same connection commits normally, which shows the rollback
        // left no transaction open.
        Transaction t(*f.conn);
        SqlScript(*f.conn).execute(QStringLiteral("Delete from RondasPonto where IdReRdPnt = ") +
                                   QString::number(f.pA));
        t.commit();
    }
    QCOMPARE(
        f.db->exec(QStringLiteral("Select Count(*) from RondasPonto where IdReRdPnt = ?"), {f.pA})
            .toInt(),
        0);
}

void TestDataset::failedOpenKeepsPreviousRows()
{
    // A reload that fails must not leave a half-filled list behind.
    Fixture f(QStringLiteral("sqlite"));
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral("Select * from RondasPonto"));
    ds.open();
    // clearSql empties the text, so the next addSql starts a new statement instead of adding to
    // the old one.
    ds.clearSql();
    ds.addSql(QStringLiteral("Select * from Nada"));
    QVERIFY_THROWS_EXCEPTION(DbError, ds.open());
    // The three rows from the earlier successful open are still there after the failed reload.
    QCOMPARE(ds.recordCount(), 3);
}

void TestDataset::readFailingMidwayRaises_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("linkLost");
    QTest::newRow("sqlite function failing after 5 calls") << QStringLiteral("sqlite") << false;
    QTest::newRow("pg CASE raising after row 5") << QStringLiteral("pg") << false;
    QTest::newRow("pg backend terminated at row 50") << QStringLiteral("pg") << true;
}

// Catches: a row loop that ends at the first failed fetch as if the result
// were complete, so that a list or report is silently short.
void TestDataset::readFailingMidwayRaises()
{
    QFETCH(QString, backend);
    QFETCH(bool, linkLost);
    Fixture f(backend);
    if (!f.db)
        QSKIP("no PostgreSQL test server");
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral("Select * from RondasPonto"));
    ds.open();
    QCOMPARE(ds.recordCount(), 3);

    QString sql;
    if (backend == u"sqlite") {
        // Registers, on the client's SQLite handle, a function that fails once it has run 5 times.
        // The recursive query yields 1000 rows, so the failure comes part way through the fetch.
        QVERIFY(faults::registerFailingSqliteFunction(f.conn->database(), "rondas_falha", 5));
        sql = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 1000) SELECT i, rondas_falha(i) AS v FROM n");
    } else if (!linkLost) {
        faults::createFailingPgFunction(*f.db);
        // generate_series yields 100000 rows, and the CASE calls the failing function only once i
        // is above 5, so the first rows come through before the error.
        sql = QStringLiteral("SELECT i, CASE WHEN i > 5 THEN rondas_falha(i) ELSE true END AS v "
                             "FROM generate_series(1, 100000) AS g(i)");
    } else {
        // At row 50 the backend ends its own session, cutting the link in the middle of the read.
        sql = QStringLiteral("SELECT i, CASE WHEN i = 50 THEN "
                             "pg_terminate_backend(pg_backend_pid()) ELSE true END AS v "
                             "FROM generate_series(1, 100000) AS g(i)");
    }
    QSignalSpy errors(f.conn.get(), &Connection::error);
    QSignalSpy closed(f.conn.get(), &Connection::afterDisconnect);
    ds.clearSql();
    ds.addSql(sql);
    QString message;
    try {
        ds.open();
        // The failure message reports how many rows were accepted, which shows how short the read
        // was.
        QFAIL(qPrintable(QStringLiteral("a short read passed for the whole result: %1 rows")
                             .arg(ds.recordCount())));
    } catch (const DbError& e) {
        message = e.message();
    }
    if (linkLost) {
        // Only the stem "terminat" is matched, so any ending of the word passes.
        QVERIFY2(message.contains(QStringLiteral("terminat")), qPrintable(message));
        // The lost link is reported once and the connection closed, as for a failed exec.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!f.conn->isOpen());
    } else {
        // kInjectedMessage is the text raised by the failing function. That failure is a refused
        // statement, so it gives no error signal and no disconnect.
        QVERIFY2(message.contains(QLatin1String(faults::kInjectedMessage)), qPrintable(message));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(closed.count(), 0);
        QVERIFY(f.conn->isOpen());
    }
    // The rows read before stay as they were.
    QCOMPARE(ds.recordCount(), 3);
    QVERIFY(ds.hasField(QStringLiteral("DescLocal")));
}

void TestDataset::dateTimeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // QTime's fourth argument is milliseconds, so 99 appears as .099 in the texts.
    const QDateTime day(QDate(2012, 2, 29), QTime(23, 59, 59, 99));
    QTest::newRow("stored form") << QStringLiteral("2012-02-29 23:59:59.099") << day;
    QTest::newRow("ISO with T") << QStringLiteral("2012-02-29T23:59:59.099") << day;
    QTest::newRow("no fraction") << QStringLiteral("2012-02-29 23:59:59")
                                 << QDateTime(QDate(2012, 2, 29), QTime(23, 59, 59));
    // 2014 is not a leap year, so 29 February cannot be read and the expected result is a null
    // QDateTime.
    QTest::newRow("no such day") << QStringLiteral("2014-02-29 10:00:00.000") << QDateTime();
    QTest::newRow("not a number") << QStringLiteral("2014-0x-21 10:00:00.000") << QDateTime();
}

// Catches: the direct reading of the stored text form disagreeing with the
// general one (milliseconds, invalid dates).
void TestDataset::dateTimeText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(Dialect::toDateTime(text), expected);
}

// Catches: lazy blobs read wrongly (null taken for a photo, a photo lost or
// written back by a post), or lazy reading without the key column.
void TestDataset::lazyBlobsReadOnDemand()
{
    FIXTURE
    QByteArray photo(60000, Qt::Uninitialized);
    for (qsizetype i = 0; i < photo.size(); ++i)
        photo[i] = char((i * 7919) % 251);
    // Inserts a reading of pA and sets FotoCtrl only when bytes is valid, so the second call, with
    // an empty QVariant, leaves the column null.
    const auto read = [&](const char* when, const QVariant& bytes) {
        QVariantMap values{{QStringLiteral("ApIdInstalacao"), f.inst},
                           {QStringLiteral("IdRondaPonto"), f.pA},
                           {QStringLiteral("ApRondaNome"), f.round},
                           {QStringLiteral("DataPontoLido"), at(when)},
                           {QStringLiteral("CodigoErro"), 0},
                           {QStringLiteral("Obs"), QStringLiteral("obs")}};
        if (bytes.isValid())
            values.insert(QStringLiteral("FotoCtrl"), bytes);
        return f.db->insert(QStringLiteral("RondasHistorial"), values);
    };
    const int withPhoto = read("2014-10-21 10:00:00.000", photo);
    read("2014-10-21 11:00:00.000", {});
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral("Select * from RondasHistorial, RondasPonto Where "
                             "RondasPonto.IdReRdPnt = IdRondaPonto Order By DataPontoLido"));
    // Lazy fields are not fetched with the rows. asBlob reads them when asked, through the row's
    // key, and a null column stays null.
    ds.setLazyBlobFields({QStringLiteral("FotoCtrl")});
    ds.open();
    QCOMPARE(ds.asBlob(QStringLiteral("FotoCtrl")), photo);
    ds.next();
    QVERIFY(ds.isNull(QStringLiteral("FotoCtrl")));
    // Read when asked for: a photo replaced after the open is the one read.
    const QByteArray other = photo.left(5000);
    // The photo is replaced after open. Because it is read on demand, going back to the first row
    // and asking gives the new 5000 bytes.
    f.db->exec(QStringLiteral("Update RondasHistorial Set FotoCtrl = ? Where IdRegRdHist = ?"),
               {other, withPhoto});
    ds.first();
    QCOMPARE(ds.asBlob(QStringLiteral("FotoCtrl")), other);
    // A post of another column leaves the photo as it is.
    ds.edit();
    ds.setValue(QStringLiteral("Obs"), QStringLiteral("revista"));
    // The post writes Obs only: both the photo the dataset reads and the stored photo stay as the
    // replaced version.
    ds.post();
    QCOMPARE(ds.asBlob(QStringLiteral("FotoCtrl")), other);
    QCOMPARE(
        f.db->exec(QStringLiteral("Select FotoCtrl from RondasHistorial Where IdRegRdHist = ?"),
                   {withPhoto})
            .toByteArray(),
        other);
    // Without the key among the fields the values are simply held.
    Dataset noKey(f.conn.get());
    // With no key column to fetch by later, the lazy field's values are read with the rows and
    // held; the earliest reading is the one with the replaced photo.
    noKey.addSql(QStringLiteral("Select FotoCtrl from RondasHistorial Order By DataPontoLido"));
    noKey.setLazyBlobFields({QStringLiteral("FotoCtrl")});
    noKey.open();
    QCOMPARE(noKey.asBlob(QStringLiteral("FotoCtrl")), other);
}

void TestDataset::modelFollowsCurrentRowBothWays()
{
    Fixture f(QStringLiteral("sqlite"));
    Dataset ds(f.conn.get());
    ds.addSql(QStringLiteral("Select * from RondasPonto Order By DescLocal"));
    // Each entry gives a field, a header and a width. The first column has no field and serves as
    // the current-row marker.
    DatasetModel model(&ds, {{QString(), QString(), 18},
                             {QStringLiteral("IdReRdPnt"), QStringLiteral("id"), 40},
                             {QStringLiteral("DescLocal"), QStringLiteral("descrição"), 200}});
    QItemSelectionModel selection(&model);
    // Links the model to the selection model so the dataset's current row and the selection's
    // current index follow each other.
    model.attachSelectionModel(&selection);
    ds.open();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("descrição"));
    QCOMPARE(selection.currentIndex().row(), 0);
    ds.last();
    QCOMPARE(selection.currentIndex().row(), 2);
    // The marker column shows a marker character on the current row.
    QCOMPARE(model.data(model.index(2, 0)).toString(), QStringLiteral("\u25B6"));
    // Choosing a current index from the view side moves the dataset to row 1.
    selection.setCurrentIndex(model.index(1, 1), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(ds.recNo(), 1);
    QCOMPARE(model.data(model.index(1, 2)).toString(), ds.asString(QStringLiteral("DescLocal")));
}

QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
