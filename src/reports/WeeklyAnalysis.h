#pragma once

#include "reports/ReportProgress.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class Connection;
class Dataset;
class Dialect;

namespace xlsx {
class Workbook;
}

namespace reports {

// The weekly analysis template. Day d (1 to 28) fills column d + 2 of rows 54 to 57 and
// column d + 3 of row 99 and of the state rows; row 100 is the pattern of a state row,
// copied once per state and removed at the end.
namespace weekly {
inline constexpr int InstallationRow = 8;
inline constexpr int DateRow = 45;
inline constexpr int DateColumn = 24;
inline constexpr int TitleRow = 51;
inline constexpr int NoProblemRow = 52;
inline constexpr int TextColumn = 2;
inline constexpr int LetterRow = 54;
inline constexpr int AllReadsRow = 55;
inline constexpr int NoProblemReadsRow = 56;
inline constexpr int PercentRow = 57;
inline constexpr int DayColumnOffset = 2;
inline constexpr int StateLetterRow = 99;
inline constexpr int StatePatternRow = 100;
inline constexpr int StateDayColumnOffset = 3;
inline constexpr int DayCount = 28;
inline constexpr int MaxStates = 50;
inline constexpr int EntryCount = MaxStates + 1;
// The day window ends 99 ms after 23:59:59: a read in the last second's rest is in no day.
inline constexpr int DayEndMsecs = ((23 * 60 + 59) * 60 + 59) * 1000 + 99;
} // namespace weekly

inline constexpr char16_t kNoProblemText[] = u"SEM PROBLEMAS - OK";

// Entry of cArrayAvisos: a warning state's identifier and text.
struct WarningEntry
{
    qint32 id = 0;
    QString text = QString::fromUtf16(kNoProblemText);
};

// The warning states of the analysis: entry 0 stands for reads without a problem,
// entries 1 to cTotalEstados are the installation's active states by identifier (at
// most 50), the rest keep entry 0's values.
struct WeeklyStates
{
    std::array<WarningEntry, weekly::EntryCount> cArrayAvisos{};
    int cTotalEstados = 0;
};

// Loads the active warning states of the installation through MSEst.
WeeklyStates loadWeeklyStates(Dataset& MSEst, qint32 installationId);

// cDiasSemanaTxt: weekday letters, 1 = Sunday to 7 = Saturday.
QString weekdayLetter(const QDate& date);

// One calendar day of the analysis.
struct DayWindow
{
    QDateTime start; // 00:00:00.000
    QDateTime end;   // 23:59:59.099
    QString letter;
    bool weekend = false;
    qint32 noProblemCount = 0;
    qint32 allCount = 0;
};
using DayWindows = std::array<DayWindow, weekly::DayCount>;

// The 28 days that end with `lastDay`, oldest first.
DayWindows weeklyDayWindows(const QDate& lastDay);
// "Nº DE OCORRÊNCIAS ENTRE AS DATAS DE dd.mm.yyyy E dd.mm.yyyy"
QString weeklyTitle(const DayWindows& days);
// Share of reads without a problem, 0 to 100: the quotient and the product by 100 each
// rounded to a 64-bit significand (extended precision), the result to the nearest
// integer with halves to even; 0 when there are no reads.
int noProblemPercentage(qint32 noProblem, qint32 all);

struct WeeklyCounts
{
    DayWindows days;
    // Reads per day window (0-27) and state entry (1-50).
    std::vector<quint32> stateDayCounts =
        std::vector<quint32>(weekly::DayCount * weekly::EntryCount, 0);
    quint32 stateDayCount(int day, int entry) const
    {
        return stateDayCounts[size_t(day * weekly::EntryCount + entry)];
    }
    quint32& stateDayCount(int day, int entry)
    {
        return stateDayCounts[size_t(day * weekly::EntryCount + entry)];
    }
};

// The three statements of the analysis, one fragment per line, each counting in the
// database per day window of `days` (from 00:00:00.000 to 23:59:59.099): reads without a
// problem and all reads (a row per day: its number from 0 and the count), and problem
// reads per day (its date) and warning code. Rows come oldest day first.
QStringList weeklyNoProblemSql(const Dialect& dialect, const DayWindows& days);
QStringList weeklyAllReadsSql(const Dialect& dialect, const DayWindows& days);
QStringList weeklyProblemReadsSql(const Dialect& dialect, const DayWindows& days);

struct WeeklyRequest
{
    qint32 installationId = 0;
    QString installationName;
    QDate lastDay;    // the last of the 28 days (today)
    QDate reportDate; // the date the report carries
};

// Counts the reads of the 28 days in three passes on `connection` (each a statement that
// counts per day in the database, so the client receives rows per day, not per read) and
// fills the weekly analysis template: day counts and percentages, weekend days in bold
// blue, one row per state with a note, the state counts per day. A stop ends the current
// pass after the days already counted, skips the passes after it, and writes what was
// counted. Database errors throw DbError.
WeeklyCounts fillWeeklyAnalysis(xlsx::Workbook& book, Connection& connection,
                                const WeeklyStates& states, const WeeklyRequest& request,
                                ReportProgress& progress);

} // namespace reports
