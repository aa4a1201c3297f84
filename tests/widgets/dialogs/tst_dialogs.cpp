/*
 * Tests the Dialogs helpers and the windows behind them on real widgets. In test mode, Dialogs
 * records each dialog it would show and answers from queued answers and file names. Out of test
 * mode, a real modal window comes up, and a polling timer set up by whenModal inspects and answers
 * it from inside that window's own event loop. CancellableProcess and WaitWindow drive the
 * progress windows around the global CancelRequested flag, and guarded and connectGuarded turn
 * thrown exceptions into error dialogs. Every test relies on init and cleanup resetting Dialogs
 * and leaving test mode, and on a watchdog that closes any modal left unanswered and fails the
 * test.
 */
#include "common/AppError.h"
#include "widgets/dialogs/CancelRequested.h"
#include "widgets/dialogs/CircularProgressIndicator.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/dialogs/JanelaOK.h"
#include "widgets/dialogs/JanelaSimNao.h"
#include "widgets/dialogs/ProcessWindows.h"
#include "widgets/dialogs/TFJanelaAguProcess.h"
#include "widgets/dialogs/TFJanelaCancelarProcesso.h"
#include "widgets/dialogs/TFJanelaPerguntaSimNao.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <new>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

// Registers the enum so that QTest data columns and QFETCH can carry Dialogs::Kind values.
Q_DECLARE_METATYPE(Dialogs::Kind)

namespace {

// How long whenModal waits for a modal window before failing. The watchdog waits three times as
// long (15000 ms) before it closes a window itself.
constexpr int kModalWaitMs = 5000;

// Applies `action` to the next modal window once it is up. If none comes the test
// fails instead of waiting; the fixture's watchdog closes a window left up.
void whenModal(std::function<void(QWidget*)> action)
{
    // Parented to qApp rather than to anything in the caller, because whenModal returns before the
    // window exists. The timer then ticks inside the blocking dialog call that follows it in the
    // test.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    const QDeadlineTimer deadline(kModalWaitMs);
    // poll, action and deadline are captured by value. The actions in these tests capture test
    // locals by reference, and those locals stay alive because the dialog call that blocks on the
    // window is still on the stack when the action runs.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        // Keeps polling while no modal window is up and time remains. Either a window or an
        // expired deadline ends the polling.
        if (!modal && !deadline.hasExpired())
            return;
        // Stopped before the action runs, so a later tick cannot run the action again while the
        // same window is still up.
        poll->stop();
        // deleteLater rather than delete, because this timer is in the middle of emitting the
        // signal that runs the lambda.
        poll->deleteLater();
        if (modal)
            action(modal);
        else
            QTest::qFail("no modal window came up", __FILE__, __LINE__);
    });
    poll->start();
}

// findChild searches all descendants by objectName. The QVERIFY macros return from this helper
// only, but any failure is still recorded against the current test.
void clickChild(QWidget* window, const char* name)
{
    auto* button = window->findChild<QPushButton*>(QLatin1StringView(name));
    QVERIFY2(button, name);
    // click() on a disabled button does nothing, so without this check the window would stay up
    // until the watchdog closes it.
    QVERIFY(button->isEnabled());
    button->click();
}

// For a top-level window, geometry() is in screen coordinates and excludes the frame. The tests
// accept centres up to 4 px apart in Manhattan distance.
QPoint centreOf(const QWidget* w)
{
    return w->geometry().center();
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs initTestCase once, and runs init and cleanup around every test function and every
    // data row.
    void initTestCase();
    void init();
    void cleanup();

    void queuedAnswersAndDefaults_data();
    void queuedAnswersAndDefaults();
    void answersGoOnlyToQuestionsInOrder();
    void queuedFileNames_data();
    void queuedFileNames();
    void fileFilters_data();
    void fileFilters();

    void okDialog();
    void yesNoDialog_data();
    void yesNoDialog();
    void questionWindow_data();
    void questionWindow();
    void errorBoxFullStop_data();
    void errorBoxFullStop();
    void messageBox();
    void questionAnswerableWhileMainWindowDisabled();
    void saveFileDialog();
    void openFileDialogCancelled();

    void cancelWindowStartState();
    void cancelInFirstStepEndsLoop();
    void nextProcessStartsWithFlagCleared();
    void indicatorCycle();
    void waitWindowGoneWhenWorkThrows();

    void guardedShowsErrors_data();
    void guardedShowsErrors();
    void connectGuardedHandlers();

private:
    // Shown once for the whole run and registered with Dialogs::setMainWindow. The tests expect
    // dialogs and progress windows to centre on it.
    std::unique_ptr<QWidget> m_main;
    QTimer m_watchdog;
    // QPointer, so that a closed and deleted modal reads as null rather than as a dangling
    // address.
    QPointer<QWidget> m_watchedModal;
    // Restarted each time the active modal changes.
    QDeadlineTimer m_watchedSince;
    // Set by the watchdog and checked by cleanup, so an unanswered window fails the test that left
    // it.
    bool m_watchdogFired = false;
};

