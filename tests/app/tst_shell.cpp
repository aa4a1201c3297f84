// The main window on a real SQLite database: scope, menu routing, sign-in,
// sign-out and the settings window.
#include "Seed.h"
#include "ShellFixture.h"

#include "app/AppMain.h"
#include "app/TFAmbienteTrabalho.h"
#include "app/TFMain.h"
#include "app/TFParametrizarAplicacao.h"
#include "common/Folders.h"
#include "db/Dialect.h"
#include "users/TFEntradaPassword.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

namespace {

// Seeds a user with one fixed past entry timestamp, so signInCases can tell the row that sign-in
// rewrote (a time at or after the test began) from rows left untouched.
int addUser(TestDatabase& db, const QString& name, const QString& password)
{
    return seed::addUser(db, name, password, QDateTime(QDate(2014, 1, 1), QTime(8, 0)));
}

// Turns the table name into the flag that seed::addMembership takes: only "UtilizGrp" gives true,
// and any other name, here always "UtilizInst", gives false. The owner is the group or
// installation id, and estado is the membership state.
void member(TestDatabase& db, const char* table, int user, int owner, int estado)
{
    seed::addMembership(db, qstrcmp(table, "UtilizGrp") == 0, user, owner, estado);
}

// Group 1 is the group the seeded data is expected to hold; groupScopeInNameOrder checks that the
// session reports id 1 and the name "Grupo Teste".
const SessionScope group1{SessionScope::Kind::Group, 1};

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. It puts dialogs in test mode and clears what earlier tests
    // recorded, so each lastShown check sees only the dialogs of its own test.
    void init()
    {
        Dialogs::setTestMode(true);
        Dialogs::resetForTest();
    }
    void installationScope();
    void groupScopeInNameOrder();
    void groupOf1200ListsOnly999();
    void groupWithoutInstallations();
    void missingScopeEndsTheProgram_data();
    void missingScopeEndsTheProgram();
    void noScopeLoadsNothing();
    void menuChecksOrder_data();
    void menuChecksOrder();
    void sameMenuCodeTwiceGivesTwoWindows();
    void signOutClosesEveryChildWindow();
    void signInThroughTheDialog();
    void signInCases_data();
    void signInCases();
    void wrongPasswordTurnsRedAndTypingClearsIt();
    void settingsWindow();
    void tempFolderFallsBackToSystemTemp_data();
    void tempFolderFallsBackToSystemTemp();
    void failedScopeLoadKeepsSessionButtonsDisabled();
    void signInListShowsAtMost15();
    void missingDatabaseFileNamedBeforeTheQuestion();
    void desktopApplicationIsPortuguese();
};

// An installation scope loads just that one installation from the seeded group. Id 2 yields a
// single combo entry, "Armazém", and hides the group name and label. Status panel 0 reads "OKBR"
// and both connection-error panels stay hidden.
void TestShell::installationScope()
{
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede"), QStringLiteral("Armazém")});
    ShellFixture f(std::move(db), SessionScope{SessionScope::Kind::Installation, 2});
    f.start();
    TFMain& m = f.main();
    QVERIFY(m.isEnabled());
    QVERIFY(!m.session().groupScope);
    QCOMPARE(m.session().installationCount, 1);
    QCOMPARE(m.session().installations[0].id, qint32(2));
    QCOMPARE(m.CBInstalacao->count(), 1);
    QCOMPARE(m.CBInstalacao->currentText(), QStringLiteral("Armazém"));
    QVERIFY(m.StGrupo->isHidden());
    QVERIFY(m.LbGrupo->isHidden());
    QVERIFY(m.BtInicioSessao->isEnabled());
    QCOMPARE(m.statusPanelText(0), QStringLiteral("OKBR"));
    QVERIFY(m.PainelLigarServ->isHidden());
    QVERIFY(m.PainelErroLigacao->isHidden());
}

