#pragma once

#include <QDateTime>
#include <QString>

// Read times are the site's wall-clock times, stored with no time zone. They
// are held as UTC-specced QDateTimes so that they never pass through the local
// zone: there a day that starts in a daylight-saving gap has no midnight, and
// a QDateTime built for it would be invalid.
QDateTime wallClock(const QDate& date, const QTime& time);
// The same calendar date and time of day, as a wall-clock value.
QDateTime wallClock(const QDateTime& value);
// "yyyy-MM-dd HH:mm[:ss[.zzz]]" (or with 'T') as a wall-clock value; a date
// outside years 1 to 9999, a day or time that does not exist or anything else
// gives an invalid QDateTime.
QDateTime parseWallClock(const QString& text);

// The calendar date of pData with the time of day (milliseconds included) of
// pHora: joins a date picker and a time picker into one bound.
QDateTime RetornaHDMySQl(const QDateTime& pData, const QDateTime& pHora);

// The one text form of a date-time in the databases that keep them as text
// (SQLite) and of the values bound as text: comparisons between stored and
// bound values only work when both use exactly this form.
inline constexpr char16_t kDbDateTimeFormat[] = u"yyyy-MM-dd HH:mm:ss.zzz";
QString dbDateTimeText(const QDateTime& value);
// Reads the text form back (also accepts the ISO 'T' separator and a missing
// fraction); an unreadable text gives an invalid QDateTime.
QDateTime dbDateTimeFromText(const QString& text);

// The legacy date-time number: days since 1899-12-30, time of day as the
// fraction. Before the epoch the whole part counts days back and the fraction
// still runs forward from midnight (-1.25 is 1899-12-29 06:00).
double toLegacyDays(const QDateTime& value);
QDateTime fromLegacyDays(double days);