void TestDialogs::initTestCase()
{
    m_main = std::make_unique<QWidget>();
    m_main->setWindowTitle(QStringLiteral("Principal"));
    m_main->setGeometry(100, 80, 900, 640);
    m_main->show();
    // Waiting for exposure fixes the geometry before any test compares centres with it.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    Dialogs::setMainWindow(m_main.get());

    // A modal window that nobody answers would hang the run: close it and fail.
    m_watchdog.setInterval(200);
    // Example: a modal comes up. The first tick sees a change and starts a 15000 ms deadline. If
    // that same window is still active once the deadline has passed, the flag is set and the
    // window is closed.
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != m_watchedModal) {
            m_watchedModal = modal;
            m_watchedSince = QDeadlineTimer(3 * kModalWaitMs);
        } else if (modal && m_watchedSince.hasExpired()) {
            m_watchdogFired = true;
            // done(0) ends the dialog's exec(), so the blocked dialog call returns and the run
            // goes on. Other windows are just closed.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(0);
            else
                modal->close();
        }
    });
    // Runs all the time, including inside the nested event loops of the dialogs under test.
    m_watchdog.start();
}

void TestDialogs::init()
{
    Dialogs::resetForTest();
    Dialogs::setTestMode(false);
    // questionAnswerableWhileMainWindowDisabled disables the main window, so every test re-enables
    // it first.
    m_main->setEnabled(true);
    m_watchdogFired = false;
}

void TestDialogs::cleanup()
{
    // Checked first: a window the watchdog had to close is the real failure, not the later state.
    QVERIFY2(!m_watchdogFired, "a modal window was left unanswered");
    QVERIFY(!QApplication::activeModalWidget());
    // Clears answers a test queued but did not use, so they cannot reach the next test.
    Dialogs::resetForTest();
    Dialogs::setTestMode(false);
}

// ---- Test seam -------------------------------------------------------------

void TestDialogs::queuedAnswersAndDefaults_data()
{
    // Needs the Q_DECLARE_METATYPE above.
    QTest::addColumn<Dialogs::Kind>("kind");
    QTest::addColumn<QList<int>>("queued");
    QTest::addColumn<int>("expected");

    // In test mode a question left unanswered must not block and must read as "no".
    QTest::newRow("simNao, nothing queued") << Dialogs::Kind::SimNao << QList<int>{} << 2;
    // A queued answer is returned unchanged when simNao accepts it.
    QTest::newRow("simNao, 6") << Dialogs::Kind::SimNao << QList<int>{6} << 6;
    // Callers of the yes/no dialog only ever see 6 or 2.
    QTest::newRow("simNao, 7 reads as 2") << Dialogs::Kind::SimNao << QList<int>{7} << 2;
    // With nothing queued, pergunta returns 7, where simNao returns 2. A queued 2 comes back from
    // pergunta as 0.
    QTest::newRow("pergunta, nothing queued") << Dialogs::Kind::Pergunta << QList<int>{} << 7;
    QTest::newRow("pergunta, 6") << Dialogs::Kind::Pergunta << QList<int>{6} << 6;
    QTest::newRow("pergunta, 7") << Dialogs::Kind::Pergunta << QList<int>{7} << 7;
    QTest::newRow("pergunta, 2 reads as 0") << Dialogs::Kind::Pergunta << QList<int>{2} << 0;
}

