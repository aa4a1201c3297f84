#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The walks of a round in a time window ("passes") and what went wrong with
// them: passes incomplete, suspiciously fast or late, rounds not walked at all
// and long stretches without a pass. Pure computation on read lists: the query
// layer (DigestQuery) feeds it, the digest window and report show it.
namespace RoundPasses {

// A checkpoint of a round's list, in the list's order.
struct Checkpoint
{
    qint32 pointId = 0;  // ApPntRonda
    QString description; // DescLocal
};

struct Round
{
    qint32 id = 0;    // IdRegRdNome
    QString name;     // NomeId
    qint32 tempo = 0; // Tempo, minutes (0: no time limit)
    QList<Checkpoint> checkpoints;
};

// One read of the round, as the history keeps it.
struct Read
{
    qint64 historyId = 0; // IdRegRdHist
    qint32 pointId = -1;  // IdRondaPonto (-1 when missing)
    QString description;  // DescLocal of the checkpoint read
    QDateTime time;       // DataPontoLido
    qint32 code = 0;      // CodigoErro
};

enum class Status
{
    Incomplete, // a listed checkpoint missed
    Suspicious, // a too-fast leg or a burst
    Late,       // longer than the round's time
    Complete,
};

// "incompleta", "suspeita", "demorada", "completa".
QString statusText(Status status);

// Two consecutive non-duplicate reads of a pass.
struct Leg
{
    int fromRead = 0; // indexes into Pass::reads
    int toRead = 0;
    qint32 fromPoint = 0;
    qint32 toPoint = 0;
    qint64 milliseconds = 0;
    bool tooFast = false;
};

struct PassRead
{
    Read read;
    bool duplicate = false;   // same checkpoint as the read before, within 60 s
    bool outsideList = false; // checkpoint not in the round's list
    bool inBurst = false;     // one of three reads of a burst
    QString warning;          // text of a problem code
};

struct Pass
{
    QList<PassRead> reads; // duplicates included, in time order
    QList<Leg> legs;
    QDateTime start; // first non-duplicate read
    QDateTime end;   // last non-duplicate read
    qint32 minutes = 0;
    QStringList readCheckpoints;    // listed checkpoints read, in list order
    QStringList missedCheckpoints;  // listed checkpoints missed, in list order
    QStringList outsideCheckpoints; // descriptions of reads outside the list, in read order
    QStringList problems;           // "description: warning" of each problem read
    bool tooFastLeg = false;
    bool burst = false;
    bool late = false;
    Status status = Status::Complete;

    // "hh h : mm m" as the client's duration text.
    QString durationText() const;
    // The flags as text ("2 pontos em falta; leitura em rajada; ..."), empty when none.
    QString flagsText() const;
};

// A stretch of the window without a pass start.
struct Stretch
{
    QDateTime from;
    QDateTime to;
    // "sem ronda entre hh:mm e hh:mm"
    QString text() const;
};

// What the 28 days before the window teach about a round.
struct Typical
{
    // Every leg duration (ms) by pair of checkpoints a -> b.
    QHash<QPair<qint32, qint32>, QList<qint64>> legs;
    // Every time (ms) between consecutive pass starts within a day.
    QList<qint64> intervals;
};

struct RoundResult
{
    Round round;
    bool noCheckpoints = false; // listed as such, judged no further
    bool notWalked = false;     // "não realizada"
    QList<Pass> passes;
    QList<Stretch> unpatrolled;
    // Passes, rounds not walked and stretches: anything that is not "completa".
    int exceptionCount() const;
};

struct InstallationResult
{
    qint32 id = 0;
    QString name;
    QList<RoundResult> rounds;

    int passCount() const;
    int countOf(Status status) const;
    int notWalkedCount() const;
    int unpatrolledCount() const;
    int exceptionCount() const;
};

inline constexpr qint64 kDuplicateMs = 60'000;
inline constexpr qint64 kBurstMs = 10'000;
inline constexpr int kMinSamples = 10;
inline constexpr int kHistoryDays = 28;

// The gap limit of a round in ms: its Tempo when above 0, else 60 minutes.
qint64 gapLimitMs(const Round& round);

// Passes of one round from its reads (any order: sorted by time, then by
// history id; reads equal in both keep their order). No judgement beyond the
// pass itself: flags and status come from judge().
QList<Pass> buildPasses(const Round& round, QList<Read> reads);

// Adds the legs and the pass-start intervals of one day's passes to `typical`.
void learn(Typical& typical, const QList<Pass>& passes);

// Passes of the window judged against the typical times. `now` ends a window
// that ends in the future.
using WarningText = std::function<QString(qint32 code)>;
RoundResult judge(const Round& round, const QList<Read>& reads, const QDateTime& windowStart,
                  const QDateTime& windowEnd, const Typical& typical, const QDateTime& now,
                  const WarningText& warningText = {});

// The days whose passes make the typical times: the 28 days before the day
// of `windowStart`, each from 00:00:00.000 to 23:59:59.099, earliest first.
QList<QPair<QDateTime, QDateTime>> historyDays(const QDateTime& windowStart);

// Twice the median (exact in integers); 0 for an empty list.
qint64 twiceMedian(QList<qint64> values);

} // namespace RoundPasses
