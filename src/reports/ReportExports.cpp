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

void exportReadPoints(QWidget* window, const QString& installationName, const Dataset& MSHIST)
{
    if (!MSHIST.isOpen() || MSHIST.isEmpty()) {
        Dialogs::ok(QStringLiteral("Não tem registos para reportar..."), window);
        return;
    }
    const TemplateReport report{QString::fromUtf16(kReadPointsTemplate),
                                QString::fromUtf16(kReadPointsPrefix)};
    RunTemplateReport(window, report, [&](xlsx::Workbook& book, ReportProgress& progress) {
        fillReadPointsReport(book, installationName, QDate::currentDate(), MSHIST, progress);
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
    exportReadPoints(&window, window.LbInstalacao->text(), *window.MSHIST);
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
    exportValidation(&window, validationExportOf(window));
}

} // namespace reports
