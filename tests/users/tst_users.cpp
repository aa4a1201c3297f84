// User editor rules and the user administration window on real databases
// (SQLite always, PostgreSQL when RONDAS_PG_HOST names a server).
#include "FaultInjection.h"
#include "Seed.h"
#include "SessionFixture.h"
#include "ShellFixture.h"
#include "TestSupport.h"

#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "db/Dialect.h"
#include "users/TFParUtilizadores.h"
#include "users/TFParUtilizadoresEditar.h"
#include "users/UserRules.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/ModalResult.h"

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

namespace {

// Answers the next user editor the window shows: `act` fills it and ends it.
// An editor that `act` leaves open is cancelled, and none appearing within
// five seconds stops the wait, so a test can fail but never hang.
class EditorDriver
{
public:
    // Polling starts at once, before the click that opens the editor. The window can open the
    // editor modally inside that click, so the answer has to come from a timer firing in the
    // editor's loop.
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
        // The editor is found as the active modal widget. Any other modal dialog is passed over
        // and only counts toward the deadline.
        auto* editor = qobject_cast<TFParUtilizadoresEditar*>(QApplication::activeModalWidget());
        if (editor && editor->isVisible()) {
            m_timer.stop();
            m_seen = true;
            // act runs while the editor's loop is still running. If act leaves the editor open,
            // reject() ends it so the blocked click returns, and leftOpen() reports it.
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
    // Set on the first editor found. The timer stops then, so one driver answers a single editor.
    bool m_seen = false;
    bool m_leftOpen = false;
};

// Sets the three text fields directly, without key events.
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
    // Owns the session fixture and, through it, the database.
    std::unique_ptr<SessionFixture> shell;
    bool group = false;
    int ana = 0;    // administrator
    int bruno = 0;  // in service
    int carla = 0;  // profile 5, no profile at all
    int duarte = 0; // out of service
    int eva = 0;    // member elsewhere only

    // Fixture rows go through the fixture's raw connection, next to the session's own connection.
    TestDatabase& db() { return shell->db(); }

    int addUser(const QString& nome, const QString& password = QStringLiteral("abcd"))
    {
        return seed::addUser(db(), nome, password);
    }
    // A membership of the kind named: in a group or in an installation.
    void member(bool inGroup, int user, int scopeId, int estado)
    {
        seed::addMembership(db(), inGroup, user, scopeId, estado);
    }
    // A membership in the scope the client controls.
    void inScope(int user, int estado) { member(group, user, 1, estado); }
};

// Group 1 gets installations 1 and 2, and group 2 gets installation 3. The session loads its scope
// before any user exists; users and memberships are written afterwards and are read only when a
// window opens. Ana is administrator (2), Bruno in service (1), Carla has 5 and Duarte is out of
// service (0), all in scope 1. Eva is administrator of scope 2 only, so no list here shows her.
Site makeSite(std::unique_ptr<TestDatabase> db, bool group)
{
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede"), QStringLiteral("Filial")});
    ShellFixture::seedGroup(*db, {QStringLiteral("Outra")}, 2);
    Site s;
    s.group = group;
    s.shell = std::make_unique<SessionFixture>(
        std::move(db),
        SessionScope{group ? SessionScope::Kind::Group : SessionScope::Kind::Installation, 1});
    s.ana = s.addUser(QStringLiteral("Ana"), QStringLiteral("segredo"));
    s.bruno = s.addUser(QStringLiteral("bruno"), QStringLiteral("1234"));
    s.carla = s.addUser(QStringLiteral("Carla"));
    s.duarte = s.addUser(QStringLiteral("Duarte"));
    s.eva = s.addUser(QStringLiteral("Eva"));
    s.inScope(s.ana, 2);
    s.inScope(s.bruno, 1);
    s.inScope(s.carla, 5);
    s.inScope(s.duarte, 0);
    s.member(group, s.eva, 2, 2);
    return s;
}

TFParUtilizadores* openWindow(Site& s, int user, bool administrator)
{
    // A fixture that failed to connect or load gives nullptr, and the test's QVERIFY(w) reports
    // it.
    if (!s.shell->ok())
        return nullptr;
    s.shell->signIn(user, administrator);
    // The window is built after sign-in, so it sees the signed-in user and whether he is
    // administrator.
    return s.shell->show(TFParUtilizadores::CriarForm(s.shell->session()));
}

QList<int> gridIds(TFParUtilizadores& w)
{
    QList<int> ids;
    // Ids come from the grid's displayed text, so they follow the grid's current order and filter.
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
    // Sorted so the comparison ignores the grid's ordering.
    names.sort();
    return names;
}

int currentId(TFParUtilizadores& w)
{
    // Reads the query's current record, not the grid's selection.
    return w.MSQueryUtilizadores->asInteger(QStringLiteral("IdRegUtiliz"));
}

} // namespace

