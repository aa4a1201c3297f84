/*
 * Converts between date-times and the forms they are stored or exchanged in: wall-clock QDateTime
 * values tagged UTC so that no time-zone shift applies, a fixed text form, and the legacy day
 * number counted from 1899-12-30. parseWallClock checks the shape of the text with a regular
 * expression before it builds the date and time, and fromLegacyDays reverses toLegacyDays.
 */
#include "dates/DateTimeUtil.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// 1899-12-30, day 0 of the legacy date-time number.
constexpr qint64 kLegacyEpochJulianDay = 2415019;
constexpr qint64 kMsPerDay = 86400000;

} // namespace

QDateTime wallClock(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime wallClock(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

QDateTime parseWallClock(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const auto number = [&m](int group) { return m.captured(group).toInt(); };
    const int year = number(1);
    // Year 0 passes the four-digit pattern but is refused here, for example 0000-01-01 00:00.
    if (year < 1)
        return {};
    const QDate date(year, number(2), number(3));
    // Fraction digits are cut or padded to milliseconds: .5 becomes 500 and .123456 becomes 123.
    QString fraction = m.captured(7).left(3);
    while (fraction.size() < 3)
        fraction += u'0';
    // A missing seconds group gives an empty capture, which toInt reads as 0.
    const QTime time(number(4), number(5), number(6), fraction.toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return wallClock(date, time);
}

QDateTime RetornaHDMySQl(const QDateTime& pData, const QDateTime& pHora)
{
    return wallClock(pData.date(), pHora.time());
}

QString dbDateTimeText(const QDateTime& value)
{
    return value.toString(QString::fromUtf16(kDbDateTimeFormat));
}

QDateTime dbDateTimeFromText(const QString& text)
{
    return parseWallClock(text);
}

double toLegacyDays(const QDateTime& value)
{
    const qint64 days = value.date().toJulianDay() - kLegacyEpochJulianDay;
    const double fraction = double(value.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Before the epoch the fraction is added to the magnitude: -1.25 is
    // day -1 at 06:00, not day -2 at 18:00.
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

QDateTime fromLegacyDays(double days)
{
    const double whole = std::trunc(days);
    // For -1.25, whole is -1 and ms is 0.25 × 86400000 = 21600000, so the result is 06:00 on day
    // -1, the same reading toLegacyDays gives.
    qint64 ms = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    qint64 day = qint64(whole);
    if (ms >= kMsPerDay) { // rounding reached the next midnight, a day later
        ms -= kMsPerDay;
        day += 1;
    }
    return wallClock(QDate::fromJulianDay(kLegacyEpochJulianDay + day),
                     QTime::fromMSecsSinceStartOfDay(int(ms)));
}
