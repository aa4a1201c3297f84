// The user store on real databases (SQLite always, PostgreSQL when
// RONDAS_PG_HOST names a server): the list of a scope, adding, altering and
// removing users and their memberships, each change whole or not at all.
#include "FaultInjection.h"
#include "Seed.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include "common/AppError.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "users/UserStore.h"

#include <QTest>

namespace {

constexpr int kScopeId = 1;

struct Fixture
{
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<Connection> connection;
    SessionScope scope;
    SessionScope otherKind; // the same id, the other kind of scope
    int ana = 0;            // administrator here
    int bruno = 0;          // in service here, and a member of the other kind
    int carla = 0;          // out of service here only
    int eva = 0;            // a member elsewhere only
};

Fixture open(const QString& backend, bool group)
{
    Fixture f;
    f.db = TestDatabase::create(backend);
    if (!f.db)
        return f;
    f.connection = f.db->connect();
    using Kind = SessionScope::Kind;
    f.scope = {group ? Kind::Group : Kind::Installation, kScopeId};
    f.otherKind = {group ? Kind::Installation : Kind::Group, kScopeId};
    f.ana = seed::addUser(*f.db, QStringLiteral("Ana"));
    f.bruno = seed::addUser(*f.db, QStringLiteral("bruno"));
    f.carla = seed::addUser(*f.db, QStringLiteral("Çarla"));
    f.eva = seed::addUser(*f.db, QStringLiteral("Eva"));
    seed::addMembership(*f.db, group, f.ana, kScopeId, 2);
    seed::addMembership(*f.db, group, f.bruno, kScopeId, 1);
    seed::addMembership(*f.db, !group, f.bruno, kScopeId, 1);
    seed::addMembership(*f.db, group, f.carla, kScopeId, 0);
    seed::addMembership(*f.db, group, f.eva, kScopeId + 1, 2);
    return f;
}

QString membershipTable(const SessionScope& scope)
{
    return scope.ScopeKind == SessionScope::Kind::Group ? QStringLiteral("UtilizGrp")
                                                        : QStringLiteral("UtilizInst");
}

QString scopeColumn(const SessionScope& scope)
{
    return scope.ScopeKind == SessionScope::Kind::Group ? QStringLiteral("ApGrp")
                                                        : QStringLiteral("ApInst");
}

int estadoOf(const Fixture& f, int user)
{
    return f.db
        ->exec(QStringLiteral("Select Estado from %1 where ApUtiliz = ? AND %2 = ?")
                   .arg(membershipTable(f.scope), scopeColumn(f.scope)),
               {user, kScopeId})
        .toInt();
}

QList<int> ids(Dataset& q)
{
    QList<int> out;
    for (int row = 0; row < q.recordCount(); ++row)
        out << q.value(row, q.fieldIndex(QStringLiteral("IdRegUtiliz"))).toInt();
    return out;
}

void scopes()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("group");
    QTest::newRow("sqlite installation") << QStringLiteral("sqlite") << false;
    QTest::newRow("sqlite group") << QStringLiteral("sqlite") << true;
    QTest::newRow("pg installation") << QStringLiteral("pg") << false;
    QTest::newRow("pg group") << QStringLiteral("pg") << true;
}

} // namespace

using testsupport::errorOf;

#define OPEN_OR_SKIP(f)                                                                            \
    QFETCH(QString, backend);                                                                      \
    QFETCH(bool, group);                                                                           \
    Fixture f = open(backend, group);                                                              \
    if (!f.db)                                                                                     \
        QSKIP("no PostgreSQL test server");

class TestUserStore : public QObject
{
    Q_OBJECT

private slots:
    void listOfScope_data() { scopes(); }
    void listOfScope();
    void signInListAndEntry_data() { scopes(); }
    void signInListAndEntry();
    void addAndAlter_data() { scopes(); }
    void addAndAlter();
    void alterOfVanishedMember_data() { scopes(); }
    void alterOfVanishedMember();
    void removeTakesUserWithLastMembership_data() { scopes(); }
    void removeTakesUserWithLastMembership();
    void refusedStatementRollsBackAll_data();
    void refusedStatementRollsBackAll();
};

