// The reports against baselines measured in the same run:
// - the read-points export (template loaded, filled, saved) of 10 000 and 100 000 reads
//   against writing the same cells into a new workbook with libxlsxwriter (goal: at most
//   3 times as long), and how both grow from 10 000 to 100 000 reads (linear: about 10);
// - the weekly analysis over 1 000 000 reads against its three statements run bare on
//   the same database (goal: at most 1.5 times as long).
// Each figure is the best of a few runs. Databases come from the demo generator.
#include "db/Connection.h"
#include "db/Dataset.h"
#include "DemoGenerator.h"
#include "reports/ReadPointsReport.h"
#include "reports/ReportFiles.h"
#include "reports/WeeklyAnalysis.h"
#include "reports/xlsx/Workbook.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString templateFolder;

// libxlsxwriter zips with minizip, whose function names QuaZip's copy of minizip also
// exports with other signatures: loaded with its own dependencies first, it keeps to
// its own minizip.
struct LibXlsxWriter
{
    decltype(&::workbook_new) workbookNew = nullptr;
    decltype(&::workbook_add_worksheet) addWorksheet = nullptr;
    decltype(&::worksheet_write_string) writeString = nullptr;
    decltype(&::workbook_close) close = nullptr;

    LibXlsxWriter()
    {
        void* library = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!library)
            qFatal("cannot load libxlsxwriter: %s", dlerror());
        workbookNew = reinterpret_cast<decltype(workbookNew)>(dlsym(library, "workbook_new"));
        addWorksheet =
            reinterpret_cast<decltype(addWorksheet)>(dlsym(library, "workbook_add_worksheet"));
        writeString =
            reinterpret_cast<decltype(writeString)>(dlsym(library, "worksheet_write_string"));
        close = reinterpret_cast<decltype(close)>(dlsym(library, "workbook_close"));
        if (!workbookNew || !addWorksheet || !writeString || !close)
            qFatal("libxlsxwriter lacks a function");
    }
};

const LibXlsxWriter& lxw()
{
    static const LibXlsxWriter library;
    return library;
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

// The same cells written into a new workbook: the header texts, then per read its
// time text, description and problem text, then the closing line.
void libxlsxwriterExport(const Dataset& history, const QString& out)
{
    const QByteArray path = out.toUtf8();
    const LibXlsxWriter& x = lxw();
    lxw_workbook* book = x.workbookNew(path.constData());
    lxw_worksheet* sheet = x.addWorksheet(book, nullptr);
    auto put = [&x, sheet](int row, int column, const QString& text) {
        x.writeString(sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), nullptr);
    };
    put(0, 0, QStringLiteral("Hospital de Santo António"));
    put(2, 0, reports::reportDateText(QDate::currentDate()));
    put(4, 0, QStringLiteral("Data e hora"));
    put(4, 1, QStringLiteral("Ponto de ronda"));
    put(4, 2, QStringLiteral("Problema"));
    const int time = history.fieldIndex(QStringLiteral("DataPontoLido"));
    const int description = history.fieldIndex(QStringLiteral("DescLocal"));
    const int problem = history.fieldIndex(QStringLiteral("AuxProblema"));
    const int count = history.recordCount();
    for (int i = 0; i < count; ++i) {
        put(5 + i, 0, reports::reportDateTimeText(reports::readStamp(history.value(i, time))));
        put(5 + i, 1, history.value(i, description).toString());
        put(5 + i, 2, history.value(i, problem).toString());
    }
    put(5 + count, 0, QStringLiteral("Fim da lista de pontos lidos"));
    if (x.close(book) != LXW_NO_ERROR)
        qFatal("libxlsxwriter could not save %s", path.constData());
}

struct ExportTimes
{
    double ours = 0;
    double baseline = 0;
};

ExportTimes benchReadPoints(const QTemporaryDir& dir, int reads)
{
    const QString file = makeDatabase(dir, QStringLiteral("reads%1.sqlite").arg(reads), reads);
    auto connection = connectTo(file);
    auto history = historyList(*connection);
    const QString ours = dir.filePath(QStringLiteral("ours.xlsx"));
    const QString theirs = dir.filePath(QStringLiteral("libxlsxwriter.xlsx"));
    ExportTimes times;
    times.ours = bestOf(3, [&] { readPointsExport(*history, ours); });
    times.baseline = bestOf(3, [&] { libxlsxwriterExport(*history, theirs); });
    std::printf(
        "read-points export, %d reads: ours %.3f s, libxlsxwriter %.3f s, ratio %.2f (goal <= 3)\n",
        history->recordCount(), times.ours, times.baseline, times.ours / times.baseline);
    return times;
}

