// The round configuration window on a real database: seeding and editing of
// warning states, checkpoints, rounds and their checkpoint lists, and the
// multi-statement changes that must land whole or not at all (also on
// PostgreSQL, with a failure injected between their statements).
#include "ShellFixture.h"

#include "app/dialogs/Dialogs.h"
#include "app/dialogs/ModalResult.h"
#include "app/dialogs/TFJanelaAguProcess.h"
#include "app/TFMain.h"
#include "config/TFParametrizNomeRd.h"
#include "config/TFParametrizRdAvisos.h"
#include "config/TFParametrizRdPnt.h"
#include "config/TFParametrizRondas.h"
#include "config/TFPosPnt.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"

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

using namespace Qt::StringLiterals;

namespace {

const QString kRefused = u"recusado pelo teste"_s;

// Runs `act` on the next modal dialog of type D once it is up, so that the
// code under test, blocked in exec(), goes on. Whatever else is modal after
// five seconds is closed, so nothing hangs.
template <typename D, typename Act>
void onNextModal(Act act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act, clock] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    timer->start();
}

// A statement for fixtures, run as it stands (DDL with bodies included).
void ddl(TestDatabase& db, const QString& sql)
{
    QSqlQuery q(db.raw());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Every row of the configuration tables and the reads, in key order: equal
// snapshots mean the database is as it was.
QStringList snapshot(TestDatabase& db)
{
    QStringList rows;
    const std::pair<QString, QString> tables[] = {{u"RondasEstado"_s, u"IdRegRdEst"_s},
                                                  {u"RondasPonto"_s, u"IdReRdPnt"_s},
                                                  {u"RondaNome"_s, u"IdRegRdNome"_s},
                                                  {u"RondaPntValid"_s, u"IdRegRdPVal"_s},
                                                  {u"RondasHistorial"_s, u"IdRegRdHist"_s}};
    for (const auto& [table, key] : tables) {
        QSqlQuery q(db.raw());
        if (!q.exec(u"SELECT * FROM %1 ORDER BY %2"_s.arg(table, key)))
            qFatal("%s", qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            rows << table + u": "_s + values.join(u'|');
        }
    }
    return rows;
}

int count(TestDatabase& db, const QString& sql, const QVariantList& values = {})
{
    return db.exec(sql, values).toInt();
}

// The texts that a grid shows in one column, top to bottom.
QStringList column(QTableView* grid, int col)
{
    auto* model = static_cast<DatasetModel*>(grid->model());
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->displayText(row, col);
    return out;
}

int addPoint(TestDatabase& db, int inst, const QString& desc, int activo = 1)
{
    return db.insert(u"RondasPonto"_s,
                     {{u"ApIdInstalacao"_s, inst}, {u"Activo"_s, activo}, {u"DescLocal"_s, desc}});
}

int addRound(TestDatabase& db, int inst, const QString& name, int tempo = 0)
{
    return db.insert(u"RondaNome"_s,
                     {{u"ApIdInstalacao"_s, inst}, {u"NomeId"_s, name}, {u"Tempo"_s, tempo}});
}

int addEntry(TestDatabase& db, int inst, int round, int point, int pos)
{
    return db.insert(u"RondaPntValid"_s, {{u"ApIdInstalacao"_s, inst},
                                          {u"ApNomeId"_s, round},
                                          {u"ApPntRonda"_s, point},
                                          {u"IdPos"_s, pos}});
}

int addRead(TestDatabase& db, int inst, int point, int round)
{
    return db.insert(u"RondasHistorial"_s,
                     {{u"ApIdInstalacao"_s, inst},
                      {u"IdRondaPonto"_s, point},
                      {u"ApRondaNome"_s, round},
                      {u"DataPontoLido"_s, QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 500))},
                      {u"CodigoErro"_s, 0}});
}

// Refuses the statements of `table` for `event` with kRefused; `when` is an
// extra condition on NEW (inserts only).
void refuse(TestDatabase& db, const QString& table, const QString& event, const QString& when = {})
{
    if (db.driver() == DriverKind::Postgresql) {
        const QString body =
            when.isEmpty() ? u"RAISE EXCEPTION '%1';"_s.arg(kRefused)
                           : u"IF %1 THEN RAISE EXCEPTION '%2'; END IF;"_s.arg(when, kRefused);
        ddl(db, u"CREATE OR REPLACE FUNCTION refuse_%1() RETURNS trigger LANGUAGE plpgsql AS "
                u"$f$ BEGIN %2 RETURN NEW; END $f$"_s.arg(table, body));
        // Per row for inserts (they see NEW), per statement for deletes so
        // that it fires even on no rows.
        const QString level = event == u"INSERT" ? u"ROW"_s : u"STATEMENT"_s;
        ddl(db,
            u"CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 FOR EACH %3 EXECUTE FUNCTION refuse_%1()"_s
                .arg(table, event, level));
    } else {
        ddl(db,
            u"CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 %3 BEGIN SELECT RAISE(ABORT, '%4'); END"_s
                .arg(table, event, when.isEmpty() ? QString() : u"WHEN "_s + when, kRefused));
    }
}

