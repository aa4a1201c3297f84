/*
 * Runs the round configuration window of the selected installation on three tabs: warning states,
 * checkpoints, and rounds with their checkpoint lists. Five Datasets share the session's
 * connection. MSPR feeds two grids: it lists every checkpoint on the second tab and only those not
 * in the current round on the third. Moving to the second or third tab reloads that tab, and
 * moving through the rounds reloads the right-hand panel. Edits open a modal editor through
 * runEditor, are written by a store, and then the affected Dataset is reopened or updated in
 * place.
 */
#include "config/TFParametrizRondas.h"

#include "config/CheckpointStore.h"
#include "config/ConfigRules.h"
#include "config/RoundStore.h"
#include "config/TFParametrizNomeRd.h"
#include "config/TFParametrizRdAvisos.h"
#include "config/TFParametrizRdPnt.h"
#include "config/TFPosPnt.h"
#include "config/WarningStateStore.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "monitoring/FilterPattern.h"
#include "session/Session.h"
#include "widgets/Controls.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/dialogs/ModalResult.h"
#include "widgets/dialogs/ProcessWindows.h"
#include "widgets/dialogs/TFJanelaAguProcess.h"
#include "widgets/dialogs/TFJanelaCancelarProcesso.h"
#include "widgets/GridFit.h"
#include "widgets/Pictures.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shown when alter or remove is asked of a list that is closed or empty.
const QString kNoRowsToAlter = QStringLiteral("Não tem registos para alterar...");
// Shown when there is no row to take a checkpoint from, or to take one out of.
const QString kNoRows = QStringLiteral("Não tem registos...");

// Creates an editor for one use, fills it, shows it modally and frees it
// whatever the result; `onYes` runs only on "Gravar" (6).
template <typename Dialog, typename Make, typename Fill, typename OnYes>
void runEditor(Make make, Fill fill, OnYes onYes)
{
    // The QPointer becomes null if the dialog is destroyed while exec runs; the guard then deletes
    // nothing, and onYes is skipped.
    QPointer<Dialog> dialog = make();
    // The guard runs on every exit, including an exception from fill or onYes, so the dialog is
    // freed before the call returns.
    const auto cleanup = qScopeGuard([&dialog] { delete dialog.data(); });
    fill(*dialog);
    const int result = dialog->exec();
    // Cancelar (7), the close box and Escape (2) all end here with nothing written.
    if (!dialog || result != mrYes)
        return;
    onYes(*dialog);
}

// A filter field with the button inside it that empties it.
QLineEdit* filterField(const QString& name, int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setPlaceholderText(QStringLiteral("???"));
    // The action is named name + "Btn", and the rounds page finds it by that name with findChild
    // to connect its clear handler, so both sides must change together.
    kit::clearAction(edit, name + QStringLiteral("Btn"), QStringLiteral("\u232B"));
    return edit;
}

// "a sua leitura" / "as suas 722 leituras"
QString theirCount(int n, const QString& one, const QString& many)
{
    // Only 1 takes the singular form; callers pass only positive counts.
    return n == 1 ? QStringLiteral("a sua ") + one : QStringLiteral("as suas %1 ").arg(n) + many;
}

// Removals that take rows with them ask first; only "Sim" goes on.
bool confirmRemoval(const QString& question)
{
    // Any result other than Sim cancels the removal, including closing the question.
    return Dialogs::pergunta({question}) == mrYes;
}

} // namespace

TFParametrizRondas::TFParametrizRondas(Session& session, QWidget* parent)
    : ChildWindow(session, parent)
{
    setObjectName(QStringLiteral("TFParametrizRondas"));
    setWindowTitle(QStringLiteral("Parametrização rondas"));

    // The datasets use the same session connection that the stores receive through connection().
    Connection* link = &session.connection();
    MSEst = new Dataset(link, this);
    MSEst->setObjectName(QStringLiteral("MSEst"));
    // These columns are computed per row from the stored flags. The grids show LIGADO/DESLIGADO,
    // while the editors still read the numeric Activo and EnvioEMail.
    MSEst->addCalcField(QStringLiteral("AuxActivo"));
    MSEst->addCalcField(QStringLiteral("AuxEnvioEmail"));
    MSEst->setOnCalcFields([](Dataset& ds) {
        ds.setCalcValue(QStringLiteral("AuxActivo"),
                        ConfigRules::flagText(ds.value(QStringLiteral("Activo"))));
        ds.setCalcValue(QStringLiteral("AuxEnvioEmail"),
                        ConfigRules::flagText(ds.value(QStringLiteral("EnvioEMail"))));
    });
    MSPR = new Dataset(link, this);
    MSPR->setObjectName(QStringLiteral("MSPR"));
    MSPR->addCalcField(QStringLiteral("AuxActivo"));
    MSPR->setOnCalcFields([](Dataset& ds) {
        ds.setCalcValue(QStringLiteral("AuxActivo"),
                        ConfigRules::flagText(ds.value(QStringLiteral("Activo"))));
    });
    MSQNomeRonda = new Dataset(link, this);
    MSQNomeRonda->setObjectName(QStringLiteral("MSQNomeRonda"));
    // The after-scroll event may come from a click in the grid: it is an
    // event handler of its own.
    MSQNomeRonda->setAfterScroll([this] { guarded(this, [this] { MSQNomeRondaAfterScroll(); }); });
    MSQPntValid = new Dataset(link, this);
    MSQPntValid->setObjectName(QStringLiteral("MSQPntValid"));
    MSInsAlt = new Dataset(link, this);
    MSInsAlt->setObjectName(QStringLiteral("MSInsAlt"));

    buildUi();
    // This must come after buildUi, which creates the two labels it fills.
    takeInstallation(LbInstalacao, LbGrupo);

    // A failure here is shown and the window still opens: the user can close
    // it, or refresh once the cause is gone.
    guarded([this] {
        LoadWarningStates();
        // An installation with no warning states has them seeded through WarningStateStore, and
        // the list is then opened again so the new rows show.
        if (MSEst->isEmpty()) {
            SeedWarningStates();
            LoadWarningStates();
        }
    });
}

