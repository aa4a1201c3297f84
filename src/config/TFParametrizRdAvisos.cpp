/*
 * Builds the warning-state editor. It has a problem text of up to 30 characters, an address list
 * of up to 149 characters, and two Desligado/Ligado groups side by side under them for the state
 * and the e-mail warning. Both groups start at Ligado (1). On alter, the window overwrites them
 * with the stored row before showing the editor.
 */
#include "config/TFParametrizRdAvisos.h"

#include "config/ConfigRules.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

TFParametrizRdAvisos::TFParametrizRdAvisos(QWidget* parent, const QString& installationName)
    : ConfigEditorDialog(QStringLiteral("Parametrizar avisos"), installationName, parent)
{
    setObjectName(QStringLiteral("TFParametrizRdAvisos"));
    EdAviso = addTextField(QStringLiteral("descrição do problema "), QStringLiteral("EdAviso"),
                           QStringLiteral("BtAviso"), 30, &BtAviso);
    // One less than the column's 150.
    EdEmailAviso = addTextField(QStringLiteral("email(s)"), QStringLiteral("EdEmailAviso"),
                                QStringLiteral("BtEmailAviso"), 149, &BtEmailAviso);
    auto* row = new QHBoxLayout;
    RGActivo = new RadioGroup2(QStringLiteral("RGActivo"), QStringLiteral("Estado "), body());
    RGEnvioEMail =
        new RadioGroup2(QStringLiteral("RGEnvioEMail"), QStringLiteral("envio de email"), body());
    row->addWidget(RGActivo);
    row->addWidget(RGEnvioEMail);
    // The cast assumes the body's layout is a QVBoxLayout, because addLayout is not available on
    // the QLayout base.
    static_cast<QVBoxLayout*>(body()->layout())->addLayout(row);
    RGActivo->setItemIndex(1);
    RGEnvioEMail->setItemIndex(1);
}

QString TFParametrizRdAvisos::validationMessage() const
{
    // The e-mail group's index is passed as envioEmail, so while it is on Ligado (1) an empty
    // address fails.
    return ConfigRules::avisoMessage(EdAviso->text(), RGEnvioEMail->itemIndex(),
                                     EdEmailAviso->text());
}
