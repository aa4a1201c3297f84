#pragma once

#include "reports/ReportProgress.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace xlsx {
class Workbook;
}

namespace reports {

// The validation template: rows 49, 50 and 51 are the patterns of a checkpoint not read,
// read without a problem and read with a problem; each result row is a copy of one of
// them, and all three are removed at the end.
namespace validation {
inline constexpr int InstallationRow = 8;
inline constexpr int DateRow = 45;
inline constexpr int DateColumn = 24;
inline constexpr int RoundRow = 47;
inline constexpr int FirstPatternRow = 49;
inline constexpr int PatternCount = 3;
inline constexpr int FirstResultRow = 53;
inline constexpr int TimeColumn = 4;
inline constexpr int DescriptionColumn = 10;
inline constexpr int WarningColumn = 22;
// The summary, above the data: one labelled value per row, the value in column I.
inline constexpr int PeriodRow = 36;
inline constexpr int RoundStartRow = 37;
inline constexpr int RoundEndRow = 38;
inline constexpr int DurationRow = 39;
inline constexpr int CheckpointCountRow = 40;
inline constexpr int ValidCountRow = 41;
inline constexpr int SummaryColumn = 9;
} // namespace validation

// One row of the validation result grid, as its cells read.
struct ValidationRow
{
    QString time;        // "dd.mm.yy hh:mm:ss" or "--.--.-- --:--:--"
    QString description; // the checkpoint's DescLocal
    QString warning;     // warning text of a problem read, else empty
    QString status;      // "0" not read, "1" read, "2" read with a problem
};

// What the validation covered and found, as the window shows it.
struct ValidationSummary
{
    QDateTime periodStart; // the time window validated
    QDateTime periodEnd;
    QString roundStart; // "dd.mm.yy hh:mm:ss"
    QString roundEnd;
    QString duration; // "hhh : mmm" or "--:--"
    int checkpointCount = 0;
    int validCount = 0;
};

struct ValidationExport
{
    QString installationName;
    QString roundName; // the round that was validated
    QList<ValidationRow> rows;
    // Written into the summary cells when present.
    std::optional<ValidationSummary> summary = std::nullopt;
};

// Pattern (0, 1 or 2) of a status text: anything but "1" and "2" is a checkpoint not read.
int validationPattern(const QString& status);

// Fills the validation template with the result rows in their order. The progress text
// is the grid row, from 1. A stop keeps the rows written so far. Returns the number of
// rows written.
int fillValidationReport(xlsx::Workbook& book, const ValidationExport& result,
                         const QDate& reportDate, ReportProgress& progress);

} // namespace reports
