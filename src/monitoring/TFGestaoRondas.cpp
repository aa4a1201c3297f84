#include "monitoring/TFGestaoRondas.h"

#include "app/dialogs/Dialogs.h"
#include "app/dialogs/Guarded.h"
#include "app/dialogs/ProcessWindows.h"
#include "app/dialogs/TFJanelaAguProcess.h"
#include "app/dialogs/TFJanelaCancelarProcesso.h"
#include "app/GridFit.h"
#include "app/Pictures.h"
#include "app/TFMain.h"
#include "dates/DateTimeUtil.h"
#include "dates/GestaoDatas.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "monitoring/FilterPattern.h"
#include "monitoring/HistoryQuery.h"
#include "monitoring/photo/TFVisualizarImg.h"
#include "monitoring/PhotoView.h"
#include "monitoring/ValidationGrid.h"
#include "reports/chart/ControlChartPanel.h"
#include "reports/ReportExports.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <algorithm>
#include <QStringListModel>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

std::function<QDateTime()>& clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

// The last moment of a day as every day window here ends it: 99 ms after 23:59:59.
const QTime kEndOfDay(23, 59, 59, 99);

template <typename W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QToolButton* iconButton(QWidget* parent, const QString& name, const QString& theme,
                        const QColor& colour, const QString& glyph, const QString& tip)
{
    auto* button = named(new QToolButton(parent), name);
    button->setIcon(themedPicture(theme, colour, glyph, 24));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

void setUpGrid(QTableView* view, const QList<ColumnSpec>& columns)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setHighlightSections(false);
    fitGridColumns(view, columns);
}

// A clear button at the end of a filter field; the caller decides what a clear does.
QAction* clearAction(QLineEdit* edit, const QString& name)
{
    QAction* action =
        edit->addAction(themedPicture(u"edit-clear"_s, QColor(0x757575), u"\u00D7"_s, 16),
                        QLineEdit::TrailingPosition);
    action->setObjectName(name);
    action->setToolTip(u"limpar"_s);
    return action;
}

} // namespace

QDateTime TFGestaoRondas::Now()
{
    const auto& clock = clockFunction();
    return wallClock(clock ? clock() : QDateTime::currentDateTime());
}

void TFGestaoRondas::setClock(std::function<QDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

TFGestaoRondas::TFGestaoRondas(QWidget* parent) : ChildWindow(parent)
{
    setObjectName(u"TFGestaoRondas"_s);
    setWindowTitle(u"Gestao das Rondas "_s);

    Connection* connection = FMain ? FMain->MSLigacaoBD : nullptr;
    MSEst = named(new Dataset(connection, this), u"MSEst"_s);
    MSQNomeRonda = named(new Dataset(connection, this), u"MSQNomeRonda"_s);
    MSHIST = named(new Dataset(connection, this), u"MSHIST"_s);
    MSQPntValid = named(new Dataset(connection, this), u"MSQPntValid"_s);
    MSHistValid = named(new Dataset(connection, this), u"MSHistValid"_s);
    MSGraf = named(new Dataset(connection, this), u"MSGraf"_s);
    // A day's photos would otherwise all be held; only the current read's is read.
    MSHIST->setLazyBlobFields({u"FotoCtrl"_s});
    MSHIST->addCalcField(u"AuxProblema"_s);
    MSHIST->addCalcField(u"AuxEmailProc"_s);
    MSHIST->setOnCalcFields([this](Dataset& ds) { MSHISTCalcFields(ds); });

    ImagensRelatorio = PictureContainer::validationPictures(this);
    buildUi();
    connectHandlers();

    takeInstallation(LbInstalacao, LbGrupo);
    SGRel->setColumnHidden(RoundValidation::ColStatus, true);

    // Today from 00:00:00.000 to the end of the day.
    setDay(Now().date(), true);

    static const char16_t* const days[] = {u"Dom", u"Seg", u"Ter", u"Qua", u"Qui", u"Sex", u"Sab"};
    for (int i = 0; i < 7; ++i)
        cDiasSemanaTxt[size_t(i) + 1] = QString::fromUtf16(days[i]);
}

TFGestaoRondas::~TFGestaoRondas()
{
    // The after-scroll handlers reach widgets that are going away.
    MSHIST->setAfterScroll(nullptr);
    MSQNomeRonda->setAfterScroll(nullptr);
}

TFGestaoRondas* TFGestaoRondas::CriarForm(QWidget* owner)
{
    auto* window = new TFGestaoRondas(owner);
    guarded(window, [window] {
        window->LoadWarningStates();
        window->LoadRoundList();
        window->LoadHistory();
    });
    return window;
}

TFGestaoRondas* TFGestaoRondas::CriarForm(qint32 installationId, const QString& installationName,
                                          const QDateTime& start, const QDateTime& end,
                                          qint32 roundId, QWidget* owner)
{
    auto* window = new TFGestaoRondas(owner);
    window->cIdInstalacaoSel = installationId;
    window->LbInstalacao->setText(installationName);
    window->EdDataFiltroInicial->setDate(start.date());
    window->EdHoraFiltroInicial->setTime(start.time());
    window->EdDataFiltroFinal->setDate(end.date());
    window->EdHoraFiltroFinal->setTime(end.time());
    guarded(window, [window, roundId] {
        window->LoadWarningStates();
        {
            // Every read of the selected round, not only the problem ones.
            const QSignalBlocker problems(window->CBTpProblemas);
            const QSignalBlocker round(window->CBFiltroIdRotaSel);
            window->CBTpProblemas->setCurrentIndex(0);
            window->CBFiltroIdRotaSel->setCurrentIndex(1);
        }
        {
            AfterScrollBlocker quiet(*window->MSQNomeRonda);
            window->LoadRoundList();
            window->MSQNomeRonda->locate(u"IdRegRdNome"_s, int(roundId));
        }
        window->MSQNomeRondaAfterScroll();
        if (window->CBFiltroIdRotaSel->currentIndex() != 1 || window->MSQNomeRonda->isEmpty())
            window->LoadHistory();
    });
    return window;
}

// ---------------------------------------------------------------- layout

void TFGestaoRondas::buildUi()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);

    PainelCima = named(new QFrame(this), u"PainelCima"_s);
    PainelCima->setFrameShape(QFrame::StyledPanel);
    auto* top = new QHBoxLayout(PainelCima);
    LbGrupo = named(new QLabel(u"Grupo "_s, PainelCima), u"LbGrupo"_s);
    LbGrupo->hide();
    LbInstalacao = named(new QLabel(u"Instalação"_s, PainelCima), u"LbInstalacao"_s);
    QFont big = LbInstalacao->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    LbInstalacao->setFont(big);
    BtPainelCancelar =
        named(new QPushButton(u"Cancelar/fechar"_s, PainelCima), u"BtPainelCancelar"_s);
    BtFechar = iconButton(PainelCima, u"BtFechar"_s, u"window-close"_s, QColor(0xc62828),
                          u"\u00D7"_s, u"fechar"_s);
    top->addWidget(LbGrupo);
    top->addWidget(LbInstalacao);
    top->addStretch();
    top->addWidget(BtPainelCancelar);
    top->addWidget(BtFechar);
    root->addWidget(PainelCima);

    auto* body = new QHBoxLayout;
    body->addWidget(buildHistorySide(), 1);
    body->addWidget(buildRoundSide(), 0);
    root->addLayout(body, 1);
}

