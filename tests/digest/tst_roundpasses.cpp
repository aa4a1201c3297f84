#include "dates/DateTimeUtil.h"
#include "db/Connection.h"
#include "digest/DigestQuery.h"
#include "digest/RoundPasses.h"
#include "digest/TypicalCache.h"

#include "DemoGenerator.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace RoundPasses;

namespace {

const QDate kDay(2026, 3, 10);

// "HH:mm:ss.zzz" on the test day, or "+N HH:mm:ss.zzz" N days later.
QDateTime at(const QString& text)
{
    QString t = text;
    int days = 0;
    if (t.startsWith(u'+')) {
        days = t.section(u' ', 0, 0).mid(1).toInt();
        t = t.section(u' ', 1);
    }
    const QTime time = QTime::fromString(t, QStringLiteral("HH:mm:ss.zzz"));
    Q_ASSERT(time.isValid());
    return wallClock(kDay.addDays(days), time);
}

// Each read as "[+N ]HH:mm:ss.zzz POINT[ CODE]"; history ids in list order.
QList<Read> reads(const QStringList& lines)
{
    QList<Read> out;
    qint64 id = 1;
    for (const QString& line : lines) {
        QStringList parts = line.split(u' ');
        QString time = parts.takeFirst();
        if (time.startsWith(u'+'))
            time += u' ' + parts.takeFirst();
        const qint32 point = parts.takeFirst().toInt();
        const qint32 code = parts.isEmpty() ? 0 : parts.takeFirst().toInt();
        out << Read{id++, point, QStringLiteral("P%1").arg(point), at(time), code};
    }
    return out;
}

Round round(qint32 tempo, const QList<qint32>& points)
{
    Round r;
    r.id = 7;
    r.name = QStringLiteral("Ronda Geral");
    r.tempo = tempo;
    for (qint32 p : points)
        r.checkpoints << Checkpoint{p, QStringLiteral("P%1").arg(p)};
    return r;
}

// Passes as "1 1d 2 | 3": checkpoints in read order, "d" after a duplicate.
QString layout(const QList<Pass>& passes)
{
    QStringList out;
    for (const Pass& pass : passes) {
        QStringList ids;
        for (const PassRead& r : pass.reads)
            ids << QString::number(r.read.pointId) +
                       (r.duplicate ? QStringLiteral("d") : QString());
        out << ids.join(u' ');
    }
    return out.join(QStringLiteral(" | "));
}

Typical legSamples(QPair<qint32, qint32> pair, const QList<qint64>& samples)
{
    Typical t;
    t.legs.insert(pair, samples);
    return t;
}

// Everything a digest shows, one line per read, leg, pass, stretch and round:
// two digests are the same when these are.
QStringList describe(const QList<InstallationResult>& results)
{
    QStringList out;
    const auto time = [](const QDateTime& t) { return t.toString(Qt::ISODateWithMs); };
    for (const InstallationResult& inst : results) {
        out << QStringLiteral("installation %1 %2").arg(inst.id).arg(inst.name);
        for (const RoundResult& r : inst.rounds) {
            QStringList list;
            for (const Checkpoint& c : r.round.checkpoints)
                list << QStringLiteral("%1:%2").arg(c.pointId).arg(c.description);
            out << QStringLiteral(" round %1 %2 %3 [%4] none=%5 notWalked=%6")
                       .arg(r.round.id)
                       .arg(r.round.name)
                       .arg(r.round.tempo)
                       .arg(list.join(u','))
                       .arg(r.noCheckpoints)
                       .arg(r.notWalked);
            for (const Pass& p : r.passes) {
                out << QStringLiteral("  pass %1 %2 %3 %4 | %5")
                           .arg(time(p.start), time(p.end))
                           .arg(p.minutes)
                           .arg(statusText(p.status), p.flagsText());
                for (const PassRead& pr : p.reads)
                    out << QStringLiteral("   read %1 %2 %3 %4 %5 d%6 o%7 b%8 %9")
                               .arg(pr.read.historyId)
                               .arg(pr.read.pointId)
                               .arg(pr.read.description, time(pr.read.time))
                               .arg(pr.read.code)
                               .arg(pr.duplicate)
                               .arg(pr.outsideList)
                               .arg(pr.inBurst)
                               .arg(pr.warning);
                for (const Leg& l : p.legs)
                    out << QStringLiteral("   leg %1>%2 %3 fast%4")
                               .arg(l.fromRead)
                               .arg(l.toRead)
                               .arg(l.milliseconds)
                               .arg(l.tooFast);
            }
            for (const Stretch& st : r.unpatrolled)
                out << QStringLiteral("  %1 (%2 - %3)").arg(st.text(), time(st.from), time(st.to));
        }
    }
    return out;
}

// The digest as the rules give it: one installation at a time, every past day read.
QList<InstallationResult> plainDigest(Connection& connection,
                                      const QList<DigestQuery::InstallationRef>& scope,
                                      const QDateTime& start, const QDateTime& end,
                                      const QDateTime& now)
{
    QList<InstallationResult> out;
    for (const DigestQuery::InstallationRef& inst : scope)
        out << DigestQuery::digest(connection, inst, start, end, now);
    return out;
}

// The batched digest is the plain one with no cache, with an empty cache, with
// the cache it filled and with the file it wrote read by a new cache.
void verifyBatchedEqualsPlain(Connection& connection,
                              const QList<DigestQuery::InstallationRef>& scope,
                              const QDateTime& start, const QDateTime& end, const QDateTime& now,
                              const QString& cacheFile)
{
    const QStringList plain = describe(plainDigest(connection, scope, start, end, now));
    QCOMPARE(describe(DigestQuery::digestAll(connection, scope, start, end, now, nullptr)), plain);
    TypicalCache cache(cacheFile);
    QCOMPARE(describe(DigestQuery::digestAll(connection, scope, start, end, now, &cache)), plain);
    QCOMPARE(describe(DigestQuery::digestAll(connection, scope, start, end, now, &cache)), plain);
    TypicalCache fromFile(cacheFile);
    QCOMPARE(describe(DigestQuery::digestAll(connection, scope, start, end, now, &fromFile)),
             plain);
}

QList<qint64> repeated(int n, qint64 value)
{
    return QList<qint64>(n, value);
}

} // namespace

