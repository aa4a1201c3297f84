/*
 * Runs the main window: it builds the session bar, the tabbed child area with its connection
 * panels, an alarm strip and a nine-panel status bar, then drives start-up from the session's
 * connection. Connection events set cLigacaoOK and start a one-second single-shot timer. The timer
 * runs CompleteStartup, which either enables the window and loads the configured scope or asks
 * whether to retry, ending the program through a replaceable hook. Signing in opens the workspace,
 * whose menu codes pass the session checks in BotaoMenuPressionado before openMenuWindow adds a
 * tab. Signing out and closing the window both close every tab, newest first.
 */
#include "app/TFMain.h"

#include "app/MenuWindows.h"
#include "app/TFAmbienteTrabalho.h"
#include "common/Folders.h"
#include "common/Logging.h"
#include "common/Memory.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "users/TFEntradaPassword.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/Palette.h"
#include "widgets/Pictures.h"
#include "widgets/shell/ShellOpenFile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// A function-local static shared by every TFMain; while it is empty, terminateProgram calls
// std::exit.
std::function<void(int)>& terminateHook()
{
    static std::function<void(int)> hook;
    return hook;
}

// The second-line widget is reparented into the panel, so the panel owns it; the fixed 320 by 90
// size gives both panels the same width side by side.
QWidget* makeConnectionPanel(const QString& name, const QIcon& picture, const QString& line1,
                             QWidget* second, QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(panel);
    auto* pic = new QLabel(panel);
    pic->setPixmap(picture.pixmap(48, 48));
    layout->addWidget(pic);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(line1, panel);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    title->setFont(f);
    texts->addWidget(title);
    second->setParent(panel);
    texts->addWidget(second);
    layout->addLayout(texts);
    panel->setFixedSize(320, 90);
    return panel;
}

} // namespace

TFMain::TFMain(const AppConfig& config, QWidget* parent)
    : QMainWindow(parent), m_session(std::make_unique<Session>(config))
{
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Sistema de gestão de rondas - VI Vodadar V4.0"));
    InitProgramFolders();
    // A plain pointer into the session, valid as long as m_session lives; the connection signals
    // below are wired through it.
    MSLigacaoBD = &m_session->connection();
    setSpreadsheetProgram(config.openProgram);
    buildUi();
    Dialogs::setMainWindow(this);

    // Each connection event starts this one-second single-shot timer, so CompleteStartup runs a
    // second after a success or failure rather than inside the connection's own signal.
    TimerIniciarAplicacao = new QTimer(this);
    TimerIniciarAplicacao->setObjectName(QStringLiteral("TimerIniciarAplicacao"));
    TimerIniciarAplicacao->setSingleShot(true);
    TimerIniciarAplicacao->setInterval(1000);
    connect(TimerIniciarAplicacao, &QTimer::timeout, this,
            [this] { guarded(this, [this] { CompleteStartup(); }); });

    connect(MSLigacaoBD, &Connection::afterConnect, this, &TFMain::MSLigacaoBDAfterConnect);
    connect(MSLigacaoBD, &Connection::error, this, &TFMain::MSLigacaoBDError);
    connect(MSLigacaoBD, &Connection::afterDisconnect, this, &TFMain::MSLigacaoBDAfterDisconnect);

    // Nothing can be clicked before start-up completes.
    setEnabled(false);
}

TFMain::~TFMain()
{
    // Child windows hold queries on the session's connection: they go first.
    if (MDIArea)
        MDIArea->closeAllSubWindows();
    // Deleting the central widget here, in the destructor body, removes the MDI area and its tabs
    // before the member m_session is destroyed. Left to QWidget's own destructor, they would be
    // deleted only after the session.
    delete takeCentralWidget();
    MDIArea = nullptr;
    // Clears the dialogs' main window only if it still points at this window, so a newer main
    // window keeps its registration.
    if (Dialogs::mainWindow() == this)
        Dialogs::setMainWindow(nullptr);
}

void TFMain::buildUi()
{
    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildSessionBar(central));
    buildChildArea(central, root);
    root->addWidget(buildAlarmStrip(central));
    setCentralWidget(central);
    buildStatusBar();
    resize(1280, 800);
}