// seedGroup returns ids in seeding order, so ids[1] ("armazém") becomes installation 0 and ids[0]
// ("Zona Sul") becomes installation 2. Choosing combo index 2 must map back to ids[0], which
// proves the combo rows and session().installations share one order.
void TestShell::groupScopeInNameOrder()
{
    auto db = TestDatabase::sqlite();
    // Ordered by upper-cased name: "armazém" sorts among the A's.
    const QList<int> ids = ShellFixture::seedGroup(
        *db, {QStringLiteral("Zona Sul"), QStringLiteral("armazém"), QStringLiteral("Base")});
    ShellFixture f(std::move(db), group1);
    f.start();
    TFMain& m = f.main();
    QVERIFY(m.session().groupScope);
    QCOMPARE(m.session().groupId, 1);
    QCOMPARE(m.StGrupo->text(), QStringLiteral("Grupo Teste"));
    QVERIFY(m.StGrupo->isVisible());
    QCOMPARE(m.session().installationCount, 3);
    QCOMPARE(m.CBInstalacao->itemText(0), QStringLiteral("armazém"));
    QCOMPARE(m.CBInstalacao->itemText(1), QStringLiteral("Base"));
    QCOMPARE(m.CBInstalacao->itemText(2), QStringLiteral("Zona Sul"));
    QCOMPARE(m.session().installations[0].id, qint32(ids[1]));
    QCOMPARE(m.session().installations[2].id, qint32(ids[0]));
    m.CBInstalacao->setCurrentIndex(2);
    QCOMPARE(m.selectedInstallationId(), ids[0]);
}

// The count and the list are kept apart: installationCount reports all 1200 rows, while the combo
// box and the installations list stop at 999. Four-digit zero padding makes name order equal
// insertion order, so item 998 is "Instalação 0998", the 999th inserted, and it is expected to
// carry id 999.
void TestShell::groupOf1200ListsOnly999()
{
    auto db = TestDatabase::sqlite();
    QStringList names;
    for (int i = 0; i < 1200; ++i)
        names << QStringLiteral("Instalação %1").arg(i, 4, 10, QLatin1Char('0'));
    ShellFixture::seedGroup(*db, names);
    ShellFixture f(std::move(db), group1);
    f.start();
    QCOMPARE(f.main().session().installationCount, 1200);
    QCOMPARE(f.main().CBInstalacao->count(), 999);
    QCOMPARE(f.main().CBInstalacao->itemText(998), QStringLiteral("Instalação 0998"));
    QCOMPARE(f.main().session().installations[998].id, qint32(999));
    // Only 999 are listed; the rest are counted.
    QCOMPARE(f.main().session().installations.size(), 999);
}

void TestShell::groupWithoutInstallations()
{
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {});
    ShellFixture f(std::move(db), group1);
    f.start();
    TFMain& m = f.main();
    QCOMPARE(m.CBInstalacao->count(), 1);
    QCOMPARE(m.CBInstalacao->currentText(), QStringLiteral("????"));
    QCOMPARE(m.session().installationCount, 0);
    // The count test comes before the sign-in test.
    m.BotaoMenuPressionado(1);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), QStringLiteral("Não tem instalações..."));
    f.signIn(1, true);
    // Clearing the record here means the next lastShown check passes only if code 4 shows the
    // message again itself.
    Dialogs::resetForTest();
    m.BotaoMenuPressionado(4);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), QStringLiteral("Não tem instalações..."));
    QVERIFY(m.childWindows().isEmpty());
    QVERIFY(m.BtInicioSessao->isEnabled());
    QCOMPARE(f.terminatedWith(), -1);
}

// Each row pairs a scope kind with the Ok message expected when scope id 77 is not found;
// seedGroup creates no group or installation with that id.
void TestShell::missingScopeEndsTheProgram_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("installation") << int(SessionScope::Kind::Installation)
                                  << QStringLiteral("Instalação não existe...");
    QTest::newRow("group") << int(SessionScope::Kind::Group)
                           << QStringLiteral("Grupo não existe...");
}

// A missing scope is fatal whatever its kind: the message is shown, terminatedWith() holds a code
// other than -1, and the main window is not left visible.
void TestShell::missingScopeEndsTheProgram()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    ShellFixture f(std::move(db), SessionScope{SessionScope::Kind(kind), 77});
    f.start();
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), message);
    QVERIFY(f.terminatedWith() != -1);
    QVERIFY(!f.main().isVisible());
}

