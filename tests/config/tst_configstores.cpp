// The configuration stores on real databases (SQLite always, PostgreSQL when
// RONDAS_PG_HOST names a server): warning states, checkpoints, rounds and
// their checkpoint lists, and every change of several statements rolled back
// whole when the server refuses one of them.
#include "FaultInjection.h"
#include "Seed.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include "common/AppError.h"
#include "config/CheckpointStore.h"
#include "config/RoundStore.h"
#include "config/WarningStateStore.h"
#include "db/Connection.h"
#include "db/Dataset.h"

#include <QTest>

namespace {

// Two installations: rows seeded under kOtherInst let each test show that the stores keep to
// kInst.
constexpr int kInst = 1;
constexpr int kOtherInst = 2;

// A database and the client's connection on it.
struct Fixture
{
    // Null when the backend cannot be opened; the connection is then never made.
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Connection> connection;
};

// Leaves db and connection null when TestDatabase::create returns none, for example without a
// PostgreSQL server; OPEN_OR_SKIP looks at db only.
Fixture open(const QString& backend)
{
    Fixture f;
    f.db = TestDatabase::create(backend);
    if (f.db)
        f.connection = f.db->connect();
    return f;
}

// Reads one named field from every row as text, in the dataset's order, so each comparison also
// checks the list's order.
QStringList column(Dataset& q, const QString& field)
{
    QStringList out;
    for (int row = 0; row < q.recordCount(); ++row)
        out << q.value(row, q.fieldIndex(field)).toString();
    return out;
}

// Gives each row-driven test its backend column through testsupport::addBackendRows.
void backends()
{
    testsupport::addBackendRows();
}

} // namespace

using testsupport::errorOf;

// Declares the fixture f in the calling test and skips that row when no database could be opened.
#define OPEN_OR_SKIP(f, backend)                                                                   \
    Fixture f = open(backend);                                                                     \
    if (!f.db)                                                                                     \
        QSKIP("no PostgreSQL test server");

class TestConfigStores : public QObject
{
    Q_OBJECT

private slots:
    void seedsOnlyAnEmptyInstallation_data() { backends(); }
    void seedsOnlyAnEmptyInstallation();
    void stateSaveWritesByKey_data() { backends(); }
    void stateSaveWritesByKey();
    void checkpointSaveAndUse_data() { backends(); }
    void checkpointSaveAndUse();
    void roundListsAndEntries_data() { backends(); }
    void roundListsAndEntries();
    void removalsTakeWhatBelongs_data() { backends(); }
    void removalsTakeWhatBelongs();
    void refusedStatementRollsBackAll_data();
    void refusedStatementRollsBackAll();
};

// Catches a seed that adds a partial set, seeds twice, or seeds an
// installation that has states of its own.
void TestConfigStores::seedsOnlyAnEmptyInstallation()
{
    QFETCH(QString, backend);
    OPEN_OR_SKIP(f, backend);
    // Adds one state to the other installation first, so that seeding it later must add nothing.
    f.db->exec(QStringLiteral("Insert into RondasEstado (ApIdInstalacao, Activo, Avisos) values "
                              "(?, 1, 'Porta aberta')"),
               {kOtherInst});
    WarningStateStore store(*f.connection);

    // The first seed of an empty installation adds kSeedCount rows; a second seed and a seed of
    // kOtherInst, which has a state, each add 0.
    QCOMPARE(store.seed(kInst), WarningStateStore::kSeedCount);
    QCOMPARE(store.seed(kInst), 0);
    QCOMPARE(store.seed(kOtherInst), 0);

    Dataset states(f.connection.get());
    WarningStateStore::openList(states, kInst);
    // Thirty seeded states, each a placeholder: "Reserva", switched off, no sending and no
    // address.
    QCOMPARE(states.recordCount(), 30);
    QCOMPARE(column(states, QStringLiteral("Avisos")), QStringList(30, QStringLiteral("Reserva")));
    QCOMPARE(column(states, QStringLiteral("Activo")), QStringList(30, QStringLiteral("0")));
    QCOMPARE(column(states, QStringLiteral("EnvioEMail")), QStringList(30, QStringLiteral("0")));
    QCOMPARE(column(states, QStringLiteral("EmailDeAviso")), QStringList(30, QString()));
    const QStringList ids = column(states, QStringLiteral("IdRegRdEst"));
    // Ids are compared as numbers, since as text "10" would sort before "9".
    QVERIFY(std::is_sorted(ids.begin(), ids.end(), [](const QString& a, const QString& b) {
        return a.toInt() < b.toInt();
    }));
    // 30 seeded rows plus the other installation's one give 31.
    QCOMPARE(seed::count(*f.db, QStringLiteral("Select Count(*) from RondasEstado")), 31);
}