void TestDialogs::queuedAnswersAndDefaults()
{
    QFETCH(Dialogs::Kind, kind);
    QFETCH(QList<int>, queued);
    QFETCH(int, expected);

    // In test mode simNao and pergunta open no window and take the next queued answer, so nothing
    // blocks here.
    Dialogs::setTestMode(true);
    for (int answer : queued)
        Dialogs::queueAnswer(answer);

    const int result = kind == Dialogs::Kind::SimNao
                           ? Dialogs::simNao(QStringLiteral("Apagar ficheiro existente ?"))
                           : Dialogs::pergunta({QStringLiteral("Remover a ronda"),
                                                QStringLiteral("Tem a certeza ?")});
    QCOMPARE(result, expected);
    // The queued answer is consumed even when it is mapped to another value, as 7 is for simNao.
    QCOMPARE(Dialogs::pendingAnswers(), 0);
    const QString text = kind == Dialogs::Kind::SimNao
                             ? QStringLiteral("Apagar ficheiro existente ?")
                             : QStringLiteral("Remover a ronda\nTem a certeza ?");
    QCOMPARE(Dialogs::shown(), (QList<Dialogs::Shown>{{kind, text}}));
}

void TestDialogs::answersGoOnlyToQuestionsInOrder()
{
    // A message shown between two questions must not eat the answer meant for them.
    Dialogs::setTestMode(true);
    // Two answers are queued before three non-questions. The count of 2 afterwards shows that ok,
    // message and error consume none.
    Dialogs::queueAnswer(6);
    Dialogs::queueAnswer(7);
    Dialogs::ok(QStringLiteral("Gravado"));
    Dialogs::message(QStringLiteral("Não tem problema associado!"));
    // Only the error text is recorded with a full stop added; the ok and message texts keep their
    // own form.
    Dialogs::error(QStringLiteral("Ficheiro não existe"));
    QCOMPARE(Dialogs::pendingAnswers(), 2);
    QCOMPARE(Dialogs::simNao(QStringLiteral("Primeira ?")), 6);
    QCOMPARE(Dialogs::pergunta({QStringLiteral("Segunda ?")}), 7);

    using K = Dialogs::Kind;
    const QList<Dialogs::Shown> expected{
        {K::Ok, QStringLiteral("Gravado")},
        {K::Message, QStringLiteral("Não tem problema associado!")},
        {K::Error, QStringLiteral("Ficheiro não existe.")},
        {K::SimNao, QStringLiteral("Primeira ?")},
        {K::Pergunta, QStringLiteral("Segunda ?")}};
    QCOMPARE(Dialogs::shown(), expected);
    QCOMPARE(Dialogs::lastShown(K::Ok), QStringLiteral("Gravado"));
    // Asking for a kind never shown gives a null string, not merely an empty one.
    QVERIFY(Dialogs::lastShown(K::SaveFile).isNull());

    Dialogs::queueAnswer(6);
    Dialogs::queueFileName(QStringLiteral("/tmp/a.xlsx"));
    Dialogs::resetForTest();
    QCOMPARE(Dialogs::pendingAnswers(), 0);
    QCOMPARE(Dialogs::pendingFileNames(), 0);
    QVERIFY(Dialogs::shown().isEmpty());
    QVERIFY(Dialogs::testMode());
}

void TestDialogs::queuedFileNames_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<QString>("expected");

    // A saved name with no suffix gets the default suffix passed as the last argument.
    QTest::newRow("save, suffix added") << true << QStringList{QStringLiteral("/tmp/PntsRonda_1")}
                                        << QStringLiteral("/tmp/PntsRonda_1.xlsx");
    QTest::newRow("save, own suffix kept")
        << true << QStringList{QStringLiteral("/tmp/Foto.jpg")} << QStringLiteral("/tmp/Foto.jpg");
    // A queued empty name reads as a cancelled dialog.
    QTest::newRow("save, cancelled") << true << QStringList{QString()} << QString();
    // With nothing queued, the save dialog returns an empty name rather than blocking.
    QTest::newRow("save, nothing queued") << true << QStringList{} << QString();
    QTest::newRow("open, as queued")
        << false << QStringList{QStringLiteral("/tmp/Modelo")} << QStringLiteral("/tmp/Modelo");
    QTest::newRow("open, nothing queued") << false << QStringList{} << QString();
}