using seed::count;
using seed::rows;

// Several _data slots reuse scope_data or backend_data, so each of those tests runs once per scope
// or once per back-end.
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
    // Qt Test runs init before every test function, so each test starts in test mode with the
    // dialogs reset, and shown() and lastShown() only report that test's dialogs.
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
    // The messages are compared in full, so a change of wording fails here too.
    const QString nome = QStringLiteral("Introduza o nome...");
    const QString chave = QStringLiteral("Introduza a palavra chave...");
    const QString curta = QStringLiteral("Palavra passe inferior a 4 digitos...");
    // Catches the checks run in another order or the name trimmed away.
    QTest::newRow("empty name reported first")
        << QString() << QString() << QStringLiteral("a@b.pt") << nome;
    QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("abcd") << QString()
                                << nome;
    QTest::newRow("empty password") << QStringLiteral("Ana") << QString() << QString() << chave;
    QTest::newRow("3 characters") << QStringLiteral("Ana") << QStringLiteral("abc") << QString()
                                  << curta;
    // The leading blank counts, so " ab" has three characters and is too short.
    QTest::newRow("3 characters, one blank")
        << QStringLiteral("Ana") << QStringLiteral(" ab") << QString() << curta;
    QTest::newRow("4 digits") << QStringLiteral("Ana") << QStringLiteral("1234") << QString()
                              << QString();
    QTest::newRow("4 letters") << QStringLiteral("Ana") << QStringLiteral("abCD") << QString()
                               << QString();
    // Blanks count as typed: the password is not trimmed.
    QTest::newRow("four blanks") << QStringLiteral("Ana") << QStringLiteral("    ") << QString()
                                 << QString();
    QTest::newRow("empty e-mail accepted")
        << QStringLiteral(" Ana ") << QStringLiteral("abcd") << QString() << QString();
}

void TestUsers::editorValidation()
{
    QFETCH(QString, nome);
    QFETCH(QString, password);
    QFETCH(QString, email);
    QFETCH(QString, message);
    // The fourth value is profile 1. An empty message means the input is accepted.
    QCOMPARE(userEditorMessage({nome, password, email, 1}), message);
}

void TestUsers::profileTexts_data()
{
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("fora serv.");
    QTest::newRow("1") << 1 << QStringLiteral("serviço");
    QTest::newRow("2") << 2 << QStringLiteral("admnistrador");
    // Catches an unknown profile shown as some neighbour's text.
    QTest::newRow("5") << 5 << QString();
    // A negative profile also has no text.
    QTest::newRow("-1") << -1 << QString();
}

void TestUsers::profileTexts()
{
    QFETCH(int, estado);
    QFETCH(QString, text);
    // auxEstadoText maps 0, 1 and 2 only; any other value gives an empty string.
    QCOMPARE(auxEstadoText(estado), text);
}

void TestUsers::editorLimits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");
    // Each limit is the width of the column the field writes to.
    QTest::newRow("name") << QStringLiteral("EdNomeUtilizador") << 25;
    QTest::newRow("password") << QStringLiteral("EdPassword") << 10;
    QTest::newRow("e-mail") << QStringLiteral("EdEmail") << 75;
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
    // 100 characters, well past every limit; the field keeps only its first `limit` characters.
    QTest::keyClicks(edit, QString(100, u'x'));
    QCOMPARE(edit->text().size(), limit);
}

// Defaults, the clear buttons, refusal keeping the dialog open, and the three
// results.
void TestUsers::editorButtons()
{
    TFParUtilizadoresEditar editor;
    QCOMPARE(editor.windowTitle(), QStringLiteral("gestão de utilizadores"));
    // A new editor starts in service, with its button checked.
    QCOMPARE(editor.estado(), 1);
    QVERIFY(editor.findChild<QRadioButton*>(QStringLiteral("RGEstado1"))->isChecked());
    QCOMPARE(editor.EdPassword->echoMode(), QLineEdit::Password);
    editor.show();

    setFields(editor, QStringLiteral("Ana"), QStringLiteral("abcd"), QStringLiteral("ana@x.pt"));
    for (const QString& button : {QStringLiteral("BtNomeUtilizador"), QStringLiteral("BtPassword"),
                                  QStringLiteral("BtEmail")})
        QTest::mouseClick(editor.findChild<QToolButton*>(button), Qt::LeftButton);
    // Each clear button empties its own field.
    QCOMPARE(editor.values().nome, QString());
    QCOMPARE(editor.values().password, QString());
    QCOMPARE(editor.values().email, QString());

    editor.EdNomeUtilizador->setText(QStringLiteral("Ana"));
    editor.EdPassword->setText(QStringLiteral("abc"));
    // A three-character password is refused with an Ok message. Result 0 means the dialog was not
    // ended.
    QTest::mouseClick(editor.BtGravar, Qt::LeftButton);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok),
             QStringLiteral("Palavra passe inferior a 4 digitos..."));
    QVERIFY(editor.isVisible());
    QCOMPARE(editor.result(), 0);

    editor.EdPassword->setText(QStringLiteral("abcd"));
    QTest::mouseClick(editor.BtGravar, Qt::LeftButton);
    // With four characters "Gravar" ends the editor with mrYes and hides it.
    QCOMPARE(editor.result(), int(mrYes));
    QVERIFY(!editor.isVisible());

    editor.show();
    QTest::mouseClick(editor.BtCancelar, Qt::LeftButton);
    // "Cancelar" ends with mrNo, while closing the window ends with mrCancel, so the two can be
    // told apart.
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
    editor.fill({QStringLiteral("Carla"), QStringLiteral("abcd"), QString(), 5});
    // Profile 5 leaves all three buttons unchecked.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!editor.findChild<QRadioButton*>(QStringLiteral("RGEstado%1").arg(i))->isChecked());
    // values() gives back the stored 5 while no button is checked; checking one replaces it.
    QCOMPARE(editor.values().estado, 5);
    editor.findChild<QRadioButton*>(QStringLiteral("RGEstado0"))->setChecked(true);
    QCOMPARE(editor.values().estado, 0);
}