TFParametrizRondas::~TFParametrizRondas() = default;

Connection& TFParametrizRondas::connection() const
{
    return session().connection();
}

// ---------------------------------------------------------------- layout

QTableView* TFParametrizRondas::makeGrid(const QString& name, const QString& sourceName,
                                         Dataset* dataset, const QList<ColumnSpec>& columns,
                                         QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    auto* model = new DatasetModel(dataset, columns, view);
    model->setObjectName(sourceName);
    view->setModel(model);
    kit::setUpGrid(view, columns);
    // DBAdvGrid2 turns this off again so that its description column stretches instead.
    view->horizontalHeader()->setStretchLastSection(true);
    model->attachSelectionModel(view->selectionModel());
    return view;
}

void TFParametrizRondas::buildUi()
{
    auto* root = new QVBoxLayout(this);

    const TopPanel topPanel = makeTopPanel(NameEmphasis::Bold);
    PainelCima = topPanel.PainelCima;
    LbGrupo = topPanel.LbGrupo;
    LbInstalacao = topPanel.LbInstalacao;
    BtPainelCancelar = topPanel.BtPainelCancelar;
    BtFechar = topPanel.BtFechar;
    root->addWidget(PainelCima);

    Pagina = new QTabWidget(this);
    Pagina->setObjectName(QStringLiteral("Pagina"));
    // This tab order gives the indexes 1 and 2 on which PaginaChanging reloads.
    Pagina->addTab(buildStatesPage(), QStringLiteral("Eventos "));
    Pagina->addTab(buildCheckpointsPage(), QStringLiteral("Pontos de checagem"));
    Pagina->addTab(buildRoundsPage(), QStringLiteral("Definição de rotas"));
    Pagina->setCurrentIndex(0);
    root->addWidget(Pagina, 1);

    connect(Pagina, &QTabWidget::currentChanged, this, [this](int index) {
        // currentChanged passes only the new index, so m_page keeps the previous one. The allow
        // flag is not read afterwards, because the tab has already changed when this runs.
        const int from = std::exchange(m_page, index);
        guarded(this, [&] {
            bool allow = true;
            PaginaChanging(from, index, allow);
        });
    });
    // The panel's cancel button and the close button both just close the window.
    connect(BtPainelCancelar, &QPushButton::clicked, this, &TFParametrizRondas::BtFecharClick);
    connect(BtFechar, &QToolButton::clicked, this, &TFParametrizRondas::BtFecharClick);
}

QWidget* TFParametrizRondas::buildStatesPage()
{
    PaginaParRondas = new QWidget;
    PaginaParRondas->setObjectName(QStringLiteral("PaginaParRondas"));
    auto* layout = new QVBoxLayout(PaginaParRondas);
    LbAvisos = new QLabel(
        QStringLiteral("Definição de tipos de problemas detetados na ronda + avisos para..."),
        PaginaParRondas);
    LbAvisos->setObjectName(QStringLiteral("LbAvisos"));
    layout->addWidget(LbAvisos);

    const Qt::Alignment centre = Qt::AlignCenter;
    DBGridEst = makeGrid(
        QStringLiteral("DBGridEst"), QStringLiteral("DSQueryEst"), MSEst,
        {ColumnSpec({}, {}, 14), ColumnSpec(QStringLiteral("IdRegRdEst"), QStringLiteral("id"), 60),
         ColumnSpec(QStringLiteral("AuxActivo"), QStringLiteral("estado"), 90, centre),
         ColumnSpec(QStringLiteral("Avisos"), QStringLiteral("avisos"), 240),
         ColumnSpec(QStringLiteral("AuxEnvioEmail"), QStringLiteral("email de aviso"), 100, centre),
         ColumnSpec(QStringLiteral("EmailDeAviso"), QStringLiteral("email para..."), 300)},
        PaginaParRondas);
    layout->addWidget(DBGridEst, 1);

    auto* buttons = new QHBoxLayout;
    kit::navigationBar(
        PaginaParRondas, buttons,
        {&BtPrimeiroRegEst, &BtAnteriorEst, &BtSeguinteEst, &BtUltimoEst, &BtRefrescarEst},
        {QStringLiteral("BtPrimeiroRegEst"), QStringLiteral("BtAnteriorEst"),
         QStringLiteral("BtSeguinteEst"), QStringLiteral("BtUltimoEst"),
         QStringLiteral("BtRefrescarEst")},
        kit::colour::blue, kit::kSmallIconSize);
    BtAlterarEst = kit::textButton(PaginaParRondas, QStringLiteral("BtAlterarEst"),
                                   QStringLiteral("alterar/visualizar"));
    buttons->addSpacing(20);
    buttons->addWidget(BtAlterarEst);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(BtPrimeiroRegEst, &QToolButton::clicked, MSEst, &Dataset::first);
    connect(BtAnteriorEst, &QToolButton::clicked, MSEst, &Dataset::prior);
    connect(BtSeguinteEst, &QToolButton::clicked, MSEst, &Dataset::next);
    connect(BtUltimoEst, &QToolButton::clicked, MSEst, &Dataset::last);
    // Refresh re-reads the open query. If the constructor's load failed and left MSEst closed, the
    // list is opened instead.
    connectGuarded(BtRefrescarEst, &QToolButton::clicked, this, [this] {
        if (MSEst->isOpen())
            MSEst->refresh();
        else
            LoadWarningStates();
    });
    connectGuarded(BtAlterarEst, &QPushButton::clicked, this,
                   &TFParametrizRondas::BtAlterarEstClick);
    // Double-clicking a row does the same as the alter button.
    connectGuarded(DBGridEst, &QTableView::doubleClicked, this,
                   &TFParametrizRondas::BtAlterarEstClick);
    return PaginaParRondas;
}