// The session buttons, the installation to control and the group.
QWidget* TFMain::buildSessionBar(QWidget* parent)
{
    auto* painel = new QFrame(parent);
    painel->setObjectName(QStringLiteral("Painel"));
    painel->setFrameShape(QFrame::StyledPanel);
    auto* bar = new QHBoxLayout(painel);
    BtInicioSessao = new QPushButton(
        themedPicture(QStringLiteral("system-users"), kit::colour::green, QStringLiteral("\u25B6")),
        QStringLiteral("iniciar sessão"), painel);
    BtInicioSessao->setObjectName(QStringLiteral("BtInicioSessao"));
    BtSairSessao = new QPushButton(
        themedPicture(QStringLiteral("system-log-out"), kit::colour::red, QStringLiteral("\u25A0")),
        QStringLiteral("sair de sessão"), painel);
    BtSairSessao->setObjectName(QStringLiteral("BtSairSessao"));
    BtAmbienteDeTrabalho = new QPushButton(
        themedPicture(QStringLiteral("user-desktop"), kit::colour::blue, QStringLiteral("\u2302")),
        QStringLiteral("ambiente de trabalho"), painel);
    BtAmbienteDeTrabalho->setObjectName(QStringLiteral("BtAmbienteDeTrabalho"));
    bar->addWidget(BtInicioSessao);
    bar->addWidget(BtSairSessao);
    bar->addWidget(BtAmbienteDeTrabalho);
    bar->addSpacing(24);
    auto* instBox = new QVBoxLayout;
    auto* instLabel = new QLabel(QStringLiteral("Instalação a controlar..."), painel);
    instLabel->setObjectName(QStringLiteral("LbInstalacaoControlar"));
    CBInstalacao = new QComboBox(painel);
    CBInstalacao->setObjectName(QStringLiteral("CBInstalacao"));
    CBInstalacao->setMinimumWidth(280);
    // A placeholder that stays when no scope is configured; with no installations listed,
    // CBInstalacaoChange turns it into id 0 with this text.
    CBInstalacao->addItem(QStringLiteral("INSTALAÇÃO ???"));
    CBInstalacao->setCurrentIndex(0);
    connect(CBInstalacao, &QComboBox::currentIndexChanged, this, &TFMain::CBInstalacaoChange);
    instBox->addWidget(instLabel);
    instBox->addWidget(CBInstalacao);
    bar->addLayout(instBox);
    auto* grpBox = new QVBoxLayout;
    LbGrupo = new QLabel(QStringLiteral("Grupo "), painel);
    LbGrupo->setObjectName(QStringLiteral("LbGrupo"));
    StGrupo = new QLineEdit(QStringLiteral("----------------"), painel);
    StGrupo->setObjectName(QStringLiteral("StGrupo"));
    StGrupo->setReadOnly(true);
    StGrupo->setMinimumWidth(220);
    grpBox->addWidget(LbGrupo);
    grpBox->addWidget(StGrupo);
    bar->addLayout(grpBox);
    bar->addStretch();

    // Only sign-in is visible at first; SignedIn swaps in the sign-out and workspace buttons.
    BtSairSessao->hide();
    BtAmbienteDeTrabalho->hide();
    // Usable only once the scope has loaded.
    EnableSessionButtons(false);
    connectGuarded(BtInicioSessao, &QPushButton::clicked, this, &TFMain::BtInicioSessaoClick);
    connectGuarded(BtSairSessao, &QPushButton::clicked, this, &TFMain::BtSairSessaoClick);
    connectGuarded(BtAmbienteDeTrabalho, &QPushButton::clicked, this,
                   &TFMain::BtAmbienteDeTrabalhoClick);
    return painel;
}

