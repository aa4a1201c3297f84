#include "config/TFParametrizRondas.h"

#include "app/dialogs/Dialogs.h"
#include "app/dialogs/Guarded.h"
#include "app/dialogs/ModalResult.h"
#include "app/dialogs/ProcessWindows.h"
#include "app/dialogs/TFJanelaAguProcess.h"
#include "app/dialogs/TFJanelaCancelarProcesso.h"
#include "app/GridFit.h"
#include "app/Pictures.h"
#include "app/TFMain.h"
#include "common/AppError.h"
#include "config/ConfigRules.h"
#include "config/TFParametrizNomeRd.h"
#include "config/TFParametrizRdAvisos.h"
#include "config/TFParametrizRdPnt.h"
#include "config/TFPosPnt.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "monitoring/FilterPattern.h"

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

using namespace Qt::StringLiterals;

namespace {

const QString kNoRowsToAlter = u"Não tem registos para alterar..."_s;
const QString kNoRows = u"Não tem registos..."_s;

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

QToolButton* pictureButton(const QString& name, const QString& theme, const QColor& colour,
                           const QString& glyph, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(themedPicture(theme, colour, glyph, 20));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

QPushButton* textButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// A filter field with the button inside it that empties it.
QLineEdit* filterField(const QString& name, int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setPlaceholderText(u"???"_s);
    QAction* clear =
        edit->addAction(themedPicture(u"edit-clear"_s, QColor(0x757575), u"\u232B"_s, 16),
                        QLineEdit::TrailingPosition);
    clear->setObjectName(name + u"Btn"_s);
    clear->setToolTip(u"limpar"_s);
    return edit;
}

// Rows of a count statement with one id parameter, :PAR_ID.
int countRows(Connection& connection, const QString& sql, qint32 id)
{
    Dataset q(&connection);
    q.addSql(sql);
    q.setParam(u"PAR_ID"_s, id);
    q.open();
    return q.isEmpty() ? 0 : q.value(0, 0).toInt();
}

// "a sua leitura" / "as suas 722 leituras"
QString theirCount(int n, const QString& one, const QString& many)
{
    return n == 1 ? u"a sua "_s + one : u"as suas %1 "_s.arg(n) + many;
}

// Removals that take rows with them ask first; only "Sim" goes on.
bool confirmRemoval(const QString& question)
{
    return Dialogs::pergunta({question}) == mrYes;
}

} // namespace

TFParametrizRondas::TFParametrizRondas(QWidget* parent) : ChildWindow(parent)
{
    setObjectName(u"TFParametrizRondas"_s);
    setWindowTitle(u"Parametrização rondas"_s);

    Connection* link = FMain ? FMain->MSLigacaoBD : nullptr;
    MSEst = new Dataset(link, this);
    MSEst->setObjectName(u"MSEst"_s);
    MSEst->addCalcField(u"AuxActivo"_s);
    MSEst->addCalcField(u"AuxEnvioEmail"_s);
    MSEst->setOnCalcFields([](Dataset& ds) {
        ds.setCalcValue(u"AuxActivo"_s, ConfigRules::flagText(ds.value(u"Activo"_s)));
        ds.setCalcValue(u"AuxEnvioEmail"_s, ConfigRules::flagText(ds.value(u"EnvioEMail"_s)));
    });
    MSPR = new Dataset(link, this);
    MSPR->setObjectName(u"MSPR"_s);
    MSPR->addCalcField(u"AuxActivo"_s);
    MSPR->setOnCalcFields([](Dataset& ds) {
        ds.setCalcValue(u"AuxActivo"_s, ConfigRules::flagText(ds.value(u"Activo"_s)));
    });
    MSQNomeRonda = new Dataset(link, this);
    MSQNomeRonda->setObjectName(u"MSQNomeRonda"_s);
    // The after-scroll event may come from a click in the grid: it is an
    // event handler of its own.
    MSQNomeRonda->setAfterScroll([this] { guarded(this, [this] { MSQNomeRondaAfterScroll(); }); });
    MSQPntValid = new Dataset(link, this);
    MSQPntValid->setObjectName(u"MSQPntValid"_s);
    MSInsAlt = new Dataset(link, this);
    MSInsAlt->setObjectName(u"MSInsAlt"_s);
    if (link)
        MSScript = std::make_unique<SqlScript>(*link);

    buildUi();
    takeInstallation(LbInstalacao, LbGrupo);

    if (!link)
        return;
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
    if (!FMain || !FMain->MSLigacaoBD)
        throw AppError(u"Sem ligação ao servidor de base de dados"_s);
    return *FMain->MSLigacaoBD;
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
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setStretchLastSection(true);
    fitGridColumns(view, columns);
    model->attachSelectionModel(view->selectionModel());
    return view;
}

void TFParametrizRondas::buildUi()
{
    auto* root = new QVBoxLayout(this);

    PainelCima = new QFrame(this);
    PainelCima->setObjectName(u"PainelCima"_s);
    PainelCima->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(PainelCima);
    LbGrupo = new QLabel(PainelCima);
    LbGrupo->setObjectName(u"LbGrupo"_s);
    LbGrupo->hide();
    LbInstalacao = new QLabel(PainelCima);
    LbInstalacao->setObjectName(u"LbInstalacao"_s);
    QFont bold = LbInstalacao->font();
    bold.setBold(true);
    LbInstalacao->setFont(bold);
    LbGrupo->setFont(bold);
    BtPainelCancelar = textButton(u"BtPainelCancelar"_s, u"Cancelar/fechar"_s, PainelCima);
    BtFechar = pictureButton(u"BtFechar"_s, u"window-close"_s, QColor(0xc62828), u"\u00D7"_s,
                             u"fechar"_s, PainelCima);
    bar->addWidget(LbGrupo);
    bar->addWidget(LbInstalacao);
    bar->addStretch();
    bar->addWidget(BtPainelCancelar);
    bar->addWidget(BtFechar);
    root->addWidget(PainelCima);

    Pagina = new QTabWidget(this);
    Pagina->setObjectName(u"Pagina"_s);
    Pagina->addTab(buildStatesPage(), u"Eventos "_s);
    Pagina->addTab(buildCheckpointsPage(), u"Pontos de checagem"_s);
    Pagina->addTab(buildRoundsPage(), u"Definição de rotas"_s);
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
    PaginaParRondas->setObjectName(u"PaginaParRondas"_s);
    auto* layout = new QVBoxLayout(PaginaParRondas);
    LbAvisos = new QLabel(u"Definição de tipos de problemas detetados na ronda + avisos para..."_s,
                          PaginaParRondas);
    LbAvisos->setObjectName(u"LbAvisos"_s);
    layout->addWidget(LbAvisos);

    const Qt::Alignment centre = Qt::AlignCenter;
    DBGridEst = makeGrid(u"DBGridEst"_s, u"DSQueryEst"_s, MSEst,
                         {ColumnSpec({}, {}, 14), ColumnSpec(u"IdRegRdEst"_s, u"id"_s, 60),
                          ColumnSpec(u"AuxActivo"_s, u"estado"_s, 90, centre),
                          ColumnSpec(u"Avisos"_s, u"avisos"_s, 240),
                          ColumnSpec(u"AuxEnvioEmail"_s, u"email de aviso"_s, 100, centre),
                          ColumnSpec(u"EmailDeAviso"_s, u"email para..."_s, 300)},
                         PaginaParRondas);
    layout->addWidget(DBGridEst, 1);

    auto* buttons = new QHBoxLayout;
    BtPrimeiroRegEst = pictureButton(u"BtPrimeiroRegEst"_s, u"go-first"_s, QColor(0x1565c0),
                                     u"\u00AB"_s, u"primeiro"_s, PaginaParRondas);
    BtAnteriorEst = pictureButton(u"BtAnteriorEst"_s, u"go-previous"_s, QColor(0x1565c0),
                                  u"\u25C0"_s, u"anterior"_s, PaginaParRondas);
    BtSeguinteEst = pictureButton(u"BtSeguinteEst"_s, u"go-next"_s, QColor(0x1565c0), u"\u25B6"_s,
                                  u"seguinte"_s, PaginaParRondas);
    BtUltimoEst = pictureButton(u"BtUltimoEst"_s, u"go-last"_s, QColor(0x1565c0), u"\u00BB"_s,
                                u"último"_s, PaginaParRondas);
    BtRefrescarEst = pictureButton(u"BtRefrescarEst"_s, u"view-refresh"_s, QColor(0x2e7d32),
                                   u"\u21BB"_s, u"refrescar"_s, PaginaParRondas);
    BtAlterarEst = textButton(u"BtAlterarEst"_s, u"alterar/visualizar"_s, PaginaParRondas);
    for (QWidget* w : {static_cast<QWidget*>(BtPrimeiroRegEst),
                       static_cast<QWidget*>(BtAnteriorEst), static_cast<QWidget*>(BtSeguinteEst),
                       static_cast<QWidget*>(BtUltimoEst), static_cast<QWidget*>(BtRefrescarEst)})
        buttons->addWidget(w);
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
    PaginaRondas->setObjectName(u"PaginaRondas"_s);
    auto* layout = new QVBoxLayout(PaginaRondas);
    LbPRonda = new QLabel(u"pontos de checagem"_s, PaginaRondas);
    LbPRonda->setObjectName(u"LbPRonda"_s);
    layout->addWidget(LbPRonda);

    DBGridPR =
        makeGrid(u"DBGridPR"_s, u"DSPR"_s, MSPR,
                 {ColumnSpec({}, {}, 14), ColumnSpec(u"IdReRdPnt"_s, u"id"_s, 60),
                  ColumnSpec(u"AuxActivo"_s, u"estado"_s, 90, Qt::AlignCenter),
                  ColumnSpec(u"DescLocal"_s, u"descrição do ponto de ronda a validar"_s, 300)},
                 PaginaRondas);
    layout->addWidget(DBGridPR, 1);

    auto* buttons = new QHBoxLayout;
    BtPrimeiroRegPR = pictureButton(u"BtPrimeiroRegPR"_s, u"go-first"_s, QColor(0x1565c0),
                                    u"\u00AB"_s, u"primeiro"_s, PaginaRondas);
    BtAnteriorPR = pictureButton(u"BtAnteriorPR"_s, u"go-previous"_s, QColor(0x1565c0), u"\u25C0"_s,
                                 u"anterior"_s, PaginaRondas);
    BtSeguintePR = pictureButton(u"BtSeguintePR"_s, u"go-next"_s, QColor(0x1565c0), u"\u25B6"_s,
                                 u"seguinte"_s, PaginaRondas);
    BtUltimoPR = pictureButton(u"BtUltimoPR"_s, u"go-last"_s, QColor(0x1565c0), u"\u00BB"_s,
                               u"último"_s, PaginaRondas);
    BtRefrescarPR = pictureButton(u"BtRefrescarPR"_s, u"view-refresh"_s, QColor(0x2e7d32),
                                  u"\u21BB"_s, u"refrescar"_s, PaginaRondas);
    BtInserirPR = textButton(u"BtInserirPR"_s, u"inserir"_s, PaginaRondas);
    BtAlterarPR = textButton(u"BtAlterarPR"_s, u"alterar/visualizar"_s, PaginaRondas);
    BtRemoverPR = textButton(u"BtRemoverPR"_s, u"remover"_s, PaginaRondas);
    for (QWidget* w : {static_cast<QWidget*>(BtPrimeiroRegPR), static_cast<QWidget*>(BtAnteriorPR),
                       static_cast<QWidget*>(BtSeguintePR), static_cast<QWidget*>(BtUltimoPR),
                       static_cast<QWidget*>(BtRefrescarPR)})
        buttons->addWidget(w);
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
    AdvSmoothTabPage1->setObjectName(u"AdvSmoothTabPage1"_s);
    auto* layout = new QHBoxLayout(AdvSmoothTabPage1);

    // Left: the rounds with their name filter.
    auto* left = new QVBoxLayout;
    LbAreas = new QLabel(u"rotas"_s, AdvSmoothTabPage1);
    LbAreas->setObjectName(u"LbAreas"_s);
    left->addWidget(LbAreas);
    auto* filterRow = new QHBoxLayout;
    EdProcNomeId = filterField(u"EdProcNomeId"_s, 60, AdvSmoothTabPage1);
    BtProcuraIdRota = pictureButton(u"BtProcuraIdRota"_s, u"edit-find"_s, QColor(0x1565c0),
                                    u"\u2026"_s, u"procurar"_s, AdvSmoothTabPage1);
    filterRow->addWidget(EdProcNomeId);
    filterRow->addWidget(BtProcuraIdRota);
    left->addLayout(filterRow);
    DBGridAreas =
        makeGrid(u"DBGridAreas"_s, u"DSNomeRonda"_s, MSQNomeRonda,
                 {ColumnSpec({}, {}, 14), ColumnSpec(u"NomeId"_s, u"identificação da rota"_s, 220),
                  ColumnSpec(u"Tempo"_s, u"tp (min)"_s, 70, Qt::AlignRight | Qt::AlignVCenter)},
                 AdvSmoothTabPage1);
    left->addWidget(DBGridAreas, 1);
    auto* roundButtons = new QHBoxLayout;
    BtInserirRId = textButton(u"BtInserirRId"_s, u"inserir"_s, AdvSmoothTabPage1);
    BtAlterarRId = textButton(u"BtAlterarRId"_s, u"alterar/visualizar"_s, AdvSmoothTabPage1);
    BtRemoverRId = textButton(u"BtRemoverRId"_s, u"remover"_s, AdvSmoothTabPage1);
    roundButtons->addWidget(BtInserirRId);
    roundButtons->addWidget(BtAlterarRId);
    roundButtons->addWidget(BtRemoverRId);
    roundButtons->addStretch();
    left->addLayout(roundButtons);
    auto* nav = new QHBoxLayout;
    BtPrimeiroRegRId = pictureButton(u"BtPrimeiroRegRId"_s, u"go-first"_s, QColor(0x1565c0),
                                     u"\u00AB"_s, u"primeiro"_s, AdvSmoothTabPage1);
    BtAnteriorRId = pictureButton(u"BtAnteriorRId"_s, u"go-previous"_s, QColor(0x1565c0),
                                  u"\u25C0"_s, u"anterior"_s, AdvSmoothTabPage1);
    BtSeguinteRId = pictureButton(u"BtSeguinteRId"_s, u"go-next"_s, QColor(0x1565c0), u"\u25B6"_s,
                                  u"seguinte"_s, AdvSmoothTabPage1);
    BtUltimoRId = pictureButton(u"BtUltimoRId"_s, u"go-last"_s, QColor(0x1565c0), u"\u00BB"_s,
                                u"último"_s, AdvSmoothTabPage1);
    BtRefrescarRId = pictureButton(u"BtRefrescarRId"_s, u"view-refresh"_s, QColor(0x2e7d32),
                                   u"\u21BB"_s, u"refrescar"_s, AdvSmoothTabPage1);
    for (QWidget* w : {static_cast<QWidget*>(BtPrimeiroRegRId),
                       static_cast<QWidget*>(BtAnteriorRId), static_cast<QWidget*>(BtSeguinteRId),
                       static_cast<QWidget*>(BtUltimoRId), static_cast<QWidget*>(BtRefrescarRId)})
        nav->addWidget(w);
    nav->addStretch();
    left->addLayout(nav);
    layout->addLayout(left, 2);

    // Right: the panel of the selected round.
    PainelPnts = new QFrame(AdvSmoothTabPage1);
    PainelPnts->setObjectName(u"PainelPnts"_s);
    PainelPnts->setFrameShape(QFrame::StyledPanel);
    PainelPnts->hide();
    auto* panel = new QHBoxLayout(PainelPnts);

    auto* available = new QVBoxLayout;
    Label1 = new QLabel(u"pnt(s) de ronda disponíveis"_s, PainelPnts);
    Label1->setObjectName(u"Label1"_s);
    available->addWidget(Label1);
    auto* descRow = new QHBoxLayout;
    EdPntRDDescLocProc = filterField(u"EdPntRDDescLocProc"_s, 30, PainelPnts);
    BtProcuraPntRdDisp = pictureButton(u"BtProcuraPntRdDisp"_s, u"edit-find"_s, QColor(0x1565c0),
                                       u"\u2026"_s, u"procurar"_s, PainelPnts);
    descRow->addWidget(EdPntRDDescLocProc);
    descRow->addWidget(BtProcuraPntRdDisp);
    available->addLayout(descRow);
    DBAdvGrid1 = makeGrid(u"DBAdvGrid1"_s, u"DSPR"_s, MSPR,
                          {ColumnSpec({}, {}, 14), ColumnSpec(u"IdReRdPnt"_s, u"pnt"_s, 50),
                           ColumnSpec(u"DescLocal"_s, u"descrição"_s, 220)},
                          PainelPnts);
    available->addWidget(DBAdvGrid1, 1);
    panel->addLayout(available, 1);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    BtInserirPntRonda = pictureButton(u"BtInserirPntRonda"_s, u"go-next"_s, QColor(0x2e7d32),
                                      u"\u25B6"_s, u"adicionar à ronda"_s, PainelPnts);
    BtApagar = pictureButton(u"BtApagar"_s, u"go-previous"_s, QColor(0xc62828), u"\u25C0"_s,
                             u"retirar da ronda"_s, PainelPnts);
    BtRefrescarPntVisitar =
        pictureButton(u"BtRefrescarPntVisitar"_s, u"view-refresh"_s, QColor(0x2e7d32), u"\u21BB"_s,
                      u"refrescar"_s, PainelPnts);
    middle->addWidget(BtInserirPntRonda);
    middle->addWidget(BtApagar);
    middle->addWidget(BtRefrescarPntVisitar);
    middle->addStretch();
    panel->addLayout(middle);

    auto* visit = new QVBoxLayout;
    auto* visitHead = new QHBoxLayout;
    LbPntRonda = new QLabel(u"pontos a visitar..."_s, PainelPnts);
    LbPntRonda->setObjectName(u"LbPntRonda"_s);
    LbRondaId = new QLabel(u"--------"_s, PainelPnts);
    LbRondaId->setObjectName(u"LbRondaId"_s);
    QFont bold = LbRondaId->font();
    bold.setBold(true);
    LbRondaId->setFont(bold);
    visitHead->addWidget(LbPntRonda);
    visitHead->addWidget(LbRondaId);
    visitHead->addStretch();
    visit->addLayout(visitHead);
    DBAdvGrid2 = makeGrid(u"DBAdvGrid2"_s, u"DSPntValid"_s, MSQPntValid,
                          {ColumnSpec({}, {}, 14), ColumnSpec(u"ApPntRonda"_s, u"pnt"_s, 50),
                           ColumnSpec(u"DescLocal"_s, u"descrição"_s, 160),
                           ColumnSpec(u"IdPos"_s, u"Pos"_s, 50, Qt::AlignRight | Qt::AlignVCenter)},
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
    connectGuarded(EdProcNomeId->findChild<QAction*>(u"EdProcNomeIdBtn"_s), &QAction::triggered,
                   this, &TFParametrizRondas::EdProcNomeIdClickBtn);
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
    connectGuarded(EdPntRDDescLocProc->findChild<QAction*>(u"EdPntRDDescLocProcBtn"_s),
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
    MSEst->addSql(
        u"Select * from RondasEstado Where ApIdInstalacao = :PAR_ID_INST Order By IdRegRdEst"_s);
    MSEst->setParam(u"PAR_ID_INST"_s, cIdInstalacaoSel);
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
            MSEst->setValue(u"ApIdInstalacao"_s, cIdInstalacaoSel);
            MSEst->setValue(u"Activo"_s, 0);
            MSEst->setValue(u"Avisos"_s, u"Reserva"_s);
            MSEst->setValue(u"EnvioEMail"_s, 0);
            MSEst->setValue(u"EmailDeAviso"_s, u""_s);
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
            d.RGActivo->setItemIndex(MSEst->asInteger(u"Activo"_s));
            d.EdAviso->setText(MSEst->asString(u"Avisos"_s));
            d.RGEnvioEMail->setItemIndex(MSEst->asInteger(u"EnvioEMail"_s));
            d.EdEmailAviso->setText(MSEst->asString(u"EmailDeAviso"_s));
        },
        [this](TFParametrizRdAvisos& d) {
            MSEst->edit();
            MSEst->setValue(u"Activo"_s, d.RGActivo->itemIndex());
            MSEst->setValue(u"Avisos"_s, d.EdAviso->text());
            MSEst->setValue(u"EnvioEMail"_s, d.RGEnvioEMail->itemIndex());
            MSEst->setValue(u"EmailDeAviso"_s, d.EdEmailAviso->text());
            postOrCancel(*MSEst);
        });
}

// ---------------------------------------------------------------- page 1

void TFParametrizRondas::LoadCheckpoints()
{
    WaitWindow wait(this);
    MSPR->clearSql();
    MSPR->addSql(
        u"Select * from RondasPonto Where ApIdInstalacao = :PAR_ID_INST Order By DescLocal"_s);
    MSPR->setParam(u"PAR_ID_INST"_s, cIdInstalacaoSel);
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
    cIdRegActual = MSPR->asInteger(u"IdReRdPnt"_s);
    runEditor<TFParametrizRdPnt>(
        [this] { return new TFParametrizRdPnt(this, LbInstalacao->text()); },
        [this](TFParametrizRdPnt& d) {
            d.RGActivo->setItemIndex(MSPR->asInteger(u"Activo"_s));
            d.EdDescLocal->setText(MSPR->asString(u"DescLocal"_s));
        },
        [this](TFParametrizRdPnt& d) { SaveCheckpoint(d); });
}

void TFParametrizRondas::SaveCheckpoint(const TFParametrizRdPnt& dialog)
{
    if (cIdRegActual != 0) {
        MSPR->edit();
    } else {
        MSPR->append();
        MSPR->setValue(u"ApIdInstalacao"_s, cIdInstalacaoSel);
    }
    MSPR->setValue(u"Activo"_s, dialog.RGActivo->itemIndex());
    MSPR->setValue(u"DescLocal"_s, dialog.EdDescLocal->text());
    postOrCancel(*MSPR);
    MSPR->open();
    if (cIdRegActual != 0)
        MSPR->locate(u"IdReRdPnt"_s, cIdRegActual);
}

void TFParametrizRondas::BtRemoverPRClick()
{
    if (!MSPR->isOpen() || MSPR->isEmpty()) {
        Dialogs::ok(kNoRowsToAlter, this);
        return;
    }
    cIdRegActual = MSPR->asInteger(u"IdReRdPnt"_s);
    const QString n = QString::number(cIdRegActual);
    const int reads = countRows(
        connection(), u"Select Count(*) from RondasHistorial where IdRondaPonto = :PAR_ID"_s,
        cIdRegActual);
    const int entries =
        countRows(connection(), u"Select Count(*) from RondaPntValid where ApPntRonda = :PAR_ID"_s,
                  cIdRegActual);
    if (reads > 0 || entries > 0) {
        QStringList goes;
        if (reads > 0)
            goes << theirCount(reads, u"leitura"_s, u"leituras"_s);
        if (entries > 0)
            goes << theirCount(entries, u"entrada em rondas"_s, u"entradas em rondas"_s);
        const QString name = MSPR->asString(u"DescLocal"_s);
        if (!confirmRemoval(u"Remover o ponto «%1»%2 e %3?"_s.arg(
                name, goes.size() > 1 ? u", "_s + goes.first() : QString(), goes.last())))
            return;
    }
    // Reads first, round entries second, the checkpoint last; all of it or
    // nothing.
    inOneTransaction(MSPR, [this, &n] {
        MSScript->execute(u"Delete from RondasHistorial where IdRondaPonto = "_s + n);
        MSScript->execute(u"Delete from RondaPntValid where ApPntRonda = "_s + n);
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
        MSQNomeRonda->addSql(u"Select * from RondaNome Where ApIdInstalacao = :PAR_ID_INST"_s);
        MSQNomeRonda->setParam(u"PAR_ID_INST"_s, cIdInstalacaoSel);
        const QString pattern = FilterPattern(EdProcNomeId->text());
        if (!pattern.isEmpty()) {
            MSQNomeRonda->addSql(u" AND UPPER(NomeId) LIKE :PAR_EdProcNomeId"_s);
            MSQNomeRonda->setParam(u"PAR_EdProcNomeId"_s, pattern);
        }
        MSQNomeRonda->addSql(u" Order By UPPER(NomeId) "_s);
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
    cIdRegActual = MSQNomeRonda->asInteger(u"IdRegRdNome"_s);
    runEditor<TFParametrizNomeRd>(
        [this] { return new TFParametrizNomeRd(this, LbInstalacao->text()); },
        [this](TFParametrizNomeRd& d) {
            d.EdTempo->setText(QString::number(MSQNomeRonda->asInteger(u"Tempo"_s)));
            d.EdNomeId->setText(MSQNomeRonda->asString(u"NomeId"_s));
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
            MSQNomeRonda->setValue(u"ApIdInstalacao"_s, cIdInstalacaoSel);
        }
        MSQNomeRonda->setValue(u"Tempo"_s, ConfigRules::tempoValue(dialog.EdTempo->text()));
        MSQNomeRonda->setValue(u"NomeId"_s, dialog.EdNomeId->text());
        postOrCancel(*MSQNomeRonda);
    }
    MSQNomeRonda->open();
    if (cIdRegActual != 0)
        MSQNomeRonda->locate(u"IdRegRdNome"_s, cIdRegActual);
}

void TFParametrizRondas::BtRemoverRIdClick()
{
    if (!MSQNomeRonda->isOpen() || MSQNomeRonda->isEmpty()) {
        Dialogs::ok(kNoRowsToAlter, this);
        return;
    }
    cIdRegActual = MSQNomeRonda->asInteger(u"IdRegRdNome"_s);
    const QString n = QString::number(cIdRegActual);
    const int entries =
        countRows(connection(), u"Select Count(*) from RondaPntValid where ApNomeId = :PAR_ID"_s,
                  cIdRegActual);
    const int reads = countRows(
        connection(), u"Select Count(*) from RondasHistorial where ApRondaNome = :PAR_ID"_s,
        cIdRegActual);
    if (entries > 0 || reads > 0) {
        QString question = u"Remover a ronda «%1»"_s.arg(MSQNomeRonda->asString(u"NomeId"_s));
        if (entries > 0)
            question += entries == 1 ? u" e o seu ponto a visitar"_s
                                     : u" e os seus %1 pontos a visitar"_s.arg(entries);
        question += u"?"_s;
        if (reads > 0)
            question += reads == 1 ? u" A sua leitura fica no histórico."_s
                                   : u" As suas %1 leituras ficam no histórico."_s.arg(reads);
        if (!confirmRemoval(question))
            return;
    }
    // The entries and the round go together; the round's reads stay.
    inOneTransaction(MSQNomeRonda, [this, &n] {
        AfterScrollBlocker quiet(*MSQNomeRonda);
        MSScript->execute(u"Delete from RondaPntValid where ApNomeId = "_s + n);
        MSQNomeRonda->deleteRecord();
    });
    MSQNomeRonda->refresh();
}

void TFParametrizRondas::LoadAvailableCheckpoints()
{
    LbRondaId->setText(MSQNomeRonda->asString(u"NomeId"_s));
    MSPR->clearSql();
    MSPR->addSql(u"Select * from RondasPonto Where "_s);
    MSPR->addSql(u"ApIdInstalacao = :PAR_ID_INST "_s);
    MSPR->addSql(u"AND Activo = 1 "_s);
    MSPR->addSql(u"AND ( RondasPonto.IdReRdPnt not in  "_s);
    MSPR->addSql(u" (Select ApPntRonda from RondaPntValid Where ApNomeId = :PAR_ID_RND) "_s);
    MSPR->addSql(u" ) "_s);
    const QString pattern = FilterPattern(EdPntRDDescLocProc->text());
    if (!pattern.isEmpty()) {
        MSPR->addSql(u" AND UPPER(DescLocal) LIKE :PAR_EdPntRDDescLocProc"_s);
        MSPR->setParam(u"PAR_EdPntRDDescLocProc"_s, pattern);
    }
    MSPR->addSql(u"Order By DescLocal"_s);
    MSPR->setParam(u"PAR_ID_RND"_s, MSQNomeRonda->asInteger(u"IdRegRdNome"_s));
    MSPR->setParam(u"PAR_ID_INST"_s, cIdInstalacaoSel);
    MSPR->open();
    LoadRoundCheckpoints();
}

void TFParametrizRondas::LoadRoundCheckpoints()
{
    MSQPntValid->clearSql();
    MSQPntValid->addSql(u"Select * from RondaPntValid, RondasPonto Where "_s);
    MSQPntValid->addSql(u"RondaPntValid.ApIdInstalacao = :PAR_ID_INST "_s);
    MSQPntValid->addSql(u"AND Activo = 1 "_s);
    MSQPntValid->addSql(
        u"AND ApNomeId = :PAR_ID_NOME_ID AND RondasPonto.IdReRdPnt = RondaPntValid.ApPntRonda "_s);
    MSQPntValid->addSql(u"Order By IdPos, DescLocal"_s);
    MSQPntValid->setParam(u"PAR_ID_NOME_ID"_s, MSQNomeRonda->asInteger(u"IdRegRdNome"_s));
    MSQPntValid->setParam(u"PAR_ID_INST"_s, cIdInstalacaoSel);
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
    const int a = MSPR->asInteger(u"IdReRdPnt"_s);
    // The next checkpoint, so repeated adds take consecutive ones; at the
    // last row the list does not move.
    MSPR->next();
    const int b = MSPR->asInteger(u"IdReRdPnt"_s);

    MSInsAlt->clearSql();
    MSInsAlt->addSql(u"Select TOP 1 * from RondaPntValid "_s);
    MSInsAlt->open();
    MSInsAlt->append();
    MSInsAlt->setValue(u"IdPos"_s, 0);
    MSInsAlt->setValue(u"ApIdInstalacao"_s, cIdInstalacaoSel);
    MSInsAlt->setValue(u"ApNomeId"_s, MSQNomeRonda->asInteger(u"IdRegRdNome"_s));
    MSInsAlt->setValue(u"ApPntRonda"_s, a);
    postOrCancel(*MSInsAlt);
    MSInsAlt->close();

    MSQPntValid->open();
    LoadAvailableCheckpoints();
    if (!MSPR->locate(u"IdReRdPnt"_s, b))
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
        [this](TFPosPnt& d) { d.EdPos->setValue(MSQPntValid->asInteger(u"IdPos"_s)); },
        [this](TFPosPnt& d) {
            const int position = d.EdPos->value();
            if (!ConfigRules::positionFits(position))
                throw AppError(ConfigRules::positionOutOfRangeMessage(position));
            MSQPntValid->edit();
            MSQPntValid->setValue(u"IdPos"_s, position);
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
