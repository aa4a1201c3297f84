#include "app/ChildWindow.h"

#include "app/TFMain.h"

#include <QLabel>
#include <QLineEdit>

ChildWindow::ChildWindow(QWidget* parent) : QWidget(parent)
{
}

void ChildWindow::takeInstallation(QLabel* LbInstalacao, QLabel* LbGrupo, bool takeId)
{
    if (!FMain)
        return;
    if (takeId)
        cIdInstalacaoSel = FMain->selectedInstallationId();
    if (LbInstalacao)
        LbInstalacao->setText(FMain->selectedInstallationName());
    if (LbGrupo) {
        LbGrupo->setVisible(FMain->cGroupScope);
        if (FMain->cGroupScope)
            LbGrupo->setText(FMain->StGrupo->text());
    }
}
