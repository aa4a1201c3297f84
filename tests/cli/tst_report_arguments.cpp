// The command line of `rondas report`: what each report accepts, and the
// message for each way of getting it wrong.
#include "TestSupport.h"

#include "cli/ReportArguments.h"
#include "dates/DateTimeUtil.h"
#include "db/Dialect.h"
#include "reports/chart/ControlChartCounts.h"
#include "reports/WeeklyAnalysis.h"

#include <QTest>

// Tests parseReportArguments and parseReportDateTime as plain functions, with no process or
// database. Each error must be a UsageError whose message names the offending option or text. The
// last pair of tests also checks how the SQLite Dialect binds the parsed times.
class TestReportArguments : public QObject
{
    Q_OBJECT

private slots:
    void accepted();
    void rejected_data();
    void rejected();
    void dateForms_data();
    void dateForms();
    void gapDaysExistInEveryZone_data();
    void gapDaysExistInEveryZone();
};

void TestReportArguments::accepted()
{
    // today is passed in rather than read from the clock, so the results do not depend on the day
    // the test runs. The weekly result keeps it unchanged in w.today.
    const QDate today(2014, 10, 8);
    const ReportArguments w = parseReportArguments(
        {QStringLiteral("weekly"), QStringLiteral("--installation"), QStringLiteral("3"),
         QStringLiteral("--out"), QStringLiteral("/tmp/a.xlsx")},
        today);
    QCOMPARE(w.kind, ReportArguments::Kind::Weekly);
    QCOMPARE(w.installation, 3);
    QCOMPARE(w.today, today);

    // A numeric --problem selects Problem::State and stores the number in stateId (7 here).
    // --point accepts non-ASCII text.
    const ReportArguments r = parseReportArguments(
        {QStringLiteral("reads"), QStringLiteral("--installation"), QStringLiteral("1"),
         QStringLiteral("--from"), QStringLiteral("2014-10-08 08:00:00.000"),
         QStringLiteral("--to"), QStringLiteral("2014-10-08"), QStringLiteral("--problem"),
         QStringLiteral("7"), QStringLiteral("--point"), QStringLiteral("ár"),
         QStringLiteral("--order"), QStringLiteral("point"), QStringLiteral("--desc"),
         QStringLiteral("--out"), QStringLiteral("x.xlsx"), QStringLiteral("--config"),
         QStringLiteral("c.ini")},
        today);
    QCOMPARE(r.problem, ReportArguments::Problem::State);
    QCOMPARE(r.stateId, 7);
    // A date-only --to becomes the last instant of that day. QTime's fourth argument is 99 ms,
    // which is the ".099" seen in bound strings elsewhere.
    QCOMPARE(r.to, QDateTime(QDate(2014, 10, 8), QTime(23, 59, 59, 99)));
    QCOMPARE(r.order, ReportArguments::Order::Point);
    QVERIFY(r.descending);
    QCOMPARE(r.configFile, QStringLiteral("c.ini"));

    const ReportArguments v = parseReportArguments(
        {QStringLiteral("validation"), QStringLiteral("--installation"), QStringLiteral("1"),
         QStringLiteral("--round"), QStringLiteral("4"), QStringLiteral("--from"),
         QStringLiteral("2014-10-08"), QStringLiteral("--to"), QStringLiteral("2014-10-08"),
         QStringLiteral("--mode"), QStringLiteral("first"), QStringLiteral("--out"),
         QStringLiteral("v.xlsx")},
        today);
    // The text "first" maps to Mode::FirstListed. --round is kept as an int.
    QCOMPARE(v.mode, ReportArguments::Mode::FirstListed);
    QCOMPARE(v.round, 4);
    // --help is set even though --installation and --out are missing, so the required-option
    // checks do not run for help.
    QVERIFY(parseReportArguments({QStringLiteral("weekly"), QStringLiteral("--help")}, today).help);

    // The digest: no installation means the whole scope; a date is that whole day.
    const ReportArguments d = parseReportArguments(
        {QStringLiteral("digest"), QStringLiteral("--date"), QStringLiteral("2014-10-08"),
         QStringLiteral("--out"), QStringLiteral("d.xlsx"), QStringLiteral("--html"),
         QStringLiteral("d.html"), QStringLiteral("--fail-on-exceptions")},
        today);
    QCOMPARE(d.kind, ReportArguments::Kind::Digest);
    QCOMPARE(d.installation, 0);
    QCOMPARE(d.from, wallClock(QDate(2014, 10, 8), QTime(0, 0)));
    QCOMPARE(d.to, wallClock(QDate(2014, 10, 8), QTime(23, 59, 59, 99)));
    QCOMPARE(d.html, QStringLiteral("d.html"));
    QVERIFY(d.failOnExceptions);
    // An explicit --from/--to pair may cross midnight (18:00 to 08:00 next day). A given
    // --installation is kept, and failOnExceptions defaults to false when the flag is absent.
    const ReportArguments n = parseReportArguments(
        {QStringLiteral("digest"), QStringLiteral("--installation"), QStringLiteral("2"),
         QStringLiteral("--from"), QStringLiteral("2014-10-07 18:00"), QStringLiteral("--to"),
         QStringLiteral("2014-10-08 08:00"), QStringLiteral("--out"), QStringLiteral("d.xlsx")},
        today);
    QCOMPARE(n.installation, 2);
    QCOMPARE(n.from, wallClock(QDate(2014, 10, 7), QTime(18, 0)));
    QCOMPARE(n.to, wallClock(QDate(2014, 10, 8), QTime(8, 0)));
    QVERIFY(!n.failOnExceptions);
}