// ---- The window, SQLite, both scopes ----

void TestUsers::scope_data()
{
    // The client controls group 1 or installation 1.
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
    QCOMPARE(w->windowTitle(), QStringLiteral("Parametrizar utilizadores"));
    // The group label shows only when the scope is a group.
    QCOMPARE(w->LbGrupo->isVisible(), group);
    // The group lists its installations by name: "Filial" comes first.
    QCOMPARE(w->LbInstalacao->text(), group ? QStringLiteral("Filial") : QStringLiteral("Sede"));
    if (group)
        QCOMPARE(w->LbGrupo->text(), QStringLiteral("Grupo Teste"));
    // Bruno sees his own row only, not the other three users of the scope.
    QCOMPARE(gridIds(*w), QList<int>{s.bruno});
    QVERIFY(!w->BtInserir->isEnabled());
    QVERIFY(!w->BtRemover->isEnabled());
    // The handlers are called directly, past the disabled buttons. The user count staying at 5
    // shows that they refuse on their own.
    w->BtInserirClick();
    w->BtRemoverClick();
    QCOMPARE(count(s.db(), QStringLiteral("Select Count(*) from Utilizadores")), 5);

    bool profileEnabled = true;
    QString shownPassword;
    EditorDriver driver([&](TFParUtilizadoresEditar& e) {
        profileEnabled = e.RGEstado->isEnabled();
        shownPassword = e.EdPassword->text();
        // A click on a disabled item changes nothing.
        QTest::mouseClick(e.findChild<QRadioButton*>(QStringLiteral("RGEstado2")), Qt::LeftButton);
        setFields(e, QStringLiteral("Bruno Sá"), QStringLiteral("nova1"),
                  QStringLiteral("bruno@sa.pt"));
        QTest::mouseClick(e.BtGravar, Qt::LeftButton);
    });
    // The click returns only after the driver has ended the editor.
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QVERIFY(driver.seen());
    QVERIFY(!profileEnabled);
    // The editor shows the stored password in its field.
    QCOMPARE(shownPassword, QStringLiteral("1234"));
    QCOMPARE(rows(s.db(), QStringLiteral("Select NomeUtilizador, Password, EMail from Utilizadores "
                                         "where IdRegUtiliz = %1")
                              .arg(s.bruno)),
             QStringList{QStringLiteral("Bruno Sá|nova1|bruno@sa.pt")});
    const QString table = group ? QStringLiteral("UtilizGrp") : QStringLiteral("UtilizInst");
    // Estado is still 1: the click on the administrator button did not reach the membership.
    QCOMPARE(count(s.db(), QStringLiteral("Select Estado from %1 where ApUtiliz = ?").arg(table),
                   {s.bruno}),
             1);
    QCOMPARE(gridIds(*w), QList<int>{s.bruno});
    QCOMPARE(w->DSUtilizadores->displayText(0, TFParUtilizadores::ColNome),
             QStringLiteral("Bruno Sá"));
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
    // Duarte is the current row for the edit that gets cancelled.
    QVERIFY(w->MSQueryUtilizadores->locate(QStringLiteral("IdRegUtiliz"), s.duarte));
    const QStringList before =
        rows(s.db(), QStringLiteral("Select * from Utilizadores Order By IdRegUtiliz"));

    // "Cancelar" after changes writes nothing.
    EditorDriver cancel([](TFParUtilizadoresEditar& e) {
        setFields(e, QStringLiteral("Outro"), QStringLiteral("zzzz"), QString());
        QTest::mouseClick(e.BtCancelar, Qt::LeftButton);
    });
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QVERIFY(cancel.seen());
    QCOMPARE(rows(s.db(), QStringLiteral("Select * from Utilizadores Order By IdRegUtiliz")),
             before);

    QVERIFY(w->MSQueryUtilizadores->locate(QStringLiteral("IdRegUtiliz"), s.bruno));
    bool profileEnabled = false;
    EditorDriver driver([&](TFParUtilizadoresEditar& e) {
        profileEnabled = e.RGEstado->isEnabled();
        e.EdNomeUtilizador->setText(QStringLiteral("Zacarias"));
        e.setEstado(2);
        QTest::mouseClick(e.BtGravar, Qt::LeftButton);
    });
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QVERIFY(driver.seen());
    QVERIFY(profileEnabled);
    // The window keeps Bruno's id as the current one after the update.
    QCOMPARE(w->cIdRegActual, s.bruno);
    QCOMPARE(count(s.db(), QStringLiteral("Select Count(*) from Utilizadores")), 5);
    QCOMPARE(
        s.db()
            .exec(QStringLiteral("Select NomeUtilizador from Utilizadores where IdRegUtiliz = ?"),
                  {s.bruno})
            .toString(),
        QStringLiteral("Zacarias"));
    const QString table = group ? QStringLiteral("UtilizGrp") : QStringLiteral("UtilizInst");
    const QString scopeColumn = group ? QStringLiteral("ApGrp") : QStringLiteral("ApInst");
    // Scope 1 now holds 2 and scope 2 still holds 1, ordered by scope id.
    QCOMPARE(
        rows(s.db(), QStringLiteral("Select %2, Estado from %1 where ApUtiliz = %3 Order By %2")
                         .arg(table, scopeColumn, QString::number(s.bruno))),
        (QStringList{QStringLiteral("1|2"), QStringLiteral("2|1")}));
    // Now last in name order, and the current row.
    QCOMPARE(currentId(*w), s.bruno);
    // "Zacarias" sorts after Ana, Carla and Duarte, so he becomes the last record.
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
    // "an" keeps only Ana among the four users of the scope.
    w->EdProcuraUT->setText(QStringLiteral("an"));
    QCOMPARE(gridIds(*w), QList<int>{s.ana});
    const QString others = QStringLiteral("Select * from Utilizadores Order By IdRegUtiliz");
    const QStringList usersBefore = rows(s.db(), others);
    const QStringList grpBefore =
        rows(s.db(), QStringLiteral("Select * from UtilizGrp Order By ApUtiliz, ApGrp"));
    const QStringList instBefore =
        rows(s.db(), QStringLiteral("Select * from UtilizInst Order By ApUtiliz, ApInst"));
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);

    bool profileEnabled = false;
    int defaultProfile = -1;
    EditorDriver driver([&](TFParUtilizadoresEditar& e) {
        profileEnabled = e.RGEstado->isEnabled();
        defaultProfile = e.estado();
        setFields(e, QStringLiteral("Xavier"), QStringLiteral("Pa55"), QString());
        QTest::mouseClick(e.findChild<QRadioButton*>(QStringLiteral("RGEstado0")), Qt::LeftButton);
        QTest::mouseClick(e.BtGravar, Qt::LeftButton);
    });
    QTest::mouseClick(w->BtInserir, Qt::LeftButton);
    QVERIFY(driver.seen());
    QVERIFY(profileEnabled);
    // A new user is offered in service (1) by default; the driver then picks out of service.
    QCOMPARE(defaultProfile, 1);

    const int id =
        s.db()
            .exec(QStringLiteral("Select IdRegUtiliz from Utilizadores where NomeUtilizador = ?"),
                  {QStringLiteral("Xavier")})
            .toInt();
    // The id is above every seeded one, so the user is a new row and not an update.
    QVERIFY(id > s.eva);
    QCOMPARE(w->cIdRegActual, id);
    QCOMPARE(rows(s.db(),
                  QStringLiteral("Select Password, EMail from Utilizadores where IdRegUtiliz = %1")
                      .arg(id)),
             QStringList{QStringLiteral("Pa55|")});
    const QDateTime entered = Dialect::toDateTime(s.db().exec(
        QStringLiteral("Select DataEntrada from Utilizadores where IdRegUtiliz = ?"), {id}));
    // No test clock is set, so the session reads the computer's clock, and the entry time has to
    // fall between start and now.
    QVERIFY2(entered >= start && entered <= QDateTime::currentDateTime(),
             qPrintable(entered.toString(Qt::ISODateWithMs)));
    const QString table = group ? QStringLiteral("UtilizGrp") : QStringLiteral("UtilizInst");
    const QString scopeColumn = group ? QStringLiteral("ApGrp") : QStringLiteral("ApInst");
    QCOMPARE(rows(s.db(), QStringLiteral("Select %2, Estado from %1 where ApUtiliz = %3")
                              .arg(table, scopeColumn, QString::number(id))),
             QStringList{QStringLiteral("1|0")});

    // Nobody else changed.
    QStringList usersAfter = rows(s.db(), others);
    QCOMPARE(usersAfter.size(), usersBefore.size() + 1);
    // The new user has the largest id and sorts last. Dropping his row must leave exactly the rows
    // from before.
    usersAfter.removeLast();
    QCOMPARE(usersAfter, usersBefore);
    QStringList grpAfter =
        rows(s.db(), QStringLiteral("Select * from UtilizGrp where ApUtiliz <> %1 "
                                    "Order By ApUtiliz, ApGrp")
                         .arg(id));
    QStringList instAfter =
        rows(s.db(), QStringLiteral("Select * from UtilizInst where ApUtiliz <> %1 "
                                    "Order By ApUtiliz, ApInst")
                         .arg(id));
    QCOMPARE(grpAfter, grpBefore);
    QCOMPARE(instAfter, instBefore);
    // No membership of the other kind is written for him.
    QCOMPARE(count(s.db(),
                   QStringLiteral("Select Count(*) from %1 where ApUtiliz = ?")
                       .arg(group ? QStringLiteral("UtilizInst") : QStringLiteral("UtilizGrp")),
                   {id}),
             0);
    // The filter still hides him.
    QCOMPARE(gridIds(*w), QList<int>{s.ana});
    // After EdProcuraUTClickBtn the new user is listed.
    w->EdProcuraUTClickBtn();
    QVERIFY(gridIds(*w).contains(id));
}

