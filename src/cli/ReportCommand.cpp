/*
 * Runs the `rondas report` command without windows. It parses the arguments, loads the
 * configuration, opens the database, checks that the named installation, round and state exist and
 * lie in the configuration's scope, then fills one Excel template and saves it to --out. Every
 * failure becomes a Failure carrying an exit code and a message, which runReportCommand prints on
 * standard error and returns. The weekly, reads and validation reports share the installation
 * checks. The digest resolves its own list of installations and may also write an HTML summary.
 */
#include "cli/ReportCommand.h"

#include "cli/ReportArguments.h"
#include "common/AppError.h"
#include "common/AtomicSave.h"
#include "common/Clock.h"
#include "dates/DateTimeUtil.h"
#include "db/AppConfig.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DbError.h"
#include "digest/DigestQuery.h"
#include "digest/TypicalCache.h"
#include "monitoring/HistoryQuery.h"
#include "monitoring/RoundValidation.h"
#include "reports/DigestReport.h"
#include "reports/ReadPointsReport.h"
#include "reports/ReportFiles.h"
#include "reports/ValidationReport.h"
#include "reports/WeeklyAnalysis.h"
#include "reports/xlsx/Workbook.h"

#include <QFileInfo>

#include <cstdio>
#include <new>
#include <unistd.h>