void TestReportArguments::rejected_data()
{
    // Each row gives the arguments and a text that the UsageError message must contain, usually
    // the name of the option at fault.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");
    // The weekly base list lacks --installation, so each weekly row either adds one or checks the
    // message about its absence.
    const QStringList weekly = {QStringLiteral("weekly"), QStringLiteral("--out"),
                                QStringLiteral("a.xlsx")};
    const QStringList reads = {QStringLiteral("reads"), QStringLiteral("--installation"),
                               QStringLiteral("1"), QStringLiteral("--out"),
                               QStringLiteral("a.xlsx")};
    // With no arguments at all, the message must still mention "weekly".
    QTest::newRow("no report") << QStringList{} << QStringLiteral("weekly");
    QTest::newRow("unknown report")
        << QStringList{QStringLiteral("monthly")} << QStringLiteral("monthly");
    QTest::newRow("missing installation") << weekly << QStringLiteral("--installation");
    QTest::newRow("installation not a number")
        << (weekly + QStringList{QStringLiteral("--installation"), QStringLiteral("x")})
        << QStringLiteral("--installation");
    // 0 is refused like a non-number: the installation must be positive.
    QTest::newRow("installation zero")
        << (weekly + QStringList{QStringLiteral("--installation"), QStringLiteral("0")})
        << QStringLiteral("--installation");
    // 2147483648 is one past the largest 32-bit int, so the value must be range-checked and not
    // wrap to a negative number.
    QTest::newRow("installation past 32 bits")
        << (weekly + QStringList{QStringLiteral("--installation"), QStringLiteral("2147483648")})
        << QStringLiteral("--installation");
    // An option directly after --installation is not taken as its value, so the message is about
    // --installation missing its value.
    QTest::newRow("missing value")
        << QStringList{QStringLiteral("weekly"), QStringLiteral("--installation"),
                       QStringLiteral("--out"), QStringLiteral("a.xlsx")}
        << QStringLiteral("--installation");
    // 2014-02-30 does not exist, and --today refuses it rather than rolling it over into March.
    QTest::newRow("bad today") << (weekly + QStringList{QStringLiteral("--installation"),
                                                        QStringLiteral("1"),
                                                        QStringLiteral("--today"),
                                                        QStringLiteral("2014-02-30")})
                               << QStringLiteral("--today");
    // --mode belongs to the validation report, and weekly refuses it by name.
    QTest::newRow("option of another report")
        << (weekly + QStringList{QStringLiteral("--installation"), QStringLiteral("1"),
                                 QStringLiteral("--mode"), QStringLiteral("all")})
        << QStringLiteral("--mode");
    // Only an .xlsx output is accepted: a.xls is refused.
    QTest::newRow("out not xlsx") << QStringList{QStringLiteral("weekly"),
                                                 QStringLiteral("--installation"),
                                                 QStringLiteral("1"), QStringLiteral("--out"),
                                                 QStringLiteral("a.xls")}
                                  << QStringLiteral("--out");
    QTest::newRow("reads without from")
        << (reads + QStringList{QStringLiteral("--to"), QStringLiteral("2014-10-08")})
        << QStringLiteral("--from");
    QTest::newRow("bad from") << (reads +
                                  QStringList{QStringLiteral("--from"), QStringLiteral("ontem"),
                                              QStringLiteral("--to"), QStringLiteral("2014-10-08")})
                              << QStringLiteral("--from");
    // from 2014-10-09 with to 2014-10-08: the reversed range is reported against --to.
    QTest::newRow("to before from")
        << (reads + QStringList{QStringLiteral("--from"), QStringLiteral("2014-10-09"),
                                QStringLiteral("--to"), QStringLiteral("2014-10-08")})
        << QStringLiteral("--to");
    QTest::newRow("bad problem")
        << (reads + QStringList{QStringLiteral("--problem"), QStringLiteral("some"),
                                QStringLiteral("--from"), QStringLiteral("2014-10-08"),
                                QStringLiteral("--to"), QStringLiteral("2014-10-08")})
        << QStringLiteral("--problem");
    QTest::newRow("bad order") << (reads +
                                   QStringList{QStringLiteral("--order"), QStringLiteral("name"),
                                               QStringLiteral("--from"),
                                               QStringLiteral("2014-10-08"), QStringLiteral("--to"),
                                               QStringLiteral("2014-10-08")})
                               << QStringLiteral("--order");
    QTest::newRow("validation without round")
        << QStringList{QStringLiteral("validation"), QStringLiteral("--installation"),
                       QStringLiteral("1"),          QStringLiteral("--from"),
                       QStringLiteral("2014-10-08"), QStringLiteral("--to"),
                       QStringLiteral("2014-10-08"), QStringLiteral("--out"),
                       QStringLiteral("v.xlsx")}
        << QStringLiteral("--round");
    const QStringList digest{QStringLiteral("digest"), QStringLiteral("--out"),
                             QStringLiteral("d.xlsx")};
    // A digest needs either --date or a --from/--to pair. With neither, the message points at
    // --date.
    QTest::newRow("digest without period") << digest << QStringLiteral("--date");
    // --date and --to together are refused, and the message names --date.
    QTest::newRow("digest with date and to")
        << (digest + QStringList{QStringLiteral("--date"), QStringLiteral("2014-10-08"),
                                 QStringLiteral("--to"), QStringLiteral("2014-10-08")})
        << QStringLiteral("--date");
    // For a malformed date the message quotes the text itself, 08/10/2014.
    QTest::newRow("digest with a bad date")
        << (digest + QStringList{QStringLiteral("--date"), QStringLiteral("08/10/2014")})
        << QStringLiteral("08/10/2014");
    // --from without --to is reported against --to.
    QTest::newRow("digest with from only")
        << (digest + QStringList{QStringLiteral("--from"), QStringLiteral("2014-10-08")})
        << QStringLiteral("--to");
    // An --html path equal to --out would overwrite the workbook and is refused.
    QTest::newRow("digest html over the workbook")
        << (digest + QStringList{QStringLiteral("--date"), QStringLiteral("2014-10-08"),
                                 QStringLiteral("--html"), QStringLiteral("d.xlsx")})
        << QStringLiteral("--html");
    QTest::newRow("digest takes no round")
        << (digest + QStringList{QStringLiteral("--round"), QStringLiteral("1")})
        << QStringLiteral("--round");
    // A bare word left over after the options is refused, and the message quotes it.
    QTest::newRow("stray argument")
        << (weekly + QStringList{QStringLiteral("--installation"), QStringLiteral("1"),
                                 QStringLiteral("extra")})
        << QStringLiteral("extra");
}

