/*
 * Shows the reads of round checkpoints for one installation within a time window, lists the
 * installation's predefined rounds, and validates the selected round against its reads. The
 * constructor creates the datasets first, because the layout binds grid models to them. It then
 * builds the widgets and wires the handlers. CriarForm loads the warning table, the round list and
 * the history, in that order. The warning table cArrayAvisos is shared: the problem combo's item
 * indices and MSHIST's calculated texts both depend on it. The datasets' after-scroll handlers
 * keep the photo, the remark and the round-filtered history in step with the current rows.
 * ValidateRound keeps its summary and request for the validation export.
 */
#include "monitoring/TFGestaoRondas.h"

#include "widgets/Controls.h"

#include "common/Logging.h"
#include "dates/DateTimeUtil.h"
#include "dates/GestaoDatas.h"
#include "db/Dataset.h"
#include "db/DatasetModel.h"
#include "monitoring/FilterPattern.h"
#include "monitoring/HistoryQuery.h"
#include "monitoring/MonitoringExports.h"
#include "monitoring/photo/TFVisualizarImg.h"
#include "monitoring/PhotoView.h"
#include "monitoring/ValidationGrid.h"
#include "reports/chart/ControlChartPanel.h"
#include "session/Session.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/dialogs/ProcessWindows.h"
#include "widgets/dialogs/TFJanelaAguProcess.h"
#include "widgets/dialogs/TFJanelaCancelarProcesso.h"
#include "widgets/GridFit.h"
#include "widgets/Pictures.h"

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

