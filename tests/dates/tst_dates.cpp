/*
 * Qt Test suite that checks the TLocData calendar type, the DateDiff unit counter, the join of a
 * date and a clock, the legacy day number and the database text form. Most checks are data-driven:
 * each foo_data slot declares columns and adds named rows, and QTest then runs foo once per row,
 * reading the row's values through QFETCH. The helpers in the anonymous namespace are shared by
 * every slot. dt turns text into a QDateTime, dmy prints a TLocData for comparison, and
 * invalidDateMessage captures the validation error a call raises.
 */
#include "dates/DateTimeUtil.h"
#include "dates/GestaoDatas.h"

#include <QLocale>
#include <QTest>

namespace {

// Runs f and returns the message of the EDatasInvalidas it throws ("" when none).
template <typename F>
QString invalidDateMessage(F&& f)
{
    // Only EDatasInvalidas is caught, so any other exception escapes to the test. A call that
    // throws nothing falls through to the empty QString, which is what rows expecting success
    // compare against.
    try {
        f();
    } catch (const EDatasInvalidas& e) {
        return e.message();
    }
    return {};
}

// Day and month are zero-padded to two digits while the year is printed as is, e.g. day 8, month
// 10, year 2014 gives "08/10/2014".
QString dmy(const TLocData& d)
{
    return QString::asprintf("%.2d/%.2d/%d", d.FDia, d.FMes, d.FAno);
}

QDateTime dt(const QString& text)
{
    // The format requires milliseconds, so every literal in the file spells out ".zzz"; text that
    // does not match yields an invalid QDateTime.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

// Each *_data slot is paired with the slot of the same name without the suffix, which QTest runs
// once per row; the other slots run once.
class TestDates : public QObject
{
    Q_OBJECT

private slots:
    void nextDay_data();
    void nextDay();
    void previousDay_data();
    void previousDay();
    void invalidDate_data();
    void invalidDate();
    void alterarDataKeepsOldDateOnFailure_data();
    void alterarDataKeepsOldDateOnFailure();
    void stepManyDays_data();
    void stepManyDays();
    void stepAgreesWithCalendar();
    void texts_data();
    void texts();
    void dateDiff_data();
    void dateDiff();
    void dateDiffErrors();
    void joinDateAndTime();
    void legacyDays_data();
    void legacyDays();
    void dbText();
};

// Month and year ends, and each branch of the leap-year rule.
void TestDates::nextDay_data()
{
    QTest::addColumn<int>("ano");
    QTest::addColumn<int>("mes");
    QTest::addColumn<int>("dia");
    QTest::addColumn<QString>("expected");
    // The leap rows cover each branch: 2012 is divisible by 4, 2100 by 100 but not 400 (so no 29
    // Feb), and 2000 by 400.
    QTest::newRow("year end") << 2014 << 12 << 31 << QStringLiteral("01/01/2015");
    QTest::newRow("leap by 4") << 2012 << 2 << 28 << QStringLiteral("29/02/2012");
    QTest::newRow("not leap by 100") << 2100 << 2 << 28 << QStringLiteral("01/03/2100");
    QTest::newRow("leap by 400") << 2000 << 2 << 28 << QStringLiteral("29/02/2000");
    QTest::newRow("29 Feb") << 2012 << 2 << 29 << QStringLiteral("01/03/2012");
    QTest::newRow("30-day month") << 2014 << 4 << 30 << QStringLiteral("01/05/2014");
    QTest::newRow("mid month") << 2014 << 10 << 8 << QStringLiteral("09/10/2014");
}

void TestDates::nextDay()
{
    QFETCH(int, ano);
    QFETCH(int, mes);
    QFETCH(int, dia);
    QFETCH(QString, expected);
    // The constructor validates the fields, so each row must start from a real date before
    // stepping.
    TLocData d(ano, mes, dia);
    d.DiaSeguinte();
    QCOMPARE(dmy(d), expected);
}

// The previous day must take the length of the month it lands in.
void TestDates::previousDay_data()
{
    QTest::addColumn<int>("ano");
    QTest::addColumn<int>("mes");
    QTest::addColumn<int>("dia");
    QTest::addColumn<QString>("expected");
    QTest::newRow("into February") << 2014 << 3 << 1 << QStringLiteral("28/02/2014");
    QTest::newRow("year start") << 2015 << 1 << 1 << QStringLiteral("31/12/2014");
    QTest::newRow("into leap February") << 2000 << 3 << 1 << QStringLiteral("29/02/2000");
    // 1900 is divisible by 100 but not 400, so its February has 28 days, unlike 2000 in the row
    // above.
    QTest::newRow("into 1900 February") << 1900 << 3 << 1 << QStringLiteral("28/02/1900");
    QTest::newRow("into 30-day month") << 2014 << 5 << 1 << QStringLiteral("30/04/2014");
}

void TestDates::previousDay()
{
    QFETCH(int, ano);
    QFETCH(int, mes);
    QFETCH(int, dia);
    QFETCH(QString, expected);
    TLocData d(ano, mes, dia);
    d.DiaAnterior();
    QCOMPARE(dmy(d), expected);
}

// Construction must refuse days and months outside the calendar, with the
// message that names the field.
void TestDates::invalidDate_data()
{
    QTest::addColumn<int>("ano");
    QTest::addColumn<int>("mes");
    QTest::addColumn<int>("dia");
    QTest::addColumn<QString>("message");
    const QString day = QStringLiteral("Dia Inválido...");
    const QString month = QStringLiteral("Mes Inválido...");
    QTest::newRow("29 Feb of common year") << 2014 << 2 << 29 << day;
    QTest::newRow("29 Feb 1900") << 1900 << 2 << 29 << day;
    QTest::newRow("31 April") << 2014 << 4 << 31 << day;
    // A zero is rejected like an overflow. When the month is in range the day message is expected,
    // and when it is not, the month message is expected.
    QTest::newRow("day 0") << 2014 << 1 << 0 << day;
    QTest::newRow("month 13") << 2014 << 13 << 1 << month;
    QTest::newRow("month 0") << 2014 << 0 << 1 << month;
    QTest::newRow("29 Feb 2012 is fine") << 2012 << 2 << 29 << QString();
    // These rows expect no error: year 0 passes the divisible-by-400 test, so 29 Feb of year 0 is
    // valid, and negative years are accepted too.
    QTest::newRow("year 0 is leap") << 0 << 2 << 29 << QString();
    QTest::newRow("negative year") << -44 << 3 << 15 << QString();
}

void TestDates::invalidDate()
{
    QFETCH(int, ano);
    QFETCH(int, mes);
    QFETCH(int, dia);
    QFETCH(QString, message);
    QCOMPARE(invalidDateMessage([&] { TLocData d(ano, mes, dia); }), message);
}

// A failed change must leave the previous date whole, not a mix of the old
// day with the new year or month.
void TestDates::alterarDataKeepsOldDateOnFailure_data()
{
    QTest::addColumn<int>("ano");
    QTest::addColumn<int>("mes");
    QTest::addColumn<int>("dia");
    QTest::addColumn<QString>("message");
    QTest::newRow("bad day") << 2015 << 2 << 30 << QStringLiteral("Dia Inválido...");
    QTest::newRow("bad month") << 2015 << 13 << 1 << QStringLiteral("Mes Inválido...");
    // 2015 is not a leap year, so 29 Feb fails; the date must still read 08/10/2014 afterwards
    // rather than taking 2015 or February.
    QTest::newRow("bad day of new year only")
        << 2015 << 2 << 29 << QStringLiteral("Dia Inválido...");
}

void TestDates::alterarDataKeepsOldDateOnFailure()
{
    QFETCH(int, ano);
    QFETCH(int, mes);
    QFETCH(int, dia);
    QFETCH(QString, message);
    // Every row starts from the same date so the check after the failure can compare against a
    // fixed text.
    TLocData d(2014, 10, 8);
    QCOMPARE(invalidDateMessage([&] { d.AlterarData(ano, mes, dia); }), message);
    QCOMPARE(dmy(d), QStringLiteral("08/10/2014"));

    d.AlterarData(2016, 2, 29); // and a good change still works afterwards
    QCOMPARE(dmy(d), QStringLiteral("29/02/2016"));
}

// Counts of zero or below do nothing; positive counts cross years and leap days.
void TestDates::stepManyDays_data()
{
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plus 0") << true << 0 << QStringLiteral("08/10/2014");
    // A negative count behaves like zero in both directions; it is not treated as a step the other
    // way.
    QTest::newRow("plus -3") << true << -3 << QStringLiteral("08/10/2014");
    QTest::newRow("minus 0") << false << 0 << QStringLiteral("08/10/2014");
    QTest::newRow("minus -3") << false << -3 << QStringLiteral("08/10/2014");
    QTest::newRow("plus a week") << true << 7 << QStringLiteral("15/10/2014");
    QTest::newRow("minus a week") << false << 7 << QStringLiteral("01/10/2014");
    // Worked: 2014-10-08 plus 365 is 2015-10-08, and the remaining 235 days pass 29 Feb 2016 and
    // end on 30 May 2016.
    QTest::newRow("plus over leap day") << true << 600 << QStringLiteral("30/05/2016");
    // 146097 days is exactly 400 Gregorian years, so stepping back keeps day and month; one more
    // day forward gives 09/10/2414.
    QTest::newRow("minus 400 years") << false << 146097 << QStringLiteral("08/10/1614");
    QTest::newRow("plus 400 years and a day") << true << 146098 << QStringLiteral("09/10/2414");
}

void TestDates::stepManyDays()
{
    QFETCH(bool, forward);
    QFETCH(int, count);
    QFETCH(QString, expected);
    TLocData d(2014, 10, 8);
    if (forward)
        d.MaisXDias(count);
    else
        d.MenosXDias(count);
    QCOMPARE(dmy(d), expected);
}

// Large counts take a shortcut; it must land where the calendar does.
void TestDates::stepAgreesWithCalendar()
{
    const QDate start(1987, 12, 31);
    // The counts sit just below, at and above the 400-year length of 146097 days, and the last two
    // span several cycles plus a remainder.
    for (int count : {1, 59, 366, 146096, 146097, 146098, 1000003, 3000000}) {
        TLocData plus(start.year(), start.month(), start.day());
        plus.MaisXDias(count);
        QCOMPARE(QDate(plus.FAno, plus.FMes, plus.FDia), start.addDays(count));
        TLocData minus(start.year(), start.month(), start.day());
        minus.MenosXDias(count);
        // Going back 1000003 or 3000000 days from 1987 passes before year 1, so for those counts
        // only the forward result is compared.
        const QDate back = start.addDays(-count);
        if (back.year() > 0) // QDate skips year 0; TLocData counts it
            QCOMPARE(QDate(minus.FAno, minus.FMes, minus.FDia), back);
    }
}

// The year is padded with blanks, month and day with zeros.
void TestDates::texts_data()
{
    QTest::addColumn<int>("ano");
    QTest::addColumn<int>("mes");
    QTest::addColumn<int>("dia");
    QTest::addColumn<QString>("ymd");
    QTest::addColumn<QString>("dayAndYear");
    QTest::newRow("2014") << 2014 << 10 << 8 << QStringLiteral("2014/10/08")
                          << QStringLiteral("08|2014");
    // Year 999 is padded with one leading blank to four characters, while day 5 and month 1 get
    // leading zeros.
    QTest::newRow("999") << 999 << 1 << 5 << QStringLiteral(" 999/01/05")
                         << QStringLiteral("05| 999");
}

void TestDates::texts()
{
    QFETCH(int, ano);
    QFETCH(int, mes);
    QFETCH(int, dia);
    QFETCH(QString, ymd);
    QFETCH(QString, dayAndYear);
    const TLocData d(ano, mes, dia);
    QCOMPARE(d.AnoMesDiaTxt(), ymd);
    // The month name comes from the system locale, so the expected long text is built at run time
    // rather than fixed.
    const QString month = QLocale::system().monthName(mes, QLocale::LongFormat);
    QVERIFY(!month.isEmpty());
    // The column holds the day and the padded year separated by '|', e.g. "05| 999" expects "05 de
    // <month> de  999".
    const QStringList parts = dayAndYear.split(u'|');
    QCOMPARE(d.DataPorExtenso(),
             parts[0] + QStringLiteral(" de ") + month + QStringLiteral(" de ") + parts[1]);
}

// Each unit counts from the calendar fields and ignores the smaller ones.
void TestDates::dateDiff_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("expected");
    // The rows use codes 1 to 7 for seconds through years. Each unit compares truncated fields, so
    // 08:10:59 to 08:11:00 counts one minute although only one second passes.
    QTest::newRow("minutes across a minute") << 2 << QStringLiteral("2014-10-08 08:10:59.000")
                                             << QStringLiteral("2014-10-08 08:11:00.000") << 1;
    QTest::newRow("minutes ignore seconds") << 2 << QStringLiteral("2014-10-08 08:10:00.000")
                                            << QStringLiteral("2014-10-08 08:10:59.999") << 0;
    QTest::newRow("minutes over days") << 2 << QStringLiteral("2014-10-08 23:50:00.000")
                                       << QStringLiteral("2014-10-09 00:10:00.000") << 20;
    QTest::newRow("minutes backwards") << 2 << QStringLiteral("2014-10-08 08:40:00.000")
                                       << QStringLiteral("2014-10-08 08:10:00.000") << -30;
    QTest::newRow("seconds ignore ms") << 1 << QStringLiteral("2014-10-08 08:10:59.900")
                                       << QStringLiteral("2014-10-08 08:11:00.100") << 1;
    QTest::newRow("seconds over a day") << 1 << QStringLiteral("2014-10-08 00:00:00.000")
                                        << QStringLiteral("2014-10-09 00:00:01.000") << 86401;
    QTest::newRow("hours ignore minutes") << 3 << QStringLiteral("2014-10-08 08:59:00.000")
                                          << QStringLiteral("2014-10-08 09:01:00.000") << 1;
    QTest::newRow("days over midnight") << 4 << QStringLiteral("2014-10-08 23:59:00.000")
                                        << QStringLiteral("2014-10-09 00:01:00.000") << 1;
    // Only 12 hours apart, but crossing midnight counts as one day, also for dates before the
    // legacy epoch.
    QTest::newRow("days before 1899") << 4 << QStringLiteral("1899-12-28 18:00:00.000")
                                      << QStringLiteral("1899-12-29 06:00:00.000") << 1;
    // Weeks truncate toward zero: 13 days is 1 week, 14 is 2, and -13 days is -1.
    QTest::newRow("weeks 13 days") << 5 << QStringLiteral("2014-10-01 00:00:00.000")
                                   << QStringLiteral("2014-10-14 00:00:00.000") << 1;
    QTest::newRow("weeks -13 days") << 5 << QStringLiteral("2014-10-14 00:00:00.000")
                                    << QStringLiteral("2014-10-01 00:00:00.000") << -1;
    QTest::newRow("weeks 14 days") << 5 << QStringLiteral("2014-10-01 00:00:00.000")
                                   << QStringLiteral("2014-10-15 00:00:00.000") << 2;
    QTest::newRow("months ignore days") << 6 << QStringLiteral("2014-01-31 00:00:00.000")
                                        << QStringLiteral("2014-02-01 00:00:00.000") << 1;
    // Worked: November 2013 to February 2015 is (2015 - 2013) × 12 + (2 - 11) = 15 months; the
    // days are ignored.
    QTest::newRow("months over a year") << 6 << QStringLiteral("2013-11-15 00:00:00.000")
                                        << QStringLiteral("2015-02-01 00:00:00.000") << 15;
    QTest::newRow("years ignore months") << 7 << QStringLiteral("2014-12-31 00:00:00.000")
                                         << QStringLiteral("2015-01-01 00:00:00.000") << 1;
}

void TestDates::dateDiff()
{
    QFETCH(int, period);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, expected);
    QCOMPARE(DateDiff(quint16(period), dt(first), dt(second)), expected);
}

