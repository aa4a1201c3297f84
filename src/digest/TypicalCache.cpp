#include "digest/TypicalCache.h"

#include "common/AppError.h"
#include "common/AtomicSave.h"
#include "common/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

constexpr quint32 kMagic = 0x52445443; // "RDTC"
// 3: times as 32-bit milliseconds (a leg or an interval lies within one day).
constexpr quint32 kVersion = 3;
// Far above a real cache (some kilobytes per installation and day); a larger
// file is not ours or is damaged, and is ignored rather than read.
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

// The file is big-endian, as QDataStream wrote it; numbers are read and written straight
// from and into the bytes (through a stream they cost more than the rest of a daily
// digest's work: a month of 200 installations holds about two million leg times).
// A damaged or foreign file is read no further: counts are checked against the bytes
// left before anything is allocated for them.
class Reader
{
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    bool ok() const { return m_ok; }
    template <typename T>
    T number()
    {
        if (!m_ok || left() < qint64(sizeof(T))) {
            m_ok = false;
            return T{};
        }
        const T v = qFromBigEndian<T>(m_data.constData() + m_pos);
        m_pos += qsizetype(sizeof(T));
        return v;
    }
    // A count of elements of at least `elementBytes` each that fit in what is left.
    quint32 count(qint64 elementBytes)
    {
        const quint32 n = number<quint32>();
        if (!ok() || qint64(n) * elementBytes > left()) {
            m_ok = false;
            return 0;
        }
        return n;
    }
    QString text()
    {
        const quint32 n = count(1);
        if (!ok())
            return {};
        const QString out = QString::fromUtf8(m_data.constData() + m_pos, qsizetype(n));
        m_pos += qsizetype(n);
        return out;
    }
    QList<qint64> times()
    {
        const quint32 n = count(4);
        QList<qint64> out(static_cast<qsizetype>(n));
        qint64* values = out.data();
        for (quint32 i = 0; i < n; ++i)
            values[i] = qFromBigEndian<qint32>(m_data.constData() + m_pos + qsizetype(i) * 4);
        m_pos += qsizetype(n) * 4;
        return out;
    }
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    qint64 left() const { return m_data.size() - m_pos; }
    const QByteArray& m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

class Writer
{
public:
    template <typename T>
    Writer& operator<<(T v)
    {
        const qsizetype at = m_data.size();
        m_data.resize(at + qsizetype(sizeof(T)));
        qToBigEndian<T>(v, m_data.data() + at);
        return *this;
    }
    void text(const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        *this << quint32(bytes.size());
        m_data += bytes;
    }
    // Times that fit in 32 bits (see fitsTheFile).
    void times(const QList<qint64>& values)
    {
        *this << quint32(values.size());
        const qsizetype at = m_data.size();
        m_data.resize(at + values.size() * 4);
        for (qsizetype i = 0; i < values.size(); ++i)
            qToBigEndian<qint32>(qint32(values[i]), m_data.data() + at + i * 4);
    }
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

// Whether every time of the day fits the file's 32 bits; a day that does not (it cannot
// happen within one day's window) is left out of the file and read again next time.
bool fitsTheFile(const TypicalDay& day)
{
    const auto fits = [](const QList<qint64>& values) {
        return std::all_of(values.cbegin(), values.cend(), [](qint64 v) {
            return v >= std::numeric_limits<qint32>::min() &&
                   v <= std::numeric_limits<qint32>::max();
        });
    };
    for (const RoundPasses::Typical& typical : day.rounds) {
        if (!fits(typical.intervals))
            return false;
        for (const QList<qint64>& legs : typical.legs)
            if (!fits(legs))
                return false;
    }
    return true;
}

} // namespace

bool TypicalDay::matches(qint64 readCount, const std::pair<qint64, qint64>& checkpointFigures,
                         const QList<RoundPasses::Round>& current) const
{
    if (reads != readCount || checkpoints != checkpointFigures)
        return false;
    for (const RoundPasses::Round& round : current) {
        if (round.checkpoints.isEmpty())
            continue; // not judged, its passes are never needed
        const auto gap = gaps.constFind(round.id);
        if (gap == gaps.cend() || *gap != RoundPasses::gapLimitMs(round))
            return false;
    }
    return true;
}

TypicalCache::TypicalCache(QString filePath) : m_filePath(std::move(filePath))
{
}

QString TypicalCache::defaultFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/digest-typical.bin");
}

