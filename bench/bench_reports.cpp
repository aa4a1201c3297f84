// The read-points and validation exports (template loaded, filled, saved) of --small
// (100 000) and --large (1 000 000) reads against writing the same cells into a new
// workbook with libxlsxwriter in its constant-memory mode: goal at most 1.5 times as long,
// peak memory under 200 MiB at 1 000 000 reads, growth linear. (The weekly analysis is
// measured by bench_scale.)
// Each figure is the best of a few runs. Databases come from the demo generator.
#include "common/Memory.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "DemoGenerator.h"
#include "reports/ReadPointsReport.h"
#include "reports/ReportFiles.h"
#include "reports/ValidationReport.h"
#include "reports/xlsx/Workbook.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>

namespace {

QString templateFolder;

// libxlsxwriter zips with minizip, whose function names QuaZip's copy of minizip also
// exports with other signatures: loaded with its own dependencies first, it keeps to
// its own minizip.
struct LibXlsxWriter
{
    decltype(&::workbook_new_opt) workbookNewOpt = nullptr;
    decltype(&::workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&::worksheet_write_string) writeString = nullptr;
    decltype(&::worksheet_write_blank) writeBlank = nullptr;
    decltype(&::workbook_add_format) addFormat = nullptr;
    decltype(&::format_set_border) setBorder = nullptr;
    decltype(&::workbook_close) close = nullptr;

    LibXlsxWriter()
    {
        void* library = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!library)
            qFatal("cannot load libxlsxwriter: %s", dlerror());
        workbookNewOpt =
            reinterpret_cast<decltype(workbookNewOpt)>(dlsym(library, "workbook_new_opt"));
        addWorksheet =
            reinterpret_cast<decltype(addWorksheet)>(dlsym(library, "workbook_add_worksheet"));
        writeString =
            reinterpret_cast<decltype(writeString)>(dlsym(library, "worksheet_write_string"));
        writeBlank =
            reinterpret_cast<decltype(writeBlank)>(dlsym(library, "worksheet_write_blank"));
        addFormat = reinterpret_cast<decltype(addFormat)>(dlsym(library, "workbook_add_format"));
        setBorder = reinterpret_cast<decltype(setBorder)>(dlsym(library, "format_set_border"));
        close = reinterpret_cast<decltype(close)>(dlsym(library, "workbook_close"));
        if (!workbookNewOpt || !addWorksheet || !writeString || !writeBlank || !addFormat ||
            !setBorder || !close)
            qFatal("libxlsxwriter lacks a function");
    }
};

const LibXlsxWriter& lxw()
{
    static const LibXlsxWriter library;
    return library;
}

// Resident set size now or its peak since the last reset (key "VmRSS:" or "VmHWM:"),
// in MiB.
double statusMiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toDouble() /
                   1024.0;
    }
    return -1;
}

// Peak resident memory added by `work`, in MiB.
double peakOf(const std::function<void()>& work)
{
    // Memory freed by earlier runs but kept by the allocator would hide the peak.
    releaseFreedMemory();
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    f.close();
    const double before = statusMiB("VmRSS:");
    work();
    return statusMiB("VmHWM:") - before;
}

double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e9);
    }
    return best;
}

// The best times of two pieces of work run in turn, the one that goes first changing
// every round: a loaded machine then slows both alike (taken one after the other, the
// same export came out 0.98 and 1.56 times the baseline in two runs).
std::pair<double, double> bestInTurns(int rounds, const std::function<void()>& first,
                                      const std::function<void()>& second)
{
    double a = 1e300, b = 1e300;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            b = std::min(b, bestOf(1, second));
            a = std::min(a, bestOf(1, first));
        } else {
            a = std::min(a, bestOf(1, first));
            b = std::min(b, bestOf(1, second));
        }
    }
    return {a, b};
}

// A demo database with `reads` reads over 28 days ending today.
QString makeDatabase(const QTemporaryDir& dir, const QString& name, int reads)
{
    const QString file = dir.filePath(name);
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo"));
        db.setDatabaseName(file);
        if (!db.open())
            qFatal("cannot create %s", qPrintable(file));
        demo::Options options;
        options.reads = reads;
        options.end = QDateTime(QDate::currentDate(), QTime(23, 59, 59));
        options.maxPhotos = 0;
        demo::generate(db, options);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo"));
    return file;
}

std::unique_ptr<Connection> connectTo(const QString& file)
{
    auto connection = std::make_unique<Connection>();
    ConnectionSettings settings = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
    settings.NomeDaBaseDados = file;
    connection->applySettings(settings);
    connection->open();
    return connection;
}