// Catches a list that shows members of another scope or kind of scope, a
// filter that misses accented capitals, and orders taken the wrong way.
void TestUserStore::listOfScope()
{
    OPEN_OR_SKIP(f);
    Dataset q(f.connection.get());
    UserStore::openList(q, f.scope, {});
    QCOMPARE(ids(q), QList<int>({f.ana, f.bruno, f.carla}));
    UserStore::openList(q, f.scope, {std::nullopt, QString(), true, true});
    QCOMPARE(ids(q), QList<int>({f.carla, f.bruno, f.ana}));
    UserStore::openList(q, f.scope, {std::nullopt, QStringLiteral("ça"), false, false});
    QCOMPARE(ids(q), QList<int>({f.carla}));
    UserStore::openList(q, f.scope, {f.bruno, QString(), false, false});
    QCOMPARE(ids(q), QList<int>({f.bruno}));
    QCOMPARE(q.asInteger(QStringLiteral("Estado")), 1);
    UserStore::openList(q, f.scope, {f.eva, QString(), false, false});
    QVERIFY(q.isEmpty());
}

// Catches a sign-in list that offers users out of service or of another
// scope, and an entry time written to another user, cut to the second, or
// reported as written for a user removed meanwhile.
void TestUserStore::signInListAndEntry()
{
    OPEN_OR_SKIP(f);
    Dataset q(f.connection.get());
    UserStore::openSignInList(q, f.scope);
    QCOMPARE(ids(q), QList<int>({f.ana, f.bruno}));

    UserStore store(*f.connection);
    const QDateTime entrada(QDate(2024, 12, 31), QTime(23, 59, 59, 999));
    store.recordEntry(f.bruno, entrada);
    const QString sql =
        QStringLiteral("Select DataEntrada from Utilizadores where IdRegUtiliz = ?");
    QCOMPARE(Dialect::toDateTime(f.db->exec(sql, {f.bruno})), entrada);
    QCOMPARE(Dialect::toDateTime(f.db->exec(sql, {f.ana})),
             QDateTime(QDate(2014, 10, 8), QTime(9, 30)));

    f.db->exec(QStringLiteral("Delete from Utilizadores where IdRegUtiliz = ?"), {f.ana});
    QCOMPARE(errorOf([&] { store.recordEntry(f.ana, entrada); }),
             QStringLiteral("O registo foi alterado ou removido entretanto"));
}

// Catches an added user without his membership or its profile, an entry time
// that loses its milliseconds, and an alteration that writes another user or
// the profile in another scope.
void TestUserStore::addAndAlter()
{
    OPEN_OR_SKIP(f);
    UserStore store(*f.connection);
    const QDateTime entrada(QDate(2024, 2, 29), QTime(23, 59, 59, 123));
    const qint32 id = store.add(
        f.scope, {QStringLiteral("Duarte"), QStringLiteral("1234"), QStringLiteral("d@x.pt"), 2},
        entrada);
    QVERIFY(id > f.eva);
    QCOMPARE(estadoOf(f, id), 2);
    QCOMPARE(
        Dialect::toDateTime(f.db->exec(
            QStringLiteral("Select DataEntrada from Utilizadores where IdRegUtiliz = ?"), {id})),
        entrada);
    QVERIFY(store.lastMembership(f.scope, id));

    const QStringList otherBefore =
        seed::snapshot(*f.db, {{membershipTable(f.otherKind), QString()}});
    store.alter(f.scope, f.bruno,
                {QStringLiteral("Bruno Sá"), QStringLiteral("novapass"), QString(), 0});
    Dataset q(f.connection.get());
    UserStore::openList(q, f.scope, {f.bruno, QString(), false, false});
    QCOMPARE(q.asString(QStringLiteral("NomeUtilizador")), QStringLiteral("Bruno Sá"));
    QCOMPARE(q.asString(QStringLiteral("Password")), QStringLiteral("novapass"));
    QCOMPARE(q.asString(QStringLiteral("EMail")), QString());
    QCOMPARE(estadoOf(f, f.bruno), 0);
    QCOMPARE(seed::snapshot(*f.db, {{membershipTable(f.otherKind), QString()}}), otherBefore);
    QCOMPARE(f.db->exec(QStringLiteral("Select NomeUtilizador from Utilizadores where "
                                       "IdRegUtiliz = ?"),
                        {f.ana})
                 .toString(),
             QStringLiteral("Ana"));
}

