#include "config/TFParametrizRondas.h"

#include "common/AppError.h"
#include "common/Logging.h"
#include "config/ConfigRules.h"
#include "config/TFParametrizNomeRd.h"
#include "config/TFParametrizRdAvisos.h"
#include "config/TFParametrizRdPnt.h"
#include "config/TFPosPnt.h"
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

const QString kNoRowsToAlter = QStringLiteral("Não tem registos para alterar...");
const QString kNoRows = QStringLiteral("Não tem registos...");

// Posts the pending change; a refused post leaves the data set browsing its
// stored rows again instead of half-way through an edit.
void postOrCancel(Dataset& dataset)
{
    try {
        dataset.post();
    } catch (...) {
        dataset.cancel();
        throw;
    }
}

// Creates an editor for one use, fills it, shows it modally and frees it
// whatever the result; `onYes` runs only on "Gravar" (6).
template <typename Dialog, typename Make, typename Fill, typename OnYes>
void runEditor(Make make, Fill fill, OnYes onYes)
{
    QPointer<Dialog> dialog = make();
    const auto cleanup = qScopeGuard([&dialog] { delete dialog.data(); });
    fill(*dialog);
    const int result = dialog->exec();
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
    kit::clearAction(edit, name + QStringLiteral("Btn"), QStringLiteral("\u232B"));
    return edit;
}

// Rows of a count statement with one id parameter, :PAR_ID.
int countRows(Connection& connection, const QString& sql, qint32 id)
{
    Dataset q(&connection);
    q.addSql(sql);
    q.setParam(QStringLiteral("PAR_ID"), id);
    q.open();
    return q.isEmpty() ? 0 : q.value(0, 0).toInt();
}

// "a sua leitura" / "as suas 722 leituras"
QString theirCount(int n, const QString& one, const QString& many)
{
    return n == 1 ? QStringLiteral("a sua ") + one : QStringLiteral("as suas %1 ").arg(n) + many;
}

// Removals that take rows with them ask first; only "Sim" goes on.
bool confirmRemoval(const QString& question)
{
    return Dialogs::pergunta({question}) == mrYes;
}

} // namespace

