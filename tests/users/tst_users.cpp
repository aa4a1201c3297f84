// User editor rules and the user administration window on real databases
// (SQLite always, PostgreSQL when RONDAS_PG_HOST names a server).
#include "ShellFixture.h"

#include "app/dialogs/Dialogs.h"
#include "app/dialogs/ModalResult.h"
#include "app/TFMain.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "db/Dialect.h"
#include "users/TFParUtilizadores.h"
#include "users/TFParUtilizadoresEditar.h"
#include "users/UserRules.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Answers the next user editor the window shows: `act` fills it and ends it.
// An editor that `act` leaves open is cancelled, and none appearing within
// five seconds stops the wait, so a test can fail but never hang.
class EditorDriver
{
public:
    explicit EditorDriver(std::function<void(TFParUtilizadoresEditar&)> act) : m_act(std::move(act))
    {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    bool seen() const { return m_seen; }
    bool leftOpen() const { return m_leftOpen; }

private:
    void tick()
    {
        auto* editor = qobject_cast<TFParUtilizadoresEditar*>(QApplication::activeModalWidget());
        if (editor && editor->isVisible()) {
            m_timer.stop();
            m_seen = true;
            m_act(*editor);
            if (editor->isVisible()) {
                m_leftOpen = true;
                editor->reject();
            }
        } else if (m_clock.hasExpired(5000)) {
            m_timer.stop();
        }
    }

    std::function<void(TFParUtilizadoresEditar&)> m_act;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_seen = false;
    bool m_leftOpen = false;
};

void setFields(TFParUtilizadoresEditar& e, const QString& nome, const QString& password,
               const QString& email)
{
    e.EdNomeUtilizador->setText(nome);
    e.EdPassword->setText(password);
    e.EdEmail->setText(email);
}

// A group (id 1) of two installations (1 "Sede", 2 "Filial") and a second
// group (id 2, installation 3); the client controls group 1 or installation 1.
struct Site
{
    std::unique_ptr<ShellFixture> shell;
    bool group = false;
    int ana = 0;    // administrator
    int bruno = 0;  // in service
    int carla = 0;  // profile 5, no profile at all
    int duarte = 0; // out of service
    int eva = 0;    // member elsewhere only

    TestDatabase& db() { return shell->db(); }

    int addUser(const QString& nome, const QString& password = u"abcd"_s)
    {
        return db().insert(u"Utilizadores"_s,
                           {{u"NomeUtilizador"_s, nome},
                            {u"Password"_s, password},
                            {u"EMail"_s, nome.toLower() + u"@exemplo.pt"_s},
                            {u"DataEntrada"_s, QDateTime(QDate(2014, 10, 8), QTime(9, 30))}});
    }
    // A membership of the kind named: in a group or in an installation.
    void member(bool inGroup, int user, int scopeId, int estado)
    {
        if (inGroup)
            db().exec(u"Insert into UtilizGrp (ApUtiliz, ApGrp, Estado) values (?, ?, ?)"_s,
                      {user, scopeId, estado});
        else
            db().exec(u"Insert into UtilizInst (ApUtiliz, ApInst, Estado) values (?, ?, ?)"_s,
                      {user, scopeId, estado});
    }
    // A membership in the scope the client controls.
    void inScope(int user, int estado) { member(group, user, 1, estado); }
};

Site makeSite(std::unique_ptr<TestDatabase> db, bool group)
{
    ShellFixture::seedGroup(*db, {u"Sede"_s, u"Filial"_s});
    ShellFixture::seedGroup(*db, {u"Outra"_s}, 2);
    Site s;
    s.group = group;
    s.shell = std::make_unique<ShellFixture>(
        std::move(db),
        SessionScope{group ? SessionScope::Kind::Group : SessionScope::Kind::Installation, 1});
    s.ana = s.addUser(u"Ana"_s, u"segredo"_s);
    s.bruno = s.addUser(u"bruno"_s, u"1234"_s);
    s.carla = s.addUser(u"Carla"_s);
    s.duarte = s.addUser(u"Duarte"_s);
    s.eva = s.addUser(u"Eva"_s);
    s.inScope(s.ana, 2);
    s.inScope(s.bruno, 1);
    s.inScope(s.carla, 5);
    s.inScope(s.duarte, 0);
    s.member(group, s.eva, 2, 2);
    s.shell->start();
    return s;
}

TFParUtilizadores* openWindow(Site& s, int user, bool administrator)
{
    s.shell->signIn(user, administrator);
    s.shell->main().BotaoMenuPressionado(5);
    const QList<QWidget*> windows = s.shell->main().childWindows();
    return windows.isEmpty() ? nullptr : qobject_cast<TFParUtilizadores*>(windows.last());
}

// Every row of a statement, its values joined, for before/after comparisons.
QStringList rows(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.raw());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QStringList out;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        out << values.join(u'|');
    }
    return out;
}