// Catches a save that writes another row, drops a field, or reports success
// on a state removed meanwhile.
void TestConfigStores::stateSaveWritesByKey()
{
    QFETCH(QString, backend);
    OPEN_OR_SKIP(f, backend);
    WarningStateStore store(*f.connection);
    store.seed(kInst);
    Dataset states(f.connection.get());
    WarningStateStore::openList(states, kInst);
    states.setRecNo(4);
    // Takes the identity of the row at recNo 4 so that the save below is addressed by key.
    const qint32 id = states.asInteger(QStringLiteral("IdRegRdEst"));

    // The record is {id, Activo, Avisos, EnvioEMail, EmailDeAviso}, as the checks that follow read
    // it back.
    store.save({id, 1, QStringLiteral("Janela partida"), 1, QStringLiteral("a@b.pt; c@d.pt")});
    WarningStateStore::openList(states, kInst);
    // After reopening, the same id is still at recNo 4, so the save did not move the row in the
    // list.
    QVERIFY(states.locate(QStringLiteral("IdRegRdEst"), id));
    QCOMPARE(states.recNo(), 4);
    QCOMPARE(states.asInteger(QStringLiteral("Activo")), 1);
    QCOMPARE(states.asString(QStringLiteral("Avisos")), QStringLiteral("Janela partida"));
    QCOMPARE(states.asInteger(QStringLiteral("EnvioEMail")), 1);
    QCOMPARE(states.asString(QStringLiteral("EmailDeAviso")), QStringLiteral("a@b.pt; c@d.pt"));
    // Only one row is active in the whole table, so the save wrote no other row.
    QCOMPARE(
        seed::count(*f.db, QStringLiteral("Select Count(*) from RondasEstado Where Activo = 1")),
        1);

    // The row is removed directly, outside the store; the save must then fail with the message and
    // leave every configuration table as the snapshot shows.
    f.db->exec(QStringLiteral("Delete from RondasEstado where IdRegRdEst = ?"), {id});
    const QStringList before = seed::configTables(*f.db);
    QCOMPARE(errorOf([&] {
                 store.save({id, 0, QStringLiteral("X"), 0, QString()});
             }),
             QStringLiteral("O registo foi alterado ou removido entretanto"));
    QCOMPARE(seed::configTables(*f.db), before);
}