QWidget* TFGestaoRondas::buildHistorySide()
{
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption(u"listagem de pontos lidos  entre as datas/horas definidas"_s, side));

    // Time window and day buttons.
    auto* when = new QHBoxLayout;
    EdDataFiltroInicial = named(new QDateEdit(side), u"EdDataFiltroInicial"_s);
    EdHoraFiltroInicial = named(new QTimeEdit(side), u"EdHoraFiltroInicial"_s);
    EdDataFiltroFinal = named(new QDateEdit(side), u"EdDataFiltroFinal"_s);
    EdHoraFiltroFinal = named(new QTimeEdit(side), u"EdHoraFiltroFinal"_s);
    // The filter is a wall-clock window: a day that starts in a daylight-saving
    // gap of the local zone must still be reachable.
    for (QDateTimeEdit* edit : std::initializer_list<QDateTimeEdit*>{
             EdDataFiltroInicial, EdHoraFiltroInicial, EdDataFiltroFinal, EdHoraFiltroFinal})
        edit->setTimeSpec(Qt::UTC);
    for (QDateEdit* date : {EdDataFiltroInicial, EdDataFiltroFinal}) {
        date->setDisplayFormat(u"dd.MM.yyyy"_s);
        date->setCalendarPopup(true);
        // Closing the calendar reloads; the popup exists once the widget is asked for.
        date->calendarWidget()->window()->installEventFilter(this);
    }
    for (QTimeEdit* time : {EdHoraFiltroInicial, EdHoraFiltroFinal})
        time->setDisplayFormat(u"HH:mm:ss"_s);
    BtDiaAnterior = iconButton(side, u"BtDiaAnterior"_s, u"go-previous"_s, QColor(0x1565c0),
                               u"\u25C0"_s, u"dia anterior"_s);
    BtOntem = named(new QPushButton(u"Ontem"_s, side), u"BtOntem"_s);
    BtHoje = named(new QPushButton(u"Hoje"_s, side), u"BtHoje"_s);
    BtDiaSeguinte = iconButton(side, u"BtDiaSeguinte"_s, u"go-next"_s, QColor(0x1565c0),
                               u"\u25B6"_s, u"dia seguinte"_s);
    when->addWidget(EdDataFiltroInicial);
    when->addWidget(EdHoraFiltroInicial);
    when->addSpacing(8);
    when->addWidget(EdDataFiltroFinal);
    when->addWidget(EdHoraFiltroFinal);
    when->addSpacing(8);
    when->addWidget(BtDiaAnterior);
    when->addWidget(BtOntem);
    when->addWidget(BtHoje);
    when->addWidget(BtDiaSeguinte);
    when->addStretch();
    layout->addLayout(when);

    // Order and filters.
    auto* filters = new QHBoxLayout;
    CBOrdenacao = named(new QComboBox(side), u"CBOrdenacao"_s);
    CBOrdenacao->addItems({u"data/hora"_s, u"ponto de ronda"_s, u"problema"_s});
    CBAscDesc = named(new QComboBox(side), u"CBAscDesc"_s);
    CBAscDesc->addItems({u"Ascendente"_s, u"Descendente"_s});
    EdptRdHistFiltr = named(new QLineEdit(side), u"EdptRdHistFiltr"_s);
    EdptRdHistFiltr->setMaxLength(30);
    EdptRdHistFiltr->setPlaceholderText(u"???"_s);
    EdptRdHistFiltr->setMinimumWidth(160);
    m_histFilterHistory = new QStringListModel(this);
    EdptRdHistFiltr->setCompleter(new QCompleter(m_histFilterHistory, EdptRdHistFiltr));
    connectGuarded(clearAction(EdptRdHistFiltr, u"EdptRdHistFiltrClear"_s), &QAction::triggered,
                   this, &TFGestaoRondas::EdptRdHistFiltrClear);
    BtProcuraListPnt = iconButton(side, u"BtProcuraListPnt"_s, u"edit-find"_s, QColor(0x1565c0),
                                  u"\u2026"_s, u"procurar"_s);
    CBTpProblemas = named(new QComboBox(side), u"CBTpProblemas"_s);
    limitPopupItems(CBTpProblemas, 18);
    CBTpProblemas->setMinimumWidth(150);
    CBTpProblemas->addItems({u"????"_s, u"OK"_s, u"<> OK"_s});
    CBFiltroIdRotaSel = named(new QComboBox(side), u"CBFiltroIdRotaSel"_s);
    CBFiltroIdRotaSel->addItems({u"????"_s, u"Rota Sel"_s});
    filters->addWidget(CBOrdenacao);
    filters->addWidget(CBAscDesc);
    filters->addWidget(EdptRdHistFiltr);
    filters->addWidget(BtProcuraListPnt);
    filters->addWidget(CBTpProblemas);
    filters->addWidget(CBFiltroIdRotaSel);
    filters->addStretch();
    layout->addLayout(filters);

    DBGridHist = named(new QTableView(side), u"DBGridHist"_s);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    QList<ColumnSpec> histColumns = {
        ColumnSpec({}, {}, 18),
        ColumnSpec(u"DataPontoLido"_s, u"data / hora"_s, 113, left, u"dd.MM.yyyy HH:mm:ss"_s),
        ColumnSpec(u"DescLocal"_s, u"ponto de ronda lido"_s, 208, left),
        ColumnSpec(u"AuxProblema"_s, u"problema"_s, 167, centre),
        ColumnSpec(u"ApRondaNome"_s, u"id. rota"_s, 55, centre),
        ColumnSpec(u"AuxEmailProc"_s, u"email"_s, 41, centre),
    };
    histColumns[3].headerAlignment = left;
    m_histModel = new DatasetModel(MSHIST, histColumns, this);
    DBGridHist->setModel(m_histModel);
    setUpGrid(DBGridHist, histColumns);
    m_histModel->attachSelectionModel(DBGridHist->selectionModel());
    layout->addWidget(DBGridHist, 1);

    auto* nav = new QHBoxLayout;
    BtPrimeiroReHist = iconButton(side, u"BtPrimeiroReHist"_s, u"go-first"_s, QColor(0x455a64),
                                  u"\u00AB"_s, u"primeiro"_s);
    BtAnteriorHist = iconButton(side, u"BtAnteriorHist"_s, u"go-previous"_s, QColor(0x455a64),
                                u"\u25C0"_s, u"anterior"_s);
    BtSeguinteHist = iconButton(side, u"BtSeguinteHist"_s, u"go-next"_s, QColor(0x455a64),
                                u"\u25B6"_s, u"seguinte"_s);
    BtUltimoHist = iconButton(side, u"BtUltimoHist"_s, u"go-last"_s, QColor(0x455a64), u"\u00BB"_s,
                              u"último"_s);
    BtRefrescarHist = iconButton(side, u"BtRefrescarHist"_s, u"view-refresh"_s, QColor(0x2e7d32),
                                 u"\u21BB"_s, u"refrescar"_s);
    LbRegistos = named(new QLabel(u"Registos:"_s, side), u"LbRegistos"_s);
    BtExpPrinterPntLidos = iconButton(side, u"BtExpPrinterPntLidos"_s, u"x-office-spreadsheet"_s,
                                      QColor(0x2e7d32), u"X"_s, u"exportar os pontos lidos"_s);
    for (QWidget* w : {static_cast<QWidget*>(BtPrimeiroReHist),
                       static_cast<QWidget*>(BtAnteriorHist), static_cast<QWidget*>(BtSeguinteHist),
                       static_cast<QWidget*>(BtUltimoHist), static_cast<QWidget*>(BtRefrescarHist)})
        nav->addWidget(w);
    nav->addSpacing(12);
    nav->addWidget(LbRegistos);
    nav->addStretch();
    nav->addWidget(BtExpPrinterPntLidos);
    layout->addLayout(nav);

    // Photo, remark and chart.
    auto* details = new QHBoxLayout;
    auto* photoBox = new QVBoxLayout;
    photoBox->addWidget(caption(u"foto de controlo"_s, side));
    FotoCtrl = named(new PhotoView(side), u"FotoCtrl"_s);
    FotoCtrl->setFixedSize(129, 117);
    FotoCtrl->hide();
    auto* photoHolder = new QWidget(side);
    photoHolder->setFixedSize(129, 117);
    FotoCtrl->setParent(photoHolder);
    photoBox->addWidget(photoHolder);
    photoBox->addStretch();
    details->addLayout(photoBox);

    PainelObs = named(new QFrame(side), u"PainelObs"_s);
    PainelObs->setFrameShape(QFrame::StyledPanel);
    auto* obs = new QVBoxLayout(PainelObs);
    Label7 = named(new QLabel(u"observações:"_s, PainelObs), u"Label7"_s);
    EdObs = named(new QLineEdit(PainelObs), u"EdObs"_s);
    BtEnvEmail = named(new QPushButton(PainelObs), u"BtEnvEmail"_s);
    BtEnvEmail->setIcon(themedPicture(u"mail-send"_s, QColor(0x1565c0), u"@"_s, 24));
    BtEnvEmail->setToolTip(u"enviar e-mail do problema"_s);
    obs->addWidget(Label7);
    obs->addWidget(EdObs);
    obs->addWidget(BtEnvEmail, 0, Qt::AlignLeft);
    obs->addStretch();
    PainelObs->hide();
    details->addWidget(PainelObs, 1);

    auto* chartBox = new QVBoxLayout;
    CBGrafControlo =
        named(new QCheckBox(u"Graf. de controlo - última semana"_s, side), u"CBGrafControlo"_s);
    PainelGrafCtrl = new ControlChartPanel(MSGraf, side);
    PainelGrafCtrl->setFixedSize(258, 156);
    chartBox->addWidget(CBGrafControlo);
    chartBox->addWidget(PainelGrafCtrl);
    chartBox->addStretch();
    details->addLayout(chartBox);
    layout->addLayout(details);

    // The e-mail body buffer, never shown.
    MemoCorpoEMail = named(new QPlainTextEdit(side), u"MemoCorpoEMail"_s);
    MemoCorpoEMail->hide();
    return side;
}