namespace {

// Ends the command with an exit code and a message on standard error.
struct Failure
{
    // One of the ReportExit codes; runReportCommand returns it as the exit code.
    int code;
    QString message;
};

void printLine(FILE* stream, const QString& text)
{
    // Converted to the local 8-bit encoding for the terminal, and flushed so messages keep their
    // order against the progress bar on the same stream.
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

// Progress as a bar on a terminal; nothing otherwise.
reports::ReportProgress terminalProgress(const QString& label)
{
    // When standard error is a file or a pipe, the default progress is returned and no bar is
    // drawn.
    if (!isatty(STDERR_FILENO))
        return {};
    return reports::ReportProgress(
        [label](const QString& text) {
            // The counter persists across calls, so each update turns the spinner one step: turn 0
            // shows '|', 1 '/', 2 '-', 3 '\\', then 4 % 4 = 0 shows '|' again.
            static int turn = 0;
            const char spin[] = "|/-\\";
            // The leading "\r" redraws the same line each time; the three trailing spaces wipe up
            // to three characters left by a longer previous text.
            std::fprintf(stderr, "\r%s %c %s   ", label.toLocal8Bit().constData(), spin[turn++ % 4],
                         text.toLocal8Bit().constData());
            std::fflush(stderr);
            return true;
        },
        {}, 100);
}

QString installationName(Connection& connection, qint32 id)
{
    Dataset q(&connection);
    q.addSql(QStringLiteral("Select * from Instalacao Where ( IdRegInst = :PAR_ID_APLIC) "));
    q.setParam(QStringLiteral("PAR_ID_APLIC"), int(id));
    q.open();
    // A missing installation is an argument error (exit 2), not a database one.
    if (q.isEmpty())
        throw Failure{ReportExit::BadArguments,
                      QStringLiteral("--installation: a instalação %1 não existe").arg(id)};
    return q.asString(QStringLiteral("NomeInstalacao"));
}

// The client only works on the installations of its scope.
void requireInScope(Connection& connection, const AppConfig& config, qint32 id)
{
    // Without a scope in the configuration, every installation is allowed.
    if (!config.scope)
        return;
    if (config.scope->ScopeKind == SessionScope::Kind::Installation) {
        if (config.scope->ScopeId != id)
            throw Failure{ReportExit::BadArguments,
                          QStringLiteral("--installation: a instalação %1 não é a do âmbito (%2)")
                              .arg(id)
                              .arg(config.scope->ScopeId)};
        return;
    }
    // In a group scope, membership is a row of GrpInst linking the group to the installation.
    Dataset q(&connection);
    q.addSql(QStringLiteral(
        "Select * from GrpInst Where ApGrp = :PAR_ID_GRP AND ApInst = :PAR_ID_INST"));
    q.setParam(QStringLiteral("PAR_ID_GRP"), int(config.scope->ScopeId));
    q.setParam(QStringLiteral("PAR_ID_INST"), int(id));
    q.open();
    if (q.isEmpty())
        throw Failure{
            ReportExit::BadArguments,
            QStringLiteral("--installation: a instalação %1 não pertence ao grupo %2 do âmbito")
                .arg(id)
                .arg(config.scope->ScopeId)};
}

QString roundName(Connection& connection, qint32 installation, qint32 round)
{
    Dataset q(&connection);
    q.addSql(QStringLiteral(
        "Select * from RondaNome Where (ApIdInstalacao = :PAR_ID_INST) AND IdRegRdNome = :PAR_ID"));
    q.setParam(QStringLiteral("PAR_ID_INST"), int(installation));
    q.setParam(QStringLiteral("PAR_ID"), int(round));
    q.open();
    // Used both to check the round and to get its name; a missing round is an argument error.
    if (q.isEmpty())
        throw Failure{ReportExit::BadArguments,
                      QStringLiteral("--round: a ronda %1 não existe na instalação %2")
                          .arg(round)
                          .arg(installation)};
    return q.asString(QStringLiteral("NomeId"));
}

void requireState(Connection& connection, qint32 installation, qint32 state)
{
    Dataset q(&connection);
    q.addSql(QStringLiteral(
        "Select * from RondasEstado Where ApIdInstalacao = :PAR_ID_INST AND IdRegRdEst = :PAR_ID"));
    q.setParam(QStringLiteral("PAR_ID_INST"), int(installation));
    q.setParam(QStringLiteral("PAR_ID"), int(state));
    q.open();
    // Only an existence check; the state's text is read later from the warning table.
    if (q.isEmpty())
        throw Failure{ReportExit::BadArguments,
                      QStringLiteral("--problem: o estado %1 não existe na instalação %2")
                          .arg(state)
                          .arg(installation)};
}

history::Filter historyFilter(const ReportArguments& a, bool withRound)
{
    history::Filter f;
    f.installationId = a.installation;
    f.start = a.from;
    f.end = a.to;
    switch (a.problem) {
    case ReportArguments::Problem::All:
        f.problem = history::Filter::Problem::All;
        break;
    // "ok" is the filter on code 0, so Ok and State share Problem::Code and differ only in the
    // code, for example code 7 for `--problem 7`.
    case ReportArguments::Problem::Ok:
        f.problem = history::Filter::Problem::Code;
        f.code = 0;
        break;
    case ReportArguments::Problem::Problem:
        f.problem = history::Filter::Problem::Problem;
        break;
    case ReportArguments::Problem::State:
        f.problem = history::Filter::Problem::Code;
        f.code = a.stateId;
        break;
    }
    f.description = a.point;
    // With withRound false the list keeps every round even when --round was given; validation's
    // first-listed mode uses this.
    if (withRound && a.round != 0)
        f.roundId = a.round;
    f.order = a.order == ReportArguments::Order::Point     ? history::Filter::Order::Point
              : a.order == ReportArguments::Order::Problem ? history::Filter::Order::Problem
                                                           : history::Filter::Order::Time;
    f.descending = a.descending;
    return f;
}

// Opens the history list exactly as the monitoring window would.
void openHistory(Dataset& MSHIST, Dataset& MSEst, const ReportArguments& a, bool withRound,
                 history::WarningTable& table)
{
    // The table is loaded first: the calculated fields' lookup captures it by reference, so the
    // caller's table must outlive every use of MSHIST.
    table = history::loadWarningTable(MSEst, a.installation);
    // The reports never read the photos: keep them out of memory.
    MSHIST.setLazyBlobFields({QStringLiteral("FotoCtrl")});
    history::addHistoryCalcFields(
        MSHIST, [&table](qint32 code) { return history::lookupWarning(table, code); });
    history::setHistorySql(MSHIST, historyFilter(a, withRound));
    MSHIST.open();
}

// The problem filter as the window's list shows it.
QString problemText(const ReportArguments& a, const history::WarningTable& table)
{
    switch (a.problem) {
    case ReportArguments::Problem::All:
        return QStringLiteral("todos");
    case ReportArguments::Problem::Ok:
        return QStringLiteral("OK");
    case ReportArguments::Problem::Problem:
        return QStringLiteral("<> OK");
    case ReportArguments::Problem::State:
        break;
    }
    // A state id: the text shown is the warning table's entry for that code.
    return history::lookupWarning(table, a.stateId);
}

void fillAndSave(const ReportArguments& a, const QString& templateFile,
                 const std::function<void(xlsx::Workbook&, reports::ReportProgress&)>& fill)
{
    xlsx::Workbook book;
    try {
        // A template that cannot be opened is an output failure (exit 4), reported before any
        // progress is drawn.
        book.OpenFile(reports::reportTemplatePath(templateFile));
    } catch (const AppError& e) {
        throw Failure{ReportExit::Output, e.message()};
    }
    reports::ReportProgress progress = terminalProgress(QFileInfo(a.out).fileName());
    // Exceptions thrown by fill pass straight through; nothing is saved then.
    fill(book, progress);
    if (isatty(STDERR_FILENO))
        std::fprintf(stderr, "\n");
    try {
        // Failures of the save are also output failures.
        reports::saveReplacing(book, a.out);
    } catch (const AppError& e) {
        throw Failure{ReportExit::Output, e.message()};
    }
}

void weekly(Connection& connection, const Clock& clock, const ReportArguments& a,
            const QString& name)
{
    Dataset MSEst(&connection);
    // Loaded before anything else, so an installation without active states is refused before any
    // query or template work.
    const reports::WeeklyStates states = reports::loadWeeklyStates(MSEst, a.installation);
    // The reports window makes no analysis without an active state.
    if (states.cTotalEstados < 1)
        throw Failure{
            ReportExit::BadArguments,
            QStringLiteral("--installation: a instalação %1 não tem estados de aviso activos; "
                           "a análise semanal não é feita")
                .arg(a.installation)};
    // A blank report is never silent.
    {
        Dataset any(&connection);
        // The window is the first day's start to the last day's end of the days that the weekly
        // analysis covers.
        const reports::DayWindows days = reports::weeklyDayWindows(a.today);
        any.addSql(QStringLiteral(
            "Select Count(*) From RondasHistorial Where ApIdInstalacao = :PAR_ID_INST "
            "AND DataPontoLido >= :PAR_INI AND DataPontoLido <= :PAR_FIM"));
        any.setParam(QStringLiteral("PAR_ID_INST"), int(a.installation));
        any.setParam(QStringLiteral("PAR_INI"), days.front().start);
        any.setParam(QStringLiteral("PAR_FIM"), days.back().end);
        any.open();
        // Only a warning: the empty workbook is still written.
        if (any.value(0, 0).toLongLong() == 0)
            printLine(stderr,
                      QStringLiteral("rondas report: sem leituras nos 28 dias; o livro é escrito"));
    }
    fillAndSave(a, QString::fromUtf16(reports::kWeeklyTemplate),
                [&](xlsx::Workbook& book, reports::ReportProgress& p) {
                    reports::WeeklyRequest request;
                    request.installationId = a.installation;
                    request.installationName = name;
                    request.lastDay = a.today;
                    request.reportDate = clock.today();
                    reports::fillWeeklyAnalysis(book, connection, states, request, p);
                });
}

void reads(Connection& connection, const Clock& clock, const ReportArguments& a,
           const QString& name)
{
    // Called here for its check alone: a bad --round or state is refused before the history is
    // opened.
    if (a.round != 0)
        roundName(connection, a.installation, a.round);
    if (a.problem == ReportArguments::Problem::State)
        requireState(connection, a.installation, a.stateId);
    Dataset MSEst(&connection);
    Dataset MSHIST(&connection);
    history::WarningTable table;
    openHistory(MSHIST, MSEst, a, true, table);
    // The filters, not the database, may leave the list empty; the workbook is still written with
    // no rows.
    if (MSHIST.isEmpty())
        printLine(
            stderr,
            QStringLiteral(
                "rondas report: sem leituras com esses filtros; o livro é escrito sem linhas"));
    reports::ReadPointsCover cover;
    cover.from = a.from;
    cover.to = a.to;
    cover.filters = reports::readPointsFilterText(
        problemText(a, table), a.point,
        a.round != 0 ? roundName(connection, a.installation, a.round) : QString());
    fillAndSave(a, QString::fromUtf16(reports::kReadPointsTemplate),
                [&](xlsx::Workbook& book, reports::ReportProgress& p) {
                    reports::fillReadPointsReport(book, name, clock.today(), MSHIST, p, cover);
                });
}

void validation(Connection& connection, const Clock& clock, const ReportArguments& a,
                const QString& name)
{
    // Always looked up: checkWindow makes --round required for validation, so a nonzero id is
    // expected here.
    const QString round = roundName(connection, a.installation, a.round);
    if (a.problem == ReportArguments::Problem::State)
        requireState(connection, a.installation, a.stateId);
    Dataset MSEst(&connection);
    Dataset MSHIST(&connection);
    Dataset MSQPntValid(&connection);
    Dataset MSHistValid(&connection);
    history::WarningTable table;
    const bool first = a.mode == ReportArguments::Mode::FirstListed;
    // In first-listed mode the history list is opened with every round; otherwise only the warning
    // table is needed, to name the codes.
    if (first)
        openHistory(MSHIST, MSEst, a, false, table);
    else
        table = history::loadWarningTable(MSEst, a.installation);
    RoundValidation::Request request;
    request.installationId = a.installation;
    request.roundId = a.round;
    request.start = a.from;
    request.end = a.to;
    request.mode = first ? RoundValidation::Mode::FirstListed : RoundValidation::Mode::AllReads;
    const RoundValidation::Result result =
        RoundValidation::run(MSQPntValid, MSHistValid, first ? &MSHIST : nullptr, request,
                             [&table](qint32 code) { return history::lookupWarning(table, code); });
    if (result.validCount == 0)
        printLine(stderr, QStringLiteral("rondas report: a ronda não tem leituras válidas nesse "
                                         "intervalo; o livro é escrito"));
    reports::ValidationExport exported;
    exported.installationName = name;
    exported.roundName = round;
    // Each row keeps only its time, description, warning and status cells, in that order.
    for (const RoundValidation::Row& row : result.rows)
        exported.rows.append(
            {row.cell(RoundValidation::ColTime), row.cell(RoundValidation::ColDescription),
             row.cell(RoundValidation::ColWarning), row.cell(RoundValidation::ColStatus)});
    // A round without checkpoints gives the window's grid one blank row: the same here.
    if (exported.rows.isEmpty())
        exported.rows.append(reports::ValidationRow{});
    reports::ValidationSummary summary;
    summary.periodStart = a.from;
    summary.periodEnd = a.to;
    summary.roundStart = result.startText();
    summary.roundEnd = result.endText();
    summary.duration = result.durationText();
    summary.checkpointCount = result.checkpointCount;
    summary.validCount = result.validCount;
    exported.summary = summary;
    fillAndSave(a, QString::fromUtf16(reports::kValidationTemplate),
                [&](xlsx::Workbook& book, reports::ReportProgress& p) {
                    reports::fillValidationReport(book, exported, clock.today(), p);
                });
}

// Every installation of the scope, or the one named; with its scope text.
QList<DigestQuery::InstallationRef> digestInstallations(Connection& connection,
                                                        const AppConfig& config,
                                                        const ReportArguments& a, QString& scope)
{
    // A named installation is checked for existence first and scope second, so a missing id
    // reports "não existe" rather than a scope error.
    if (a.installation != 0) {
        const QString name = installationName(connection, a.installation);
        requireInScope(connection, config, a.installation);
        scope = QStringLiteral("Instalação ") + name;
        return {{a.installation, name}};
    }
    if (!config.scope)
        throw Failure{ReportExit::BadArguments,
                      QStringLiteral("--installation: a configuração não tem âmbito; indique a "
                                     "instalação")};
    // An installation scope is taken to be anything that is not a group; its name comes from the
    // list returned below.
    const bool group = config.scope->ScopeKind == SessionScope::Kind::Group;
    if (group) {
        Dataset q(&connection);
        q.addSql(QStringLiteral("Select * from Grupo Where IdRegGrp = :PAR_ID_GRP"));
        q.setParam(QStringLiteral("PAR_ID_GRP"), int(config.scope->ScopeId));
        q.open();
        if (q.isEmpty())
            throw Failure{
                ReportExit::BadArguments,
                QStringLiteral("o grupo %1 do âmbito não existe").arg(config.scope->ScopeId)};
        scope = QStringLiteral("Grupo ") + q.asString(QStringLiteral("NomeGrupo"));
    }
    const QList<DigestQuery::InstallationRef> list =
        DigestQuery::scopeInstallations(connection, group, config.scope->ScopeId);
    if (!group) {
        // In an installation scope an empty list means the scope's installation does not exist.
        if (list.isEmpty())
            throw Failure{
                ReportExit::BadArguments,
                QStringLiteral("a instalação %1 do âmbito não existe").arg(config.scope->ScopeId)};
        scope = QStringLiteral("Instalação ") + list.first().name;
    }
    return list;
}

int digest(Connection& connection, const Clock& clock, const AppConfig& config,
           const ReportArguments& a)
{
    reports::DigestExport exported;
    const QList<DigestQuery::InstallationRef> list =
        digestInstallations(connection, config, a, exported.scope);
    exported.period = reports::digestPeriodText(a.from, a.to);
    const QDateTime now = clock.wallNow();
    reports::ReportProgress progress = terminalProgress(QFileInfo(a.out).fileName());
    // Draws "0/N" before the work starts, then each callback draws done/total, e.g. "3/12".
    progress.step([&] { return QStringLiteral("0/%1").arg(list.size()); });
    exported.installations = DigestQuery::digestAll(
        connection, list, a.from, a.to, now, &TypicalCache::shared(),
        [&progress](qsizetype done, qsizetype total) {
            progress.step([&] { return QStringLiteral("%1/%2").arg(done).arg(total); });
        });
    const QDate today = clock.today();
    // The summary is written in full before the workbook and put in place after it.
    std::unique_ptr<AtomicSaveFile> html;
    // The summary is composed from the same export the workbook uses, so both show the same
    // figures.
    if (!a.html.isEmpty()) {
        html = std::make_unique<AtomicSaveFile>(a.html);
        try {
            html->open();
            html->write(reports::digestHtml(exported, today).toUtf8());
        } catch (const AppError& e) {
            throw Failure{ReportExit::Output, QStringLiteral("--html: ") + e.message()};
        }
    }
    // A failure here throws before commit, so the HTML summary is never put in place without the
    // workbook.
    fillAndSave(a, QString::fromUtf16(reports::kDigestTemplate),
                [&](xlsx::Workbook& book, reports::ReportProgress& p) {
                    reports::fillDigestReport(book, exported, today, p);
                });
    if (html) {
        try {
            // A failed commit still leaves the workbook written, as the message says.
            html->commit();
        } catch (const AppError& e) {
            throw Failure{ReportExit::Output,
                          QStringLiteral("--html: %1; o livro foi escrito").arg(e.message())};
        }
    }
    const int exceptions = reports::digestExceptionCount(exported.installations);
    if (exceptions > 0)
        printLine(stderr, QStringLiteral("rondas report: %1 exceções no resumo").arg(exceptions));
    // Exceptions alone change the exit code only with --fail-on-exceptions; otherwise they give a
    // warning and exit 0.
    return a.failOnExceptions && exceptions > 0 ? ReportExit::Exceptions : ReportExit::Written;
}

} // namespace

int runReportCommand(const QStringList& arguments)
{
    // The command's "today" and "now", the same clock the windows read.
    const Clock clock;
    ReportArguments a;
    try {
        // A usage error ends the command with exit 2 before any configuration or database work.
        a = parseReportArguments(arguments, clock.today());
    } catch (const UsageError& e) {
        printLine(stderr, QStringLiteral("rondas report: ") + e.message());
        return ReportExit::BadArguments;
    }
    // Help goes to standard output and counts as success.
    if (a.help) {
        printLine(stdout, reportHelpText());
        return ReportExit::Written;
    }
    try {
        AppConfig config;
        try {
            // Without --config the configuration comes from fromCommandLine with no arguments; a
            // load error of either kind is an argument error (exit 2).
            config = a.configFile.isEmpty() ? AppConfig::fromCommandLine({})
                                            : AppConfig::load(a.configFile);
        } catch (const AppError& e) {
            throw Failure{ReportExit::BadArguments, e.message()};
        }
        Connection connection;
        connection.applySettings(config.connection);
        try {
            // Only the opening is a database failure here; queries that fail later are caught as
            // DbError below.
            connection.open();
        } catch (const AppError& e) {
            throw Failure{ReportExit::Database, e.message()};
        }
        try {
            // The digest returns its own exit code and does its own installation checks, since its
            // installation may be 0.
            if (a.kind == ReportArguments::Kind::Digest)
                return digest(connection, clock, config, a);
            // Name first, scope second: a missing installation is reported before one outside the
            // scope.
            const QString name = installationName(connection, a.installation);
            requireInScope(connection, config, a.installation);
            switch (a.kind) {
            case ReportArguments::Kind::Weekly:
                weekly(connection, clock, a, name);
                break;
            case ReportArguments::Kind::Reads:
                reads(connection, clock, a, name);
                break;
            case ReportArguments::Kind::Validation:
                validation(connection, clock, a, name);
                break;
            // The digest has already returned above; this case only completes the switch.
            case ReportArguments::Kind::Digest:
                break;
            }
        } catch (const DbError& e) {
            // A Failure thrown inside passes by this handler unchanged to the one below.
            throw Failure{ReportExit::Database, e.message()};
        }
    } catch (const Failure& f) {
        printLine(stderr, QStringLiteral("rondas report: ") + f.message);
        return f.code;
    } catch (const AppError& e) {
        printLine(stderr, QStringLiteral("rondas report: ") + e.message());
        // Any other AppError that reaches here is counted as an output problem (exit 4).
        return ReportExit::Output;
    } catch (const std::bad_alloc&) {
        // What was held is released by now: the message can be composed.
        printLine(stderr, QStringLiteral("rondas report: memória insuficiente para ler o modelo "
                                         "ou compor o livro"));
        return ReportExit::Output;
    }
    // The weekly, reads and validation reports reach here only after fillAndSave has saved the
    // workbook.
    return ReportExit::Written;
}
