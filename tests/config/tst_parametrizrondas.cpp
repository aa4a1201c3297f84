// The round configuration window on a real database: seeding and editing of
// warning states, checkpoints, rounds and their checkpoint lists, and the
// multi-statement changes that must land whole or not at all (also on
// PostgreSQL, with a failure injected between their statements).
#include "FaultInjection.h"
#include "Seed.h"
#include "SessionFixture.h"
#include "ShellFixture.h"

#include "config/TFParametrizNomeRd.h"
#include "config/TFParametrizRdAvisos.h"
#include "config/TFParametrizRdPnt.h"
#include "config/TFParametrizRondas.h"
#include "config/TFPosPnt.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/ModalResult.h"
#include "widgets/dialogs/TFJanelaAguProcess.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kRefused = QString::fromLatin1(faults::kRefusedMessage);

// Runs `act` on the next modal dialog of type D once it is up, so that the
// code under test, blocked in exec(), goes on. Whatever else is modal after
// five seconds is closed, so nothing hangs.
template <typename D, typename Act>
void onNextModal(Act act)
{
    // The timer is parented to the application object so that it outlives this call. It then keeps
    // polling every 10 ms while the code under test is blocked inside the dialog's exec() loop,
    // which still runs timer events.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    // The clock is shared and not a plain copy, because the lambda is copied into the connection
    // and every timeout must read the same start time.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The timer is the connection's context object, so deleting the timer also drops this
    // connection.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, clock] {
        // Only a modal of exactly type D counts. Any other modal window that comes up first is
        // left alone, and polling goes on until D appears or the five seconds pass.
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            // The timer is stopped before act runs, because act may click buttons that start
            // further nested event loops. Without the stop, a later tick could match the same
            // dialog again and run act a second time.
            timer->stop();
            // deleteLater rather than delete, since this timer is the object emitting the timeout
            // being handled.
            timer->deleteLater();
            // act runs inside the dialog's own event loop. Once it closes the dialog, exec()
            // returns, and the click that opened the dialog finishes in the test.
            act(dialog);
        } else if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    // The first check happens 10 ms after start, by which time the caller has usually clicked the
    // button that opens the dialog.
    timer->start();
}

// The texts that a grid shows in one column, top to bottom.
QStringList column(QTableView* grid, int col)
{
    // The grid's model is cast to DatasetModel without a check. displayText gives the text the
    // user sees, for example "LIGADO" for a stored Activo of 1, and not the raw field value.
    auto* model = static_cast<DatasetModel*>(grid->model());
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->displayText(row, col);
    return out;
}

} // namespace

using faults::allow;
using faults::refuse;
using seed::addEntry;
using seed::addPoint;
using seed::addRead;
using seed::addRound;
using seed::count;

// Every slot begins with start(), which builds a fresh database and a signed-in main window. The
// tests then drive TFParametrizRondas only through its buttons, its page index and the dialogs
// that onNextModal answers. Results are checked both in the grids and with direct SQL.
class TestParametrizRondas : public QObject
{
    Q_OBJECT

private slots:
    // init drops any fixture left over, so each test and each data row starts with no database and
    // no windows.
    void init();
    void cleanup();

    void seedsThirtyStatesOnce();
    void installationWithStatesIsNeverSeeded();
    // Each slot that has a _data twin runs once per row of that table, on its own fresh database.
    void editStateKeepsId_data();
    void editStateKeepsId();
    void checkpointAddAndAlter();
    void removeCheckpoint();
    void emptyListsRefuse();
    void switchedOffCheckpointLeavesRoundLists();
    void pageChangesReloadCheckpoints();
    void roundNameFilter_data();
    void roundNameFilter();
    void addingWalksTheAvailableList();
    void newEntryFirstAndPosition_data();
    void newEntryFirstAndPosition();
    void roundSaveAndRemove();
    void twoWindowsTwoInstallations();
    void failureLeavesDatabaseAsBefore_data();
    void failureLeavesDatabaseAsBefore();

private:
    // A signed-in main window on two installations (ids 1 and 2).
    bool start(const QString& backend = QStringLiteral("sqlite"));
    // This is only valid after start() has succeeded, because m_shell is empty before that.
    TestDatabase& db() { return m_shell->db(); }
    // Opens a configuration window for the installation at `index`.
    TFParametrizRondas* openWindow(int index = 0);
    // Only the tab index is set here. The reloads that the window does on its own when the page
    // changes are what pageChangesReloadCheckpoints checks.
    void goToPage(TFParametrizRondas* w, int page) { w->Pagina->setCurrentIndex(page); }
    // Keeps only the Error-kind entries from Dialogs::shown(). This lets the tests count failure
    // reports while ignoring questions and Ok messages.
    QList<Dialogs::Shown> errors() const;

    // Reset both in init and in cleanup, so that the database and windows of one test never reach
    // the next one.
    std::unique_ptr<SessionFixture> m_shell;
};

void TestParametrizRondas::init()
{
    m_shell.reset();
}

void TestParametrizRondas::cleanup()
{
    m_shell.reset();
}

// Returns false when TestDatabase::create gives no database for the backend. The failure test uses
// this to skip the PostgreSQL rows when no server is available.
bool TestParametrizRondas::start(const QString& backend)
{
    auto database = TestDatabase::create(backend);
    if (!database)
        return false;
    // Installations are numbered in seeding order, so "Norte" becomes id 1 and index 0, and "Sul"
    // becomes id 2 and index 1.
    ShellFixture::seedGroup(*database, {QStringLiteral("Norte"), QStringLiteral("Sul")});
    m_shell = std::make_unique<SessionFixture>(std::move(database),
                                               SessionScope{SessionScope::Kind::Group, 1});
    m_shell->signIn(1, true);
    // The sign-in result is returned so that the caller's QVERIFY stops the test at once if the
    // session did not come up.
    return m_shell->ok();
}

// The installation is selected in the main window before the form is created, so the form takes
// that installation. twoWindowsTwoInstallations checks that the form does not follow any later
// selection.
TFParametrizRondas* TestParametrizRondas::openWindow(int index)
{
    m_shell->select(index);
    return m_shell->show(TFParametrizRondas::CriarForm(m_shell->session()));
}

QList<Dialogs::Shown> TestParametrizRondas::errors() const
{
    QList<Dialogs::Shown> out;
    for (const Dialogs::Shown& s : Dialogs::shown())
        if (s.kind == Dialogs::Kind::Error)
            out << s;
    return out;
}