int count(TestDatabase& db, const QString& sql, const QVariantList& values = {})
{
    return db.exec(sql, values).toInt();
}

QList<int> gridIds(TFParUtilizadores& w)
{
    QList<int> ids;
    for (int r = 0; r < w.DSUtilizadores->rowCount(); ++r)
        ids << w.DSUtilizadores->displayText(r, TFParUtilizadores::ColId).toInt();
    return ids;
}

// Types text key by key, accented letters included (keyClicks takes ASCII only).
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QStringList gridNames(TFParUtilizadores& w)
{
    QStringList names;
    for (int r = 0; r < w.DSUtilizadores->rowCount(); ++r)
        names << w.DSUtilizadores->displayText(r, TFParUtilizadores::ColNome);
    names.sort();
    return names;
}

int currentId(TFParUtilizadores& w)
{
    return w.MSQueryUtilizadores->asInteger(u"IdRegUtiliz"_s);
}

// Makes every insert into (or delete from) a table fail on the server.
void injectFailure(TestDatabase& db, const QString& table, const QString& event)
{
    QSqlQuery q(db.raw());
    QStringList statements;
    if (db.driver() == DriverKind::Sqlite) {
        statements << u"CREATE TRIGGER falha_%1 BEFORE %2 ON %1 BEGIN "
                      "SELECT RAISE(ABORT, 'falha simulada'); END"_s.arg(table, event);
    } else {
        statements << u"CREATE FUNCTION falha_%1() RETURNS trigger LANGUAGE plpgsql AS "
                      "$$ BEGIN RAISE EXCEPTION 'falha simulada'; END $$"_s.arg(table)
                   << u"CREATE TRIGGER falha_%1 BEFORE %2 ON %1 FOR EACH ROW "
                      "EXECUTE FUNCTION falha_%1()"_s.arg(table, event);
    }
    for (const QString& sql : std::as_const(statements))
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

void removeFailure(TestDatabase& db, const QString& table)
{
    QSqlQuery q(db.raw());
    if (!q.exec(u"DROP TRIGGER falha_%1%2"_s.arg(
            table, db.driver() == DriverKind::Sqlite ? QString() : u" ON "_s + table)))
        qFatal("%s", qPrintable(q.lastError().text()));
}

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void editorValidation_data();
    void editorValidation();
    void profileTexts_data();
    void profileTexts();
    void editorLimits_data();
    void editorLimits();
    void editorButtons();
    void editorUnknownProfile();

    void scope_data();
    void nonAdministratorSeesOnlyHimself_data() { scope_data(); }
    void nonAdministratorSeesOnlyHimself();
    void alterKeepsIdAndSelects_data() { scope_data(); }
    void alterKeepsIdAndSelects();
    void addUserOutsideFilter_data() { scope_data(); }
    void addUserOutsideFilter();
    void removeUser_data();
    void removeUser();
    void editorFocusAndKeys();
    void orderingAndProfiles_data() { scope_data(); }
    void orderingAndProfiles();
    void emptyList();

    void backend_data();
    void filter_data();
    void filter();
    void addUsesGeneratedIdentity_data() { backend_data(); }
    void addUsesGeneratedIdentity();
    void failedMembershipInsertLeavesNoUser_data() { backend_data(); }
    void failedMembershipInsertLeavesNoUser();
    void failedUserDeleteKeepsMembership_data() { backend_data(); }
    void failedUserDeleteKeepsMembership();
};

void TestUsers::init()
{
    Dialogs::setTestMode(true);
    Dialogs::resetForTest();
}

// ---- Editor rules ----

void TestUsers::editorValidation_data()
{
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    const QString nome = u"Introduza o nome..."_s;
    const QString chave = u"Introduza a palavra chave..."_s;
    const QString curta = u"Palavra passe inferior a 4 digitos..."_s;
    // Catches the checks run in another order or the name trimmed away.
    QTest::newRow("empty name reported first") << QString() << QString() << u"a@b.pt"_s << nome;
    QTest::newRow("blank name") << u"   "_s << u"abcd"_s << QString() << nome;
    QTest::newRow("empty password") << u"Ana"_s << QString() << QString() << chave;
    QTest::newRow("3 characters") << u"Ana"_s << u"abc"_s << QString() << curta;
    QTest::newRow("3 characters, one blank") << u"Ana"_s << u" ab"_s << QString() << curta;
    QTest::newRow("4 digits") << u"Ana"_s << u"1234"_s << QString() << QString();
    QTest::newRow("4 letters") << u"Ana"_s << u"abCD"_s << QString() << QString();
    // Blanks count as typed: the password is not trimmed.
    QTest::newRow("four blanks") << u"Ana"_s << u"    "_s << QString() << QString();
    QTest::newRow("empty e-mail accepted") << u" Ana "_s << u"abcd"_s << QString() << QString();
}

