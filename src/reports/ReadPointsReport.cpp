#include "reports/ReadPointsReport.h"

#include "common/AppError.h"
#include "db/Dataset.h"
#include "reports/ReportFiles.h"
#include "reports/xlsx/Workbook.h"

namespace reports {

using namespace readpoints;

namespace {

int requireField(const Dataset& reads, const QString& name)
{
    const int index = reads.fieldIndex(name);
    if (index < 0)
        throw AppError(QStringLiteral("A lista de leituras não tem o campo %1.").arg(name));
    return index;
}

} // namespace

int fillReadPointsReport(xlsx::Workbook& book, const QString& installationName,
                         const QDate& reportDate, const Dataset& reads, ReportProgress& progress)
{
    book.setCellValue(InstallationRow, 1, installationName);
    book.setCellValue(DateRow, 1, reportDateText(reportDate));

    const int count = reads.isOpen() ? reads.recordCount() : 0;
    if (count == 0) {
        book.DeleteRows(PatternRow, 1);
        return 0;
    }
    const int timeField = requireField(reads, QStringLiteral("DataPontoLido"));
    const int descriptionField = requireField(reads, QStringLiteral("DescLocal"));
    const int problemField = requireField(reads, QStringLiteral("AuxProblema"));

    // The copies of the pattern row go in at once, after it; those a stop leaves unused
    // are taken out again. The rows are read by index, so the list's current row and its
    // detail display stay as they are.
    book.InsertAndCopyRows(PatternRow, PatternRow, PatternRow + 1, count);
    int written = 0;
    for (int i = 0; i < count; ++i) {
        const int row = PatternRow + 1 + i;
        if (!progress.step([row] { return QString::number(row); }))
            break;
        book.setCellValue(row, TimeColumn,
                          reportDateTimeText(readStamp(reads.value(i, timeField))));
        book.setCellValue(row, DescriptionColumn, reads.value(i, descriptionField).toString());
        book.setCellValue(row, ProblemColumn, reads.value(i, problemField).toString());
        ++written;
    }
    if (written < count)
        book.DeleteRows(PatternRow + 1 + written, count - written);
    book.DeleteRows(PatternRow, 1);
    return written;
}

} // namespace reports