// Catches a seeding that creates the wrong number or kind of states, seeds
// twice, or shows them out of creation order.
void TestParametrizRondas::seedsThirtyStatesOnce()
{
    // The window is opened on an installation that has no RondasEstado rows, so opening it must
    // create the thirty default states.
    QVERIFY(start());
    auto* w = openWindow(0);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Parametrização rondas"));
    QCOMPARE(w->LbInstalacao->text(), QStringLiteral("Norte"));
    QVERIFY(!w->LbGrupo->isHidden());
    QCOMPARE(w->LbGrupo->text(), QStringLiteral("Grupo Teste"));
    QCOMPARE(w->Pagina->currentIndex(), 0);
    // All thirty rows must be 'Reserva', switched off, with sending off and an empty address.
    QCOMPARE(
        count(db(),
              QStringLiteral(
                  "Select Count(*) from RondasEstado where ApIdInstalacao = 1 and "
                  "Avisos = 'Reserva' and Activo = 0 and EnvioEMail = 0 and EmailDeAviso = ''")),
        30);
    // The total over all installations is also 30, which proves installation 2 was not seeded just
    // because the window opened.
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondasEstado")), 30);
    QCOMPARE(w->MSEst->recordCount(), 30);
    // Ids that rise strictly from row to row show that the grid lists the states in the order they
    // were inserted.
    const QStringList ids = column(w->DBGridEst, TFParametrizRondas::EstId);
    for (int i = 1; i < ids.size(); ++i)
        QVERIFY(ids.at(i).toInt() > ids.at(i - 1).toInt());
    // With Activo 0, the state column reads "DESLIGADO" on every row.
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstEstado).count(QStringLiteral("DESLIGADO")),
             30);
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstAvisos).count(QStringLiteral("Reserva")),
             30);

    // A second window on the same installation must be a new object. It must find the thirty
    // states and add none, so both windows show the same ids.
    auto* again = openWindow(0);
    QVERIFY(again && again != w);
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondasEstado")), 30);
    QCOMPARE(column(again->DBGridEst, TFParametrizRondas::EstId), ids);
}

// Catches seeding an installation that already has states.
void TestParametrizRondas::installationWithStatesIsNeverSeeded()
{
    QVERIFY(start());
    // Activo is set to 2 here, not 1, so that the grid's LIGADO/DESLIGADO mapping is exercised
    // with a value other than 0 and 1.
    db().insert(QStringLiteral("RondasEstado"),
                {{QStringLiteral("ApIdInstalacao"), 1},
                 {QStringLiteral("Avisos"), QStringLiteral("Porta")},
                 {QStringLiteral("Activo"), 2}});
    auto* w = openWindow(0);
    // The single existing row is enough to stop the thirty default states from being created.
    QCOMPARE(w->MSEst->recordCount(), 1);
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondasEstado")), 1);
    // Any non-zero flag reads as on.
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstEstado),
             QStringList{QStringLiteral("LIGADO")});
}

// Catches an edit that inserts instead of updating, writes on "Cancelar" or
// the close box, or accepts an address-less warning with sending on.
void TestParametrizRondas::editStateKeepsId_data()
{
    // "how" chooses how the dialog ends: Gravar, Cancelar, the close box, or Gravar refused for a
    // missing address and then Cancelar.
    QTest::addColumn<QString>("how");
    QTest::newRow("Gravar") << QStringLiteral("gravar");
    QTest::newRow("Cancelar") << QStringLiteral("cancelar");
    QTest::newRow("close box") << QStringLiteral("close");
    QTest::newRow("refused, then Cancelar") << QStringLiteral("refused");
}

void TestParametrizRondas::editStateKeepsId()
{
    QFETCH(QString, how);
    QVERIFY(start());
    auto* w = openWindow(0);
    // recNo 2 and the grid row at(2) checked below are the same record, so positions here count
    // from 0.
    w->MSEst->setRecNo(2);
    const int id = w->MSEst->asInteger(QStringLiteral("IdRegRdEst"));
    // A snapshot of the configuration tables. It is compared after every ending that must not
    // write anything.
    const QStringList before = seed::configTables(db());
    QString filledWith;
    // Capturing by reference works because act runs, and finishes, before BtAlterarEst->click()
    // returns further down.
    onNextModal<TFParametrizRdAvisos>([&](TFParametrizRdAvisos* d) {
        // Records what the dialog showed when it opened. The expected "Reserva00" is the text
        // "Reserva", Activo index 0 and EnvioEMail index 0.
        filledWith = d->EdAviso->text() + QString::number(d->RGActivo->itemIndex()) +
                     QString::number(d->RGEnvioEMail->itemIndex());
        // Leading and trailing blanks are typed on purpose, so that any trimming on save would
        // show up in the stored text.
        d->EdAviso->setText(QStringLiteral(" Porta aberta "));
        d->RGActivo->setItemIndex(1);
        d->RGEnvioEMail->setItemIndex(1);
        // Only the "refused" row leaves the address empty while sending is switched on. That is
        // the combination Gravar must reject.
        d->EdEmailAviso->setText(how == u"refused" ? QStringLiteral("")
                                                   : QStringLiteral("seg@ex.pt; chefe@ex.pt"));
        if (how == u"gravar") {
            d->BtGravar->click();
        } else if (how == u"cancelar") {
            d->BtCancelar->click();
        } else if (how == u"close") {
            d->close();
        } else {
            // Here the first Gravar must be turned down and leave the dialog open, which is why
            // isVisible is checked before Cancelar closes it.
            d->BtGravar->click();
            QVERIFY(d->isVisible());
            d->BtCancelar->click();
        }
    });
    w->BtAlterarEst->click();
    // The check runs after the click because filledWith is only set inside the dialog callback.
    QCOMPARE(filledWith, QStringLiteral("Reserva00"));
    // No dialog, including any message box, may still be up once the edit is over.
    QVERIFY(!QApplication::activeModalWidget());
    // Every ending except Gravar must leave the configuration tables as they were in the snapshot.
    if (how != u"gravar") {
        QCOMPARE(seed::configTables(db()), before);
        if (how == u"refused")
            QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), QStringLiteral("Introduza email..."));
        return;
    }
    // Still thirty rows, so Gravar updated the existing record and did not insert a new one.
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondasEstado")), 30);
    QSqlQuery q(db().raw());
    QVERIFY(q.exec(QStringLiteral("Select Avisos, Activo, EnvioEMail, EmailDeAviso from "
                                  "RondasEstado where IdRegRdEst = %1")
                       .arg(id)));
    QVERIFY(q.next());
    // Stored exactly as typed, blanks included.
    QCOMPARE(q.value(0).toString(), QStringLiteral(" Porta aberta "));
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.value(3).toString(), QStringLiteral("seg@ex.pt; chefe@ex.pt"));
    // After saving, the cursor stays on the same position, and that position still holds the same
    // record id.
    QCOMPARE(w->MSEst->recNo(), 2);
    QCOMPARE(w->MSEst->asInteger(QStringLiteral("IdRegRdEst")), id);
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstEstado).at(2), QStringLiteral("LIGADO"));
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstEmailAviso).at(2),
             QStringLiteral("LIGADO"));
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstAvisos).at(2),
             QStringLiteral(" Porta aberta "));
}

