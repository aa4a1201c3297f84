#include "reports/ReportExports.h"

#include "app/dialogs/Dialogs.h"
#include "db/Dataset.h"
#include "reports/ReadPointsReport.h"
#include "reports/ReportFiles.h"
#include "reports/TemplateReport.h"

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

} // namespace reports