namespace {

// The last moment of a day as every day window here ends it: 99 ms after 23:59:59.
const QTime kEndOfDay(23, 59, 59, 99);

// Sets the object name and returns the same pointer with its concrete type, so each widget or
// dataset can be created, named and stored in one expression.
template <typename W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// Every "today" in this window (the day buttons, the initial window and the chart) comes from the
// session clock through this call.
QDateTime TFGestaoRondas::Now() const
{
    return session().clock().wallNow();
}

// Order matters here. The datasets and ImagensRelatorio must exist before buildUi, which binds
// grid models to MSHIST, MSQNomeRonda and MSGraf and gives the picture delegate and legend their
// pictures. connectHandlers needs the widgets that buildUi creates.
TFGestaoRondas::TFGestaoRondas(Session& session, QWidget* parent) : ChildWindow(session, parent)
{
    setObjectName(QStringLiteral("TFGestaoRondas"));
    setWindowTitle(QStringLiteral("Gestao das Rondas "));

    // Kept for BtEnvEmailClick, which hands it to sendProblemMail.
    mailComposerFactory = configuredMailComposer(session.config().mailComposer);
    Connection* connection = &session.connection();
    // All six datasets share the session's connection and are owned by the window.
    MSEst = named(new Dataset(connection, this), QStringLiteral("MSEst"));
    MSQNomeRonda = named(new Dataset(connection, this), QStringLiteral("MSQNomeRonda"));
    MSHIST = named(new Dataset(connection, this), QStringLiteral("MSHIST"));
    MSQPntValid = named(new Dataset(connection, this), QStringLiteral("MSQPntValid"));
    MSHistValid = named(new Dataset(connection, this), QStringLiteral("MSHistValid"));
    MSGraf = named(new Dataset(connection, this), QStringLiteral("MSGraf"));
    // A day's photos would otherwise all be held; only the current read's is read.
    MSHIST->setLazyBlobFields({QStringLiteral("FotoCtrl")});
    // These two fields have no column in the query. MSHISTCalcFields fills them per row, and the
    // history grid shows them as the "problema" and "email" columns.
    MSHIST->addCalcField(QStringLiteral("AuxProblema"));
    MSHIST->addCalcField(QStringLiteral("AuxEmailProc"));
    MSHIST->setOnCalcFields([this](Dataset& ds) { MSHISTCalcFields(ds); });

    ImagensRelatorio = PictureContainer::validationPictures(this);
    buildUi();
    connectHandlers();

    takeInstallation(LbInstalacao, LbGrupo);
    // Column 5 holds the numeric status code (0, 1 or 2) for each row; it stays in the model but
    // is not drawn.
    SGRel->setColumnHidden(RoundValidation::ColStatus, true);

    // Today from 00:00:00.000 to the end of the day.
    setDay(Now().date(), true);

    // The names are stored at indices 1 to 7 with Sunday at 1: i = 0 writes "Dom" to
    // cDiasSemanaTxt[1], and i = 6 writes "Sab" to [7]. CBGrafControloClick reads them back by the
    // weekday number the chart panel passes.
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

// The three loads run after construction, inside guarded, so a failing query ends there and the
// window is still returned. Warnings come first because the problem combo items and the calculated
// problem texts depend on cArrayAvisos. History comes last because it reads the problem and round
// selections.
TFGestaoRondas* TFGestaoRondas::CriarForm(Session& session, QWidget* owner)
{
    auto* window = new TFGestaoRondas(session, owner);
    guarded(window, [window] {
        window->LoadWarningStates();
        window->LoadRoundList();
        window->LoadHistory();
    });
    return window;
}

// The installation and the time window are preset before anything loads, so the first history
// query already uses them.
TFGestaoRondas* TFGestaoRondas::CriarForm(Session& session, qint32 installationId,
                                          const QString& installationName, const QDateTime& start,
                                          const QDateTime& end, qint32 roundId, QWidget* owner)
{
    auto* window = new TFGestaoRondas(session, owner);
    window->cIdInstalacaoSel = installationId;
    window->LbInstalacao->setText(installationName);
    window->EdDataFiltroInicial->setDate(start.date());
    window->EdHoraFiltroInicial->setTime(start.time());
    window->EdDataFiltroFinal->setDate(end.date());
    window->EdHoraFiltroFinal->setTime(end.time());
    // LoadWarningStates runs first because it resets CBTpProblemas to item 2. The block after it
    // overrides that with item 0 (all reads) and "Rota Sel", blocking signals so no intermediate
    // reload happens.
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
            // With after-scroll blocked, neither opening the list nor locating the round reloads
            // the history for an intermediate row.
            AfterScrollBlocker quiet(*window->MSQNomeRonda);
            window->LoadRoundList();
            window->MSQNomeRonda->locate(QStringLiteral("IdRegRdNome"), int(roundId));
        }
        // One explicit after-scroll for the located row. With "Rota Sel" chosen, it loads the
        // history of that round. When the list is empty it returns early, so the check below loads
        // the history itself.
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

    // The panel's buttons are copied into members because connectHandlers wires BtPainelCancelar
    // and BtFechar to close the window.
    const TopPanel topPanel = makeTopPanel(NameEmphasis::Large);
    PainelCima = topPanel.PainelCima;
    LbGrupo = topPanel.LbGrupo;
    LbInstalacao = topPanel.LbInstalacao;
    BtPainelCancelar = topPanel.BtPainelCancelar;
    BtFechar = topPanel.BtFechar;
    root->addWidget(PainelCima);

    // The history side takes all spare width (stretch 1). The round side has a fixed width of 470
    // set in buildRoundSide.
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
    layout->addWidget(kit::caption(
        QStringLiteral("listagem de pontos lidos  entre as datas/horas definidas"), side));

    // Time window and day buttons.
    auto* when = new QHBoxLayout;
    EdDataFiltroInicial = named(new QDateEdit(side), QStringLiteral("EdDataFiltroInicial"));
    EdHoraFiltroInicial = named(new QTimeEdit(side), QStringLiteral("EdHoraFiltroInicial"));
    EdDataFiltroFinal = named(new QDateEdit(side), QStringLiteral("EdDataFiltroFinal"));
    EdHoraFiltroFinal = named(new QTimeEdit(side), QStringLiteral("EdHoraFiltroFinal"));
    // The filter is a wall-clock window: a day that starts in a daylight-saving
    // gap of the local zone must still be reachable.
    for (QDateTimeEdit* edit : std::initializer_list<QDateTimeEdit*>{
             EdDataFiltroInicial, EdHoraFiltroInicial, EdDataFiltroFinal, EdHoraFiltroFinal})
        edit->setTimeSpec(Qt::UTC);
    // Each date edit shows a calendar popup. Its hide event, caught in eventFilter, reloads the
    // history once the picked date is in place.
    for (QDateEdit* date : {EdDataFiltroInicial, EdDataFiltroFinal}) {
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setCalendarPopup(true);
        // Closing the calendar reloads; the popup exists once the widget is asked for.
        date->calendarWidget()->window()->installEventFilter(this);
    }
    for (QTimeEdit* time : {EdHoraFiltroInicial, EdHoraFiltroFinal})
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    BtDiaAnterior = kit::iconButton(
        side, QStringLiteral("BtDiaAnterior"),
        {QStringLiteral("go-previous"), kit::colour::blue, QStringLiteral("\u25C0")},
        QStringLiteral("dia anterior"));
    BtOntem = named(new QPushButton(QStringLiteral("Ontem"), side), QStringLiteral("BtOntem"));
    BtHoje = named(new QPushButton(QStringLiteral("Hoje"), side), QStringLiteral("BtHoje"));
    BtDiaSeguinte =
        kit::iconButton(side, QStringLiteral("BtDiaSeguinte"),
                        {QStringLiteral("go-next"), kit::colour::blue, QStringLiteral("\u25B6")},
                        QStringLiteral("dia seguinte"));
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
    // The item order is the order LoadHistory switches on: 0 by time, 1 by checkpoint, 2 by
    // problem. In CBAscDesc, item 1 means descending.
    CBOrdenacao = named(new QComboBox(side), QStringLiteral("CBOrdenacao"));
    CBOrdenacao->addItems({QStringLiteral("data/hora"), QStringLiteral("ponto de ronda"),
                           QStringLiteral("problema")});
    CBAscDesc = named(new QComboBox(side), QStringLiteral("CBAscDesc"));
    CBAscDesc->addItems({QStringLiteral("Ascendente"), QStringLiteral("Descendente")});
    // The completer offers earlier filter texts. rememberFilter keeps them most-recent first after
    // each successful history load.
    EdptRdHistFiltr = named(new QLineEdit(side), QStringLiteral("EdptRdHistFiltr"));
    EdptRdHistFiltr->setMaxLength(30);
    EdptRdHistFiltr->setPlaceholderText(QStringLiteral("???"));
    EdptRdHistFiltr->setMinimumWidth(160);
    m_histFilterHistory = new QStringListModel(this);
    EdptRdHistFiltr->setCompleter(new QCompleter(m_histFilterHistory, EdptRdHistFiltr));
    // The clear action empties the field and reloads the history in one step.
    connectGuarded(kit::clearAction(EdptRdHistFiltr, QStringLiteral("EdptRdHistFiltrClear")),
                   &QAction::triggered, this, &TFGestaoRondas::EdptRdHistFiltrClear);
    BtProcuraListPnt =
        kit::iconButton(side, QStringLiteral("BtProcuraListPnt"),
                        {QStringLiteral("edit-find"), kit::colour::blue, QStringLiteral("\u2026")},
                        QStringLiteral("procurar"));
    // Items 0 to 2 are fixed: all reads, "OK", and any problem. LoadWarningStates rebuilds the
    // same three and appends one item per loaded state, so from index 3 an item index is also a
    // cArrayAvisos index.
    CBTpProblemas = named(new QComboBox(side), QStringLiteral("CBTpProblemas"));
    limitPopupItems(CBTpProblemas, 18);
    CBTpProblemas->setMinimumWidth(150);
    CBTpProblemas->addItems(
        {QStringLiteral("????"), QStringLiteral("OK"), QStringLiteral("<> OK")});
    // Item 0 lists reads of every round. Item 1 limits the list to the round current in
    // MSQNomeRonda, and then every move in the round list reloads the history.
    CBFiltroIdRotaSel = named(new QComboBox(side), QStringLiteral("CBFiltroIdRotaSel"));
    CBFiltroIdRotaSel->addItems({QStringLiteral("????"), QStringLiteral("Rota Sel")});
    filters->addWidget(CBOrdenacao);
    filters->addWidget(CBAscDesc);
    filters->addWidget(EdptRdHistFiltr);
    filters->addWidget(BtProcuraListPnt);
    filters->addWidget(CBTpProblemas);
    filters->addWidget(CBFiltroIdRotaSel);
    filters->addStretch();
    layout->addLayout(filters);

    DBGridHist = named(new QTableView(side), QStringLiteral("DBGridHist"));
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centre = Qt::AlignCenter;
    // The first spec has no field; the others map dataset fields to headers, pixel widths,
    // alignments and a display format for the read time.
    QList<ColumnSpec> histColumns = {
        ColumnSpec({}, {}, 18),
        ColumnSpec(QStringLiteral("DataPontoLido"), QStringLiteral("data / hora"), 113, left,
                   QStringLiteral("dd.MM.yyyy HH:mm:ss")),
        ColumnSpec(QStringLiteral("DescLocal"), QStringLiteral("ponto de ronda lido"), 208, left),
        ColumnSpec(QStringLiteral("AuxProblema"), QStringLiteral("problema"), 167, centre),
        ColumnSpec(QStringLiteral("ApRondaNome"), QStringLiteral("id. rota"), 55, centre),
        ColumnSpec(QStringLiteral("AuxEmailProc"), QStringLiteral("email"), 41, centre),
    };
    // Spec 3 is the problem column: its cells stay centred while its header is left-aligned.
    histColumns[3].headerAlignment = left;
    m_histModel = new DatasetModel(MSHIST, histColumns, this);
    DBGridHist->setModel(m_histModel);
    kit::setUpGrid(DBGridHist, histColumns);
    m_histModel->attachSelectionModel(DBGridHist->selectionModel());
    layout->addWidget(DBGridHist, 1);

    auto* nav = new QHBoxLayout;
    // The five button pointers are filled through their addresses, paired with the object names in
    // the same order.
    kit::navigationBar(
        side, nav,
        {&BtPrimeiroReHist, &BtAnteriorHist, &BtSeguinteHist, &BtUltimoHist, &BtRefrescarHist},
        {QStringLiteral("BtPrimeiroReHist"), QStringLiteral("BtAnteriorHist"),
         QStringLiteral("BtSeguinteHist"), QStringLiteral("BtUltimoHist"),
         QStringLiteral("BtRefrescarHist")},
        kit::colour::slate);
    LbRegistos = named(new QLabel(QStringLiteral("Registos:"), side), QStringLiteral("LbRegistos"));
    BtExpPrinterPntLidos = kit::iconButton(
        side, QStringLiteral("BtExpPrinterPntLidos"),
        {QStringLiteral("x-office-spreadsheet"), kit::colour::green, QStringLiteral("X")},
        QStringLiteral("exportar os pontos lidos"));
    nav->addSpacing(12);
    nav->addWidget(LbRegistos);
    nav->addStretch();
    nav->addWidget(BtExpPrinterPntLidos);
    layout->addLayout(nav);

    // Photo, remark and chart.
    auto* details = new QHBoxLayout;
    auto* photoBox = new QVBoxLayout;
    photoBox->addWidget(kit::caption(QStringLiteral("foto de controlo"), side));
    // The photo is a child of a holder of the same fixed size, and only the holder is in the
    // layout. Hiding the photo leaves its space reserved, so the row does not shift when reads
    // with and without photos alternate.
    FotoCtrl = named(new PhotoView(side), QStringLiteral("FotoCtrl"));
    FotoCtrl->setFixedSize(129, 117);
    FotoCtrl->hide();
    auto* photoHolder = new QWidget(side);
    photoHolder->setFixedSize(129, 117);
    FotoCtrl->setParent(photoHolder);
    photoBox->addWidget(photoHolder);
    photoBox->addStretch();
    details->addLayout(photoBox);

    // Hidden until ShowReadDetails finds a current read.
    PainelObs = named(new QFrame(side), QStringLiteral("PainelObs"));
    PainelObs->setFrameShape(QFrame::StyledPanel);
    auto* obs = new QVBoxLayout(PainelObs);
    Label7 = named(new QLabel(QStringLiteral("observações:"), PainelObs), QStringLiteral("Label7"));
    EdObs = named(new QLineEdit(PainelObs), QStringLiteral("EdObs"));
    BtEnvEmail = named(new QPushButton(PainelObs), QStringLiteral("BtEnvEmail"));
    BtEnvEmail->setIcon(
        themedPicture(QStringLiteral("mail-send"), kit::colour::blue, QStringLiteral("@"), 24));
    BtEnvEmail->setToolTip(QStringLiteral("enviar e-mail do problema"));
    obs->addWidget(Label7);
    obs->addWidget(EdObs);
    obs->addWidget(BtEnvEmail, 0, Qt::AlignLeft);
    obs->addStretch();
    PainelObs->hide();
    details->addWidget(PainelObs, 1);

    auto* chartBox = new QVBoxLayout;
    CBGrafControlo = named(new QCheckBox(QStringLiteral("Graf. de controlo - última semana"), side),
                           QStringLiteral("CBGrafControlo"));
    PainelGrafCtrl = new ControlChartPanel(MSGraf, side);
    PainelGrafCtrl->setFixedSize(258, 156);
    chartBox->addWidget(CBGrafControlo);
    chartBox->addWidget(PainelGrafCtrl);
    chartBox->addStretch();
    details->addLayout(chartBox);
    layout->addLayout(details);

    // The e-mail body buffer, never shown.
    MemoCorpoEMail = named(new QPlainTextEdit(side), QStringLiteral("MemoCorpoEMail"));
    MemoCorpoEMail->hide();
    return side;
}

QWidget* TFGestaoRondas::buildRoundSide()
{
    auto* side = new QWidget(this);
    side->setFixedWidth(470);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(kit::caption(QStringLiteral("rotas pré definidas"), side));

    auto* find = new QHBoxLayout;
    // Up to 60 characters, with a completer over the round filters remembered by LoadRoundList.
    EdProcNomeId = named(new QLineEdit(side), QStringLiteral("EdProcNomeId"));
    EdProcNomeId->setMaxLength(60);
    EdProcNomeId->setPlaceholderText(QStringLiteral("???"));
    m_roundFilterHistory = new QStringListModel(this);
    EdProcNomeId->setCompleter(new QCompleter(m_roundFilterHistory, EdProcNomeId));
    connectGuarded(kit::clearAction(EdProcNomeId, QStringLiteral("EdProcNomeIdClear")),
                   &QAction::triggered, this, &TFGestaoRondas::EdProcNomeIdClear);
    AdvGlowButton1 =
        kit::iconButton(side, QStringLiteral("AdvGlowButton1"),
                        {QStringLiteral("edit-find"), kit::colour::blue, QStringLiteral("\u2026")},
                        QStringLiteral("procurar"));
    find->addWidget(EdProcNomeId, 1);
    find->addWidget(AdvGlowButton1);
    layout->addLayout(find);

    DBGridAreas = named(new QTableView(side), QStringLiteral("DBGridAreas"));
    const QList<ColumnSpec> roundColumns = {
        ColumnSpec({}, {}, 25),
        ColumnSpec(QStringLiteral("IdRegRdNome"), QStringLiteral("Id."), 36),
        ColumnSpec(QStringLiteral("NomeId"), QStringLiteral("nome da rota"), 211),
        ColumnSpec(QStringLiteral("Tempo"), QStringLiteral("Tp (min)"), 48,
                   Qt::AlignRight | Qt::AlignVCenter),
    };
    m_roundModel = new DatasetModel(MSQNomeRonda, roundColumns, this);
    DBGridAreas->setModel(m_roundModel);
    kit::setUpGrid(DBGridAreas, roundColumns);
    m_roundModel->attachSelectionModel(DBGridAreas->selectionModel());
    DBGridAreas->setMinimumHeight(160);
    layout->addWidget(DBGridAreas, 1);

    auto* nav = new QHBoxLayout;
    kit::navigationBar(
        side, nav,
        {&BtPrimeiroRegRId, &BtAnteriorRId, &BtSeguinteRId, &BtUltimoRId, &BtRefrescarRId},
        {QStringLiteral("BtPrimeiroRegRId"), QStringLiteral("BtAnteriorRId"),
         QStringLiteral("BtSeguinteRId"), QStringLiteral("BtUltimoRId"),
         QStringLiteral("BtRefrescarRId")},
        kit::colour::slate, kit::kIconSize, kit::Gender::Feminine);
    nav->addStretch();
    layout->addLayout(nav);

    auto* validate = new QHBoxLayout;
    // Item 0 maps to Mode::FirstListed and item 1 to Mode::AllReads in ValidateRound. Item 1 is
    // selected here, before connectHandlers, so building the window does not trigger a history
    // load.
    CBFiltroValidRota = named(new QComboBox(side), QStringLiteral("CBFiltroValidRota"));
    CBFiltroValidRota->addItems({QStringLiteral("1º ponto da tabela de pnts lidos"),
                                 QStringLiteral("tds os pnts na data definida")});
    CBFiltroValidRota->setCurrentIndex(1);
    BtValidarRonda = named(new QPushButton(QStringLiteral("Validar rota"), side),
                           QStringLiteral("BtValidarRonda"));
    validate->addWidget(CBFiltroValidRota, 1);
    validate->addWidget(BtValidarRonda, 1);
    layout->addLayout(validate);

    layout->addWidget(kit::caption(QStringLiteral("validação da ronda "), side));
    SGRel = named(new QTableView(side), QStringLiteral("SGRel"));
    // The delegate draws picture-column cells with pictures from ImagensRelatorio.
    m_validationModel = new ValidationGridModel(this);
    SGRel->setModel(m_validationModel);
    SGRel->setItemDelegate(new ValidationPictureDelegate(ImagensRelatorio, SGRel));
    SGRel->horizontalHeader()->hide();
    SGRel->verticalHeader()->hide();
    // The minimum section size is lowered to 5 so that row 0, the fixed header row, can be set to
    // 5 pixels below.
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
    // Design widths for columns 0 to 5. The warning column still stretches over whatever remains.
    const int widths[] = {24, 20, 100, 152, 143, 15};
    for (int c = 0; c < RoundValidation::ColumnCount; ++c)
        SGRel->setColumnWidth(c, widths[c]);
    // The grid has no title row to widen a column by hand: the time must fit as drawn.
    SGRel->setColumnWidth(
        RoundValidation::ColTime,
        std::max(
            {widths[RoundValidation::ColTime],
             cellTextWidth(SGRel, widestDateTimeText(SGRel, QStringLiteral("dd.MM.yy HH:mm:ss"))),
             cellTextWidth(SGRel, QString::fromUtf16(RoundValidation::kNoTime))}));
    SGRel->setRowHeight(0, 5);
    // The fixed header row keeps its 5 pixels whenever the rows are replaced.
    connect(m_validationModel, &QAbstractItemModel::modelReset, SGRel,
            [this] { SGRel->setRowHeight(0, 5); });
    layout->addWidget(SGRel, 2);

    auto* legend = new QGridLayout;
    // One legend row each for read, read with a problem, and not read, in that order, each picture
    // looked up by name in ImagensRelatorio.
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
    // Both labels start with the placeholder text until a validation fills them. LbUltPontoLido
    // shows "xx" until then.
    STHoraIniRonda = named(new QLabel(QString::fromUtf16(RoundValidation::kNoTime), side),
                           QStringLiteral("STHoraIniRonda"));
    STHoraFimRonda = named(new QLabel(QString::fromUtf16(RoundValidation::kNoTime), side),
                           QStringLiteral("STHoraFimRonda"));
    STTempoRonda = named(new QLabel(side), QStringLiteral("STTempoRonda"));
    LbUltPontoLido =
        named(new QLabel(QStringLiteral("xx"), side), QStringLiteral("LbUltPontoLido"));
    STPntChecagem = named(new QLabel(side), QStringLiteral("STPntChecagem"));
    results->addWidget(new QLabel(QStringLiteral("início da ronda"), side), 0, 0);
    results->addWidget(STHoraIniRonda, 0, 1);
    results->addWidget(new QLabel(QStringLiteral("fim da ronda"), side), 1, 0);
    results->addWidget(STHoraFimRonda, 1, 1);
    results->addWidget(new QLabel(QStringLiteral("tempo de execução da rota"), side), 2, 0);
    results->addWidget(STTempoRonda, 2, 1);
    results->addWidget(new QLabel(QStringLiteral("pnts de checagem"), side), 3, 0);
    results->addWidget(STPntChecagem, 3, 1);
    results->addWidget(LbUltPontoLido, 4, 0, 1, 2);
    BtExpPrinterValidacao = kit::iconButton(
        side, QStringLiteral("BtExpPrinterValidacao"),
        {QStringLiteral("x-office-spreadsheet"), kit::colour::green, QStringLiteral("X")},
        QStringLiteral("exportar a validação"));
    // The export button spans rows 0 and 1 in column 2, aligned top-right.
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
    // All five combos reload the history on any index change. This includes CBFiltroValidRota,
    // although it only selects the validation mode.
    for (QComboBox* list :
         {CBOrdenacao, CBAscDesc, CBTpProblemas, CBFiltroIdRotaSel, CBFiltroValidRota})
        connectGuarded(list, &QComboBox::currentIndexChanged, this, &TFGestaoRondas::LoadHistory);
    connectGuarded(BtProcuraListPnt, &QToolButton::clicked, this, &TFGestaoRondas::LoadHistory);
    // Enter in a filter field searches, as its search button does.
    connectGuarded(EdptRdHistFiltr, &QLineEdit::returnPressed, this, &TFGestaoRondas::LoadHistory);
    connectGuarded(EdProcNomeId, &QLineEdit::returnPressed, this, &TFGestaoRondas::LoadRoundList);
    connectGuarded(BtRefrescarHist, &QToolButton::clicked, this, &TFGestaoRondas::LoadHistory);
    // The navigation buttons only change the record number. The current-row change then reaches
    // the after-scroll handlers set at the end of this method.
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

// Only Hide events of the two calendar popups are acted on. Every event, that one included, still
// goes to the base class, so nothing is swallowed.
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
    // WarningField::Address asks for the address stored for the code; any other field asks for its
    // text.
    return history::lookupWarning(cArrayAvisos, code, field == WarningField::Address);
}

void TFGestaoRondas::LoadWarningStates()
{
    // The table is read before anything changes. If reading it throws, the combo and cArrayAvisos
    // keep their previous contents.
    const history::WarningTable table = history::loadWarningTable(*MSEst, cIdInstalacaoSel);

    // The list and the table change together, and only once the states are read.
    const QSignalBlocker quiet(CBTpProblemas);
    CBTpProblemas->clear();
    CBTpProblemas->addItems(
        {QStringLiteral("????"), QStringLiteral("OK"), QStringLiteral("<> OK")});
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
    // Runs for each row of MSHIST. The problem text comes from the warning table for the row's
    // CodigoErro. Email is shown as "Env" when nonzero and "---" when zero.
    dataset.setCalcValue(QStringLiteral("AuxProblema"),
                         LookupWarning(dataset.asInteger(QStringLiteral("CodigoErro"))));
    dataset.setCalcValue(QStringLiteral("AuxEmailProc"),
                         dataset.asInteger(QStringLiteral("Email")) != 0 ? QStringLiteral("Env")
                                                                         : QStringLiteral("---"));
}

// ---------------------------------------------------------------- time window

QDateTime TFGestaoRondas::timeWindowStart() const
{
    // Both ends are read afresh from the edits on every call, so each load and validation uses the
    // window as it is shown at that moment.
    return RetornaHDMySQl(EdDataFiltroInicial->dateTime(), EdHoraFiltroInicial->dateTime());
}

QDateTime TFGestaoRondas::timeWindowEnd() const
{
    return RetornaHDMySQl(EdDataFiltroFinal->dateTime(), EdHoraFiltroFinal->dateTime());
}

// Both edits are always set to the same day. The times are reset to the whole day, 00:00 to
// kEndOfDay, only when wholeDay is true; otherwise the times the user set are kept.
void TFGestaoRondas::setDay(const QDate& day, bool wholeDay)
{
    EdDataFiltroInicial->setDate(day);
    EdDataFiltroFinal->setDate(day);
    if (wholeDay) {
        EdHoraFiltroInicial->setTime(QTime(0, 0));
        EdHoraFiltroFinal->setTime(kEndOfDay);
    }
}

// Shifts from the start date and puts both ends on the resulting day, keeping both times. A window
// from day D 08:00 to day D+2 18:00 becomes, after "next day", D+1 08:00 to D+1 18:00.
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

// The whole of the previous day, reached from today through TLocData.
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
    // The statement is rebuilt on every call. The name condition is added only when the search
    // field has text, and rows are ordered by upper-case name.
    MSQNomeRonda->clearSql();
    MSQNomeRonda->addSql(
        QStringLiteral("Select * from RondaNome Where (ApIdInstalacao = :PAR_ID_INST) "));
    const QString name = EdProcNomeId->text();
    if (!name.isEmpty()) {
        MSQNomeRonda->addSql(QStringLiteral(" AND UPPER(NomeId) LIKE :PAR_EdProcNomeId"));
        MSQNomeRonda->setParam(QStringLiteral("PAR_EdProcNomeId"), FilterPattern(name));
    }
    MSQNomeRonda->addSql(QStringLiteral(" Order By UPPER(NomeId) "));
    MSQNomeRonda->setParam(QStringLiteral("PAR_ID_INST"), int(cIdInstalacaoSel));
    MSQNomeRonda->open();
    // Reached only after a successful open; a failing query propagates first, so its text is not
    // remembered.
    rememberFilter(EdProcNomeId, m_roundFilterHistory);
}

