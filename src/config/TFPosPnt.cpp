#include "config/TFPosPnt.h"

#include <QLayout>
#include <QSpinBox>

#include <limits>

using namespace Qt::StringLiterals;

TFPosPnt::TFPosPnt(QWidget* parent) : ConfigEditorDialog(u"Posição "_s, QString(), parent)
{
    setObjectName(u"TFPosPnt"_s);
    EdPos = new QSpinBox(body());
    EdPos->setObjectName(u"EdPos"_s);
    EdPos->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EdPos->setValue(0);
    QFont big = EdPos->font();
    big.setPointSize(20);
    big.setBold(true);
    EdPos->setFont(big);
    EdPos->setMinimumWidth(160);
    body()->layout()->addWidget(EdPos);
}
