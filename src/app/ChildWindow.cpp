/*
 * Gives child windows a shared top bar and fills it from the main window's current selection.
 * makeTopPanel builds the bar's frame, labels and buttons, and returns pointers to them so the
 * caller can place the frame and connect the buttons. takeInstallation then copies the selected
 * installation's name, and the group when group scope is on, from FMain into those labels.
 */
#include "app/ChildWindow.h"

#include "app/Pictures.h"
#include "app/TFMain.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include <QLabel>
#include <QLineEdit>

ChildWindow::ChildWindow(QWidget* parent) : QWidget(parent)
{
}

void ChildWindow::takeInstallation(QLabel* LbInstalacao, QLabel* LbGrupo, bool takeId)
{
    // Without FMain nothing changes, so cIdInstalacaoSel keeps whatever value it already had.
    if (!FMain)
        return;
    if (takeId)
        cIdInstalacaoSel = FMain->selectedInstallationId();
    if (LbInstalacao)
        LbInstalacao->setText(FMain->selectedInstallationName());
    if (LbGrupo) {
        // The group text is only refreshed while group scope is on, so a hidden label keeps its
        // old text.
        LbGrupo->setVisible(FMain->cGroupScope);
        if (FMain->cGroupScope)
            LbGrupo->setText(FMain->StGrupo->text());
    }
}

ChildWindow::TopPanel ChildWindow::makeTopPanel()
{
    // Value-initialised, so any member not set below stays null.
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
    // The stretch keeps the labels at the left and pushes both buttons to the right edge.
    top.bar->addStretch();
    top.bar->addWidget(top.BtPainelCancelar);
    top.bar->addWidget(top.BtFechar);
    return top;
}