QWidget* TFParametrizRondas::buildCheckpointsPage()
{
    PaginaRondas = new QWidget;
    PaginaRondas->setObjectName(QStringLiteral("PaginaRondas"));
    auto* layout = new QVBoxLayout(PaginaRondas);
    LbPRonda = new QLabel(QStringLiteral("pontos de checagem"), PaginaRondas);
    LbPRonda->setObjectName(QStringLiteral("LbPRonda"));
    layout->addWidget(LbPRonda);

    DBGridPR = makeGrid(
        QStringLiteral("DBGridPR"), QStringLiteral("DSPR"), MSPR,
        {ColumnSpec({}, {}, 14), ColumnSpec(QStringLiteral("IdReRdPnt"), QStringLiteral("id"), 60),
         ColumnSpec(QStringLiteral("AuxActivo"), QStringLiteral("estado"), 90, Qt::AlignCenter),
         ColumnSpec(QStringLiteral("DescLocal"),
                    QStringLiteral("descrição do ponto de ronda a validar"), 300)},
        PaginaRondas);
    layout->addWidget(DBGridPR, 1);

    auto* buttons = new QHBoxLayout;
    kit::navigationBar(
        PaginaRondas, buttons,
        {&BtPrimeiroRegPR, &BtAnteriorPR, &BtSeguintePR, &BtUltimoPR, &BtRefrescarPR},
        {QStringLiteral("BtPrimeiroRegPR"), QStringLiteral("BtAnteriorPR"),
         QStringLiteral("BtSeguintePR"), QStringLiteral("BtUltimoPR"),
         QStringLiteral("BtRefrescarPR")},
        kit::colour::blue, kit::kSmallIconSize);
    BtInserirPR =
        kit::textButton(PaginaRondas, QStringLiteral("BtInserirPR"), QStringLiteral("inserir"));
    BtAlterarPR = kit::textButton(PaginaRondas, QStringLiteral("BtAlterarPR"),
                                  QStringLiteral("alterar/visualizar"));
    BtRemoverPR =
        kit::textButton(PaginaRondas, QStringLiteral("BtRemoverPR"), QStringLiteral("remover"));
    buttons->addSpacing(20);
    buttons->addWidget(BtInserirPR);
    buttons->addWidget(BtAlterarPR);
    buttons->addWidget(BtRemoverPR);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(BtPrimeiroRegPR, &QToolButton::clicked, MSPR, &Dataset::first);
    connect(BtAnteriorPR, &QToolButton::clicked, MSPR, &Dataset::prior);
    connect(BtSeguintePR, &QToolButton::clicked, MSPR, &Dataset::next);
    connect(BtUltimoPR, &QToolButton::clicked, MSPR, &Dataset::last);
    // MSPR may still hold the rounds tab's query, but moving to this tab reloads the full list
    // through PaginaChanging first. Before any load, refresh does nothing.
    connectGuarded(BtRefrescarPR, &QToolButton::clicked, this, [this] {
        if (MSPR->isOpen())
            MSPR->refresh();
    });
    connectGuarded(BtInserirPR, &QPushButton::clicked, this, &TFParametrizRondas::BtInserirPRClick);
    connectGuarded(BtAlterarPR, &QPushButton::clicked, this, &TFParametrizRondas::BtAlterarPRClick);
    connectGuarded(DBGridPR, &QTableView::doubleClicked, this,
                   &TFParametrizRondas::BtAlterarPRClick);
    connectGuarded(BtRemoverPR, &QPushButton::clicked, this, &TFParametrizRondas::BtRemoverPRClick);
    return PaginaRondas;
}