void allow(TestDatabase& db, const QString& table)
{
    if (db.driver() == DriverKind::Postgresql)
        ddl(db, u"DROP TRIGGER refuse_%1 ON %1"_s.arg(table));
    else
        ddl(db, u"DROP TRIGGER refuse_%1"_s.arg(table));
}

} // namespace

class TestParametrizRondas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void seedsThirtyStatesOnce();
    void installationWithStatesIsNeverSeeded();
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
    bool start(const QString& backend = u"sqlite"_s);
    TestDatabase& db() { return m_shell->db(); }
    // Opens a configuration window for the installation at `index`.
    TFParametrizRondas* openWindow(int index = 0);
    void goToPage(TFParametrizRondas* w, int page) { w->Pagina->setCurrentIndex(page); }
    QList<Dialogs::Shown> errors() const;

    std::unique_ptr<ShellFixture> m_shell;
};

void TestParametrizRondas::init()
{
    m_shell.reset();
}

void TestParametrizRondas::cleanup()
{
    m_shell.reset();
}

bool TestParametrizRondas::start(const QString& backend)
{
    auto database = TestDatabase::create(backend);
    if (!database)
        return false;
    ShellFixture::seedGroup(*database, {u"Norte"_s, u"Sul"_s});
    m_shell = std::make_unique<ShellFixture>(std::move(database),
                                             SessionScope{SessionScope::Kind::Group, 1});
    m_shell->start();
    m_shell->signIn(1, true);
    return true;
}

TFParametrizRondas* TestParametrizRondas::openWindow(int index)
{
    m_shell->main().CBInstalacao->setCurrentIndex(index);
    m_shell->main().BotaoMenuPressionado(4);
    const QList<QWidget*> windows = m_shell->main().childWindows();
    return windows.isEmpty() ? nullptr : qobject_cast<TFParametrizRondas*>(windows.last());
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
    QVERIFY(start());
    auto* w = openWindow(0);
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"Parametrização rondas"_s);
    QCOMPARE(w->LbInstalacao->text(), u"Norte"_s);
    QVERIFY(!w->LbGrupo->isHidden());
    QCOMPARE(w->LbGrupo->text(), u"Grupo Teste"_s);
    QCOMPARE(w->Pagina->currentIndex(), 0);
    QCOMPARE(count(db(),
                   u"Select Count(*) from RondasEstado where ApIdInstalacao = 1 and "
                   u"Avisos = 'Reserva' and Activo = 0 and EnvioEMail = 0 and EmailDeAviso = ''"_s),
             30);
    QCOMPARE(count(db(), u"Select Count(*) from RondasEstado"_s), 30);
    QCOMPARE(w->MSEst->recordCount(), 30);
    const QStringList ids = column(w->DBGridEst, TFParametrizRondas::EstId);
    for (int i = 1; i < ids.size(); ++i)
        QVERIFY(ids.at(i).toInt() > ids.at(i - 1).toInt());
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstEstado).count(u"DESLIGADO"_s), 30);
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstAvisos).count(u"Reserva"_s), 30);

    auto* again = openWindow(0);
    QVERIFY(again && again != w);
    QCOMPARE(count(db(), u"Select Count(*) from RondasEstado"_s), 30);
    QCOMPARE(column(again->DBGridEst, TFParametrizRondas::EstId), ids);
}

// Catches seeding an installation that already has states.
void TestParametrizRondas::installationWithStatesIsNeverSeeded()
{
    QVERIFY(start());
    db().insert(u"RondasEstado"_s,
                {{u"ApIdInstalacao"_s, 1}, {u"Avisos"_s, u"Porta"_s}, {u"Activo"_s, 2}});
    auto* w = openWindow(0);
    QCOMPARE(w->MSEst->recordCount(), 1);
    QCOMPARE(count(db(), u"Select Count(*) from RondasEstado"_s), 1);
    // Any non-zero flag reads as on.
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstEstado), QStringList{u"LIGADO"_s});
}

// Catches an edit that inserts instead of updating, writes on "Cancelar" or
// the close box, or accepts an address-less warning with sending on.
void TestParametrizRondas::editStateKeepsId_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Gravar") << u"gravar"_s;
    QTest::newRow("Cancelar") << u"cancelar"_s;
    QTest::newRow("close box") << u"close"_s;
    QTest::newRow("refused, then Cancelar") << u"refused"_s;
}

