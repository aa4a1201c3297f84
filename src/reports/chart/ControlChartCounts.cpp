/*
 * Builds the seven day windows of the control chart and counts each window's reads for one
 * installation. controlChartDays steps back one calendar day at a time through TLocData, filling
 * the array from today at index 6. countControlChartReads then sends all seven windows as one
 * range table in a single statement. Each returned count is filed by its day number, not by the
 * row's position.
 */
#include "reports/chart/ControlChartCounts.h"

#include "dates/DateTimeUtil.h"
#include "dates/GestaoDatas.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Dialect.h"

#include <QList>

#include <QScopeGuard>

namespace {

// 1 = Sunday ... 7 = Saturday, from Qt's 1 = Monday ... 7 = Sunday.
int sundayFirstWeekday(const QDate& date)
{
    // For example, Qt's Monday 1 becomes 2 and Sunday 7 becomes 1.
    return date.dayOfWeek() % 7 + 1;
}

} // namespace

DayWindows controlChartDays(const QDate& today, const WeekdayText& dayText)
{
    DayWindows days;
    TLocData day(today.year(), today.month(), today.day());
    for (int i = 6; i >= 0; --i) {
        const QDate date(day.FAno, day.FMes, day.FDia);
        DayWindow& w = days[std::size_t(i)];
        w.start = wallClock(date, QTime(0, 0, 0, 0));
        w.end = wallClock(date, QTime(23, 59, 59, 99));
        // With no dayText function, every window's text stays empty.
        w.dayText = dayText ? dayText(sundayFirstWeekday(date)) : QString();
        w.count = 0;
        // No step back follows index 0, the oldest day.
        if (i > 0)
            day.DiaAnterior();
    }
    return days;
}

void countControlChartReads(Dataset& MSGraf, qint32 installationId, DayWindows& days)
{
    QList<std::pair<QDateTime, QDateTime>> ranges;
    for (DayWindow& w : days) {
        // Counts are reset first, so a window that gets no matching row keeps 0.
        w.count = 0;
        ranges.append({w.start, w.end});
    }
    // One statement counts the seven windows, each as a range of the (installation,
    // time) index.
    MSGraf.close();
    MSGraf.clearParams();
    MSGraf.setSql({MSGraf.connection()->dialect().rangeTable(ranges),
                   QStringLiteral("Select D.N, (Select Count(*) From RondasHistorial Where "),
                   QStringLiteral("ApIdInstalacao = :PAR_ID_INST "),
                   QStringLiteral("AND DataPontoLido >= D.Ini AND DataPontoLido <= D.Fim) "),
                   QStringLiteral("From D Order By D.N")});
    MSGraf.setParam(QStringLiteral("PAR_ID_INST"), int(installationId));
    MSGraf.open();
    // Closes the dataset whether the loop ends normally or a read throws.
    const auto closeQuery = qScopeGuard([&] { MSGraf.close(); });
    for (int row = 0; row < MSGraf.recordCount(); ++row) {
        const int n = MSGraf.value(row, 0).toInt();
        // A day number outside 0 to 6 is ignored, not written out of bounds.
        if (n >= 0 && n < int(days.size()))
            days[std::size_t(n)].count = MSGraf.value(row, 1).toInt();
    }
}