void TestReportArguments::rejected()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    // Any exception other than UsageError escapes the catch and fails the row as an error. A parse
    // that returns normally reaches QFAIL.
    try {
        parseReportArguments(args, QDate(2014, 10, 8));
        QFAIL("accepted bad arguments");
    } catch (const UsageError& e) {
        QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
    }
}

void TestReportArguments::dateForms_data()
{
    // end selects the filling for a date-only text: false gives 00:00, true gives 23:59:59.099. An
    // invalid expected QDateTime means the text must be refused.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("end");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("with ms") << QStringLiteral("2014-10-21 17:42:04.500") << false
                             << QDateTime(QDate(2014, 10, 21), QTime(17, 42, 4, 500));
    QTest::newRow("seconds") << QStringLiteral("2014-10-21 17:42:04") << false
                             << QDateTime(QDate(2014, 10, 21), QTime(17, 42, 4));
    QTest::newRow("day start") << QStringLiteral("2014-10-21") << false
                               << QDateTime(QDate(2014, 10, 21), QTime(0, 0));
    QTest::newRow("day end is .099") << QStringLiteral("2014-10-21") << true
                                     << QDateTime(QDate(2014, 10, 21), QTime(23, 59, 59, 99));
    QTest::newRow("nonsense") << QStringLiteral("21/10/2014") << false << QDateTime();
    // Hours and minutes without seconds are accepted, with seconds 0.
    QTest::newRow("no seconds") << QStringLiteral("2014-10-21 17:42") << false
                                << QDateTime(QDate(2014, 10, 21), QTime(17, 42));
    // QDate reads "-2026" as a year before Christ, and rolls nothing over.
    QTest::newRow("negative year") << QStringLiteral("-2026-01-01") << false << QDateTime();
    // Year 0 and year 10000 both fall outside the accepted four-digit range and are refused.
    QTest::newRow("year 0") << QStringLiteral("0000-01-01") << false << QDateTime();
    QTest::newRow("year 10000") << QStringLiteral("10000-01-01") << false << QDateTime();
    // Out-of-range fields (day 30 of February, month 13, hour 24, minute 60) give an invalid
    // result and are not carried into the next unit.
    QTest::newRow("30 February") << QStringLiteral("2026-02-30") << false << QDateTime();
    QTest::newRow("month 13") << QStringLiteral("2026-13-01 10:00:00") << false << QDateTime();
    QTest::newRow("hour 24") << QStringLiteral("2026-01-01 24:00:00") << false << QDateTime();
    QTest::newRow("minute 60") << QStringLiteral("2026-01-01 10:60") << false << QDateTime();
    // The end-of-day fill on the last accepted day must not step past it into an invalid date.
    QTest::newRow("year 9999 last instant")
        << QStringLiteral("9999-12-31") << true
        << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 99));
}