QWidget* TFGestaoRondas::buildRoundSide()
{
    auto* side = new QWidget(this);
    side->setFixedWidth(470);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption(u"rotas pré definidas"_s, side));

    auto* find = new QHBoxLayout;
    EdProcNomeId = named(new QLineEdit(side), u"EdProcNomeId"_s);
    EdProcNomeId->setMaxLength(60);
    EdProcNomeId->setPlaceholderText(u"???"_s);
    m_roundFilterHistory = new QStringListModel(this);
    EdProcNomeId->setCompleter(new QCompleter(m_roundFilterHistory, EdProcNomeId));
    connectGuarded(clearAction(EdProcNomeId, u"EdProcNomeIdClear"_s), &QAction::triggered, this,
                   &TFGestaoRondas::EdProcNomeIdClear);
    AdvGlowButton1 = iconButton(side, u"AdvGlowButton1"_s, u"edit-find"_s, QColor(0x1565c0),
                                u"\u2026"_s, u"procurar"_s);
    find->addWidget(EdProcNomeId, 1);
    find->addWidget(AdvGlowButton1);
    layout->addLayout(find);

    DBGridAreas = named(new QTableView(side), u"DBGridAreas"_s);
    const QList<ColumnSpec> roundColumns = {
        ColumnSpec({}, {}, 25),
        ColumnSpec(u"IdRegRdNome"_s, u"Id."_s, 36),
        ColumnSpec(u"NomeId"_s, u"nome da rota"_s, 211),
        ColumnSpec(u"Tempo"_s, u"Tp (min)"_s, 48, Qt::AlignRight | Qt::AlignVCenter),
    };
    m_roundModel = new DatasetModel(MSQNomeRonda, roundColumns, this);
    DBGridAreas->setModel(m_roundModel);
    setUpGrid(DBGridAreas, roundColumns);
    m_roundModel->attachSelectionModel(DBGridAreas->selectionModel());
    DBGridAreas->setMinimumHeight(160);
    layout->addWidget(DBGridAreas, 1);

    auto* nav = new QHBoxLayout;
    BtPrimeiroRegRId = iconButton(side, u"BtPrimeiroRegRId"_s, u"go-first"_s, QColor(0x455a64),
                                  u"\u00AB"_s, u"primeira"_s);
    BtAnteriorRId = iconButton(side, u"BtAnteriorRId"_s, u"go-previous"_s, QColor(0x455a64),
                               u"\u25C0"_s, u"anterior"_s);
    BtSeguinteRId = iconButton(side, u"BtSeguinteRId"_s, u"go-next"_s, QColor(0x455a64),
                               u"\u25B6"_s, u"seguinte"_s);
    BtUltimoRId = iconButton(side, u"BtUltimoRId"_s, u"go-last"_s, QColor(0x455a64), u"\u00BB"_s,
                             u"última"_s);
    BtRefrescarRId = iconButton(side, u"BtRefrescarRId"_s, u"view-refresh"_s, QColor(0x2e7d32),
                                u"\u21BB"_s, u"refrescar"_s);
    for (QWidget* w : {static_cast<QWidget*>(BtPrimeiroRegRId),
                       static_cast<QWidget*>(BtAnteriorRId), static_cast<QWidget*>(BtSeguinteRId),
                       static_cast<QWidget*>(BtUltimoRId), static_cast<QWidget*>(BtRefrescarRId)})
        nav->addWidget(w);
    nav->addStretch();
    layout->addLayout(nav);

    auto* validate = new QHBoxLayout;
    CBFiltroValidRota = named(new QComboBox(side), u"CBFiltroValidRota"_s);
    CBFiltroValidRota->addItems(
        {u"1º ponto da tabela de pnts lidos"_s, u"tds os pnts na data definida"_s});
    CBFiltroValidRota->setCurrentIndex(1);
    BtValidarRonda = named(new QPushButton(u"Validar rota"_s, side), u"BtValidarRonda"_s);
    validate->addWidget(CBFiltroValidRota, 1);
    validate->addWidget(BtValidarRonda, 1);
    layout->addLayout(validate);

    layout->addWidget(caption(u"validação da ronda "_s, side));
    SGRel = named(new QTableView(side), u"SGRel"_s);
    m_validationModel = new ValidationGridModel(this);
    SGRel->setModel(m_validationModel);
    SGRel->setItemDelegate(new ValidationPictureDelegate(ImagensRelatorio, SGRel));
    SGRel->horizontalHeader()->hide();
    SGRel->verticalHeader()->hide();
    SGRel->verticalHeader()->setDefaultSectionSize(21);
    SGRel->verticalHeader()->setMinimumSectionSize(5);
    SGRel->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGRel->setSelectionMode(QAbstractItemView::SingleSelection);
    SGRel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGRel->setShowGrid(false);
    // The warning column takes what the others leave, so a wider time column never
    // pushes the grid into a sideways scroll.
    SGRel->horizontalHeader()->setSectionResizeMode(RoundValidation::ColWarning,
                                                    QHeaderView::Stretch);
    const int widths[] = {24, 20, 100, 152, 143, 15};
    for (int c = 0; c < RoundValidation::ColumnCount; ++c)
        SGRel->setColumnWidth(c, widths[c]);
    // The grid has no title row to widen a column by hand: the time must fit as drawn.
    SGRel->setColumnWidth(
        RoundValidation::ColTime,
        std::max({widths[RoundValidation::ColTime],
                  cellTextWidth(SGRel, widestDateTimeText(SGRel, u"dd.MM.yy HH:mm:ss"_s)),
                  cellTextWidth(SGRel, QString::fromUtf16(RoundValidation::kNoTime))}));
    SGRel->setRowHeight(0, 5);
    // The fixed header row keeps its 5 pixels whenever the rows are replaced.
    connect(m_validationModel, &QAbstractItemModel::modelReset, SGRel,
            [this] { SGRel->setRowHeight(0, 5); });
    layout->addWidget(SGRel, 2);

    auto* legend = new QGridLayout;
    const struct
    {
        const char16_t* picture;
        const char16_t* text;
    } entries[] = {
        {u"rondasok.jpg", u"passagem pelo ponto de ronda"},
        {u"RondasProb.jpg", u"passagem pelo ponto de ronda + problema "},
        {u"RondaSLeit.jpg", u"sem passagem pelo ponto de ronda"},
    };
    int row = 0;
    for (const auto& entry : entries) {
        auto* picture = new QLabel(side);
        picture->setPixmap(ImagensRelatorio->find(QString::fromUtf16(entry.picture)));
        picture->setFixedWidth(20);
        legend->addWidget(picture, row, 0);
        legend->addWidget(new QLabel(QString::fromUtf16(entry.text), side), row, 1);
        ++row;
    }
    layout->addLayout(legend);

    auto* results = new QGridLayout;
    STHoraIniRonda =
        named(new QLabel(QString::fromUtf16(RoundValidation::kNoTime), side), u"STHoraIniRonda"_s);
    STHoraFimRonda =
        named(new QLabel(QString::fromUtf16(RoundValidation::kNoTime), side), u"STHoraFimRonda"_s);
    STTempoRonda = named(new QLabel(side), u"STTempoRonda"_s);
    LbUltPontoLido = named(new QLabel(u"xx"_s, side), u"LbUltPontoLido"_s);
    STPntChecagem = named(new QLabel(side), u"STPntChecagem"_s);
    results->addWidget(new QLabel(u"início da ronda"_s, side), 0, 0);
    results->addWidget(STHoraIniRonda, 0, 1);
    results->addWidget(new QLabel(u"fim da ronda"_s, side), 1, 0);
    results->addWidget(STHoraFimRonda, 1, 1);
    results->addWidget(new QLabel(u"tempo de execução da rota"_s, side), 2, 0);
    results->addWidget(STTempoRonda, 2, 1);
    results->addWidget(new QLabel(u"pnts de checagem"_s, side), 3, 0);
    results->addWidget(STPntChecagem, 3, 1);
    results->addWidget(LbUltPontoLido, 4, 0, 1, 2);
    BtExpPrinterValidacao = iconButton(side, u"BtExpPrinterValidacao"_s, u"x-office-spreadsheet"_s,
                                       QColor(0x2e7d32), u"X"_s, u"exportar a validação"_s);
    results->addWidget(BtExpPrinterValidacao, 0, 2, 2, 1, Qt::AlignRight | Qt::AlignTop);
    results->setColumnStretch(1, 1);
    layout->addLayout(results);
    return side;
}