void TestDialogs::queuedFileNames()
{
    QFETCH(bool, save);
    QFETCH(QStringList, queued);
    QFETCH(QString, expected);

    Dialogs::setTestMode(true);
    for (const QString& name : queued)
        Dialogs::queueFileName(name);
    // A null parent is accepted here; in test mode no window opens. The filter is given in the
    // pipe form that qtFileFilter converts.
    const QString result =
        save ? Dialogs::saveFileName(nullptr, QStringLiteral("Guardar"), QStringLiteral("/tmp"),
                                     QStringLiteral("xlsx|*.xlsx"), QStringLiteral("xlsx"))
             : Dialogs::openFileName(nullptr, QStringLiteral("Abrir"), QStringLiteral("/tmp"),
                                     QStringLiteral("xlsx|*.xlsx"));
    QCOMPARE(result, expected);
    QCOMPARE(Dialogs::pendingFileNames(), 0);
    // One record entry per file dialog, whether it was answered, cancelled or had nothing queued.
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().constFirst().kind,
             save ? Dialogs::Kind::SaveFile : Dialogs::Kind::OpenFile);
}

void TestDialogs::fileFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");

    // Each "label|patterns" pair becomes "label (patterns)". Example for the row below:
    // "Imagens|*.jpg;*.jpeg" gives "Imagens (*.jpg *.jpeg)", with ';' inside the patterns turned
    // into spaces, and separate pairs are joined by ";;".
    QTest::newRow("pipe form") << QStringLiteral("xlsx|*.xlsx") << QStringLiteral("xlsx (*.xlsx)");
    QTest::newRow("pipe form, two entries")
        << QStringLiteral("Imagens|*.jpg;*.jpeg|Todos|*.*")
        << QStringLiteral("Imagens (*.jpg *.jpeg);;Todos (*.*)");
    // A filter already in Qt's form passes through unchanged.
    QTest::newRow("Qt form unchanged")
        << QStringLiteral("Livros (*.xlsx)") << QStringLiteral("Livros (*.xlsx)");
}

void TestDialogs::fileFilters()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(Dialogs::qtFileFilter(filter), expected);
}

// ---- The real modal windows ------------------------------------------------

void TestDialogs::okDialog()
{
    // seen goes null once the widget is deleted; answered shows that the action actually ran.
    QPointer<QWidget> seen;
    bool answered = false;
    // QVERIFY and QCOMPARE inside this lambda return from the lambda only. If one fails, the
    // window stays up, the watchdog closes it, and cleanup reports it.
    whenModal([&](QWidget* w) {
        seen = w;
        answered = true;
        auto* dialog = qobject_cast<JanelaOK*>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("   Velmora  - Facility Management"));
        QCOMPARE(dialog->text(), QStringLiteral("Instalação não existe..."));
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("LbMensagem"));
        QVERIFY(label);
        // Only the horizontal-centre bit is tested, so the vertical alignment may be anything.
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("BtOK"))->text(),
                 QStringLiteral("OK"));
        // Centred on the main window.
        QVERIFY((centreOf(dialog) - centreOf(m_main.get())).manhattanLength() <= 4);
        clickChild(dialog, "BtOK");
    });
    // Blocks in the dialog's event loop; the polling timer set above answers it from there.
    Dialogs::ok(QStringLiteral("Instalação não existe..."));
    QVERIFY(answered);
    // Null here means ok deletes the dialog before returning, rather than just hiding it.
    QVERIFY(seen.isNull()); // freed after use
    // Real windows are recorded too, not only dialogs in test mode.
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), QStringLiteral("Instalação não existe..."));
}

void TestDialogs::yesNoDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");

    QTest::newRow("SIM") << QStringLiteral("BtSim") << 6;
    // "Não" of this dialog is 2, not 7.
    QTest::newRow("Não") << QStringLiteral("BtNao") << 2;
    // An empty button column means the test closes the window with Escape instead of clicking.
    // Escape gives the same 2 as BtNao.
    QTest::newRow("Escape") << QString() << 2;
}

