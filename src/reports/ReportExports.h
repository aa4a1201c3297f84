#pragma once

#include "reports/ValidationReport.h"

#include <QString>

class Dataset;
class QWidget;

namespace reports {

// The two exports of the monitoring window. Each runs RunTemplateReport from `window`;
// errors reach the caller's handler boundary.

// The reads the history list shows, in its order and with its filters. An empty list
// gets "Não tem registos para reportar..." and no dialog. The list's current read stays
// the current one: the rows are read without moving it.
void exportReadPoints(QWidget* window, const QString& installationName, const Dataset& MSHIST);

// The rows of the last validation result.
void exportValidation(QWidget* window, const ValidationExport& result);

} // namespace reports