void TestUsers::editorValidation()
{
    QFETCH(QString, nome);
    QFETCH(QString, password);
    QFETCH(QString, email);
    QFETCH(QString, message);
    QCOMPARE(userEditorMessage({nome, password, email, 1}), message);
}

void TestUsers::profileTexts_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << u"fora serv."_s;
    QTest::newRow("1") << 1 << u"serviço"_s;
    QTest::newRow("2") << 2 << u"admnistrador"_s;
    // Catches an unknown profile shown as some neighbour's text.
    QTest::newRow("5") << 5 << QString();
    QTest::newRow("-1") << -1 << QString();
}

void TestUsers::profileTexts()
{
    QFETCH(int, estado);
    QFETCH(QString, text);
    QCOMPARE(auxEstadoText(estado), text);
}

void TestUsers::editorLimits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    QTest::newRow("name") << u"EdNomeUtilizador"_s << 25;
    QTest::newRow("password") << u"EdPassword"_s << 10;
    QTest::newRow("e-mail") << u"EdEmail"_s << 75;
}

// Catches a field that accepts more than its column holds.
void TestUsers::editorLimits()
{
    QFETCH(QString, field);
    QFETCH(int, limit);
    TFParUtilizadoresEditar editor;
    editor.show();
    auto* edit = editor.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    QTest::keyClicks(edit, QString(100, u'x'));
    QCOMPARE(edit->text().size(), limit);
}

// Defaults, the clear buttons, refusal keeping the dialog open, and the three
// results.
void TestUsers::editorButtons()
{
    TFParUtilizadoresEditar editor;
    QCOMPARE(editor.windowTitle(), u"gestão de utilizadores"_s);
    QCOMPARE(editor.estado(), 1);
    QVERIFY(editor.findChild<QRadioButton*>(u"RGEstado1"_s)->isChecked());
    QCOMPARE(editor.EdPassword->echoMode(), QLineEdit::Password);
    editor.show();

    setFields(editor, u"Ana"_s, u"abcd"_s, u"ana@x.pt"_s);
    for (const QString& button : {u"BtNomeUtilizador"_s, u"BtPassword"_s, u"BtEmail"_s})
        QTest::mouseClick(editor.findChild<QToolButton*>(button), Qt::LeftButton);
    QCOMPARE(editor.values().nome, QString());
    QCOMPARE(editor.values().password, QString());
    QCOMPARE(editor.values().email, QString());

    editor.EdNomeUtilizador->setText(u"Ana"_s);
    editor.EdPassword->setText(u"abc"_s);
    QTest::mouseClick(editor.BtGravar, Qt::LeftButton);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), u"Palavra passe inferior a 4 digitos..."_s);
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.result(), 0);

    editor.EdPassword->setText(u"abcd"_s);
    QTest::mouseClick(editor.BtGravar, Qt::LeftButton);
    QCOMPARE(editor.result(), int(mrYes));
    QVERIFY(!editor.isVisible());

    editor.show();
    QTest::mouseClick(editor.BtCancelar, Qt::LeftButton);
    QCOMPARE(editor.result(), int(mrNo));
    editor.show();
    editor.close();
    QCOMPARE(editor.result(), int(mrCancel));
}

// A stored profile that no item stands for must not turn into another profile
// (let alone administrator) when the user is saved unchanged.
void TestUsers::editorUnknownProfile()
{
    TFParUtilizadoresEditar editor;
    editor.fill({u"Carla"_s, u"abcd"_s, QString(), 5});
    for (int i = 0; i < 3; ++i)
        QVERIFY(!editor.findChild<QRadioButton*>(u"RGEstado%1"_s.arg(i))->isChecked());
    QCOMPARE(editor.values().estado, 5);
    editor.findChild<QRadioButton*>(u"RGEstado0"_s)->setChecked(true);
    QCOMPARE(editor.values().estado, 0);
}

// ---- The window, SQLite, both scopes ----

void TestUsers::scope_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("group") << true;
    QTest::newRow("installation") << false;
}