// Catches a checkpoint added to the wrong installation, an identity not read
// back, and counts of another checkpoint's reads or entries.
void TestConfigStores::checkpointSaveAndUse()
{
    QFETCH(QString, backend);
    OPEN_OR_SKIP(f, backend);
    CheckpointStore store(*f.connection);
    // An id of 0 creates a checkpoint and save returns its new identity; the record is {id,
    // Activo, DescLocal}.
    const qint32 portao = store.save(kInst, {0, 1, QStringLiteral("Portão")});
    const qint32 cais = store.save(kInst, {0, 0, QStringLiteral("Cais")});
    seed::addPoint(*f.db, kOtherInst, QStringLiteral("Armazém"));
    QVERIFY(portao > 0);
    // A later checkpoint gets a larger identity.
    QVERIFY(cais > portao);

    // A non-zero id updates that checkpoint and returns the same id.
    QCOMPARE(store.save(kInst, {cais, 1, QStringLiteral("Cais 2")}), cais);
    Dataset list(f.connection.get());
    CheckpointStore::openList(list, kInst);
    // The list holds only kInst's checkpoints, ordered by description: "Cais 2" comes before
    // "Portão" though it was added second.
    QCOMPARE(column(list, QStringLiteral("DescLocal")),
             QStringList({QStringLiteral("Cais 2"), QStringLiteral("Portão")}));
    QCOMPARE(column(list, QStringLiteral("Activo")),
             QStringList({QStringLiteral("1"), QStringLiteral("1")}));

    const int round = seed::addRound(*f.db, kInst, QStringLiteral("Noite"));
    seed::addEntry(*f.db, kInst, round, cais, 1);
    seed::addRead(*f.db, kInst, cais, round);
    seed::addRead(*f.db, kInst, cais, round);
    seed::addRead(*f.db, kInst, portao, round);
    // cais has two reads and one entry; portao's read is not counted, and portao has no entries.
    const CheckpointUse use = store.use(cais);
    QCOMPARE(use.reads, 2);
    QCOMPARE(use.entries, 1);
    QCOMPARE(store.use(portao).entries, 0);

    // Once the checkpoint is removed underneath the store, the update must fail with the message.
    f.db->exec(QStringLiteral("Delete from RondasPonto where IdReRdPnt = ?"), {cais});
    QCOMPARE(errorOf([&] {
                 store.save(kInst, {cais, 1, QStringLiteral("Cais 3")});
             }),
             QStringLiteral("O registo foi alterado ou removido entretanto"));
}

// Catches lists that mix installations or rounds, an available list that
// offers switched-off or listed checkpoints, positions that do not fit the
// column being written, and an entry removal that takes another.
void TestConfigStores::roundListsAndEntries()
{
    QFETCH(QString, backend);
    OPEN_OR_SKIP(f, backend);
    RoundStore store(*f.connection);
    // A round record is {id, NomeId, Tempo}; an id of 0 creates and save returns the identity.
    const qint32 noite = store.save(kInst, {0, QStringLiteral("noite"), 45});
    const qint32 dia = store.save(kInst, {0, QStringLiteral("Dia"), 0});
    seed::addRound(*f.db, kOtherInst, QStringLiteral("Dia"));
    QCOMPARE(store.save(kInst, {dia, QStringLiteral("Dia útil"), 30}), dia);

    Dataset rounds(f.connection.get());
    RoundStore::openList(rounds, kInst);
    // Listed by name in kInst only: "Dia útil" before "noite", and kOtherInst's "Dia" is absent.
    QCOMPARE(column(rounds, QStringLiteral("NomeId")),
             QStringList({QStringLiteral("Dia útil"), QStringLiteral("noite")}));
    QCOMPARE(column(rounds, QStringLiteral("Tempo")),
             QStringList({QStringLiteral("30"), QStringLiteral("45")}));
    // The pattern "%NOI%" is upper-case and still finds "noite", so the filter ignores case.
    RoundStore::openList(rounds, kInst, QStringLiteral("%NOI%"));
    QCOMPARE(column(rounds, QStringLiteral("NomeId")), QStringList({QStringLiteral("noite")}));

    const int a = seed::addPoint(*f.db, kInst, QStringLiteral("A"));
    const int b = seed::addPoint(*f.db, kInst, QStringLiteral("B"));
    // The last argument 0 adds C switched off, which must never be offered as available.
    seed::addPoint(*f.db, kInst, QStringLiteral("C desligado"), 0);
    const int d = seed::addPoint(*f.db, kInst, QStringLiteral("D"));
    seed::addPoint(*f.db, kOtherInst, QStringLiteral("E"));
    const qint32 first = store.addEntry(kInst, noite, b);
    const qint32 second = store.addEntry(kInst, noite, d);
    store.addEntry(kInst, dia, a);
    QVERIFY(first > 0 && second > first);

    Dataset available(f.connection.get());
    // For noite, B and D are already listed, C is off and E belongs to kOtherInst, which leaves
    // only A.
    RoundStore::openAvailable(available, kInst, noite);
    QCOMPARE(column(available, QStringLiteral("DescLocal")), QStringList({QStringLiteral("A")}));
    // For dia, A is listed; of B, C and D only D fits "%D%" and is on, while "C desligado"
    // contains a D but is off.
    RoundStore::openAvailable(available, kInst, dia, QStringLiteral("%D%"));
    QCOMPARE(column(available, QStringLiteral("DescLocal")), QStringList({QStringLiteral("D")}));

    // Both ends of the 16-bit range must be stored as given.
    store.setEntryPosition(first, 32767);
    store.setEntryPosition(second, -32768);
    Dataset entries(f.connection.get());
    RoundStore::openEntries(entries, kInst, noite);
    // Entries come ordered by IdPos, so D at -32768 comes before B at 32767.
    QCOMPARE(column(entries, QStringLiteral("DescLocal")),
             QStringList({QStringLiteral("D"), QStringLiteral("B")}));
    QCOMPARE(column(entries, QStringLiteral("IdPos")),
             QStringList({QStringLiteral("-32768"), QStringLiteral("32767")}));

    const QStringList before = seed::configTables(*f.db);
    // One past either end must raise an error and write nothing.
    QVERIFY(!errorOf([&] { store.setEntryPosition(first, 32768); }).isEmpty());
    QVERIFY(!errorOf([&] { store.setEntryPosition(first, -32769); }).isEmpty());
    QCOMPARE(seed::configTables(*f.db), before);

    // Removing the second entry leaves B; a later position change on it fails with the message.
    store.removeEntry(second);
    RoundStore::openEntries(entries, kInst, noite);
    QCOMPARE(column(entries, QStringLiteral("DescLocal")), QStringList({QStringLiteral("B")}));
    QCOMPARE(errorOf([&] { store.setEntryPosition(second, 3); }),
             QStringLiteral("O registo foi alterado ou removido entretanto"));
}