QWidget* TFParametrizRondas::buildRoundsPage()
{
    AdvSmoothTabPage1 = new QWidget;
    AdvSmoothTabPage1->setObjectName(QStringLiteral("AdvSmoothTabPage1"));
    auto* layout = new QHBoxLayout(AdvSmoothTabPage1);

    // Left: the rounds with their name filter.
    auto* left = new QVBoxLayout;
    LbAreas = new QLabel(QStringLiteral("rotas"), AdvSmoothTabPage1);
    LbAreas->setObjectName(QStringLiteral("LbAreas"));
    left->addWidget(LbAreas);
    auto* filterRow = new QHBoxLayout;
    // The filter allows up to 60 characters.
    EdProcNomeId = filterField(QStringLiteral("EdProcNomeId"), 60, AdvSmoothTabPage1);
    BtProcuraIdRota =
        kit::iconButton(AdvSmoothTabPage1, QStringLiteral("BtProcuraIdRota"),
                        {QStringLiteral("edit-find"), kit::colour::blue, QStringLiteral("\u2026")},
                        QStringLiteral("procurar"), kit::kSmallIconSize);
    filterRow->addWidget(EdProcNomeId);
    filterRow->addWidget(BtProcuraIdRota);
    left->addLayout(filterRow);
    DBGridAreas = makeGrid(
        QStringLiteral("DBGridAreas"), QStringLiteral("DSNomeRonda"), MSQNomeRonda,
        {ColumnSpec({}, {}, 14),
         ColumnSpec(QStringLiteral("NomeId"), QStringLiteral("identificação da rota"), 220),
         ColumnSpec(QStringLiteral("Tempo"), QStringLiteral("tp (min)"), 70,
                    Qt::AlignRight | Qt::AlignVCenter)},
        AdvSmoothTabPage1);
    left->addWidget(DBGridAreas, 1);
    auto* roundButtons = new QHBoxLayout;
    BtInserirRId = kit::textButton(AdvSmoothTabPage1, QStringLiteral("BtInserirRId"),
                                   QStringLiteral("inserir"));
    BtAlterarRId = kit::textButton(AdvSmoothTabPage1, QStringLiteral("BtAlterarRId"),
                                   QStringLiteral("alterar/visualizar"));
    BtRemoverRId = kit::textButton(AdvSmoothTabPage1, QStringLiteral("BtRemoverRId"),
                                   QStringLiteral("remover"));
    roundButtons->addWidget(BtInserirRId);
    roundButtons->addWidget(BtAlterarRId);
    roundButtons->addWidget(BtRemoverRId);
    roundButtons->addStretch();
    left->addLayout(roundButtons);
    auto* nav = new QHBoxLayout;
    kit::navigationBar(
        AdvSmoothTabPage1, nav,
        {&BtPrimeiroRegRId, &BtAnteriorRId, &BtSeguinteRId, &BtUltimoRId, &BtRefrescarRId},
        {QStringLiteral("BtPrimeiroRegRId"), QStringLiteral("BtAnteriorRId"),
         QStringLiteral("BtSeguinteRId"), QStringLiteral("BtUltimoRId"),
         QStringLiteral("BtRefrescarRId")},
        kit::colour::blue, kit::kSmallIconSize);
    nav->addStretch();
    left->addLayout(nav);
    layout->addLayout(left, 2);

    // Right: the panel of the selected round.
    PainelPnts = new QFrame(AdvSmoothTabPage1);
    PainelPnts->setObjectName(QStringLiteral("PainelPnts"));
    PainelPnts->setFrameShape(QFrame::StyledPanel);
    PainelPnts->hide();
    auto* panel = new QHBoxLayout(PainelPnts);

    auto* available = new QVBoxLayout;
    Label1 = new QLabel(QStringLiteral("pnt(s) de ronda disponíveis"), PainelPnts);
    Label1->setObjectName(QStringLiteral("Label1"));
    available->addWidget(Label1);
    auto* descRow = new QHBoxLayout;
    EdPntRDDescLocProc = filterField(QStringLiteral("EdPntRDDescLocProc"), 30, PainelPnts);
    BtProcuraPntRdDisp =
        kit::iconButton(PainelPnts, QStringLiteral("BtProcuraPntRdDisp"),
                        {QStringLiteral("edit-find"), kit::colour::blue, QStringLiteral("\u2026")},
                        QStringLiteral("procurar"), kit::kSmallIconSize);
    descRow->addWidget(EdPntRDDescLocProc);
    descRow->addWidget(BtProcuraPntRdDisp);
    available->addLayout(descRow);
    // This grid shares MSPR with the checkpoints tab grid. On this tab it is reopened on the
    // current round's available checkpoints only.
    DBAdvGrid1 = makeGrid(
        QStringLiteral("DBAdvGrid1"), QStringLiteral("DSPR"), MSPR,
        {ColumnSpec({}, {}, 14), ColumnSpec(QStringLiteral("IdReRdPnt"), QStringLiteral("pnt"), 50),
         ColumnSpec(QStringLiteral("DescLocal"), QStringLiteral("descrição"), 220)},
        PainelPnts);
    available->addWidget(DBAdvGrid1, 1);
    panel->addLayout(available, 1);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    BtInserirPntRonda =
        kit::iconButton(PainelPnts, QStringLiteral("BtInserirPntRonda"),
                        {QStringLiteral("go-next"), kit::colour::green, QStringLiteral("\u25B6")},
                        QStringLiteral("adicionar à ronda"), kit::kSmallIconSize);
    BtApagar =
        kit::iconButton(PainelPnts, QStringLiteral("BtApagar"),
                        {QStringLiteral("go-previous"), kit::colour::red, QStringLiteral("\u25C0")},
                        QStringLiteral("retirar da ronda"), kit::kSmallIconSize);
    BtRefrescarPntVisitar = kit::iconButton(
        PainelPnts, QStringLiteral("BtRefrescarPntVisitar"),
        {QStringLiteral("view-refresh"), kit::colour::green, QStringLiteral("\u21BB")},
        QStringLiteral("refrescar"), kit::kSmallIconSize);
    middle->addWidget(BtInserirPntRonda);
    middle->addWidget(BtApagar);
    middle->addWidget(BtRefrescarPntVisitar);
    middle->addStretch();
    panel->addLayout(middle);

    auto* visit = new QVBoxLayout;
    auto* visitHead = new QHBoxLayout;
    LbPntRonda = new QLabel(QStringLiteral("pontos a visitar..."), PainelPnts);
    LbPntRonda->setObjectName(QStringLiteral("LbPntRonda"));
    // The placeholder shows until a round is loaded; LoadAvailableCheckpoints then replaces it
    // with the round's name.
    LbRondaId = new QLabel(QStringLiteral("--------"), PainelPnts);
    LbRondaId->setObjectName(QStringLiteral("LbRondaId"));
    QFont bold = LbRondaId->font();
    bold.setBold(true);
    LbRondaId->setFont(bold);
    visitHead->addWidget(LbPntRonda);
    visitHead->addWidget(LbRondaId);
    visitHead->addStretch();
    visit->addLayout(visitHead);
    DBAdvGrid2 =
        makeGrid(QStringLiteral("DBAdvGrid2"), QStringLiteral("DSPntValid"), MSQPntValid,
                 {ColumnSpec({}, {}, 14),
                  ColumnSpec(QStringLiteral("ApPntRonda"), QStringLiteral("pnt"), 50),
                  ColumnSpec(QStringLiteral("DescLocal"), QStringLiteral("descrição"), 160),
                  ColumnSpec(QStringLiteral("IdPos"), QStringLiteral("Pos"), 50,
                             Qt::AlignRight | Qt::AlignVCenter)},
                 PainelPnts);
    // The descriptions take the room the grid has; the position stays at the end.
    DBAdvGrid2->horizontalHeader()->setStretchLastSection(false);
    // PntValidDescricao must be the index of the description column in the list above, just as
    // PntValidPos must be the index of IdPos for DBAdvGrid2ClickCell. Otherwise the wrong column
    // stretches or opens the editor.
    DBAdvGrid2->horizontalHeader()->setSectionResizeMode(PntValidDescricao, QHeaderView::Stretch);
    visit->addWidget(DBAdvGrid2, 1);
    panel->addLayout(visit, 1);
    layout->addWidget(PainelPnts, 3);

    connect(BtPrimeiroRegRId, &QToolButton::clicked, MSQNomeRonda, &Dataset::first);
    connect(BtAnteriorRId, &QToolButton::clicked, MSQNomeRonda, &Dataset::prior);
    connect(BtSeguinteRId, &QToolButton::clicked, MSQNomeRonda, &Dataset::next);
    connect(BtUltimoRId, &QToolButton::clicked, MSQNomeRonda, &Dataset::last);
    connectGuarded(BtRefrescarRId, &QToolButton::clicked, this, &TFParametrizRondas::LoadRounds);
    // The refresh button and the search button both rerun the list with the current filter text.
    connectGuarded(BtProcuraIdRota, &QToolButton::clicked, this, &TFParametrizRondas::LoadRounds);
    // Enter in a filter field searches, as its search button does.
    connectGuarded(EdProcNomeId, &QLineEdit::returnPressed, this, &TFParametrizRondas::LoadRounds);
    connectGuarded(EdProcNomeId->findChild<QAction*>(QStringLiteral("EdProcNomeIdBtn")),
                   &QAction::triggered, this, &TFParametrizRondas::EdProcNomeIdClickBtn);
    connectGuarded(BtInserirRId, &QPushButton::clicked, this,
                   &TFParametrizRondas::BtInserirRIdClick);
    connectGuarded(BtAlterarRId, &QPushButton::clicked, this,
                   &TFParametrizRondas::BtAlterarRIdClick);
    connectGuarded(DBGridAreas, &QTableView::doubleClicked, this,
                   &TFParametrizRondas::BtAlterarRIdClick);
    connectGuarded(BtRemoverRId, &QPushButton::clicked, this,
                   &TFParametrizRondas::BtRemoverRIdClick);

    // This runs only with a current round, because both the available list and the round's list
    // read that round's id.
    const auto reloadAvailable = [this] {
        if (MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty())
            LoadAvailableCheckpoints();
    };
    connectGuarded(BtProcuraPntRdDisp, &QToolButton::clicked, this, reloadAvailable);
    connectGuarded(EdPntRDDescLocProc, &QLineEdit::returnPressed, this, reloadAvailable);
    connectGuarded(EdPntRDDescLocProc->findChild<QAction*>(QStringLiteral("EdPntRDDescLocProcBtn")),
                   &QAction::triggered, this, &TFParametrizRondas::EdPntRDDescLocProcClickBtn);
    connectGuarded(BtInserirPntRonda, &QToolButton::clicked, this,
                   &TFParametrizRondas::BtInserirPntRondaClick);
    connectGuarded(DBAdvGrid1, &QTableView::doubleClicked, this,
                   &TFParametrizRondas::BtInserirPntRondaClick);
    connectGuarded(BtApagar, &QToolButton::clicked, this, &TFParametrizRondas::BtApagarClick);
    connectGuarded(DBAdvGrid2, &QTableView::doubleClicked, this,
                   &TFParametrizRondas::BtApagarClick);
    // Single clicks are passed on with their column, and only a click in the Pos column opens the
    // position editor.
    connectGuarded(DBAdvGrid2, &QTableView::clicked, this, [this](const QModelIndex& index) {
        DBAdvGrid2ClickCell(index.row(), index.column());
    });
    connectGuarded(BtRefrescarPntVisitar, &QToolButton::clicked, this, [this] {
        if (MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty())
            LoadRoundCheckpoints();
    });
    return AdvSmoothTabPage1;
}