void TestUsers::removeUser_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("userStays");
    // Six rows: each scope with no other membership for Duarte, another one of the same kind
    // (scope id 2), or one of the other kind. Only "none" expects the user to be deleted.
    for (bool group : {true, false}) {
        const char* scope = group ? "group" : "installation";
        QTest::addRow("%s, no other membership", scope) << group << QStringLiteral("none") << false;
        QTest::addRow("%s, other %s", scope, scope) << group << QStringLiteral("same") << true;
        QTest::addRow("%s, a %s", scope, group ? "installation" : "group")
            << group << QStringLiteral("cross") << true;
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
    // In "cross" Duarte joins group 2 or installation 2 of the kind the client does not control.
    if (other == QStringLiteral("same"))
        s.member(group, s.duarte, 2, 1);
    else if (other == QStringLiteral("cross"))
        s.member(!group, s.duarte, 2, 1);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    const QString grp =
        QStringLiteral("Select * from UtilizGrp where ApUtiliz <> %1 Order By ApUtiliz")
            .arg(s.duarte);
    const QString inst =
        QStringLiteral("Select * from UtilizInst where ApUtiliz <> %1 Order By ApUtiliz")
            .arg(s.duarte);
    const QStringList grpBefore = rows(s.db(), grp);
    const QStringList instBefore = rows(s.db(), inst);

    // "Não" to the question changes nothing; the question names the user and, when this
    // is the last membership, says that the user goes too.
    const QString everything = QStringLiteral(
        "Select 'U', IdRegUtiliz, NomeUtilizador, Password, EMail from Utilizadores "
        "union all Select 'G', ApUtiliz, ApGrp, Estado, '' from UtilizGrp "
        "union all Select 'I', ApUtiliz, ApInst, Estado, '' from UtilizInst Order By 1, 2, 3");
    // One ordered list of every user and membership row, with the blank fifth column padding the
    // membership rows, so one comparison covers all three tables.
    const QStringList allBefore = rows(s.db(), everything);
    QVERIFY(w->MSQueryUtilizadores->locate(QStringLiteral("IdRegUtiliz"), s.duarte));
    Dialogs::queueAnswer(mrNo);
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    // "Não" is consumed by a single question, and nothing is asked after it.
    QCOMPARE(Dialogs::shown().size(), 1);
    const Dialogs::Shown asked = Dialogs::shown().constFirst();
    QCOMPARE(asked.kind, Dialogs::Kind::Pergunta);
    QVERIFY2(asked.text.startsWith(QStringLiteral("Remover o utilizador «Duarte» %1?")
                                       .arg(group ? QStringLiteral("deste grupo")
                                                  : QStringLiteral("desta instalação"))),
             qPrintable(asked.text));
    // The warning that the user goes too appears only when scope 1 holds his last membership.
    QCOMPARE(asked.text.contains(QStringLiteral("também é apagado")), !userStays);
    QCOMPARE(rows(s.db(), everything), allBefore);
    QVERIFY(gridIds(*w).contains(s.duarte));

    // Reset so that the count of shown dialogs starts again at zero.
    Dialogs::resetForTest();
    Dialogs::queueAnswer(mrYes);
    QVERIFY(w->MSQueryUtilizadores->locate(QStringLiteral("IdRegUtiliz"), s.duarte));
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    QCOMPARE(Dialogs::shown().size(), 1);
    // The queued "Sim" was used by that one question.
    QCOMPARE(Dialogs::pendingAnswers(), 0);

    const QString table = group ? QStringLiteral("UtilizGrp") : QStringLiteral("UtilizInst");
    const QString scopeColumn = group ? QStringLiteral("ApGrp") : QStringLiteral("ApInst");
    QCOMPARE(count(s.db(),
                   QStringLiteral("Select Count(*) from %1 where ApUtiliz = ? AND %2 = 1")
                       .arg(table, scopeColumn),
                   {s.duarte}),
             0);
    // The user row survives only when another membership remains.
    QCOMPARE(count(s.db(),
                   QStringLiteral("Select Count(*) from Utilizadores where IdRegUtiliz = ?"),
                   {s.duarte}),
             userStays ? 1 : 0);
    // Exactly the other membership remains, or nothing at all.
    QCOMPARE(count(s.db(), QStringLiteral("Select Count(*) from UtilizGrp where ApUtiliz = ?"),
                   {s.duarte}) +
                 count(s.db(), QStringLiteral("Select Count(*) from UtilizInst where ApUtiliz = ?"),
                       {s.duarte}),
             userStays ? 1 : 0);
    QCOMPARE(rows(s.db(), grp), grpBefore);
    QCOMPARE(rows(s.db(), inst), instBefore);
    // Site seeds five users, so a deleted Duarte leaves four.
    QCOMPARE(count(s.db(), QStringLiteral("Select Count(*) from Utilizadores")), userStays ? 5 : 4);
    QVERIFY(!gridIds(*w).contains(s.duarte));
}