void TestDialogs::yesNoDialog()
{
    QFETCH(QString, button);
    QFETCH(int, expected);

    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<JanelaSimNao*>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("   Velmora  - Facility Management"));
        QCOMPARE(dialog->text(), QStringLiteral("Tentar nova ligação (S/N) ?"));
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("BtSim"))->text(),
                 QStringLiteral("SIM"));
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("BtNao"))->text(),
                 QStringLiteral("Não"));
        // Escape is sent to the dialog itself, so whatever the dialog does with a rejected close
        // decides the result.
        if (button.isEmpty())
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            clickChild(dialog, button.toLatin1().constData());
    });
    QCOMPARE(Dialogs::simNao(QStringLiteral("Tentar nova ligação (S/N) ?")), expected);
}

void TestDialogs::questionWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");

    QTest::newRow("Sim") << QStringLiteral("BtSim") << 6;
    // For pergunta, BtNao returns 7, unlike simNao's BtNao.
    QTest::newRow("Não") << QStringLiteral("BtNao") << 7;
    // Any other way of closing it is neither answer.
    QTest::newRow("Escape") << QString() << 0;
}

void TestDialogs::questionWindow()
{
    QFETCH(QString, button);
    QFETCH(int, expected);

    QPointer<QWidget> seen;
    bool answered = false;
    whenModal([&](QWidget* w) {
        seen = w;
        answered = true;
        auto* window = qobject_cast<TFJanelaPerguntaSimNao*>(w);
        QVERIFY(window);
        // A fixed size is expected, so any layout change that resizes the window fails here.
        QCOMPARE(window->size(), QSize(406, 200));
        QVERIFY(window->windowTitle().isEmpty());
        // With no close button and no system menu, only the two buttons or the keyboard can end
        // this window.
        QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(window->windowFlags() & Qt::WindowSystemMenuHint));
        auto* msg = window->findChild<QPlainTextEdit*>(QStringLiteral("Msg"));
        QVERIFY(msg);
        QVERIFY(msg->isReadOnly());
        // The message box is read-only and disabled, so it cannot take focus or edits.
        QVERIFY(!msg->isEnabled());
        QCOMPARE(msg->toPlainText(),
                 QStringLiteral("Existem pontos nesta ronda.\nRemover mesmo assim ?"));
        QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("BtNao"))->text(),
                 QStringLiteral("Não"));
        QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("BtSim"))->text(),
                 QStringLiteral("Sim"));
        if (button.isEmpty())
            QTest::keyClick(window, Qt::Key_Escape);
        else
            clickChild(window, button.toLatin1().constData());
    });
    QCOMPARE(Dialogs::pergunta({QStringLiteral("Existem pontos nesta ronda."),
                                QStringLiteral("Remover mesmo assim ?")}),
             expected);
    QVERIFY(answered);
    // The window deletes itself on closing, after pergunta has read its result.
    QVERIFY(seen.isNull()); // it freed itself on closing
}

void TestDialogs::errorBoxFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter gets a full stop")
        << QStringLiteral("Ficheiro não existe") << QStringLiteral("Ficheiro não existe.");
    // The rows pin the rule by character code: a full stop is added only when the last character
    // is above '.'. '.', a blank and '!' are at or below it, while a digit or a letter is above.
    QTest::newRow("ends in full stop") << QStringLiteral("Abc.") << QStringLiteral("Abc.");
    QTest::newRow("ends in blank") << QStringLiteral("Abc ") << QStringLiteral("Abc ");
    // An empty message stays empty; no full stop is added.
    QTest::newRow("empty") << QString() << QString();
    // '!' is below '.', a digit and an accented letter above it.
    QTest::newRow("exclamation") << QStringLiteral("Falhou!") << QStringLiteral("Falhou!");
    QTest::newRow("digit") << QStringLiteral("Código 31") << QStringLiteral("Código 31.");
    QTest::newRow("accented letter") << QStringLiteral("Não") << QStringLiteral("Não.");
}

