#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <utility>
#include <vector>

class Connection;
class QSqlQuery;

// A query with its rows in memory and a current row: what every window uses
// to read and write the database. The SQL text is set line by line with named
// ":PAR_" parameters; writes go to the first table of the FROM list only,
// identified by its key.
class Dataset : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };

    explicit Dataset(Connection* connection, QObject* parent = nullptr);
    ~Dataset() override;

    Connection* connection() const { return m_connection; }

    // SQL text, one fragment per line.
    void clearSql();
    void addSql(const QString& line);
    void setSql(const QStringList& lines);
    const QStringList& sql() const { return m_sql; }
    QString sqlText() const;

    // Named parameters, written without the colon or with it.
    void setParam(const QString& name, int value);
    void setParam(const QString& name, qint64 value);
    void setParam(const QString& name, const QString& value);
    void setParam(const QString& name, const char16_t* value)
    {
        setParam(name, QString::fromUtf16(value));
    }
    void setParam(const QString& name, const QDateTime& value);
    void setParam(const QString& name, const QByteArray& value);
    void clearParams();

    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    // Runs the same text with the same parameters again and keeps the
    // current position where it can.
    void refresh();

    // Navigation.
    void first();
    void prior();
    void next();
    void last();
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    bool isEmpty() const { return m_rowCount == 0; }
    int recordCount() const { return m_rowCount; }
    int recNo() const { return m_current; } // 0-based, -1 when empty
    void setRecNo(int row);
    // Moves to the first row whose field equals the value; false (and no move)
    // when none does.
    bool locate(const QString& field, const QVariant& value);

    // Fields: stored columns first, then calculated ones.
    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int index) const { return m_fields.at(index); }
    int fieldIndex(const QString& name) const; // ignores case; -1 when absent
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    QVariant value(const QString& field) const;
    QVariant value(int row, int fieldIndex) const;
    bool isNull(const QString& field) const { return value(field).isNull(); }
    int asInteger(const QString& field) const;
    QString asString(const QString& field) const;
    QDateTime asDateTime(const QString& field) const;
    QByteArray asBlob(const QString& field) const;

    // Calculated fields: declared before open, computed for a row the first
    // time any field of that row is read, by a handler that reads the row as
    // the current one and answers through setCalcValue().
    void addCalcField(const QString& name);
    void setOnCalcFields(std::function<void(Dataset&)> handler);
    void setCalcValue(const QString& field, const QVariant& value);

    // Large blob columns (photos) named here are not held in memory: open()
    // keeps only whether each value is null, and a value asked for is read
    // then from the first table of the FROM list by its key (the last one read
    // is kept). The key column must be among the fields; set before open.
    void setLazyBlobFields(const QStringList& fields) { m_lazyNames = fields; }

    // After-scroll: runs whenever the current row is set (open, navigation,
    // locate, refresh, post, delete). It can be detached and put back.
    using Handler = std::function<void()>;
    void setAfterScroll(Handler handler) { m_afterScroll = std::move(handler); }
    Handler takeAfterScroll() { return std::exchange(m_afterScroll, nullptr); }

    // Writing through the first table of the FROM list.
    State state() const { return m_state; }
    void edit();
    void append();
    void setValue(const QString& field, const QVariant& value);
    void post();
    void cancel();
    void deleteRecord();
    // Puts into the current row values that another statement has just
    // stored for it, as a post would leave them, without writing anything;
    // the row keeps its place until the data set is read again.
    void setStoredValues(const QVariantMap& values);

    // Name of the first table of the FROM list, as written.
    QString firstTable() const;

signals:
    void reset();                    // rows replaced: opened, closed, refreshed
    void rowChanged(int row);        // a row's values changed (post)
    void rowsRemoved(int first);     // a row was deleted
    void currentRowChanged(int row); // the current row moved

private:
    struct TableInfo
    {
        QString keyColumn;
        QStringList columns;
    };

    int requireField(const QString& name) const;
    void setCurrent(int row, bool notify = true);
    void fireAfterScroll();
    void ensureCalc(int row) const;
    const TableInfo& tableInfo(const QString& table);
    std::vector<int> firstTableFields(const TableInfo& info) const;
    // The WHERE text that finds a stored row for an update or a delete, with
    // its values bound as :W0, :W1, ...
    struct RowCondition
    {
        QString text;
        std::vector<QVariant> values;
        void bind(Connection& connection, QSqlQuery& query) const;
    };
    RowCondition rowCondition(int row, const TableInfo& info) const;
    QString mapParamName(const QString& name) const;
    bool isLazy(int fieldIndex) const;
    QVariant fetchLazy(int row, int fieldIndex) const;

    Connection* m_connection;
    QStringList m_sql;
    QHash<QString, QVariant> m_params; // by upper-cased name without colon
    QStringList m_fields;
    QHash<QString, int> m_fieldIndex; // upper-cased name -> index
    QStringList m_calcFields;
    int m_storedCount = 0;
    // rows * m_storedCount; QList grows by relocation, cheaper than vector's moves
    QList<QVariant> m_values;
    mutable std::vector<QVariant> m_calcValues;
    mutable std::vector<char> m_calcDone;
    int m_rowCount = 0;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    State m_state = State::Inactive;
    std::function<void(Dataset&)> m_onCalc;
    Handler m_afterScroll;
    mutable int m_calcRow = -1;
    // Edit buffer.
    std::vector<QVariant> m_buffer;
    std::vector<char> m_dirty;
    QHash<QString, TableInfo> m_tableCache;
    // Lazy blobs: a cell holds an invalid QVariant until read ("not loaded").
    QStringList m_lazyNames;
    std::vector<char> m_lazy; // per stored field
    int m_lazyKeyIndex = -1;
    QString m_lazyTable;
    mutable int m_lazyCachedRow = -1;
    mutable int m_lazyCachedField = -1;
    mutable QVariant m_lazyCached;
};

// Detaches a data set's after-scroll handler for a scope and puts it back on
// every exit.
class AfterScrollBlocker
{
public:
    explicit AfterScrollBlocker(Dataset& dataset)
        : m_dataset(dataset), m_handler(dataset.takeAfterScroll())
    {
    }
    ~AfterScrollBlocker() { m_dataset.setAfterScroll(std::move(m_handler)); }
    AfterScrollBlocker(const AfterScrollBlocker&) = delete;
    AfterScrollBlocker& operator=(const AfterScrollBlocker&) = delete;

private:
    Dataset& m_dataset;
    Dataset::Handler m_handler;
};
