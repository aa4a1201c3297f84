#include "dates/DateTimeUtil.h"
#include "db/Connection.h"
#include "digest/DigestQuery.h"
#include "digest/RoundPasses.h"

#include "DemoGenerator.h"
#include "TestDatabase.h"

#include <QTest>

using namespace Qt::StringLiterals;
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
    const QTime time = QTime::fromString(t, u"HH:mm:ss.zzz"_s);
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
        out << Read{id++, point, u"P%1"_s.arg(point), at(time), code};
    }
    return out;
}

Round round(qint32 tempo, const QList<qint32>& points)
{
    Round r;
    r.id = 7;
    r.name = u"Ronda Geral"_s;
    r.tempo = tempo;
    for (qint32 p : points)
        r.checkpoints << Checkpoint{p, u"P%1"_s.arg(p)};
    return r;
}

// Passes as "1 1d 2 | 3": checkpoints in read order, "d" after a duplicate.
QString layout(const QList<Pass>& passes)
{
    QStringList out;
    for (const Pass& pass : passes) {
        QStringList ids;
        for (const PassRead& r : pass.reads)
            ids << QString::number(r.read.pointId) + (r.duplicate ? u"d"_s : QString());
        out << ids.join(u' ');
    }
    return out.join(u" | "_s);
}