TFParametrizRondas::TFParametrizRondas(Session& session, QWidget* parent)
    : ChildWindow(session, parent)
{
    setObjectName(QStringLiteral("TFParametrizRondas"));
    setWindowTitle(QStringLiteral("Parametrização rondas"));

    Connection* link = &session.connection();
    MSEst = new Dataset(link, this);
    MSEst->setObjectName(QStringLiteral("MSEst"));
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
    MSScript = std::make_unique<SqlScript>(*link);

    buildUi();
    takeInstallation(LbInstalacao, LbGrupo);

    // A failure here is shown and the window still opens: the user can close
    // it, or refresh once the cause is gone.
    guarded([this] {
        LoadWarningStates();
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
    Pagina->addTab(buildStatesPage(), QStringLiteral("Eventos "));
    Pagina->addTab(buildCheckpointsPage(), QStringLiteral("Pontos de checagem"));
    Pagina->addTab(buildRoundsPage(), QStringLiteral("Definição de rotas"));
    Pagina->setCurrentIndex(0);
    root->addWidget(Pagina, 1);

    connect(Pagina, &QTabWidget::currentChanged, this, [this](int index) {
        const int from = std::exchange(m_page, index);
        guarded(this, [&] {
            bool allow = true;
            PaginaChanging(from, index, allow);
        });
    });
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
    const kit::NavigationBar navEst =
        kit::navigationBar(PaginaParRondas, buttons,
                           {QStringLiteral("BtPrimeiroRegEst"), QStringLiteral("BtAnteriorEst"),
                            QStringLiteral("BtSeguinteEst"), QStringLiteral("BtUltimoEst"),
                            QStringLiteral("BtRefrescarEst")},
                           kit::colour::blue, kit::kSmallIconSize);
    BtPrimeiroRegEst = navEst.first;
    BtAnteriorEst = navEst.previous;
    BtSeguinteEst = navEst.next;
    BtUltimoEst = navEst.last;
    BtRefrescarEst = navEst.refresh;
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
    connectGuarded(BtRefrescarEst, &QToolButton::clicked, this, [this] {
        if (MSEst->isOpen())
            MSEst->refresh();
        else
            LoadWarningStates();
    });
    connectGuarded(BtAlterarEst, &QPushButton::clicked, this,
                   &TFParametrizRondas::BtAlterarEstClick);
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
    const kit::NavigationBar navPR =
        kit::navigationBar(PaginaRondas, buttons,
                           {QStringLiteral("BtPrimeiroRegPR"), QStringLiteral("BtAnteriorPR"),
                            QStringLiteral("BtSeguintePR"), QStringLiteral("BtUltimoPR"),
                            QStringLiteral("BtRefrescarPR")},
                           kit::colour::blue, kit::kSmallIconSize);
    BtPrimeiroRegPR = navPR.first;
    BtAnteriorPR = navPR.previous;
    BtSeguintePR = navPR.next;
    BtUltimoPR = navPR.last;
    BtRefrescarPR = navPR.refresh;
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
    const kit::NavigationBar navRId =
        kit::navigationBar(AdvSmoothTabPage1, nav,
                           {QStringLiteral("BtPrimeiroRegRId"), QStringLiteral("BtAnteriorRId"),
                            QStringLiteral("BtSeguinteRId"), QStringLiteral("BtUltimoRId"),
                            QStringLiteral("BtRefrescarRId")},
                           kit::colour::blue, kit::kSmallIconSize);
    BtPrimeiroRegRId = navRId.first;
    BtAnteriorRId = navRId.previous;
    BtSeguinteRId = navRId.next;
    BtUltimoRId = navRId.last;
    BtRefrescarRId = navRId.refresh;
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
    DBAdvGrid2->horizontalHeader()->setSectionResizeMode(PntValidDescricao, QHeaderView::Stretch);
    visit->addWidget(DBAdvGrid2, 1);
    panel->addLayout(visit, 1);
    layout->addWidget(PainelPnts, 3);

    connect(BtPrimeiroRegRId, &QToolButton::clicked, MSQNomeRonda, &Dataset::first);
    connect(BtAnteriorRId, &QToolButton::clicked, MSQNomeRonda, &Dataset::prior);
    connect(BtSeguinteRId, &QToolButton::clicked, MSQNomeRonda, &Dataset::next);
    connect(BtUltimoRId, &QToolButton::clicked, MSQNomeRonda, &Dataset::last);
    connectGuarded(BtRefrescarRId, &QToolButton::clicked, this, &TFParametrizRondas::LoadRounds);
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

void TFParametrizRondas::inOneTransaction(Dataset* dataset, const std::function<void()>& change)
{
    try {
        Transaction transaction(connection());
        change();
        transaction.commit();
    } catch (...) {
        // Rolled back by now; read the rows again so the list shows what is
        // stored, then report the original failure.
        if (dataset->state() == Dataset::State::Edit || dataset->state() == Dataset::State::Insert)
            dataset->cancel();
        try {
            if (dataset->isOpen())
                dataset->refresh();
        } catch (...) {
            logSwallowed(lcDb(), "reading the rows again after a rolled-back change");
        }
        throw;
    }
}

void TFParametrizRondas::PaginaChanging(int FromPage, int ToPage, bool& AllowChange)
{
    Q_UNUSED(FromPage);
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
    MSEst->clearSql();
    MSEst->addSql(QStringLiteral(
        "Select * from RondasEstado Where ApIdInstalacao = :PAR_ID_INST Order By IdRegRdEst"));
    MSEst->setParam(QStringLiteral("PAR_ID_INST"), cIdInstalacaoSel);
    MSEst->open();
}

void TFParametrizRondas::SeedWarningStates()
{
    // The thirty placeholders land together or not at all: a partial set
    // would never be completed, since only an installation without states
    // is seeded.
    inOneTransaction(MSEst, [this] {
        for (int i = 0; i < 30; ++i) {
            MSEst->append();
            MSEst->setValue(QStringLiteral("ApIdInstalacao"), cIdInstalacaoSel);
            MSEst->setValue(QStringLiteral("Activo"), 0);
            MSEst->setValue(QStringLiteral("Avisos"), QStringLiteral("Reserva"));
            MSEst->setValue(QStringLiteral("EnvioEMail"), 0);
            MSEst->setValue(QStringLiteral("EmailDeAviso"), QStringLiteral(""));
            MSEst->post();
        }
    });
}

void TFParametrizRondas::BtAlterarEstClick()
{
    if (!MSEst->isOpen() || MSEst->isEmpty()) {
        Dialogs::ok(kNoRowsToAlter, this);
        return;
    }
    runEditor<TFParametrizRdAvisos>(
        [this] { return new TFParametrizRdAvisos(this, LbInstalacao->text()); },
        [this](TFParametrizRdAvisos& d) {
            d.RGActivo->setItemIndex(MSEst->asInteger(QStringLiteral("Activo")));
            d.EdAviso->setText(MSEst->asString(QStringLiteral("Avisos")));
            d.RGEnvioEMail->setItemIndex(MSEst->asInteger(QStringLiteral("EnvioEMail")));
            d.EdEmailAviso->setText(MSEst->asString(QStringLiteral("EmailDeAviso")));
        },
        [this](TFParametrizRdAvisos& d) {
            MSEst->edit();
            MSEst->setValue(QStringLiteral("Activo"), d.RGActivo->itemIndex());
            MSEst->setValue(QStringLiteral("Avisos"), d.EdAviso->text());
            MSEst->setValue(QStringLiteral("EnvioEMail"), d.RGEnvioEMail->itemIndex());
            MSEst->setValue(QStringLiteral("EmailDeAviso"), d.EdEmailAviso->text());
            postOrCancel(*MSEst);
        });
}

// ---------------------------------------------------------------- page 1

void TFParametrizRondas::LoadCheckpoints()
{
    WaitWindow wait(this);
    MSPR->clearSql();
    MSPR->addSql(QStringLiteral(
        "Select * from RondasPonto Where ApIdInstalacao = :PAR_ID_INST Order By DescLocal"));
    MSPR->setParam(QStringLiteral("PAR_ID_INST"), cIdInstalacaoSel);
    MSPR->open();
}

void TFParametrizRondas::BtInserirPRClick()
{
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

void TFParametrizRondas::SaveCheckpoint(const TFParametrizRdPnt& dialog)
{
    if (cIdRegActual != 0) {
        MSPR->edit();
    } else {
        MSPR->append();
        MSPR->setValue(QStringLiteral("ApIdInstalacao"), cIdInstalacaoSel);
    }
    MSPR->setValue(QStringLiteral("Activo"), dialog.RGActivo->itemIndex());
    MSPR->setValue(QStringLiteral("DescLocal"), dialog.EdDescLocal->text());
    postOrCancel(*MSPR);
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
    const QString n = QString::number(cIdRegActual);
    const int reads = countRows(
        connection(),
        QStringLiteral("Select Count(*) from RondasHistorial where IdRondaPonto = :PAR_ID"),
        cIdRegActual);
    const int entries =
        countRows(connection(),
                  QStringLiteral("Select Count(*) from RondaPntValid where ApPntRonda = :PAR_ID"),
                  cIdRegActual);
    if (reads > 0 || entries > 0) {
        QStringList goes;
        if (reads > 0)
            goes << theirCount(reads, QStringLiteral("leitura"), QStringLiteral("leituras"));
        if (entries > 0)
            goes << theirCount(entries, QStringLiteral("entrada em rondas"),
                               QStringLiteral("entradas em rondas"));
        const QString name = MSPR->asString(QStringLiteral("DescLocal"));
        if (!confirmRemoval(
                QStringLiteral("Remover o ponto «%1»%2 e %3?")
                    .arg(name, goes.size() > 1 ? QStringLiteral(", ") + goes.first() : QString(),
                         goes.last())))
            return;
    }
    // Reads first, round entries second, the checkpoint last; all of it or
    // nothing.
    inOneTransaction(MSPR, [this, &n] {
        MSScript->execute(QStringLiteral("Delete from RondasHistorial where IdRondaPonto = ") + n);
        MSScript->execute(QStringLiteral("Delete from RondaPntValid where ApPntRonda = ") + n);
        MSPR->deleteRecord();
    });
    MSPR->refresh();
}

// ---------------------------------------------------------------- page 2

void TFParametrizRondas::LoadRounds()
{
    WaitWindow wait(this);
    {
        // The reload itself must not load the panel once per row it passes.
        AfterScrollBlocker detached(*MSQNomeRonda);
        PainelPnts->hide();
        MSQNomeRonda->clearSql();
        MSQNomeRonda->addSql(
            QStringLiteral("Select * from RondaNome Where ApIdInstalacao = :PAR_ID_INST"));
        MSQNomeRonda->setParam(QStringLiteral("PAR_ID_INST"), cIdInstalacaoSel);
        const QString pattern = FilterPattern(EdProcNomeId->text());
        if (!pattern.isEmpty()) {
            MSQNomeRonda->addSql(QStringLiteral(" AND UPPER(NomeId) LIKE :PAR_EdProcNomeId"));
            MSQNomeRonda->setParam(QStringLiteral("PAR_EdProcNomeId"), pattern);
        }
        MSQNomeRonda->addSql(QStringLiteral(" Order By UPPER(NomeId) "));
        MSQNomeRonda->open();
    }
    if (!MSQNomeRonda->isEmpty()) {
        PainelPnts->show();
        LoadAvailableCheckpoints();
    }
}

void TFParametrizRondas::MSQNomeRondaAfterScroll()
{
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
            d.EdTempo->setText(QString::number(MSQNomeRonda->asInteger(QStringLiteral("Tempo"))));
            d.EdNomeId->setText(MSQNomeRonda->asString(QStringLiteral("NomeId")));
        },
        [this](TFParametrizNomeRd& d) { SaveRound(d); });
}

void TFParametrizRondas::SaveRound(const TFParametrizNomeRd& dialog)
{
    if (!MSQNomeRonda->isOpen())
        LoadRounds();
    {
        AfterScrollBlocker quiet(*MSQNomeRonda);
        if (cIdRegActual != 0) {
            MSQNomeRonda->edit();
        } else {
            MSQNomeRonda->append();
            MSQNomeRonda->setValue(QStringLiteral("ApIdInstalacao"), cIdInstalacaoSel);
        }
        MSQNomeRonda->setValue(QStringLiteral("Tempo"),
                               ConfigRules::tempoValue(dialog.EdTempo->text()));
        MSQNomeRonda->setValue(QStringLiteral("NomeId"), dialog.EdNomeId->text());
        postOrCancel(*MSQNomeRonda);
    }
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
    const QString n = QString::number(cIdRegActual);
    const int entries = countRows(
        connection(), QStringLiteral("Select Count(*) from RondaPntValid where ApNomeId = :PAR_ID"),
        cIdRegActual);
    const int reads = countRows(
        connection(),
        QStringLiteral("Select Count(*) from RondasHistorial where ApRondaNome = :PAR_ID"),
        cIdRegActual);
    if (entries > 0 || reads > 0) {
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
    // The entries and the round go together; the round's reads stay.
    inOneTransaction(MSQNomeRonda, [this, &n] {
        AfterScrollBlocker quiet(*MSQNomeRonda);
        MSScript->execute(QStringLiteral("Delete from RondaPntValid where ApNomeId = ") + n);
        MSQNomeRonda->deleteRecord();
    });
    MSQNomeRonda->refresh();
}

void TFParametrizRondas::LoadAvailableCheckpoints()
{
    LbRondaId->setText(MSQNomeRonda->asString(QStringLiteral("NomeId")));
    MSPR->clearSql();
    MSPR->addSql(QStringLiteral("Select * from RondasPonto Where "));
    MSPR->addSql(QStringLiteral("ApIdInstalacao = :PAR_ID_INST "));
    MSPR->addSql(QStringLiteral("AND Activo = 1 "));
    MSPR->addSql(QStringLiteral("AND ( RondasPonto.IdReRdPnt not in  "));
    MSPR->addSql(
        QStringLiteral(" (Select ApPntRonda from RondaPntValid Where ApNomeId = :PAR_ID_RND) "));
    MSPR->addSql(QStringLiteral(" ) "));
    const QString pattern = FilterPattern(EdPntRDDescLocProc->text());
    if (!pattern.isEmpty()) {
        MSPR->addSql(QStringLiteral(" AND UPPER(DescLocal) LIKE :PAR_EdPntRDDescLocProc"));
        MSPR->setParam(QStringLiteral("PAR_EdPntRDDescLocProc"), pattern);
    }
    MSPR->addSql(QStringLiteral("Order By DescLocal"));
    MSPR->setParam(QStringLiteral("PAR_ID_RND"),
                   MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome")));
    MSPR->setParam(QStringLiteral("PAR_ID_INST"), cIdInstalacaoSel);
    MSPR->open();
    LoadRoundCheckpoints();
}

void TFParametrizRondas::LoadRoundCheckpoints()
{
    MSQPntValid->clearSql();
    MSQPntValid->addSql(QStringLiteral("Select * from RondaPntValid, RondasPonto Where "));
    MSQPntValid->addSql(QStringLiteral("RondaPntValid.ApIdInstalacao = :PAR_ID_INST "));
    MSQPntValid->addSql(QStringLiteral("AND Activo = 1 "));
    MSQPntValid->addSql(QStringLiteral(
        "AND ApNomeId = :PAR_ID_NOME_ID AND RondasPonto.IdReRdPnt = RondaPntValid.ApPntRonda "));
    MSQPntValid->addSql(QStringLiteral("Order By IdPos, DescLocal"));
    MSQPntValid->setParam(QStringLiteral("PAR_ID_NOME_ID"),
                          MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome")));
    MSQPntValid->setParam(QStringLiteral("PAR_ID_INST"), cIdInstalacaoSel);
    MSQPntValid->open();
}

void TFParametrizRondas::BtInserirPntRondaClick()
{
    if (!MSQNomeRonda->isOpen() || MSQNomeRonda->isEmpty())
        return;
    if (!MSPR->isOpen() || MSPR->isEmpty()) {
        Dialogs::ok(kNoRows, this);
        return;
    }
    WaitWindow wait(this);
    const int a = MSPR->asInteger(QStringLiteral("IdReRdPnt"));
    // The next checkpoint, so repeated adds take consecutive ones; at the
    // last row the list does not move.
    MSPR->next();
    const int b = MSPR->asInteger(QStringLiteral("IdReRdPnt"));

    MSInsAlt->clearSql();
    MSInsAlt->addSql(QStringLiteral("Select TOP 1 * from RondaPntValid "));
    MSInsAlt->open();
    MSInsAlt->append();
    MSInsAlt->setValue(QStringLiteral("IdPos"), 0);
    MSInsAlt->setValue(QStringLiteral("ApIdInstalacao"), cIdInstalacaoSel);
    MSInsAlt->setValue(QStringLiteral("ApNomeId"),
                       MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome")));
    MSInsAlt->setValue(QStringLiteral("ApPntRonda"), a);
    postOrCancel(*MSInsAlt);
    MSInsAlt->close();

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
    MSQPntValid->deleteRecord();
    MSQPntValid->open();
    LoadAvailableCheckpoints();
}

void TFParametrizRondas::DBAdvGrid2ClickCell(int ARow, int ACol)
{
    Q_UNUSED(ARow);
    if (ACol != PntValidPos || !MSQPntValid->isOpen() || MSQPntValid->isEmpty())
        return;
    runEditor<TFPosPnt>(
        [this] { return new TFPosPnt(this); },
        [this](TFPosPnt& d) { d.EdPos->setValue(MSQPntValid->asInteger(QStringLiteral("IdPos"))); },
        [this](TFPosPnt& d) {
            const int position = d.EdPos->value();
            if (!ConfigRules::positionFits(position))
                throw AppError(ConfigRules::positionOutOfRangeMessage(position));
            MSQPntValid->edit();
            MSQPntValid->setValue(QStringLiteral("IdPos"), position);
            postOrCancel(*MSQPntValid);
        });
}

void TFParametrizRondas::EdProcNomeIdClickBtn()
{
    EdProcNomeId->clear();
    LoadRounds();
}

void TFParametrizRondas::EdPntRDDescLocProcClickBtn()
{
    EdPntRDDescLocProc->clear();
    if (MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty())
        LoadAvailableCheckpoints();
}