void TestParametrizRondas::editStateKeepsId()
{
    QFETCH(QString, how);
    QVERIFY(start());
    auto* w = openWindow(0);
    w->MSEst->setRecNo(2);
    const int id = w->MSEst->asInteger(u"IdRegRdEst"_s);
    const QStringList before = snapshot(db());
    QString filledWith;
    onNextModal<TFParametrizRdAvisos>([&](TFParametrizRdAvisos* d) {
        filledWith = d->EdAviso->text() + QString::number(d->RGActivo->itemIndex()) +
                     QString::number(d->RGEnvioEMail->itemIndex());
        d->EdAviso->setText(u" Porta aberta "_s);
        d->RGActivo->setItemIndex(1);
        d->RGEnvioEMail->setItemIndex(1);
        d->EdEmailAviso->setText(how == u"refused" ? u""_s : u"seg@ex.pt; chefe@ex.pt"_s);
        if (how == u"gravar") {
            d->BtGravar->click();
        } else if (how == u"cancelar") {
            d->BtCancelar->click();
        } else if (how == u"close") {
            d->close();
        } else {
            d->BtGravar->click();
            QVERIFY(d->isVisible());
            d->BtCancelar->click();
        }
    });
    w->BtAlterarEst->click();
    QCOMPARE(filledWith, u"Reserva00"_s);
    QVERIFY(!QApplication::activeModalWidget());
    if (how != u"gravar") {
        QCOMPARE(snapshot(db()), before);
        if (how == u"refused")
            QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok), u"Introduza email..."_s);
        return;
    }
    QCOMPARE(count(db(), u"Select Count(*) from RondasEstado"_s), 30);
    QSqlQuery q(db().raw());
    QVERIFY(q.exec(
        u"Select Avisos, Activo, EnvioEMail, EmailDeAviso from RondasEstado where IdRegRdEst = %1"_s
            .arg(id)));
    QVERIFY(q.next());
    // Stored exactly as typed, blanks included.
    QCOMPARE(q.value(0).toString(), u" Porta aberta "_s);
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(q.value(2).toInt(), 1);
    QCOMPARE(q.value(3).toString(), u"seg@ex.pt; chefe@ex.pt"_s);
    QCOMPARE(w->MSEst->recNo(), 2);
    QCOMPARE(w->MSEst->asInteger(u"IdRegRdEst"_s), id);
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstEstado).at(2), u"LIGADO"_s);
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstEmailAviso).at(2), u"LIGADO"_s);
    QCOMPARE(column(w->DBGridEst, TFParametrizRondas::EstAvisos).at(2), u" Porta aberta "_s);
}

// Catches a new checkpoint written off or to another installation, an
// alteration that inserts, or trimmed descriptions.
void TestParametrizRondas::checkpointAddAndAlter()
{
    QVERIFY(start());
    auto* w = openWindow(1);
    goToPage(w, 1);
    QCOMPARE(w->MSPR->recordCount(), 0);

    onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
        d->EdDescLocal->setText(u" Portão "_s);
        d->BtGravar->click();
    });
    w->BtInserirPR->click();
    QCOMPARE(count(db(),
                   u"Select Count(*) from RondasPonto where ApIdInstalacao = 2 and Activo = 1 "
                   u"and DescLocal = ' Portão '"_s),
             1);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao), QStringList{u" Portão "_s});
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PREstado), QStringList{u"LIGADO"_s});

    const int id = w->MSPR->asInteger(u"IdReRdPnt"_s);
    onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
        QCOMPARE(d->EdDescLocal->text(), u" Portão "_s);
        QCOMPARE(d->RGActivo->itemIndex(), 1);
        d->EdDescLocal->setText(u"Cave"_s);
        d->RGActivo->setItemIndex(0);
        d->BtGravar->click();
    });
    w->BtAlterarPR->click();
    QCOMPARE(count(db(), u"Select Count(*) from RondasPonto"_s), 1);
    QCOMPARE(count(db(),
                   u"Select Count(*) from RondasPonto where IdReRdPnt = ? and Activo = 0 and "
                   u"DescLocal = 'Cave'"_s,
                   {id}),
             1);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PREstado), QStringList{u"DESLIGADO"_s});

    // An empty description is refused in the dialog; "Cancelar" then writes
    // nothing.
    const QStringList before = snapshot(db());
    onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
        d->BtDescLocal->click();
        d->BtGravar->click();
        d->BtCancelar->click();
    });
    w->BtAlterarPR->click();
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok),
             u"Introduza a descrição do ponto de ronda..."_s);
    QCOMPARE(snapshot(db()), before);
}

