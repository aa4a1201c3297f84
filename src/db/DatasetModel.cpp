/*
 * Presents a Dataset as a flat table and keeps the dataset's current record and the view's current
 * row in step. Dataset signals drive the model: a reset rebuilds everything, a row change repaints
 * one row, and a move of the current record repaints the marker column and moves the selection.
 * attachSelectionModel wires the other direction, from the view's current row to setRecNo. The
 * m_syncing flag stops each direction from echoing back into the other.
 */
#include "db/DatasetModel.h"

#include "db/Dataset.h"
#include "db/Dialect.h"

#include <QItemSelectionModel>
#include <QLocale>
#include <QScopedValueRollback>
#include <QSize>

DatasetModel::DatasetModel(Dataset* dataset, QList<ColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_columns(std::move(columns))
{
    // A model reset also resets the selection, so it is placed again on the dataset's current
    // record once the views know the new rows.
    connect(m_dataset, &Dataset::reset, this, [this] {
        beginResetModel();
        endResetModel();
        syncSelectionToDataset(m_dataset->recNo());
    });
    connect(m_dataset, &Dataset::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    // The signal gives only the new row, so column 0 of every row is repainted to clear the old
    // marker as well as draw the new one.
    connect(m_dataset, &Dataset::currentRowChanged, this, [this](int row) {
        syncSelectionToDataset(row);
        // The marker column follows the current row.
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
    });
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // A closed dataset shows no rows whatever it reports as its count; child indexes have none, as
    // in any flat table.
    return parent.isValid() || !m_dataset->isOpen() ? 0 : m_dataset->recordCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString DatasetModel::displayText(int row, int column) const
{
    const ColumnSpec& shown = m_columns.at(column);
    // A column without a field is the marker column: with recNo() 3, only row 3 shows the marker
    // and every other row is blank.
    if (shown.field.isEmpty())
        return row == m_dataset->recNo() ? QStringLiteral("\u25B6") : QString();
    const int field = m_dataset->fieldIndex(shown.field);
    if (field < 0)
        return {};
    const QVariant value = m_dataset->value(row, field);
    // A formatter receives the raw value, null included, so it decides how a missing value reads.
    if (shown.formatter)
        return shown.formatter(value);
    if (value.isNull())
        return {};
    // The format is used only when the value reads as a valid date-time through
    // Dialect::toDateTime; any other value, a number included, falls through to its plain text.
    if (!shown.displayFormat.isEmpty()) {
        const QDateTime dt = Dialect::toDateTime(value);
        if (dt.isValid())
            return dt.toString(shown.displayFormat);
    }
    return value.toString();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    // Checked against the live counts, since a view may still hold an index from before a reset.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns.at(index.column()).alignment);
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).header;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns.at(section).headerAlignment);
    case Qt::SizeHintRole:
        // The height is fixed at 20; only the width comes from the column spec.
        return QSize(m_columns.at(section).width, 20);
    default:
        return {};
    }
}

void DatasetModel::attachSelectionModel(QItemSelectionModel* selection)
{
    m_selection = selection;
    // View-to-dataset direction. m_syncing is held during setRecNo, so the dataset's
    // currentRowChanged that comes back through syncSelectionToDataset returns at once instead of
    // moving the selection again.
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_syncing || !current.isValid())
                    return;
                QScopedValueRollback guard(m_syncing, true);
                m_dataset->setRecNo(current.row());
            });
    // Puts the view on the dataset's current record straight away, before any change signal
    // arrives.
    syncSelectionToDataset(m_dataset->recNo());
}

void DatasetModel::syncSelectionToDataset(int row)
{
    if (!m_selection || m_syncing)
        return;
    QScopedValueRollback guard(m_syncing, true);
    // A row outside the table, such as -1 on an empty or closed dataset, leaves nothing selected.
    if (row < 0 || row >= rowCount()) {
        m_selection->clear();
        return;
    }
    const QModelIndex current = m_selection->currentIndex();
    // The current column is kept, so moving the record does not send the cursor back to the first
    // column.
    const int column = current.isValid() ? current.column() : 0;
    m_selection->setCurrentIndex(index(row, column),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