void TestShell::noScopeLoadsNothing()
{
    auto db = TestDatabase::sqlite();
    ShellFixture f(std::move(db), std::nullopt);
    f.start();
    QCOMPARE(f.main().CBInstalacao->currentText(), QStringLiteral("INSTALAÇÃO ???"));
    QCOMPARE(f.main().session().installationCount, 0);
    QVERIFY(f.main().isEnabled());
}

// Each row pairs a menu code and a sign-in state with the Ok message expected (empty for none) and
// the number of child windows. Code 6 opens the settings window even when signed out; codes 2 and
// 3 open nothing even when signed in.
void TestShell::menuChecksOrder_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("windows");
    QTest::newRow("code 1 signed out")
        << 1 << false << QStringLiteral("Tem de iniciar sessão...") << 0;
    QTest::newRow("code 6 signed out opens settings") << 6 << false << QString() << 1;
    QTest::newRow("code 2 signed in does nothing") << 2 << true << QString() << 0;
    QTest::newRow("code 3 signed in does nothing") << 3 << true << QString() << 0;
}

void TestShell::menuChecksOrder()
{
    QFETCH(int, code);
    QFETCH(bool, signedIn);
    QFETCH(QString, message);
    QFETCH(int, windows);
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    ShellFixture f(std::move(db), group1);
    f.start();
    if (signedIn)
        f.signIn(1, false);
    f.main().BotaoMenuPressionado(qint16(code));
    // An empty expected message means no Ok dialog may appear at all, because init cleared the
    // record before this test.
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), message);
    QCOMPARE(f.main().childWindows().size(), windows);
    if (code == 6)
        QVERIFY(qobject_cast<TFParametrizarAplicacao*>(f.main().childWindows().constFirst()));
}

// Menu code 6 does not bring an already open window forward. Two presses give two distinct
// windows, each with its own tab in the "MDITab" bar, and the second tab is titled "Parametrização
// da aplicação".
void TestShell::sameMenuCodeTwiceGivesTwoWindows()
{
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    ShellFixture f(std::move(db), group1);
    f.start();
    f.main().BotaoMenuPressionado(6);
    f.main().BotaoMenuPressionado(6);
    QCOMPARE(f.main().childWindows().size(), 2);
    QVERIFY(f.main().childWindows()[0] != f.main().childWindows()[1]);
    auto* tabs = f.main().findChild<QTabBar*>(QStringLiteral("MDITab"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(1), QStringLiteral("Parametrização da aplicação"));
}

// SignedIn() is called directly, bypassing the password dialog. After that, the work-environment
// button and menu code 6 bring the child windows to three in all.
void TestShell::signOutClosesEveryChildWindow()
{
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    ShellFixture f(std::move(db), group1);
    f.start();
    TFMain& m = f.main();
    m.SignedIn();
    QVERIFY(m.BtSairSessao->isVisible());
    QVERIFY(m.BtInicioSessao->isHidden());
    QVERIFY(m.BtAmbienteDeTrabalho->isVisible());
    QTest::mouseClick(m.BtAmbienteDeTrabalho, Qt::LeftButton);
    m.BotaoMenuPressionado(6);
    QCOMPARE(m.childWindows().size(), 3);
    // QPointer turns null once its window is deleted, so the check covers real deletion and not
    // only removal from childWindows(). QTRY_VERIFY keeps spinning the event loop in case the
    // deletion is deferred.
    QList<QPointer<QWidget>> open;
    for (QWidget* w : m.childWindows())
        open << w;
    QTest::mouseClick(m.BtSairSessao, Qt::LeftButton);
    QVERIFY(!m.session().signedIn);
    QTRY_VERIFY(std::all_of(open.cbegin(), open.cend(),
                            [](const QPointer<QWidget>& w) { return w.isNull(); }));
    QVERIFY(m.childWindows().isEmpty());
    QVERIFY(m.BtInicioSessao->isVisible());
    QVERIFY(m.BtAmbienteDeTrabalho->isHidden());
    // A tile of a closed work environment can no longer open anything; a new
    // sign-out on nothing is harmless.
    m.CloseAllChildWindows();
}

// Clicking BtInicioSessao opens TFEntradaPassword as a modal dialog, so the answer must be typed
// from a zero-delay timer that fires inside the dialog's own event loop. The 5-second timer closes
// any modal still open, so a failed lookup cannot hang the test. Typing "segredo" for "Segredo"
// relies on the case-insensitive check.
void TestShell::signInThroughTheDialog()
{
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    const int ana = addUser(*db, QStringLiteral("Ana"), QStringLiteral("Segredo"));
    member(*db, "UtilizGrp", ana, 1, 2);
    ShellFixture f(std::move(db), group1);
    f.start();
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<TFEntradaPassword*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QTest::keyClicks(dialog->EdPassword, QStringLiteral("segredo"));
        QTest::keyClick(dialog->EdPassword, Qt::Key_Return); // Enter validates
        answered = true;
    });
    QTimer::singleShot(5000, this, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    QTest::mouseClick(f.main().BtInicioSessao, Qt::LeftButton);
    // This is checked only after the click returns, which happens once the modal dialog has
    // closed. If it is false, the dialog was never found or filled in.
    QVERIFY(answered);
    QVERIFY(f.main().session().signedIn);
    QCOMPARE(f.main().session().userId, quint32(ana));
    // Ana's group membership has state 2 and she is expected to sign in as manager. In
    // signInCases, users with state 1 are not.
    QVERIFY(f.main().session().manager);
    QCOMPARE(f.main().childWindows().size(), 1);
    QVERIFY(qobject_cast<TFAmbienteTrabalho*>(f.main().childWindows().constFirst()));
    // Who is signed in shows in status panel 7, until the session ends.
    QCOMPARE(f.main().statusPanelText(7), QStringLiteral("Utilizador: Ana"));
    // Pressing again while signed in does nothing (the button is hidden anyway).
    f.main().BtInicioSessaoClick();
    QCOMPARE(f.main().childWindows().size(), 1);
    QTest::mouseClick(f.main().BtSairSessao, Qt::LeftButton);
    QCOMPARE(f.main().statusPanelText(7), QString());
}

