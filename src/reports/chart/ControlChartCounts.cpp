#include "reports/chart/ControlChartCounts.h"

#include "dates/DateTimeUtil.h"
#include "dates/GestaoDatas.h"
#include "db/Dataset.h"

#include <QScopeGuard>

namespace {

// 1 = Sunday ... 7 = Saturday, from Qt's 1 = Monday ... 7 = Sunday.
int sundayFirstWeekday(const QDate& date)
{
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
        w.dayText = dayText ? dayText(sundayFirstWeekday(date)) : QString();
        w.count = 0;
        if (i > 0)
            day.DiaAnterior();
    }
    return days;
}

void countControlChartReads(Dataset& MSGraf, qint32 installationId, DayWindows& days)
{
    for (DayWindow& w : days) {
        w.count = 0;
        MSGraf.close();
        MSGraf.clearParams();
        MSGraf.setSql({QStringLiteral("Select Count(*) From RondasHistorial Where "),
                       QStringLiteral("ApIdInstalacao = :PAR_ID_INST "),
                       QStringLiteral("AND DataPontoLido >= :PAR_DT_INI "),
                       QStringLiteral("AND DataPontoLido <= :PAR_DT_FIM ")});
        MSGraf.setParam(QStringLiteral("PAR_ID_INST"), int(installationId));
        MSGraf.setParam(QStringLiteral("PAR_DT_INI"), w.start);
        MSGraf.setParam(QStringLiteral("PAR_DT_FIM"), w.end);
        MSGraf.open();
        const auto closeQuery = qScopeGuard([&] { MSGraf.close(); });
        if (!MSGraf.isEmpty())
            w.count = MSGraf.value(0, 0).toInt();
    }
}
