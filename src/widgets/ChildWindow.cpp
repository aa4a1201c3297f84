/*
 * Serves as the base of the main window's child windows: it keeps the Session they were opened on
 * and copies that session's selected installation and group into the window. makeTopPanel builds
 * the shared top bar and hands its widgets back in a TopPanel, and a window then passes the bar's
 * two labels to takeInstallation to fill them.
 */
#include "widgets/ChildWindow.h"

#include "session/Session.h"
#include "widgets/Controls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include <QLabel>
#include <QLineEdit>

ChildWindow::ChildWindow(Session& session, QWidget* parent) : QWidget(parent), m_session(session)
{
}

// A null label is skipped. With takeId false, cIdInstalacaoSel keeps its value and only the labels
// change.
void ChildWindow::takeInstallation(QLabel* LbInstalacao, QLabel* LbGrupo, bool takeId)
{
    if (takeId)
        cIdInstalacaoSel = m_session.selected.id;
    if (LbInstalacao)
        LbInstalacao->setText(m_session.selected.name);
    if (LbGrupo) {
        // Outside a group scope the group label is hidden and keeps its old text.
        LbGrupo->setVisible(m_session.groupScope);
        if (m_session.groupScope)
            LbGrupo->setText(m_session.groupName);
    }
}

ChildWindow::TopPanel ChildWindow::makeTopPanel(NameEmphasis emphasis)
{
    // Value-initialised, so every pointer starts null before it is set below.
    TopPanel top{};
    top.PainelCima = new QFrame(this);
    top.PainelCima->setObjectName(QStringLiteral("PainelCima"));
    top.PainelCima->setFrameShape(QFrame::StyledPanel);
    top.bar = new QHBoxLayout(top.PainelCima);
    top.LbGrupo = new QLabel(QStringLiteral("Grupo "), top.PainelCima);
    top.LbGrupo->setObjectName(QStringLiteral("LbGrupo"));
    top.LbGrupo->setVisible(false);
    top.LbInstalacao = new QLabel(QStringLiteral("Instalação"), top.PainelCima);
    top.LbInstalacao->setObjectName(QStringLiteral("LbInstalacao"));
    // Bold makes both labels bold. Large makes only the installation's name bold and 1.3 times
    // larger, for example 9 pt becomes 11.7 pt, and leaves the group label plain.
    if (emphasis != NameEmphasis::Plain) {
        QFont font = top.LbInstalacao->font();
        font.setBold(true);
        if (emphasis == NameEmphasis::Large)
            font.setPointSizeF(font.pointSizeF() * 1.3);
        else
            top.LbGrupo->setFont(font);
        top.LbInstalacao->setFont(font);
    }
    top.BtPainelCancelar = kit::textButton(top.PainelCima, QStringLiteral("BtPainelCancelar"),
                                           QStringLiteral("Cancelar/fechar"));
    top.BtFechar = kit::iconButton(top.PainelCima, QStringLiteral("BtFechar"),
                                   kit::picture::close(), QStringLiteral("fechar"));
    top.bar->addWidget(top.LbGrupo);
    top.bar->addWidget(top.LbInstalacao);
    top.bar->addStretch();
    top.bar->addWidget(top.BtPainelCancelar);
    top.bar->addWidget(top.BtFechar);
    return top;
}