// ---------------------------------------------------------------- window

void TFParametrizRondas::PaginaChanging(int FromPage, int ToPage, bool& AllowChange)
{
    Q_UNUSED(FromPage);
    // Tab 0 is not reloaded here: its states are loaded by the constructor and by their refresh
    // button.
    AllowChange = true;
    if (ToPage == 1)
        LoadCheckpoints();
    else if (ToPage == 2)
        LoadRounds();
}

void TFParametrizRondas::BtFecharClick()
{
    close();
}

// ---------------------------------------------------------------- page 0

void TFParametrizRondas::LoadWarningStates()
{
    WarningStateStore::openList(*MSEst, cIdInstalacaoSel);
}

void TFParametrizRondas::SeedWarningStates()
{
    WarningStateStore(connection()).seed(cIdInstalacaoSel);
}

void TFParametrizRondas::BtAlterarEstClick()
{
    // isOpen is tested as well, because a failed first load leaves MSEst closed.
    if (!MSEst->isOpen() || MSEst->isEmpty()) {
        Dialogs::ok(kNoRowsToAlter, this);
        return;
    }
    runEditor<TFParametrizRdAvisos>(
        [this] { return new TFParametrizRdAvisos(this, LbInstalacao->text()); },
        [this](TFParametrizRdAvisos& d) {
            // The stored 0/1 flags become the groups' item indexes directly.
            d.RGActivo->setItemIndex(MSEst->asInteger(QStringLiteral("Activo")));
            d.EdAviso->setText(MSEst->asString(QStringLiteral("Avisos")));
            d.RGEnvioEMail->setItemIndex(MSEst->asInteger(QStringLiteral("EnvioEMail")));
            d.EdEmailAviso->setText(MSEst->asString(QStringLiteral("EmailDeAviso")));
        },
        [this](TFParametrizRdAvisos& d) {
            // The id is read after exec. While the modal editor is open, the grid cannot move, so
            // this is the row that was filled.
            const WarningState state{MSEst->asInteger(QStringLiteral("IdRegRdEst")),
                                     d.RGActivo->itemIndex(), d.EdAviso->text(),
                                     d.RGEnvioEMail->itemIndex(), d.EdEmailAviso->text()};
            WarningStateStore(connection()).save(state);
            // The current row is written in place rather than reopened, so it stays selected.
            MSEst->setStoredValues({{QStringLiteral("Activo"), state.activo},
                                    {QStringLiteral("Avisos"), state.avisos},
                                    {QStringLiteral("EnvioEMail"), state.envioEmail},
                                    {QStringLiteral("EmailDeAviso"), state.emailDeAviso}});
        });
}

