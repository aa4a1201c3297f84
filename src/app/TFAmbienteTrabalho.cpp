/*
 * Builds the workspace menu as a grid of large icon tiles and turns each click into a signal for
 * the main window. Six tiles emit menuChosen with a fixed code, the exit tile emits quitChosen,
 * and the close button closes only this workspace. Opening windows and checking sign-in are left
 * to the receiver; in TFMain that goes through BotaoMenuPressionado and openMenuWindow, so the
 * codes here must match the cases there.
 */
#include "app/TFAmbienteTrabalho.h"

#include "session/Session.h"
#include "widgets/Controls.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/Pictures.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Every tile is a fixed 100 by 100 button with a 64 pixel icon and its label under it, so all grid
// cells come out the same size.
QToolButton* tile(QWidget* parent, const QString& name, const QString& badge, const QIcon& picture)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(badge);
    b->setIcon(picture);
    b->setIconSize(QSize(64, 64));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFixedSize(100, 100);
    b->setAutoRaise(false);
    return b;
}

} // namespace

TFAmbienteTrabalho::TFAmbienteTrabalho(Session& session, QWidget* parent)
    : ChildWindow(session, parent)
{
    setObjectName(QStringLiteral("TFAmbienteTrabalho"));
    setWindowTitle(QStringLiteral("Ambiente de trabalho"));
    auto* root = new QVBoxLayout(this);
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("PainelCima"));
    top->setFrameShape(QFrame::StyledPanel);
    auto* topBar = new QHBoxLayout(top);
    topBar->addWidget(new QLabel(QStringLiteral("Ambiente de trabalho"), top));
    topBar->addStretch();
    BtFechar = kit::iconButton(top, QStringLiteral("BtFechar"), kit::picture::close(),
                               QStringLiteral("fechar"));
    topBar->addWidget(BtFechar);
    root->addWidget(top);

    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    BtGestaoRondas = tile(this, QStringLiteral("BtGestaoRondas"), QStringLiteral("Rondas"),
                          themedPicture(QStringLiteral("x-office-calendar"), kit::colour::green,
                                        QStringLiteral("R")));
    BtRelatorios = tile(this, QStringLiteral("BtRelatorios"), QStringLiteral("Relatórios"),
                        themedPicture(QStringLiteral("x-office-spreadsheet"), kit::colour::blue,
                                      QStringLiteral("\u2211")));
    BtSaida = tile(this, QStringLiteral("BtSaida"), QStringLiteral("saida"),
                   themedPicture(QStringLiteral("application-exit"), kit::colour::red,
                                 QStringLiteral("\u2715")));
    BtParRondas = tile(
        this, QStringLiteral("BtParRondas"), QStringLiteral("Par. Rondas"),
        themedPicture(QStringLiteral("preferences-system"), QColor(0x6a1b9a), QStringLiteral("P")));
    BtUtilizadores = tile(
        this, QStringLiteral("BtUtilizadores"), QStringLiteral("Par. utiliz"),
        themedPicture(QStringLiteral("system-users"), kit::colour::orange, QStringLiteral("U")));
    BtParAplicacao = tile(this, QStringLiteral("BtParAplicacao"), QStringLiteral("Par. aplic."),
                          themedPicture(QStringLiteral("preferences-other"), kit::colour::slate,
                                        QStringLiteral("A")));
    BtResumo = tile(this, QStringLiteral("BtResumo"), QStringLiteral("Resumo"),
                    themedPicture(QStringLiteral("view-list-details"), QColor(0x00838f),
                                  QStringLiteral("\u2713")));
    BtResumo->setToolTip(QStringLiteral("Resumo de rondas"));
    // Three columns: two full rows, then the summary tile alone at the start of the third.
    grid->addWidget(BtGestaoRondas, 0, 0);
    grid->addWidget(BtRelatorios, 0, 1);
    grid->addWidget(BtSaida, 0, 2);
    grid->addWidget(BtParRondas, 1, 0);
    grid->addWidget(BtUtilizadores, 1, 1);
    grid->addWidget(BtParAplicacao, 1, 2);
    grid->addWidget(BtResumo, 2, 0);
    // The application-settings tile keeps its grid place and its code-6 connection below, but it
    // is not shown.
    BtParAplicacao->hide();
    // Stretches on both sides centre the grid horizontally; the root stretches of 1 above and 2
    // below place it a little above the vertical middle.
    auto* centre = new QHBoxLayout;
    centre->addStretch();
    centre->addLayout(grid);
    centre->addStretch();
    root->addStretch();
    root->addLayout(centre);
    root->addStretch(2);

    // Each call binds one tile to one code, and the code is captured by value, so every click
    // emits the code that tile was given here.
    const auto menu = [this](QToolButton* b, qint16 code) {
        connect(b, &QToolButton::clicked, this, [this, code] { emit menuChosen(code); });
    };
    menu(BtGestaoRondas, 1);
    menu(BtRelatorios, 7);
    menu(BtParRondas, 4);
    menu(BtUtilizadores, 5);
    menu(BtParAplicacao, 6);
    menu(BtResumo, 8);
    // quitChosen is only a signal; ending the program depends on what the receiver connects it to,
    // and TFMain ties it to closing the main window.
    connect(BtSaida, &QToolButton::clicked, this, &TFAmbienteTrabalho::quitChosen);
    connect(BtFechar, &QToolButton::clicked, this, &QWidget::close);
}