// The three statements the analysis ran before it counted per day in the database: one
// row per distinct read time (or per problem read), bucketed into days by the client.
const QList<std::pair<QStringList, bool>>& perReadStatements()
{
    static const QList<std::pair<QStringList, bool>> statements{
        {{QStringLiteral("Select DataPontoLido, Count(*) From RondasHistorial Where "),
          QStringLiteral("ApIdInstalacao = :PAR_ID_INST "),
          QStringLiteral("AND CodigoErro = :PAR_CODERR "),
          QStringLiteral("AND DataPontoLido >= :PAR_DT_INI "),
          QStringLiteral("AND DataPontoLido <= :PAR_DT_FIM "),
          QStringLiteral("Group By DataPontoLido")},
         true},
        {{QStringLiteral("Select DataPontoLido, Count(*) From RondasHistorial Where "),
          QStringLiteral("ApIdInstalacao = :PAR_ID_INST "),
          QStringLiteral("AND DataPontoLido >= :PAR_DT_INI "),
          QStringLiteral("AND DataPontoLido <= :PAR_DT_FIM "),
          QStringLiteral("Group By DataPontoLido")},
         false},
        {{QStringLiteral(
              "Select ApIdInstalacao, DataPontoLido, CodigoErro From RondasHistorial Where "),
          QStringLiteral("ApIdInstalacao = :PAR_ID_INST "), QStringLiteral("AND CodigoErro <> 0 "),
          QStringLiteral("AND DataPontoLido >= :PAR_DT_INI "),
          QStringLiteral("AND DataPontoLido <= :PAR_DT_FIM ")},
         false},
    };
    return statements;
}

// The three statements run bare, every column of every row read.
qint64 bareQueries(Connection& connection, const QList<std::pair<QStringList, bool>>& statements,
                   const reports::DayWindows& days, qint32 installation)
{
    qint64 seen = 0;
    for (const auto& [sql, withCode] : statements) {
        QSqlQuery query = connection.prepare(sql.join(QLatin1Char('\n')));
        connection.bind(query, QStringLiteral(":PAR_ID_INST"), installation);
        if (withCode)
            connection.bind(query, QStringLiteral(":PAR_CODERR"), 0);
        connection.bind(query, QStringLiteral(":PAR_DT_INI"), days.front().start);
        connection.bind(query, QStringLiteral(":PAR_DT_FIM"), days.back().end);
        connection.exec(query);
        const int columns = query.record().count();
        while (query.next())
            for (int c = 0; c < columns; ++c)
                seen += query.value(c).isValid() ? 1 : 0;
    }
    return seen;
}

void benchWeekly(const QTemporaryDir& dir, int reads)
{
    const QString file = makeDatabase(dir, QStringLiteral("weekly.sqlite"), reads);
    auto connection = connectTo(file);
    // Every read in the one installation analysed (the others' warning codes then count
    // among all reads only, as codes of no loaded state do).
    connection->execDirect(QStringLiteral("Update RondasHistorial Set ApIdInstalacao = 1"));
    Dataset MSEst(connection.get());
    const reports::WeeklyStates states = reports::loadWeeklyStates(MSEst, 1);
    const QDate today = QDate::currentDate();
    const QString out = dir.filePath(QStringLiteral("weekly.xlsx"));
    qint64 counted = 0;
    const double ours = bestOf(3, [&] {
        xlsx::Workbook book;
        book.OpenFile(templateFolder + QStringLiteral("/RondasGraficos01.xlsx"));
        reports::ReportProgress progress;
        const reports::WeeklyCounts counts = reports::fillWeeklyAnalysis(
            book, *connection, states, {1, QStringLiteral("X"), today, today}, progress);
        reports::saveReplacing(book, out);
        counted = 0;
        for (const reports::DayWindow& day : counts.days)
            counted += day.allCount;
    });
    qint64 seen = 0;
    const double bare =
        bestOf(3, [&] { seen = bareQueries(*connection, perReadStatements(), reports::weeklyDayWindows(today), 1); });
    std::printf("weekly analysis, %lld reads counted: ours %.3f s, three bare queries %.3f s (%lld "
                "values), "
                "ratio %.2f (goal <= 1.5)\n",
                counted, ours, bare, seen, ours / bare);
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
                                   QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption large(QStringLiteral("large"),
                                   QStringLiteral("Reads of the large export."),
                                   QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption weekly(QStringLiteral("weekly"),
                                    QStringLiteral("Reads of the weekly analysis."),
                                    QStringLiteral("n"), QStringLiteral("1000000"));
    const QCommandLineOption templates(
        QStringLiteral("templates"), QStringLiteral("Folder of the templates."),
        QStringLiteral("dir"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Relatorios"));
    parser.addOptions({small, large, weekly, templates});
    parser.process(app);
    templateFolder = parser.value(templates);

    QTemporaryDir dir;
    const ExportTimes a = benchReadPoints(dir, parser.value(small).toInt());
    const ExportTimes b = benchReadPoints(dir, parser.value(large).toInt());
    std::printf("growth %s -> %s reads: ours x%.1f, libxlsxwriter x%.1f (linear: x%.1f)\n",
                qPrintable(parser.value(small)), qPrintable(parser.value(large)), b.ours / a.ours,
                b.baseline / a.baseline,
                parser.value(large).toDouble() / parser.value(small).toDouble());
    benchWeekly(dir, parser.value(weekly).toInt());
    return 0;
}