// The history list as the monitoring window holds it, problem texts computed.
std::unique_ptr<Dataset> historyList(Connection& connection)
{
    QHash<int, QString> warnings;
    {
        QSqlQuery states =
            connection.prepare(QStringLiteral("Select IdRegRdEst, Avisos from RondasEstado"));
        connection.exec(states);
        while (states.next())
            warnings.insert(states.value(0).toInt(), states.value(1).toString());
    }
    auto history = std::make_unique<Dataset>(&connection);
    history->setSql({QStringLiteral("Select IdRegRdHist, DataPontoLido, CodigoErro, DescLocal "),
                     QStringLiteral("from RondasHistorial, RondasPonto "),
                     QStringLiteral("Where RondasPonto.IdReRdPnt = RondasHistorial.IdRondaPonto "),
                     QStringLiteral("Order By DataPontoLido")});
    history->addCalcField(QStringLiteral("AuxProblema"));
    history->setOnCalcFields([warnings](Dataset& d) {
        const int code = d.asInteger(QStringLiteral("CodigoErro"));
        d.setCalcValue(QStringLiteral("AuxProblema"),
                       code == 0 ? QStringLiteral("OK") : warnings.value(code));
    });
    history->open();
    // The window computes these as the grid shows them; neither side is charged for it.
    const int problem = history->fieldIndex(QStringLiteral("AuxProblema"));
    for (int row = 0; row < history->recordCount(); ++row)
        history->value(row, problem);
    return history;
}

void readPointsExport(const Dataset& history, const QString& out)
{
    xlsx::Workbook book;
    book.OpenFile(templateFolder + QStringLiteral("/RondasPnts.xlsx"));
    reports::ReportProgress progress;
    reports::fillReadPointsReport(book, QStringLiteral("Hospital de Santo António"),
                                  QDate::currentDate(), history, progress);
    reports::saveReplacing(book, out);
}

// One sheet of a libxlsxwriter workbook in constant-memory mode (each row goes to a
// temporary file when the next one starts), every cell with one bordered format, as the
// template's cells carry a format each.
class LxwSheet
{
public:
    explicit LxwSheet(const QString& out) : m_path(out.toUtf8()), m_x(lxw())
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_book = m_x.workbookNewOpt(m_path.constData(), &options);
        m_sheet = m_x.addWorksheet(m_book, nullptr);
        m_format = m_x.addFormat(m_book);
        m_x.setBorder(m_format, LXW_BORDER_THIN);
    }
    void put(int row, int column, const QString& text)
    {
        m_x.writeString(m_sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(),
                        m_format);
    }
    void blank(int row, int column)
    {
        m_x.writeBlank(m_sheet, lxw_row_t(row), lxw_col_t(column), m_format);
    }
    void close()
    {
        if (m_x.close(m_book) != LXW_NO_ERROR)
            qFatal("libxlsxwriter could not save %s", m_path.constData());
    }

private:
    QByteArray m_path;
    const LibXlsxWriter& m_x;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_format = nullptr;
};

// The same cells written into a new workbook: the header texts, then per read its
// time text, description and problem text, then the closing line.
void libxlsxwriterExport(const Dataset& history, const QString& out)
{
    LxwSheet sheet(out);
    sheet.put(0, 0, QStringLiteral("Hospital de Santo António"));
    sheet.put(2, 0, reports::reportDateText(QDate::currentDate()));
    sheet.put(4, 0, QStringLiteral("Data e hora"));
    sheet.put(4, 1, QStringLiteral("Ponto de ronda"));
    sheet.put(4, 2, QStringLiteral("Problema"));
    const int time = history.fieldIndex(QStringLiteral("DataPontoLido"));
    const int description = history.fieldIndex(QStringLiteral("DescLocal"));
    const int problem = history.fieldIndex(QStringLiteral("AuxProblema"));
    const int count = history.recordCount();
    for (int i = 0; i < count; ++i) {
        sheet.put(5 + i, 0,
                  reports::reportDateTimeText(reports::readStamp(history.value(i, time))));
        sheet.put(5 + i, 1, history.value(i, description).toString());
        sheet.put(5 + i, 2, history.value(i, problem).toString());
    }
    sheet.put(5 + count, 0, QStringLiteral("Fim da lista de pontos lidos"));
    sheet.close();
}

// The validation result of every read, as the window hands it to the export: the time,
// the checkpoint, the warning of a problem read and the status.
reports::ValidationExport validationOf(const Dataset& history)
{
    reports::ValidationExport result;
    result.installationName = QStringLiteral("Hospital de Santo António");
    result.roundName = QStringLiteral("Ronda da noite");
    const int time = history.fieldIndex(QStringLiteral("DataPontoLido"));
    const int description = history.fieldIndex(QStringLiteral("DescLocal"));
    const int problem = history.fieldIndex(QStringLiteral("AuxProblema"));
    const int code = history.fieldIndex(QStringLiteral("CodigoErro"));
    const int count = history.recordCount();
    result.rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool bad = history.value(i, code).toInt() != 0;
        result.rows.append({reports::reportDateTimeText(reports::readStamp(history.value(i, time))),
                            history.value(i, description).toString(),
                            bad ? history.value(i, problem).toString() : QString(),
                            bad ? QStringLiteral("2") : QStringLiteral("1")});
    }
    return result;
}

void validationExport(const reports::ValidationExport& result, const QString& out)
{
    xlsx::Workbook book;
    book.OpenFile(templateFolder + QStringLiteral("/RondasValidacao.xlsx"));
    reports::ReportProgress progress;
    reports::fillValidationReport(book, result, QDate::currentDate(), progress);
    reports::saveReplacing(book, out);
}