// Catches a new checkpoint written off or to another installation, an
// alteration that inserts, or trimmed descriptions.
void TestParametrizRondas::checkpointAddAndAlter()
{
    QVERIFY(start());
    // Index 1 is "Sul", installation 2. The insert below must therefore be stored with
    // ApIdInstalacao = 2.
    auto* w = openWindow(1);
    goToPage(w, 1);
    QCOMPARE(w->MSPR->recordCount(), 0);

    onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
        d->EdDescLocal->setText(QStringLiteral(" Portão "));
        d->BtGravar->click();
    });
    // A new checkpoint starts switched on, which is why the count below requires Activo = 1 even
    // though the dialog never set it.
    w->BtInserirPR->click();
    QCOMPARE(
        count(db(), QStringLiteral(
                        "Select Count(*) from RondasPonto where ApIdInstalacao = 2 and Activo = 1 "
                        "and DescLocal = ' Portão '")),
        1);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
             QStringList{QStringLiteral(" Portão ")});
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PREstado),
             QStringList{QStringLiteral("LIGADO")});

    // The id is kept so that the alteration can be checked to have updated this row rather than
    // added another.
    const int id = w->MSPR->asInteger(QStringLiteral("IdReRdPnt"));
    onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
        // The alter dialog must open filled with the stored description, untrimmed, and with
        // Activo set to on.
        QCOMPARE(d->EdDescLocal->text(), QStringLiteral(" Portão "));
        QCOMPARE(d->RGActivo->itemIndex(), 1);
        d->EdDescLocal->setText(QStringLiteral("Cave"));
        d->RGActivo->setItemIndex(0);
        d->BtGravar->click();
    });
    w->BtAlterarPR->click();
    // Still one row, so the alteration updated the checkpoint in place.
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondasPonto")), 1);
    QCOMPARE(count(db(),
                   QStringLiteral(
                       "Select Count(*) from RondasPonto where IdReRdPnt = ? and Activo = 0 and "
                       "DescLocal = 'Cave'"),
                   {id}),
             1);
    // Switching the checkpoint off changes the grid text to "DESLIGADO" straight away, without a
    // manual refresh.
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PREstado),
             QStringList{QStringLiteral("DESLIGADO")});

    // An empty description is refused in the dialog; "Cancelar" then writes
    // nothing.
    const QStringList before = seed::configTables(db());
    // BtDescLocal is clicked before Gravar. The message asserted below shows that Gravar then
    // finds no description and refuses to save.
    onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
        d->BtDescLocal->click();
        d->BtGravar->click();
        d->BtCancelar->click();
    });
    w->BtAlterarPR->click();
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok),
             QStringLiteral("Introduza a descrição do ponto de ronda..."));
    QCOMPARE(seed::configTables(db()), before);
}

// Catches a removal that takes reads and round entries without asking, or that
// changes anything on "Não"; and one that leaves reads or round entries behind,
// touches other checkpoints, or deletes in another order.
void TestParametrizRondas::removeCheckpoint()
{
    QVERIFY(start());
    // "gone" is removed below and "kept" must survive. The names start with A and B so that the
    // list, sorted by description, puts "gone" first.
    const int gone = addPoint(db(), 1, QStringLiteral("A Portão"));
    const int kept = addPoint(db(), 1, QStringLiteral("B Cave"));
    const int r1 = addRound(db(), 1, QStringLiteral("Dia"));
    const int r2 = addRound(db(), 1, QStringLiteral("Noite"));
    // "gone" has one entry in each of the two rounds and one read in each. That is where the
    // counts of 2 in the question text come from.
    addEntry(db(), 1, r1, gone, 1);
    addEntry(db(), 1, r2, gone, 4);
    addEntry(db(), 1, r1, kept, 2);
    addRead(db(), 1, gone, r1);
    addRead(db(), 1, gone, r2);
    addRead(db(), 1, kept, r1);
    // DeleteLog and its triggers record each deleted row in deletion order. The trigger body uses
    // SQLite syntax, and start() here uses the default sqlite backend.
    faults::execDirect(db(),
                       QStringLiteral("CREATE TABLE DeleteLog (n INTEGER, what VARCHAR(20))"));
    // Each trigger numbers its row with Max(n) + 1, so reading DeleteLog by n gives the order in
    // which the deletes ran across the three tables.
    for (const QString& t : {QStringLiteral("RondasHistorial"), QStringLiteral("RondaPntValid"),
                             QStringLiteral("RondasPonto")})
        faults::execDirect(
            db(),
            QStringLiteral("CREATE TRIGGER log_%1 AFTER DELETE ON %1 BEGIN INSERT INTO DeleteLog "
                           "SELECT Coalesce(Max(n), 0) + 1, '%1' FROM DeleteLog; END")
                .arg(t));

    auto* w = openWindow(0);
    goToPage(w, 1);
    // The cursor starts on "A Portão", so the remove button acts on "gone" without any locate
    // call.
    QCOMPARE(w->MSPR->asInteger(QStringLiteral("IdReRdPnt")), gone);
    const QStringList before = seed::configTables(db());
    Dialogs::resetForTest();
    // The queued answer is given to the next question instead of a user reply, and mrNo must leave
    // everything unchanged.
    Dialogs::queueAnswer(mrNo);
    w->BtRemoverPR->click();
    const QList<Dialogs::Shown> asked = {
        {Dialogs::Kind::Pergunta,
         QStringLiteral(
             "Remover o ponto «A Portão», as suas 2 leituras e as suas 2 entradas em rondas?")}};
    QCOMPARE(Dialogs::shown(), asked);
    QCOMPARE(seed::configTables(db()), before);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
             (QStringList{QStringLiteral("A Portão"), QStringLiteral("B Cave")}));

    Dialogs::resetForTest();
    Dialogs::queueAnswer(mrYes);
    w->BtRemoverPR->click();
    // The second removal shows the same single question and nothing else, so no error was
    // reported.
    QCOMPARE(Dialogs::shown(), asked); // the question, no error
    QCOMPARE(
        count(db(), QStringLiteral("Select Count(*) from RondasPonto where IdReRdPnt = ?"), {gone}),
        0);
    QCOMPARE(count(db(),
                   QStringLiteral("Select Count(*) from RondasHistorial where IdRondaPonto = ?"),
                   {gone}),
             0);
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondaPntValid where ApPntRonda = ?"),
                   {gone}),
             0);
    // "kept" keeps its read and its round entry. The deletes must filter by checkpoint, not by
    // round.
    QCOMPARE(count(db(),
                   QStringLiteral("Select Count(*) from RondasHistorial where IdRondaPonto = ?"),
                   {kept}),
             1);
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondaPntValid where ApPntRonda = ?"),
                   {kept}),
             1);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
             QStringList{QStringLiteral("B Cave")});

    QSqlQuery q(db().raw());
    QVERIFY(q.exec(QStringLiteral("Select what from DeleteLog order by n")));
    QStringList order;
    while (q.next())
        order << q.value(0).toString();
    // removeDuplicates keeps the first occurrence. The two RondasHistorial deletions therefore
    // collapse to one item, and the list shows the order in which each table was first touched.
    order.removeDuplicates();
    // The required order is reads, then round entries, then the checkpoint itself.
    QCOMPARE(order, (QStringList{QStringLiteral("RondasHistorial"), QStringLiteral("RondaPntValid"),
                                 QStringLiteral("RondasPonto")}));
}