// Catches a removal that leaves orphans behind, takes another checkpoint's or
// round's rows, or removes a round's reads.
void TestConfigStores::removalsTakeWhatBelongs()
{
    QFETCH(QString, backend);
    OPEN_OR_SKIP(f, backend);
    const int a = seed::addPoint(*f.db, kInst, QStringLiteral("A"));
    const int b = seed::addPoint(*f.db, kInst, QStringLiteral("B"));
    const int r1 = seed::addRound(*f.db, kInst, QStringLiteral("R1"));
    const int r2 = seed::addRound(*f.db, kInst, QStringLiteral("R2"));
    seed::addEntry(*f.db, kInst, r1, a, 1);
    seed::addEntry(*f.db, kInst, r1, b, 2);
    seed::addEntry(*f.db, kInst, r2, a, 1);
    seed::addRead(*f.db, kInst, a, r1);
    seed::addRead(*f.db, kInst, b, r1);
    seed::addRead(*f.db, kInst, b, r2);

    // Removing A takes its two entries and its read: one checkpoint and one entry (R1 with B)
    // remain, and B's two reads stay.
    CheckpointStore(*f.connection).remove(a);
    QCOMPARE(seed::count(*f.db, QStringLiteral("Select Count(*) from RondasPonto")), 1);
    QCOMPARE(seed::count(*f.db, QStringLiteral("Select Count(*) from RondaPntValid")), 1);
    QCOMPARE(seed::count(*f.db,
                         QStringLiteral("Select Count(*) from RondasHistorial where "
                                        "IdRondaPonto = ?"),
                         {b}),
             2);

    // Removing R1 takes the round and its last entry, which leaves RondaNome with R2 only and
    // RondaPntValid empty.
    RoundStore(*f.connection).remove(r1);
    QCOMPARE(seed::count(*f.db, QStringLiteral("Select Count(*) from RondaNome")), 1);
    QCOMPARE(seed::count(*f.db, QStringLiteral("Select Count(*) from RondaPntValid")), 0);
    // The round's reads stay in the history.
    QCOMPARE(seed::count(*f.db, QStringLiteral("Select Count(*) from RondasHistorial")), 2);
}

