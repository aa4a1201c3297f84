/*
 * Keeps the whole result of a parameterised query in memory as one flat row-major list, with a
 * current row, begin/end flags and an after-scroll handler that runs on moves. open() translates
 * and runs the text through the Connection and reads every row before replacing the old ones.
 * Calculated fields are filled per row on first read by a handler. Chosen blob columns stay unread
 * until asked for, then are fetched by key. Edits go to a per-field buffer, and post() and
 * deleteRecord() write to the first FROM table only, finding rows by key or by all their original
 * values.
 */
#include "db/Dataset.h"

#include "db/Connection.h"
#include "db/DbError.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

// Strips one leading colon and upper-cases, so ":par_Id" and "PAR_ID" share the key "PAR_ID" in
// m_params.
QString normalParam(QString name)
{
    if (name.startsWith(u':'))
        name.remove(0, 1);
    return name.toUpper();
}

// Identity keys of the tables the client writes. The membership tables have
// none: their rows are found by all of their values.
QString knownKey(const QString& table)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("UTILIZADORES"), QStringLiteral("IdRegUtiliz")},
        {QStringLiteral("RONDASESTADO"), QStringLiteral("IdRegRdEst")},
        {QStringLiteral("RONDASPONTO"), QStringLiteral("IdReRdPnt")},
        {QStringLiteral("RONDANOME"), QStringLiteral("IdRegRdNome")},
        {QStringLiteral("RONDAPNTVALID"), QStringLiteral("IdRegRdPVal")},
        {QStringLiteral("RONDASHISTORIAL"), QStringLiteral("IdRegRdHist")},
        {QStringLiteral("INSTALACAO"), QStringLiteral("IdRegInst")},
        {QStringLiteral("GRUPO"), QStringLiteral("IdRegGrp")},
    };
    // The lookup is case-insensitive. Any other table yields an empty name, so tableInfo finds no
    // key and rows are then matched by all of their values.
    return keys.value(table.toUpper());
}

// The placeholders of a statement, outside quoted literals, in order.
QStringList placeholders(const QString& sql)
{
    QStringList names;
    bool quoted = false;
    // Each single quote toggles the quoted state, so a doubled quote inside a literal toggles
    // twice and leaves the state unchanged. For "x = :PAR_A AND y::int = 1 AND z = 'a:b'" the
    // result is just [":PAR_A"]. A name used twice appears twice.
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || c != u':')
            continue;
        // Skips the second colon of a "::" cast and a colon glued to a word, such as "a:b" outside
        // quotes.
        if (i > 0 && (sql.at(i - 1) == u':' || sql.at(i - 1).isLetterOrNumber()))
            continue;
        qsizetype j = i + 1;
        while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'_'))
            ++j;
        // A name must have at least one character and must not start with a digit, so ":1" is not
        // collected.
        if (j > i + 1 && !sql.at(i + 1).isDigit())
            names << sql.mid(i, j - i);
        // Resumes the scan after the name, since the loop's own increment adds one.
        i = j - 1;
    }
    return names;
}

} // namespace

Dataset::Dataset(Connection* connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
}

Dataset::~Dataset() = default;

void Dataset::clearSql()
{
    m_sql.clear();
}

void Dataset::addSql(const QString& line)
{
    m_sql << line;
}

void Dataset::setSql(const QStringList& lines)
{
    m_sql = lines;
}

QString Dataset::sqlText() const
{
    return m_sql.join(u'\n');
}

void Dataset::setParam(const QString& name, int value)
{
    m_params.insert(normalParam(name), QVariant(value));
}

void Dataset::setParam(const QString& name, qint64 value)
{
    m_params.insert(normalParam(name), QVariant(value));
}

void Dataset::setParam(const QString& name, const QString& value)
{
    m_params.insert(normalParam(name), QVariant(value));
}

void Dataset::setParam(const QString& name, const QDateTime& value)
{
    m_params.insert(normalParam(name), QVariant(value));
}

void Dataset::setParam(const QString& name, const QByteArray& value)
{
    m_params.insert(normalParam(name), QVariant(value));
}

void Dataset::clearParams()
{
    m_params.clear();
}

