#pragma once

#include "reports/ReadPointsReport.h"
#include "reports/ValidationReport.h"

#include <QString>

class Dataset;
class QWidget;
class Clock;

namespace reports {

// The two exports of the monitoring window. Each runs RunTemplateReport from `window`;
// errors reach the caller's handler boundary.

// The reads the history list shows, in its order and with its filters. An empty list
// gets "Não tem registos para reportar..." and no dialog. The list's current read stays
// the current one: the rows are read without moving it.
// `cover` is written above the column titles.
void exportReadPoints(QWidget* window, const Clock& clock, const QString& installationName,
                      const Dataset& MSHIST, const ReadPointsCover& cover = {});

// The rows of the last validation result.
void exportValidation(QWidget* window, const Clock& clock, const ValidationExport& result);

} // namespace reports
