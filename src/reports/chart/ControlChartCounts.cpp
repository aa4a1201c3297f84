#include "reports/chart/ControlChartCounts.h"

#include "dates/GestaoDatas.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Dialect.h"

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
        w.start = QDateTime(date, QTime(0, 0, 0, 0));
        w.end = QDateTime(date, QTime(23, 59, 59, 99));
        w.dayText = dayText ? dayText(sundayFirstWeekday(date)) : QString();
        w.count = 0;
        if (i > 0)
            day.DiaAnterior();
    }
    return days;
}

void countControlChartReads(Dataset& MSGraf, qint32 installationId, DayWindows& days)
{
    for (DayWindow& w : days)
        w.count = 0;
    const Dialect& dialect = MSGraf.connection()->dialect();
    const QString time = QStringLiteral("DataPontoLido");
    const QString day = dialect.dayExpression(time);
    // One statement counts the seven days: the database returns a row per day, and only
    // each day's part up to its window's end counts.
    MSGraf.close();
    MSGraf.clearParams();
    MSGraf.setSql(
        {QStringLiteral("Select ") + day + QStringLiteral(", Count(*) From RondasHistorial Where "),
         QStringLiteral("ApIdInstalacao = :PAR_ID_INST "),
         QStringLiteral("AND DataPontoLido >= :PAR_DT_INI "),
         QStringLiteral("AND DataPontoLido <= :PAR_DT_FIM "),
         QStringLiteral("AND ") + dialect.timeOfDayAtMost(time, days.back().end.time()) + u' ',
         QStringLiteral("Group By ") + day});
    MSGraf.setParam(QStringLiteral("PAR_ID_INST"), int(installationId));
    MSGraf.setParam(QStringLiteral("PAR_DT_INI"), days.front().start);
    MSGraf.setParam(QStringLiteral("PAR_DT_FIM"), days.back().end);
    MSGraf.open();
    const auto closeQuery = qScopeGuard([&] { MSGraf.close(); });
    for (int row = 0; row < MSGraf.recordCount(); ++row) {
        const QDate date = Dialect::dayValue(MSGraf.value(row, 0));
        for (DayWindow& w : days)
            if (w.start.date() == date)
                w.count = MSGraf.value(row, 1).toInt();
    }
}