QString Dataset::mapParamName(const QString& name) const
{
    return normalParam(name);
}

void Dataset::open()
{
    // The key of lazily read blobs is looked up first: no other statement may
    // run on the connection while this one's rows stream in.
    QString lazyTable, lazyKeyColumn;
    // Skipped when no lazy fields were named or no FROM table is found. lazyTable then stays empty
    // and every blob is read in full.
    if (!m_lazyNames.isEmpty() && !firstTable().isEmpty()) {
        lazyTable = firstTable();
        lazyKeyColumn = tableInfo(lazyTable).keyColumn;
    }
    const QString text = sqlText();
    QSqlQuery query = m_connection->prepare(text);
    // Placeholders are taken from the translated text, the same text prepare() uses. Each
    // occurrence is bound, and a parameter never set binds the default, invalid QVariant that
    // QHash::value returns.
    for (const QString& ph : placeholders(m_connection->dialect().translate(text)))
        m_connection->bind(query, ph, m_params.value(mapParamName(ph)));
    m_connection->exec(query);

    // Read everything first, so that a failure leaves the old rows in place.
    const QSqlRecord record = query.record();
    const int stored = int(record.count());
    QStringList fields;
    QHash<QString, int> index;
    for (int i = 0; i < stored; ++i) {
        QString name = record.fieldName(i);
        if (index.contains(name.toUpper())) {
            // A repeated column of a join is reached as Name_1, Name_2, ...
            int n = 1;
            // Matching ignores case. For a join whose tables both have "Nome", the columns become
            // "Nome" and "Nome_1". A third one becomes "Nome_2".
            while (index.contains(QStringLiteral("%1_%2").arg(name).arg(n).toUpper()))
                ++n;
            name = QStringLiteral("%1_%2").arg(name).arg(n);
        }
        index.insert(name.toUpper(), i);
        fields << name;
    }
    // Calculated fields get indexes after every stored column, so their index minus m_storedCount
    // gives their slot in a row of m_calcValues.
    for (const QString& calc : std::as_const(m_calcFields)) {
        index.insert(calc.toUpper(), int(fields.size()));
        fields << calc;
    }
    std::vector<char> lazy(size_t(stored), 0);
    int lazyKey = -1;
    if (!lazyKeyColumn.isEmpty()) {
        lazyKey = index.value(lazyKeyColumn.toUpper(), -1);
        // Without the key a value could not be read again: keep them all then.
        if (lazyKey >= 0) {
            for (const QString& name : std::as_const(m_lazyNames)) {
                const int i = index.value(name.toUpper(), -1);
                // The key column itself is never lazy, because fetchLazy needs its value in memory
                // to read the others.
                if (i >= 0 && i < stored && i != lazyKey)
                    lazy[size_t(i)] = 1;
            }
        }
    }
    QList<QVariant> values;
    // QSqlQuery::size() is -1 when the driver cannot tell the row count, and the list then grows
    // as rows arrive.
    if (query.size() > 0)
        values.reserve(qsizetype(query.size()) * stored);
    int rows = 0;
    while (query.next()) {
        for (int i = 0; i < stored; ++i) {
            if (lazy[size_t(i)]) {
                const QVariant v = query.value(i);
                // A non-null lazy value is replaced by an invalid QVariant, the "not loaded" mark
                // that value() tests. A null one is kept, so isNull() needs no extra read.
                values.append(v.isNull() ? v : QVariant());
            } else {
                values.append(query.value(i));
            }
        }
        ++rows;
    }
    // A read cut short (lost link, damaged file) must not pass for the whole result.
    m_connection->finishRead(query);

    m_fields = std::move(fields);
    m_fieldIndex = std::move(index);
    m_lazy = std::move(lazy);
    m_lazyKeyIndex = lazyKey;
    m_lazyTable = lazyTable;
    m_lazyCachedRow = m_lazyCachedField = -1;
    m_lazyCached.clear();
    m_storedCount = stored;
    m_values = std::move(values);
    m_rowCount = rows;
    const size_t calcSize = size_t(rows) * size_t(m_calcFields.size());
    // Every row's calculated values start invalid and undone, so the handler runs again for each
    // row on its first read.
    m_calcValues.assign(calcSize, QVariant());
    m_calcDone.assign(size_t(rows), 0);
    m_state = State::Browse;
    m_buffer.clear();
    m_dirty.clear();
    // The position is set directly, not through setCurrent, so currentRowChanged fires even when
    // the row index is the same as before. With 3 rows it is 0 with eof false; with none it is -1
    // with bof and eof true.
    m_current = rows > 0 ? 0 : -1;
    m_bof = true;
    m_eof = rows == 0;
    emit reset();
    emit currentRowChanged(m_current);
    fireAfterScroll();
}

