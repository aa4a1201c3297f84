/*
 * Builds the checkpoint editor, with a description of up to 30 characters and a Desligado/Ligado
 * state group that starts at Ligado. Gravar passes only when the description is not blank.
 */
#include "config/TFParametrizRdPnt.h"

#include "config/ConfigRules.h"

#include <QLineEdit>
#include <QVBoxLayout>

TFParametrizRdPnt::TFParametrizRdPnt(QWidget* parent, const QString& installationName)
    : ConfigEditorDialog(QStringLiteral("Parametrizar pontos de ronda"), installationName, parent)
{
    setObjectName(QStringLiteral("TFParametrizRdPnt"));
    EdDescLocal =
        addTextField(QStringLiteral("ponto de ronda a validar"), QStringLiteral("EdDescLocal"),
                     QStringLiteral("BtDescLocal"), 30, &BtDescLocal);
    RGActivo = new RadioGroup2(QStringLiteral("RGActivo"), QStringLiteral("Estado "), body());
    // The group is added at the end of the body's layout, below the description field.
    body()->layout()->addWidget(RGActivo);
    RGActivo->setItemIndex(1);
}

QString TFParametrizRdPnt::validationMessage() const
{
    return ConfigRules::pontoMessage(EdDescLocal->text());
}
