#pragma once

#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class Session;

// A child window of the main window, on the session it was opened in. It takes,
// once, the installation selected in the main window and keeps working on it
// until it closes.
class ChildWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ChildWindow(Session& session, QWidget* parent = nullptr);

    Session& session() const { return m_session; }

    qint32 cIdInstalacaoSel = 0;

protected:
    // The top bar most child windows share: group and installation labels,
    // "Cancelar/fechar" and the close button, with their usual names.
    struct TopPanel
    {
        QFrame* PainelCima;
        QHBoxLayout* bar;
        QLabel* LbGrupo;
        QLabel* LbInstalacao;
        QPushButton* BtPainelCancelar;
        QToolButton* BtFechar;
    };
    // How the installation's name stands out: as the other labels, in bold, or
    // bold and larger (the windows where it is the first thing read).
    enum class NameEmphasis
    {
        Plain,
        Bold,
        Large
    };
    TopPanel makeTopPanel(NameEmphasis emphasis = NameEmphasis::Plain);

    // Copies the session's selection: the id into cIdInstalacaoSel, the name
    // into LbInstalacao and, for a group scope, the group into LbGrupo.
    void takeInstallation(QLabel* LbInstalacao, QLabel* LbGrupo, bool takeId = true);

private:
    Session& m_session;
};
