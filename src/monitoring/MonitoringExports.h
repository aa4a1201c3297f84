#pragma once

#include "reports/ValidationReport.h"

class TFGestaoRondas;

// The monitoring window's two exports (BtExpPrinterPntLidos, BtExpPrinterValidacao): what
// the window shows, handed to the report fills as data. Errors reach the caller's handler
// boundary.
void exportReadPoints(TFGestaoRondas& window);
// Before any validation the validation export says so and writes nothing.
void exportValidation(TFGestaoRondas& window);

// What the validation export writes: the result grid's rows as the last validation left
// them (before any, its one blank row) under the name of the round that was validated;
// before any validation, the round list's current round. After a validation it carries
// the summary the window shows.
reports::ValidationExport validationExportOf(const TFGestaoRondas& window);