void TestDialogs::errorBoxFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);

    // errorText is checked on its own first; the box below must then show exactly the same text.
    QCOMPARE(Dialogs::errorText(message), shown);
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        // The objectName tells the error box apart from the message box, which is also a
        // QMessageBox.
        QCOMPARE(box->objectName(), QStringLiteral("CaixaErro"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->windowTitle(), QStringLiteral("Zeruza Ravadu"));
        QCOMPARE(box->text(), shown);
        // Clicking the box's Ok button ends its exec(), so Dialogs::error returns.
        box->button(QMessageBox::Ok)->click();
    });
    Dialogs::error(message);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), shown);
}

void TestDialogs::messageBox()
{
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        QCOMPARE(box->objectName(), QStringLiteral("CaixaMensagem"));
        // The message box has no icon, unlike the critical error box.
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->windowTitle(), QStringLiteral("Zeruza Ravadu"));
        // No full stop rule here.
        QCOMPARE(box->text(), QStringLiteral("Não tem problema associado!"));
        box->button(QMessageBox::Ok)->click();
    });
    Dialogs::message(QStringLiteral("Não tem problema associado!"));
}

void TestDialogs::questionAnswerableWhileMainWindowDisabled()
{
    // The main window stays disabled until start-up completes, and the connection retry
    // question comes up then: it must still take its answer.
    m_main->setEnabled(false);
    // The question must stay enabled and centred even while the main window is disabled; init
    // re-enables the main window afterwards.
    whenModal([&](QWidget* w) {
        QVERIFY(w->isEnabled());
        QVERIFY((centreOf(w) - centreOf(m_main.get())).manhattanLength() <= 4);
        clickChild(w, "BtSim");
    });
    QCOMPARE(Dialogs::simNao(QStringLiteral("Tentar nova ligação (S/N) ?")), 6);
}

void TestDialogs::saveFileDialog()
{
    // A fresh directory per run, so the preset file cannot collide with earlier files.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("PntsRonda_21102014174204.xlsx"));
    {
        // The inner block closes the file before the dialog opens. One byte is enough to make it
        // exist.
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // Accepting an existing preset file returns it without asking about replacing it:
    // the callers ask (or not) themselves.
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Guardar relatório"));
        QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("xlsx (*.xlsx)")});
        QCOMPARE(dialog->selectedFiles().value(0), existing);
        // QFileDialog declares accept() protected. The cast calls QDialog's public accept(), which
        // still dispatches to the file dialog's override.
        static_cast<QDialog*>(dialog)->accept();
    });
    // The name comes back exactly as preset, and the default suffix is not doubled.
    QCOMPARE(Dialogs::saveFileName(m_main.get(), QStringLiteral("Guardar relatório"), existing,
                                   QStringLiteral("xlsx|*.xlsx"), QStringLiteral("xlsx")),
             existing);

    // A typed name without suffix gets the default one.
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        // Typed by the user (selectFile() leaves a focused name field alone).
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("Novo"));
        static_cast<QDialog*>(dialog)->accept();
    });
    // Starting from a directory, the typed name "Novo" comes back as Novo.xlsx inside that
    // directory.
    QCOMPARE(Dialogs::saveFileName(m_main.get(), QStringLiteral("Guardar relatório"), dir.path(),
                                   QStringLiteral("xlsx|*.xlsx"), QStringLiteral("xlsx")),
             dir.filePath(QStringLiteral("Novo.xlsx")));
}

void TestDialogs::openFileDialogCancelled()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        // Rejecting the dialog makes openFileName return an empty string.
        dialog->reject();
    });
    QVERIFY(Dialogs::openFileName(nullptr, QStringLiteral("Abrir"), dir.path(),
                                  QStringLiteral("jpg|*.jpg"))
                .isEmpty());
}

// ---- Progress windows ------------------------------------------------------