// Catches an editor whose typing is lost (the focus on "Gravar"), Enter in a field doing
// nothing, and Escape saving.
void TestUsers::editorFocusAndKeys()
{
    // open() shows the editor without blocking, so the test can type into it.
    std::unique_ptr<TFParUtilizadoresEditar> editor = TFParUtilizadoresEditar::CriarForm(nullptr);
    editor->open();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    QCOMPARE(editor->focusWidget(), editor->EdNomeUtilizador);
    QTest::keyClicks(editor->focusWidget(), QStringLiteral("Rui Sa"));
    QCOMPARE(editor->EdNomeUtilizador->text(), QStringLiteral("Rui Sa"));
    QVERIFY(editor->isVisible());
    // Enter checks as "Gravar" does: no password yet, so the editor stays.
    QTest::keyClick(editor->EdNomeUtilizador, Qt::Key_Enter);
    QVERIFY(!Dialogs::lastShown(Dialogs::Kind::Ok).isEmpty());
    QVERIFY(editor->isVisible());
    editor->EdPassword->setFocus();
    QTest::keyClicks(editor->EdPassword, QStringLiteral("abcd"));
    // Return in the password field, with a valid name and password, ends the editor with mrYes.
    QTest::keyClick(editor->EdPassword, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    QCOMPARE(editor->result(), int(mrYes));
    QCOMPARE(editor->values().nome, QStringLiteral("Rui Sa"));

    std::unique_ptr<TFParUtilizadoresEditar> other = TFParUtilizadoresEditar::CriarForm(nullptr);
    other->open();
    QVERIFY(QTest::qWaitForWindowExposed(other.get()));
    // Escape ends with mrCancel, the same result as closing the window.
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
    // Index 1 in both boxes gives the reverse of the default order, and the grid's current row
    // moves to the first one.
    w->CBOrdenacao->setCurrentIndex(1);
    w->CBAscDesc->setCurrentIndex(1);
    QCOMPARE(gridIds(*w), (QList<int>{s.duarte, s.carla, s.bruno, s.ana}));
    QCOMPARE(w->DBGrid->currentIndex().row(), 0);

    QHash<int, QString> perfil;
    for (int r = 0; r < w->DSUtilizadores->rowCount(); ++r)
        perfil.insert(w->DSUtilizadores->displayText(r, TFParUtilizadores::ColId).toInt(),
                      w->DSUtilizadores->displayText(r, TFParUtilizadores::ColPerfil));
    // Profiles are matched by id, so the check does not depend on the order.
    QCOMPARE(perfil.value(s.ana), QStringLiteral("admnistrador"));
    QCOMPARE(perfil.value(s.bruno), QStringLiteral("serviço"));
    QCOMPARE(perfil.value(s.duarte), QStringLiteral("fora serv."));
    // Carla's profile 5 shows no text.
    QCOMPARE(perfil.value(s.carla), QString());
    // The seed's default entry time, shown as dd.MM.yy hh:mm.
    QCOMPARE(w->DSUtilizadores->displayText(0, TFParUtilizadores::ColEntrada),
             QStringLiteral("08.10.14 09:30"));

    // Navigation moves the current row of the list and of the grid.
    w->BtNavUltimoClick();
    // In the reversed list Ana is last; the previous row is Bruno, at grid row 2.
    QCOMPARE(currentId(*w), s.ana);
    w->BtNavAnteriorClick();
    QCOMPARE(currentId(*w), s.bruno);
    QCOMPARE(w->DBGrid->currentIndex().row(), 2);
    w->BtNavInicioClick();
    w->BtNavSeguinteClick();
    // Start goes to Duarte, and the next row is Carla.
    QCOMPARE(currentId(*w), s.carla);

    // Saving Carla unchanged keeps her profile of 5.
    QVERIFY(w->MSQueryUtilizadores->locate(QStringLiteral("IdRegUtiliz"), s.carla));
    EditorDriver driver(
        [](TFParUtilizadoresEditar& e) { QTest::mouseClick(e.BtGravar, Qt::LeftButton); });
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QVERIFY(driver.seen());
    QCOMPARE(count(s.db(),
                   QStringLiteral("Select Estado from %1 where ApUtiliz = ?")
                       .arg(group ? QStringLiteral("UtilizGrp") : QStringLiteral("UtilizInst")),
                   {s.carla}),
             5);
}

// Catches an action on an empty list that writes or fails instead of telling.
void TestUsers::emptyList()
{
    Site s = makeSite(TestDatabase::sqlite(), true);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    const QStringList before = rows(s.db(), QStringLiteral("Select * from Utilizadores"));
    // No user name contains "ninguém", so the list is empty.
    w->EdProcuraUT->setText(QStringLiteral("ninguém"));
    QCOMPARE(w->DSUtilizadores->rowCount(), 0);
    QTest::mouseClick(w->BtAlterar, Qt::LeftButton);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok),
             QStringLiteral("Não tem registos para alterar..."));
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok),
             QStringLiteral("Não tem registos para remover..."));
    // Both actions only tell the user; neither raises an error dialog.
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    QCOMPARE(rows(s.db(), QStringLiteral("Select * from Utilizadores")), before);
}

