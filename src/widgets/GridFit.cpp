#include "widgets/GridFit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QStyle>
#include <QTableView>

namespace {

bool isDateTimeFormat(const QString& format)
{
    return format.contains(u"yy") || format.contains(u"hh") || format.contains(u"HH");
}

} // namespace

QString widestDateTimeText(const QAbstractItemView* view, const QString& format)
{
    const QFontMetrics metrics(view->font());
    QChar widest = u'0';
    for (char16_t d = u'0'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest))
            widest = QChar(d);
    QString text = QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58, 999)).toString(format);
    for (QChar& c : text)
        if (c.isDigit())
            c = widest;
    return text;
}

int cellTextWidth(const QAbstractItemView* view, const QString& text)
{
    // The item delegate keeps a focus-frame margin plus one pixel on each side; the grid
    // line and a little air come on top.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return QFontMetrics(view->font()).horizontalAdvance(text) + 2 * margin + 4;
}

int headerTextWidth(const QTableView* view, int column)
{
    const QHeaderView* header = view->horizontalHeader();
    const QString title =
        view->model() ? view->model()->headerData(column, Qt::Horizontal).toString() : QString();
    if (title.isEmpty())
        return 0;
    // The style's own measure, with the section's margins and the sort arrow's room.
    const int hint = header->sectionSizeHint(column);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    return std::max(hint, QFontMetrics(header->font()).horizontalAdvance(title) + 2 * margin + 4);
}

void fitGridColumns(QTableView* view, const QList<ColumnSpec>& columns)
{
    for (int c = 0; c < columns.size(); ++c) {
        const ColumnSpec& column = columns.at(c);
        int width = std::max(column.width, headerTextWidth(view, c));
        if (!column.displayFormat.isEmpty() && isDateTimeFormat(column.displayFormat))
            width = std::max(width,
                             cellTextWidth(view, widestDateTimeText(view, column.displayFormat)));
        view->setColumnWidth(c, width);
    }
}

void limitPopupItems(QComboBox* combo, int items)
{
    combo->setMaxVisibleItems(items);
    // A list view popup honours the limit in every style; the menu-like one does not.
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}
