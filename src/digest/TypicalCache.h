#pragma once

#include "digest/RoundPasses.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <utility>

// What one past day of an installation taught about its rounds (their legs
// and pass intervals), with the figures of the reads it was learnt from.
struct TypicalDay
{
    qint64 reads = 0; // reads of the installation in the day's window
    // Checkpoints of the database (count, sum of ids): removing one deletes its reads.
    std::pair<qint64, qint64> checkpoints;
    // Gap limit (ms) of every round of the installation when learnt: the
    // passes depend on it, so a round whose time changed is learnt again.
    QHash<qint32, qint64> gaps;
    QHash<qint32, RoundPasses::Typical> rounds; // rounds with reads that day

    // The database still holds as many reads that day and the same
    // checkpoints, and the rounds have the same gap limits.
    bool matches(qint64 readCount, const std::pair<qint64, qint64>& checkpointFigures,
                 const QList<RoundPasses::Round>& current) const;
};

// The typical times of past days kept between digests, in memory and in a
// local file: a day's digest needs the 28 days before it, the same for every
// digest of that day and all but one for the next day's, and reading them is
// most of a digest's work. Past reads only ever arrive (late uploads) or go
// with a removed checkpoint, so an entry is used only while the database
// holds the same number of reads for that installation and day and the same
// checkpoints; otherwise the day is learnt again. Never written to the database.
class TypicalCache
{
public:
    // An empty path keeps the entries in memory only.
    explicit TypicalCache(QString filePath = {});

    // The process's cache, kept in "digest-typical.bin" of the user's cache folder.
    static TypicalCache& shared();
    static QString defaultFilePath();

    // `database` names the database the day was read from (databaseKey()).
    const TypicalDay* find(const QString& database, qint32 installation, const QDate& day);
    void store(const QString& database, qint32 installation, const QDate& day, TypicalDay entry);

    // Forgets what is in memory; the file stays and is read again when next needed.
    void clear();
    qsizetype size() const { return m_entries.size(); }
    const QString& filePath() const { return m_filePath; }

    // Writes the file when something was stored since it was read. A file
    // that cannot be written is left as it was (the next digest reads the
    // database again); false then.
    bool save();

    // Days kept in the file: those up to this many days before the newest
    // day of the same database (older windows are read again when asked for).
    static constexpr qint64 kKeptDays = 120;

private:
    struct Key
    {
        QString database;
        qint32 installation = 0;
        qint64 julianDay = 0;
        friend bool operator==(const Key& a, const Key& b) = default;
        friend size_t qHash(const Key& key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.database, key.installation, key.julianDay);
        }
    };
    void load();

    QString m_filePath;
    bool m_loaded = false;
    bool m_dirty = false;
    QHash<Key, TypicalDay> m_entries;
};
