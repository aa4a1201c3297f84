#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace xlsx {
class Workbook;
}

namespace reports {

// Templates, in the folder Relatorios beside the program, and the prefixes of the files
// made from them.
inline constexpr char16_t kReadPointsTemplate[] = u"RondasPnts.xlsx";
inline constexpr char16_t kReadPointsPrefix[] = u"PntsRonda_";
inline constexpr char16_t kValidationTemplate[] = u"RondasValidacao.xlsx";
inline constexpr char16_t kValidationPrefix[] = u"ValRonda_";
inline constexpr char16_t kWeeklyTemplate[] = u"RondasGraficos01.xlsx";
inline constexpr char16_t kWeeklyPrefix[] = u"GraAnaSemanal_";
inline constexpr char16_t kReportSuffix[] = u"xlsx";

// Dates and times go into the workbooks as texts, never as date values.
// "dd.mm.yyyy"
QString reportDateText(const QDate& date);
// "dd.mm.yyyy hh:mm:ss" (hours 00-23)
QString reportDateTimeText(const QDateTime& time);

// A stored read time as calendar date and milliseconds since midnight, as written:
// no time-zone arithmetic. Parses the stored text form "yyyy-MM-dd HH:mm:ss.zzz" directly
// (a report reads one per row) and takes any other form through the dialect.
struct Stamp
{
    QDate date; // invalid for a null or unreadable value
    int msecs = 0;
    bool isValid() const { return date.isValid(); }
};
Stamp readStamp(const QVariant& value);
// "dd.mm.yyyy hh:mm:ss"; empty for an invalid stamp.
QString reportDateTimeText(const Stamp& stamp);

// "dd.mm.yyyy hh:mm:ss a dd.mm.yyyy hh:mm:ss"; empty when either end is invalid.
QString periodText(const QDateTime& from, const QDateTime& to);
// "n de N": the progress of a fill whose total is known.
QString progressText(qint64 done, qint64 total);

// Folder of the templates: Relatorios in the program folder, ending with a separator.
QString reportTemplateFolder();
// Tests point it at copies of the templates (an empty text ends the override).
void setReportTemplateFolderForTest(const QString& folder);
QString reportTemplatePath(const QString& templateFile);

// The program folder when it can be written, else the user's documents folder; ends
// with a separator.
QString defaultReportFolder();
// Folder + prefix + "ddMMyyyyhhmmss" + ".xlsx".
QString defaultReportPath(const QString& folder, const QString& prefix, const QDateTime& now);

// Saves the workbook in a temporary file beside `path` and puts it in place of `path`
// only once it is complete (see AtomicSaveFile). On failure (AppError) a file that was
// at `path` is untouched and no temporary file is left.
void saveReplacing(xlsx::Workbook& book, const QString& path);

} // namespace reports