// Catches an action on an empty list doing anything but saying so.
void TestParametrizRondas::emptyListsRefuse()
{
    // The window only seeds states, so installation 1 has no checkpoints and no rounds here.
    QVERIFY(start());
    auto* w = openWindow(0);
    goToPage(w, 1);
    // Both the alter and the remove button for checkpoints must show the same "nothing to alter"
    // text, and nothing else.
    const std::pair<QAbstractButton*, QString> cases[] = {
        {w->BtAlterarPR, QStringLiteral("Não tem registos para alterar...")},
        {w->BtRemoverPR, QStringLiteral("Não tem registos para alterar...")},
    };
    for (const auto& [button, text] : cases) {
        Dialogs::resetForTest();
        button->click();
        QCOMPARE(Dialogs::shown(), (QList<Dialogs::Shown>{{Dialogs::Kind::Ok, text}}));
    }
    goToPage(w, 2);
    // With no rounds, the panel of checkpoints to visit is hidden.
    QVERIFY(w->PainelPnts->isHidden());
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(w->BtAlterarRId),
                                    static_cast<QAbstractButton*>(w->BtRemoverRId)}) {
        Dialogs::resetForTest();
        button->click();
        QCOMPARE(Dialogs::shown(),
                 (QList<Dialogs::Shown>{
                     {Dialogs::Kind::Ok, QStringLiteral("Não tem registos para alterar...")}}));
    }
    // A round without entries: removing an entry has nothing to remove.
    addRound(db(), 1, QStringLiteral("Dia"));
    // The refresh button must pick up a round inserted behind the window's back, show the panel
    // and select that round.
    w->BtRefrescarRId->click();
    QVERIFY(!w->PainelPnts->isHidden());
    QCOMPARE(w->LbRondaId->text(), QStringLiteral("Dia"));
    Dialogs::resetForTest();
    // BtApagar removes an entry from the selected round. On a round with no entries, it must only
    // show the message.
    w->BtApagar->click();
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{{Dialogs::Kind::Ok, QStringLiteral("Não tem registos...")}}));
    // The round itself must survive the refused entry removal.
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondaNome")), 1);
}

// Catches an inactive checkpoint offered or listed in a round, its entry
// being deleted when it is switched off, or a new position on return.
void TestParametrizRondas::switchedOffCheckpointLeavesRoundLists()
{
    QVERIFY(start());
    const int p1 = addPoint(db(), 1, QStringLiteral("P1"));
    const int p2 = addPoint(db(), 1, QStringLiteral("P2"));
    const int p3 = addPoint(db(), 1, QStringLiteral("P3"));
    const int p4 = addPoint(db(), 1, QStringLiteral("P4"));
    const int round = addRound(db(), 1, QStringLiteral("Dia"));
    // Entries are given positions 3, 1 and 2, so that a list sorted by IdPos reads P2, P3, P1
    // rather than insertion order.
    addEntry(db(), 1, round, p1, 3);
    addEntry(db(), 1, round, p2, 1);
    addEntry(db(), 1, round, p3, 2);
    Q_UNUSED(p4);
    auto* w = openWindow(0);
    goToPage(w, 2);
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             (QStringList{QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P1")}));
    // DBAdvGrid1 offers active checkpoints that are not yet in the selected round. P4 is the only
    // one left.
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao),
             QStringList{QStringLiteral("P4")});

    // Each call goes to page 1, selects P2, saves it with the given Activo through the dialog, and
    // returns to page 2 so that page 2's lists are reloaded.
    const auto setActive = [&](int activo) {
        goToPage(w, 1);
        QVERIFY(w->MSPR->locate(QStringLiteral("IdReRdPnt"), p2));
        onNextModal<TFParametrizRdPnt>([activo](TFParametrizRdPnt* d) {
            d->RGActivo->setItemIndex(activo);
            d->BtGravar->click();
        });
        w->BtAlterarPR->click();
        goToPage(w, 2);
    };
    setActive(0);
    // Once switched off, P2 disappears from the round's list and is not offered as available
    // either.
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             (QStringList{QStringLiteral("P3"), QStringLiteral("P1")}));
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao),
             QStringList{QStringLiteral("P4")});
    // The entry row itself stays in the database with its old position 1, so switching P2 back on
    // restores it where it was.
    QCOMPARE(count(db(),
                   QStringLiteral(
                       "Select Count(*) from RondaPntValid where ApPntRonda = ? and IdPos = 1"),
                   {p2}),
             1);
    setActive(1);
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             (QStringList{QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P1")}));
    // On return, P2 is back at position 1 and the positions shown are the stored ones, not
    // renumbered.
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidPos),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

// Catches page 1 showing page 2's available checkpoints after a visit there,
// or page 0 reloading the states by itself.
void TestParametrizRondas::pageChangesReloadCheckpoints()
{
    QVERIFY(start());
    // One checkpoint on and one off in installation 1, plus one in installation 2. This separates
    // the full list on page 1 from the available list on page 2.
    addPoint(db(), 1, QStringLiteral("Ligado"), 1);
    addPoint(db(), 1, QStringLiteral("Desligado"), 0);
    addPoint(db(), 2, QStringLiteral("Outra instalação"), 1);
    addRound(db(), 1, QStringLiteral("Dia"));
    auto* w = openWindow(0);
    goToPage(w, 1);
    // Page 1 lists off checkpoints too, sorted by description, and never another installation's.
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
             (QStringList{QStringLiteral("Desligado"), QStringLiteral("Ligado")}));
    // MSPR serves both page 1's full list and page 2's available list, as
    // addingWalksTheAvailableList shows. Each page change must therefore reload it.
    goToPage(w, 2);
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao),
             QStringList{QStringLiteral("Ligado")});
    // Coming back to page 1 must bring back the off checkpoint that page 2 filtered out.
    goToPage(w, 1);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
             (QStringList{QStringLiteral("Desligado"), QStringLiteral("Ligado")}));

    // The states are changed directly in the database, behind the window's back.
    db().exec(
        QStringLiteral("Update RondasEstado set Avisos = 'Alterado' where ApIdInstalacao = 1"));
    goToPage(w, 0);
    // Page 0 must still show the old text, because changing to that page does not reload the
    // states.
    QCOMPARE(w->MSEst->asString(QStringLiteral("Avisos")), QStringLiteral("Reserva"));
    w->BtRefrescarEst->click();
    QCOMPARE(w->MSEst->asString(QStringLiteral("Avisos")), QStringLiteral("Alterado"));
}

