#include "config/TFParametrizRdAvisos.h"

#include "config/ConfigRules.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFParametrizRdAvisos::TFParametrizRdAvisos(QWidget* parent, const QString& installationName)
    : ConfigEditorDialog(u"Parametrizar avisos"_s, installationName, parent)
{
    setObjectName(u"TFParametrizRdAvisos"_s);
    EdAviso = addTextField(u"descrição do problema "_s, u"EdAviso"_s, u"BtAviso"_s, 30, &BtAviso);
    // One less than the column's 150.
    EdEmailAviso =
        addTextField(u"email(s)"_s, u"EdEmailAviso"_s, u"BtEmailAviso"_s, 149, &BtEmailAviso);
    auto* row = new QHBoxLayout;
    RGActivo = new RadioGroup2(u"RGActivo"_s, u"Estado "_s, body());
    RGEnvioEMail = new RadioGroup2(u"RGEnvioEMail"_s, u"envio de email"_s, body());
    row->addWidget(RGActivo);
    row->addWidget(RGEnvioEMail);
    static_cast<QVBoxLayout*>(body()->layout())->addLayout(row);
    RGActivo->setItemIndex(1);
    RGEnvioEMail->setItemIndex(1);
}

QString TFParametrizRdAvisos::validationMessage() const
{
    return ConfigRules::avisoMessage(EdAviso->text(), RGEnvioEMail->itemIndex(),
                                     EdEmailAviso->text());
}