// ---------------------------------------------------------------- page 1

void TFParametrizRondas::LoadCheckpoints()
{
    // WaitWindow covers only the load and goes when the function returns.
    WaitWindow wait(this);
    CheckpointStore::openList(*MSPR, cIdInstalacaoSel);
}

void TFParametrizRondas::BtInserirPRClick()
{
    // cIdRegActual carries the record id into SaveCheckpoint; it is 0 here because the record is
    // new.
    cIdRegActual = 0;
    runEditor<TFParametrizRdPnt>(
        [this] { return new TFParametrizRdPnt(this, LbInstalacao->text()); },
        [](TFParametrizRdPnt&) {}, [this](TFParametrizRdPnt& d) { SaveCheckpoint(d); });
}

void TFParametrizRondas::BtAlterarPRClick()
{
    if (!MSPR->isOpen() || MSPR->isEmpty()) {
        Dialogs::ok(kNoRowsToAlter, this);
        return;
    }
    cIdRegActual = MSPR->asInteger(QStringLiteral("IdReRdPnt"));
    runEditor<TFParametrizRdPnt>(
        [this] { return new TFParametrizRdPnt(this, LbInstalacao->text()); },
        [this](TFParametrizRdPnt& d) {
            d.RGActivo->setItemIndex(MSPR->asInteger(QStringLiteral("Activo")));
            d.EdDescLocal->setText(MSPR->asString(QStringLiteral("DescLocal")));
        },
        [this](TFParametrizRdPnt& d) { SaveCheckpoint(d); });
}

