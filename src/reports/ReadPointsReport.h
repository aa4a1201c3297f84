#pragma once

#include "reports/ReportProgress.h"

#include <QDate>
#include <QString>

class Dataset;

namespace xlsx {
class Workbook;
}

namespace reports {

// The read-points template: row 6 is copied for every read and removed at the end, so
// the reads land from row 6 down with the template's following rows below them.
namespace readpoints {
inline constexpr int InstallationRow = 1;
inline constexpr int DateRow = 3;
inline constexpr int PatternRow = 6;
inline constexpr int TimeColumn = 1;
inline constexpr int DescriptionColumn = 2;
inline constexpr int ProblemColumn = 3;
} // namespace readpoints

// Fills the read-points template with the rows of `reads` (the history list: fields
// DataPontoLido, DescLocal and AuxProblema) in their order. The list's current row does
// not move. The progress text is the spreadsheet row being written, from 7. A stop
// keeps the rows written so far. Returns the number of reads written.
int fillReadPointsReport(xlsx::Workbook& book, const QString& installationName,
                         const QDate& reportDate, const Dataset& reads, ReportProgress& progress);

} // namespace reports