// The "second row of the same name" row selects the first "Ana" (indexOf returns the first match),
// yet typing the second Ana's password "outra" must still succeed, and not as manager. So
// validation is expected to try every listed user with the chosen name.
void TestShell::signInCases_data()
{
    QTest::addColumn<bool>("groupScope");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("admin");
    QTest::newRow("group: case-insensitive password")
        << true << QStringLiteral("Ana") << QStringLiteral("pALAVRA") << 6 << true;
    QTest::newRow("group: accented password upper-cased")
        << true << QStringLiteral("joão") << QStringLiteral("ÇÃO1") << 6 << false;
    QTest::newRow("group: wrong password")
        << true << QStringLiteral("Ana") << QStringLiteral("palavra!") << 0 << false;
    QTest::newRow("group: second row of the same name")
        << true << QStringLiteral("Ana") << QStringLiteral("outra") << 6 << false;
    QTest::newRow("installation: in service")
        << false << QStringLiteral("Ana") << QStringLiteral("palavra") << 6 << false;
}

// Result 6 means accepted and 0 means rejected. "pALAVRA" against "Palavra" checks case folding,
// and "ÇÃO1" against "ção1" checks that upper-casing also covers accented letters.
void TestShell::signInCases()
{
    QFETCH(bool, groupScope);
    QFETCH(QString, user);
    QFETCH(QString, typed);
    QFETCH(int, result);
    QFETCH(bool, admin);
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    const int ana = addUser(*db, QStringLiteral("Ana"), QStringLiteral("Palavra"));
    const int ana2 = addUser(*db, QStringLiteral("Ana"), QStringLiteral("Outra"));
    const int joao = addUser(*db, QStringLiteral("joão"), QStringLiteral("ção1"));
    const int off = addUser(*db, QStringLiteral("Bruno"), QStringLiteral("x"));
    member(*db, "UtilizGrp", ana, 1, 2);
    member(*db, "UtilizGrp", ana2, 1, 1);
    member(*db, "UtilizGrp", joao, 1, 1);
    member(*db, "UtilizGrp", off, 1, 0); // out of service: never offered
    member(*db, "UtilizInst", ana, 1, 1);
    member(*db, "UtilizInst", off, 1, 0);
    ShellFixture f(std::move(db),
                   groupScope ? group1 : SessionScope{SessionScope::Kind::Installation, 1});
    f.start();
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-5);
    TFEntradaPassword dialog(f.main().session(), &f.main());
    QStringList listed;
    for (int i = 0; i < dialog.CBNomeUtiliz->count(); ++i)
        listed << dialog.CBNomeUtiliz->itemText(i);
    // Group scope lists the three members in service, both "Ana" rows included; Bruno's state 0
    // keeps him out. Installation scope lists only Ana, because only she and Bruno have UtilizInst
    // rows and Bruno's has state 0.
    if (groupScope)
        QCOMPARE(listed, (QStringList{QStringLiteral("Ana"), QStringLiteral("Ana"),
                                      QStringLiteral("joão")}));
    else
        QCOMPARE(listed, QStringList{QStringLiteral("Ana")});
    dialog.CBNomeUtiliz->setCurrentIndex(int(listed.indexOf(user)));
    dialog.EdPassword->setText(typed);
    dialog.BtValidarPasswordClick();
    QCOMPARE(dialog.result(), result);
    // A failed attempt leaves the dialog ready to retry: the password is marked red, the validate
    // button stays enabled, and the typed text is kept.
    if (result != 6) {
        QVERIFY(dialog.passwordRed());
        QVERIFY(dialog.BtValidarPassword->isEnabled());
        QCOMPARE(dialog.EdPassword->text(), typed);
        return;
    }
    QCOMPARE(f.main().session().manager, admin);
    const int id = int(f.main().session().userId);
    // Only the user who signed in gets a new DataEntrada at or after the test's start. Every other
    // seeded row must keep its original seeded stamp.
    const QDateTime entered = Dialect::toDateTime(f.db().exec(
        QStringLiteral("Select DataEntrada from Utilizadores where IdRegUtiliz = ?"), {id}));
    QVERIFY2(entered >= before, qPrintable(entered.toString(Qt::ISODateWithMs)));
    // Only the signed-in user's row changed.
    for (int other : {ana, ana2, joao, off})
        if (other != id)
            QCOMPARE(
                Dialect::toDateTime(f.db().exec(
                    QStringLiteral("Select DataEntrada from Utilizadores where IdRegUtiliz = ?"),
                    {other})),
                QDateTime(QDate(2014, 1, 1), QTime(8, 0)));
}

