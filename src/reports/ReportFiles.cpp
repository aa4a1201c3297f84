/*
 * Holds the shared helpers for report files. They cover the date and time texts written into
 * cells, parsing of stored read times, and the template and output paths. The final save refuses a
 * folder. Dates and times are written digit by digit into fixed char16_t buffers when the year is
 * 1 to 9999, and go through Qt formatting otherwise.
 */
#include "reports/ReportFiles.h"

#include "common/AppError.h"
#include "common/Folders.h"
#include "db/Dialect.h"
#include "reports/xlsx/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace reports {

namespace {

// When this text is not empty, it replaces the program's Relatorios folder for every template
// lookup.
QString templateFolderOverride;

QString withSeparator(QString folder)
{
    // A folder that already ends in '/' or in the native separator is left unchanged, so a
    // separator is never doubled.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

// Writes the last two decimal digits of `value` and advances `out`; 7 becomes "07".
void putTwo(char16_t*& out, int value)
{
    *out++ = char16_t(u'0' + value / 10 % 10);
    *out++ = char16_t(u'0' + value % 10);
}

void putDate(char16_t*& out, const QDate& date)
{
    putTwo(out, date.day());
    *out++ = u'.';
    putTwo(out, date.month());
    *out++ = u'.';
    const int year = date.year();
    // The year is written as two pairs, so 1999 becomes "19" and then "99", four digits in all.
    putTwo(out, year / 100);
    putTwo(out, year % 100);
}

} // namespace

QString reportDateText(const QDate& date)
{
    // Years outside 1 to 9999, and invalid dates, fall back to QDate formatting, since the buffer
    // holds exactly ten characters.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    char16_t text[10];
    char16_t* out = text;
    putDate(out, date);
    return QString::fromUtf16(text, 10);
}

QString periodText(const QDateTime& from, const QDateTime& to)
{
    if (!from.isValid() || !to.isValid())
        return {};
    return reportDateTimeText(from) + QStringLiteral(" a ") + reportDateTimeText(to);
}

QString progressText(qint64 done, qint64 total)
{
    return QStringLiteral("%1 de %2").arg(done).arg(total);
}

QString reportDateTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    // The date and time fields are taken as they are, with no time-zone conversion.
    return reportDateTimeText(Stamp{time.date(), time.time().msecsSinceStartOfDay()});
}

QString reportDateTimeText(const Stamp& stamp)
{
    if (!stamp.isValid())
        return {};
    if (stamp.date.year() < 1 || stamp.date.year() > 9999)
        return QDateTime(stamp.date, QTime::fromMSecsSinceStartOfDay(stamp.msecs))
            .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // Written by hand: a report of many reads formats one per row.
    const int seconds = stamp.msecs / 1000;
    // The buffer holds 19 characters: ten for the date, one space and eight for the time. For
    // msecs 45296789, seconds is 45296, which gives 12:34:56.
    char16_t text[19];
    char16_t* out = text;
    putDate(out, stamp.date);
    *out++ = u' ';
    putTwo(out, seconds / 3600);
    *out++ = u':';
    putTwo(out, seconds / 60 % 60);
    *out++ = u':';
    putTwo(out, seconds % 60);
    return QString::fromUtf16(text, 19);
}

namespace {

// Digits of `text` from `from`, `count` of them; -1 when one is not a digit.
int digits(QStringView text, int from, int count)
{
    // The caller has already checked the text's length, so every index read here is inside it.
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

Stamp readStamp(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // "yyyy-MM-dd HH:mm:ss.zzz", the one form stored in SQLite.
        if (text.size() == 23 && text[4] == u'-' && text[7] == u'-' && text[10] == u' ' &&
            text[13] == u':' && text[16] == u':' && text[19] == u'.') {
            // A non-digit gives -1. A day or month of -1 makes the QDate invalid, and a negative
            // time part fails the range checks, so the value falls through to Dialect.
            const int year = digits(text, 0, 4), month = digits(text, 5, 2),
                      day = digits(text, 8, 2);
            const int hour = digits(text, 11, 2), minute = digits(text, 14, 2),
                      second = digits(text, 17, 2);
            const int milli = digits(text, 20, 3);
            const QDate date(year, month, day);
            // For a time part of "08:09:10.250", msecs is ((8*60+9)*60+10)*1000+250 = 29350250.
            if (date.isValid() && hour >= 0 && hour < 24 && minute >= 0 && minute < 60 &&
                second >= 0 && second < 60 && milli >= 0)
                return {date, ((hour * 60 + minute) * 60 + second) * 1000 + milli};
        }
    }
    // Any non-text value, or a text that has the wrong shape or invalid fields, is converted by
    // Dialect. An unreadable value gives an invalid stamp.
    const QDateTime time = Dialect::toDateTime(value);
    if (!time.isValid())
        return {};
    return {time.date(), time.time().msecsSinceStartOfDay()};
}

QString reportTemplateFolder()
{
    if (!templateFolderOverride.isEmpty())
        return withSeparator(templateFolderOverride);
    return withSeparator(ProgramFolder() + QStringLiteral("Relatorios"));
}

void setReportTemplateFolderForTest(const QString& folder)
{
    templateFolderOverride = folder;
}

QString reportTemplatePath(const QString& templateFile)
{
    return reportTemplateFolder() + templateFile;
}

QString defaultReportFolder()
{
    const QString program = ProgramFolder();
    // The program folder is proposed only when it can be written. Otherwise the documents folder
    // is used, and the home folder when no documents location exists.
    if (QFileInfo(program).isWritable())
        return withSeparator(program);
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return withSeparator(QDir::toNativeSeparators(documents));
}

QString defaultReportPath(const QString& folder, const QString& prefix, const QDateTime& now)
{
    // The name is the prefix, then 14 digits of day, month, year, hour, minute and second, then
    // ".xlsx".
    return withSeparator(folder) + prefix + now.toString(QStringLiteral("ddMMyyyyHHmmss")) +
           QLatin1Char('.') + QString::fromUtf16(kReportSuffix);
}

void saveReplacing(xlsx::Workbook& book, const QString& path)
{
    const QFileInfo target(path);
    // A folder at the chosen path throws before the workbook writes anything.
    if (target.isDir())
        throw AppError(
            QStringLiteral("Não foi possível gravar o ficheiro \"%1\": é uma pasta.").arg(path));
    // The workbook is written whole to a temporary file beside `path` before
    // anything at `path` changes.
    book.Save(path);
}

} // namespace reports