// Unknown codes raise their own error; a span too long for 32 bits is refused
// rather than wrapped into a wrong number.
void TestDates::dateDiffErrors()
{
    const QDateTime a = dt(QStringLiteral("2014-10-08 08:00:00.000"));
    // 0, 8 and 65535 lie outside the codes 1 to 7 that the rows above use.
    for (quint16 period : {quint16(0), quint16(8), quint16(65535)}) {
        try {
            DateDiff(period, a, a);
            QFAIL("no error for an unknown period");
        } catch (const EInvalidPeriod& e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid Period Assigned To DateDiff"));
        }
    }
    const QDateTime far = dt(QStringLiteral("2090-01-01 00:00:00.000"));
    // Worked: 27479 days × 1440 = 39,569,760 minutes, less 480 because a starts at 08:00. That
    // fits in qint32, but in seconds it is about 2.37 billion, beyond 2,147,483,647, so the next
    // line expects AppError.
    QCOMPARE(DateDiff(DiffMinutes, a, far),
             qint32(QDate(2014, 10, 8).daysTo(QDate(2090, 1, 1)) * 1440 - 8 * 60));
    QVERIFY_THROWS_EXCEPTION(AppError, DateDiff(DiffSeconds, a, far));
}

// The date of the date picker with the clock of the time picker, to the ms.
void TestDates::joinDateAndTime()
{
    const QDateTime date = dt(QStringLiteral("2014-10-21 03:15:59.123"));
    const QDateTime time = dt(QStringLiteral("1999-01-02 17:42:04.500"));
    // The result takes the date of the first argument and the clock of the second, milliseconds
    // included.
    QCOMPARE(RetornaHDMySQl(date, time), dt(QStringLiteral("2014-10-21 17:42:04.500")));
    // Swapping the arguments swaps which value supplies the date and which supplies the clock.
    QCOMPARE(RetornaHDMySQl(time, date), dt(QStringLiteral("1999-01-02 03:15:59.123")));
}