void TestShell::wrongPasswordTurnsRedAndTypingClearsIt()
{
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    const int ana = addUser(*db, QStringLiteral("Ana"), QStringLiteral("abcd"));
    member(*db, "UtilizGrp", ana, 1, 1);
    ShellFixture f(std::move(db), group1);
    f.start();
    TFEntradaPassword dialog(f.main().session(), &f.main());
    dialog.EdPassword->setText(QStringLiteral("errada"));
    dialog.BtValidarPasswordClick();
    QVERIFY(dialog.passwordRed());
    // A user whose membership was switched off after the list was loaded
    // cannot sign in either: the rows are read again.
    f.db().exec(QStringLiteral("Update UtilizGrp set Estado = 0"));
    // Real key presses are used here because the check is that typing, not only validating,
    // removes the red mark.
    dialog.EdPassword->clear();
    QTest::keyClicks(dialog.EdPassword, QStringLiteral("abcd"));
    QVERIFY(!dialog.passwordRed());
    dialog.BtValidarPasswordClick();
    QVERIFY(dialog.passwordRed());
    QVERIFY(!f.main().session().signedIn);
    // The close picture cancels with 2.
    QTest::mouseClick(dialog.ImagemBtFechar, Qt::LeftButton);
    QCOMPARE(dialog.result(), 2);
}