// Catches the own-row restriction or the administrator-only buttons and
// profile lost.
void TestUsers::nonAdministratorSeesOnlyHimself()
{
    QFETCH(bool, group);
    Site s = makeSite(TestDatabase::sqlite(), group);
    TFParUtilizadores* w = openWindow(s, s.bruno, false);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"Parametrizar utilizadores"_s);
    QCOMPARE(w->LbGrupo->isVisible(), group);
    // The group lists its installations by name: "Filial" comes first.
    QCOMPARE(w->LbInstalacao->text(), group ? u"Filial"_s : u"Sede"_s);
    if (group)
        QCOMPARE(w->LbGrupo->text(), u"Grupo Teste"_s);
    QCOMPARE(gridIds(*w), QList<int>{s.bruno});
    QVERIFY(!w->BtInserir->isEnabled());
    QVERIFY(!w->BtRemover->isEnabled());
    w->BtInserirClick();
    w->BtRemoverClick();
    QCOMPARE(count(s.db(), u"Select Count(*) from Utilizadores"_s), 5);

    bool profileEnabled = true;
    QString shownPassword;
    EditorDriver driver([&](TFParUtilizadoresEditar& e) {
        profileEnabled = e.RGEstado->isEnabled();
        shownPassword = e.EdPassword->text();
        // A click on a disabled item changes nothing.
        QTest::mouseClick(e.findChild<QRadioButton*>(u"RGEstado2"_s), Qt::LeftButton);
        setFields(e, u"Bruno Sá"_s, u"nova1"_s, u"bruno@sa.pt"_s);
        QTest::mouseClick(e.BtGravar, Qt::LeftButton);
    });
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QVERIFY(driver.seen());
    QVERIFY(!profileEnabled);
    QCOMPARE(shownPassword, u"1234"_s);
    QCOMPARE(rows(s.db(), u"Select NomeUtilizador, Password, EMail from Utilizadores "
                          "where IdRegUtiliz = %1"_s.arg(s.bruno)),
             QStringList{u"Bruno Sá|nova1|bruno@sa.pt"_s});
    const QString table = group ? u"UtilizGrp"_s : u"UtilizInst"_s;
    QCOMPARE(count(s.db(), u"Select Estado from %1 where ApUtiliz = ?"_s.arg(table), {s.bruno}), 1);
    QCOMPARE(gridIds(*w), QList<int>{s.bruno});
    QCOMPARE(w->DSUtilizadores->displayText(0, TFParUtilizadores::ColNome), u"Bruno Sá"_s);
}

// Catches an alter that inserts instead of updating, writes the wrong
// membership, or loses the selection.
void TestUsers::alterKeepsIdAndSelects()
{
    QFETCH(bool, group);
    Site s = makeSite(TestDatabase::sqlite(), group);
    // Bruno is in service in the other scope too; that membership stays as it is.
    s.member(group, s.bruno, 2, 1);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    QVERIFY(w->MSQueryUtilizadores->locate(u"IdRegUtiliz"_s, s.duarte));
    const QStringList before = rows(s.db(), u"Select * from Utilizadores Order By IdRegUtiliz"_s);

    // "Cancelar" after changes writes nothing.
    EditorDriver cancel([](TFParUtilizadoresEditar& e) {
        setFields(e, u"Outro"_s, u"zzzz"_s, QString());
        QTest::mouseClick(e.BtCancelar, Qt::LeftButton);
    });
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QVERIFY(cancel.seen());
    QCOMPARE(rows(s.db(), u"Select * from Utilizadores Order By IdRegUtiliz"_s), before);

    QVERIFY(w->MSQueryUtilizadores->locate(u"IdRegUtiliz"_s, s.bruno));
    bool profileEnabled = false;
    EditorDriver driver([&](TFParUtilizadoresEditar& e) {
        profileEnabled = e.RGEstado->isEnabled();
        e.EdNomeUtilizador->setText(u"Zacarias"_s);
        e.setEstado(2);
        QTest::mouseClick(e.BtGravar, Qt::LeftButton);
    });
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QVERIFY(driver.seen());
    QVERIFY(profileEnabled);
    QCOMPARE(w->cIdRegActual, s.bruno);
    QCOMPARE(count(s.db(), u"Select Count(*) from Utilizadores"_s), 5);
    QCOMPARE(
        s.db()
            .exec(u"Select NomeUtilizador from Utilizadores where IdRegUtiliz = ?"_s, {s.bruno})
            .toString(),
        u"Zacarias"_s);
    const QString table = group ? u"UtilizGrp"_s : u"UtilizInst"_s;
    const QString scopeColumn = group ? u"ApGrp"_s : u"ApInst"_s;
    QCOMPARE(rows(s.db(), u"Select %2, Estado from %1 where ApUtiliz = %3 Order By %2"_s.arg(
                              table, scopeColumn, QString::number(s.bruno))),
             (QStringList{u"1|2"_s, u"2|1"_s}));
    // Now last in name order, and the current row.
    QCOMPARE(currentId(*w), s.bruno);
    QCOMPARE(w->MSQueryUtilizadores->recNo(), w->MSQueryUtilizadores->recordCount() - 1);
    QCOMPARE(w->DBGrid->currentIndex().row(), w->MSQueryUtilizadores->recNo());
}

