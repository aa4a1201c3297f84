// The monitoring window on one busy day: 20 000 reads, 10% of them with a
// 50 KB JPEG photo.
//  1. The history of the day opened through the window's LoadHistory, against
//     the bare statement run with QSqlQuery reading every column of every row.
//     Goal: ratio at most 1.5. Peak memory of each is reported.
//  2. Validation in the all-reads mode of a round of 100 checkpoints (one query
//     per checkpoint, grid filled), against one query that fetches the same
//     reads. Goal: ratio at most 2.
//  3. With --window-export [reads]: the window validating a round of 200 000 reads and
//     exporting it, then closed: peak memory (goal under 300 MB) and what stays after
//     the window closed (goal within 50 MB of where it started).
// Usage: bench_monitoring [reads] | bench_monitoring --window-export [reads]
#include "app/TFMain.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/schema/Schema.h"
#include "monitoring/MonitoringExports.h"
#include "monitoring/RoundValidation.h"
#include "monitoring/TFGestaoRondas.h"
#include "monitoring/ValidationGrid.h"
#include "reports/ReportFiles.h"
#include "reports/ValidationReport.h"
#include "reports/xlsx/Workbook.h"
#include "widgets/dialogs/Dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QDate kDay(2014, 10, 21);
// Checkpoints created; in the default fixture reads visit them in turn.
constexpr int kPoints = 200;
constexpr int kRounds = 10;
// Checkpoints tied to round 1 in RondaPntValid, so validating round 1 covers 100 of the 200.
constexpr int kRoundPoints = 100;

