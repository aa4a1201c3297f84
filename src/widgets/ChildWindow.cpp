#include "widgets/ChildWindow.h"

#include "session/Session.h"
#include "widgets/Pictures.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include <QLabel>
#include <QLineEdit>

ChildWindow::ChildWindow(Session& session, QWidget* parent) : QWidget(parent), m_session(session)
{
}

void ChildWindow::takeInstallation(QLabel* LbInstalacao, QLabel* LbGrupo, bool takeId)
{
    if (takeId)
        cIdInstalacaoSel = m_session.selected.id;
    if (LbInstalacao)
        LbInstalacao->setText(m_session.selected.name);
    if (LbGrupo) {
        LbGrupo->setVisible(m_session.groupScope);
        if (m_session.groupScope)
            LbGrupo->setText(m_session.groupName);
    }
}

ChildWindow::TopPanel ChildWindow::makeTopPanel()
{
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
    top.BtPainelCancelar = new QPushButton(QStringLiteral("Cancelar/fechar"), top.PainelCima);
    top.BtPainelCancelar->setObjectName(QStringLiteral("BtPainelCancelar"));
    top.BtFechar = new QToolButton(top.PainelCima);
    top.BtFechar->setObjectName(QStringLiteral("BtFechar"));
    top.BtFechar->setIcon(themedPicture(QStringLiteral("window-close"), QColor(0xc62828),
                                        QStringLiteral("\u00D7"), 24));
    top.bar->addWidget(top.LbGrupo);
    top.bar->addWidget(top.LbInstalacao);
    top.bar->addStretch();
    top.bar->addWidget(top.BtPainelCancelar);
    top.bar->addWidget(top.BtFechar);
    return top;
}
