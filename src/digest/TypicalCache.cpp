#include "digest/TypicalCache.h"

#include "common/Logging.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr quint32 kMagic = 0x52445443; // "RDTC"
constexpr quint32 kVersion = 2;
// Far above a real cache (some kilobytes per installation and day); a larger
// file is not ours or is damaged, and is ignored rather than read.
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

// A damaged or foreign file is read no further: counts are checked against
// the bytes left before anything is allocated for them.
class Reader
{
public:
    explicit Reader(const QByteArray& data) : m_stream(data), m_size(data.size())
    {
        m_stream.setVersion(QDataStream::Qt_6_0);
    }

    bool ok() const { return m_ok && m_stream.status() == QDataStream::Ok; }

    template <typename T>
    T number()
    {
        T v{};
        m_stream >> v;
        if (m_stream.status() != QDataStream::Ok)
            m_ok = false;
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
        QByteArray bytes(qsizetype(n), Qt::Uninitialized);
        if (m_stream.readRawData(bytes.data(), int(n)) != int(n)) {
            m_ok = false;
            return {};
        }
        return QString::fromUtf8(bytes);
    }

    QList<qint64> numbers()
    {
        QList<qint64> out;
        const quint32 n = count(8);
        out.reserve(n);
        for (quint32 i = 0; i < n && ok(); ++i)
            out << number<qint64>();
        return out;
    }

    bool atEnd() const { return m_stream.atEnd(); }

private:
    qint64 left() const { return m_size - m_stream.device()->pos(); }

    QDataStream m_stream;
    qint64 m_size = 0;
    bool m_ok = true;
};

void writeText(QDataStream& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    out << quint32(bytes.size());
    out.writeRawData(bytes.constData(), int(bytes.size()));
}

void writeNumbers(QDataStream& out, const QList<qint64>& values)
{
    out << quint32(values.size());
    for (qint64 v : values)
        out << v;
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
    Reader in(file.readAll());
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
                typical.legs.insert({from, to}, in.numbers());
            }
            typical.intervals = in.numbers();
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

    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << kVersion << quint32(m_entries.size());
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            writeText(out, it.key().database);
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
                    writeNumbers(out, l.value());
                }
                writeNumbers(out, r->intervals);
            }
        }
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return false;
    m_dirty = false;
    return true;
}