// Catches one letter matching inside names, two letters matching only at
// the start, case or accents mattering, or another installation's rounds.
void TestParametrizRondas::roundNameFilter_data()
{
    // Each row pairs a filter with the installation 1 round names it must list, in grid order.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    // An empty filter lists all six names. Case is ignored in the order, and "Érica" comes after
    // "ta".
    QTest::newRow("empty") << QStringLiteral("")
                           << QStringList{QStringLiteral("Alfa"), QStringLiteral("alvo"),
                                          QStringLiteral("beta"), QStringLiteral("Delta"),
                                          QStringLiteral("ta"),   QStringLiteral("Érica")};
    // One letter matches only at the start of a name, so "a" skips "beta", "Delta" and "ta".
    QTest::newRow("one letter") << QStringLiteral("a")
                                << QStringList{QStringLiteral("Alfa"), QStringLiteral("alvo")};
    QTest::newRow("one letter, upper")
        << QStringLiteral("D") << QStringList{QStringLiteral("Delta")};
    // Two letters match anywhere and ignore case, so "tA" finds "beta", "Delta" and "ta".
    QTest::newRow("two letters") << QStringLiteral("tA")
                                 << QStringList{QStringLiteral("beta"), QStringLiteral("Delta"),
                                                QStringLiteral("ta")};
    // "é" finds "Érica" by its first letter, despite the difference in case.
    QTest::newRow("accented") << QStringLiteral("é") << QStringList{QStringLiteral("Érica")};
    QTest::newRow("accented inside")
        << QStringLiteral("RI") << QStringList{QStringLiteral("Érica")};
    QTest::newRow("no match") << QStringLiteral("zz") << QStringList{};
}

void TestParametrizRondas::roundNameFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    QVERIFY(start());
    // The rounds are inserted out of order so that the grid's ordering is really tested.
    for (const QString& n :
         {QStringLiteral("beta"), QStringLiteral("Alfa"), QStringLiteral("Delta"),
          QStringLiteral("alvo"), QStringLiteral("Érica"), QStringLiteral("ta")})
        addRound(db(), 1, n);
    // "Alfama" would match "a" and "tA", so its absence shows the filter keeps to the window's
    // installation.
    addRound(db(), 2, QStringLiteral("Alfama"));
    auto* w = openWindow(0);
    goToPage(w, 2);
    w->EdProcNomeId->setText(filter);
    w->BtProcuraIdRota->click();
    QCOMPARE(column(w->DBGridAreas, TFParametrizRondas::AreasNomeId), names);
    // The panel is hidden exactly when nothing matches. Otherwise the first match becomes the
    // selected round.
    QCOMPARE(w->PainelPnts->isHidden(), names.isEmpty());
    if (!names.isEmpty())
        QCOMPARE(w->LbRondaId->text(), names.first());
    // The inner button empties the filter and lists everything again.
    w->EdProcNomeId->findChild<QAction*>(QStringLiteral("EdProcNomeIdBtn"))->trigger();
    QVERIFY(w->EdProcNomeId->text().isEmpty());
    QCOMPARE(w->MSQNomeRonda->recordCount(), 6);
    // Enter in the field searches as the button does.
    w->EdProcNomeId->setText(filter);
    // Return in the field must give the same result as the search button for every data row.
    QTest::keyClick(w->EdProcNomeId, Qt::Key_Return);
    QCOMPARE(column(w->DBGridAreas, TFParametrizRondas::AreasNomeId), names);
}