TypicalCache& TypicalCache::shared()
{
    static TypicalCache cache(defaultFilePath());
    return cache;
}

const TypicalDay* TypicalCache::find(const QString& database, qint32 installation, const QDate& day)
{
    load();
    const auto it = m_entries.constFind(Key{database, installation, day.toJulianDay()});
    return it == m_entries.cend() ? nullptr : &*it;
}

void TypicalCache::store(const QString& database, qint32 installation, const QDate& day,
                         TypicalDay entry)
{
    load();
    m_entries.insert(Key{database, installation, day.toJulianDay()}, std::move(entry));
    m_dirty = true;
}

void TypicalCache::clear()
{
    m_entries.clear();
    m_loaded = false;
    m_dirty = false;
}

void TypicalCache::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_filePath.isEmpty())
        return;
    QFile file(m_filePath);
    const QFileInfo info(m_filePath);
    if (!info.isFile() || info.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    Reader in(bytes);
    if (in.number<quint32>() != kMagic || in.number<quint32>() != kVersion)
        return;
    QHash<Key, TypicalDay> entries;
    // The smallest entry: an empty name, installation, day, three figures, two counts.
    const quint32 count = in.count(4 + 4 + 8 + 8 + 8 + 8 + 4 + 4);
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        Key key;
        key.database = in.text();
        key.installation = in.number<qint32>();
        key.julianDay = in.number<qint64>();
        TypicalDay day;
        day.reads = in.number<qint64>();
        day.checkpoints.first = in.number<qint64>();
        day.checkpoints.second = in.number<qint64>();
        const quint32 gaps = in.count(4 + 8);
        for (quint32 g = 0; g < gaps && in.ok(); ++g) {
            const qint32 round = in.number<qint32>();
            day.gaps.insert(round, in.number<qint64>());
        }
        const quint32 rounds = in.count(4 + 4 + 4);
        for (quint32 r = 0; r < rounds && in.ok(); ++r) {
            const qint32 round = in.number<qint32>();
            RoundPasses::Typical& typical = day.rounds[round];
            const quint32 pairs = in.count(4 + 4 + 4);
            for (quint32 p = 0; p < pairs && in.ok(); ++p) {
                const qint32 from = in.number<qint32>();
                const qint32 to = in.number<qint32>();
                typical.legs.insert({from, to}, in.times());
            }
            typical.intervals = in.times();
        }
        entries.insert(key, std::move(day));
    }
    // All or nothing: a file cut short teaches nothing.
    if (in.ok() && in.atEnd())
        m_entries = std::move(entries);
    else
        qCWarning(lcReports, "digest: %s is damaged; the past days are read again",
                  qUtf8Printable(m_filePath));
}

bool TypicalCache::save()
{
    if (!m_dirty || m_filePath.isEmpty())
        return true;
    // Only the days near the newest of each database are kept.
    QHash<QString, qint64> newest;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        qint64& n = newest[it.key().database];
        n = std::max(n, it.key().julianDay);
    }
    m_entries.removeIf([&newest](const QHash<Key, TypicalDay>::iterator& it) {
        return it.key().julianDay < newest.value(it.key().database) - kKeptDays;
    });

    QList<QHash<Key, TypicalDay>::const_iterator> kept;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (fitsTheFile(it.value()))
            kept << it;
    Writer out;
    out << kMagic << kVersion << quint32(kept.size());
    for (const auto& it : std::as_const(kept)) {
        out.text(it.key().database);
        out << it.key().installation << it.key().julianDay;
        const TypicalDay& day = it.value();
        out << day.reads << day.checkpoints.first << day.checkpoints.second;
        out << quint32(day.gaps.size());
        for (auto g = day.gaps.cbegin(); g != day.gaps.cend(); ++g)
            out << g.key() << g.value();
        out << quint32(day.rounds.size());
        for (auto r = day.rounds.cbegin(); r != day.rounds.cend(); ++r) {
            out << r.key() << quint32(r->legs.size());
            for (auto l = r->legs.cbegin(); l != r->legs.cend(); ++l) {
                out << l.key().first << l.key().second;
                out.times(l.value());
            }
            out.times(r->intervals);
        }
    }
    const QByteArray& data = out.data();
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    try {
        AtomicSaveFile::save(m_filePath, data);
    } catch (const AppError&) {
        logSwallowed(lcReports(), "keeping the digest's typical times");
        return false;
    }
    m_dirty = false;
    return true;
}