// Runs on each move of the round list's current row. With "Rota Sel" chosen, it reloads the
// history for the new round. The validate button's caption always shows the current round's name.
// An empty list changes nothing.
void TFGestaoRondas::MSQNomeRondaAfterScroll()
{
    if (MSQNomeRonda->isEmpty())
        return;
    if (CBFiltroIdRotaSel->currentIndex() == 1)
        LoadHistory();
    BtValidarRonda->setText(MSQNomeRonda->asString(QStringLiteral("NomeId")));
}

void TFGestaoRondas::EdProcNomeIdClear()
{
    EdProcNomeId->clear();
    LoadRoundList();
}

// Moves the text to the front and removes its earlier copies; an empty text is ignored. With the
// list ["B", "A"], remembering "A" gives ["A", "B"].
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
    // Equal ends are accepted. Only a start after the end shows the message and stops the caller.
    if (timeWindowStart() <= timeWindowEnd())
        return false;
    // An empty list would read as "no reads in the period".
    Dialogs::ok(QStringLiteral("A data inicial é posterior à final"), this);
    return true;
}

void TFGestaoRondas::LoadHistory()
{
    if (periodInverted())
        return;
    WaitWindow wait(waitParent());
    // The shown count is saved so the restore guard can put it back if the load fails.
    const QString previousCount = LbRegistos->text();
    LbRegistos->setText(QStringLiteral("Registos: --"));
    {
        // While blocked, reopening MSHIST does not run the after-scroll handler on each row
        // change. ShowReadDetails is called once at the end instead.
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
                    // The load's own failure is the one reported.
                    logSwallowed(lcDb(), "showing the read again after a failed load");
                }
            }
        });

        history::Filter filter;
        filter.installationId = cIdInstalacaoSel;
        filter.start = timeWindowStart();
        filter.end = timeWindowEnd();
        const int problem = CBTpProblemas->currentIndex();
        // Item 2 asks for any problem. Items 1 and 3 up to kWarningEntries filter on one code from
        // cArrayAvisos. Item 0 leaves the problem filter as default-constructed.
        if (problem == 2) {
            filter.problem = history::Filter::Problem::Problem;
        } else if (problem > 0 && problem < kWarningEntries) {
            // Item 1, "OK", holds code 0; items from 3 the states loaded there.
            filter.problem = history::Filter::Problem::Code;
            filter.code = cArrayAvisos[size_t(problem)].Id;
        }
        filter.description = EdptRdHistFiltr->text();
        // Round id 0 is passed when the round list is closed or empty.
        if (CBFiltroIdRotaSel->currentIndex() == 1)
            filter.roundId = MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty()
                                 ? MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome"))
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
        // m_historyCover records the window and a text summary of the filters that produced the
        // list now shown.
        m_historyCover.from = filter.start;
        m_historyCover.to = filter.end;
        m_historyCover.filters = reports::readPointsFilterText(
            CBTpProblemas->currentText(), filter.description,
            filter.roundId && MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty()
                ? MSQNomeRonda->asString(QStringLiteral("NomeId"))
                : QString());
        // Needed because after-scroll was blocked during the open; otherwise the photo and remark
        // would stay hidden.
        if (!MSHIST->isEmpty())
            ShowReadDetails();
    }
    // Set outside the block, after the blocker is released, from the newly opened list.
    LbRegistos->setText(QStringLiteral("Registos: ") + QString::number(MSHIST->recordCount()));
    rememberFilter(EdptRdHistFiltr, m_histFilterHistory);
}