// Resident set size now and its peak since the last reset, in MiB.
double statusMiB(const char* key)
{
    // Finds the line starting with `key` and returns its first number, which the kernel gives in
    // kB, divided by 1024; -1 when the file can't be opened or has no such line, so without /proc
    // every figure printed is meaningless.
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

void resetPeak()
{
    // Writing 5 to clear_refs resets the peak resident size (VmHWM) to the current one, so a later
    // VmHWM reading covers only the work done since; if the file can't be opened the peak keeps
    // its older value.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Random noise in the pixels keeps the image from compressing far; the loop lowers quality 95, 90,
// ... 5 until the encoding is at most 51 200 bytes, and if even quality 5 is larger, that last
// encoding is returned.
QByteArray photo50k()
{
    QImage image(512, 384, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(
                x, y,
                qRgb((x * 3 + int(rng.bounded(40))) & 255, (y * 2) & 255, int(rng.bounded(256))));
    QByteArray best;
    for (int quality = 95; quality >= 5; quality -= 5) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", quality);
        best = bytes;
        if (bytes.size() <= 51200)
            break;
    }
    return best;
}

// `oneRound`: every read in round 1 at its checkpoints, without photos.
void fill(const QString& file, int reads, bool oneRound = false)
{
    // Installation 1 with five states, 200 checkpoints named with three-digit numbers, ten rounds
    // and round 1's 100 checkpoints, then the reads, all inside one transaction.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(file);
    db.open();
    Schema::create(db);
    db.transaction();
    QSqlQuery q(db);
    q.exec(QStringLiteral("Insert into Instalacao (IdRegInst, NomeInstalacao) values (1, 'Sede')"));
    for (int s = 1; s <= 5; ++s)
        q.exec(QStringLiteral("Insert into RondasEstado (ApIdInstalacao, Activo, Avisos) values "
                              "(1, 1, 'Aviso %1')")
                   .arg(s));
    for (int p = 1; p <= kPoints; ++p)
        q.exec(QStringLiteral("Insert into RondasPonto (ApIdInstalacao, Activo, DescLocal) values "
                              "(1, 1, 'Ponto %1')")
                   .arg(p, 3, 10, QLatin1Char('0')));
    for (int r = 1; r <= kRounds; ++r)
        q.exec(
            QStringLiteral(
                "Insert into RondaNome (ApIdInstalacao, Tempo, NomeId) values (1, 60, 'Ronda %1')")
                .arg(r, 2, 10, QLatin1Char('0')));
    for (int p = 1; p <= kRoundPoints; ++p)
        q.exec(QStringLiteral("Insert into RondaPntValid (ApIdInstalacao, IdPos, ApNomeId, "
                              "ApPntRonda) values (1, 0, 1, %1)")
                   .arg(p));
    const QByteArray photo = photo50k();
    q.prepare(QStringLiteral(
        "Insert into RondasHistorial (ApIdInstalacao, TipoRonda, IdRondaPonto, ApRondaNome, "
        "DataPontoLido, CodigoErro, FotoCtrl, Obs, Email) values (1, 0, ?, ?, ?, ?, ?, ?, 0)"));
    const QDateTime start(kDay, QTime(0, 0));
    // Spreads the reads evenly over the day: 20 000 reads give a step of 86 399 000 / 20 000 = 4
    // 319 ms, so the last read lands at 19 999 x 4 319 = 86 375 681 ms, just before midnight.
    const qint64 step = 86'399'000 / reads;
    for (int i = 0; i < reads; ++i) {
        // Default mode: ten consecutive reads share a checkpoint, one per round (i = 0..9 all at
        // checkpoint 1, rounds 1 to 10). oneRound mode: every read belongs to round 1 and cycles
        // through its 100 checkpoints.
        q.addBindValue(oneRound ? 1 + i % kRoundPoints : 1 + (i / kRounds) % kPoints);
        q.addBindValue(oneRound ? 1 : 1 + i % kRounds);
        q.addBindValue(
            start.addMSecs(qint64(i) * step).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        // Reads with i % 10 == 3 carry a nonzero error code and, below, an observation text.
        q.addBindValue(i % 10 == 3 ? 1 + i % 5 : 0);
        // Reads with i % 10 == 7 carry the photo; all others, and every read in oneRound mode,
        // bind a typed null byte array.
        q.addBindValue(i % 10 == 7 && !oneRound ? QVariant(photo)
                                                : QVariant(QMetaType::fromType<QByteArray>()));
        q.addBindValue(i % 10 == 3 ? QStringLiteral("porta aberta") : QString());
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastError().text()));
    }
    db.commit();
    db.close();
    std::printf("database: %d reads, %d photos of %lld bytes\n", reads, oneRound ? 0 : reads / 10,
                qlonglong(photo.size()));
}

// Sorts a copy of the samples; with the nine each test gathers, index 4 is the median.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timed(const std::function<void()>& work)
{
    // What earlier steps left to paint is painted before, not inside, the timing.
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// The monitoring window validating a round of `reads` reads (all-reads mode) and exporting
// the grid as the validation export does, then closed: peak memory over the process
// before the window opened (goal under 300 MB) and what is left after it closed (goal
// within 50 MB).
int windowExport(int reads)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.sqlite"));
    // One round holding every read and no photos, so the validation grid must show one row per
    // read.
    fill(file, reads, true);
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    Dialogs::setTestMode(true);
    AppConfig config;
    config.connection = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
    config.connection.NomeDaBaseDados = file;
    config.scope = SessionScope{SessionScope::Kind::Installation, 1};
    TFMain main(config);
    main.show();
    main.VerificarLigacaoServidorBD();
    main.CompleteStartup();
    main.session().signedIn = true;
    QApplication::processEvents();

    // Report templates are looked up in the Relatorios folder beside the built binaries, where the
    // validation template is opened from below.
    reports::setReportTemplateFolderForTest(QCoreApplication::applicationDirPath() +
                                            QStringLiteral("/../bin/Relatorios/"));
    // Memory figures are relative to this point, after the main window started; the peak reset
    // makes VmHWM start here too.
    const double before = statusMiB("VmRSS:");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    main.session().clock().set([] { return QDateTime(kDay, QTime(23, 0)); });
    // QPointer turns null once the window is deleted, which is how the closing loop and the final
    // check tell whether it really went away.
    QPointer<TFGestaoRondas> w = TFGestaoRondas::CriarForm(main.session());
    main.addChildWindow(w);
    w->CBFiltroValidRota->setCurrentIndex(1);
    w->MSQNomeRonda->setRecNo(0);
    w->ValidateRound();
    // The grid has one row more than the reads; the final check needs rows == reads, e.g. 200 001
    // grid rows for the default 200 000 reads.
    const int rows = w->validationGrid()->rowCount() - 1;
    const double validated = double(clock.elapsed()) / 1000.0;
    {
        xlsx::Workbook book;
        book.OpenFile(
            reports::reportTemplatePath(QString::fromUtf16(reports::kValidationTemplate)));
        reports::ReportProgress progress;
        reports::fillValidationReport(book, validationExportOf(*w), kDay, progress);
        reports::saveReplacing(book, dir.filePath(QStringLiteral("validation.xlsx")));
    }
    const double exported = double(clock.elapsed()) / 1000.0;
    // Peak over the baseline, covering both the validation and the export.
    const double peak = statusMiB("VmHWM:") - before;
    w->close();
    // Deletion of the closed window arrives as a deferred delete; up to 20 passes flush those
    // events and process the rest until the QPointer reports the window gone.
    for (int i = 0; i < 20 && w; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // What runs once the window is gone.
    QElapsedTimer settle;
    settle.start();
    // Another 200 ms of event processing lets work queued by the closing run before the resident
    // size after closing is taken.
    while (settle.elapsed() < 200)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double after = statusMiB("VmRSS:") - before;
    std::printf("window: %d rows validated in %.1f s, exported by %.1f s; peak +%.0f MiB (goal < "
                "300), after closing +%.0f MiB (goal <= 50)%s\n",
                rows, validated, exported, peak, after, w ? "  WINDOW NOT CLOSED" : "");
    // Succeeds only when every read got its grid row and the window was destroyed; the memory
    // goals are printed but don't decide the status.
    return rows == reads && !w ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // With neither a platform nor a display set, widgets use the offscreen platform so the
    // benchmark runs headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--window-export") == 0)
        return windowExport(argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200000);
    const int reads = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.sqlite"));
    fill(file, reads);
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    Dialogs::setTestMode(true);
    AppConfig config;
    config.connection = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
    config.connection.NomeDaBaseDados = file;
    config.scope = SessionScope{SessionScope::Kind::Installation, 1};
    TFMain main(config);
    main.show();
    main.VerificarLigacaoServidorBD();
    main.CompleteStartup();
    main.session().signedIn = true;
    // The bare queries run through the main window's own connection, on the same database the
    // window uses.
    Connection& conn = *main.MSLigacaoBD;

    const QDateTime ini(kDay, QTime(0, 0));
    const QDateTime fim(kDay, QTime(23, 59, 59, 99));
    const double rssStart = statusMiB("VmRSS:");

    // ---- 1. History of the day ----
    main.session().clock().set([] { return QDateTime(kDay, QTime(12, 0)); });
    TFGestaoRondas* w = TFGestaoRondas::CriarForm(main.session());
    main.addChildWindow(w);
    w->CBTpProblemas->setCurrentIndex(0); // every read of the day
    // The bare query runs the exact statement text the window's history dataset holds after
    // choosing every read of the day.
    const QString text = w->MSHIST->sqlText();
    std::vector<double> windowMs, bareMs;
    double windowPeak = 0, barePeak = 0;
    qint64 bareRows = 0;
    for (int round = 0; round < 9; ++round) {
        // Closing the history first makes each LoadHistory reopen it instead of reusing rows
        // already loaded.
        w->MSHIST->close();
        const double before = statusMiB("VmRSS:");
        resetPeak();
        windowMs.push_back(timed([&] { w->LoadHistory(); }));
        // Each path's peak is measured from its own reset and baseline; the maximum over the nine
        // rounds is kept.
        windowPeak = std::max(windowPeak, statusMiB("VmHWM:") - before);

        const double beforeBare = statusMiB("VmRSS:");
        resetPeak();
        bareMs.push_back(timed([&] {
            QSqlQuery q = conn.prepare(text);
            conn.bind(q, QStringLiteral(":PAR_ID_INST"), 1);
            conn.bind(q, QStringLiteral(":PAR_INI"), ini);
            conn.bind(q, QStringLiteral(":PAR_FIM"), fim);
            conn.exec(q);
            const int n = q.record().count();
            qint64 rows = 0, sum = 0;
            while (q.next()) {
                for (int i = 0; i < n; ++i)
                    sum += q.value(i).isNull() ? 0 : 1;
                ++rows;
            }
            // sum is never negative, so this adds nothing; it only makes the result depend on
            // every value read.
            bareRows = rows + (sum < 0 ? 1 : 0);
        }));
        barePeak = std::max(barePeak, statusMiB("VmHWM:") - beforeBare);
    }
    // Row counts of the last round of each path must match.
    const bool sameRows = bareRows == w->MSHIST->recordCount();
    const double h = median(windowMs), b = median(bareMs);
    std::printf("history: %d rows  window LoadHistory %.1f ms  bare query %.1f ms  ratio %.2f "
                "(goal <= 1.5)%s\n",
                w->MSHIST->recordCount(), h, b, h / b, sameRows ? "" : "  ROW COUNT MISMATCH");
    std::printf("history memory: window load peak +%.1f MiB, bare query peak +%.1f MiB "
                "(process %.1f MiB before the window, %.1f MiB now)\n",
                windowPeak, barePeak, rssStart, statusMiB("VmRSS:"));

    // ---- 2. Validation of round 1 (100 checkpoints), all reads ----
    w->CBFiltroValidRota->setCurrentIndex(1);
    w->MSQNomeRonda->setRecNo(0);
    std::vector<double> validateMs, oneQueryMs;
    qint64 oneQueryRows = 0;
    for (int round = 0; round < 9; ++round) {
        // Each round validates through the window, then runs one query for the same reads: round
        // 1's checkpoints in RondaPntValid within the day, ordered by checkpoint and time.
        validateMs.push_back(timed([&] { w->ValidateRound(); }));
        oneQueryMs.push_back(timed([&] {
            QSqlQuery q = conn.prepare(QStringLiteral(
                "Select ApIdInstalacao, IdRondaPonto, ApRondaNome, DataPontoLido, CodigoErro "
                "from RondasHistorial Where (ApIdInstalacao = :PAR_ID_INST) AND ApRondaNome = "
                ":PAR_AP_RDNOME "
                "AND (DataPontoLido >= :PAR_INI AND DataPontoLido <= :PAR_FIM) "
                "AND IdRondaPonto IN (Select ApPntRonda from RondaPntValid Where ApNomeId = "
                ":PAR_AP_RDNOME2) "
                "Order By IdRondaPonto, DataPontoLido"));
            conn.bind(q, QStringLiteral(":PAR_ID_INST"), 1);
            conn.bind(q, QStringLiteral(":PAR_AP_RDNOME"), 1);
            conn.bind(q, QStringLiteral(":PAR_AP_RDNOME2"), 1);
            conn.bind(q, QStringLiteral(":PAR_INI"), ini);
            conn.bind(q, QStringLiteral(":PAR_FIM"), fim);
            conn.exec(q);
            qint64 rows = 0;
            while (q.next()) {
                for (int i = 0; i < 5; ++i)
                    q.value(i);
                ++rows;
            }
            oneQueryRows = rows;
        }));
    }
    // The computation alone (statements and rows, no window).
    std::vector<double> coreMs;
    // Two datasets reused across the nine runs, with no window or grid involved.
    Dataset points(&conn), histValid(&conn);
    const RoundValidation::Request request{1, 1, ini, fim, RoundValidation::Mode::AllReads};
    for (int round = 0; round < 9; ++round)
        coreMs.push_back(
            timed([&] { RoundValidation::run(points, histValid, nullptr, request, {}); }));
    // Result of the window's last ValidateRound; its valid-read count must equal the single
    // query's row count.
    const auto& result = w->validationResult();
    const double v = median(validateMs), o = median(oneQueryMs);
    std::printf("validation: %d checkpoints, %d reads  ValidateRound %.1f ms  one query %.1f ms  "
                "ratio %.2f (goal <= 2)%s\n",
                result.checkpointCount, result.validCount, v, o, v / o,
                result.validCount == oneQueryRows ? "" : "  READ COUNT MISMATCH");
    std::printf("validation computation alone (RoundValidation::run) %.1f ms\n", median(coreMs));
    // Any message Dialogs::shown() recorded during the run fails it, and the first one is printed.
    const bool quiet = Dialogs::shown().isEmpty();
    if (!quiet)
        std::printf("unexpected message: %s\n", qPrintable(Dialogs::shown().first().text));
    // Exit status 0 only when the history row counts match, no message was shown and the
    // validation read count equals the single query's.
    return sameRows && quiet && result.validCount == oneQueryRows ? 0 : 1;
}