// Catches a membership written for the wrong user or scope, and writes that
// reach other users.
void TestUsers::addUserOutsideFilter()
{
    QFETCH(bool, group);
    Site s = makeSite(TestDatabase::sqlite(), group);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    w->EdProcuraUT->setText(u"an"_s);
    QCOMPARE(gridIds(*w), QList<int>{s.ana});
    const QString others = u"Select * from Utilizadores Order By IdRegUtiliz"_s;
    const QStringList usersBefore = rows(s.db(), others);
    const QStringList grpBefore =
        rows(s.db(), u"Select * from UtilizGrp Order By ApUtiliz, ApGrp"_s);
    const QStringList instBefore =
        rows(s.db(), u"Select * from UtilizInst Order By ApUtiliz, ApInst"_s);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);

    bool profileEnabled = false;
    int defaultProfile = -1;
    EditorDriver driver([&](TFParUtilizadoresEditar& e) {
        profileEnabled = e.RGEstado->isEnabled();
        defaultProfile = e.estado();
        setFields(e, u"Xavier"_s, u"Pa55"_s, QString());
        QTest::mouseClick(e.findChild<QRadioButton*>(u"RGEstado0"_s), Qt::LeftButton);
        QTest::mouseClick(e.BtGravar, Qt::LeftButton);
    });
    QTest::mouseClick(w->BtInserir, Qt::LeftButton);
    QVERIFY(driver.seen());
    QVERIFY(profileEnabled);
    QCOMPARE(defaultProfile, 1);

    const int id =
        s.db()
            .exec(u"Select IdRegUtiliz from Utilizadores where NomeUtilizador = ?"_s, {u"Xavier"_s})
            .toInt();
    QVERIFY(id > s.eva);
    QCOMPARE(w->cIdRegActual, id);
    QCOMPARE(
        rows(s.db(), u"Select Password, EMail from Utilizadores where IdRegUtiliz = %1"_s.arg(id)),
        QStringList{u"Pa55|"_s});
    const QDateTime entered = Dialect::toDateTime(
        s.db().exec(u"Select DataEntrada from Utilizadores where IdRegUtiliz = ?"_s, {id}));
    QVERIFY2(entered >= start && entered <= QDateTime::currentDateTime(),
             qPrintable(entered.toString(Qt::ISODateWithMs)));
    const QString table = group ? u"UtilizGrp"_s : u"UtilizInst"_s;
    const QString scopeColumn = group ? u"ApGrp"_s : u"ApInst"_s;
    QCOMPARE(rows(s.db(), u"Select %2, Estado from %1 where ApUtiliz = %3"_s.arg(
                              table, scopeColumn, QString::number(id))),
             QStringList{u"1|0"_s});

    // Nobody else changed.
    QStringList usersAfter = rows(s.db(), others);
    QCOMPARE(usersAfter.size(), usersBefore.size() + 1);
    usersAfter.removeLast();
    QCOMPARE(usersAfter, usersBefore);
    QStringList grpAfter = rows(s.db(), u"Select * from UtilizGrp where ApUtiliz <> %1 "
                                        "Order By ApUtiliz, ApGrp"_s.arg(id));
    QStringList instAfter = rows(s.db(), u"Select * from UtilizInst where ApUtiliz <> %1 "
                                         "Order By ApUtiliz, ApInst"_s.arg(id));
    QCOMPARE(grpAfter, grpBefore);
    QCOMPARE(instAfter, instBefore);
    QCOMPARE(count(s.db(),
                   u"Select Count(*) from %1 where ApUtiliz = ?"_s.arg(group ? u"UtilizInst"_s
                                                                             : u"UtilizGrp"_s),
                   {id}),
             0);
    // The filter still hides him.
    QCOMPARE(gridIds(*w), QList<int>{s.ana});
    w->EdProcuraUTClickBtn();
    QVERIFY(gridIds(*w).contains(id));
}

void TestUsers::removeUser_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("userStays");
    for (bool group : {true, false}) {
        const char* scope = group ? "group" : "installation";
        QTest::addRow("%s, no other membership", scope) << group << u"none"_s << false;
        QTest::addRow("%s, other %s", scope, scope) << group << u"same"_s << true;
        QTest::addRow("%s, a %s", scope, group ? "installation" : "group")
            << group << u"cross"_s << true;
    }
}

