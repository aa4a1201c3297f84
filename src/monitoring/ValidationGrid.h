#pragma once

#include "monitoring/RoundValidation.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <vector>

// Named pictures, looked up without regard to letter case (ImagensRelatorio).
class PictureContainer : public QObject
{
    Q_OBJECT

public:
    explicit PictureContainer(QObject* parent = nullptr);

    void add(const QString& name, const QPixmap& picture);
    // A null pixmap when no picture has that name.
    QPixmap find(const QString& name) const;
    // The picture that an `<IMG src="...">` cell text names; null when none.
    QPixmap forCellText(const QString& cellText) const;

    // The validation pictures: "rondasok.jpg" (green tick, 16 x 16),
    // "RondasProb.jpg" (screwdriver and wrench, 16 x 16) and "RondaSLeit.jpg"
    // (red cross, 16 x 12).
    static PictureContainer* validationPictures(QObject* parent);

private:
    QHash<QString, QPixmap> m_pictures; // by lower-case name
};

// The validation result grid (SGRel) as a string grid: row 0 is the fixed header
// row, column 0 the fixed column, result rows start at row 1, and every cell
// shows its exact text (the picture column holds `<IMG src=...>` texts). A round
// over weeks has hundreds of thousands of rows, so each row is kept as a small
// record (status, time, checkpoint and warning indexes into texts kept once) and
// the cell texts are made when asked.
class ValidationGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Column = RoundValidation::Column;

    explicit ValidationGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text of a cell (row 0 and column 0 are always empty); empty outside the grid.
    QString cell(int row, int column) const;
    // Back to the header row and one blank row; the rows' memory is given back.
    void clear();
    // The header row, then one row per result row (one blank row when there is none).
    void setResult(const RoundValidation::Result& result);

private:
    struct GridRow
    {
        QDateTime time;    // invalid when not read
        qint32 checkpoint; // into m_descriptions
        qint32 warning;    // into m_warnings
        RoundValidation::Status status;
    };
    void release();

    std::vector<GridRow> m_rows;
    QStringList m_descriptions;
    QStringList m_warnings;
};

// Draws the picture that a cell's `<IMG src=...>` text names, centred; other
// cells as usual, the fixed row and column in the header colour.
class ValidationPictureDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ValidationPictureDelegate(const PictureContainer* pictures, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const PictureContainer* m_pictures;
};
