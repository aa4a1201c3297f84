#include "reports/TemplateReport.h"

#include "common/Clock.h"
#include "common/Memory.h"
#include "reports/ReportFiles.h"
#include "reports/xlsx/Workbook.h"
#include "widgets/dialogs/CancelRequested.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/ProcessWindows.h"
#include "widgets/shell/ShellOpenFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>

#include <memory>

namespace reports {

namespace {
// Filling lets the windows' events run, so a report button could be pressed again while
// a report is being made; the progress window and its cancel flag serve one run.
bool reportRunning = false;
} // namespace

QString reportSaveCaption()
{
    return QStringLiteral("Gravar relatório");
}

ReportProgress windowProgress(CancellableProcess& process)
{
    return ReportProgress([&process](const QString& text) { return process.step(text); },
                          [] { return CancelRequested; });
}

QString RunTemplateReport(QWidget* window, const Clock& clock, const TemplateReport& report,
                          const TemplateFill& fill)
{
    if (reportRunning)
        return {};
    reportRunning = true;
    const auto done = qScopeGuard([] { reportRunning = false; });

    const QString templatePath = reportTemplatePath(report.templateFile);
    const QString proposed =
        defaultReportPath(defaultReportFolder(), report.filePrefix, clock.now());
    const QString chosen =
        Dialogs::saveFileName(window, reportSaveCaption(), proposed, QStringLiteral("xlsx|*.xlsx"),
                              QString::fromUtf16(kReportSuffix));
    if (chosen.isEmpty())
        return {};

    // A file already at the chosen path stays as it is until the new one is complete.
    auto process = std::make_unique<CancellableProcess>(window);
    // After the workbook is gone, its rows' memory goes back to the system.
    const auto release = qScopeGuard([] { releaseFreedMemory(); });
    xlsx::Workbook book;
    book.OpenFile(templatePath);
    {
        ReportProgress progress = windowProgress(*process);
        fill(book, progress);
    }
    if (report.closeProgressBeforeSave)
        process.reset();
    saveReplacing(book, chosen);
    if (report.closeProgressBeforeSave)
        book.CloseFile();
    process.reset();

    if (QFileInfo::exists(chosen))
        ShellOpenFile(window, QStringLiteral("EXCEL.EXE"), chosen, QString());
    return chosen;
}

} // namespace reports