Q_DECLARE_METATYPE(RoundPasses::Typical)

class TestRoundPasses : public QObject
{
    Q_OBJECT

private slots:
    void passes_data();
    void passes();
    void status_data();
    void status();
    void unpatrolled_data();
    void unpatrolled();
    void roundsNotJudged();
    void passContents();
    void historyWindows();
    void learnsWithinEachDay();
    void queryOnDatabase_data();
    void queryOnDatabase();
    void demoShowsEveryStatus();
    void batchedEqualsRules_data();
    void batchedEqualsRules();
    void cacheRelearnsChangedDays_data();
    void cacheRelearnsChangedDays();
    void damagedCacheFileIsIgnored_data();
    void damagedCacheFileIsIgnored();
};

// Faults caught: duplicates measured against the wrong read or with the wrong
// bound, repeats that do not open a pass, the gap compared with >= instead of
// >, ties broken by arrival order instead of the history id, midnight
// splitting a pass.
void TestRoundPasses::passes_data()
{
    QTest::addColumn<int>("tempo");
    QTest::addColumn<QStringList>("readList");
    QTest::addColumn<QString>("expected");

    QTest::newRow("duplicate at 60 s")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:01:00.000 1"),
                       QStringLiteral("10:02:00.000 2")}
        << QStringLiteral("1 1d 2");
    QTest::newRow("61 s is a repeat: new pass")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:01:01.000 1"),
                       QStringLiteral("10:02:00.000 2")}
        << QStringLiteral("1 | 1 2");
    QTest::newRow("duplicate of a duplicate")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:50.000 1"),
                       QStringLiteral("10:01:40.000 1")}
        << QStringLiteral("1 1d 1d");
    QTest::newRow("repeat after another checkpoint")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:20.000 2"),
                       QStringLiteral("10:00:40.000 1")}
        << QStringLiteral("1 2 | 1");
    QTest::newRow("gap of exactly G joins")
        << 30 << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:30:00.000 2")}
        << QStringLiteral("1 2");
    QTest::newRow("gap of G + 1 ms opens")
        << 30 << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:30:00.001 2")}
        << QStringLiteral("1 | 2");
    QTest::newRow("no Tempo: G is 60 minutes, exactly")
        << 0 << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("11:00:00.000 2")}
        << QStringLiteral("1 2");
    QTest::newRow("no Tempo: G is 60 minutes, + 1 ms")
        << 0 << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("11:00:00.001 2")}
        << QStringLiteral("1 | 2");
    QTest::newRow("gap counted from the last non-duplicate read")
        << 30
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:30.000 1"),
                       QStringLiteral("10:30:00.001 2")}
        << QStringLiteral("1 1d | 2");
    QTest::newRow("ties by history id")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 2"), QStringLiteral("10:00:00.000 1"),
                       QStringLiteral("10:00:10.000 3")}
        << QStringLiteral("2 1 3");
    QTest::newRow("a pass across midnight")
        << 30 << QStringList{QStringLiteral("23:50:00.000 1"), QStringLiteral("+1 00:10:00.000 2")}
        << QStringLiteral("1 2");
}

void TestRoundPasses::passes()
{
    QFETCH(int, tempo);
    QFETCH(QStringList, readList);
    QFETCH(QString, expected);
    QList<Read> list = reads(readList);
    std::reverse(list.begin(), list.end()); // the order they arrive in must not matter
    QCOMPARE(layout(buildPasses(round(tempo, {1, 2, 3}), list)), expected);
}