void TFGestaoRondas::connectHandlers()
{
    connect(BtPainelCancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(BtFechar, &QToolButton::clicked, this, &QWidget::close);

    connectGuarded(BtOntem, &QPushButton::clicked, this, &TFGestaoRondas::BtOntemClick);
    connectGuarded(BtHoje, &QPushButton::clicked, this, &TFGestaoRondas::BtHojeClick);
    connectGuarded(BtDiaAnterior, &QToolButton::clicked, this, &TFGestaoRondas::BtDiaAnteriorClick);
    connectGuarded(BtDiaSeguinte, &QToolButton::clicked, this, &TFGestaoRondas::BtDiaSeguinteClick);
    for (QComboBox* list :
         {CBOrdenacao, CBAscDesc, CBTpProblemas, CBFiltroIdRotaSel, CBFiltroValidRota})
        connectGuarded(list, &QComboBox::currentIndexChanged, this, &TFGestaoRondas::LoadHistory);
    connectGuarded(BtProcuraListPnt, &QToolButton::clicked, this, &TFGestaoRondas::LoadHistory);
    // Enter in a filter field searches, as its search button does.
    connectGuarded(EdptRdHistFiltr, &QLineEdit::returnPressed, this, &TFGestaoRondas::LoadHistory);
    connectGuarded(EdProcNomeId, &QLineEdit::returnPressed, this, &TFGestaoRondas::LoadRoundList);
    connectGuarded(BtRefrescarHist, &QToolButton::clicked, this, &TFGestaoRondas::LoadHistory);
    connectGuarded(BtPrimeiroReHist, &QToolButton::clicked, this, [this] { MSHIST->setRecNo(0); });
    connectGuarded(BtAnteriorHist, &QToolButton::clicked, this,
                   [this] { MSHIST->setRecNo(MSHIST->recNo() - 1); });
    connectGuarded(BtSeguinteHist, &QToolButton::clicked, this,
                   [this] { MSHIST->setRecNo(MSHIST->recNo() + 1); });
    connectGuarded(BtUltimoHist, &QToolButton::clicked, this,
                   [this] { MSHIST->setRecNo(MSHIST->recordCount() - 1); });
    connectGuarded(DBGridHist, &QTableView::doubleClicked, this,
                   &TFGestaoRondas::DBGridHistDblClick);

    connectGuarded(AdvGlowButton1, &QToolButton::clicked, this, &TFGestaoRondas::LoadRoundList);
    connectGuarded(BtRefrescarRId, &QToolButton::clicked, this, &TFGestaoRondas::LoadRoundList);
    connectGuarded(BtPrimeiroRegRId, &QToolButton::clicked, this,
                   [this] { MSQNomeRonda->setRecNo(0); });
    connectGuarded(BtAnteriorRId, &QToolButton::clicked, this,
                   [this] { MSQNomeRonda->setRecNo(MSQNomeRonda->recNo() - 1); });
    connectGuarded(BtSeguinteRId, &QToolButton::clicked, this,
                   [this] { MSQNomeRonda->setRecNo(MSQNomeRonda->recNo() + 1); });
    connectGuarded(BtUltimoRId, &QToolButton::clicked, this,
                   [this] { MSQNomeRonda->setRecNo(MSQNomeRonda->recordCount() - 1); });
    connectGuarded(BtValidarRonda, &QPushButton::clicked, this,
                   &TFGestaoRondas::BtValidarRondaClick);

    connectGuarded(BtEnvEmail, &QPushButton::clicked, this, &TFGestaoRondas::BtEnvEmailClick);
    connectGuarded(FotoCtrl, &PhotoView::doubleClicked, this, &TFGestaoRondas::FotoCtrlDblClick);
    connectGuarded(BtExpPrinterPntLidos, &QToolButton::clicked, this,
                   &TFGestaoRondas::BtExpPrinterPntLidosClick);
    connectGuarded(BtExpPrinterValidacao, &QToolButton::clicked, this,
                   &TFGestaoRondas::BtExpPrinterValidacaoClick);
    connectGuarded(CBGrafControlo, &QCheckBox::clicked, this, &TFGestaoRondas::CBGrafControloClick);

    // Moves of the current row come from the grids (Qt signals) as well as from
    // code: errors end at the handler, never in the event loop.
    MSQNomeRonda->setAfterScroll([this] { guarded(this, [this] { MSQNomeRondaAfterScroll(); }); });
    MSHIST->setAfterScroll([this] { guarded(this, [this] { MSHISTAfterScroll(); }); });
}

bool TFGestaoRondas::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide) {
        for (QDateEdit* date : {EdDataFiltroInicial, EdDataFiltroFinal}) {
            if (date && watched == date->calendarWidget()->window()) {
                // After the picked date has reached the picker.
                QTimer::singleShot(0, this,
                                   [this] { guarded(this, [this] { EdDataFiltroCloseUp(); }); });
                break;
            }
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

QWidget* TFGestaoRondas::waitParent()
{
    // While CriarForm loads, the window is not on screen yet: the wait window
    // then belongs to the main window.
    return isVisible() ? this : nullptr;
}

// ---------------------------------------------------------------- warning table

QString TFGestaoRondas::LookupWarning(qint32 code, WarningField field) const
{
    return history::lookupWarning(cArrayAvisos, code, field == WarningField::Address);
}

void TFGestaoRondas::LoadWarningStates()
{
    const history::WarningTable table = history::loadWarningTable(*MSEst, cIdInstalacaoSel);

    // The list and the table change together, and only once the states are read.
    const QSignalBlocker quiet(CBTpProblemas);
    CBTpProblemas->clear();
    CBTpProblemas->addItems({u"????"_s, u"OK"_s, u"<> OK"_s});
    cArrayAvisos = table;
    // Positions 3 to 49 hold the states read (at most 47).
    const int loaded = std::min(MSEst->recordCount(), kWarningEntries - 4);
    for (int p = 3; p < 3 + loaded; ++p)
        CBTpProblemas->addItem(cArrayAvisos[size_t(p)].Txt);
    // The history opens filtered to problem reads; setting it does not reload.
    CBTpProblemas->setCurrentIndex(2);
    // The table is fixed now: the texts of the listed rows follow it.
    MSHIST->setOnCalcFields([this](Dataset& ds) { MSHISTCalcFields(ds); });
}

void TFGestaoRondas::MSHISTCalcFields(Dataset& dataset)
{
    dataset.setCalcValue(u"AuxProblema"_s, LookupWarning(dataset.asInteger(u"CodigoErro"_s)));
    dataset.setCalcValue(u"AuxEmailProc"_s,
                         dataset.asInteger(u"Email"_s) != 0 ? u"Env"_s : u"---"_s);
}

// ---------------------------------------------------------------- time window

QDateTime TFGestaoRondas::timeWindowStart() const
{
    return RetornaHDMySQl(EdDataFiltroInicial->dateTime(), EdHoraFiltroInicial->dateTime());
}

QDateTime TFGestaoRondas::timeWindowEnd() const
{
    return RetornaHDMySQl(EdDataFiltroFinal->dateTime(), EdHoraFiltroFinal->dateTime());
}

void TFGestaoRondas::setDay(const QDate& day, bool wholeDay)
{
    EdDataFiltroInicial->setDate(day);
    EdDataFiltroFinal->setDate(day);
    if (wholeDay) {
        EdHoraFiltroInicial->setTime(QTime(0, 0));
        EdHoraFiltroFinal->setTime(kEndOfDay);
    }
}

void TFGestaoRondas::moveDays(int days)
{
    const QDate from = EdDataFiltroInicial->date();
    TLocData d(from.year(), from.month(), from.day());
    if (days < 0)
        d.MenosXDias(-days);
    else
        d.MaisXDias(days);
    setDay(QDate(d.FAno, d.FMes, d.FDia), false);
    LoadHistory();
}

void TFGestaoRondas::BtDiaAnteriorClick()
{
    moveDays(-1);
}

void TFGestaoRondas::BtDiaSeguinteClick()
{
    moveDays(1);
}

void TFGestaoRondas::BtHojeClick()
{
    setDay(Now().date(), true);
    LoadHistory();
}

void TFGestaoRondas::BtOntemClick()
{
    const QDate today = Now().date();
    TLocData d(today.year(), today.month(), today.day());
    d.MenosXDias(1);
    setDay(QDate(d.FAno, d.FMes, d.FDia), true);
    LoadHistory();
}

void TFGestaoRondas::EdDataFiltroCloseUp()
{
    LoadHistory();
}

// ---------------------------------------------------------------- round list

void TFGestaoRondas::LoadRoundList()
{
    WaitWindow wait(waitParent());
    MSQNomeRonda->clearSql();
    MSQNomeRonda->addSql(u"Select * from RondaNome Where (ApIdInstalacao = :PAR_ID_INST) "_s);
    const QString name = EdProcNomeId->text();
    if (!name.isEmpty()) {
        MSQNomeRonda->addSql(u" AND UPPER(NomeId) LIKE :PAR_EdProcNomeId"_s);
        MSQNomeRonda->setParam(u"PAR_EdProcNomeId"_s, FilterPattern(name));
    }
    MSQNomeRonda->addSql(u" Order By UPPER(NomeId) "_s);
    MSQNomeRonda->setParam(u"PAR_ID_INST"_s, int(cIdInstalacaoSel));
    MSQNomeRonda->open();
    rememberFilter(EdProcNomeId, m_roundFilterHistory);
}

void TFGestaoRondas::MSQNomeRondaAfterScroll()
{
    if (MSQNomeRonda->isEmpty())
        return;
    if (CBFiltroIdRotaSel->currentIndex() == 1)
        LoadHistory();
    BtValidarRonda->setText(MSQNomeRonda->asString(u"NomeId"_s));
}

void TFGestaoRondas::EdProcNomeIdClear()
{
    EdProcNomeId->clear();
    LoadRoundList();
}

void TFGestaoRondas::rememberFilter(QLineEdit* edit, QStringListModel* history)
{
    const QString text = edit->text();
    if (text.isEmpty())
        return;
    QStringList entries = history->stringList();
    entries.removeAll(text);
    entries.prepend(text);
    history->setStringList(entries);
}

// ---------------------------------------------------------------- history

bool TFGestaoRondas::periodInverted()
{
    if (timeWindowStart() <= timeWindowEnd())
        return false;
    // An empty list would read as "no reads in the period".
    Dialogs::ok(u"A data inicial é posterior à final"_s, this);
    return true;
}

void TFGestaoRondas::LoadHistory()
{
    if (periodInverted())
        return;
    WaitWindow wait(waitParent());
    const QString previousCount = LbRegistos->text();
    LbRegistos->setText(u"Registos: --"_s);
    {
        AfterScrollBlocker quiet(*MSHIST);
        FotoCtrl->hide();
        PainelObs->hide();
        // A failed load leaves the previous list in place, shown whole again.
        auto restore = qScopeGuard([&] {
            LbRegistos->setText(previousCount);
            if (MSHIST->isOpen() && !MSHIST->isEmpty()) {
                try {
                    ShowReadDetails();
                } catch (...) {
                }
            }
        });

        history::Filter filter;
        filter.installationId = cIdInstalacaoSel;
        filter.start = timeWindowStart();
        filter.end = timeWindowEnd();
        const int problem = CBTpProblemas->currentIndex();
        if (problem == 2) {
            filter.problem = history::Filter::Problem::Problem;
        } else if (problem > 0 && problem < kWarningEntries) {
            // Item 1, "OK", holds code 0; items from 3 the states loaded there.
            filter.problem = history::Filter::Problem::Code;
            filter.code = cArrayAvisos[size_t(problem)].Id;
        }
        filter.description = EdptRdHistFiltr->text();
        if (CBFiltroIdRotaSel->currentIndex() == 1)
            filter.roundId = MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty()
                                 ? MSQNomeRonda->asInteger(u"IdRegRdNome"_s)
                                 : 0;
        switch (CBOrdenacao->currentIndex()) {
        case 1:
            filter.order = history::Filter::Order::Point;
            break;
        case 2:
            filter.order = history::Filter::Order::Problem;
            break;
        default:
            filter.order = history::Filter::Order::Time;
            break;
        }
        filter.descending = CBAscDesc->currentIndex() == 1;
        history::setHistorySql(*MSHIST, filter);
        MSHIST->open();
        restore.dismiss();
        m_historyCover.from = filter.start;
        m_historyCover.to = filter.end;
        m_historyCover.filters = reports::readPointsFilterText(
            CBTpProblemas->currentText(), filter.description,
            filter.roundId && MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty()
                ? MSQNomeRonda->asString(u"NomeId"_s)
                : QString());
        if (!MSHIST->isEmpty())
            ShowReadDetails();
    }
    LbRegistos->setText(u"Registos: "_s + QString::number(MSHIST->recordCount()));
    rememberFilter(EdptRdHistFiltr, m_histFilterHistory);
}

QByteArray TFGestaoRondas::currentPhotoBytes() const
{
    if (!MSHIST->isOpen() || MSHIST->recNo() < 0)
        return {};
    return MSHIST->asBlob(u"FotoCtrl"_s);
}

void TFGestaoRondas::ShowReadDetails()
{
    FotoCtrl->hide();
    if (MSHIST->recNo() < 0) {
        FotoCtrl->clear();
        PainelObs->hide();
        return;
    }
    // Only the current read's photo is ever held, so nothing can show or send
    // the photo of another read.
    const QByteArray photo = currentPhotoBytes();
    if (photo.size() > 4 && FotoCtrl->loadJpeg(photo))
        FotoCtrl->show();
    else
        FotoCtrl->clear();
    PainelObs->show();
    EdObs->setText(MSHIST->asString(u"Obs"_s));
}

void TFGestaoRondas::MSHISTAfterScroll()
{
    ShowReadDetails();
}

void TFGestaoRondas::EdptRdHistFiltrClear()
{
    EdptRdHistFiltr->clear();
    LoadHistory();
}

void TFGestaoRondas::DBGridHistDblClick()
{
    if (!MSHIST->isOpen() || MSHIST->isEmpty())
        return;
    EdptRdHistFiltr->setText(MSHIST->asString(u"DescLocal"_s));
}

// ---------------------------------------------------------------- validation

void TFGestaoRondas::BtValidarRondaClick()
{
    ValidateRound();
}

void TFGestaoRondas::ValidateRound()
{
    if (periodInverted())
        return;
    WaitWindow wait(waitParent());
    cPrimeiraLinha = true;
    const bool haveRound = MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty();
    RoundValidation::Request request;
    request.installationId = cIdInstalacaoSel;
    request.roundId = haveRound ? MSQNomeRonda->asInteger(u"IdRegRdNome"_s) : 0;
    request.end = timeWindowEnd();
    request.start = timeWindowStart();
    request.mode = CBFiltroValidRota->currentIndex() == 0 ? RoundValidation::Mode::FirstListed
                                                          : RoundValidation::Mode::AllReads;
    // Everything is read before anything is shown: a failure leaves the previous
    // result whole.
    RoundValidation::Result result =
        RoundValidation::run(*MSQPntValid, *MSHistValid, MSHIST, request, [this](qint32 code) {
            return LookupWarning(code, WarningField::Text);
        });

    m_validation = std::move(result);
    m_validatedRoundId = request.roundId;
    m_validationRun = true;
    m_validatedStart = request.start;
    m_validatedEnd = request.end;
    m_validatedRoundName = haveRound ? MSQNomeRonda->asString(u"NomeId"_s) : QString();
    cPrimeiraLinha = m_validation.checkpointCount == 0;
    m_validationModel->setResult(m_validation);
    // The grid keeps the rows in its own compact form; the window keeps the summary.
    m_validation.rows = {};
    STHoraIniRonda->setText(m_validation.startText());
    STHoraFimRonda->setText(m_validation.endText());
    STTempoRonda->setText(m_validation.durationText());
    LbUltPontoLido->setText(m_validation.validCountText());
    STPntChecagem->setText(m_validation.checkpointCountText());
    // The history list ends on the last read found, with its photo and remark.
    if (request.mode == RoundValidation::Mode::FirstListed && m_validation.lastHistoryRow >= 0)
        MSHIST->setRecNo(m_validation.lastHistoryRow);
}

// ---------------------------------------------------------------- e-mail, photo, exports, chart

void TFGestaoRondas::BtEnvEmailClick()
{
    ProblemMailRead read;
    if (MSHIST->isOpen() && MSHIST->recNo() >= 0) {
        read.codigoErro = MSHIST->asInteger(u"CodigoErro"_s);
        read.subject = LookupWarning(read.codigoErro, WarningField::Text);
        read.address = LookupWarning(read.codigoErro, WarningField::Address);
        read.remark = EdObs->text();
        // FotoCtrl only ever holds the current read's photo.
        read.photo = FotoCtrl->jpegBytes();
    }
    sendProblemMail(BtEnvEmail, MemoCorpoEMail, read, mailComposerFactory);
}

void TFGestaoRondas::FotoCtrlDblClick()
{
    TFVisualizarImg::showPhoto(this, currentPhotoBytes());
}

void TFGestaoRondas::BtExpPrinterPntLidosClick()
{
    reports::exportReadPoints(*this);
}

void TFGestaoRondas::BtExpPrinterValidacaoClick()
{
    reports::exportValidation(*this);
}

void TFGestaoRondas::CBGrafControloClick()
{
    PainelGrafCtrl->applyCheck(CBGrafControlo->isChecked(), Now().date(), cIdInstalacaoSel,
                               [this](int weekday) { return cDiasSemanaTxt[size_t(weekday)]; });
}