// Empty when the list is closed or has no current row. Otherwise the photo blob of the current row
// only, as MSHIST loads FotoCtrl lazily.
QByteArray TFGestaoRondas::currentPhotoBytes() const
{
    if (!MSHIST->isOpen() || MSHIST->recNo() < 0)
        return {};
    return MSHIST->asBlob(QStringLiteral("FotoCtrl"));
}

// The photo is hidden first and shown again only when more than 4 bytes of data decode as a JPEG.
// With no current row, both the photo and the remark panel are hidden. With a current row, the
// remark panel is always shown, with or without a photo.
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
    EdObs->setText(MSHIST->asString(QStringLiteral("Obs")));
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

// Copies the double-clicked read's checkpoint description into the filter field without reloading;
// Enter or the search button then applies it.
void TFGestaoRondas::DBGridHistDblClick()
{
    if (!MSHIST->isOpen() || MSHIST->isEmpty())
        return;
    EdptRdHistFiltr->setText(MSHIST->asString(QStringLiteral("DescLocal")));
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
    // cPrimeiraLinha stays true while the run is in progress. Afterwards it is true only when the
    // round had no checkpoints.
    cPrimeiraLinha = true;
    const bool haveRound = MSQNomeRonda->isOpen() && !MSQNomeRonda->isEmpty();
    RoundValidation::Request request;
    request.installationId = cIdInstalacaoSel;
    request.roundId = haveRound ? MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome")) : 0;
    request.end = timeWindowEnd();
    request.start = timeWindowStart();
    // Item 0 of CBFiltroValidRota selects the first-listed mode; any other item selects all reads.
    request.mode = CBFiltroValidRota->currentIndex() == 0 ? RoundValidation::Mode::FirstListed
                                                          : RoundValidation::Mode::AllReads;
    // Everything is read before anything is shown: a failure leaves the previous
    // result whole.
    RoundValidation::Result result =
        RoundValidation::run(*MSQPntValid, *MSHistValid, MSHIST, request, [this](qint32 code) {
            return LookupWarning(code, WarningField::Text);
        });

    // The stored result, round, window and name describe the last successful validation, which the
    // validation export reads from the window.
    m_validation = std::move(result);
    m_validatedRoundId = request.roundId;
    m_validationRun = true;
    m_validatedStart = request.start;
    m_validatedEnd = request.end;
    m_validatedRoundName = haveRound ? MSQNomeRonda->asString(QStringLiteral("NomeId")) : QString();
    cPrimeiraLinha = m_validation.checkpointCount == 0;
    // The grid takes the rows before they are cleared here. After this line, m_validation holds
    // only the times and counts behind the labels.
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
    // When the list is closed or has no current row, the read stays default-constructed and is
    // passed that way.
    ProblemMailRead read;
    if (MSHIST->isOpen() && MSHIST->recNo() >= 0) {
        read.codigoErro = MSHIST->asInteger(QStringLiteral("CodigoErro"));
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
    // Opens the viewer with the current read's photo bytes, which are empty when there is no
    // current row.
    TFVisualizarImg::showPhoto(session(), this, currentPhotoBytes());
}

void TFGestaoRondas::BtExpPrinterPntLidosClick()
{
    exportReadPoints(*this);
}

void TFGestaoRondas::BtExpPrinterValidacaoClick()
{
    exportValidation(*this);
}

void TFGestaoRondas::CBGrafControloClick()
{
    // Passes the check state, today's date, the installation, and a lookup that turns a weekday
    // number into the abbreviation stored at that index.
    PainelGrafCtrl->applyCheck(CBGrafControlo->isChecked(), Now().date(), cIdInstalacaoSel,
                               [this](int weekday) { return cDiasSemanaTxt[size_t(weekday)]; });
}
