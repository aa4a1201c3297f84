#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

class Dataset;
class QItemSelectionModel;

// One grid column: the field it shows (empty for the narrow fixed column that
// marks the current row), its header, width, alignment and how a value reads.
struct ColumnSpec
{
    ColumnSpec() = default;
    ColumnSpec(QString f, QString h, int w, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter,
               QString format = {})
        : field(std::move(f)), header(std::move(h)), width(w), alignment(a),
          displayFormat(std::move(format)), headerAlignment(a)
    {
    }

    QString field;
    QString header;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Display format for date-times ("dd.MM.yyyy hh:mm:ss") or numbers; or a
    // formatter that wins over it.
    QString displayFormat;
    std::function<QString(const QVariant&)> formatter;
    Qt::Alignment headerAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// Shows a Dataset in a QTableView. The current row of the data set and the
// current index of the view follow each other both ways.
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    DatasetModel(Dataset* dataset, QList<ColumnSpec> columns, QObject* parent = nullptr);

    Dataset* dataset() const { return m_dataset; }
    const QList<ColumnSpec>& columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Keeps the selection model's current row and the data set's current row
    // in step.
    void attachSelectionModel(QItemSelectionModel* selection);

    // The text a cell shows, formatted as the grid shows it.
    QString displayText(int row, int column) const;

private:
    void syncSelectionToDataset(int row);

    Dataset* m_dataset;
    QList<ColumnSpec> m_columns;
    QPointer<QItemSelectionModel> m_selection;
    bool m_syncing = false;
};