// Catches an alteration reported as done for a user whose membership or
// record went meanwhile, and one that half-lands then.
void TestUserStore::alterOfVanishedMember()
{
    OPEN_OR_SKIP(f);
    UserStore store(*f.connection);
    const UserValues values{QStringLiteral("Outra"), QStringLiteral("abcd"), QString(), 1};
    const QStringList before = seed::userTables(*f.db);
    // A member elsewhere only.
    QCOMPARE(errorOf([&] { store.alter(f.scope, f.eva, values); }),
             QStringLiteral("O registo foi alterado ou removido entretanto"));
    // A membership left behind by a user removed meanwhile.
    f.db->exec(QStringLiteral("Delete from Utilizadores where IdRegUtiliz = ?"), {f.carla});
    const QStringList withoutCarla = seed::userTables(*f.db);
    QCOMPARE(errorOf([&] { store.alter(f.scope, f.carla, values); }),
             QStringLiteral("O registo foi alterado ou removido entretanto"));
    QCOMPARE(seed::userTables(*f.db), withoutCarla);
    QVERIFY(before != withoutCarla);
}

// Catches a removal that keeps a user with no membership left, or removes a
// user who still belongs elsewhere (in the other kind of scope too).
void TestUserStore::removeTakesUserWithLastMembership()
{
    OPEN_OR_SKIP(f);
    UserStore store(*f.connection);
    QVERIFY(!store.lastMembership(f.scope, f.bruno));
    QVERIFY(store.lastMembership(f.scope, f.carla));

    QVERIFY(!store.remove(f.scope, f.bruno));
    QCOMPARE(seed::count(*f.db,
                         QStringLiteral("Select Count(*) from Utilizadores where "
                                        "IdRegUtiliz = ?"),
                         {f.bruno}),
             1);
    QCOMPARE(seed::count(*f.db,
                         QStringLiteral("Select Count(*) from %1 where ApUtiliz = ?")
                             .arg(membershipTable(f.otherKind)),
                         {f.bruno}),
             1);
    // His other membership is now his last.
    QVERIFY(store.lastMembership(f.otherKind, f.bruno));

    QVERIFY(store.remove(f.scope, f.carla));
    QCOMPARE(seed::count(*f.db,
                         QStringLiteral("Select Count(*) from Utilizadores where "
                                        "IdRegUtiliz = ?"),
                         {f.carla}),
             0);
    Dataset q(f.connection.get());
    UserStore::openList(q, f.scope, {});
    QCOMPARE(ids(q), QList<int>({f.ana}));
}

void TestUserStore::refusedStatementRollsBackAll_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("refuseUsers"); // else the scope's membership table
    QTest::addColumn<QString>("event");
    for (const QString& backend : {QStringLiteral("sqlite"), QStringLiteral("pg")}) {
        for (const bool group : {false, true}) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(
                           backend +
                           (group ? QStringLiteral(" group ") : QStringLiteral(" installation ")) +
                           QLatin1String(name)))
                       << backend << group;
            };
            // The user lands, then his membership is refused.
            row("add") << QStringLiteral("add") << false << QStringLiteral("INSERT");
            // The profile is written, then the user's own fields are refused.
            row("alter") << QStringLiteral("alter") << true << QStringLiteral("UPDATE");
            // The membership goes, then the user is refused.
            row("remove") << QStringLiteral("remove") << true << QStringLiteral("DELETE");
        }
    }
}

// Catches a change of several statements that is not one transaction: the
// statements before the refused one must not stay.
void TestUserStore::refusedStatementRollsBackAll()
{
    OPEN_OR_SKIP(f);
    QFETCH(QString, operation);
    QFETCH(bool, refuseUsers);
    QFETCH(QString, event);
    const QString table = refuseUsers ? QStringLiteral("Utilizadores") : membershipTable(f.scope);
    UserStore store(*f.connection);
    // A profile other than the current one, so that its write shows.
    const UserValues values{QStringLiteral("Novo"), QStringLiteral("abcd"), QString(), 0};
    const auto change = [&] {
        if (operation == u"add")
            store.add(f.scope, values, QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
        else if (operation == u"alter")
            store.alter(f.scope, f.bruno, values);
        else
            store.remove(f.scope, f.carla);
    };
    const QStringList before = seed::userTables(*f.db);
    faults::refuse(*f.db, table, event);

    const QString error = errorOf(change);
    QVERIFY2(error.contains(QLatin1String(faults::kRefusedMessage)), qPrintable(error));
    QCOMPARE(seed::userTables(*f.db), before);

    faults::allow(*f.db, table);
    change();
    QVERIFY(seed::userTables(*f.db) != before);
}

QTEST_MAIN(TestUserStore)
#include "tst_userstore.moc"
