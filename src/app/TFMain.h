#pragma once

#include "db/AppConfig.h"
#include "session/Session.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class Connection;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The multiple-document main window: it owns the session (the one connection,
// the scope, the sign-in state) and the child windows (tabs).
class TFMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFMain(const AppConfig& config, QWidget* parent = nullptr);
    ~TFMain() override;

    Session& session() { return *m_session; }
    const Session& session() const { return *m_session; }

    // The session's connection.
    Connection* MSLigacaoBD = nullptr;
    bool cLigacaoOK = false;

    // Controls.
    QComboBox* CBInstalacao = nullptr;
    QLineEdit* StGrupo = nullptr;
    QLabel* LbGrupo = nullptr;
    QPushButton* BtInicioSessao = nullptr;
    QPushButton* BtSairSessao = nullptr;
    QPushButton* BtAmbienteDeTrabalho = nullptr;
    QMdiArea* MDIArea = nullptr;
    QWidget* PainelLigarServ = nullptr;
    QWidget* PainelErroLigacao = nullptr;
    QLineEdit* LbErroLig = nullptr;
    QTimer* TimerIniciarAplicacao = nullptr;

    const AppConfig& config() const { return m_session->config(); }

    // Status bar panel texts (0 connection status ... 8 title).
    QString statusPanelText(int panel) const;

    // Installation that a child window created now works on.
    qint32 selectedInstallationId() const;
    QString selectedInstallationName() const;

    void VerificarLigacaoServidorBD();
    void CompleteStartup();
    void LoadSessionScope();
    void BotaoMenuPressionado(qint16 pEscolha);
    void IniciarAmbienteTrabalho();
    void EnableSessionButtons(bool enabled);
    void UpdateConnectionStatus();
    void CloseAllChildWindows();
    // Keeps the session's selected installation in step with CBInstalacao.
    void CBInstalacaoChange();

    // Adds a child window as a maximised, closable tab.
    QMdiSubWindow* addChildWindow(QWidget* window);
    QList<QWidget*> childWindows() const;

    // What ends the program at once when the user gives up on the connection
    // or the scope does not exist. Tests replace it.
    static void setTerminateHook(std::function<void(int)> hook);
    static void terminateProgram(int code);

    // Button handlers.
    void BtInicioSessaoClick();
    void BtSairSessaoClick();
    void BtAmbienteDeTrabalhoClick();
    // What a successful sign-in (result 6) changes in the main window.
    void SignedIn();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void MSLigacaoBDAfterConnect();
    void MSLigacaoBDError(const QString& message);
    void MSLigacaoBDAfterDisconnect();
    void buildUi();
    QWidget* buildSessionBar(QWidget* parent);
    void buildChildArea(QWidget* central, QVBoxLayout* root);
    QWidget* buildAlarmStrip(QWidget* parent);
    void buildStatusBar();
    void setStatusText(int panel, const QString& text);

    std::unique_ptr<Session> m_session;
    std::array<QLabel*, 9> m_panels{};
    QProgressBar* m_progress = nullptr;
    // The reason the connection last failed, until start-up has dealt with it.
    QString m_connectionError;
};
