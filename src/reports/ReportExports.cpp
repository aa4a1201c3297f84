/*
 * Starts the two monitoring-window exports through RunTemplateReport. Each one names its template
 * and file prefix, and its fill lambda captures the caller's arguments by reference while the run
 * is synchronous.
 */
#include "reports/ReportExports.h"

#include "common/Clock.h"
#include "db/Dataset.h"
#include "reports/ReadPointsReport.h"
#include "reports/ReportFiles.h"
#include "reports/TemplateReport.h"
#include "widgets/dialogs/Dialogs.h"

namespace reports {

void exportReadPoints(QWidget* window, const Clock& clock, const QString& installationName,
                      const Dataset& MSHIST, const ReadPointsCover& cover)
{
    // The empty check runs before any save dialog, so an empty list never asks for a file name.
    if (!MSHIST.isOpen() || MSHIST.isEmpty()) {
        Dialogs::ok(QStringLiteral("Não tem registos para reportar..."), window);
        return;
    }
    const TemplateReport report{QString::fromUtf16(kReadPointsTemplate),
                                QString::fromUtf16(kReadPointsPrefix)};
    RunTemplateReport(window, clock, report, [&](xlsx::Workbook& book, ReportProgress& progress) {
        // The report date comes from the injected clock, not the system date.
        fillReadPointsReport(book, installationName, clock.today(), MSHIST, progress, cover);
    });
}

void exportValidation(QWidget* window, const Clock& clock, const ValidationExport& result)
{
    const TemplateReport report{QString::fromUtf16(kValidationTemplate),
                                QString::fromUtf16(kValidationPrefix)};
    RunTemplateReport(window, clock, report, [&](xlsx::Workbook& book, ReportProgress& progress) {
        fillValidationReport(book, result, clock.today(), progress);
    });
}

} // namespace reports
