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

// The one statement of the analysis: the reads of each day window of `days` (from
// 00:00:00.000 to 23:59:59.099) counted by warning code, every day one range of the
// (installation, time, code) index read once, in no particular order. SQLite and
// PostgreSQL give a row per day: its number from 0 and the text "all withoutProblem code
// code ...", the day's reads, those with :PAR_CODERR, and the code of each read with a
// code other than 0 (SQLite has no lateral join and sorts every read it groups; a group
// per code costs PostgreSQL more than the list). SQL Server gives a row per day and
// code: the day's number, the code (NULL for reads without one) and the count.
QStringList weeklyCountSql(const Dialect& dialect, const DayWindows& days);

struct WeeklyRequest
{
    qint32 installationId = 0;
    QString installationName;
    QDate lastDay;    // the last of the 28 days (today)
    QDate reportDate; // the date the report carries
};

// Counts the reads of the 28 days on `connection` in one statement (each day counted in
// the database) and fills the weekly analysis template in three passes over the counts:
// reads without a problem per day, all reads per day, problem reads per day and state.
// The template then holds day counts and percentages, weekend days in bold blue, one row
// per state with a note, the state counts per day. A stop ends the current pass after the
// days already taken, skips the passes after it, and writes what was taken. Database
// errors throw DbError.
WeeklyCounts fillWeeklyAnalysis(xlsx::Workbook& book, Connection& connection,
                                const WeeklyStates& states, const WeeklyRequest& request,
                                ReportProgress& progress);

} // namespace reports