// The same cells: each row of the template's validation patterns is 30 formatted cells,
// the texts in A (status), D (time), J (checkpoint) and V (warning). The four merged areas
// of each row are left out: libxlsxwriter keeps merged ranges in memory and checks each
// new one against the others, which does not finish at a million rows.
void libxlsxwriterValidation(const reports::ValidationExport& result, const QString& out)
{
    LxwSheet sheet(out);
    // A text in `first`, formatted blanks up to `last`.
    auto area = [&sheet](int row, int first, int last, const QString& text) {
        if (text.isEmpty())
            sheet.blank(row, first);
        else
            sheet.put(row, first, text);
        for (int c = first + 1; c <= last; ++c)
            sheet.blank(row, c);
    };
    sheet.put(7, 0, result.installationName);
    sheet.put(44, 23, reports::reportDateText(QDate::currentDate()));
    sheet.put(46, 0, result.roundName);
    sheet.put(48, 0, QStringLiteral("Estado"));
    int row = 49;
    for (const reports::ValidationRow& line : result.rows) {
        area(row, 0, 2, line.status == u"2" ? QStringLiteral("PROBLEMA") : QStringLiteral("LIDO"));
        area(row, 3, 8, line.time);
        area(row, 9, 20, line.description);
        area(row, 21, 29, line.warning);
        ++row;
    }
    sheet.put(row, 0, QStringLiteral("Fim da validação"));
    sheet.close();
}

struct ExportTimes
{
    double ours = 0;
    double baseline = 0;
    double validation = 0;
    double validationBaseline = 0;
};

ExportTimes benchReadPoints(const QTemporaryDir& dir, int reads)
{
    const QString file = makeDatabase(dir, QStringLiteral("reads%1.sqlite").arg(reads), reads);
    auto connection = connectTo(file);
    auto history = historyList(*connection);
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const QString theirs = dir.filePath(QStringLiteral("libxlsxwriter.xlsx"));
    ExportTimes times;
    std::tie(times.ours, times.baseline) = bestInTurns(
        5, [&] { readPointsExport(*history, ours); },
        [&] { libxlsxwriterExport(*history, theirs); });
    const double oursPeak = peakOf([&] { readPointsExport(*history, ours); });
    const double theirPeak = peakOf([&] { libxlsxwriterExport(*history, theirs); });
    std::printf("read-points export, %d reads: ours %.3f s, libxlsxwriter (constant memory) "
                "%.3f s, ratio %.2f (goal <= 1.5); peak memory ours +%.0f MiB (goal < 200 at "
                "1 000 000), libxlsxwriter +%.0f MiB\n",
                history->recordCount(), times.ours, times.baseline, times.ours / times.baseline,
                oursPeak, theirPeak);
    std::fflush(stdout);

    const reports::ValidationExport result = validationOf(*history);
    history.reset();
    connection.reset();
    std::tie(times.validation, times.validationBaseline) = bestInTurns(
        5, [&] { validationExport(result, ours); },
        [&] { libxlsxwriterValidation(result, theirs); });
    const double validationPeak = peakOf([&] { validationExport(result, ours); });
    const double theirValidationPeak = peakOf([&] { libxlsxwriterValidation(result, theirs); });
    std::printf("validation export, %d rows: ours %.3f s, libxlsxwriter (constant memory) "
                "%.3f s, ratio %.2f (goal <= 1.5); peak memory ours +%.0f MiB (goal < 200 at "
                "1 000 000), libxlsxwriter +%.0f MiB\n",
                int(result.rows.size()), times.validation, times.validationBaseline,
                times.validation / times.validationBaseline, validationPeak, theirValidationPeak);
    std::fflush(stdout);
    return times;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Report benchmarks"));
    parser.addHelpOption();
    const QCommandLineOption small(QStringLiteral("small"),
                                   QStringLiteral("Reads of the small export."),
                                   QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption large(QStringLiteral("large"),
                                   QStringLiteral("Reads of the large export."),
                                   QStringLiteral("n"), QStringLiteral("1000000"));
    const QCommandLineOption templates(
        QStringLiteral("templates"), QStringLiteral("Folder of the templates."),
        QStringLiteral("dir"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Relatorios"));
    parser.addOptions({small, large, templates});
    parser.process(app);
    templateFolder = parser.value(templates);

    QTemporaryDir dir;
    const ExportTimes a = benchReadPoints(dir, parser.value(small).toInt());
    const ExportTimes b = benchReadPoints(dir, parser.value(large).toInt());
    std::printf("growth %s -> %s reads: read points ours x%.1f, libxlsxwriter x%.1f; "
                "validation ours x%.1f, libxlsxwriter x%.1f (linear: x%.1f)\n",
                qPrintable(parser.value(small)), qPrintable(parser.value(large)), b.ours / a.ours,
                b.baseline / a.baseline, b.validation / a.validation,
                b.validationBaseline / a.validationBaseline,
                parser.value(large).toDouble() / parser.value(small).toDouble());
    return 0;
}