// The save button starts disabled and turns on once the database name field (at most 20
// characters) is edited. BtNomeBaseDados empties that field. With no configuration file, saving
// writes nothing and says so in an Ok dialog; Cancel then closes the window, which QTRY waits for.
void TestShell::settingsWindow()
{
    QTemporaryDir dir;
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    ShellFixture f(std::move(db), group1);
    f.start();
    f.main().BotaoMenuPressionado(6);
    auto* w = qobject_cast<TFParametrizarAplicacao*>(f.main().childWindows().constFirst());
    QVERIFY(w);
    QVERIFY(!w->BtPainelGravar->isEnabled());
    QCOMPARE(w->EdNomeBaseDados->maxLength(), 20);
    QTest::keyClicks(w->EdNomeBaseDados, QStringLiteral("Rondas2"));
    QVERIFY(w->BtPainelGravar->isEnabled());
    QTest::mouseClick(w->BtNomeBaseDados, Qt::LeftButton);
    QVERIFY(w->EdNomeBaseDados->text().isEmpty());
    // Without a configuration file nothing is written, and the user is told.
    QTest::keyClicks(w->EdNomeBaseDados, QStringLiteral("Rondas2"));
    QTest::mouseClick(w->BtPainelGravar, Qt::LeftButton);
    QVERIFY(Dialogs::lastShown(Dialogs::Kind::Ok).contains(QStringLiteral("nada foi gravado")));
    QTest::mouseClick(w->BtPainelCancelar, Qt::LeftButton);
    QTRY_VERIFY(f.main().childWindows().isEmpty());
}

// Catches photos and drafts landing in the program folder when TEMP is unset (the
// normal case here) or names nothing.
void TestShell::tempFolderFallsBackToSystemTemp_data()
{
    QTest::addColumn<QString>("temp");
    QTest::addColumn<bool>("usesTemp");
    // An unset TEMP and a TEMP naming a missing folder must both fall back to the system temp
    // folder. An existing folder is used as given, with a slash appended.
    QTest::newRow("unset") << QString() << false;
    QTest::newRow("missing folder") << QStringLiteral("/nonexistent/temp") << false;
    QTest::newRow("existing folder") << QStringLiteral("/tmp") << true;
}

void TestShell::tempFolderFallsBackToSystemTemp()
{
    QFETCH(QString, temp);
    QFETCH(bool, usesTemp);
    // TMPDIR is pointed at a fresh temporary folder, so the fallback path is known. The scope
    // guard puts both variables back and re-runs InitProgramFolders, so later tests see the usual
    // folders.
    QTemporaryDir systemTemp;
    QVERIFY(systemTemp.isValid());
    const QByteArray old = qgetenv("TEMP");
    const QByteArray oldTmpDir = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        qputenv("TEMP", old);
        qputenv("TMPDIR", oldTmpDir);
        InitProgramFolders();
    });
    qputenv("TMPDIR", systemTemp.path().toUtf8());
    if (temp.isEmpty())
        qunsetenv("TEMP");
    else
        qputenv("TEMP", temp.toUtf8());
    InitProgramFolders();
    // For "/tmp" the expected value is "/tmp/"; for the other rows it is the cleaned TMPDIR path
    // plus "/".
    QCOMPARE(TempFolder(), usesTemp ? temp + u'/' : QDir::cleanPath(systemTemp.path()) + u'/');
    QVERIFY(TempFolder() != ProgramFolder());
    QVERIFY(ProgramFolder().endsWith(u'/'));
}

// Catches session buttons usable before the scope is loaded, and after a scope load that
// failed: "iniciar sessão" then opened a sign-in that failed on a missing table.
void TestShell::failedScopeLoadKeepsSessionButtonsDisabled()
{
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    // Dropping GrpInst makes the scope load fail while the connection itself still succeeds.
    db->exec(QStringLiteral("DROP TABLE GrpInst"));
    ShellFixture f(std::move(db), group1);
    // start() is not called, so the buttons are checked before any scope load has run.
    TFMain& m = f.main();
    QVERIFY(!m.BtInicioSessao->isEnabled());
    QVERIFY(!m.BtAmbienteDeTrabalho->isEnabled());
    // A good connection alone does not enable sign-in; only a scope load that succeeds may do
    // that.
    m.VerificarLigacaoServidorBD();
    QVERIFY(m.cLigacaoOK);
    QVERIFY(!m.BtInicioSessao->isEnabled());
    // As the start-up timer's handler runs it: the error is shown, the buttons stay off.
    guarded(&m, [&] { m.CompleteStartup(); });
    QVERIFY(!Dialogs::lastShown(Dialogs::Kind::Error).isEmpty());
    QVERIFY(!m.BtInicioSessao->isEnabled());
    QVERIFY(!m.BtAmbienteDeTrabalho->isEnabled());
    QVERIFY(m.BtInicioSessao->isVisibleTo(&m));
}

