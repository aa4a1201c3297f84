#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>

class Dataset;

// One calendar day of the control chart: from 00:00:00.000 to 23:59:59.099
// (the reports' day ends 99 ms after 23:59:59), with its weekday text and the
// number of reads counted in it.
struct DayWindow
{
    QDateTime start;
    QDateTime end;
    QString dayText;
    qint32 count = 0;
};

// Index 6 is today, index 0 six days earlier.
using DayWindows = std::array<DayWindow, 7>;

// Text of a weekday, 1 = Sunday ... 7 = Saturday (the monitoring window's
// day texts).
using WeekdayText = std::function<QString(int weekday)>;

// The seven day windows ending on `today`, stepped back one calendar day at
// a time; counts are 0.
DayWindows controlChartDays(const QDate& today, const WeekdayText& dayText);

// Counts the reads of the installation in each window, every warning code
// included: one statement counting each day on `MSGraf`, whose text is replaced.
// A database error propagates; the windows then hold no counts.
void countControlChartReads(Dataset& MSGraf, qint32 installationId, DayWindows& days);