// Catches a removal that takes reads and round entries without asking, or that
// changes anything on "Não"; and one that leaves reads or round entries behind,
// touches other checkpoints, or deletes in another order.
void TestParametrizRondas::removeCheckpoint()
{
    QVERIFY(start());
    const int gone = addPoint(db(), 1, u"A Portão"_s);
    const int kept = addPoint(db(), 1, u"B Cave"_s);
    const int r1 = addRound(db(), 1, u"Dia"_s);
    const int r2 = addRound(db(), 1, u"Noite"_s);
    addEntry(db(), 1, r1, gone, 1);
    addEntry(db(), 1, r2, gone, 4);
    addEntry(db(), 1, r1, kept, 2);
    addRead(db(), 1, gone, r1);
    addRead(db(), 1, gone, r2);
    addRead(db(), 1, kept, r1);
    ddl(db(), u"CREATE TABLE DeleteLog (n INTEGER, what VARCHAR(20))"_s);
    for (const QString& t : {u"RondasHistorial"_s, u"RondaPntValid"_s, u"RondasPonto"_s})
        ddl(db(), u"CREATE TRIGGER log_%1 AFTER DELETE ON %1 BEGIN INSERT INTO DeleteLog "
                  u"SELECT Coalesce(Max(n), 0) + 1, '%1' FROM DeleteLog; END"_s.arg(t));

    auto* w = openWindow(0);
    goToPage(w, 1);
    QCOMPARE(w->MSPR->asInteger(u"IdReRdPnt"_s), gone);
    const QStringList before = snapshot(db());
    Dialogs::resetForTest();
    Dialogs::queueAnswer(mrNo);
    w->BtRemoverPR->click();
    const QList<Dialogs::Shown> asked = {
        {Dialogs::Kind::Pergunta,
         u"Remover o ponto «A Portão», as suas 2 leituras e as suas 2 entradas em rondas?"_s}};
    QCOMPARE(Dialogs::shown(), asked);
    QCOMPARE(snapshot(db()), before);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
             (QStringList{u"A Portão"_s, u"B Cave"_s}));

    Dialogs::resetForTest();
    Dialogs::queueAnswer(mrYes);
    w->BtRemoverPR->click();
    QCOMPARE(Dialogs::shown(), asked); // the question, no error
    QCOMPARE(count(db(), u"Select Count(*) from RondasPonto where IdReRdPnt = ?"_s, {gone}), 0);
    QCOMPARE(count(db(), u"Select Count(*) from RondasHistorial where IdRondaPonto = ?"_s, {gone}),
             0);
    QCOMPARE(count(db(), u"Select Count(*) from RondaPntValid where ApPntRonda = ?"_s, {gone}), 0);
    QCOMPARE(count(db(), u"Select Count(*) from RondasHistorial where IdRondaPonto = ?"_s, {kept}),
             1);
    QCOMPARE(count(db(), u"Select Count(*) from RondaPntValid where ApPntRonda = ?"_s, {kept}), 1);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao), QStringList{u"B Cave"_s});

    QSqlQuery q(db().raw());
    QVERIFY(q.exec(u"Select what from DeleteLog order by n"_s));
    QStringList order;
    while (q.next())
        order << q.value(0).toString();
    order.removeDuplicates();
    QCOMPARE(order, (QStringList{u"RondasHistorial"_s, u"RondaPntValid"_s, u"RondasPonto"_s}));
}

// Catches an action on an empty list doing anything but saying so.
void TestParametrizRondas::emptyListsRefuse()
{
    QVERIFY(start());
    auto* w = openWindow(0);
    goToPage(w, 1);
    const std::pair<QAbstractButton*, QString> cases[] = {
        {w->BtAlterarPR, u"Não tem registos para alterar..."_s},
        {w->BtRemoverPR, u"Não tem registos para alterar..."_s},
    };
    for (const auto& [button, text] : cases) {
        Dialogs::resetForTest();
        button->click();
        QCOMPARE(Dialogs::shown(), (QList<Dialogs::Shown>{{Dialogs::Kind::Ok, text}}));
    }
    goToPage(w, 2);
    QVERIFY(w->PainelPnts->isHidden());
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(w->BtAlterarRId),
                                    static_cast<QAbstractButton*>(w->BtRemoverRId)}) {
        Dialogs::resetForTest();
        button->click();
        QCOMPARE(
            Dialogs::shown(),
            (QList<Dialogs::Shown>{{Dialogs::Kind::Ok, u"Não tem registos para alterar..."_s}}));
    }
    // A round without entries: removing an entry has nothing to remove.
    addRound(db(), 1, u"Dia"_s);
    w->BtRefrescarRId->click();
    QVERIFY(!w->PainelPnts->isHidden());
    QCOMPARE(w->LbRondaId->text(), u"Dia"_s);
    Dialogs::resetForTest();
    w->BtApagar->click();
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{{Dialogs::Kind::Ok, u"Não tem registos..."_s}}));
    QCOMPARE(count(db(), u"Select Count(*) from RondaNome"_s), 1);
}

// Catches an inactive checkpoint offered or listed in a round, its entry
// being deleted when it is switched off, or a new position on return.
void TestParametrizRondas::switchedOffCheckpointLeavesRoundLists()
{
    QVERIFY(start());
    const int p1 = addPoint(db(), 1, u"P1"_s);
    const int p2 = addPoint(db(), 1, u"P2"_s);
    const int p3 = addPoint(db(), 1, u"P3"_s);
    const int p4 = addPoint(db(), 1, u"P4"_s);
    const int round = addRound(db(), 1, u"Dia"_s);
    addEntry(db(), 1, round, p1, 3);
    addEntry(db(), 1, round, p2, 1);
    addEntry(db(), 1, round, p3, 2);
    Q_UNUSED(p4);
    auto* w = openWindow(0);
    goToPage(w, 2);
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             (QStringList{u"P2"_s, u"P3"_s, u"P1"_s}));
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao), QStringList{u"P4"_s});

    const auto setActive = [&](int activo) {
        goToPage(w, 1);
        QVERIFY(w->MSPR->locate(u"IdReRdPnt"_s, p2));
        onNextModal<TFParametrizRdPnt>([activo](TFParametrizRdPnt* d) {
            d->RGActivo->setItemIndex(activo);
            d->BtGravar->click();
        });
        w->BtAlterarPR->click();
        goToPage(w, 2);
    };
    setActive(0);
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             (QStringList{u"P3"_s, u"P1"_s}));
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao), QStringList{u"P4"_s});
    QCOMPARE(count(db(), u"Select Count(*) from RondaPntValid where ApPntRonda = ? and IdPos = 1"_s,
                   {p2}),
             1);
    setActive(1);
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             (QStringList{u"P2"_s, u"P3"_s, u"P1"_s}));
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidPos),
             (QStringList{u"1"_s, u"2"_s, u"3"_s}));
}

