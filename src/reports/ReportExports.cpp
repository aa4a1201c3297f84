#include "reports/ReportExports.h"

#include "app/dialogs/Dialogs.h"
#include "db/Dataset.h"
#include "monitoring/TFGestaoRondas.h"
#include "monitoring/ValidationGrid.h"
#include "reports/ReadPointsReport.h"
#include "reports/ReportFiles.h"
#include "reports/TemplateReport.h"

#include <QLabel>

namespace reports {

void exportReadPoints(QWidget* window, const QString& installationName, const Dataset& MSHIST,
                      const ReadPointsCover& cover)
{
    if (!MSHIST.isOpen() || MSHIST.isEmpty()) {
        Dialogs::ok(QStringLiteral("Não tem registos para reportar..."), window);
        return;
    }
    const TemplateReport report{QString::fromUtf16(kReadPointsTemplate),
                                QString::fromUtf16(kReadPointsPrefix)};
    RunTemplateReport(window, report, [&](xlsx::Workbook& book, ReportProgress& progress) {
        fillReadPointsReport(book, installationName, QDate::currentDate(), MSHIST, progress, cover);
    });
}

void exportValidation(QWidget* window, const ValidationExport& result)
{
    const TemplateReport report{QString::fromUtf16(kValidationTemplate),
                                QString::fromUtf16(kValidationPrefix)};
    RunTemplateReport(window, report, [&](xlsx::Workbook& book, ReportProgress& progress) {
        fillValidationReport(book, result, QDate::currentDate(), progress);
    });
}

void exportReadPoints(TFGestaoRondas& window)
{
    exportReadPoints(&window, window.LbInstalacao->text(), *window.MSHIST, window.historyCover());
}

ValidationExport validationExportOf(const TFGestaoRondas& window)
{
    ValidationExport result;
    result.installationName = window.LbInstalacao->text();
    // The grid belongs to the round that was validated, wherever the round list has
    // moved since.
    if (window.lastValidatedRoundId() != 0)
        result.roundName = window.lastValidatedRoundName();
    else if (window.MSQNomeRonda->isOpen() && !window.MSQNomeRonda->isEmpty())
        result.roundName = window.MSQNomeRonda->asString(QStringLiteral("NomeId"));
    if (window.validationRun()) {
        const RoundValidation::Result& shown = window.validationResult();
        ValidationSummary summary;
        summary.periodStart = window.validatedPeriodStart();
        summary.periodEnd = window.validatedPeriodEnd();
        summary.roundStart = shown.startText();
        summary.roundEnd = shown.endText();
        summary.duration = shown.durationText();
        summary.checkpointCount = shown.checkpointCount;
        summary.validCount = shown.validCount;
        result.summary = summary;
    }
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
        Dialogs::ok(QStringLiteral("Ainda não foi feita nenhuma validação: valide uma ronda "
                                   "antes de a exportar."),
                    &window);
        return;
    }
    exportValidation(&window, validationExportOf(window));
}

} // namespace reports
