/*
 * Builds the position editor: a titled config dialog whose body holds one large bold spin box that
 * starts at 0 and spans the whole int range.
 */
#include "config/TFPosPnt.h"

#include <QLayout>
#include <QSpinBox>

#include <limits>

TFPosPnt::TFPosPnt(QWidget* parent)
    : ConfigEditorDialog(QStringLiteral("Posição "), QString(), parent)
{
    setObjectName(QStringLiteral("TFPosPnt"));
    EdPos = new QSpinBox(body());
    EdPos->setObjectName(QStringLiteral("EdPos"));
    EdPos->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EdPos->setValue(0);
    QFont big = EdPos->font();
    big.setPointSize(20);
    big.setBold(true);
    EdPos->setFont(big);
    EdPos->setMinimumWidth(160);
    body()->layout()->addWidget(EdPos);
}