void TestDialogs::cancelWindowStartState()
{
    // Set first, so the test can see that creating the window clears it.
    CancelRequested = true;
    CancellableProcess process;
    TFJanelaCancelarProcesso* w = process.window();
    QVERIFY(w);
    QVERIFY(!CancelRequested); // cleared by the window's creation
    QVERIFY(w->isVisible());
    // The window is not modal and stays on top, so work can go on behind it while the cancel
    // button stays reachable.
    QVERIFY(!w->isModal());
    QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(w->windowTitle(), QStringLiteral("----"));
    QCOMPARE(w->size(), QSize(303, 200));
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("LbIndex"))->text(), QStringLiteral("--"));
    auto* button = w->findChild<QPushButton*>(QStringLiteral("BtCancelarProcesso"));
    QVERIFY(button);
    // The button shows only an icon, no text.
    QVERIFY(button->text().isEmpty());
    QVERIFY(!button->icon().isNull());
    QVERIFY(w->findChild<CircularProgressIndicator*>(QStringLiteral("AdvEstadoProcesso")));
    auto* timer = w->findChild<QTimer*>(QStringLiteral("TimerJanela"));
    QVERIFY(timer);
    // The timer ticks every 1000 ms and is already running once the window is up.
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(timer->isActive());
    QVERIFY((centreOf(w) - centreOf(m_main.get())).manhattanLength() <= 4);

    // Escape must not hide the window while the fill goes on.
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(w->isVisible());
    QVERIFY(!CancelRequested);
}

void TestDialogs::cancelInFirstStepEndsLoop()
{
    // QPointer, so the window's deletion when process leaves scope shows as null.
    QPointer<TFJanelaCancelarProcesso> window;
    QStringList done;
    {
        CancellableProcess process;
        window = process.window();
        // The user's click, served while the first step lets events run.
        QTimer::singleShot(0, window->BtCancelarProcesso, &QPushButton::click);
        // Trace: step("Registo 1") runs events, the click is served, and the flag is set. That
        // step still returns true, so its checks run and "Registo 1" is appended. step("Registo
        // 2") then returns false and the loop ends.
        for (int i = 1; i <= 5; ++i) {
            if (!process.step(QStringLiteral("Registo %1").arg(i)))
                break;
            if (i == 1) {
                // Gone from the screen at once, still owned by the loop.
                QVERIFY(CancelRequested);
                QVERIFY(process.cancelled());
                QVERIFY(window);
                QVERIFY(!window->isVisible());
                QVERIFY(!window->TimerJanela->isActive());
                // The label shows the step's text, which was set before the click was served.
                QCOMPARE(window->LbIndex->text(), QStringLiteral("Registo 1"));
            }
            done.append(QStringLiteral("Registo %1").arg(i));
        }
        // Still alive while process is in scope, even though hidden.
        QVERIFY(window);
    }
    QCOMPARE(done, QStringList{QStringLiteral("Registo 1")});
    QVERIFY(window.isNull()); // freed by the guard
    // The flag outlives the window, so code after the loop can still see that a cancel happened.
    QVERIFY(CancelRequested); // kept after the window is gone
}

void TestDialogs::nextProcessStartsWithFlagCleared()
{
    // A stale true flag must not stop the next process; creating its window clears it.
    CancelRequested = true; // left by a cancelled process
    int steps = 0;
    {
        CancellableProcess process;
        for (int i = 0; i < 3; ++i) {
            if (!process.step(QString::number(i)))
                break;
            ++steps;
        }
        // After three steps the label shows the last step's text, "2".
        QCOMPARE(process.window()->LbIndex->text(), QStringLiteral("2"));
    }
    QCOMPARE(steps, 3);
}

void TestDialogs::indicatorCycle()
{
    // A bare window with no process, so the test drives its timer by hand.
    TFJanelaCancelarProcesso window;
    QCOMPARE(window.AdvEstadoProcesso->position(), 0);
    QList<int> positions;
    for (int i = 0; i < 18; ++i) {
        // Through the timer's own signal, so the connection is exercised too.
        QVERIFY(QMetaObject::invokeMethod(window.TimerJanela, "timeout"));
        // Read back through the property system, not the accessor.
        positions.append(window.AdvEstadoProcesso->property("position").toInt());
    }
    QList<int> expected;
    // Starting from 0, each tick adds 5: 17 ticks reach 5 through 85. The 18th tick goes back to
    // 5, not to 90 and not to 0.
    for (int p = 5; p <= 85; p += 5)
        expected.append(p);
    expected.append(5);
    QCOMPARE(positions, expected);
}