// Catches the sign-in list's popup drawn as a menu as tall as the screen: whatever the
// style, it shows at most 15 names and scrolls the rest.
void TestShell::signInListShowsAtMost15()
{
    auto db = TestDatabase::sqlite();
    ShellFixture::seedGroup(*db, {QStringLiteral("Sede")});
    // Two-digit padding keeps the 40 names in insertion order; all are in service (state 1), so
    // every one is listed.
    for (int i = 0; i < 40; ++i)
        member(*db, "UtilizGrp",
               addUser(*db, QStringLiteral("Guarda %1").arg(i, 2, 10, QChar(u'0')),
                       QStringLiteral("x")),
               1, 1);
    ShellFixture f(std::move(db), group1);
    f.start();
    TFEntradaPassword dialog(f.main().session(), &f.main());
    QCOMPARE(dialog.CBNomeUtiliz->count(), 40);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.CBNomeUtiliz->showPopup();
    QAbstractItemView* view = dialog.CBNomeUtiliz->view();
    QTRY_VERIFY(view->isVisible());
    // Visible rows are estimated as viewport height over the height of row 0. Accepting 10 to 15
    // tolerates different styles' frames and row heights, while a screen-tall list, far above 15,
    // fails.
    const int shown = view->viewport()->height() / view->sizeHintForRow(0);
    QVERIFY2(shown <= 15 && shown >= 10, qPrintable(QString::number(shown)));
    dialog.CBNomeUtiliz->hidePopup();
}

// Catches a missing database file met only by the generic connection question: the file
// and the reason come first.
void TestShell::missingDatabaseFileNamedBeforeTheQuestion()
{
    // TFMain is built without the fixture, on a SQLite path inside an empty temporary folder, so
    // the file cannot exist. The terminate hook records the exit code instead of ending the
    // process, and the scope guard removes the hook again.
    QTemporaryDir dir;
    AppConfig config;
    config.connection = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
    config.connection.NomeDaBaseDados = dir.filePath(QStringLiteral("RondasDemo.sqlite"));
    int terminated = -1;
    TFMain::setTerminateHook([&](int code) { terminated = code; });
    const auto unhook = qScopeGuard([] { TFMain::setTerminateHook(nullptr); });
    TFMain m(config);
    m.VerificarLigacaoServidorBD();
    QVERIFY(!m.cLigacaoOK);
    Dialogs::resetForTest();
    // Answer 7 to the connection question must end the program with code 1. Exactly two dialogs
    // are expected: first the Ok naming the missing file, then the question.
    Dialogs::queueAnswer(7);
    m.CompleteStartup();
    const QList<Dialogs::Shown> shown = Dialogs::shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].kind, Dialogs::Kind::Ok);
    QCOMPARE(shown[0].text,
             QStringLiteral("A base de dados não existe: ") + config.connection.NomeDaBaseDados);
    QCOMPARE(shown[1].kind, Dialogs::Kind::Pergunta);
    QCOMPARE(terminated, 1);
}

// Catches Qt's own dialogs in English under a Portuguese interface, and dates and
// numbers that follow LANG instead of the interface's language.
void TestShell::desktopApplicationIsPortuguese()
{
    // The default locale and application name are saved first. The guard restores them and removes
    // and deletes every QTranslator left as a child of the application object.
    const QLocale before;
    const QString name = QCoreApplication::applicationName();
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(before);
        QCoreApplication::setApplicationName(name);
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    });
    // The default is forced to the C locale first, so the Portuguese locale checked below must
    // come from setUpDesktopApplication and not from the environment.
    QLocale::setDefault(QLocale::c());
    QVERIFY(setUpDesktopApplication() > 0);
    QCOMPARE(QLocale().language(), QLocale::Portuguese);
    QCOMPARE(QLocale().toString(1.5, 'f', 1), QStringLiteral("1,5"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Zeruza Ravadu"));
    // Qt's own "Cancel" text in the QPlatformTheme context comes back as "Cancelar", which shows
    // that Qt's translations are installed, not only the program's.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    QCOMPARE(QLocale().monthName(10), QStringLiteral("outubro"));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