// Catches the selection not moving on to the next available checkpoint, the
// list not emptying after the last add, or a further add doing anything.
void TestParametrizRondas::addingWalksTheAvailableList()
{
    QVERIFY(start());
    const int a = addPoint(db(), 1, QStringLiteral("A"));
    const int b = addPoint(db(), 1, QStringLiteral("B"));
    const int c = addPoint(db(), 1, QStringLiteral("C"));
    // The switched-off "D desligado" must never be offered, so it is left out of the expected
    // lists below.
    addPoint(db(), 1, QStringLiteral("D desligado"), 0);
    const int round = addRound(db(), 1, QStringLiteral("Dia"));
    auto* w = openWindow(0);
    goToPage(w, 2);
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // On page 2 the current MSPR record is the first available checkpoint, and each add acts on
    // that record.
    QCOMPARE(w->MSPR->asInteger(QStringLiteral("IdReRdPnt")), a);
    w->BtInserirPntRonda->click();
    // The added checkpoint leaves the available list, so the selection moves on to the next one,
    // B, while the grid row stays at 0.
    QCOMPARE(w->MSPR->asInteger(QStringLiteral("IdReRdPnt")), b);
    QCOMPARE(w->DBAdvGrid1->currentIndex().row(), 0);
    w->BtInserirPntRonda->click();
    QCOMPARE(w->MSPR->asInteger(QStringLiteral("IdReRdPnt")), c);
    w->BtInserirPntRonda->click();
    // After the third add, the available list is empty and the round holds three entries.
    QCOMPARE(w->MSPR->recordCount(), 0);
    QCOMPARE(w->MSQPntValid->recordCount(), 3);
    // Entries added this way are stored with IdPos 0 and the window's installation, 1.
    QCOMPARE(
        count(db(),
              QStringLiteral("Select Count(*) from RondaPntValid where ApNomeId = ? and IdPos = 0 "
                             "and ApIdInstalacao = 1"),
              {round}),
        3);
    // Any wait window used during the adds must be gone afterwards.
    QVERIFY(w->findChildren<TFJanelaAguProcess*>().isEmpty());

    Dialogs::resetForTest();
    // With nothing left to add, the button only shows a message and inserts no row.
    w->BtInserirPntRonda->click();
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{{Dialogs::Kind::Ok, QStringLiteral("Não tem registos...")}}));
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondaPntValid")), 3);

    // Removing an entry gives its checkpoint back to the available list.
    QVERIFY(w->MSQPntValid->locate(QStringLiteral("ApPntRonda"), b));
    w->BtApagar->click();
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao),
             QStringList{QStringLiteral("B")});
    QCOMPARE(
        count(db(), QStringLiteral("Select Count(*) from RondaPntValid where ApPntRonda = ?"), {b}),
        0);
    // Removing an entry deletes only the RondaPntValid row. The checkpoint itself stays.
    QCOMPARE(
        count(db(), QStringLiteral("Select Count(*) from RondasPonto where IdReRdPnt = ?"), {b}),
        1);
}

// Catches a new entry not coming first, a position stored that the column
// cannot hold, or a silent refusal.
void TestParametrizRondas::newEntryFirstAndPosition_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("stored");
    // The rows try the highest and lowest positions that must be stored, and one value past each
    // end that must be refused.
    QTest::newRow("5") << 5 << true;
    QTest::newRow("highest") << 32767 << true;
    QTest::newRow("lowest") << -32768 << true;
    QTest::newRow("above") << 40000 << false;
    QTest::newRow("below") << -32769 << false;
}

void TestParametrizRondas::newEntryFirstAndPosition()
{
    QFETCH(int, position);
    QFETCH(bool, stored);
    QVERIFY(start());
    // The existing entries are at positions 1 and 2, so any new entry at 0 sorts before them.
    const int p1 = addPoint(db(), 1, QStringLiteral("P1"));
    const int p2 = addPoint(db(), 1, QStringLiteral("P2"));
    const int fresh = addPoint(db(), 1, QStringLiteral("Z novo"));
    const int round = addRound(db(), 1, QStringLiteral("Dia"));
    addEntry(db(), 1, round, p1, 1);
    addEntry(db(), 1, round, p2, 2);
    auto* w = openWindow(0);
    goToPage(w, 2);
    // The current available checkpoint is "Z novo", the only one not yet in the round.
    w->BtInserirPntRonda->click();
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             (QStringList{QStringLiteral("Z novo"), QStringLiteral("P1"), QStringLiteral("P2")}));
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidPos).first(), QStringLiteral("0"));

    // A click outside the "Pos" column only selects.
    w->DBAdvGrid2ClickCell(0, TFParametrizRondas::PntValidDescricao);
    QVERIFY(!QApplication::activeModalWidget());

    Dialogs::resetForTest();
    int shownValue = -1;
    onNextModal<TFPosPnt>([&](TFPosPnt* d) {
        shownValue = d->EdPos->value();
        d->EdPos->setValue(position);
        d->BtGravar->click();
    });
    const QModelIndex cell = w->DBAdvGrid2->model()->index(0, TFParametrizRondas::PntValidPos);
    // A real mouse click on the Pos cell goes through the grid's own handler, which opens
    // TFPosPnt.
    QTest::mouseClick(w->DBAdvGrid2->viewport(), Qt::LeftButton, {},
                      w->DBAdvGrid2->visualRect(cell).center());
    // The dialog opens showing the entry's current position, 0.
    QCOMPARE(shownValue, 0);
    // Here count reads a single value, the entry's IdPos, rather than a row count.
    const int inDb = count(
        db(), QStringLiteral("Select IdPos from RondaPntValid where ApPntRonda = ?"), {fresh});
    if (!stored) {
        QCOMPARE(inDb, 0);
        QCOMPARE(errors().size(), 1);
        // The single error must name the refused value, for example "40000".
        QVERIFY(errors().first().text.contains(QString::number(position)));
        QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidPos).first(),
                 QStringLiteral("0"));
        // After the refusal, the data set is back in Browse, so it is not left half-edited.
        QCOMPARE(w->MSQPntValid->state(), Dataset::State::Browse);
        return;
    }
    QCOMPARE(inDb, position);
    QVERIFY(errors().isEmpty());
    // Not re-sorted until the list is loaded again.
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao).first(),
             QStringLiteral("Z novo"));
    w->BtRefrescarPntVisitar->click();
    const QStringList order = column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao);
    // After the refresh, the entry is sorted by position. Position 5, for example, comes after P1
    // at 1 and P2 at 2, so it lands at index 2. A position below 1 sorts first.
    QCOMPARE(order.indexOf(QStringLiteral("Z novo")), position < 1 ? 0 : 2);
}