// Catches page 1 showing page 2's available checkpoints after a visit there,
// or page 0 reloading the states by itself.
void TestParametrizRondas::pageChangesReloadCheckpoints()
{
    QVERIFY(start());
    addPoint(db(), 1, u"Ligado"_s, 1);
    addPoint(db(), 1, u"Desligado"_s, 0);
    addPoint(db(), 2, u"Outra instalação"_s, 1);
    addRound(db(), 1, u"Dia"_s);
    auto* w = openWindow(0);
    goToPage(w, 1);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
             (QStringList{u"Desligado"_s, u"Ligado"_s}));
    goToPage(w, 2);
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao), QStringList{u"Ligado"_s});
    goToPage(w, 1);
    QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
             (QStringList{u"Desligado"_s, u"Ligado"_s}));

    db().exec(u"Update RondasEstado set Avisos = 'Alterado' where ApIdInstalacao = 1"_s);
    goToPage(w, 0);
    QCOMPARE(w->MSEst->asString(u"Avisos"_s), u"Reserva"_s);
    w->BtRefrescarEst->click();
    QCOMPARE(w->MSEst->asString(u"Avisos"_s), u"Alterado"_s);
}

// Catches one letter matching inside names, two letters matching only at
// the start, case or accents mattering, or another installation's rounds.
void TestParametrizRondas::roundNameFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("empty") << u""_s << QStringList{u"Alfa"_s,  u"alvo"_s, u"beta"_s,
                                                   u"Delta"_s, u"ta"_s,   u"Érica"_s};
    QTest::newRow("one letter") << u"a"_s << QStringList{u"Alfa"_s, u"alvo"_s};
    QTest::newRow("one letter, upper") << u"D"_s << QStringList{u"Delta"_s};
    QTest::newRow("two letters") << u"tA"_s << QStringList{u"beta"_s, u"Delta"_s, u"ta"_s};
    QTest::newRow("accented") << u"é"_s << QStringList{u"Érica"_s};
    QTest::newRow("accented inside") << u"RI"_s << QStringList{u"Érica"_s};
    QTest::newRow("no match") << u"zz"_s << QStringList{};
}

void TestParametrizRondas::roundNameFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    QVERIFY(start());
    for (const QString& n : {u"beta"_s, u"Alfa"_s, u"Delta"_s, u"alvo"_s, u"Érica"_s, u"ta"_s})
        addRound(db(), 1, n);
    addRound(db(), 2, u"Alfama"_s);
    auto* w = openWindow(0);
    goToPage(w, 2);
    w->EdProcNomeId->setText(filter);
    w->BtProcuraIdRota->click();
    QCOMPARE(column(w->DBGridAreas, TFParametrizRondas::AreasNomeId), names);
    QCOMPARE(w->PainelPnts->isHidden(), names.isEmpty());
    if (!names.isEmpty())
        QCOMPARE(w->LbRondaId->text(), names.first());
    // The inner button empties the filter and lists everything again.
    w->EdProcNomeId->findChild<QAction*>(u"EdProcNomeIdBtn"_s)->trigger();
    QVERIFY(w->EdProcNomeId->text().isEmpty());
    QCOMPARE(w->MSQNomeRonda->recordCount(), 6);
    // Enter in the field searches as the button does.
    w->EdProcNomeId->setText(filter);
    QTest::keyClick(w->EdProcNomeId, Qt::Key_Return);
    QCOMPARE(column(w->DBGridAreas, TFParametrizRondas::AreasNomeId), names);
}

