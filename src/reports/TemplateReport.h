#pragma once

#include "reports/ReportProgress.h"

#include <QString>

#include <functional>

class CancellableProcess;
class Clock;
class QWidget;

namespace xlsx {
class Workbook;
}

namespace reports {

struct TemplateReport
{
    QString templateFile; // in the Relatorios folder
    QString filePrefix;   // of the proposed file name
    // The weekly analysis closes its progress window before saving and releases the
    // workbook after saving.
    bool closeProgressBeforeSave = false;
};

// Fills the loaded template; stops early when progress.step() says so.
using TemplateFill = std::function<void(xlsx::Workbook& book, ReportProgress& progress)>;

// A report from a template: the save dialog (proposing the report folder, the prefix
// and the clock's time now), the cancellable progress window, the template loaded, the fill,
// the workbook saved in place of the chosen file only once it is complete, and the saved
// file opened in the spreadsheet program. Returns the saved path; empty when the user
// cancelled the dialog or another report is still running. Errors (AppError, DbError)
// end the run with the progress window closed and a file that was at the chosen path
// untouched; they reach the caller's handler boundary.
QString RunTemplateReport(QWidget* window, const Clock& clock, const TemplateReport& report,
                          const TemplateFill& fill);

// The progress of a fill shown in the cancellable progress window.
ReportProgress windowProgress(CancellableProcess& process);

// The caption of the save dialog.
QString reportSaveCaption();

} // namespace reports