void TestDialogs::waitWindowGoneWhenWorkThrows()
{
    // Test mode makes guarded record the error instead of showing a box that would block.
    Dialogs::setTestMode(true);
    QPointer<TFJanelaAguProcess> window;
    guarded(m_main.get(), [&] {
        WaitWindow wait;
        window = wait.window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        QCOMPARE(window->windowTitle(), QStringLiteral("..."));
        QCOMPARE(window->size(), QSize(257, 107));
        QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(window->indicator()->isSpinning());
        QVERIFY((centreOf(window) - centreOf(m_main.get())).manhattanLength() <= 4);
        // Thrown while the window is up, to prove the window is taken down on the error path too.
        throw AppError(QStringLiteral("Erro na leitura"));
    });
    QVERIFY(window.isNull());
    // The recorded error text has the full stop that errorText adds.
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{{Dialogs::Kind::Error, QStringLiteral("Erro na leitura.")}}));
}

// ---- Handler boundary ------------------------------------------------------

void TestDialogs::guardedShowsErrors_data()
{
    QTest::addColumn<std::function<void()>>("handler");
    QTest::addColumn<QStringList>("errors");

    // A handler that does not throw must record nothing.
    QTest::newRow("no error") << std::function<void()>([] {}) << QStringList{};
    QTest::newRow("AppError") << std::function<void()>([] {
        throw AppError(QStringLiteral("Ficheiro não existe"));
    }) << QStringList{QStringLiteral("Ficheiro não existe.")};
    // The text shown for a std::exception is its what() with a full stop.
    QTest::newRow("std::exception")
        << std::function<void()>([] { throw std::runtime_error("falha de leitura"); })
        << QStringList{QStringLiteral("falha de leitura.")};
    // Any other thrown type gives a fixed text instead of anything taken from the thrown value.
    QTest::newRow("anything else") << std::function<void()>([] { throw 42; })
                                   << QStringList{QStringLiteral("Erro desconhecido.")};
    // Out of memory (a huge template) is said in the user's words, not "std::bad_alloc".
    QTest::newRow("std::bad_alloc") << std::function<void()>([] {
        throw std::bad_alloc();
    }) << QStringList{QStringLiteral("Memória insuficiente: o modelo ou o livro é grande demais.")};
}

void TestDialogs::guardedShowsErrors()
{
    QFETCH(std::function<void()>, handler);
    QFETCH(QStringList, errors);

    Dialogs::setTestMode(true);
    // The parent passed here is the main window; in test mode no box opens.
    guarded(m_main.get(), handler);
    QStringList shown;
    // Every recorded entry must be an error, and the texts must match in order.
    for (const auto& entry : Dialogs::shown()) {
        QCOMPARE(entry.kind, Dialogs::Kind::Error);
        shown.append(entry.text);
    }
    QCOMPARE(shown, errors);
}

namespace {
// Has no Q_OBJECT; connections through member function pointers need no moc.
class Handlers : public QWidget
{
public:
    bool checkedSeen = false;
    void BtGravarClick() { throw AppError(QStringLiteral("Nome em falta")); }
    // Takes clicked's bool argument. The button is made checkable, so the first click passes true.
    void toggled(bool checked) { checkedSeen = checked; }
};
} // namespace

void TestDialogs::connectGuardedHandlers()
{
    // An exception thrown in a slot must end at the boundary, not in the event loop.
    Dialogs::setTestMode(true);
    Handlers handlers;
    QPushButton button;
    button.setCheckable(true);
    connectGuarded(&button, &QPushButton::clicked, &handlers, &Handlers::BtGravarClick);
    connectGuarded(&button, &QPushButton::clicked, &handlers, &Handlers::toggled);
    int lambdaCalls = 0;
    connectGuarded(&button, &QPushButton::clicked, &handlers, [&] { ++lambdaCalls; });
    QTimer timer;
    // A handler run from the event loop through a timer, not directly from a call in the test.
    connectGuarded(&timer, &QTimer::timeout, &handlers, [] { throw std::runtime_error("t"); });

    // click() emits clicked synchronously, so all three handlers have run and the error is
    // recorded by the next line.
    button.click();
    QVERIFY(handlers.checkedSeen);
    QCOMPARE(lambdaCalls, 1);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QStringLiteral("Nome em falta."));

    // The timeout comes only from the event loop. QTRY_COMPARE runs events until the error appears
    // or its default wait runs out.
    timer.start(0);
    QTRY_COMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QStringLiteral("t."));
}

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