void Dataset::close()
{
    // Field names and their index are kept, so fieldIndex() still answers after a close.
    if (m_state == State::Inactive)
        return;
    m_lazyCachedRow = m_lazyCachedField = -1;
    m_lazyCached.clear();
    m_values.clear();
    m_calcValues.clear();
    m_calcDone.clear();
    m_rowCount = 0;
    m_current = -1;
    m_bof = m_eof = true;
    m_state = State::Inactive;
    emit reset();
}

void Dataset::refresh()
{
    const int old = m_current;
    {
        // The blocker keeps open() from running the handler on row 0. The handler then runs once
        // below, at the restored row, or not at all if open() throws.
        AfterScrollBlocker quiet(*this);
        open();
    }
    // Clamped to the new size. A current row of 7 with 5 rows now gives row 4. eof stays as open()
    // set it, true only when empty.
    if (old >= 0 && m_rowCount > 0)
        setCurrent(std::min(old, m_rowCount - 1), true);
    m_bof = m_current <= 0;
    fireAfterScroll();
}

void Dataset::setCurrent(int row, bool notify)
{
    // Moving to the same row keeps the cached blob and emits nothing.
    if (row == m_current)
        return;
    m_current = row;
    // A lazily read blob is kept only while its row is current.
    m_lazyCachedRow = m_lazyCachedField = -1;
    m_lazyCached.clear();
    if (notify)
        emit currentRowChanged(row);
}

void Dataset::fireAfterScroll()
{
    if (m_afterScroll) {
        // The handler may replace itself; run a copy.
        const Handler handler = m_afterScroll;
        handler();
    }
}

void Dataset::first()
{
    setCurrent(m_rowCount > 0 ? 0 : -1);
    m_bof = true;
    m_eof = m_rowCount == 0;
    fireAfterScroll();
}

void Dataset::last()
{
    setCurrent(m_rowCount - 1);
    m_eof = true;
    m_bof = m_rowCount == 0;
    fireAfterScroll();
}