// Catches a time stored as anything but its minutes (0 when empty), a round
// removal that leaves entries or takes reads, and the panel staying up with
// no round left.
void TestParametrizRondas::roundSaveAndRemove()
{
    QVERIFY(start());
    const int p = addPoint(db(), 1, QStringLiteral("P1"));
    auto* w = openWindow(0);
    goToPage(w, 2);
    QVERIFY(w->PainelPnts->isHidden());
    // "--------" is what the label shows while no round is selected.
    QCOMPARE(w->LbRondaId->text(), QStringLiteral("--------"));

    onNextModal<TFParametrizNomeRd>([](TFParametrizNomeRd* d) {
        d->EdNomeId->setText(QStringLiteral("Noite"));
        d->BtGravar->click();
    });
    w->BtInserirRId->click();
    // Here count reads the stored Tempo. A round saved with no time must hold 0.
    QCOMPARE(
        count(db(),
              QStringLiteral(
                  "Select Tempo from RondaNome where NomeId = 'Noite' and ApIdInstalacao = 1")),
        0);
    // Tempo must not be NULL, which also rules out the 0 above coming from an empty value.
    QVERIFY(
        !db().exec(QStringLiteral("Select Tempo from RondaNome where NomeId = 'Noite'")).isNull());
    QVERIFY(!w->PainelPnts->isHidden());
    QCOMPARE(w->LbRondaId->text(), QStringLiteral("Noite"));

    onNextModal<TFParametrizNomeRd>([](TFParametrizNomeRd* d) {
        // The alter dialog shows the stored time as "0".
        QCOMPARE(d->EdTempo->text(), QStringLiteral("0"));
        d->EdTempo->setText(QStringLiteral("45"));
        d->EdNomeId->setText(QStringLiteral("Noite longa"));
        d->BtGravar->click();
    });
    w->BtAlterarRId->click();
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondaNome")), 1);
    // The "45" typed in the dialog is stored as the number 45.
    QCOMPARE(
        count(db(), QStringLiteral("Select Tempo from RondaNome where NomeId = 'Noite longa'")),
        45);
    QCOMPARE(column(w->DBGridAreas, TFParametrizRondas::AreasTempo),
             QStringList{QStringLiteral("45")});

    const int round = w->MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome"));
    // The round's only entry is P1, the one available checkpoint. A read of P1 in this round is
    // then added.
    w->BtInserirPntRonda->click();
    addRead(db(), 1, p, round);
    const QStringList before = seed::configTables(db());
    Dialogs::resetForTest();
    Dialogs::queueAnswer(mrNo);
    w->BtRemoverRId->click();
    // The question uses the singular forms because the round has exactly one entry and one read.
    const QList<Dialogs::Shown> asked = {
        {Dialogs::Kind::Pergunta,
         QStringLiteral("Remover a ronda «Noite longa» e o seu ponto a visitar? A sua "
                        "leitura fica no histórico.")}};
    QCOMPARE(Dialogs::shown(), asked);
    QCOMPARE(seed::configTables(db()), before);
    Dialogs::resetForTest();
    Dialogs::queueAnswer(mrYes);
    w->BtRemoverRId->click();
    QCOMPARE(Dialogs::shown(), asked);
    // Yes removes the round and its entry. The read and the checkpoint both stay.
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondaNome")), 0);
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondaPntValid")), 0);
    QCOMPARE(count(db(),
                   QStringLiteral("Select Count(*) from RondasHistorial where ApRondaNome = ?"),
                   {round}),
             1);
    QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondasPonto")), 1);
    // With no round left, the panel must hide again.
    QVERIFY(w->PainelPnts->isHidden());
}

