#pragma once

#include "db/DatasetModel.h"

#include <QList>
#include <QString>

class QAbstractItemView;
class QComboBox;
class QTableView;

// Sizes that follow the fonts the desktop gives, not the pixel counts the windows were
// drawn with: a date-time or a column title is never cut.

// The widest text that a date-time display format ("dd.MM.yyyy HH:mm:ss") can give in
// the view's font: every digit is the widest digit of that font.
QString widestDateTimeText(const QAbstractItemView* view, const QString& format);
// Width a cell of the view needs to show `text` whole (margins included).
int cellTextWidth(const QAbstractItemView* view, const QString& text);
// Width a header section of the view needs to show its title whole.
int headerTextWidth(const QTableView* view, int column);

// Gives every column its stated width, widened where the title or, for a date-time
// column, the widest date-time would not fit.
void fitGridColumns(QTableView* view, const QList<ColumnSpec>& columns);

// A drop-down list whose popup shows at most `items` rows, whatever the style: some
// styles draw the popup of a pick-only list as a menu, which ignores the limit.
void limitPopupItems(QComboBox* combo, int items);