// Catches the selection not moving on to the next available checkpoint, the
// list not emptying after the last add, or a further add doing anything.
void TestParametrizRondas::addingWalksTheAvailableList()
{
    QVERIFY(start());
    const int a = addPoint(db(), 1, u"A"_s);
    const int b = addPoint(db(), 1, u"B"_s);
    const int c = addPoint(db(), 1, u"C"_s);
    addPoint(db(), 1, u"D desligado"_s, 0);
    const int round = addRound(db(), 1, u"Dia"_s);
    auto* w = openWindow(0);
    goToPage(w, 2);
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao),
             (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    QCOMPARE(w->MSPR->asInteger(u"IdReRdPnt"_s), a);
    w->BtInserirPntRonda->click();
    QCOMPARE(w->MSPR->asInteger(u"IdReRdPnt"_s), b);
    QCOMPARE(w->DBAdvGrid1->currentIndex().row(), 0);
    w->BtInserirPntRonda->click();
    QCOMPARE(w->MSPR->asInteger(u"IdReRdPnt"_s), c);
    w->BtInserirPntRonda->click();
    QCOMPARE(w->MSPR->recordCount(), 0);
    QCOMPARE(w->MSQPntValid->recordCount(), 3);
    QCOMPARE(count(db(),
                   u"Select Count(*) from RondaPntValid where ApNomeId = ? and IdPos = 0 "
                   u"and ApIdInstalacao = 1"_s,
                   {round}),
             3);
    QVERIFY(w->findChildren<TFJanelaAguProcess*>().isEmpty());

    Dialogs::resetForTest();
    w->BtInserirPntRonda->click();
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{{Dialogs::Kind::Ok, u"Não tem registos..."_s}}));
    QCOMPARE(count(db(), u"Select Count(*) from RondaPntValid"_s), 3);

    // Removing an entry gives its checkpoint back to the available list.
    QVERIFY(w->MSQPntValid->locate(u"ApPntRonda"_s, b));
    w->BtApagar->click();
    QCOMPARE(column(w->DBAdvGrid1, TFParametrizRondas::DispDescricao), QStringList{u"B"_s});
    QCOMPARE(count(db(), u"Select Count(*) from RondaPntValid where ApPntRonda = ?"_s, {b}), 0);
    QCOMPARE(count(db(), u"Select Count(*) from RondasPonto where IdReRdPnt = ?"_s, {b}), 1);
}

// Catches a new entry not coming first, a position stored that the column
// cannot hold, or a silent refusal.
void TestParametrizRondas::newEntryFirstAndPosition_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("stored");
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
    const int p1 = addPoint(db(), 1, u"P1"_s);
    const int p2 = addPoint(db(), 1, u"P2"_s);
    const int fresh = addPoint(db(), 1, u"Z novo"_s);
    const int round = addRound(db(), 1, u"Dia"_s);
    addEntry(db(), 1, round, p1, 1);
    addEntry(db(), 1, round, p2, 2);
    auto* w = openWindow(0);
    goToPage(w, 2);
    w->BtInserirPntRonda->click();
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             (QStringList{u"Z novo"_s, u"P1"_s, u"P2"_s}));
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidPos).first(), u"0"_s);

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
    QTest::mouseClick(w->DBAdvGrid2->viewport(), Qt::LeftButton, {},
                      w->DBAdvGrid2->visualRect(cell).center());
    QCOMPARE(shownValue, 0);
    const int inDb =
        count(db(), u"Select IdPos from RondaPntValid where ApPntRonda = ?"_s, {fresh});
    if (!stored) {
        QCOMPARE(inDb, 0);
        QCOMPARE(errors().size(), 1);
        QVERIFY(errors().first().text.contains(QString::number(position)));
        QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidPos).first(), u"0"_s);
        QCOMPARE(w->MSQPntValid->state(), Dataset::State::Browse);
        return;
    }
    QCOMPARE(inDb, position);
    QVERIFY(errors().isEmpty());
    // Not re-sorted until the list is loaded again.
    QCOMPARE(column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao).first(), u"Z novo"_s);
    w->BtRefrescarPntVisitar->click();
    const QStringList order = column(w->DBAdvGrid2, TFParametrizRondas::PntValidDescricao);
    QCOMPARE(order.indexOf(u"Z novo"_s), position < 1 ? 0 : 2);
}

