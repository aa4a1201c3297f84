#pragma once

#include "reports/ReadPointsReport.h"
#include "reports/ValidationReport.h"

#include <QString>

class Dataset;
class QWidget;
class TFGestaoRondas;

namespace reports {

// The two exports of the monitoring window. Each runs RunTemplateReport from `window`;
// errors reach the caller's handler boundary.

// The reads the history list shows, in its order and with its filters. An empty list
// gets "Não tem registos para reportar..." and no dialog. The list's current read stays
// the current one: the rows are read without moving it.
// `cover` is written above the column titles.
void exportReadPoints(QWidget* window, const QString& installationName, const Dataset& MSHIST,
                      const ReadPointsCover& cover = {});

// The rows of the last validation result.
void exportValidation(QWidget* window, const ValidationExport& result);

// The exports of the monitoring window's buttons BtExpPrinterPntLidos and
// BtExpPrinterValidacao.
// Before any validation the validation export says so and writes nothing.
void exportReadPoints(TFGestaoRondas& window);
void exportValidation(TFGestaoRondas& window);

// What the validation export writes: the result grid's rows as the last validation left
// them (before any, its one blank row) under the name of the round that was validated;
// before any validation, the round list's current round. After a validation it carries
// the summary the window shows.
ValidationExport validationExportOf(const TFGestaoRondas& window);

} // namespace reports
