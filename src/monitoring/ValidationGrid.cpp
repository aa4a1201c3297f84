/*
 * Builds the validation result grid: a table model that keeps each result row as a small record
 * and makes cell texts on demand, a delegate that paints a picture in place of any cell whose text
 * names one, and a picture store the delegate looks pictures up in. setResult rebuilds the rows
 * inside a model reset, storing each description and warning text once, with the rows holding
 * indexes into those lists. cell turns a row back into text, and the delegate turns `<IMG
 * src=...>` texts into pixmaps through forCellText. validationPictures draws the three icons at
 * run time with QPainter.
 */
#include "monitoring/ValidationGrid.h"

#include "common/Memory.h"
#include "widgets/Palette.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace {

QPixmap blank(int width, int height)
{
    // Filled transparent so the antialiased strokes sit over the cell's own background and
    // selection colour.
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap greenTick()
{
    QPixmap pixmap = blank(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(kit::colour::green, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Three points make the check mark: down to the lower middle, then up to the top right.
    const QPointF tick[] = {{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}};
    p.drawPolyline(tick, 3);
    return pixmap;
}

QPixmap tools()
{
    QPixmap pixmap = blank(16, 16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Wrench: a grey bar from bottom left to top right with an open ring head.
    p.setPen(QPen(QColor(0x607d8b), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2.5, 13.5), QPointF(10.0, 6.0));
    p.setPen(QPen(QColor(0x607d8b), 2.2));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree: it starts at 200° and spans 270°, leaving a 90°
    // gap as the wrench's open jaw.
    p.drawArc(QRectF(9.0, 1.5, 5.5, 5.5), 200 * 16, 270 * 16);
    // Screwdriver: shaft from top left, red handle at the bottom right.
    p.setPen(QPen(QColor(0x9e9e9e), 1.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(2.0, 2.0), QPointF(9.0, 9.0));
    p.setPen(QPen(kit::colour::red, 3.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.0, 10.0), QPointF(13.5, 13.5));
    return pixmap;
}

QPixmap redCross()
{
    QPixmap pixmap = blank(16, 12);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xd32f2f), 2.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 1.5), QPointF(12.5, 10.5));
    p.drawLine(QPointF(12.5, 1.5), QPointF(3.5, 10.5));
    return pixmap;
}

} // namespace

PictureContainer::PictureContainer(QObject* parent) : QObject(parent)
{
}

void PictureContainer::add(const QString& name, const QPixmap& picture)
{
    // Names are lower-cased here and in find, so "RondasProb.jpg" and "rondasprob.jpg" are the
    // same entry, and a later add under either spelling replaces it.
    m_pictures.insert(name.toLower(), picture);
}

QPixmap PictureContainer::find(const QString& name) const
{
    return m_pictures.value(name.toLower());
}

QPixmap PictureContainer::forCellText(const QString& cellText) const
{
    // Static, so the pattern is compiled once. It captures the double-quoted src value of the
    // first img tag, e.g. `<IMG SRC = "rondasok.jpg">` gives rondasok.jpg. Single-quoted or
    // unquoted src values do not match, so the cell gets a null pixmap.
    static const QRegularExpression img(
        QStringLiteral("<\\s*img\\b[^>]*\\bsrc\\s*=\\s*\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = img.match(cellText);
    return m.hasMatch() ? find(m.captured(1)) : QPixmap();
}

PictureContainer* PictureContainer::validationPictures(QObject* parent)
{
    auto* container = new PictureContainer(parent);
    container->setObjectName(QStringLiteral("ImagensRelatorio"));
    container->add(QStringLiteral("rondasok.jpg"), greenTick());
    container->add(QStringLiteral("RondasProb.jpg"), tools());
    container->add(QStringLiteral("RondaSLeit.jpg"), redCross());
    return container;
}

ValidationGridModel::ValidationGridModel(QObject* parent) : QAbstractTableModel(parent)
{
}

int ValidationGridModel::rowCount(const QModelIndex& parent) const
{
    // The header row and at least one result row, blank before any validation.
    return parent.isValid() ? 0 : 1 + std::max(1, int(m_rows.size()));
}

int ValidationGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RoundValidation::ColumnCount;
}

QString ValidationGridModel::cell(int row, int column) const
{
    // Covers row 0, columns up to ColFixed, and rows past the data, which includes the blank row 1
    // when m_rows is empty.
    if (row < 1 || size_t(row) > m_rows.size() || column <= RoundValidation::ColFixed ||
        column >= RoundValidation::ColumnCount)
        return {};
    const GridRow& r = m_rows[size_t(row - 1)];
    switch (column) {
    case RoundValidation::ColDescription:
        // The indexes were handed out by setResult from these same lists, so at() stays in range.
        return m_descriptions.at(r.checkpoint);
    case RoundValidation::ColWarning:
        return m_warnings.at(r.warning);
    default: {
        // The row's other cells come from its status and time alone.
        RoundValidation::Row full;
        full.status = r.status;
        full.time = r.time;
        return full.cell(column);
    }
    }
}

QVariant ValidationGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

Qt::ItemFlags ValidationGridModel::flags(const QModelIndex& index) const
{
    // The header row and the fixed column stay enabled but cannot be selected.
    if (!index.isValid() || index.row() == 0 || index.column() == RoundValidation::ColFixed)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ValidationGridModel::release()
{
    // Swapped out rather than cleared, so the storage itself is freed.
    const bool large = m_rows.size() >= 10000;
    std::vector<GridRow>().swap(m_rows);
    m_descriptions = {};
    m_warnings = {};
    if (large)
        releaseFreedMemory();
}

void ValidationGridModel::clear()
{
    beginResetModel();
    // Freeing inside the reset bracket means attached views never read rows that are gone.
    release();
    endResetModel();
}

void ValidationGridModel::setResult(const RoundValidation::Result& result)
{
    beginResetModel();
    release();
    // A round has few checkpoints and warnings but many reads of each: each text is
    // kept once and the rows point at it.
    QHash<QString, qint32> descriptionIndex;
    QHash<QString, qint32> warningIndex;
    // Returns the text's existing index, or appends the text and records its new position;
    // descriptions "A", "B", "A" get indexes 0, 1, 0.
    const auto indexOf = [](QHash<QString, qint32>& index, QStringList& texts,
                            const QString& text) {
        auto it = index.constFind(text);
        if (it == index.constEnd()) {
            it = index.insert(text, qint32(texts.size()));
            texts << text;
        }
        return *it;
    };
    // One reservation for all rows, so a large result does not regrow the vector while it is
    // filled.
    m_rows.reserve(size_t(result.rows.size()));
    for (const RoundValidation::Row& row : result.rows)
        m_rows.push_back({row.time, indexOf(descriptionIndex, m_descriptions, row.description),
                          indexOf(warningIndex, m_warnings, row.warning), row.status});
    endResetModel();
}

ValidationPictureDelegate::ValidationPictureDelegate(const PictureContainer* pictures,
                                                     QObject* parent)
    : QStyledItemDelegate(parent), m_pictures(pictures)
{
}

void ValidationPictureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    // The header row and fixed column get a button-coloured fill with mid-tone lines on the bottom
    // and right edges, and no text.
    if (index.row() == 0 || index.column() == RoundValidation::ColFixed) {
        painter->fillRect(option.rect, option.palette.button());
        painter->setPen(option.palette.mid().color());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // Without a picture container every cell is painted as plain text.
    const QPixmap picture = m_pictures ? m_pictures->forCellText(text) : QPixmap();
    if (picture.isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Background and selection as for any cell, then the picture instead of the text.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Clearing the text lets the style draw the background, selection and focus without the img
    // markup.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    // Logical size, so high-DPI pixmaps are not drawn oversized. Centring a 16 x 12 pixmap in a 60
    // x 20 cell puts it 22 and 4 pixels from the cell's corner.
    const QSize size = picture.deviceIndependentSize().toSize();
    const QRect target(QPoint(option.rect.x() + (option.rect.width() - size.width()) / 2,
                              option.rect.y() + (option.rect.height() - size.height()) / 2),
                       size);
    painter->drawPixmap(target, picture);
}