// Catches a user deleted while still a member elsewhere, a user left behind
// without memberships, or other memberships touched.
void TestUsers::removeUser()
{
    QFETCH(bool, group);
    QFETCH(QString, other);
    QFETCH(bool, userStays);
    Site s = makeSite(TestDatabase::sqlite(), group);
    if (other == u"same"_s)
        s.member(group, s.duarte, 2, 1);
    else if (other == u"cross"_s)
        s.member(!group, s.duarte, 2, 1);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    const QString grp =
        u"Select * from UtilizGrp where ApUtiliz <> %1 Order By ApUtiliz"_s.arg(s.duarte);
    const QString inst =
        u"Select * from UtilizInst where ApUtiliz <> %1 Order By ApUtiliz"_s.arg(s.duarte);
    const QStringList grpBefore = rows(s.db(), grp);
    const QStringList instBefore = rows(s.db(), inst);

    // "Não" to the question changes nothing; the question names the user and, when this
    // is the last membership, says that the user goes too.
    const QString everything =
        u"Select 'U', IdRegUtiliz, NomeUtilizador, Password, EMail from Utilizadores "
        "union all Select 'G', ApUtiliz, ApGrp, Estado, '' from UtilizGrp "
        "union all Select 'I', ApUtiliz, ApInst, Estado, '' from UtilizInst Order By 1, 2, 3"_s;
    const QStringList allBefore = rows(s.db(), everything);
    QVERIFY(w->MSQueryUtilizadores->locate(u"IdRegUtiliz"_s, s.duarte));
    Dialogs::queueAnswer(mrNo);
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    QCOMPARE(Dialogs::shown().size(), 1);
    const Dialogs::Shown asked = Dialogs::shown().constFirst();
    QCOMPARE(asked.kind, Dialogs::Kind::Pergunta);
    QVERIFY2(asked.text.startsWith(u"Remover o utilizador «Duarte» %1?"_s.arg(
                 group ? u"deste grupo"_s : u"desta instalação"_s)),
             qPrintable(asked.text));
    QCOMPARE(asked.text.contains(u"também é apagado"_s), !userStays);
    QCOMPARE(rows(s.db(), everything), allBefore);
    QVERIFY(gridIds(*w).contains(s.duarte));

    Dialogs::resetForTest();
    Dialogs::queueAnswer(mrYes);
    QVERIFY(w->MSQueryUtilizadores->locate(u"IdRegUtiliz"_s, s.duarte));
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::pendingAnswers(), 0);

    const QString table = group ? u"UtilizGrp"_s : u"UtilizInst"_s;
    const QString scopeColumn = group ? u"ApGrp"_s : u"ApInst"_s;
    QCOMPARE(
        count(s.db(),
              u"Select Count(*) from %1 where ApUtiliz = ? AND %2 = 1"_s.arg(table, scopeColumn),
              {s.duarte}),
        0);
    QCOMPARE(
        count(s.db(), u"Select Count(*) from Utilizadores where IdRegUtiliz = ?"_s, {s.duarte}),
        userStays ? 1 : 0);
    QCOMPARE(count(s.db(), u"Select Count(*) from UtilizGrp where ApUtiliz = ?"_s, {s.duarte}) +
                 count(s.db(), u"Select Count(*) from UtilizInst where ApUtiliz = ?"_s, {s.duarte}),
             userStays ? 1 : 0);
    QCOMPARE(rows(s.db(), grp), grpBefore);
    QCOMPARE(rows(s.db(), inst), instBefore);
    QCOMPARE(count(s.db(), u"Select Count(*) from Utilizadores"_s), userStays ? 5 : 4);
    QVERIFY(!gridIds(*w).contains(s.duarte));
}

// Catches an editor whose typing is lost (the focus on "Gravar"), Enter in a field doing
// nothing, and Escape saving.
void TestUsers::editorFocusAndKeys()
{
    std::unique_ptr<TFParUtilizadoresEditar> editor = TFParUtilizadoresEditar::CriarForm(nullptr);
    editor->open();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QCOMPARE(editor->focusWidget(), editor->EdNomeUtilizador);
    QTest::keyClicks(editor->focusWidget(), u"Rui Sa"_s);
    QCOMPARE(editor->EdNomeUtilizador->text(), u"Rui Sa"_s);
    QVERIFY(editor->isVisible());
    // Enter checks as "Gravar" does: no password yet, so the editor stays.
    QTest::keyClick(editor->EdNomeUtilizador, Qt::Key_Enter);
    QVERIFY(!Dialogs::lastShown(Dialogs::Kind::Ok).isEmpty());
    QVERIFY(editor->isVisible());
    editor->EdPassword->setFocus();
    QTest::keyClicks(editor->EdPassword, u"abcd"_s);
    QTest::keyClick(editor->EdPassword, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->result(), int(mrYes));
    QCOMPARE(editor->values().nome, u"Rui Sa"_s);

    std::unique_ptr<TFParUtilizadoresEditar> other = TFParUtilizadoresEditar::CriarForm(nullptr);
    other->open();
    QVERIFY(QTest::qWaitForWindowExposed(other.get()));
    QTest::keyClick(other->focusWidget(), Qt::Key_Escape);
    QVERIFY(!other->isVisible());
    QCOMPARE(other->result(), int(mrCancel));
}