// This is called only after Gravar, while runEditor still holds the dialog, so the editor's
// widgets can still be read.
void TFParametrizRondas::SaveCheckpoint(const TFParametrizRdPnt& dialog)
{
    CheckpointStore(connection())
        .save(cIdInstalacaoSel,
              {cIdRegActual, dialog.RGActivo->itemIndex(), dialog.EdDescLocal->text()});
    // The list is reopened so that a new or renamed checkpoint appears in its place. An altered
    // checkpoint is then found again by id, while after an insert the cursor stays where open
    // leaves it.
    MSPR->open();
    if (cIdRegActual != 0)
        MSPR->locate(QStringLiteral("IdReRdPnt"), cIdRegActual);
}

void TFParametrizRondas::BtRemoverPRClick()
{
    if (!MSPR->isOpen() || MSPR->isEmpty()) {
        Dialogs::ok(kNoRowsToAlter, this);
        return;
    }
    cIdRegActual = MSPR->asInteger(QStringLiteral("IdReRdPnt"));
    CheckpointStore store(connection());
    const auto [reads, entries] = store.use(cIdRegActual);
    // Nothing is asked when the checkpoint has no reads and no entries.
    if (reads > 0 || entries > 0) {
        QStringList goes;
        if (reads > 0)
            goes << theirCount(reads, QStringLiteral("leitura"), QStringLiteral("leituras"));
        if (entries > 0)
            goes << theirCount(entries, QStringLiteral("entrada em rondas"),
                               QStringLiteral("entradas em rondas"));
        const QString name = MSPR->asString(QStringLiteral("DescLocal"));
        // With 3 reads and 1 entry, goes holds "as suas 3 leituras" and "a sua entrada em rondas",
        // giving "Remover o ponto «X», as suas 3 leituras e a sua entrada em rondas?". With only
        // one item, %2 is empty: "Remover o ponto «X» e as suas 3 leituras?".
        if (!confirmRemoval(
                QStringLiteral("Remover o ponto «%1»%2 e %3?")
                    .arg(name, goes.size() > 1 ? QStringLiteral(", ") + goes.first() : QString(),
                         goes.last())))
            return;
    }
    store.remove(cIdRegActual);
    // The list is re-read, so the removed row disappears.
    MSPR->refresh();
}

// ---------------------------------------------------------------- page 2

void TFParametrizRondas::LoadRounds()
{
    WaitWindow wait(this);
    {
        // The reload itself must not load the panel once per row it passes.
        AfterScrollBlocker detached(*MSQNomeRonda);
        // The panel is hidden while the list reloads and is shown again below only when rounds
        // remain.
        PainelPnts->hide();
        RoundStore::openList(*MSQNomeRonda, cIdInstalacaoSel, FilterPattern(EdProcNomeId->text()));
    }
    // The scroll handler was blocked during the reload, so the current round's panel is loaded
    // once here.
    if (!MSQNomeRonda->isEmpty()) {
        PainelPnts->show();
        LoadAvailableCheckpoints();
    }
}

void TFParametrizRondas::MSQNomeRondaAfterScroll()
{
    // With no rounds there is no id to load the panel from, so it is hidden instead.
    if (!MSQNomeRonda->isOpen() || MSQNomeRonda->isEmpty()) {
        PainelPnts->hide();
        return;
    }
    PainelPnts->show();
    LoadAvailableCheckpoints();
}

void TFParametrizRondas::BtInserirRIdClick()
{
    cIdRegActual = 0;
    runEditor<TFParametrizNomeRd>(
        [this] { return new TFParametrizNomeRd(this, LbInstalacao->text()); },
        [](TFParametrizNomeRd&) {}, [this](TFParametrizNomeRd& d) { SaveRound(d); });
}

void TFParametrizRondas::BtAlterarRIdClick()
{
    if (!MSQNomeRonda->isOpen() || MSQNomeRonda->isEmpty()) {
        Dialogs::ok(kNoRowsToAlter, this);
        return;
    }
    cIdRegActual = MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome"));
    runEditor<TFParametrizNomeRd>(
        [this] { return new TFParametrizNomeRd(this, LbInstalacao->text()); },
        [this](TFParametrizNomeRd& d) {
            // Tempo is shown as its number, so a stored 0 appears as "0".
            d.EdTempo->setText(QString::number(MSQNomeRonda->asInteger(QStringLiteral("Tempo"))));
            d.EdNomeId->setText(MSQNomeRonda->asString(QStringLiteral("NomeId")));
        },
        [this](TFParametrizNomeRd& d) { SaveRound(d); });
}

void TFParametrizRondas::SaveRound(const TFParametrizNomeRd& dialog)
{
    // If the list has never been loaded, it is loaded first, so the open below has SQL to run.
    if (!MSQNomeRonda->isOpen())
        LoadRounds();
    RoundStore(connection())
        .save(cIdInstalacaoSel, {cIdRegActual, dialog.EdNomeId->text(),
                                 ConfigRules::tempoValue(dialog.EdTempo->text())});
    // The list is reopened with the SQL and filter of the last LoadRounds, so a new round that
    // does not match the filter is not shown.
    MSQNomeRonda->open();
    if (cIdRegActual != 0)
        MSQNomeRonda->locate(QStringLiteral("IdRegRdNome"), cIdRegActual);
}