void TestConfigStores::refusedStatementRollsBackAll_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("when");
    // Rows are made for both backends; a PostgreSQL row skips at OPEN_OR_SKIP when there is no
    // server.
    for (const QString& backend : {QStringLiteral("sqlite"), QStringLiteral("pg")}) {
        // Each row name starts with its backend, and the backend is the row's first column.
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(backend + u' ' + QLatin1String(name))) << backend;
        };
        // The eleventh placeholder is refused: ten have landed by then.
        row("seed, midway") << QStringLiteral("seed") << QStringLiteral("RondasEstado")
                            << QStringLiteral("INSERT")
                            << QStringLiteral("(SELECT Count(*) FROM RondasEstado) >= 10");
        // The columns after the backend are the operation, the table and event to refuse, and a
        // condition; an empty condition refuses every time.
        row("checkpoint, its entries")
            << QStringLiteral("checkpoint") << QStringLiteral("RondaPntValid")
            << QStringLiteral("DELETE") << QString();
        row("checkpoint, itself") << QStringLiteral("checkpoint") << QStringLiteral("RondasPonto")
                                  << QStringLiteral("DELETE") << QString();
        row("round, itself") << QStringLiteral("round") << QStringLiteral("RondaNome")
                             << QStringLiteral("DELETE") << QString();
    }
}

// Catches a change of several statements that is not one transaction: the
// statements before the refused one must not stay.
void TestConfigStores::refusedStatementRollsBackAll()
{
    QFETCH(QString, backend);
    QFETCH(QString, operation);
    QFETCH(QString, table);
    QFETCH(QString, event);
    QFETCH(QString, when);
    OPEN_OR_SKIP(f, backend);
    // Seeds a checkpoint, a round, an entry and a read so each removal has rows in several tables.
    const int a = seed::addPoint(*f.db, kInst, QStringLiteral("A"));
    const int r = seed::addRound(*f.db, kInst, QStringLiteral("R"));
    seed::addEntry(*f.db, kInst, r, a, 1);
    seed::addRead(*f.db, kInst, a, r);
    const QStringList before = seed::configTables(*f.db);
    // Arms the refusal for the row's table and event before the change is attempted.
    faults::refuse(*f.db, table, event, when);

    const QString error = errorOf([&] {
        if (operation == u"seed")
            WarningStateStore(*f.connection).seed(kInst);
        else if (operation == u"checkpoint")
            CheckpointStore(*f.connection).remove(a);
        else
            RoundStore(*f.connection).remove(r);
    });
    // The error text must carry the server's refusal so that the failure is traced to the injected
    // fault.
    QVERIFY2(error.contains(QLatin1String(faults::kRefusedMessage)), qPrintable(error));
    // No table may differ from the snapshot: what ran before the refused statement must be undone
    // as well.
    QCOMPARE(seed::configTables(*f.db), before);

    // Once the server takes it, the same change goes through on the same connection.
    faults::allow(*f.db, table);
    if (operation == u"seed") {
        // The seed adds all 30, showing the refused attempt left no partial set, since a seed adds
        // nothing to an installation that already has states.
        QCOMPARE(WarningStateStore(*f.connection).seed(kInst), 30);
    } else if (operation == u"checkpoint") {
        CheckpointStore(*f.connection).remove(a);
        // The checkpoint's read goes with it, so the history is empty.
        QCOMPARE(seed::count(*f.db, QStringLiteral("Select Count(*) from RondasHistorial")), 0);
    } else {
        RoundStore(*f.connection).remove(r);
        // The round's entry goes with it, so RondaPntValid is empty.
        QCOMPARE(seed::count(*f.db, QStringLiteral("Select Count(*) from RondaPntValid")), 0);
    }
}

// Supplies main() for this suite; the .moc include is needed for the Q_OBJECT class declared in
// the .cpp.
QTEST_MAIN(TestConfigStores)
#include "tst_configstores.moc"