// Catches a wrong ordering clause and profile texts of the wrong row.
void TestUsers::orderingAndProfiles()
{
    QFETCH(bool, group);
    Site s = makeSite(TestDatabase::sqlite(), group);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    // Name order ignores letter case: "bruno" between "Ana" and "Carla".
    QCOMPARE(gridIds(*w), (QList<int>{s.ana, s.bruno, s.carla, s.duarte}));
    w->CBOrdenacao->setCurrentIndex(1);
    w->CBAscDesc->setCurrentIndex(1);
    QCOMPARE(gridIds(*w), (QList<int>{s.duarte, s.carla, s.bruno, s.ana}));
    QCOMPARE(w->DBGrid->currentIndex().row(), 0);

    QHash<int, QString> perfil;
    for (int r = 0; r < w->DSUtilizadores->rowCount(); ++r)
        perfil.insert(w->DSUtilizadores->displayText(r, TFParUtilizadores::ColId).toInt(),
                      w->DSUtilizadores->displayText(r, TFParUtilizadores::ColPerfil));
    QCOMPARE(perfil.value(s.ana), u"admnistrador"_s);
    QCOMPARE(perfil.value(s.bruno), u"serviço"_s);
    QCOMPARE(perfil.value(s.duarte), u"fora serv."_s);
    QCOMPARE(perfil.value(s.carla), QString());
    QCOMPARE(w->DSUtilizadores->displayText(0, TFParUtilizadores::ColEntrada), u"08.10.14 09:30"_s);

    // Navigation moves the current row of the list and of the grid.
    w->BtNavUltimoClick();
    QCOMPARE(currentId(*w), s.ana);
    w->BtNavAnteriorClick();
    QCOMPARE(currentId(*w), s.bruno);
    QCOMPARE(w->DBGrid->currentIndex().row(), 2);
    w->BtNavInicioClick();
    w->BtNavSeguinteClick();
    QCOMPARE(currentId(*w), s.carla);

    // Saving Carla unchanged keeps her profile of 5.
    QVERIFY(w->MSQueryUtilizadores->locate(u"IdRegUtiliz"_s, s.carla));
    EditorDriver driver(
        [](TFParUtilizadoresEditar& e) { QTest::mouseClick(e.BtGravar, Qt::LeftButton); });
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QVERIFY(driver.seen());
    QCOMPARE(count(s.db(),
                   u"Select Estado from %1 where ApUtiliz = ?"_s.arg(group ? u"UtilizGrp"_s
                                                                           : u"UtilizInst"_s),
                   {s.carla}),
             5);
}

// Catches an action on an empty list that writes or fails instead of telling.
void TestUsers::emptyList()
{
    Site s = makeSite(TestDatabase::sqlite(), true);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    const QStringList before = rows(s.db(), u"Select * from Utilizadores"_s);
    w->EdProcuraUT->setText(u"ninguém"_s);
    QCOMPARE(w->DSUtilizadores->rowCount(), 0);
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), u"Não tem registos para alterar..."_s);
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), u"Não tem registos para remover..."_s);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    QCOMPARE(rows(s.db(), u"Select * from Utilizadores"_s), before);
}

// ---- Both back-ends ----

void TestUsers::backend_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("pg") << u"pg"_s;
}

void TestUsers::filter_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    for (const QString& backend : {u"sqlite"_s, u"pg"_s}) {
        const QByteArray b = backend.toUtf8();
        // Catches an upper case of a to z only: "josé" would miss "JOSÉ".
        QTest::addRow("%s, accented, any case", b.constData())
            << backend << u"josé"_s << QStringList{u"JOSÉ"_s, u"José"_s, u"Maria José Lopes"_s};
        QTest::addRow("%s, one accented character", b.constData())
            << backend << u"é"_s << QStringList{u"JOSÉ"_s, u"José"_s, u"Maria José Lopes"_s};
        // One character still matches anywhere in the name.
        QTest::addRow("%s, one character", b.constData())
            << backend << u"a"_s << QStringList{u"Joana"_s, u"Maria José Lopes"_s};
        QTest::addRow("%s, end of name", b.constData())
            << backend << u"LOPES"_s << QStringList{u"Maria José Lopes"_s};
    }
}

void TestUsers::filter()
{
    QFETCH(QString, backend);
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    auto db = TestDatabase::create(backend);
    if (!db)
        QSKIP("no PostgreSQL test server (RONDAS_PG_HOST)");
    ShellFixture::seedGroup(*db, {u"Sede"_s});
    Site s;
    s.group = true;
    s.shell =
        std::make_unique<ShellFixture>(std::move(db), SessionScope{SessionScope::Kind::Group, 1});
    int admin = 0;
    for (const QString& nome :
         {u"JOSÉ"_s, u"José"_s, u"Maria José Lopes"_s, u"Jose"_s, u"Joana"_s, u"Ulrich"_s}) {
        const int id = s.addUser(nome);
        s.inScope(id, 2);
        if (!admin)
            admin = id;
    }
    s.shell->start();
    TFParUtilizadores* w = openWindow(s, admin, true);
    QVERIFY(w);
    QCOMPARE(w->DSUtilizadores->rowCount(), 6);
    typeText(w->EdProcuraUT, typed);
    QCOMPARE(gridNames(*w), names);
    QTest::mouseClick(w->BtRefrescar, Qt::LeftButton);
    QCOMPARE(gridNames(*w), names);
}