// The legacy number runs from 1899-12-30; before it the fraction still means
// the time after midnight of the day.
void TestDates::legacyDays_data()
{
    QTest::addColumn<double>("days");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << 0.0 << QStringLiteral("1899-12-30 00:00:00.000");
    QTest::newRow("noon after") << 1.5 << QStringLiteral("1899-12-31 12:00:00.000");
    // The integer part -1 picks 1899-12-29, and the fraction .25 is taken as 6 hours after that
    // midnight rather than counted further back (which would give 12-28 18:00).
    QTest::newRow("before epoch") << -1.25 << QStringLiteral("1899-12-29 06:00:00.000");
    // Worked: 0.7375 day × 24 = 17.7 hours, that is 17:42.
    QTest::newRow("2014") << 41933.7375 << QStringLiteral("2014-10-21 17:42:00.000");
    // 63724500 ms is 17 h (61200000) + 42 min (2520000) + 4.5 s (4500), giving 17:42:04.500.
    QTest::newRow("ms") << 41933.0 + 63724500.0 / 86400000.0
                        << QStringLiteral("2014-10-21 17:42:04.500");
}

void TestDates::legacyDays()
{
    QFETCH(double, days);
    QFETCH(QString, text);
    QCOMPARE(fromLegacyDays(days), dt(text));
    // The reverse conversion is compared with a tolerance because the fraction of a day is not
    // exact in binary floating point.
    QVERIFY(qAbs(toLegacyDays(dt(text)) - days) < 1e-9);
}

// Stored and bound date-times need one text form that keeps the milliseconds.
void TestDates::dbText()
{
    const QDateTime v(QDate(2014, 10, 21), QTime(17, 42, 4, 5));
    // 5 ms is padded to three digits as ".005", so the milliseconds survive the round trip on the
    // next line.
    QCOMPARE(dbDateTimeText(v), QStringLiteral("2014-10-21 17:42:04.005"));
    QCOMPARE(dbDateTimeFromText(dbDateTimeText(v)), v);
    // Text with a 'T' between date and time parses to the same value as the space-separated form.
    QCOMPARE(dbDateTimeFromText(QStringLiteral("2014-10-21T17:42:04.005")), v);
    // Text in another layout gives an invalid value rather than a guessed date.
    QVERIFY(!dbDateTimeFromText(QStringLiteral("21/10/2014")).isValid());
}

QTEST_GUILESS_MAIN(TestDates)
#include "tst_dates.moc"