void Dataset::next()
{
    // At the last row the position does not move and only eof is set, which ends the usual while
    // (!eof()) loop. With 2 rows, next() from row 0 goes to row 1, and the next call sets eof and
    // stays on row 1.
    if (m_current + 1 < m_rowCount) {
        setCurrent(m_current + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
    fireAfterScroll();
}

void Dataset::prior()
{
    if (m_current > 0) {
        setCurrent(m_current - 1);
        m_eof = false;
        m_bof = false;
    } else {
        m_bof = true;
    }
    fireAfterScroll();
}

void Dataset::setRecNo(int row)
{
    if (m_rowCount == 0)
        return;
    // Clamped, so 10 with 4 rows goes to row 3. bof and eof are cleared even at the first or last
    // row.
    row = std::clamp(row, 0, m_rowCount - 1);
    if (row == m_current)
        return;
    setCurrent(row);
    m_bof = m_eof = false;
    fireAfterScroll();
}

bool Dataset::locate(const QString& field, const QVariant& value)
{
    const int idx = requireField(field);
    for (int row = 0; row < m_rowCount; ++row) {
        const QVariant v = this->value(row, idx);
        // When the stored value is not null, it also matches by text, so an integer 5 finds the
        // string "5". The scan reads each row through value(), which may run the calculation
        // handler or fetch a lazy blob for the searched field.
        if (v == value || (!v.isNull() && v.toString() == value.toString())) {
            setCurrent(row);
            m_bof = m_eof = false;
            fireAfterScroll();
            return true;
        }
    }
    return false;
}

int Dataset::fieldIndex(const QString& name) const
{
    return m_fieldIndex.value(name.toUpper(), -1);
}

int Dataset::requireField(const QString& name) const
{
    const int idx = fieldIndex(name);
    if (idx < 0)
        throw DbError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return idx;
}

QVariant Dataset::value(int row, int idx) const
{
    // In Insert state the row at m_rowCount, the one being inserted, is also readable.
    if (row < 0 || row >= m_rowCount + (m_state == State::Insert ? 1 : 0))
        return {};
    if (idx < m_storedCount) {
        // During a calculation handler (m_calcRow set), the stored values are read instead of the
        // edit buffer, so calculated fields reflect what is stored and not pending edits.
        const bool buffered = (m_state == State::Edit || m_state == State::Insert) &&
                              row == m_current && m_calcRow < 0;
        const QVariant& v =
            buffered ? m_buffer.at(size_t(idx)) : m_values.at(qsizetype(row) * m_storedCount + idx);
        // An invalid cell in a lazy column means "not loaded". An unchanged edit buffer keeps that
        // mark, so reads during an edit still fetch.
        if (!v.isValid() && isLazy(idx))
            return fetchLazy(row, idx);
        return v;
    }
    const int calc = idx - m_storedCount;
    if (calc < 0 || calc >= m_calcFields.size() || row >= m_rowCount)
        return {};
    ensureCalc(row);
    // Calculated values are stored row-major. With 5 stored and 2 calculated fields, index 6 of
    // row 3 is slot 3*2+1.
    return m_calcValues.at(size_t(row) * size_t(m_calcFields.size()) + size_t(calc));
}

QVariant Dataset::value(const QString& field) const
{
    // Inside a calculation handler, field reads address the row being computed rather than the
    // current row.
    const int row = m_calcRow >= 0 ? m_calcRow : m_current;
    return value(row, requireField(field));
}

int Dataset::asInteger(const QString& field) const
{
    return value(field).toInt();
}

QString Dataset::asString(const QString& field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Dialect::sqliteDateTimeFormat());
    return v.toString();
}

QDateTime Dataset::asDateTime(const QString& field) const
{
    return Dialect::toDateTime(value(field));
}

QByteArray Dataset::asBlob(const QString& field) const
{
    return value(field).toByteArray();
}

bool Dataset::isLazy(int fieldIndex) const
{
    return fieldIndex >= 0 && size_t(fieldIndex) < m_lazy.size() && m_lazy[size_t(fieldIndex)];
}

QVariant Dataset::fetchLazy(int row, int idx) const
{
    if (row >= m_rowCount) // a row being inserted has not been stored yet
        return QVariant(QMetaType::fromType<QByteArray>());
    // Only one blob is cached. A different row or field replaces it, and setCurrent clears it.
    if (row == m_lazyCachedRow && idx == m_lazyCachedField)
        return m_lazyCached;
    // The key comes from the stored row, not from the edit buffer.
    const QVariant key = m_values.at(qsizetype(row) * m_storedCount + m_lazyKeyIndex);
    QSqlQuery query =
        m_connection->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :K")
                                  .arg(m_fields.at(idx), m_lazyTable, m_fields.at(m_lazyKeyIndex)));
    m_connection->bind(query, QStringLiteral(":K"), key);
    m_connection->exec(query);
    // A row deleted since the open reads as null.
    const bool found = query.next();
    m_connection->finishRead(query);
    m_lazyCached = found ? query.value(0) : QVariant(QMetaType::fromType<QByteArray>());
    m_lazyCachedRow = row;
    m_lazyCachedField = idx;
    return m_lazyCached;
}

void Dataset::addCalcField(const QString& name)
{
    m_calcFields << name;
}

void Dataset::setOnCalcFields(std::function<void(Dataset&)> handler)
{
    m_onCalc = std::move(handler);
    // Rows are marked undone so the new handler recomputes them on their next read. Old values
    // remain until then.
    std::fill(m_calcDone.begin(), m_calcDone.end(), 0);
}