// Catches a membership written with a guessed id (the largest plus one, or the
// row the insert query opened on) instead of the one the server generated.
void TestUsers::addUsesGeneratedIdentity()
{
    QFETCH(QString, backend);
    auto db = TestDatabase::create(backend);
    if (!db)
        QSKIP("no PostgreSQL test server (RONDAS_PG_HOST)");
    Site s = makeSite(std::move(db), true);
    // The identity does not reuse the removed largest id.
    const int gone = s.addUser(u"Apagado"_s);
    s.db().exec(u"Delete from Utilizadores where IdRegUtiliz = ?"_s, {gone});
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    EditorDriver driver([](TFParUtilizadoresEditar& e) {
        setFields(e, u"Novo"_s, u"abcd"_s, u"novo@x.pt"_s);
        QTest::mouseClick(e.BtGravar, Qt::LeftButton);
    });
    QTest::mouseClick(w->BtInserir, Qt::LeftButton);
    QVERIFY(driver.seen());
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    const int id =
        s.db()
            .exec(u"Select IdRegUtiliz from Utilizadores where NomeUtilizador = ?"_s, {u"Novo"_s})
            .toInt();
    QVERIFY(id > gone);
    QCOMPARE(
        rows(s.db(),
             u"Select ApUtiliz, ApGrp, Estado from UtilizGrp where ApUtiliz > %1"_s.arg(s.eva)),
        QStringList{u"%1|1|1"_s.arg(id)});
    QCOMPARE(currentId(*w), id);
}

// Catches the user insert committed on its own: a failed membership insert
// would leave a user that no list shows.
void TestUsers::failedMembershipInsertLeavesNoUser()
{
    QFETCH(QString, backend);
    auto db = TestDatabase::create(backend);
    if (!db)
        QSKIP("no PostgreSQL test server (RONDAS_PG_HOST)");
    Site s = makeSite(std::move(db), false);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    const QStringList before = rows(s.db(), u"Select * from Utilizadores Order By IdRegUtiliz"_s);
    injectFailure(s.db(), u"UtilizInst"_s, u"INSERT"_s);
    const auto add = [&](const QString& nome) {
        EditorDriver driver([nome](TFParUtilizadoresEditar& e) {
            setFields(e, nome, u"abcd"_s, QString());
            QTest::mouseClick(e.BtGravar, Qt::LeftButton);
        });
        QTest::mouseClick(w->BtInserir, Qt::LeftButton);
        return driver.seen();
    };
    QVERIFY(add(u"Falhado"_s));
    QVERIFY(Dialogs::lastShown(Dialogs::Kind::Error).contains(u"falha simulada"_s));
    QCOMPARE(rows(s.db(), u"Select * from Utilizadores Order By IdRegUtiliz"_s), before);
    QCOMPARE(w->cIdRegActual, 0);

    // The window goes on working.
    removeFailure(s.db(), u"UtilizInst"_s);
    Dialogs::resetForTest();
    QVERIFY(add(u"Seguinte"_s));
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    QCOMPARE(count(s.db(),
                   u"Select Count(*) from Utilizadores, UtilizInst where IdRegUtiliz = "
                   "ApUtiliz AND ApInst = 1 AND NomeUtilizador = ?"_s,
                   {u"Seguinte"_s}),
             1);
    QVERIFY(gridNames(*w).contains(u"Seguinte"_s));
}

// Catches the membership delete committed on its own: a failed user delete
// would leave a user without any membership.
void TestUsers::failedUserDeleteKeepsMembership()
{
    QFETCH(QString, backend);
    auto db = TestDatabase::create(backend);
    if (!db)
        QSKIP("no PostgreSQL test server (RONDAS_PG_HOST)");
    Site s = makeSite(std::move(db), true);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    injectFailure(s.db(), u"Utilizadores"_s, u"DELETE"_s);
    QVERIFY(w->MSQueryUtilizadores->locate(u"IdRegUtiliz"_s, s.duarte));
    Dialogs::queueAnswer(mrYes);
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    QVERIFY(Dialogs::lastShown(Dialogs::Kind::Error).contains(u"falha simulada"_s));
    QCOMPARE(count(s.db(), u"Select Count(*) from UtilizGrp where ApUtiliz = ? AND ApGrp = 1"_s,
                   {s.duarte}),
             1);
    QCOMPARE(
        count(s.db(), u"Select Count(*) from Utilizadores where IdRegUtiliz = ?"_s, {s.duarte}), 1);
    QVERIFY(gridIds(*w).contains(s.duarte));

    removeFailure(s.db(), u"Utilizadores"_s);
    QVERIFY(w->MSQueryUtilizadores->locate(u"IdRegUtiliz"_s, s.duarte));
    Dialogs::queueAnswer(mrYes);
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    QCOMPARE(
        count(s.db(), u"Select Count(*) from Utilizadores where IdRegUtiliz = ?"_s, {s.duarte}), 0);
    QVERIFY(!gridIds(*w).contains(s.duarte));
}

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
