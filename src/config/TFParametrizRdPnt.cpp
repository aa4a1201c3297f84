#include "config/TFParametrizRdPnt.h"

#include "config/ConfigRules.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFParametrizRdPnt::TFParametrizRdPnt(QWidget* parent, const QString& installationName)
    : ConfigEditorDialog(u"Parametrizar pontos de ronda"_s, installationName, parent)
{
    setObjectName(u"TFParametrizRdPnt"_s);
    EdDescLocal = addTextField(u"ponto de ronda a validar"_s, u"EdDescLocal"_s, u"BtDescLocal"_s,
                               30, &BtDescLocal);
    RGActivo = new RadioGroup2(u"RGActivo"_s, u"Estado "_s, body());
    body()->layout()->addWidget(RGActivo);
    RGActivo->setItemIndex(1);
}

QString TFParametrizRdPnt::validationMessage() const
{
    return ConfigRules::pontoMessage(EdDescLocal->text());
}
