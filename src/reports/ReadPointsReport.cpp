/*
 * Writes the read-points list into the spreadsheet template. readPointsFilterText builds the
 * filters line that the caller keeps in ReadPointsCover. fillReadPointsReport first writes the
 * cover cells, then adds one copy of the pattern row per read, with a single extra cell format for
 * reads that have no problem. Progress is checked before each row.
 */
#include "reports/ReadPointsReport.h"

#include "common/AppError.h"
#include "db/Dataset.h"
#include "reports/ReportFiles.h"
#include "reports/xlsx/Workbook.h"

#include <QStringList>

namespace reports {

using namespace readpoints;

namespace {

// Looks up a field the report cannot do without and throws AppError naming it when the list lacks
// it.
int requireField(const Dataset& reads, const QString& name)
{
    const int index = reads.fieldIndex(name);
    if (index < 0)
        throw AppError(QStringLiteral("A lista de leituras não tem o campo %1.").arg(name));
    return index;
}

} // namespace

QString readPointsFilterText(const QString& problem, const QString& point, const QString& round)
{
    QStringList parts;
    parts << QStringLiteral("problema: ") +
                 (problem.isEmpty() || problem == u"????" ? QStringLiteral("todos") : problem);
    if (!point.isEmpty())
        parts << QStringLiteral("ponto: «%1»").arg(point);
    if (!round.isEmpty())
        parts << QStringLiteral("rota: ") + round;
    return parts.join(QStringLiteral("; "));
}

int fillReadPointsReport(xlsx::Workbook& book, const QString& installationName,
                         const QDate& reportDate, const Dataset& reads, ReportProgress& progress,
                         const ReadPointsCover& cover)
{
    book.setCellValue(InstallationRow, 1, installationName);
    book.setCellValue(DateRow, 1, reportDateText(reportDate));
    book.setCellValue(PeriodRow, CoverColumn, periodText(cover.from, cover.to));
    book.setCellValue(FiltersRow, CoverColumn, cover.filters);

    // A closed list counts as empty, so its fields are never looked up.
    const int count = reads.isOpen() ? reads.recordCount() : 0;
    if (count == 0) {
        // With no reads, the unused pattern row is removed here, because no BeginRows/EndRows pass
        // runs.
        book.DeleteRows(PatternRow, 1);
        return 0;
    }
    const int timeField = requireField(reads, QStringLiteral("DataPontoLido"));
    const int descriptionField = requireField(reads, QStringLiteral("DescLocal"));
    const int problemField = requireField(reads, QStringLiteral("AuxProblema"));
    // This field is optional: a negative index switches isProblem to comparing the problem text
    // with "OK".
    const int codeField = reads.fieldIndex(QStringLiteral("CodigoErro"));

    // Only problems are red: a read without one takes the pattern's format with the
    // checkpoint column's font colour.
    xlsx::FormatDef okFormat = book.GetCellFormatDef(PatternRow, ProblemColumn);
    okFormat.font.color = book.GetCellFormatDef(PatternRow, DescriptionColumn).font.color;
    // The format is registered once, and its index is reused for every read that has no problem.
    const int okFormatIndex = book.AddFormat(okFormat);
    const auto isProblem = [&](int i) {
        return codeField >= 0 ? reads.value(i, codeField).toInt() != 0
                              : reads.value(i, problemField).toString() != u"OK";
    };

    // The rows are read by index, so the list's current row and its detail display stay
    // as they are. Each row is written out as the next one starts: a stop keeps those
    // written.
    book.BeginRows(PatternRow, PatternRow, PatternRow + 1);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        // The text lambda runs only when progress is shown; the read at index 0 of 250 shows "1 de
        // 250". A false return ends the loop, and the rows already added stay in the book.
        if (!progress.step([i, count] { return progressText(i + 1, count); }))
            break;
        const int row = book.AddRow(PatternRow);
        book.setCellValue(row, TimeColumn,
                          reportDateTimeText(readStamp(reads.value(i, timeField))));
        book.setCellValue(row, DescriptionColumn, reads.value(i, descriptionField).toString());
        book.setCellValue(row, ProblemColumn, reads.value(i, problemField).toString());
        // Problem reads keep the pattern's own format; only reads without a problem are
        // reformatted.
        if (!isProblem(i))
            book.setCellFormat(row, ProblemColumn, okFormatIndex);
        ++written;
    }
    book.EndRows();
    return written;
}

} // namespace reports