void Dataset::ensureCalc(int row) const
{
    if (m_calcFields.isEmpty() || m_calcDone.at(size_t(row)))
        return;
    // The row is marked done before the handler runs, so a handler reading a calculated field of
    // its own row does not recurse. Without a handler, the values stay invalid.
    m_calcDone[size_t(row)] = 1;
    if (!m_onCalc)
        return;
    const int saved = m_calcRow;
    m_calcRow = row;
    // Puts back the outer row even if the handler throws, so nested calculations for other rows
    // unwind correctly.
    auto restore = qScopeGuard([&] { m_calcRow = saved; });
    m_onCalc(const_cast<Dataset&>(*this));
}

void Dataset::setCalcValue(const QString& field, const QVariant& value)
{
    const int idx = requireField(field) - m_storedCount;
    // Outside a handler, or for a stored field, the call does nothing. Only an unknown name
    // throws.
    if (idx < 0 || m_calcRow < 0)
        return;
    m_calcValues[size_t(m_calcRow) * size_t(m_calcFields.size()) + size_t(idx)] = value;
}

QString Dataset::firstTable() const
{
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The first "from" followed by an identifier anywhere in the text. "SELECT p.Nome FROM
    // RONDASPONTO p JOIN GRUPO g ..." gives "RONDASPONTO".
    const QRegularExpressionMatch m = from.match(sqlText());
    return m.hasMatch() ? m.captured(1) : QString();
}

