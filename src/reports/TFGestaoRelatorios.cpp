/*
 * Builds the reports window. It has a top panel, a scroll area with one tile button, and a Dataset
 * on the session connection. The constructor reads the selected installation and loads the warning
 * states once. A click on the tile copies those stored states into a WeeklyStates and runs the
 * weekly template through RunTemplateReport. The fill lambda builds its request and calls
 * fillWeeklyAnalysis on MSEst's connection. Both the cancel and close buttons simply close the
 * window.
 */
#include "reports/TFGestaoRelatorios.h"

#include "db/Dataset.h"
#include "reports/ReportFiles.h"
#include "reports/TemplateReport.h"
#include "reports/xlsx/Workbook.h"
#include "session/Session.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/Palette.h"
#include "widgets/Pictures.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

TFGestaoRelatorios::TFGestaoRelatorios(Session& session, QWidget* parent)
    : ChildWindow(session, parent)
{
    setObjectName(QStringLiteral("TFGestaoRelatorios"));
    setWindowTitle(QStringLiteral("Relatórios"));
    auto* root = new QVBoxLayout(this);

    // The panel's widgets are kept in the public fields so the slots and takeInstallation can
    // reach them.
    const TopPanel topPanel = makeTopPanel();
    PainelCima = topPanel.PainelCima;
    LbGrupo = topPanel.LbGrupo;
    LbInstalacao = topPanel.LbInstalacao;
    BtPainelCancelar = topPanel.BtPainelCancelar;
    BtFechar = topPanel.BtFechar;
    root->addWidget(PainelCima);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    auto* box = new QWidget(ScrollBox1);
    auto* tiles = new QHBoxLayout(box);
    BtAnaliseSemanalEst = new QToolButton(box);
    BtAnaliseSemanalEst->setObjectName(QStringLiteral("BtAnaliseSemanalEst"));
    BtAnaliseSemanalEst->setText(QStringLiteral("Análise/estados"));
    BtAnaliseSemanalEst->setStatusTip(QStringLiteral("Análise/estados"));
    BtAnaliseSemanalEst->setToolTip(
        QStringLiteral("Análise das últimas quatro semanas: leituras e estados por dia"));
    BtAnaliseSemanalEst->setIcon(themedPicture(QStringLiteral("x-office-spreadsheet"),
                                               kit::colour::green, QStringLiteral("\u2211"), 64));
    BtAnaliseSemanalEst->setIconSize(QSize(64, 64));
    BtAnaliseSemanalEst->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BtAnaliseSemanalEst->setFixedSize(120, 120);
    tiles->addWidget(BtAnaliseSemanalEst);
    tiles->addStretch();
    ScrollBox1->setWidget(box);
    // Resizable, so the tile row stretches across the area's width, with the stretch pushing the
    // tile to the left.
    ScrollBox1->setWidgetResizable(true);
    root->addWidget(ScrollBox1, 1);

    // MSEst is parented to the window and is deleted with it. It serves both the state query and,
    // through its connection, the weekly fill.
    MSEst = new Dataset(&session.connection(), this);
    MSEst->setObjectName(QStringLiteral("MSEst"));

    connect(BtPainelCancelar, &QPushButton::clicked, this,
            &TFGestaoRelatorios::BtPainelCancelarClick);
    connect(BtFechar, &QToolButton::clicked, this, &TFGestaoRelatorios::BtPainelCancelarClick);
    connectGuarded(BtAnaliseSemanalEst, &QToolButton::clicked, this,
                   &TFGestaoRelatorios::BtAnaliseSemanalEstClick);

    takeInstallation(LbInstalacao, LbGrupo);
    // Runs last, once MSEst and the installation labels exist, because the query goes through
    // MSEst.
    loadWarningStates();
}

TFGestaoRelatorios::~TFGestaoRelatorios() = default;

void TFGestaoRelatorios::loadWarningStates()
{
    // A later change of the states is seen by a new reports window.
    const reports::WeeklyStates states = reports::loadWeeklyStates(*MSEst, cIdInstalacaoSel);
    cArrayAvisos = states.cArrayAvisos;
    cTotalEstados = states.cTotalEstados;
    for (int day = 1; day <= 7; ++day)
        // 1 = Sunday: 7 January 2024 was one.
        cDiasSemanaTxt[size_t(day - 1)] = reports::weekdayLetter(QDate(2024, 1, 6 + day));
}

void TFGestaoRelatorios::BtAnaliseSemanalEstClick()
{
    // With no states loaded, the tile does nothing: no save dialog and no file.
    if (cTotalEstados < 1)
        return;
    reports::WeeklyStates states;
    states.cArrayAvisos = cArrayAvisos;
    states.cTotalEstados = cTotalEstados;
    // The third field is closeProgressBeforeSave, so the progress window closes before saving and
    // the workbook is closed after the save.
    reports::TemplateReport report{QString::fromUtf16(reports::kWeeklyTemplate),
                                   QString::fromUtf16(reports::kWeeklyPrefix), true};
    reports::RunTemplateReport(this, session().clock(), report,
                               [&](xlsx::Workbook& book, reports::ReportProgress& progress) {
                                   // The request is built inside the fill, so lastDay is read
                                   // after the file has been chosen, and the report date matches
                                   // it.
                                   reports::WeeklyRequest request;
                                   request.installationId = cIdInstalacaoSel;
                                   request.installationName = LbInstalacao->text();
                                   request.lastDay = session().clock().today();
                                   request.reportDate = request.lastDay;
                                   reports::fillWeeklyAnalysis(book, *MSEst->connection(), states,
                                                               request, progress);
                               });
}

void TFGestaoRelatorios::BtPainelCancelarClick()
{
    // Both the cancel button and the close tile end here.
    close();
}