// The child windows as closable tabs, with the connection panels over them.
void TFMain::buildChildArea(QWidget* central, QVBoxLayout* root)
{
    // Child windows as closable tabs.
    MDIArea = new QMdiArea(central);
    MDIArea->setObjectName(QStringLiteral("MDIArea"));
    MDIArea->setViewMode(QMdiArea::TabbedView);
    MDIArea->setTabsClosable(true);
    MDIArea->setTabsMovable(true);
    MDIArea->setDocumentMode(true);
    if (auto* tabs = MDIArea->findChild<QTabBar*>())
        tabs->setObjectName(QStringLiteral("MDITab"));

    // Connection panels, over the client area.
    auto* connectingText = new QLabel(QStringLiteral("aguarde..."));
    PainelLigarServ =
        makeConnectionPanel(QStringLiteral("PainelLigarServ"),
                            themedPicture(QStringLiteral("network-server"), kit::colour::blue,
                                          QStringLiteral("\u21C4")),
                            QStringLiteral("A ligar ao servidor..."), connectingText, central);
    // A read-only, frameless line edit, so the error text can be selected and copied but not
    // edited.
    LbErroLig = new QLineEdit(QStringLiteral("Erro na ligação ao servidor"));
    LbErroLig->setObjectName(QStringLiteral("LbErroLig"));
    LbErroLig->setReadOnly(true);
    LbErroLig->setFrame(false);
    PainelErroLigacao = makeConnectionPanel(
        QStringLiteral("PainelErroLigacao"),
        themedPicture(QStringLiteral("network-error"), kit::colour::red, QStringLiteral("!")),
        QStringLiteral("Sem ligação..."), LbErroLig, central);
    auto* panels = new QHBoxLayout;
    panels->addStretch();
    panels->addWidget(PainelLigarServ);
    panels->addWidget(PainelErroLigacao);
    panels->addStretch();
    root->addLayout(panels);
    // The error panel starts hidden; MSLigacaoBDError shows it, and VerificarLigacaoServidorBD
    // hides it again on each attempt.
    PainelErroLigacao->hide();
    // Stretch factor 1 gives the MDI area all the height that the panels and strips leave.
    root->addWidget(MDIArea, 1);
}

// The alarm strip: present, but nothing fills or handles it.
QWidget* TFMain::buildAlarmStrip(QWidget* parent)
{
    auto* alarms = new QFrame(parent);
    alarms->setObjectName(QStringLiteral("PainelJanelaAlarmes"));
    alarms->setFixedHeight(15);
    auto* alarmBar = new QHBoxLayout(alarms);
    alarmBar->setContentsMargins(0, 0, 0, 0);
    alarmBar->setSpacing(1);
    const auto alarmButton = [&](const QString& name, const QString& text, bool enabled) {
        auto* b = new QToolButton(alarms);
        b->setObjectName(name);
        b->setText(text);
        b->setEnabled(enabled);
        b->setFixedHeight(15);
        alarmBar->addWidget(b);
    };
    alarmButton(QStringLiteral("BtJanAvisos"), QStringLiteral("Jan. avisos"), false);
    alarmButton(QStringLiteral("BtAvisosPrimeiro"), QStringLiteral("|<"), true);
    alarmButton(QStringLiteral("BtAvisosAnterior"), QStringLiteral("<"), true);
    alarmButton(QStringLiteral("BtAvisosSeguinte"), QStringLiteral(">"), true);
    alarmButton(QStringLiteral("BtAvisosUltimo"), QStringLiteral(">|"), true);
    alarmButton(QStringLiteral("BtReconhecer"), QStringLiteral("reconhecer"), false);
    alarmButton(QStringLiteral("BtApagar"), QStringLiteral("apagar"), false);
    auto* grid = new QTableWidget(0, 4, alarms);
    grid->setObjectName(QStringLiteral("DBGridAvisos"));
    grid->setHorizontalHeaderLabels({QStringLiteral("data"), QStringLiteral("descrição"),
                                     QStringLiteral("modulo"), QStringLiteral("Rec")});
    grid->verticalHeader()->hide();
    alarmBar->addWidget(grid, 1);
    return alarms;
}