const Dataset::TableInfo& Dataset::tableInfo(const QString& table)
{
    const QString key = table.toUpper();
    auto it = m_tableCache.constFind(key);
    if (it != m_tableCache.constEnd())
        return *it;
    QSqlQuery query =
        m_connection->prepare(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    m_connection->exec(query);
    TableInfo info;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        info.columns << record.fieldName(i);
    const QString known = knownKey(table);
    for (const QString& c : std::as_const(info.columns))
        if (c.compare(known, Qt::CaseInsensitive) == 0)
            info.keyColumn = c;
    // The key keeps the table's own spelling, which is used in generated SQL. The returned
    // reference points into a QHash, so callers use it before another insertion into the cache can
    // rehash it.
    return *m_tableCache.insert(key, info);
}

std::vector<int> Dataset::firstTableFields(const TableInfo& info) const
{
    std::vector<int> out;
    for (int i = 0; i < m_storedCount; ++i) {
        for (const QString& c : info.columns) {
            // Matching is by name, ignoring case. A joined column renamed to "Nome_1" does not
            // match and so stays read-only.
            if (c.compare(m_fields.at(i), Qt::CaseInsensitive) == 0) {
                out.push_back(i);
                break;
            }
        }
    }
    return out;
}

Dataset::RowCondition Dataset::rowCondition(int row, const TableInfo& info) const
{
    // The row as it was read: by its key, or, in a table without one, by all
    // of its values (blobs aside, which no back-end compares).
    RowCondition condition;
    QStringList where;
    const auto original = [&](int i) { return m_values.at(qsizetype(row) * m_storedCount + i); };
    const int keyIdx = info.keyColumn.isEmpty() ? -1 : fieldIndex(info.keyColumn);
    // The condition uses the values as they were read, even after they were edited, so it finds
    // the stored row.
    if (keyIdx >= 0) {
        where << QStringLiteral("%1 = :W0").arg(info.keyColumn);
        condition.values.push_back(original(keyIdx));
    } else {
        for (int i : firstTableFields(info)) {
            const QVariant v = original(i);
            if (v.typeId() == QMetaType::QByteArray)
                continue;
            // A null value needs IS NULL, because "= NULL" never matches. Parameters are numbered
            // by bound values only, so values (3, NULL, 'x') for A, B, C give "A = :W0 AND B IS
            // NULL AND C = :W1".
            if (v.isNull()) {
                where << QStringLiteral("%1 IS NULL").arg(m_fields.at(i));
            } else {
                where
                    << QStringLiteral("%1 = :W%2").arg(m_fields.at(i)).arg(condition.values.size());
                condition.values.push_back(v);
            }
        }
    }
    condition.text = where.join(QStringLiteral(" AND "));
    return condition;
}

void Dataset::RowCondition::bind(Connection& connection, QSqlQuery& query) const
{
    for (size_t n = 0; n < values.size(); ++n)
        connection.bind(query, QStringLiteral(":W%1").arg(n), values[n]);
}

void Dataset::edit()
{
    if (m_state == State::Inactive)
        throw DbError(QStringLiteral("A consulta não está aberta"));
    // A second edit(), or one during an insert, keeps the pending buffer untouched.
    if (m_state != State::Browse)
        return;
    if (m_current < 0)
        throw DbError(QStringLiteral("Não tem registos para alterar..."));
    // The buffer starts as a copy of the stored row, so unchanged fields, including lazy "not
    // loaded" marks, read as before.
    m_buffer.assign(m_values.begin() + qsizetype(m_current) * m_storedCount,
                    m_values.begin() + qsizetype(m_current + 1) * m_storedCount);
    m_dirty.assign(size_t(m_storedCount), 0);
    m_state = State::Edit;
}

void Dataset::append()
{
    if (m_state == State::Inactive)
        throw DbError(QStringLiteral("A consulta não está aberta"));
    // Any pending edit or insert is discarded first.
    if (m_state != State::Browse)
        cancel();
    m_buffer.assign(size_t(m_storedCount), QVariant());
    m_dirty.assign(size_t(m_storedCount), 0);
    m_state = State::Insert;
    // No currentRowChanged or after-scroll is raised for the new row.
    m_current = m_rowCount; // the new row, past the stored ones
}

void Dataset::setValue(const QString& field, const QVariant& value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw DbError(QStringLiteral("A consulta não está em edição"));
    const int idx = requireField(field);
    if (idx >= m_storedCount)
        throw DbError(QStringLiteral("O campo '%1' é calculado").arg(field));
    // Only the first table of the FROM list is written; the joined columns
    // are read-only.
    const std::vector<int> own = firstTableFields(tableInfo(firstTable()));
    // The first table's columns are looked up again on each call from the per-table cache.
    if (std::find(own.begin(), own.end(), idx) == own.end())
        throw DbError(QStringLiteral("O campo '%1' é só de leitura").arg(field));
    m_buffer[size_t(idx)] = value;
    m_dirty[size_t(idx)] = 1;
}

void Dataset::cancel()
{
    // An abandoned insert returns to the last stored row, or to -1 when there is none, not to the
    // row that was current before append().
    if (m_state == State::Insert)
        m_current = m_rowCount > 0 ? std::min(m_current, m_rowCount - 1) : -1;
    if (m_state == State::Edit || m_state == State::Insert)
        m_state = State::Browse;
    m_buffer.clear();
    m_dirty.clear();
}

void Dataset::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    const QString table = firstTable();
    const TableInfo& info = tableInfo(table);
    const std::vector<int> own = firstTableFields(info);
    const int keyIdx = info.keyColumn.isEmpty() ? -1 : fieldIndex(info.keyColumn);

    if (m_state == State::Insert) {
        QStringList columns;
        std::vector<int> sources;
        for (int i : own) {
            // Only changed columns of the first table are written, and never the key, which the
            // server assigns.
            if (i == keyIdx || !m_dirty[size_t(i)])
                continue;
            columns << m_fields.at(i);
            sources.push_back(i);
        }
        QSqlQuery query = m_connection->prepare(
            m_connection->dialect().insertStatement(table, columns, info.keyColumn));
        for (size_t n = 0; n < sources.size(); ++n)
            m_connection->bind(query, QStringLiteral(":P%1").arg(n), m_buffer[size_t(sources[n])]);
        m_connection->exec(query);
        // With a key, the statement returns the new key as a row, and it goes into the buffer.
        // Without a returned row, the key stays invalid.
        if (keyIdx >= 0) {
            const bool returned = query.next();
            m_connection->finishRead(query);
            if (returned)
                m_buffer[size_t(keyIdx)] = query.value(0);
        }
        // The new row is not read back. It is added at the end in memory, and columns the server
        // filled keep the buffer's values, invalid unless set.
        for (const QVariant& v : m_buffer)
            m_values.append(v);
        ++m_rowCount;
        m_calcValues.resize(size_t(m_rowCount) * size_t(m_calcFields.size()));
        m_calcDone.push_back(0);
        m_state = State::Browse;
        m_current = m_rowCount - 1;
        m_bof = m_eof = false;
        m_buffer.clear();
        m_dirty.clear();
        emit reset();
        emit currentRowChanged(m_current);
        fireAfterScroll();
        return;
    }

    QStringList sets;
    std::vector<int> sources;
    for (int i : own) {
        if (i == keyIdx || !m_dirty[size_t(i)])
            continue;
        sets << QStringLiteral("%1 = :P%2").arg(m_fields.at(i)).arg(sources.size());
        sources.push_back(i);
    }
    const int row = m_current;
    // With nothing changed, no statement runs, but the row is still copied and the signals still
    // fire.
    if (!sets.isEmpty()) {
        const RowCondition where = rowCondition(row, info);
        QSqlQuery query =
            m_connection->prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                      .arg(table, sets.join(QStringLiteral(", ")), where.text));
        for (size_t n = 0; n < sources.size(); ++n)
            m_connection->bind(query, QStringLiteral(":P%1").arg(n), m_buffer[size_t(sources[n])]);
        where.bind(*m_connection, query);
        m_connection->exec(query);
        // Zero affected rows means the key or the original values no longer match a stored row.
        // The data set stays in Edit with its buffer, so the caller can cancel or retry.
        if (query.numRowsAffected() == 0)
            throw DbError(QStringLiteral("O registo foi alterado ou removido entretanto"));
    }
    // The stored row takes the buffer, so later row conditions match the new values.
    std::copy(m_buffer.begin(), m_buffer.end(), m_values.begin() + qsizetype(row) * m_storedCount);
    m_calcDone[size_t(row)] = 0;
    if (row == m_lazyCachedRow)
        m_lazyCachedRow = -1;
    m_state = State::Browse;
    m_buffer.clear();
    m_dirty.clear();
    emit rowChanged(row);
    fireAfterScroll();
}