// Catches a window that follows the main window's later selection, or
// writes to another window's installation.
void TestParametrizRondas::twoWindowsTwoInstallations()
{
    QVERIFY(start());
    auto* norte = openWindow(0);
    // Opening the second window leaves index 1 selected in the main window, so anything the first
    // window did by following the selection would land in "Sul".
    auto* sul = openWindow(1);
    QCOMPARE(norte->LbInstalacao->text(), QStringLiteral("Norte"));
    QCOMPARE(sul->LbInstalacao->text(), QStringLiteral("Sul"));
    // Each window seeded its own installation with thirty states.
    QCOMPARE(
        count(db(), QStringLiteral("Select Count(*) from RondasEstado where ApIdInstalacao = 1")),
        30);
    QCOMPARE(
        count(db(), QStringLiteral("Select Count(*) from RondasEstado where ApIdInstalacao = 2")),
        30);

    for (auto* w : {norte, sul}) {
        goToPage(w, 1);
        const QString name = w->LbInstalacao->text();
        onNextModal<TFParametrizRdPnt>([name](TFParametrizRdPnt* d) {
            // The checkpoint dialog shows the installation of the window that opened it.
            QCOMPARE(d->LbInstalacao->text(), name);
            d->EdDescLocal->setText(QStringLiteral("Ponto ") + name);
            d->BtGravar->click();
        });
        w->BtInserirPR->click();
        goToPage(w, 2);
        onNextModal<TFParametrizNomeRd>([name](TFParametrizNomeRd* d) {
            d->EdNomeId->setText(QStringLiteral("Ronda ") + name);
            d->BtGravar->click();
        });
        w->BtInserirRId->click();
        // This adds the only available checkpoint, the one just created for this installation, to
        // the new round.
        w->BtInserirPntRonda->click();
    }
    for (const auto& [inst, name] :
         {std::pair{1, QStringLiteral("Norte")}, std::pair{2, QStringLiteral("Sul")}}) {
        QCOMPARE(
            count(
                db(),
                QStringLiteral(
                    "Select Count(*) from RondasPonto where ApIdInstalacao = ? and DescLocal = ?"),
                {inst, QStringLiteral("Ponto ") + name}),
            1);
        QCOMPARE(
            count(db(),
                  QStringLiteral(
                      "Select Count(*) from RondaNome where ApIdInstalacao = ? and NomeId = ?"),
                  {inst, QStringLiteral("Ronda ") + name}),
            1);
        // Each installation ends up with exactly one round entry. The entries were written with
        // their own window's installation.
        QCOMPARE(
            count(db(),
                  QStringLiteral("Select Count(*) from RondaPntValid where ApIdInstalacao = ?"),
                  {inst}),
            1);
    }
    QCOMPARE(column(norte->DBGridAreas, TFParametrizRondas::AreasNomeId),
             QStringList{QStringLiteral("Ronda Norte")});
    QCOMPARE(column(norte->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             QStringList{QStringLiteral("Ponto Norte")});
    QCOMPARE(column(sul->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             QStringList{QStringLiteral("Ponto Sul")});
}

// Catches a multi-statement change that keeps its first statements when a
// later one fails, a write failure that goes unreported or leaves the
// window stuck (wait window up, data set mid-edit).
void TestParametrizRondas::failureLeavesDatabaseAsBefore_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("operation");
    // Two backends times five operations gives ten rows, named for example "pg entry".
    for (const QString& backend : {QStringLiteral("sqlite"), QStringLiteral("pg")})
        for (const QString& op :
             {QStringLiteral("seed"), QStringLiteral("checkpoint"), QStringLiteral("round"),
              QStringLiteral("entry"), QStringLiteral("save")})
            QTest::addRow("%s %s", qPrintable(backend), qPrintable(op)) << backend << op;
}

void TestParametrizRondas::failureLeavesDatabaseAsBefore()
{
    QFETCH(QString, backend);
    QFETCH(QString, operation);
    // A false result here only means the backend could not be created, so the row is skipped
    // instead of failed.
    if (!start(backend))
        QSKIP("no PostgreSQL test server (RONDAS_PG_HOST)");
    // P1 has an entry in "Dia" and a read, and P2 has a read. Removing P1 therefore touches all
    // three tables, and "Dia" has an entry to delete.
    const int p1 = addPoint(db(), 1, QStringLiteral("P1"));
    const int p2 = addPoint(db(), 1, QStringLiteral("P2"));
    const int round = addRound(db(), 1, QStringLiteral("Dia"));
    addEntry(db(), 1, round, p1, 1);
    addRead(db(), 1, p1, round);
    addRead(db(), 1, p2, round);

    QString table;
    QString event;
    QString when;
    if (operation == u"seed") {
        // The twentieth insert fails.
        table = QStringLiteral("RondasEstado");
        event = QStringLiteral("INSERT");
        // With nineteen rows already present, this condition makes the twentieth insert of the
        // seeding fail.
        when = QStringLiteral(
            "(SELECT Count(*) FROM RondasEstado WHERE ApIdInstalacao = NEW.ApIdInstalacao) >= 19");
    } else if (operation == u"checkpoint") {
        // The delete order checked in removeCheckpoint puts this delete between the reads and the
        // checkpoint row.
        table = QStringLiteral("RondaPntValid"); // the second of three statements
        event = QStringLiteral("DELETE");
    } else if (operation == u"round") {
        table = QStringLiteral("RondaNome"); // after the entries are gone
        event = QStringLiteral("DELETE");
    } else if (operation == u"entry") {
        table = QStringLiteral("RondaPntValid");
        event = QStringLiteral("INSERT");
    } else {
        table = QStringLiteral("RondasPonto");
        event = QStringLiteral("UPDATE");
    }
    // One state row stops the window from seeding when it opens, so only the chosen operation runs
    // the refused statement.
    if (operation != u"seed")
        db().insert(QStringLiteral("RondasEstado"),
                    {{QStringLiteral("ApIdInstalacao"), 1},
                     {QStringLiteral("Avisos"), QStringLiteral("Porta")}});
    refuse(db(), table, event, when);
    // The baseline is taken after the refusal is set up and before the window opens. For "seed",
    // it therefore has no states for installation 1.
    const QStringList baseline = seed::configTables(db());
    Dialogs::resetForTest();

    // For "seed", opening the window is the operation itself, so no branch below applies to it.
    TFParametrizRondas* w = openWindow(0);
    QVERIFY(w);
    if (operation == u"checkpoint") {
        goToPage(w, 1);
        QVERIFY(w->MSPR->locate(QStringLiteral("IdReRdPnt"), p1));
        Dialogs::queueAnswer(mrYes);
        w->BtRemoverPR->click();
    } else if (operation == u"round") {
        goToPage(w, 2);
        Dialogs::queueAnswer(mrYes);
        w->BtRemoverRId->click();
    } else if (operation == u"entry") {
        goToPage(w, 2);
        // P2 is the current available checkpoint, so this add inserts a new RondaPntValid row, and
        // that insert is refused.
        w->BtInserirPntRonda->click();
    } else if (operation == u"save") {
        goToPage(w, 1);
        onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
            d->EdDescLocal->setText(QStringLiteral("Outro"));
            d->BtGravar->click();
        });
        w->BtAlterarPR->click();
    }

    // Exactly one error is shown, and it carries the refusal's text, so the failure is reported
    // once and not swallowed.
    QCOMPARE(errors().size(), 1);
    QVERIFY2(errors().first().text.contains(kRefused), qPrintable(errors().first().text));
    // The configuration tables must match the baseline, meaning the statements before the failing
    // one were undone as well.
    QCOMPARE(seed::configTables(db()), baseline);
    QVERIFY(w->findChildren<TFJanelaAguProcess*>().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());

    // The window shows what is stored and works once the cause is gone.
    allow(db(), table);
    Dialogs::resetForTest();
    if (operation == u"seed") {
        // The first window shows no states because none were stored. A new window then seeds all
        // thirty.
        QCOMPARE(w->MSEst->recordCount(), 0);
        auto* next = openWindow(0);
        QCOMPARE(next->MSEst->recordCount(), 30);
        QCOMPARE(count(db(), QStringLiteral(
                                 "Select Count(*) from RondasEstado where ApIdInstalacao = 1")),
                 30);
    } else if (operation == u"checkpoint") {
        // Both checkpoints are still listed, and the retry removes P1.
        QCOMPARE(w->MSPR->recordCount(), 2);
        QVERIFY(w->MSPR->locate(QStringLiteral("IdReRdPnt"), p1));
        Dialogs::queueAnswer(mrYes);
        w->BtRemoverPR->click();
        QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondasPonto where IdReRdPnt = ?"),
                       {p1}),
                 0);
        // One read remains, P2's, since only P1's read belongs to the removed checkpoint.
        QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondasHistorial")), 1);
    } else if (operation == u"round") {
        // The round and its single entry are still shown, so the window reloaded what is stored
        // after the failure.
        QCOMPARE(w->MSQNomeRonda->recordCount(), 1);
        QVERIFY(!w->PainelPnts->isHidden());
        QCOMPARE(w->MSQPntValid->recordCount(), 1);
        Dialogs::queueAnswer(mrYes);
        w->BtRemoverRId->click();
        QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondaNome")), 0);
        QVERIFY(w->PainelPnts->isHidden());
    } else if (operation == u"entry") {
        // MSInsAlt must not be left in Insert after the failed add, otherwise the retry below
        // could not start a new row.
        QVERIFY(w->MSInsAlt->state() != Dataset::State::Insert);
        w->BtInserirPntRonda->click();
        // Two entries: the seeded one for P1 and the retried one for P2.
        QCOMPARE(count(db(), QStringLiteral("Select Count(*) from RondaPntValid")), 2);
    } else {
        // MSPR is back in Browse and shows the stored descriptions, not "Outro".
        QCOMPARE(w->MSPR->state(), Dataset::State::Browse);
        QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
                 (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
        onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
            d->EdDescLocal->setText(QStringLiteral("Outro"));
            d->BtGravar->click();
        });
        w->BtAlterarPR->click();
        QCOMPARE(count(db(), QStringLiteral(
                                 "Select Count(*) from RondasPonto where DescLocal = 'Outro'")),
                 1);
    }
    // None of the retries may report an error.
    QVERIFY(errors().isEmpty());
}

// QTEST_MAIN builds the QApplication that the widgets, and qApp in onNextModal, depend on.
QTEST_MAIN(TestParametrizRondas)
#include "tst_parametrizrondas.moc"