Typical legSamples(QPair<qint32, qint32> pair, const QList<qint64>& samples)
{
    Typical t;
    t.legs.insert(pair, samples);
    return t;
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
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:01:00.000 1"_s, u"10:02:00.000 2"_s}
        << u"1 1d 2"_s;
    QTest::newRow("61 s is a repeat: new pass")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:01:01.000 1"_s, u"10:02:00.000 2"_s}
        << u"1 | 1 2"_s;
    QTest::newRow("duplicate of a duplicate")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:00:50.000 1"_s, u"10:01:40.000 1"_s}
        << u"1 1d 1d"_s;
    QTest::newRow("repeat after another checkpoint")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:00:20.000 2"_s, u"10:00:40.000 1"_s}
        << u"1 2 | 1"_s;
    QTest::newRow("gap of exactly G joins")
        << 30 << QStringList{u"10:00:00.000 1"_s, u"10:30:00.000 2"_s} << u"1 2"_s;
    QTest::newRow("gap of G + 1 ms opens")
        << 30 << QStringList{u"10:00:00.000 1"_s, u"10:30:00.001 2"_s} << u"1 | 2"_s;
    QTest::newRow("no Tempo: G is 60 minutes, exactly")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"11:00:00.000 2"_s} << u"1 2"_s;
    QTest::newRow("no Tempo: G is 60 minutes, + 1 ms")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"11:00:00.001 2"_s} << u"1 | 2"_s;
    QTest::newRow("gap counted from the last non-duplicate read")
        << 30 << QStringList{u"10:00:00.000 1"_s, u"10:00:30.000 1"_s, u"10:30:00.001 2"_s}
        << u"1 1d | 2"_s;
    QTest::newRow("ties by history id")
        << 0 << QStringList{u"10:00:00.000 2"_s, u"10:00:00.000 1"_s, u"10:00:10.000 3"_s}
        << u"2 1 3"_s;
    QTest::newRow("a pass across midnight")
        << 30 << QStringList{u"23:50:00.000 1"_s, u"+1 00:10:00.000 2"_s} << u"1 2"_s;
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

    const QStringList walk{u"10:00:00.000 1"_s, u"10:01:00.000 2"_s, u"10:02:00.000 3"_s};
    QTest::newRow("complete") << 10 << walk << Typical{} << u"completa"_s;
    QTest::newRow("missed checkpoint")
        << 10 << QStringList{u"10:00:00.000 1"_s, u"10:02:00.000 3"_s} << Typical{}
        << u"incompleta"_s;
    QTest::newRow("incomplete before suspicious")
        << 10 << QStringList{u"10:00:00.000 1"_s, u"10:00:01.000 2"_s, u"10:00:02.000 4"_s}
        << Typical{} << u"incompleta"_s;
    QTest::newRow("suspicious before late")
        << 1
        << QStringList{u"10:00:00.000 1"_s, u"10:00:05.000 2"_s, u"10:00:10.000 3"_s,
                       u"10:01:05.000 4"_s, u"10:02:00.000 5"_s}
        << Typical{} << u"suspeita"_s;
    QTest::newRow("burst at 10.000 s")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:00:05.000 2"_s, u"10:00:10.000 3"_s}
        << Typical{} << u"suspeita"_s;
    QTest::newRow("no burst at 10.001 s")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:00:05.000 2"_s, u"10:00:10.001 3"_s}
        << Typical{} << u"completa"_s;
    QTest::newRow("duplicate skipped in a burst")
        << 0
        << QStringList{u"10:00:00.000 1"_s, u"10:00:03.000 1"_s, u"10:00:05.000 2"_s,
                       u"10:00:10.000 3"_s}
        << Typical{} << u"suspeita"_s;
    // Median 40 s: a quarter is 10 s.
    QTest::newRow("leg at exactly a quarter of the median")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:00:10.000 2"_s, u"10:01:00.000 3"_s}
        << legSamples({1, 2}, repeated(10, 40'000)) << u"completa"_s;
    QTest::newRow("leg 1 ms under a quarter of the median")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:00:09.999 2"_s, u"10:01:00.000 3"_s}
        << legSamples({1, 2}, repeated(10, 40'000)) << u"suspeita"_s;
    QTest::newRow("9 samples: not judged")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:00:09.999 2"_s, u"10:01:00.000 3"_s}
        << legSamples({1, 2}, repeated(9, 40'000)) << u"completa"_s;
    QTest::newRow("other direction has no samples")
        << 0 << QStringList{u"10:00:00.000 2"_s, u"10:00:01.000 1"_s, u"10:01:00.000 3"_s}
        << legSamples({1, 2}, repeated(10, 40'000)) << u"completa"_s;
    // Even count: median 40.5 s, a quarter 10.125 s.
    QTest::newRow("even samples: median between the middle two, at the quarter")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:00:10.125 2"_s, u"10:01:00.000 3"_s}
        << legSamples({1, 2}, repeated(5, 40'000) + repeated(5, 41'000)) << u"completa"_s;
    QTest::newRow("even samples: median between the middle two, under the quarter")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:00:10.124 2"_s, u"10:01:00.000 3"_s}
        << legSamples({1, 2}, repeated(5, 40'000) + repeated(5, 41'000)) << u"suspeita"_s;
    QTest::newRow("late: 11 whole minutes over 10")
        << 10 << QStringList{u"10:00:59.000 1"_s, u"10:05:00.000 2"_s, u"10:11:00.000 3"_s}
        << Typical{} << u"demorada"_s;
    QTest::newRow("not late: seconds ignored")
        << 10 << QStringList{u"10:00:00.000 1"_s, u"10:05:00.000 2"_s, u"10:10:59.999 3"_s}
        << Typical{} << u"completa"_s;
    QTest::newRow("no Tempo: never late")
        << 0 << QStringList{u"10:00:00.000 1"_s, u"10:40:00.000 2"_s, u"11:20:00.000 3"_s}
        << Typical{} << u"completa"_s;
}

void TestRoundPasses::status()
{
    QFETCH(int, tempo);
    QFETCH(QStringList, readList);
    QFETCH(Typical, typical);
    QFETCH(QString, expected);
    const RoundResult r = judge(round(tempo, {1, 2, 3}), reads(readList), at(u"00:00:00.000"_s),
                                at(u"23:59:59.099"_s), typical, {});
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
        << u"11:00:00.000"_s << QString() << 10
        << QStringList{u"08:00:00.000"_s, u"09:30:00.000"_s, u"11:00:00.000"_s} << QStringList{};
    QTest::newRow("1 ms above between passes")
        << u"11:00:00.000"_s << QString() << 10
        << QStringList{u"08:00:00.000"_s, u"09:30:00.001"_s, u"11:00:00.000"_s}
        << QStringList{u"sem ronda entre 08:00 e 09:30"_s};
    QTest::newRow("at the window's start")
        << u"11:00:00.000"_s << QString() << 10 << QStringList{u"09:30:00.001"_s, u"11:00:00.000"_s}
        << QStringList{u"sem ronda entre 08:00 e 09:30"_s};
    QTest::newRow("at the window's end")
        << u"11:00:00.000"_s << QString() << 10 << QStringList{u"08:00:00.000"_s, u"09:29:59.999"_s}
        << QStringList{u"sem ronda entre 09:29 e 11:00"_s};
    QTest::newRow("window ending in the future: up to now, within")
        << u"23:59:59.099"_s << u"10:30:00.000"_s << 10
        << QStringList{u"08:00:00.000"_s, u"09:00:00.000"_s} << QStringList{};
    QTest::newRow("window ending in the future: up to now, beyond")
        << u"23:59:59.099"_s << u"10:30:00.001"_s << 10
        << QStringList{u"08:00:00.000"_s, u"09:00:00.000"_s}
        << QStringList{u"sem ronda entre 09:00 e 10:30"_s};
    QTest::newRow("no pass: the whole window")
        << u"11:00:00.000"_s << QString() << 10 << QStringList{}
        << QStringList{u"sem ronda entre 08:00 e 11:00"_s};
    QTest::newRow("9 samples: not judged")
        << u"11:00:00.000"_s << QString() << 9 << QStringList{} << QStringList{};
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
        readList << s + u" 1"_s; // one checkpoint: every read is a pass of its own
    Typical typical;
    typical.intervals = repeated(samples, 3'600'000);
    const RoundResult r =
        judge(round(0, {1}), reads(readList), at(u"08:00:00.000"_s), at(windowEnd), typical,
              now.isEmpty() ? at(u"+1 00:00:00.000"_s) : at(now));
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
    const RoundResult empty = judge(round(0, {}), reads({u"10:00:00.000 1"_s}),
                                    at(u"00:00:00.000"_s), at(u"23:59:59.099"_s), Typical{}, {});
    QVERIFY(empty.noCheckpoints);
    QVERIFY(!empty.notWalked);
    QVERIFY(empty.passes.isEmpty());
    QCOMPARE(empty.exceptionCount(), 0);

    const RoundResult notWalked =
        judge(round(0, {1, 2}), {}, at(u"00:00:00.000"_s), at(u"23:59:59.099"_s), Typical{}, {});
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
              reads({u"10:00:00.000 1"_s, u"10:00:20.000 1 5"_s, u"10:01:00.000 9 4"_s,
                     u"10:02:30.500 2"_s}),
              at(u"00:00:00.000"_s), at(u"23:59:59.099"_s), Typical{}, {},
              [](qint32 code) { return code == 4 ? u"Porta <aberta>"_s : QString(); });
    QCOMPARE(r.passes.size(), 1);
    const Pass& p = r.passes.first();
    QCOMPARE(p.reads.size(), 4);
    QVERIFY(p.reads.at(1).duplicate);
    QVERIFY(p.reads.at(2).outsideList);
    QCOMPARE(p.readCheckpoints, (QStringList{u"P1"_s, u"P2"_s}));
    QCOMPARE(p.missedCheckpoints, QStringList{u"P3"_s});
    QCOMPARE(p.outsideCheckpoints, QStringList{u"P9"_s});
    QCOMPARE(p.problems, QStringList{u"P9 (Porta <aberta>)"_s});
    QCOMPARE(p.legs.size(), 2);
    QCOMPARE(p.legs.at(0).fromPoint, 1);
    QCOMPARE(p.legs.at(0).toPoint, 9);
    QCOMPARE(p.legs.at(0).milliseconds, 60'000);
    QCOMPARE(p.legs.at(1).milliseconds, 90'500);
    QCOMPARE(p.start, at(u"10:00:00.000"_s));
    QCOMPARE(p.end, at(u"10:02:30.500"_s));
    QCOMPARE(p.minutes, 2);
    QCOMPARE(p.durationText(), u"00h : 02m"_s);
    QCOMPARE(p.status, Status::Incomplete);
    QCOMPARE(r.round.name, u"Ronda Geral"_s);
}

// Faults caught: history days taken from the window's end day, or ending
// at midnight instead of 23:59:59.099.
void TestRoundPasses::historyWindows()
{
    const auto days = historyDays(at(u"22:00:00.000"_s)); // a window crossing midnight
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
          buildPasses(r, reads({u"08:00:00.000 1"_s, u"08:00:30.000 2"_s, u"09:00:00.000 1"_s})));
    learn(t, buildPasses(r, reads({u"+1 08:00:00.000 1"_s, u"+1 10:00:00.000 1"_s})));
    QCOMPARE(t.intervals, (QList<qint64>{3'600'000, 7'200'000}));
    QCOMPARE(t.legs.value({1, 2}), QList<qint64>{30'000});
    QCOMPARE(t.legs.size(), 1);
    QCOMPARE(twiceMedian({5, 1, 3}), 6);
    QCOMPARE(twiceMedian({4, 1, 3, 2}), 5);
}

void TestRoundPasses::queryOnDatabase_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << u"sqlite"_s;
    QTest::newRow("pg") << u"pg"_s;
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
    db->insert(u"Instalacao"_s, {{u"IdRegInst"_s, 1}, {u"NomeInstalacao"_s, u"Sede"_s}});
    db->insert(u"Instalacao"_s, {{u"IdRegInst"_s, 2}, {u"NomeInstalacao"_s, u"Armazém"_s}});
    db->insert(u"RondasEstado"_s, {{u"ApIdInstalacao"_s, 1}, {u"Avisos"_s, u"Porta aberta"_s}});
    const int state = db->exec(u"Select Max(IdRegRdEst) From RondasEstado"_s).toInt();
    QList<int> points;
    for (const QString& d : {u"Portão"_s, u"Cave"_s, u"Telhado"_s})
        points << db->insert(u"RondasPonto"_s, {{u"ApIdInstalacao"_s, 1}, {u"DescLocal"_s, d}});
    const int geral = db->insert(
        u"RondaNome"_s, {{u"ApIdInstalacao"_s, 1}, {u"NomeId"_s, u"Geral"_s}, {u"Tempo"_s, 30}});
    const int vazia = db->insert(
        u"RondaNome"_s, {{u"ApIdInstalacao"_s, 1}, {u"NomeId"_s, u"Vazia"_s}, {u"Tempo"_s, 0}});
    const int other = db->insert(
        u"RondaNome"_s, {{u"ApIdInstalacao"_s, 2}, {u"NomeId"_s, u"Outra"_s}, {u"Tempo"_s, 0}});
    for (int p : {points[2], points[0], points[1]})
        db->insert(u"RondaPntValid"_s,
                   {{u"ApIdInstalacao"_s, 1}, {u"ApNomeId"_s, geral}, {u"ApPntRonda"_s, p}});
    const auto read = [&](int inst, int roundId, int point, const QDateTime& t, int code = 0) {
        db->insert(u"RondasHistorial"_s, {{u"ApIdInstalacao"_s, inst},
                                          {u"ApRondaNome"_s, roundId},
                                          {u"IdRondaPonto"_s, point},
                                          {u"DataPontoLido"_s, t},
                                          {u"CodigoErro"_s, code}});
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
    read(1, geral, points[2], at(u"10:00:00.000"_s));
    read(1, geral, points[0], at(u"10:00:30.000"_s), state);
    read(1, geral, points[1], at(u"10:00:39.999"_s));
    read(2, other, points[0], at(u"10:00:31.000"_s));
    read(1, other, points[1], at(u"10:00:32.000"_s));
    // After the day's end, 23:59:59.099: outside the window.
    read(1, geral, points[2], at(u"23:59:59.100"_s));

    const auto connection = db->connect();
    const QList<DigestQuery::InstallationRef> scope =
        DigestQuery::scopeInstallations(*connection, false, 1);
    QCOMPARE(scope.size(), 1);
    QCOMPARE(scope.first().name, u"Sede"_s);
    const InstallationResult r =
        DigestQuery::digest(*connection, scope.first(), at(u"00:00:00.000"_s),
                            at(u"23:59:59.099"_s), at(u"+1 08:00:00.000"_s));
    QCOMPARE(r.rounds.size(), 2);
    const RoundResult& g = r.rounds.at(0);
    QCOMPARE(g.round.id, geral);
    QCOMPARE(g.round.checkpoints.size(), 3);
    QCOMPARE(g.round.checkpoints.first().description, u"Telhado"_s);
    QCOMPARE(g.passes.size(), 1);
    const Pass& p = g.passes.first();
    QCOMPARE(p.reads.size(), 3);
    QCOMPARE(p.legs.at(1).milliseconds, 9'999);
    QVERIFY(p.legs.at(1).tooFast);
    QCOMPARE(p.status, Status::Suspicious);
    QCOMPARE(p.problems, QStringList{u"Portão (Porta aberta)"_s});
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
                seen << round.round.name + u": "_s + statusText(p.status);
            if (round.notWalked)
                seen << round.round.name + u": não realizada"_s;
            if (!round.unpatrolled.isEmpty())
                seen << round.round.name + u": sem ronda"_s;
        }
    }
    for (const QString& expected :
         {u"Ronda Geral: completa"_s, u"Ronda Geral: incompleta"_s, u"Ronda Geral: suspeita"_s,
          u"Ronda Geral: demorada"_s, u"Ronda Geral: sem ronda"_s,
          u"Ronda Interior: não realizada"_s})
        QVERIFY2(seen.contains(expected), qPrintable(expected));
}

QTEST_GUILESS_MAIN(TestRoundPasses)
#include "tst_roundpasses.moc"