// Nine panels; the date and time ones keep themselves current.
void TFMain::buildStatusBar()
{
    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(status);
    // Slot 4 holds the progress bar, so m_panels[4] stays null; every other index gets a sunken
    // label, and only panel 7, the user name, stretches.
    for (int i = 0; i < 9; ++i) {
        if (i == 4) {
            m_progress = new QProgressBar(status);
            m_progress->setObjectName(QStringLiteral("StatusPanel4"));
            m_progress->setMaximumWidth(120);
            m_progress->setValue(0);
            m_progress->setTextVisible(false);
            status->addPermanentWidget(m_progress);
            continue;
        }
        auto* label = new QLabel(status);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        m_panels[size_t(i)] = label;
        status->addPermanentWidget(label, i == 7 ? 1 : 0);
    }
    m_panels[0]->setText(QStringLiteral("OffLine"));
    m_panels[0]->setMinimumWidth(90);
    m_panels[1]->setText(QStringLiteral("<a href=\"https://velmora.pt\">Velmora</a>"));
    m_panels[1]->setOpenExternalLinks(true);
    m_panels[5]->setText(QStringLiteral("NUM"));
    m_panels[6]->setText(QStringLiteral("CAPS"));
    m_panels[8]->setText(
        QStringLiteral("<b><i><font color=\"red\">Gestão de rondas</font></i></b>"));
    m_panels[8]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The date and time panels keep themselves current, like a clock.
    auto* clock = new QTimer(status);
    // Reads the session's clock rather than the system clock directly, so the panels follow
    // whatever time the session reports.
    const auto tick = [this] {
        const QDateTime now = m_session->clock().now();
        m_panels[2]->setText(now.toString(QStringLiteral("dd.MM.yyyy")));
        m_panels[3]->setText(now.toString(QStringLiteral("hh:mm:ss")));
    };
    connect(clock, &QTimer::timeout, this, tick);
    clock->start(1000);
    // Called once now so that the date and time show before the first timeout a second later.
    tick();
}

QString TFMain::statusPanelText(int panel) const
{
    // Out-of-range indexes and slot 4, which has no label, give an empty string.
    if (panel < 0 || panel >= 9 || !m_panels[size_t(panel)])
        return {};
    return m_panels[size_t(panel)]->text();
}

void TFMain::setStatusText(int panel, const QString& text)
{
    // Expects a panel from 0 to 8 other than 4, the slot with no label.
    m_panels[size_t(panel)]->setText(text);
}

qint32 TFMain::selectedInstallationId() const
{
    return m_session->selected.id;
}

QString TFMain::selectedInstallationName() const
{
    return m_session->selected.name;
}

void TFMain::CBInstalacaoChange()
{
    const int i = CBInstalacao->currentIndex();
    const QList<InstallationRef>& listed = m_session->installations;
    m_session->selected = {i >= 0 && i < listed.size() ? listed[i].id : 0,
                           CBInstalacao->currentText()};
}

void TFMain::setTerminateHook(std::function<void(int)> hook)
{
    terminateHook() = std::move(hook);
}

void TFMain::terminateProgram(int code)
{
    // A set hook replaces the exit entirely and returns to the caller, which is why the callers
    // return straight after.
    if (terminateHook()) {
        terminateHook()(code);
        return;
    }
    std::exit(code);
}

void TFMain::VerificarLigacaoServidorBD()
{
    // Each attempt starts with the connecting panel shown and the error panel hidden.
    PainelErroLigacao->hide();
    PainelLigarServ->show();
    try {
        MSLigacaoBD->setDatabase(m_session->config().connection.NomeDaBaseDados);
        MSLigacaoBD->setServer(m_session->config().connection.NomeServidorBD);
        MSLigacaoBD->setPassword(m_session->config().connection.password);
        MSLigacaoBD->setUserName(m_session->config().connection.userName);
        MSLigacaoBD->setDriver(m_session->config().connection.driver);
        MSLigacaoBD->setPort(m_session->config().connection.port);
        // The timeout is changed on a copy of the connection's current settings, and that copy is
        // then applied whole.
        ConnectionSettings s = MSLigacaoBD->settings();
        s.connectTimeoutSeconds = m_session->config().connection.connectTimeoutSeconds;
        MSLigacaoBD->applySettings(s);
        MSLigacaoBD->open();
    } catch (...) {
        // The connection's own events report the failure.
        logSwallowed(lcDb(), "connecting");
    }
}

void TFMain::MSLigacaoBDAfterConnect()
{
    cLigacaoOK = true;
    UpdateConnectionStatus();
    // CompleteStartup runs a second later and, with cLigacaoOK set, enables the window.
    TimerIniciarAplicacao->start();
}

