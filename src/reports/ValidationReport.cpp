/*
 * Fills the validation template. The date, installation and round cells are written first, then
 * the summary cells only when a summary is present. After that, one copied pattern row is added
 * per result row, holding its time, description and warning. validationPattern picks which of the
 * three pattern rows a status copies, and the row copies all happen between BeginRows and EndRows.
 */
#include "reports/ValidationReport.h"

#include "reports/ReportFiles.h"
#include "reports/xlsx/Workbook.h"

namespace reports {

using namespace validation;

int validationPattern(const QString& status)
{
    bool ok = false;
    // Trimming lets " 2 " choose pattern 2, while text that is no number, such as "abc", fails the
    // conversion and falls back to 0. A number out of range, such as "5" or "-1", also gives 0.
    const int code = status.trimmed().toInt(&ok);
    // Only the three patterns exist; an unknown code must not copy a row of the template
    // that is no pattern.
    return ok && code >= 0 && code < PatternCount ? code : 0;
}

int fillValidationReport(xlsx::Workbook& book, const ValidationExport& result,
                         const QDate& reportDate, ReportProgress& progress)
{
    book.setCellValue(DateRow, DateColumn, reportDateText(reportDate));
    book.setCellValue(InstallationRow, 1, result.installationName);
    book.setCellValue(RoundRow, 1, result.roundName);
    if (result.summary) {
        const ValidationSummary& sum = *result.summary;
        book.setCellValue(PeriodRow, SummaryColumn, periodText(sum.periodStart, sum.periodEnd));
        book.setCellValue(RoundStartRow, SummaryColumn, sum.roundStart);
        book.setCellValue(RoundEndRow, SummaryColumn, sum.roundEnd);
        book.setCellValue(DurationRow, SummaryColumn, sum.duration);
        book.setCellValue(CheckpointCountRow, SummaryColumn, qint64(sum.checkpointCount));
        book.setCellValue(ValidCountRow, SummaryColumn, qint64(sum.validCount));
    }

    int written = 0;
    // Declares the pattern rows 49 to 51 and the first result row 53 before any AddRow. EndRows is
    // reached after a stop as well as after the last row.
    book.BeginRows(FirstPatternRow, FirstPatternRow + PatternCount - 1, FirstResultRow);
    for (const ValidationRow& line : result.rows) {
        // written is captured by value, so the text names the row about to be written from 1: the
        // third of ten rows shows progressText(3, 10).
        if (!progress.step(
                [written, &result] { return progressText(written + 1, result.rows.size()); }))
            break;
        // A status of "2" copies row 51. AddRow gives the row the copy landed on, and the cells
        // are written there.
        const int row = book.AddRow(FirstPatternRow + validationPattern(line.status));
        book.setCellValue(row, TimeColumn, line.time);
        book.setCellValue(row, DescriptionColumn, line.description);
        book.setCellValue(row, WarningColumn, line.warning);
        ++written;
    }
    book.EndRows();
    return written;
}

} // namespace reports