void TestReportArguments::dateForms()
{
    QFETCH(QString, text);
    QFETCH(bool, end);
    QFETCH(QDateTime, expected);
    QCOMPARE(parseReportDateTime(text, end), expected);
}

void TestReportArguments::gapDaysExistInEveryZone_data()
{
    // Twelve rows in all: each of the four zones combined with each of the three gap cases.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QDate>("lastDay"); // of a weekly analysis whose window holds the gap
    // UTC plus the three zones whose gaps are used, so each gap date is tried both where it is a
    // gap and where it is an ordinary day.
    const QList<QByteArray> zones = {"UTC", "America/Santiago", "America/Sao_Paulo",
                                     "Europe/Lisbon"};
    for (const QByteArray& zone : zones) {
        QTest::addRow("%s, Santiago midnight gap", zone.constData())
            << zone << QStringLiteral("2026-09-06") << QDate(2026, 10, 3);
        QTest::addRow("%s, Sao Paulo midnight gap", zone.constData())
            << zone << QStringLiteral("2018-11-04") << QDate(2018, 12, 1);
        // Here the gap day is lastDay itself, so it is the last of the 28 windows, and from
        // carries a time of 01:30.
        QTest::addRow("%s, Lisbon 01:30 gap", zone.constData())
            << zone << QStringLiteral("2026-03-29 01:30:00") << QDate(2026, 3, 29);
    }
}

// Catches: a day or time inside the local zone's daylight-saving gap refused
// as malformed, or bound as NULL so that the day counts nothing.
void TestReportArguments::gapDaysExistInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, from);
    QFETCH(QDate, lastDay);
    // The rest of the row runs with the named zone as the local zone.
    testsupport::ScopedTimeZone scoped(zone);
    const Dialect sqlite(DriverKind::Sqlite);
    const QDateTime start = parseReportDateTime(from, false);
    QVERIFY(start.isValid());
    // A date-only from is 10 characters and binds as that day at " 00:00:00.000". A from with a
    // time gets only ".000", e.g. "2026-03-29 01:30:00" becomes "2026-03-29 01:30:00.000".
    const QString expected =
        from.size() == 10 ? from + QStringLiteral(" 00:00:00.000") : from + QStringLiteral(".000");
    // The SQLite binding is compared as text, so a gap time that was shifted or made NULL gives a
    // different string.
    QCOMPARE(sqlite.bindValue(start).toString(), expected);
    // today is unused by a reads report. --to is the date part of from, so it covers the gap day
    // itself.
    const ReportArguments a = parseReportArguments(
        {QStringLiteral("reads"), QStringLiteral("--installation"), QStringLiteral("1"),
         QStringLiteral("--from"), from, QStringLiteral("--to"), from.left(10),
         QStringLiteral("--out"), QStringLiteral("/tmp/a.xlsx")},
        QDate(2026, 1, 1));
    QCOMPARE(sqlite.bindValue(a.to).toString(), from.left(10) + QStringLiteral(" 23:59:59.099"));

    // Every one of the 28 days, and of the control chart's 7, starts and ends.
    const reports::DayWindows days = reports::weeklyDayWindows(lastDay);
    QDate day = lastDay.addDays(-27);
    for (const reports::DayWindow& w : days) {
        QCOMPARE(sqlite.bindValue(w.start).toString(),
                 day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000"));
        QCOMPARE(sqlite.bindValue(w.end).toString(),
                 day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59.099"));
        day = day.addDays(1);
    }
    const QDate gap = QDate::fromString(from.left(10), QStringLiteral("yyyy-MM-dd"));
    // Windows ending three days after the gap day. Only their validity is checked, since an
    // invalid start or end would bind as NULL.
    for (const auto& w : controlChartDays(gap.addDays(3), {}))
        QVERIFY(w.start.isValid() && w.end.isValid());
    // A stored time inside the gap reads back as written.
    const QDateTime read = Dialect::toDateTime(from.left(10) + QStringLiteral(" 00:30:00.000"));
    QCOMPARE(sqlite.bindValue(read).toString(), from.left(10) + QStringLiteral(" 00:30:00.000"));
}

QTEST_GUILESS_MAIN(TestReportArguments)
#include "tst_report_arguments.moc"
