#pragma once

#include "reports/ReportProgress.h"

#include <QDate>
#include <QDateTime>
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
// What the list covers, above the column titles: the period in C3, the filters in C4.
inline constexpr int PeriodRow = 3;
inline constexpr int FiltersRow = 4;
inline constexpr int CoverColumn = 3;
} // namespace readpoints

// The period and filters the list was loaded with.
struct ReadPointsCover
{
    QDateTime from;
    QDateTime to;
    QString filters; // readPointsFilterText()
};

// "problema: <> OK; ponto: «Portão»; rota: Noite". `problem` is the problem list's text
// (empty or "????" for every read); an empty point or round is left out.
QString readPointsFilterText(const QString& problem, const QString& point, const QString& round);

// Fills the read-points template with the rows of `reads` (the history list: fields
// DataPontoLido, DescLocal and AuxProblema) in their order. The list's current row does
// not move. The progress text is "n de N", the read being written of all. A stop keeps
// the rows written so far. Returns the number of reads written. Problem rows keep the
// template's red; reads without a problem ("OK") are written in black.
int fillReadPointsReport(xlsx::Workbook& book, const QString& installationName,
                         const QDate& reportDate, const Dataset& reads, ReportProgress& progress,
                         const ReadPointsCover& cover = {});

} // namespace reports