void Dataset::setStoredValues(const QVariantMap& values)
{
    // Any stored column can be set, joined ones included, because nothing is written to the
    // database.
    if (m_state != State::Browse || m_current < 0)
        throw DbError(QStringLiteral("A consulta não está aberta"));
    const int row = m_current;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int idx = requireField(it.key());
        if (idx >= m_storedCount)
            throw DbError(QStringLiteral("O campo '%1' é calculado").arg(it.key()));
        m_values[qsizetype(row) * m_storedCount + idx] = it.value();
    }
    m_calcDone[size_t(row)] = 0;
    if (row == m_lazyCachedRow)
        m_lazyCachedRow = -1;
    emit rowChanged(row);
    fireAfterScroll();
}

void Dataset::deleteRecord()
{
    if (m_state == State::Inactive)
        throw DbError(QStringLiteral("A consulta não está aberta"));
    // A pending edit is dropped. A pending insert also moves the current row back, so the row
    // deleted is the stored row current after cancel.
    cancel();
    if (m_current < 0)
        throw DbError(QStringLiteral("Não tem registos para remover..."));
    const QString table = firstTable();
    const TableInfo& info = tableInfo(table);
    const int row = m_current;
    const RowCondition where = rowCondition(row, info);
    QSqlQuery query =
        m_connection->prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where.text));
    where.bind(*m_connection, query);
    m_connection->exec(query);

    m_values.erase(m_values.begin() + qsizetype(row) * m_storedCount,
                   m_values.begin() + qsizetype(row + 1) * m_storedCount);
    const auto calcCount = qsizetype(m_calcFields.size());
    m_calcValues.erase(m_calcValues.begin() + qsizetype(row) * calcCount,
                       m_calcValues.begin() + qsizetype(row + 1) * calcCount);
    m_calcDone.erase(m_calcDone.begin() + row);
    m_lazyCachedRow = m_lazyCachedField = -1;
    --m_rowCount;
    // The position keeps its index, which now holds the next row, or moves to the new last row.
    // With 5 rows, deleting row 4 leaves row 3 current, and deleting row 1 leaves row 1, the
    // former row 2.
    m_current = m_rowCount == 0 ? -1 : std::min(row, m_rowCount - 1);
    m_bof = m_current <= 0;
    m_eof = m_rowCount == 0;
    emit rowsRemoved(row);
    emit reset();
    emit currentRowChanged(m_current);
    fireAfterScroll();
}