// ---- Both back-ends ----

void TestUsers::backend_data()
{
    testsupport::addBackendRows();
}

void TestUsers::filter_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    // The same four rows run for each back-end, so both drivers have to match case and accents the
    // same way.
    for (const QString& backend : {QStringLiteral("sqlite"), QStringLiteral("pg")}) {
        const QByteArray b = backend.toUtf8();
        // Catches an upper case of a to z only: "josé" would miss "JOSÉ".
        QTest::addRow("%s, accented, any case", b.constData())
            << backend << QStringLiteral("josé")
            << QStringList{QStringLiteral("JOSÉ"), QStringLiteral("José"),
                           QStringLiteral("Maria José Lopes")};
        // "Jose", written without the accent, must not match "é".
        QTest::addRow("%s, one accented character", b.constData())
            << backend << QStringLiteral("é")
            << QStringList{QStringLiteral("JOSÉ"), QStringLiteral("José"),
                           QStringLiteral("Maria José Lopes")};
        // One character still matches anywhere in the name.
        QTest::addRow("%s, one character", b.constData())
            << backend << QStringLiteral("a")
            << QStringList{QStringLiteral("Joana"), QStringLiteral("Maria José Lopes")};
        // The match is case-blind at the end of a name too.
        QTest::addRow("%s, end of name", b.constData())
            << backend << QStringLiteral("LOPES")
            << QStringList{QStringLiteral("Maria José Lopes")};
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
    // A single group with one installation; only the six users below are in it.
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    Site s;
    s.group = true;
    s.shell =
        std::make_unique<SessionFixture>(std::move(db), SessionScope{SessionScope::Kind::Group, 1});
    int admin = 0;
    // All six are administrators of group 1, and the first one added signs in.
    for (const QString& nome :
         {QStringLiteral("JOSÉ"), QStringLiteral("José"), QStringLiteral("Maria José Lopes"),
          QStringLiteral("Jose"), QStringLiteral("Joana"), QStringLiteral("Ulrich")}) {
        const int id = s.addUser(nome);
        s.inScope(id, 2);
        if (!admin)
            admin = id;
    }
    TFParUtilizadores* w = openWindow(s, admin, true);
    QVERIFY(w);
    // All six are listed before anything is typed.
    QCOMPARE(w->DSUtilizadores->rowCount(), 6);
    typeText(w->EdProcuraUT, typed);
    QCOMPARE(gridNames(*w), names);
    // Refreshing keeps the filter applied.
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
    const int gone = s.addUser(QStringLiteral("Apagado"));
    s.db().exec(QStringLiteral("Delete from Utilizadores where IdRegUtiliz = ?"), {gone});
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    EditorDriver driver([](TFParUtilizadoresEditar& e) {
        setFields(e, QStringLiteral("Novo"), QStringLiteral("abcd"), QStringLiteral("novo@x.pt"));
        QTest::mouseClick(e.BtGravar, Qt::LeftButton);
    });
    QTest::mouseClick(w->BtInserir, Qt::LeftButton);
    QVERIFY(driver.seen());
    // No error dialog was raised during the insert.
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    const int id =
        s.db()
            .exec(QStringLiteral("Select IdRegUtiliz from Utilizadores where NomeUtilizador = ?"),
                  {QStringLiteral("Novo")})
            .toInt();
    QVERIFY(id > gone);
    // Only the new user has a membership with an id above Eva's, since Apagado never had one:
    // group 1, profile 1.
    QCOMPARE(rows(s.db(), QStringLiteral(
                              "Select ApUtiliz, ApGrp, Estado from UtilizGrp where ApUtiliz > %1")
                              .arg(s.eva)),
             QStringList{QStringLiteral("%1|1|1").arg(id)});
    // The new user becomes the current row.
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
    // The installation scope, so new memberships go to UtilizInst.
    Site s = makeSite(std::move(db), false);
    TFParUtilizadores* w = openWindow(s, s.ana, true);
    QVERIFY(w);
    const QStringList before =
        rows(s.db(), QStringLiteral("Select * from Utilizadores Order By IdRegUtiliz"));
    // Every insert into UtilizInst is refused, so the user insert made before it has to be undone
    // too.
    faults::refuse(s.db(), QStringLiteral("UtilizInst"), QStringLiteral("INSERT"));
    // Each call makes its own driver, which lives until the click returns.
    const auto add = [&](const QString& nome) {
        EditorDriver driver([nome](TFParUtilizadoresEditar& e) {
            setFields(e, nome, QStringLiteral("abcd"), QString());
            QTest::mouseClick(e.BtGravar, Qt::LeftButton);
        });
        QTest::mouseClick(w->BtInserir, Qt::LeftButton);
        return driver.seen();
    };
    QVERIFY(add(QStringLiteral("Falhado")));
    QVERIFY(
        Dialogs::lastShown(Dialogs::Kind::Error).contains(QLatin1String(faults::kRefusedMessage)));
    QCOMPARE(rows(s.db(), QStringLiteral("Select * from Utilizadores Order By IdRegUtiliz")),
             before);
    // No current id is kept after the failure.
    QCOMPARE(w->cIdRegActual, 0);

    // The window goes on working.
    faults::allow(s.db(), QStringLiteral("UtilizInst"));
    Dialogs::resetForTest();
    QVERIFY(add(QStringLiteral("Seguinte")));
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    // The new user is in installation 1 and shows in the list.
    QCOMPARE(
        count(s.db(),
              QStringLiteral("Select Count(*) from Utilizadores, UtilizInst where IdRegUtiliz = "
                             "ApUtiliz AND ApInst = 1 AND NomeUtilizador = ?"),
              {QStringLiteral("Seguinte")}),
        1);
    QVERIFY(gridNames(*w).contains(QStringLiteral("Seguinte")));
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
    // Duarte's only membership is in group 1, so removing him also deletes the user row, and that
    // delete is refused.
    faults::refuse(s.db(), QStringLiteral("Utilizadores"), QStringLiteral("DELETE"));
    QVERIFY(w->MSQueryUtilizadores->locate(QStringLiteral("IdRegUtiliz"), s.duarte));
    Dialogs::queueAnswer(mrYes);
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    QVERIFY(
        Dialogs::lastShown(Dialogs::Kind::Error).contains(QLatin1String(faults::kRefusedMessage)));
    // The membership delete was undone along with the refused user delete.
    QCOMPARE(
        count(s.db(),
              QStringLiteral("Select Count(*) from UtilizGrp where ApUtiliz = ? AND ApGrp = 1"),
              {s.duarte}),
        1);
    QCOMPARE(count(s.db(),
                   QStringLiteral("Select Count(*) from Utilizadores where IdRegUtiliz = ?"),
                   {s.duarte}),
             1);
    // The window still lists him after the error.
    QVERIFY(gridIds(*w).contains(s.duarte));

    // With deletes allowed again, the same removal deletes the user.
    faults::allow(s.db(), QStringLiteral("Utilizadores"));
    QVERIFY(w->MSQueryUtilizadores->locate(QStringLiteral("IdRegUtiliz"), s.duarte));
    Dialogs::queueAnswer(mrYes);
    QTest::mouseClick(w->BtRemover, Qt::LeftButton);
    QCOMPARE(count(s.db(),
                   QStringLiteral("Select Count(*) from Utilizadores where IdRegUtiliz = ?"),
                   {s.duarte}),
             0);
    QVERIFY(!gridIds(*w).contains(s.duarte));
}

// Qt Test runs the private slots in declaration order, each _data slot before its test.
QTEST_MAIN(TestUsers)
#include "tst_users.moc"