// Faults caught: statuses in the wrong precedence, the quarter-median
// compared with <= or on a rounded median, fewer than ten samples judged, a
// burst bound off by a millisecond, duplicates counted in a burst, late judged
// on seconds instead of whole minutes.
void TestRoundPasses::status_data()
{
    QTest::addColumn<int>("tempo");
    QTest::addColumn<QStringList>("readList");
    QTest::addColumn<Typical>("typical");
    QTest::addColumn<QString>("expected");

    const QStringList walk{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:01:00.000 2"),
                           QStringLiteral("10:02:00.000 3")};
    QTest::newRow("complete") << 10 << walk << Typical{} << QStringLiteral("completa");
    QTest::newRow("missed checkpoint")
        << 10 << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:02:00.000 3")}
        << Typical{} << QStringLiteral("incompleta");
    QTest::newRow("incomplete before suspicious")
        << 10
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:01.000 2"),
                       QStringLiteral("10:00:02.000 4")}
        << Typical{} << QStringLiteral("incompleta");
    QTest::newRow("suspicious before late")
        << 1
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:05.000 2"),
                       QStringLiteral("10:00:10.000 3"), QStringLiteral("10:01:05.000 4"),
                       QStringLiteral("10:02:00.000 5")}
        << Typical{} << QStringLiteral("suspeita");
    QTest::newRow("burst at 10.000 s")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:05.000 2"),
                       QStringLiteral("10:00:10.000 3")}
        << Typical{} << QStringLiteral("suspeita");
    QTest::newRow("no burst at 10.001 s")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:05.000 2"),
                       QStringLiteral("10:00:10.001 3")}
        << Typical{} << QStringLiteral("completa");
    QTest::newRow("duplicate skipped in a burst")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:03.000 1"),
                       QStringLiteral("10:00:05.000 2"), QStringLiteral("10:00:10.000 3")}
        << Typical{} << QStringLiteral("suspeita");
    // Median 40 s: a quarter is 10 s.
    QTest::newRow("leg at exactly a quarter of the median")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:10.000 2"),
                       QStringLiteral("10:01:00.000 3")}
        << legSamples({1, 2}, repeated(10, 40'000)) << QStringLiteral("completa");
    QTest::newRow("leg 1 ms under a quarter of the median")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:09.999 2"),
                       QStringLiteral("10:01:00.000 3")}
        << legSamples({1, 2}, repeated(10, 40'000)) << QStringLiteral("suspeita");
    QTest::newRow("9 samples: not judged")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:09.999 2"),
                       QStringLiteral("10:01:00.000 3")}
        << legSamples({1, 2}, repeated(9, 40'000)) << QStringLiteral("completa");
    QTest::newRow("other direction has no samples")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 2"), QStringLiteral("10:00:01.000 1"),
                       QStringLiteral("10:01:00.000 3")}
        << legSamples({1, 2}, repeated(10, 40'000)) << QStringLiteral("completa");
    // Even count: median 40.5 s, a quarter 10.125 s.
    QTest::newRow("even samples: median between the middle two, at the quarter")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:10.125 2"),
                       QStringLiteral("10:01:00.000 3")}
        << legSamples({1, 2}, repeated(5, 40'000) + repeated(5, 41'000))
        << QStringLiteral("completa");
    QTest::newRow("even samples: median between the middle two, under the quarter")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:10.124 2"),
                       QStringLiteral("10:01:00.000 3")}
        << legSamples({1, 2}, repeated(5, 40'000) + repeated(5, 41'000))
        << QStringLiteral("suspeita");
    QTest::newRow("late: 11 whole minutes over 10")
        << 10
        << QStringList{QStringLiteral("10:00:59.000 1"), QStringLiteral("10:05:00.000 2"),
                       QStringLiteral("10:11:00.000 3")}
        << Typical{} << QStringLiteral("demorada");
    QTest::newRow("not late: seconds ignored")
        << 10
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:05:00.000 2"),
                       QStringLiteral("10:10:59.999 3")}
        << Typical{} << QStringLiteral("completa");
    QTest::newRow("no Tempo: never late")
        << 0
        << QStringList{QStringLiteral("10:00:00.000 1"), QStringLiteral("10:40:00.000 2"),
                       QStringLiteral("11:20:00.000 3")}
        << Typical{} << QStringLiteral("completa");
}

void TestRoundPasses::status()
{
    QFETCH(int, tempo);
    QFETCH(QStringList, readList);
    QFETCH(Typical, typical);
    QFETCH(QString, expected);
    const RoundResult r =
        judge(round(tempo, {1, 2, 3}), reads(readList), at(QStringLiteral("00:00:00.000")),
              at(QStringLiteral("23:59:59.099")), typical, {});
    QCOMPARE(r.passes.size(), 1);
    QCOMPARE(statusText(r.passes.first().status), expected);
    QCOMPARE(r.exceptionCount(), expected == u"completa" ? 0 : 1);
}

// Faults caught: the 1.5 x bound compared with >=, the window's two edges
// left out, a window ending in the future judged up to its end instead of
// now, judged with too few samples, a window without passes not reported.
void TestRoundPasses::unpatrolled_data()
{
    QTest::addColumn<QString>("windowEnd");
    QTest::addColumn<QString>("now");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QStringList>("starts");
    QTest::addColumn<QStringList>("expected");

    // Typical interval: 60 minutes, so stretches above 90 minutes count;
    // the window starts at 08:00.
    QTest::newRow("exactly 1.5 x everywhere")
        << QStringLiteral("11:00:00.000") << QString() << 10
        << QStringList{QStringLiteral("08:00:00.000"), QStringLiteral("09:30:00.000"),
                       QStringLiteral("11:00:00.000")}
        << QStringList{};
    QTest::newRow("1 ms above between passes")
        << QStringLiteral("11:00:00.000") << QString() << 10
        << QStringList{QStringLiteral("08:00:00.000"), QStringLiteral("09:30:00.001"),
                       QStringLiteral("11:00:00.000")}
        << QStringList{QStringLiteral("sem ronda entre 08:00 e 09:30")};
    QTest::newRow("at the window's start")
        << QStringLiteral("11:00:00.000") << QString() << 10
        << QStringList{QStringLiteral("09:30:00.001"), QStringLiteral("11:00:00.000")}
        << QStringList{QStringLiteral("sem ronda entre 08:00 e 09:30")};
    QTest::newRow("at the window's end")
        << QStringLiteral("11:00:00.000") << QString() << 10
        << QStringList{QStringLiteral("08:00:00.000"), QStringLiteral("09:29:59.999")}
        << QStringList{QStringLiteral("sem ronda entre 09:29 e 11:00")};
    QTest::newRow("window ending in the future: up to now, within")
        << QStringLiteral("23:59:59.099") << QStringLiteral("10:30:00.000") << 10
        << QStringList{QStringLiteral("08:00:00.000"), QStringLiteral("09:00:00.000")}
        << QStringList{};
    QTest::newRow("window ending in the future: up to now, beyond")
        << QStringLiteral("23:59:59.099") << QStringLiteral("10:30:00.001") << 10
        << QStringList{QStringLiteral("08:00:00.000"), QStringLiteral("09:00:00.000")}
        << QStringList{QStringLiteral("sem ronda entre 09:00 e 10:30")};
    QTest::newRow("no pass: the whole window")
        << QStringLiteral("11:00:00.000") << QString() << 10 << QStringList{}
        << QStringList{QStringLiteral("sem ronda entre 08:00 e 11:00")};
    QTest::newRow("9 samples: not judged")
        << QStringLiteral("11:00:00.000") << QString() << 9 << QStringList{} << QStringList{};
}

void TestRoundPasses::unpatrolled()
{
    QFETCH(QString, windowEnd);
    QFETCH(QString, now);
    QFETCH(int, samples);
    QFETCH(QStringList, starts);
    QFETCH(QStringList, expected);
    QStringList readList;
    for (const QString& s : starts)
        readList << s + QStringLiteral(" 1"); // one checkpoint: every read is a pass of its own
    Typical typical;
    typical.intervals = repeated(samples, 3'600'000);
    const RoundResult r =
        judge(round(0, {1}), reads(readList), at(QStringLiteral("08:00:00.000")), at(windowEnd),
              typical, now.isEmpty() ? at(QStringLiteral("+1 00:00:00.000")) : at(now));
    QStringList texts;
    for (const Stretch& s : r.unpatrolled)
        texts << s.text();
    QCOMPARE(texts, expected);
    QCOMPARE(r.passes.size(), starts.size());
    QCOMPARE(r.notWalked, starts.isEmpty());
}

// Faults caught: a round without checkpoints judged (all its reads "outside
// the list"), a round without reads not reported as not walked.
void TestRoundPasses::roundsNotJudged()
{
    const RoundResult empty = judge(round(0, {}), reads({QStringLiteral("10:00:00.000 1")}),
                                    at(QStringLiteral("00:00:00.000")),
                                    at(QStringLiteral("23:59:59.099")), Typical{}, {});
    QVERIFY(empty.noCheckpoints);
    QVERIFY(!empty.notWalked);
    QVERIFY(empty.passes.isEmpty());
    QCOMPARE(empty.exceptionCount(), 0);

    const RoundResult notWalked = judge(round(0, {1, 2}), {}, at(QStringLiteral("00:00:00.000")),
                                        at(QStringLiteral("23:59:59.099")), Typical{}, {});
    QVERIFY(!notWalked.noCheckpoints);
    QVERIFY(notWalked.notWalked);
    QCOMPARE(notWalked.exceptionCount(), 1);

    InstallationResult inst;
    inst.rounds << empty << notWalked;
    QCOMPARE(inst.notWalkedCount(), 1);
    QCOMPARE(inst.passCount(), 0);
}

// Faults caught: missed checkpoints out of list order, duplicates taking part
// in legs or problems, reads outside the list dropped, warning texts lost.
void TestRoundPasses::passContents()
{
    const RoundResult r =
        judge(round(0, {3, 1, 2}),
              reads({QStringLiteral("10:00:00.000 1"), QStringLiteral("10:00:20.000 1 5"),
                     QStringLiteral("10:01:00.000 9 4"), QStringLiteral("10:02:30.500 2")}),
              at(QStringLiteral("00:00:00.000")), at(QStringLiteral("23:59:59.099")), Typical{}, {},
              [](qint32 code) { return code == 4 ? QStringLiteral("Porta <aberta>") : QString(); });
    QCOMPARE(r.passes.size(), 1);
    const Pass& p = r.passes.first();
    QCOMPARE(p.reads.size(), 4);
    QVERIFY(p.reads.at(1).duplicate);
    QVERIFY(p.reads.at(2).outsideList);
    QCOMPARE(p.readCheckpoints, (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
    QCOMPARE(p.missedCheckpoints, QStringList{QStringLiteral("P3")});
    QCOMPARE(p.outsideCheckpoints, QStringList{QStringLiteral("P9")});
    QCOMPARE(p.problems, QStringList{QStringLiteral("P9 (Porta <aberta>)")});
    QCOMPARE(p.legs.size(), 2);
    QCOMPARE(p.legs.at(0).fromPoint, 1);
    QCOMPARE(p.legs.at(0).toPoint, 9);
    QCOMPARE(p.legs.at(0).milliseconds, 60'000);
    QCOMPARE(p.legs.at(1).milliseconds, 90'500);
    QCOMPARE(p.start, at(QStringLiteral("10:00:00.000")));
    QCOMPARE(p.end, at(QStringLiteral("10:02:30.500")));
    QCOMPARE(p.minutes, 2);
    QCOMPARE(p.durationText(), QStringLiteral("00h : 02m"));
    QCOMPARE(p.status, Status::Incomplete);
    QCOMPARE(r.round.name, QStringLiteral("Ronda Geral"));
}

// Faults caught: history days taken from the window's end day, or ending
// at midnight instead of 23:59:59.099.
void TestRoundPasses::historyWindows()
{
    const auto days = historyDays(at(QStringLiteral("22:00:00.000"))); // a window crossing midnight
    QCOMPARE(days.size(), 28);
    QCOMPARE(days.front().first, wallClock(kDay.addDays(-28), QTime(0, 0)));
    QCOMPARE(days.back().first, wallClock(kDay.addDays(-1), QTime(0, 0)));
    QCOMPARE(days.back().second, wallClock(kDay.addDays(-1), QTime(23, 59, 59, 99)));
}

// Faults caught: the interval from one day's last pass to the next day's
// first counted, legs of different passes joined.
void TestRoundPasses::learnsWithinEachDay()
{
    Typical t;
    const Round r = round(0, {1, 2});
    learn(t,
          buildPasses(r, reads({QStringLiteral("08:00:00.000 1"), QStringLiteral("08:00:30.000 2"),
                                QStringLiteral("09:00:00.000 1")})));
    learn(t, buildPasses(r, reads({QStringLiteral("+1 08:00:00.000 1"),
                                   QStringLiteral("+1 10:00:00.000 1")})));
    QCOMPARE(t.intervals, (QList<qint64>{3'600'000, 7'200'000}));
    QCOMPARE(t.legs.value({1, 2}), QList<qint64>{30'000});
    QCOMPARE(t.legs.size(), 1);
    QCOMPARE(twiceMedian({5, 1, 3}), 6);
    QCOMPARE(twiceMedian({4, 1, 3, 2}), 5);
}

void TestRoundPasses::queryOnDatabase_data()
{
    testsupport::addBackendRows();
}

// Faults caught: reads of another installation or round mixed in, a read
// after 23:59:59.099 of a history day learnt, history read from the wrong
// days, dates compared as mismatched texts, checkpoints out of list order.
void TestRoundPasses::queryOnDatabase()
{
    QFETCH(QString, backend);
    const auto db = TestDatabase::create(backend);
    if (!db)
        QSKIP("no PostgreSQL test server");
    db->insert(QStringLiteral("Instalacao"),
               {{QStringLiteral("IdRegInst"), 1},
                {QStringLiteral("NomeInstalacao"), QStringLiteral("Sede")}});
    db->insert(QStringLiteral("Instalacao"),
               {{QStringLiteral("IdRegInst"), 2},
                {QStringLiteral("NomeInstalacao"), QStringLiteral("Armazém")}});
    db->insert(QStringLiteral("RondasEstado"),
               {{QStringLiteral("ApIdInstalacao"), 1},
                {QStringLiteral("Avisos"), QStringLiteral("Porta aberta")}});
    const int state = db->exec(QStringLiteral("Select Max(IdRegRdEst) From RondasEstado")).toInt();
    QList<int> points;
    for (const QString& d :
         {QStringLiteral("Portão"), QStringLiteral("Cave"), QStringLiteral("Telhado")})
        points << db->insert(QStringLiteral("RondasPonto"), {{QStringLiteral("ApIdInstalacao"), 1},
                                                             {QStringLiteral("DescLocal"), d}});
    const int geral = db->insert(QStringLiteral("RondaNome"),
                                 {{QStringLiteral("ApIdInstalacao"), 1},
                                  {QStringLiteral("NomeId"), QStringLiteral("Geral")},
                                  {QStringLiteral("Tempo"), 30}});
    const int vazia = db->insert(QStringLiteral("RondaNome"),
                                 {{QStringLiteral("ApIdInstalacao"), 1},
                                  {QStringLiteral("NomeId"), QStringLiteral("Vazia")},
                                  {QStringLiteral("Tempo"), 0}});
    const int other = db->insert(QStringLiteral("RondaNome"),
                                 {{QStringLiteral("ApIdInstalacao"), 2},
                                  {QStringLiteral("NomeId"), QStringLiteral("Outra")},
                                  {QStringLiteral("Tempo"), 0}});
    for (int p : {points[2], points[0], points[1]})
        db->insert(QStringLiteral("RondaPntValid"), {{QStringLiteral("ApIdInstalacao"), 1},
                                                     {QStringLiteral("ApNomeId"), geral},
                                                     {QStringLiteral("ApPntRonda"), p}});
    const auto read = [&](int inst, int roundId, int point, const QDateTime& t, int code = 0) {
        db->insert(QStringLiteral("RondasHistorial"), {{QStringLiteral("ApIdInstalacao"), inst},
                                                       {QStringLiteral("ApRondaNome"), roundId},
                                                       {QStringLiteral("IdRondaPonto"), point},
                                                       {QStringLiteral("DataPontoLido"), t},
                                                       {QStringLiteral("CodigoErro"), code}});
    };
    // Ten earlier days with one leg Portão -> Cave of 40 s; twelve more of
    // 1 ms read after 23:59:59.099 must not count (they would lower the median).
    for (int d = 1; d <= 10; ++d) {
        const QDate day = kDay.addDays(-d);
        read(1, geral, points[0], QDateTime(day, QTime(9, 0)));
        read(1, geral, points[1], QDateTime(day, QTime(9, 0, 40)));
    }
    for (int d = 11; d <= 22; ++d) {
        const QDate day = kDay.addDays(-d);
        read(1, geral, points[0], QDateTime(day, QTime(23, 59, 59, 200)));
        read(1, geral, points[1], QDateTime(day, QTime(23, 59, 59, 201)));
    }
    // The day: a fast leg of 9.999 s (suspicious), then a read of another
    // installation and one of the other installation's round at the same time.
    read(1, geral, points[2], at(QStringLiteral("10:00:00.000")));
    read(1, geral, points[0], at(QStringLiteral("10:00:30.000")), state);
    read(1, geral, points[1], at(QStringLiteral("10:00:39.999")));
    read(2, other, points[0], at(QStringLiteral("10:00:31.000")));
    read(1, other, points[1], at(QStringLiteral("10:00:32.000")));
    // After the day's end, 23:59:59.099: outside the window.
    read(1, geral, points[2], at(QStringLiteral("23:59:59.100")));

    const auto connection = db->connect();
    const QList<DigestQuery::InstallationRef> scope =
        DigestQuery::scopeInstallations(*connection, false, 1);
    QCOMPARE(scope.size(), 1);
    QCOMPARE(scope.first().name, QStringLiteral("Sede"));
    const InstallationResult r = DigestQuery::digest(
        *connection, scope.first(), at(QStringLiteral("00:00:00.000")),
        at(QStringLiteral("23:59:59.099")), at(QStringLiteral("+1 08:00:00.000")));
    QCOMPARE(r.rounds.size(), 2);
    const RoundResult& g = r.rounds.at(0);
    QCOMPARE(g.round.id, geral);
    QCOMPARE(g.round.checkpoints.size(), 3);
    QCOMPARE(g.round.checkpoints.first().description, QStringLiteral("Telhado"));
    QCOMPARE(g.passes.size(), 1);
    const Pass& p = g.passes.first();
    QCOMPARE(p.reads.size(), 3);
    QCOMPARE(p.legs.at(1).milliseconds, 9'999);
    QVERIFY(p.legs.at(1).tooFast);
    QCOMPARE(p.status, Status::Suspicious);
    QCOMPARE(p.problems, QStringList{QStringLiteral("Portão (Porta aberta)")});
    QCOMPARE(r.rounds.at(1).round.id, vazia);
    QVERIFY(r.rounds.at(1).noCheckpoints);
    QCOMPARE(r.exceptionCount(), 1);
}

// Faults caught: a demo database whose showcase day lost one of the cases
// (a change of the generator or of the rules that hides a status).
void TestRoundPasses::demoShowsEveryStatus()
{
    const auto db = TestDatabase::sqlite();
    demo::Options options;
    options.reads = 1200; // eight runs of each round a day
    options.days = 4;
    options.seed = 11;
    options.end = QDateTime(kDay, QTime(12, 0));
    options.maxPhotos = 0;
    QSqlDatabase raw = db->raw();
    demo::fill(raw, options);
    const auto connection = db->connect();
    const QDateTime start(kDay.addDays(-1), QTime(0, 0));
    const QDateTime end(kDay.addDays(-1), QTime(23, 59, 59, 99));
    QStringList seen;
    for (const DigestQuery::InstallationRef& inst :
         DigestQuery::scopeInstallations(*connection, true, demo::kGroupId)) {
        const InstallationResult r = DigestQuery::digest(*connection, inst, start, end, end);
        for (const RoundResult& round : r.rounds) {
            for (const Pass& p : round.passes)
                seen << round.round.name + QStringLiteral(": ") + statusText(p.status);
            if (round.notWalked)
                seen << round.round.name + QStringLiteral(": não realizada");
            if (!round.unpatrolled.isEmpty())
                seen << round.round.name + QStringLiteral(": sem ronda");
        }
    }
    for (const QString& expected :
         {QStringLiteral("Ronda Geral: completa"), QStringLiteral("Ronda Geral: incompleta"),
          QStringLiteral("Ronda Geral: suspeita"), QStringLiteral("Ronda Geral: demorada"),
          QStringLiteral("Ronda Geral: sem ronda"),
          QStringLiteral("Ronda Interior: não realizada")})
        QVERIFY2(seen.contains(expected), qPrintable(expected));
}

void TestRoundPasses::batchedEqualsRules_data()
{
    testsupport::addBackendRows();
}

// Faults caught: the batched statements mixing installations (rounds, lists,
// warning tables, reads) or dropping one; a past day learnt from the cache
// differing from the day read; a cache file that does not give back what was
// stored; history days shifted for a window crossing midnight or ending in
// the future.
void TestRoundPasses::batchedEqualsRules()
{
    QFETCH(QString, backend);
    const auto db = TestDatabase::create(backend);
    if (!db)
        QSKIP("no PostgreSQL test server");
    demo::Options options;
    options.reads = 9000; // about a hundred runs a day over the three installations
    options.days = 32;
    options.seed = 5;
    options.end = QDateTime(kDay, QTime(12, 0));
    options.maxPhotos = 0;
    QSqlDatabase raw = db->raw();
    demo::fill(raw, options);
    const auto connection = db->connect();
    const QList<DigestQuery::InstallationRef> scope =
        DigestQuery::scopeInstallations(*connection, true, demo::kGroupId);
    QCOMPARE(scope.size(), 3);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The showcase day: its long stretch without a pass is judged from the
    // typical interval, so the past days really count.
    const QDateTime day(kDay.addDays(-1), QTime(0, 0));
    const QDateTime dayEnd(kDay.addDays(-1), QTime(23, 59, 59, 99));
    QVERIFY(describe(plainDigest(*connection, scope, day, dayEnd, dayEnd))
                .filter(QStringLiteral("sem ronda entre"))
                .size() > 0);
    verifyBatchedEqualsPlain(*connection, scope, day, dayEnd, dayEnd,
                             dir.filePath(QStringLiteral("day.bin")));
    // A night crossing midnight, and the day itself, not over yet.
    verifyBatchedEqualsPlain(*connection, scope, day.addSecs(18 * 3600), dayEnd.addSecs(8 * 3600),
                             dayEnd.addDays(1), dir.filePath(QStringLiteral("night.bin")));
    verifyBatchedEqualsPlain(*connection, scope, day.addDays(1), dayEnd.addDays(1),
                             QDateTime(kDay, QTime(11, 0)),
                             dir.filePath(QStringLiteral("today.bin")));
    // A cache left by the previous day's digest, which kept that whole day;
    // then a read arriving late on it.
    {
        TypicalCache daily(dir.filePath(QStringLiteral("daily.bin")));
        DigestQuery::digestAll(*connection, scope, day.addDays(-1), dayEnd.addDays(-1),
                               dayEnd.addDays(-1), &daily);
        QVERIFY(daily.find(DigestQuery::databaseKey(*connection), scope.first().id,
                           day.date().addDays(-1)));
        const QDateTime next = day.addDays(1);
        const QDateTime nextEnd = dayEnd.addDays(1);
        QCOMPARE(describe(DigestQuery::digestAll(*connection, scope, day, dayEnd, dayEnd, &daily)),
                 describe(plainDigest(*connection, scope, day, dayEnd, dayEnd)));
        db->insert(QStringLiteral("RondasHistorial"),
                   {{QStringLiteral("ApIdInstalacao"), scope.first().id},
                    {QStringLiteral("ApRondaNome"),
                     db->exec(QStringLiteral("Select Min(IdRegRdNome) From RondaNome Where "
                                             "ApIdInstalacao = %1")
                                  .arg(scope.first().id))},
                    {QStringLiteral("IdRondaPonto"),
                     db->exec(QStringLiteral("Select Min(IdReRdPnt) From RondasPonto Where "
                                             "ApIdInstalacao = %1")
                                  .arg(scope.first().id))},
                    {QStringLiteral("DataPontoLido"), day.addSecs(3 * 3600 + 7)},
                    {QStringLiteral("CodigoErro"), 0}});
        QCOMPARE(
            describe(DigestQuery::digestAll(*connection, scope, next, nextEnd, nextEnd, &daily)),
            describe(plainDigest(*connection, scope, next, nextEnd, nextEnd)));
    }
    // One installation of the scope, and an installation named twice.
    verifyBatchedEqualsPlain(*connection, {scope.at(1)}, day, dayEnd, dayEnd,
                             dir.filePath(QStringLiteral("day.bin")));
    verifyBatchedEqualsPlain(*connection, {scope.at(2), scope.at(0), scope.at(2)}, day, dayEnd,
                             dayEnd, dir.filePath(QStringLiteral("day.bin")));
}

void TestRoundPasses::cacheRelearnsChangedDays_data()
{
    testsupport::addBackendRows();
}

// Faults caught: a past day taken from the cache after its reads changed in
// the database (reads deleted, a checkpoint removed with its reads while a
// late upload kept the day's count) or after the round's time changed the
// passes; a cache shared by two databases.
void TestRoundPasses::cacheRelearnsChangedDays()
{
    QFETCH(QString, backend);
    const auto db = TestDatabase::create(backend);
    if (!db)
        QSKIP("no PostgreSQL test server");
    db->insert(QStringLiteral("Instalacao"),
               {{QStringLiteral("IdRegInst"), 1},
                {QStringLiteral("NomeInstalacao"), QStringLiteral("Sede")}});
    QList<int> points;
    for (const QString& d : {QStringLiteral("Portão"), QStringLiteral("Cave")})
        points << db->insert(QStringLiteral("RondasPonto"), {{QStringLiteral("ApIdInstalacao"), 1},
                                                             {QStringLiteral("DescLocal"), d}});
    const int geral = db->insert(QStringLiteral("RondaNome"),
                                 {{QStringLiteral("ApIdInstalacao"), 1},
                                  {QStringLiteral("NomeId"), QStringLiteral("Geral")},
                                  {QStringLiteral("Tempo"), 30}});
    for (int p : points)
        db->insert(QStringLiteral("RondaPntValid"), {{QStringLiteral("ApIdInstalacao"), 1},
                                                     {QStringLiteral("ApNomeId"), geral},
                                                     {QStringLiteral("ApPntRonda"), p}});
    const auto read = [&](const QDateTime& t, int point) {
        return db->insert(QStringLiteral("RondasHistorial"),
                          {{QStringLiteral("ApIdInstalacao"), 1},
                           {QStringLiteral("ApRondaNome"), geral},
                           {QStringLiteral("IdRondaPonto"), point},
                           {QStringLiteral("DataPontoLido"), t},
                           {QStringLiteral("CodigoErro"), 0}});
    };
    // Eleven past days with one leg Portão -> Cave of 5 minutes, but on the
    // seventh a read of Telhado (outside the list) comes between the two: ten
    // samples, so the day's leg of 60 s is too fast (below 75 s).
    const int telhado = db->insert(QStringLiteral("RondasPonto"),
                                   {{QStringLiteral("ApIdInstalacao"), 1},
                                    {QStringLiteral("DescLocal"), QStringLiteral("Telhado")}});
    QList<int> firstReads;
    for (int d = 1; d <= 11; ++d) {
        const QDate past = kDay.addDays(-d);
        firstReads << read(QDateTime(past, QTime(9, 0)), points[0]);
        if (d == 7)
            read(QDateTime(past, QTime(9, 2)), telhado);
        read(QDateTime(past, QTime(9, 5)), points[1]);
    }
    read(at(QStringLiteral("10:00:00.000")), points[0]);
    read(at(QStringLiteral("10:01:00.000")), points[1]);

    const auto connection = db->connect();
    const QList<DigestQuery::InstallationRef> scope =
        DigestQuery::scopeInstallations(*connection, false, 1);
    const QDateTime start = at(QStringLiteral("00:00:00.000"));
    const QDateTime end = at(QStringLiteral("23:59:59.099"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TypicalCache cache(dir.filePath(QStringLiteral("typical.bin")));
    const auto tooFast = [&](bool expected) {
        const QList<InstallationResult> batched =
            DigestQuery::digestAll(*connection, scope, start, end, end, &cache);
        QCOMPARE(describe(batched), describe(plainDigest(*connection, scope, start, end, end)));
        QCOMPARE(batched.first().rounds.first().passes.first().legs.first().tooFast, expected);
    };
    // The day before, digested as a whole day, is kept from the window's own
    // reads and is one of the next day's ten samples.
    DigestQuery::digestAll(*connection, scope, start.addDays(-1), end.addDays(-1), end, &cache);
    QVERIFY(cache.find(DigestQuery::databaseKey(*connection), 1, kDay.addDays(-1)));
    tooFast(true);
    QVERIFY(cache.size() >= 10);

    // A read of one past day deleted: nine samples judge nothing.
    db->exec(
        QStringLiteral("Delete from RondasHistorial where IdRegRdHist = %1").arg(firstReads.at(4)));
    tooFast(false);
    // Telhado removed with its reads, and a late upload the same day leaves as
    // many reads as before: the seventh day's leg counts again.
    db->exec(QStringLiteral("Delete from RondasHistorial where IdRondaPonto = %1").arg(telhado));
    db->exec(QStringLiteral("Delete from RondasPonto where IdReRdPnt = %1").arg(telhado));
    read(QDateTime(kDay.addDays(-7), QTime(20, 0)), points[1]);
    tooFast(true);
    // The round's time down to 4 minutes: no past leg of 5 minutes is a leg any more.
    db->exec(QStringLiteral("Update RondaNome Set Tempo = 4 where IdRegRdNome = %1").arg(geral));
    tooFast(false);

    // The same cache on another database with the same ids: nothing shared.
    const auto other = TestDatabase::create(backend);
    QVERIFY(other);
    other->insert(QStringLiteral("Instalacao"),
                  {{QStringLiteral("IdRegInst"), 1},
                   {QStringLiteral("NomeInstalacao"), QStringLiteral("Sede")}});
    const auto otherConnection = other->connect();
    QVERIFY(DigestQuery::databaseKey(*otherConnection) != DigestQuery::databaseKey(*connection));
}

void TestRoundPasses::damagedCacheFileIsIgnored_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("cut"); // bytes of a good file kept, -1: `content` as it is
    QTest::newRow("empty") << QByteArray() << -1;
    QTest::newRow("not ours") << QByteArray("PK\x03\x04 a zip, perhaps") << -1;
    // The magic and version, then four thousand million entries.
    QTest::newRow("huge count") << QByteArray::fromHex("5244544300000003ffffffff") << -1;
    QTest::newRow("cut short") << QByteArray() << 200;
    QTest::newRow("one byte missing") << QByteArray() << -2;
}

// Faults caught: a damaged or foreign cache file crashing the digest, making
// it allocate without bound, or half-read into wrong typical times; a file
// cut short while written.
void TestRoundPasses::damagedCacheFileIsIgnored()
{
    QFETCH(QByteArray, content);
    QFETCH(int, cut);
    const auto db = TestDatabase::sqlite();
    demo::Options options;
    options.reads = 6000;
    options.days = 30;
    options.seed = 3;
    options.end = QDateTime(kDay, QTime(12, 0));
    options.maxPhotos = 0;
    QSqlDatabase raw = db->raw();
    demo::fill(raw, options);
    const auto connection = db->connect();
    const QList<DigestQuery::InstallationRef> scope =
        DigestQuery::scopeInstallations(*connection, true, demo::kGroupId);
    const QDateTime start(kDay.addDays(-1), QTime(0, 0));
    const QDateTime end(kDay.addDays(-1), QTime(23, 59, 59, 99));
    const QStringList plain = describe(plainDigest(*connection, scope, start, end, end));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("typical.bin"));
    if (cut != -1) {
        TypicalCache good(path);
        DigestQuery::digestAll(*connection, scope, start, end, end, &good);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        content = file.readAll();
        QVERIFY(content.size() > 1000);
        content.truncate(cut == -2 ? content.size() - 1 : cut);
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    TypicalCache damaged(path);
    QCOMPARE(describe(DigestQuery::digestAll(*connection, scope, start, end, end, &damaged)),
             plain);
    // Written again whole, and read back by the next run.
    TypicalCache next(path);
    QCOMPARE(describe(DigestQuery::digestAll(*connection, scope, start, end, end, &next)), plain);
    QVERIFY(next.find(DigestQuery::databaseKey(*connection), scope.first().id, kDay.addDays(-2)));
}

QTEST_GUILESS_MAIN(TestRoundPasses)
#include "tst_roundpasses.moc"
