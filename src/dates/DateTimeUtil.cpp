#include "dates/DateTimeUtil.h"

#include <QTimeZone>

#include <cmath>

namespace {

// 1899-12-30, day 0 of the legacy date-time number.
constexpr qint64 kLegacyEpochJulianDay = 2415019;
constexpr qint64 kMsPerDay = 86400000;

} // namespace

QDateTime RetornaHDMySQl(const QDateTime& pData, const QDateTime& pHora)
{
    QDateTime result = pData;
    result.setTime(pHora.time());
    return result;
}

QString dbDateTimeText(const QDateTime& value)
{
    return value.toString(QString::fromUtf16(kDbDateTimeFormat));
}

QDateTime dbDateTimeFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    QDateTime value = QDateTime::fromString(trimmed, QString::fromUtf16(kDbDateTimeFormat));
    if (value.isValid())
        return value;
    return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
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
    qint64 ms = std::llround(std::fabs(days - whole) * double(kMsPerDay));
    qint64 day = qint64(whole);
    if (ms >= kMsPerDay) { // rounding reached the next midnight, a day later
        ms -= kMsPerDay;
        day += 1;
    }
    return QDateTime(QDate::fromJulianDay(kLegacyEpochJulianDay + day),
                     QTime::fromMSecsSinceStartOfDay(int(ms)));
}