void TFMain::MSLigacaoBDError(const QString& message)
{
    // Kept only until CompleteStartup, which shows it for SQLite and then clears it.
    m_connectionError = message;
    EnableSessionButtons(false);
    cLigacaoOK = false;
    setStatusText(0, QStringLiteral("Erro Lig"));
    // The failure also goes through CompleteStartup, which asks whether to retry.
    TimerIniciarAplicacao->start();
    PainelErroLigacao->show();
    LbErroLig->setText(QStringLiteral("Erro lig. servidor"));
}

void TFMain::MSLigacaoBDAfterDisconnect()
{
    // No timer is started here, so a disconnect after start-up brings no retry question; it only
    // disables the session buttons.
    cLigacaoOK = false;
    UpdateConnectionStatus();
    EnableSessionButtons(false);
}

void TFMain::CompleteStartup()
{
    TimerIniciarAplicacao->stop();
    // Success is the only path by which the window, disabled since construction, becomes usable.
    if (cLigacaoOK) {
        setEnabled(true);
        LoadSessionScope();
        return;
    }
    // A database file that cannot be used is named, with the reason, before the question:
    // no retry will find it.
    if (m_session->config().connection.driver == DriverKind::Sqlite && !m_connectionError.isEmpty())
        Dialogs::ok(m_connectionError);
    m_connectionError.clear();
    const int answer = Dialogs::pergunta({QStringLiteral("Erro na ligação ao servidor...."),
                                          QStringLiteral("Tentar nova ligação (S/N) ?")});
    // Any answer other than 6 ends the program with code 1; with a test hook set, the method
    // returns instead.
    if (answer != 6) {
        terminateProgram(1);
        return;
    }
    // Retrying starts a new connection attempt and restarts the timer, so the outcome is checked
    // again a second later even if no connection event arrives.
    VerificarLigacaoServidorBD();
    TimerIniciarAplicacao->start();
}

void TFMain::LoadSessionScope()
{
    // With no scope in the configuration, the placeholder installation stays and the buttons are
    // enabled at once.
    if (!m_session->config().scope) {
        EnableSessionButtons(true);
        return;
    }
    const SessionScope scope = *m_session->config().scope;
    Session& session = *m_session;
    const bool group = scope.ScopeKind == SessionScope::Kind::Group;
    StGrupo->setVisible(group);
    LbGrupo->setVisible(group);
    // A scope that does not load closes the window and ends the program with code 2; the scope
    // kind chooses between the group and installation messages.
    if (!session.loadScope(scope)) {
        Dialogs::ok(group ? QStringLiteral("Grupo não existe...")
                          : QStringLiteral("Instalação não existe..."));
        close();
        terminateProgram(2);
        return;
    }
    if (group)
        StGrupo->setText(session.groupName);
    // Blocking the combo's signals keeps clear and addItem from calling CBInstalacaoChange on a
    // half-built list; it is called once by hand after index 0 is set.
    const QSignalBlocker quiet(CBInstalacao);
    CBInstalacao->clear();
    for (const InstallationRef& inst : std::as_const(session.installations))
        CBInstalacao->addItem(inst.name);
    if (group && session.installationCount == 0)
        CBInstalacao->addItem(QStringLiteral("????"));
    CBInstalacao->setCurrentIndex(0);
    CBInstalacaoChange();
    EnableSessionButtons(true);
}

void TFMain::EnableSessionButtons(bool enabled)
{
    BtAmbienteDeTrabalho->setEnabled(enabled);
    BtInicioSessao->setEnabled(enabled);
}

void TFMain::UpdateConnectionStatus()
{
    if (cLigacaoOK) {
        // OKPT when the configured server is the built-in default, OKBR for any other server.
        setStatusText(0, m_session->config().connection.NomeServidorBD ==
                                 ConnectionSettings::builtInDefaultServer()
                             ? QStringLiteral("OKPT")
                             : QStringLiteral("OKBR"));
        PainelLigarServ->hide();
    } else {
        setStatusText(0, QStringLiteral("L??"));
    }
}

