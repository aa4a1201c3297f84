/*
 * Splits one round's reads into passes, flags them, and judges them against typical times learned
 * from earlier days. buildPasses sorts the reads and cuts them into passes. It records legs,
 * listed, missed and outside checkpoints, and bursts. learn adds one day's leg durations and
 * pass-start intervals to a Typical. judge rebuilds the window's passes, marks legs that are too
 * fast against twice-median figures, sets each status and finds stretches without a pass start.
 * All time arithmetic uses wall-clock milliseconds. historyDays lists the days whose passes feed
 * learn.
 */
#include "digest/RoundPasses.h"

#include "dates/DateTimeUtil.h"
#include "dates/GestaoDatas.h"

#include <QSet>

#include <algorithm>

namespace RoundPasses {

namespace {

// Milliseconds on the wall clock, as the reads are stored: no time-zone
// conversion (which QDateTime::msecsTo does for every call, slowly, and which
// would move a pass by an hour across a change of summer time).
qint64 wallMs(const QDateTime& t)
{
    // Julian day times 86,400,000 plus milliseconds since midnight; 10:00 on day J gives
    // J*86,400,000 + 36,000,000, with no time-zone lookup.
    return t.date().toJulianDay() * 86'400'000 + t.time().msecsSinceStartOfDay();
}

qint64 between(const QDateTime& a, const QDateTime& b)
{
    // Positive when b is later than a on the wall clock.
    return wallMs(b) - wallMs(a);
}

} // namespace

QString statusText(Status status)
{
    // Complete breaks out to the final return, so a value outside the enumerators also reads
    // "completa".
    switch (status) {
    case Status::Incomplete:
        return QStringLiteral("incompleta");
    case Status::Suspicious:
        return QStringLiteral("suspeita");
    case Status::Late:
        return QStringLiteral("demorada");
    case Status::Complete:
        break;
    }
    return QStringLiteral("completa");
}

QString Pass::durationText() const
{
    // 125 minutes gives "02h :05m"; the width 2 is a minimum, so 6000 minutes gives "100h : 00m".
    return QStringLiteral("%1h : %2m")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString Pass::flagsText() const
{
    QStringList parts;
    if (!missedCheckpoints.isEmpty())
        parts << QStringLiteral("em falta: ") + missedCheckpoints.join(QStringLiteral(", "));
    // Each too-fast leg is named by the descriptions of its two reads, found through its indexes
    // into reads.
    if (tooFastLeg) {
        QStringList fast;
        for (const Leg& leg : legs)
            if (leg.tooFast)
                fast << QStringLiteral("%1 → %2").arg(reads.at(leg.fromRead).read.description,
                                                      reads.at(leg.toRead).read.description);
        parts << QStringLiteral("percurso rápido: ") + fast.join(QStringLiteral(", "));
    }
    if (burst)
        parts << QStringLiteral("leituras em rajada");
    if (late)
        parts << QStringLiteral("acima do tempo da ronda");
    if (!outsideCheckpoints.isEmpty())
        parts << QStringLiteral("fora da lista: ") + outsideCheckpoints.join(QStringLiteral(", "));
    if (!problems.isEmpty())
        parts << QStringLiteral("avisos: ") + problems.join(QStringLiteral(", "));
    return parts.join(QStringLiteral("; "));
}

QString Stretch::text() const
{
    return QStringLiteral("sem ronda entre %1 e %2")
        .arg(from.toString(QStringLiteral("HH:mm")), to.toString(QStringLiteral("HH:mm")));
}

int RoundResult::exceptionCount() const
{
    // A round not walked counts once, each unpatrolled stretch once, and each pass whose status is
    // not Complete once.
    int n = (notWalked ? 1 : 0) + int(unpatrolled.size());
    for (const Pass& pass : passes)
        if (pass.status != Status::Complete)
            ++n;
    return n;
}

int InstallationResult::passCount() const
{
    int n = 0;
    for (const RoundResult& r : rounds)
        n += int(r.passes.size());
    return n;
}

int InstallationResult::countOf(Status status) const
{
    int n = 0;
    for (const RoundResult& r : rounds)
        for (const Pass& pass : r.passes)
            if (pass.status == status)
                ++n;
    return n;
}

int InstallationResult::notWalkedCount() const
{
    return int(std::count_if(rounds.cbegin(), rounds.cend(),
                             [](const RoundResult& r) { return r.notWalked; }));
}

int InstallationResult::unpatrolledCount() const
{
    int n = 0;
    for (const RoundResult& r : rounds)
        n += int(r.unpatrolled.size());
    return n;
}

int InstallationResult::exceptionCount() const
{
    int n = 0;
    for (const RoundResult& r : rounds)
        n += r.exceptionCount();
    return n;
}

qint64 gapLimitMs(const Round& round)
{
    // A Tempo of 30 gives 1,800,000 ms; a Tempo of 0 or below gives 3,600,000.
    return qint64(round.tempo > 0 ? round.tempo : 60) * 60'000;
}

qint64 twiceMedian(QList<qint64> values)
{
    // values is a copy, so sorting it leaves the caller's list unchanged.
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // [3,1,2] sorts to [1,2,3] and returns 2*2 = 4. [1,2,3,4] returns 2+3 = 5, which is twice 2.5
    // kept exact in integers.
    if (n % 2 == 1)
        return 2 * values.at(n / 2);
    return values.at(n / 2 - 1) + values.at(n / 2);
}

QList<Pass> buildPasses(const Round& round, QList<Read> reads)
{
    // Sorted by wall-clock time, then by history id. stable_sort keeps input order for reads equal
    // in both keys.
    std::stable_sort(reads.begin(), reads.end(), [](const Read& a, const Read& b) {
        const qint64 ta = wallMs(a.time), tb = wallMs(b.time);
        if (ta != tb)
            return ta < tb;
        return a.historyId < b.historyId;
    });
    const qint64 gap = gapLimitMs(round);
    QList<Pass> passes;
    QSet<qint32> seen; // checkpoints of the current pass
    QDateTime last;    // last non-duplicate read
    const Read* previous = nullptr;
    int lastRead = -1; // index of the current pass's last non-duplicate read
    for (const Read& read : std::as_const(reads)) {
        // previous moves on every read, duplicates included. A chain of reads at one checkpoint,
        // each within 60 s of the one before, is therefore all duplicates after its first read.
        // passes is never empty here, because the first read always opens a pass.
        const bool duplicate = previous && previous->pointId == read.pointId &&
                               between(previous->time, read.time) <= kDuplicateMs;
        previous = &read;
        // Duplicates do not move last, end or lastRead, so they never start a pass or a leg.
        if (duplicate) {
            passes.last().reads << PassRead{read, true, false, false, {}};
            continue;
        }
        // A new pass starts on the first read, after a gap above the limit, or when a checkpoint
        // repeats within the pass. With a 30-minute limit, reads at 10:00 and 10:31 fall in two
        // passes. On the first read, last is invalid, but isEmpty short-circuits the check.
        if (passes.isEmpty() || between(last, read.time) > gap || seen.contains(read.pointId)) {
            passes << Pass{};
            passes.last().start = read.time;
            seen.clear();
            lastRead = -1;
        }
        Pass& pass = passes.last();
        pass.reads << PassRead{read, false, false, false, {}};
        const int index = int(pass.reads.size()) - 1;
        // A leg joins the previous non-duplicate read to this one. Its indexes count duplicates,
        // because they point into pass.reads.
        if (lastRead >= 0) {
            const Read& from = pass.reads.at(lastRead).read;
            pass.legs << Leg{
                lastRead, index, from.pointId, read.pointId, between(from.time, read.time), false};
        }
        lastRead = index;
        seen.insert(read.pointId);
        pass.end = read.time;
        last = read.time;
    }

    QSet<qint32> listed;
    for (const Checkpoint& c : round.checkpoints)
        listed.insert(c.pointId);
    for (Pass& pass : passes) {
        pass.minutes = DateDiff(DiffMinutes, pass.start, pass.end);
        QSet<qint32> read;
        QList<int> order; // non-duplicate reads
        for (int i = 0; i < pass.reads.size(); ++i) {
            PassRead& r = pass.reads[i];
            if (r.duplicate)
                continue;
            order << i;
            read.insert(r.read.pointId);
            if (!listed.contains(r.read.pointId)) {
                r.outsideList = true;
                pass.outsideCheckpoints << r.read.description;
            }
        }
        // Each listed checkpoint lands in readCheckpoints or missedCheckpoints, in the list's
        // order.
        for (const Checkpoint& c : round.checkpoints)
            (read.contains(c.pointId) ? pass.readCheckpoints : pass.missedCheckpoints)
                << c.description;
        // A burst is three consecutive non-duplicate reads at three distinct checkpoints, with the
        // first and third no more than 10 s apart. A, B and C at 10:00:00, :04 and :09 span 9 s,
        // so they form a burst. Windows overlap, so one read can belong to several bursts.
        for (qsizetype i = 0; i + 2 < order.size(); ++i) {
            PassRead& a = pass.reads[order.at(i)];
            PassRead& b = pass.reads[order.at(i + 1)];
            PassRead& c = pass.reads[order.at(i + 2)];
            const bool different = a.read.pointId != b.read.pointId &&
                                   b.read.pointId != c.read.pointId &&
                                   a.read.pointId != c.read.pointId;
            if (different && between(a.read.time, c.read.time) <= kBurstMs) {
                pass.burst = true;
                a.inBurst = b.inBurst = c.inBurst = true;
            }
        }
    }
    return passes;
}

void learn(Typical& typical, const QList<Pass>& passes)
{
    // Intervals are taken only between consecutive passes of this list, so one call should get one
    // day's passes.
    for (qsizetype i = 0; i < passes.size(); ++i) {
        for (const Leg& leg : passes.at(i).legs)
            typical.legs[{leg.fromPoint, leg.toPoint}] << leg.milliseconds;
        if (i > 0)
            typical.intervals << between(passes.at(i - 1).start, passes.at(i).start);
    }
}

RoundResult judge(const Round& round, const QList<Read>& reads, const QDateTime& windowStart,
                  const QDateTime& windowEnd, const Typical& typical, const QDateTime& now,
                  const WarningText& warningText)
{
    RoundResult result;
    result.round = round;
    // A round without checkpoints returns with no passes, and with notWalked false.
    if (round.checkpoints.isEmpty()) {
        result.noCheckpoints = true;
        return result;
    }
    // A round not walked has no passes, but stretches are still checked below, so one long stretch
    // can cover the whole window.
    result.notWalked = reads.isEmpty();
    result.passes = buildPasses(round, reads);
    // Twice the median of each pair's samples, sorted once for all its legs.
    QHash<QPair<qint32, qint32>, qint64> medians;
    // Each checkpoint pair's samples are sorted once per call, however many legs use that pair.
    const auto twiceMedianOf = [&](const QPair<qint32, qint32>& pair,
                                   const QList<qint64>& samples) {
        auto at = medians.constFind(pair);
        if (at == medians.cend())
            at = medians.insert(pair, twiceMedian(samples));
        return *at;
    };
    for (Pass& pass : result.passes) {
        for (Leg& leg : pass.legs) {
            const QPair<qint32, qint32> pair{leg.fromPoint, leg.toPoint};
            const auto samples = typical.legs.constFind(pair);
            // Below a quarter of the median: 4 * t < median, i.e. 8 * t < twice the median.
            if (samples != typical.legs.cend() && samples->size() >= kMinSamples &&
                8 * leg.milliseconds < twiceMedianOf(pair, *samples)) {
                leg.tooFast = true;
                pass.tooFastLeg = true;
            }
        }
        for (PassRead& r : pass.reads) {
            // Code 0 marks a read without a problem. Duplicates get their warning text but add
            // nothing to problems.
            if (r.read.code == 0)
                continue;
            r.warning = warningText ? warningText(r.read.code) : QString();
            if (!r.duplicate)
                pass.problems
                    << (r.warning.isEmpty()
                            ? QStringLiteral("%1 (%2)").arg(r.read.description).arg(r.read.code)
                            : QStringLiteral("%1 (%2)").arg(r.read.description, r.warning));
        }
        pass.late = round.tempo > 0 && pass.minutes > round.tempo;
        // Incomplete takes precedence over Suspicious, which takes precedence over Late.
        if (!pass.missedCheckpoints.isEmpty())
            pass.status = Status::Incomplete;
        else if (pass.tooFastLeg || pass.burst)
            pass.status = Status::Suspicious;
        else if (pass.late)
            pass.status = Status::Late;
        else
            pass.status = Status::Complete;
    }

    if (typical.intervals.size() >= kMinSamples) {
        const qint64 twice = twiceMedian(typical.intervals);
        // When now falls before windowEnd, the window is cut at now, so the part still to come is
        // not reported.
        const QDateTime end = now.isValid() && wallMs(now) < wallMs(windowEnd) ? now : windowEnd;
        // The marks are the window start, each pass start in time order, then end. Each pair of
        // neighbouring marks bounds one stretch.
        QList<QDateTime> marks{windowStart};
        for (const Pass& pass : std::as_const(result.passes))
            marks << pass.start;
        marks << end;
        for (qsizetype i = 0; i + 1 < marks.size(); ++i) {
            const qint64 length = between(marks.at(i), marks.at(i + 1));
            // Longer than 1.5 times the median: 2 * length > 3 * median.
            if (4 * length > 3 * twice)
                result.unpatrolled << Stretch{marks.at(i), marks.at(i + 1)};
        }
    }
    return result;
}

QList<QPair<QDateTime, QDateTime>> historyDays(const QDateTime& windowStart)
{
    QList<QPair<QDateTime, QDateTime>> days;
    const QDate first = windowStart.date();
    // Counting k down from 28 lists the earliest day first.
    for (int k = kHistoryDays; k >= 1; --k) {
        const QDate d = first.addDays(-k);
        days.append({wallClock(d, QTime(0, 0)), wallClock(d, QTime(23, 59, 59, 99))});
    }
    return days;
}

} // namespace RoundPasses