// Catches a time stored as anything but its minutes (0 when empty), a round
// removal that leaves entries or takes reads, and the panel staying up with
// no round left.
void TestParametrizRondas::roundSaveAndRemove()
{
    QVERIFY(start());
    const int p = addPoint(db(), 1, u"P1"_s);
    auto* w = openWindow(0);
    goToPage(w, 2);
    QVERIFY(w->PainelPnts->isHidden());
    QCOMPARE(w->LbRondaId->text(), u"--------"_s);

    onNextModal<TFParametrizNomeRd>([](TFParametrizNomeRd* d) {
        d->EdNomeId->setText(u"Noite"_s);
        d->BtGravar->click();
    });
    w->BtInserirRId->click();
    QCOMPARE(
        count(db(), u"Select Tempo from RondaNome where NomeId = 'Noite' and ApIdInstalacao = 1"_s),
        0);
    QVERIFY(!db().exec(u"Select Tempo from RondaNome where NomeId = 'Noite'"_s).isNull());
    QVERIFY(!w->PainelPnts->isHidden());
    QCOMPARE(w->LbRondaId->text(), u"Noite"_s);

    onNextModal<TFParametrizNomeRd>([](TFParametrizNomeRd* d) {
        QCOMPARE(d->EdTempo->text(), u"0"_s);
        d->EdTempo->setText(u"45"_s);
        d->EdNomeId->setText(u"Noite longa"_s);
        d->BtGravar->click();
    });
    w->BtAlterarRId->click();
    QCOMPARE(count(db(), u"Select Count(*) from RondaNome"_s), 1);
    QCOMPARE(count(db(), u"Select Tempo from RondaNome where NomeId = 'Noite longa'"_s), 45);
    QCOMPARE(column(w->DBGridAreas, TFParametrizRondas::AreasTempo), QStringList{u"45"_s});

    const int round = w->MSQNomeRonda->asInteger(u"IdRegRdNome"_s);
    w->BtInserirPntRonda->click();
    addRead(db(), 1, p, round);
    const QStringList before = snapshot(db());
    Dialogs::resetForTest();
    Dialogs::queueAnswer(mrNo);
    w->BtRemoverRId->click();
    const QList<Dialogs::Shown> asked = {
        {Dialogs::Kind::Pergunta, u"Remover a ronda «Noite longa» e o seu ponto a visitar? A sua "
                                  u"leitura fica no histórico."_s}};
    QCOMPARE(Dialogs::shown(), asked);
    QCOMPARE(snapshot(db()), before);
    Dialogs::resetForTest();
    Dialogs::queueAnswer(mrYes);
    w->BtRemoverRId->click();
    QCOMPARE(Dialogs::shown(), asked);
    QCOMPARE(count(db(), u"Select Count(*) from RondaNome"_s), 0);
    QCOMPARE(count(db(), u"Select Count(*) from RondaPntValid"_s), 0);
    QCOMPARE(count(db(), u"Select Count(*) from RondasHistorial where ApRondaNome = ?"_s, {round}),
             1);
    QCOMPARE(count(db(), u"Select Count(*) from RondasPonto"_s), 1);
    QVERIFY(w->PainelPnts->isHidden());
}

// Catches a window that follows the main window's later selection, or
// writes to another window's installation.
void TestParametrizRondas::twoWindowsTwoInstallations()
{
    QVERIFY(start());
    auto* norte = openWindow(0);
    auto* sul = openWindow(1);
    QCOMPARE(norte->LbInstalacao->text(), u"Norte"_s);
    QCOMPARE(sul->LbInstalacao->text(), u"Sul"_s);
    QCOMPARE(count(db(), u"Select Count(*) from RondasEstado where ApIdInstalacao = 1"_s), 30);
    QCOMPARE(count(db(), u"Select Count(*) from RondasEstado where ApIdInstalacao = 2"_s), 30);

    for (auto* w : {norte, sul}) {
        goToPage(w, 1);
        const QString name = w->LbInstalacao->text();
        onNextModal<TFParametrizRdPnt>([name](TFParametrizRdPnt* d) {
            QCOMPARE(d->LbInstalacao->text(), name);
            d->EdDescLocal->setText(u"Ponto "_s + name);
            d->BtGravar->click();
        });
        w->BtInserirPR->click();
        goToPage(w, 2);
        onNextModal<TFParametrizNomeRd>([name](TFParametrizNomeRd* d) {
            d->EdNomeId->setText(u"Ronda "_s + name);
            d->BtGravar->click();
        });
        w->BtInserirRId->click();
        w->BtInserirPntRonda->click();
    }
    for (const auto& [inst, name] : {std::pair{1, u"Norte"_s}, std::pair{2, u"Sul"_s}}) {
        QCOMPARE(
            count(db(),
                  u"Select Count(*) from RondasPonto where ApIdInstalacao = ? and DescLocal = ?"_s,
                  {inst, u"Ponto "_s + name}),
            1);
        QCOMPARE(count(db(),
                       u"Select Count(*) from RondaNome where ApIdInstalacao = ? and NomeId = ?"_s,
                       {inst, u"Ronda "_s + name}),
                 1);
        QCOMPARE(
            count(db(), u"Select Count(*) from RondaPntValid where ApIdInstalacao = ?"_s, {inst}),
            1);
    }
    QCOMPARE(column(norte->DBGridAreas, TFParametrizRondas::AreasNomeId),
             QStringList{u"Ronda Norte"_s});
    QCOMPARE(column(norte->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             QStringList{u"Ponto Norte"_s});
    QCOMPARE(column(sul->DBAdvGrid2, TFParametrizRondas::PntValidDescricao),
             QStringList{u"Ponto Sul"_s});
}

// Catches a multi-statement change that keeps its first statements when a
// later one fails, a write failure that goes unreported or leaves the
// window stuck (wait window up, data set mid-edit).
void TestParametrizRondas::failureLeavesDatabaseAsBefore_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("operation");
    for (const QString& backend : {u"sqlite"_s, u"pg"_s})
        for (const QString& op : {u"seed"_s, u"checkpoint"_s, u"round"_s, u"entry"_s, u"save"_s})
            QTest::addRow("%s %s", qPrintable(backend), qPrintable(op)) << backend << op;
}