void TFMain::BotaoMenuPressionado(qint16 pEscolha)
{
    // Code 6 opens with no installation or sign-in check, unlike every other code.
    if (pEscolha == 6) {
        openMenuWindow(*this, pEscolha);
        return;
    }
    if (m_session->installationCount == 0) {
        Dialogs::ok(QStringLiteral("Não tem instalações..."));
        return;
    }
    if (!m_session->signedIn) {
        Dialogs::ok(QStringLiteral("Tem de iniciar sessão..."));
        return;
    }
    openMenuWindow(*this, pEscolha);
}

QMdiSubWindow* TFMain::addChildWindow(QWidget* window)
{
    // Both the window and its sub-window are deleted on close, so closing either the tab or the
    // window frees them.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = MDIArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(window->windowTitle());
    // When the window closes itself, its tab goes with it.
    connect(window, &QObject::destroyed, sub, [sub] { sub->close(); });
    // Once the window and everything it owned are gone, what it held goes back.
    connect(window, &QObject::destroyed, this,
            [] { QTimer::singleShot(0, [] { releaseFreedMemory(); }); });
    // Shown maximised and made active, so the new window becomes the current tab.
    sub->showMaximized();
    MDIArea->setActiveSubWindow(sub);
    // The tab bar is named on every add as well as at build time, so it carries the name even if
    // it was created after buildChildArea looked for it.
    if (auto* tabs = MDIArea->findChild<QTabBar*>())
        tabs->setObjectName(QStringLiteral("MDITab"));
    return sub;
}

QList<QWidget*> TFMain::childWindows() const
{
    QList<QWidget*> out;
    // Creation order, skipping sub-windows whose widget is already gone.
    for (QMdiSubWindow* sub : MDIArea->subWindowList(QMdiArea::CreationOrder))
        if (sub->widget())
            out << sub->widget();
    return out;
}

void TFMain::IniciarAmbienteTrabalho()
{
    auto* workspace = new TFAmbienteTrabalho(*m_session);
    connectGuarded(workspace, &TFAmbienteTrabalho::menuChosen, this, &TFMain::BotaoMenuPressionado);
    connect(workspace, &TFAmbienteTrabalho::quitChosen, this, &QWidget::close);
    addChildWindow(workspace);
}

void TFMain::CloseAllChildWindows()
{
    const QList<QMdiSubWindow*> subs = MDIArea->subWindowList(QMdiArea::CreationOrder);
    // Newest first: the reverse of creation order.
    for (auto it = subs.crbegin(); it != subs.crend(); ++it)
        (*it)->close();
}

void TFMain::BtInicioSessaoClick()
{
    // A second click while signed in does nothing.
    if (m_session->signedIn)
        return;
    const int result = TFEntradaPassword::run(*m_session, this);
    // Only result 6 counts as a successful sign-in; anything else leaves the window as it was.
    if (result != 6)
        return;
    SignedIn();
}

void TFMain::SignedIn()
{
    m_session->signedIn = true;
    const QString& name = m_session->userName;
    // An empty user name clears panel 7 rather than showing the bare prefix.
    setStatusText(7, name.isEmpty() ? QString() : QStringLiteral("Utilizador: ") + name);
    BtInicioSessao->hide();
    BtSairSessao->show();
    BtAmbienteDeTrabalho->show();
    IniciarAmbienteTrabalho();
}

void TFMain::BtSairSessaoClick()
{
    // Signing out keeps the connection open; it only clears the sign-in state and closes every
    // tab.
    m_session->signedIn = false;
    setStatusText(7, QString());
    BtSairSessao->hide();
    BtInicioSessao->show();
    BtAmbienteDeTrabalho->hide();
    CloseAllChildWindows();
}

void TFMain::BtAmbienteDeTrabalhoClick()
{
    IniciarAmbienteTrabalho();
}

void TFMain::closeEvent(QCloseEvent* event)
{
    // Tabs close before the connection because their queries run on it; the connection is closed
    // only while cLigacaoOK is set.
    CloseAllChildWindows();
    if (cLigacaoOK) {
        try {
            MSLigacaoBD->close();
        } catch (...) {
            // Closing anyway: the server may already be gone.
            logSwallowed(lcDb(), "closing the connection");
        }
    }
    // The close is always accepted, even if closing the connection threw.
    event->accept();
}
