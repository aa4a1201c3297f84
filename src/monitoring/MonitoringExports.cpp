/*
 * Turns what the monitoring window shows into report data and hands it to the report exports. The
 * read-points export passes the installation label, the history dataset and the window's history
 * cover. For the validation export, validationExportOf gathers data from the window's last
 * validation and its result grid. exportValidation stops with a message before any validation has
 * run, so the grid's placeholder row is never written.
 */
#include "monitoring/MonitoringExports.h"

#include "db/Dataset.h"
#include "monitoring/TFGestaoRondas.h"
#include "monitoring/ValidationGrid.h"
#include "reports/ReportExports.h"
#include "session/Session.h"
#include "widgets/dialogs/Dialogs.h"

#include <QLabel>

void exportReadPoints(TFGestaoRondas& window)
{
    reports::exportReadPoints(&window, window.session().clock(), window.LbInstalacao->text(),
                              *window.MSHIST, window.historyCover());
}

reports::ValidationExport validationExportOf(const TFGestaoRondas& window)
{
    reports::ValidationExport result;
    result.installationName = window.LbInstalacao->text();
    // The grid belongs to the round that was validated, wherever the round list has
    // moved since.
    if (window.lastValidatedRoundId() != 0)
        result.roundName = window.lastValidatedRoundName();
    else if (window.MSQNomeRonda->isOpen() && !window.MSQNomeRonda->isEmpty())
        result.roundName = window.MSQNomeRonda->asString(QStringLiteral("NomeId"));
    // The summary is set only after a validation has run; before that, the export carries rows
    // with no summary.
    if (window.validationRun()) {
        const RoundValidation::Result& shown = window.validationResult();
        reports::ValidationSummary summary;
        summary.periodStart = window.validatedPeriodStart();
        summary.periodEnd = window.validatedPeriodEnd();
        summary.roundStart = shown.startText();
        summary.roundEnd = shown.endText();
        summary.duration = shown.durationText();
        summary.checkpointCount = shown.checkpointCount;
        summary.validCount = shown.validCount;
        result.summary = summary;
    }
    // Row 0 of the grid is skipped. Each later row contributes its time, description, warning and
    // status cells, and the picture column is left out.
    const ValidationGridModel& grid = *window.validationGrid();
    for (int row = 1; row < grid.rowCount(); ++row)
        result.rows.append({grid.cell(row, RoundValidation::ColTime),
                            grid.cell(row, RoundValidation::ColDescription),
                            grid.cell(row, RoundValidation::ColWarning),
                            grid.cell(row, RoundValidation::ColStatus)});
    return result;
}

void exportValidation(TFGestaoRondas& window)
{
    // The grid's blank row before any validation is no result to write.
    if (!window.validationRun()) {
        // This message box is the only outcome before a validation, and nothing is written.
        Dialogs::ok(QStringLiteral("Ainda não foi feita nenhuma validação: valide uma ronda "
                                   "antes de a exportar."),
                    &window);
        return;
    }
    reports::exportValidation(&window, window.session().clock(), validationExportOf(window));
}