void TestParametrizRondas::failureLeavesDatabaseAsBefore()
{
    QFETCH(QString, backend);
    QFETCH(QString, operation);
    if (!start(backend))
        QSKIP("no PostgreSQL test server (RONDAS_PG_HOST)");
    const int p1 = addPoint(db(), 1, u"P1"_s);
    const int p2 = addPoint(db(), 1, u"P2"_s);
    const int round = addRound(db(), 1, u"Dia"_s);
    addEntry(db(), 1, round, p1, 1);
    addRead(db(), 1, p1, round);
    addRead(db(), 1, p2, round);

    QString table;
    QString event;
    QString when;
    if (operation == u"seed") {
        // The twentieth insert fails.
        table = u"RondasEstado"_s;
        event = u"INSERT"_s;
        when =
            u"(SELECT Count(*) FROM RondasEstado WHERE ApIdInstalacao = NEW.ApIdInstalacao) >= 19"_s;
    } else if (operation == u"checkpoint") {
        table = u"RondaPntValid"_s; // the second of three statements
        event = u"DELETE"_s;
    } else if (operation == u"round") {
        table = u"RondaNome"_s; // after the entries are gone
        event = u"DELETE"_s;
    } else if (operation == u"entry") {
        table = u"RondaPntValid"_s;
        event = u"INSERT"_s;
    } else {
        table = u"RondasPonto"_s;
        event = u"UPDATE"_s;
    }
    if (operation != u"seed")
        db().insert(u"RondasEstado"_s, {{u"ApIdInstalacao"_s, 1}, {u"Avisos"_s, u"Porta"_s}});
    refuse(db(), table, event, when);
    const QStringList baseline = snapshot(db());
    Dialogs::resetForTest();

    TFParametrizRondas* w = openWindow(0);
    QVERIFY(w);
    if (operation == u"checkpoint") {
        goToPage(w, 1);
        QVERIFY(w->MSPR->locate(u"IdReRdPnt"_s, p1));
        Dialogs::queueAnswer(mrYes);
        w->BtRemoverPR->click();
    } else if (operation == u"round") {
        goToPage(w, 2);
        Dialogs::queueAnswer(mrYes);
        w->BtRemoverRId->click();
    } else if (operation == u"entry") {
        goToPage(w, 2);
        w->BtInserirPntRonda->click();
    } else if (operation == u"save") {
        goToPage(w, 1);
        onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
            d->EdDescLocal->setText(u"Outro"_s);
            d->BtGravar->click();
        });
        w->BtAlterarPR->click();
    }

    QCOMPARE(errors().size(), 1);
    QVERIFY2(errors().first().text.contains(kRefused), qPrintable(errors().first().text));
    QCOMPARE(snapshot(db()), baseline);
    QVERIFY(w->findChildren<TFJanelaAguProcess*>().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());

    // The window shows what is stored and works once the cause is gone.
    allow(db(), table);
    Dialogs::resetForTest();
    if (operation == u"seed") {
        QCOMPARE(w->MSEst->recordCount(), 0);
        auto* next = openWindow(0);
        QCOMPARE(next->MSEst->recordCount(), 30);
        QCOMPARE(count(db(), u"Select Count(*) from RondasEstado where ApIdInstalacao = 1"_s), 30);
    } else if (operation == u"checkpoint") {
        QCOMPARE(w->MSPR->recordCount(), 2);
        QVERIFY(w->MSPR->locate(u"IdReRdPnt"_s, p1));
        Dialogs::queueAnswer(mrYes);
        w->BtRemoverPR->click();
        QCOMPARE(count(db(), u"Select Count(*) from RondasPonto where IdReRdPnt = ?"_s, {p1}), 0);
        QCOMPARE(count(db(), u"Select Count(*) from RondasHistorial"_s), 1);
    } else if (operation == u"round") {
        QCOMPARE(w->MSQNomeRonda->recordCount(), 1);
        QVERIFY(!w->PainelPnts->isHidden());
        QCOMPARE(w->MSQPntValid->recordCount(), 1);
        Dialogs::queueAnswer(mrYes);
        w->BtRemoverRId->click();
        QCOMPARE(count(db(), u"Select Count(*) from RondaNome"_s), 0);
        QVERIFY(w->PainelPnts->isHidden());
    } else if (operation == u"entry") {
        QVERIFY(w->MSInsAlt->state() != Dataset::State::Insert);
        w->BtInserirPntRonda->click();
        QCOMPARE(count(db(), u"Select Count(*) from RondaPntValid"_s), 2);
    } else {
        QCOMPARE(w->MSPR->state(), Dataset::State::Browse);
        QCOMPARE(column(w->DBGridPR, TFParametrizRondas::PRDescricao),
                 (QStringList{u"P1"_s, u"P2"_s}));
        onNextModal<TFParametrizRdPnt>([](TFParametrizRdPnt* d) {
            d->EdDescLocal->setText(u"Outro"_s);
            d->BtGravar->click();
        });
        w->BtAlterarPR->click();
        QCOMPARE(count(db(), u"Select Count(*) from RondasPonto where DescLocal = 'Outro'"_s), 1);
    }
    QVERIFY(errors().isEmpty());
}

QTEST_MAIN(TestParametrizRondas)
#include "tst_parametrizrondas.moc"