void TFParametrizRondas::BtRemoverRIdClick()
{
    if (!MSQNomeRonda->isOpen() || MSQNomeRonda->isEmpty()) {
        Dialogs::ok(kNoRowsToAlter, this);
        return;
    }
    cIdRegActual = MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome"));
    RoundStore store(connection());
    // use returns entries and then reads, in RoundUse's field order.
    const auto [entries, reads] = store.use(cIdRegActual);
    if (entries > 0 || reads > 0) {
        // For example, a round «Norte» with 4 entries and 1 read gives "Remover a ronda «Norte» e
        // os seus 4 pontos a visitar? A sua leitura fica no histórico.".
        QString question = QStringLiteral("Remover a ronda «%1»")
                               .arg(MSQNomeRonda->asString(QStringLiteral("NomeId")));
        if (entries > 0)
            question += entries == 1
                            ? QStringLiteral(" e o seu ponto a visitar")
                            : QStringLiteral(" e os seus %1 pontos a visitar").arg(entries);
        question += QStringLiteral("?");
        if (reads > 0)
            question += reads == 1
                            ? QStringLiteral(" A sua leitura fica no histórico.")
                            : QStringLiteral(" As suas %1 leituras ficam no histórico.").arg(reads);
        if (!confirmRemoval(question))
            return;
    }
    store.remove(cIdRegActual);
    // The list is re-read, which also scrolls and so reloads or hides the panel.
    MSQNomeRonda->refresh();
}

void TFParametrizRondas::LoadAvailableCheckpoints()
{
    // The panel's heading shows the current round's name.
    LbRondaId->setText(MSQNomeRonda->asString(QStringLiteral("NomeId")));
    // MSPR is switched from the full checkpoint list to this round's available checkpoints,
    // filtered by the description field.
    RoundStore::openAvailable(*MSPR, cIdInstalacaoSel,
                              MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome")),
                              FilterPattern(EdPntRDDescLocProc->text()));
    // Both lists are reloaded together, because adding or removing an entry moves a checkpoint
    // from one list to the other.
    LoadRoundCheckpoints();
}

void TFParametrizRondas::LoadRoundCheckpoints()
{
    RoundStore::openEntries(*MSQPntValid, cIdInstalacaoSel,
                            MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome")));
}

void TFParametrizRondas::BtInserirPntRondaClick()
{
    // With no round there is no list to add to, so this returns quietly; the panel is hidden in
    // that case.
    if (!MSQNomeRonda->isOpen() || MSQNomeRonda->isEmpty())
        return;
    if (!MSPR->isOpen() || MSPR->isEmpty()) {
        Dialogs::ok(kNoRows, this);
        return;
    }
    WaitWindow wait(this);
    // a is the checkpoint to add; b, read after next, is the row to select once the lists reload.
    const int a = MSPR->asInteger(QStringLiteral("IdReRdPnt"));
    // The next checkpoint, so repeated adds take consecutive ones; at the
    // last row the list does not move.
    MSPR->next();
    // At the last row, b equals a. a is no longer available after the add, so locate fails and the
    // list goes to its first row.
    const int b = MSPR->asInteger(QStringLiteral("IdReRdPnt"));

    RoundStore(connection())
        .addEntry(cIdInstalacaoSel, MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome")), a);

    MSQPntValid->open();
    LoadAvailableCheckpoints();
    if (!MSPR->locate(QStringLiteral("IdReRdPnt"), b))
        MSPR->first();
}

void TFParametrizRondas::BtApagarClick()
{
    if (!MSQPntValid->isOpen() || MSQPntValid->isEmpty()) {
        Dialogs::ok(kNoRows, this);
        return;
    }
    WaitWindow wait(this);
    // Only the entry is removed; the checkpoint itself stays and reappears in the available list.
    RoundStore(connection()).removeEntry(MSQPntValid->asInteger(QStringLiteral("IdRegRdPVal")));
    MSQPntValid->open();
    LoadAvailableCheckpoints();
}

void TFParametrizRondas::DBAdvGrid2ClickCell(int ARow, int ACol)
{
    Q_UNUSED(ARow);
    // Clicks outside the Pos column, or on an empty list, do nothing.
    if (ACol != PntValidPos || !MSQPntValid->isOpen() || MSQPntValid->isEmpty())
        return;
    runEditor<TFPosPnt>(
        [this] { return new TFPosPnt(this); },
        [this](TFPosPnt& d) { d.EdPos->setValue(MSQPntValid->asInteger(QStringLiteral("IdPos"))); },
        [this](TFPosPnt& d) {
            // A value outside -32768..32767 makes setEntryPosition throw before anything is
            // written, and the row is left as it was.
            const int position = d.EdPos->value();
            RoundStore(connection())
                .setEntryPosition(MSQPntValid->asInteger(QStringLiteral("IdRegRdPVal")), position);
            // Written in place: the list is sorted again only when it is read again.
            MSQPntValid->setStoredValues({{QStringLiteral("IdPos"), position}});
        });
}

void TFParametrizRondas::EdProcNomeIdClickBtn()
{
    EdProcNomeId->clear();
    // The list is reloaded with an empty filter, which lists all rounds.
    LoadRounds();
}

void TFParametrizRondas::EdPntRDDescLocProcClickBtn()
{
    EdPntRDDescLocProc->clear();
    // Clearing reloads the available list only when a round is current, because the reload needs
    // that round's id.
    if (MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty())
        LoadAvailableCheckpoints();
}
