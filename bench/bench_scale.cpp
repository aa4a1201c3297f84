// Scale benchmarks on SQLite and PostgreSQL, each against a baseline measured in the
// same run. PostgreSQL is the server named by RONDAS_PG_HOST, RONDAS_PG_PORT and
// RONDAS_PG_USER (start a private one with scripts/pg-private, as scripts/test does);
// without it only the SQLite figures are printed.
//  1. The weekly analysis of one installation with --weekly reads (default 5 000 000) in
//     its 28 days, on SQLite and PostgreSQL: the analysis (template filled, not saved)
//     against the three statements it ran before it counted per day in the database,
//     run bare. Goals: under 1 s, ratio at most 0.5.
//  2. A shared PostgreSQL database: --installations (200) installations with 40
//     checkpoints and 4 rounds each, --reads (20 000 000) reads over --days (730) days in
//     time order, loaded with COPY through psql, then VACUUM ANALYZE. Against a database
//     holding only installation 1's last 30 days: the history of one day, the validation
//     of one round (all reads of the day), the weekly analysis and the control chart of
//     installation 1. Goal: each at most 1.2 times its time on the small database.
// Usage: bench_scale [--weekly n] [--reads n] [--installations n] [--days n] [--keep]
//                    [--reuse]
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/schema/Schema.h"
#include "monitoring/HistoryQuery.h"
#include "monitoring/RoundValidation.h"
#include "reports/chart/ControlChartCounts.h"
#include "reports/ReportFiles.h"
#include "reports/WeeklyAnalysis.h"
#include "reports/xlsx/Workbook.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Set once in main from --templates before any weekly analysis runs; weeklyFillMs and
// Operations::weekly open their template from this folder.
QString templateFolder;
// The fixed last day of every measurement: the weekly fill's 28 days end on it, the shared
// fixture's days end on it, and all four shared-database operations query it.
const QDate kLastDay(2014, 10, 27);
// Installation i owns the 40 consecutive checkpoint ids (i - 1) * 40 + 1 to i * 40; its reads walk
// through them with k % 40.
constexpr int kPointsPerInstallation = 40;
constexpr int kRoundsPerInstallation = 4;
// With 10 checkpoints a round, an installation's 4 rounds cover its 40 checkpoints exactly: local
// checkpoint 23 belongs to round 23 / 10 + 1 = 3.
constexpr int kPointsPerRound = 10;
// States per installation in the fixture; the problem reads of an installation take their
// CodigoErro from its own state ids.
constexpr int kStatesPerInstallation = 5;

// Takes the samples by value, so sorting leaves the caller's vector alone. Index size / 2 is the
// middle for an odd count and the upper of the two middles for an even one (4 samples give index
// 2). The vector must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median milliseconds of `runs` runs after one unmeasured run (caches warm).
double medianMs(int runs, const std::function<void()>& work)
{
    // This first run warms caches and prepared statements and is not timed.
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        // Nanoseconds over 1e6 keep sub-millisecond resolution in the samples.
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// Any failing statement aborts the whole benchmark with the statement and the driver's error text,
// so a fixture is never measured half built.
void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("%s\n%s", qPrintable(sql), qPrintable(q.lastError().text()));
}

bool pgConfigured()
{
    // The PostgreSQL parts run only when RONDAS_PG_HOST is non-empty. Port and user are read
    // separately in pgSettings, and the user falls back to postgres.
    return !qEnvironmentVariableIsEmpty("RONDAS_PG_HOST");
}

ConnectionSettings pgSettings(const QString& database)
{
    ConnectionSettings s = ConnectionSettings::builtInDefaults(DriverKind::Postgresql);
    s.NomeServidorBD = qEnvironmentVariable("RONDAS_PG_HOST");
    s.port = qEnvironmentVariable("RONDAS_PG_PORT").toInt();
    s.userName = qEnvironmentVariable("RONDAS_PG_USER", QStringLiteral("postgres"));
    // No password is sent: rawConnection never sets one, and psql in Copy is started without one
    // either.
    s.password.clear();
    s.NomeDaBaseDados = database;
    return s;
}

// The caller closes the handle and then calls removeDatabase(name) once its own copy is gone,
// which is why callers open it in an inner block. Names such as "admin" and "fixture" are reused
// one after another, never at the same time.
QSqlDatabase rawConnection(const ConnectionSettings& s, const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(
        s.driver == DriverKind::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    db.setDatabaseName(s.NomeDaBaseDados);
    // Host, port and user matter only to PostgreSQL; for SQLite the database name is the file
    // path.
    if (s.driver == DriverKind::Postgresql) {
        db.setHostName(s.NomeServidorBD);
        db.setPort(s.port);
        db.setUserName(s.userName);
    }
    if (!db.open())
        qFatal("cannot open %s: %s", qPrintable(s.NomeDaBaseDados),
               qPrintable(db.lastError().text()));
    return db;
}

// A fresh PostgreSQL database with the schema.
void createPgDatabase(const QString& name)
{
    {
        // Connects to the postgres database, since PostgreSQL cannot drop or create the database a
        // session is connected to.
        QSqlDatabase admin =
            rawConnection(pgSettings(QStringLiteral("postgres")), QStringLiteral("admin"));
        // A database left by an earlier run is dropped first, so each run starts empty. The name
        // goes into the SQL unquoted and must be a plain identifier.
        exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        // Copying from template0 lets UTF8 be chosen whatever encoding template1 has.
        exec(admin,
             QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name));
        admin.close();
    }
    // Qt's removeDatabase only releases the connection once no QSqlDatabase copy of it is alive,
    // hence the inner block before this call.
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    {
        QSqlDatabase db = rawConnection(pgSettings(name), QStringLiteral("schema"));
        // The schema is created through a connection to the new database itself.
        Schema::create(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("schema"));
}

// Uses the same admin connection pattern as createPgDatabase; IF EXISTS makes dropping a database
// that was never created harmless.
void dropPgDatabase(const QString& name)
{
    {
        QSqlDatabase admin =
            rawConnection(pgSettings(QStringLiteral("postgres")), QStringLiteral("admin"));
        exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
}

// Wraps the application's Connection rather than a raw QSqlDatabase, so the measured work goes
// through its own prepare, bind and exec.
std::unique_ptr<Connection> connectTo(const ConnectionSettings& settings)
{
    auto connection = std::make_unique<Connection>();
    connection->applySettings(settings);
    connection->open();
    return connection;
}

// ---- 1. Weekly analysis ----

// The three statements the analysis ran before it counted per day in the database: one
// row per distinct read time (or per problem read), bucketed into days by the client.
const QList<std::pair<QStringList, bool>>& perReadStatements()
{
    // Each entry pairs the statement's lines with whether it takes :PAR_CODERR. The first groups
    // the reads with that code by read time, the second groups all reads by read time, and the
    // third returns one row per problem read.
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

// The former three statements run bare, every column of every row read.
qint64 perReadQueries(Connection& connection, const reports::DayWindows& days)
{
    // Counts the valid values read, so every row really is fetched and every column converted; the
    // total is printed beside the time.
    qint64 seen = 0;
    for (const auto& [sql, withCode] : perReadStatements()) {
        // Every line ends with a space, so the newline joining only keeps the statement readable.
        QSqlQuery query = connection.prepare(sql.join(QLatin1Char('\n')));
        connection.bind(query, QStringLiteral(":PAR_ID_INST"), 1);
        if (withCode)
            connection.bind(query, QStringLiteral(":PAR_CODERR"), 0);
        // A single range from the first day window's start to the last one's end covers all days
        // in one statement.
        connection.bind(query, QStringLiteral(":PAR_DT_INI"), days.front().start);
        connection.bind(query, QStringLiteral(":PAR_DT_FIM"), days.back().end);
        connection.exec(query);
        // The column count is taken once per statement: 2 for the grouped ones, 3 for the problem
        // list.
        const int columns = query.record().count();
        while (query.next())
            for (int c = 0; c < columns; ++c)
                seen += query.value(c).isValid() ? 1 : 0;
    }
    return seen;
}

// Installation 1's states and `reads` reads spread over the 28 days, one in ten with a
// problem; inserted by the database itself.
void fillWeekly(QSqlDatabase& db, DriverKind kind, qint64 reads)
{
    for (int s = 1; s <= kStatesPerInstallation; ++s)
        exec(db, QStringLiteral(
                     "Insert into RondasEstado (ApIdInstalacao, Activo, Avisos) values (1, 1, "
                     "'Aviso %1')")
                     .arg(s));
    // Midnight 27 days before kLastDay, so the 28 days end with kLastDay.
    const QDateTime start(kLastDay.addDays(-27), QTime(0, 0));
    // Milliseconds between consecutive reads: 28 days are 2 419 200 000 ms, so 5 000 000 reads lie
    // 483.84 ms apart.
    const double stepMs = 28.0 * 86'400'000.0 / double(reads);
    // Adding the UTC offset gives seconds whose UTC rendering is the local wall-clock time.
    // SQLite's 'unixepoch' and PostgreSQL's "at time zone 'UTC'" then both store the local
    // midnight text.
    const qint64 startSecs = start.toSecsSinceEpoch() + start.offsetFromUtc();
    QString sql;
    // SQLite counts i with a recursive CTE, PostgreSQL with generate_series. Both give read i
    // checkpoint 1 + i % 40, round 1 + i % 4, time start + floor(i * step) ms, and a nonzero code
    // when i % 10 = 3.
    if (kind == DriverKind::Sqlite) {
        sql = QStringLiteral(
            "Insert into RondasHistorial (ApIdInstalacao, TipoRonda, IdRondaPonto, "
            "ApRondaNome, DataPontoLido, CodigoErro) "
            "With Recursive n(i) As (Select 0 Union All Select i + 1 From n Where i < %1) "
            "Select 1, 0, 1 + i % 40, 1 + i % 4, "
            "strftime('%Y-%m-%d %H:%M:%f', (%2 * 1000 + Cast(i * %3 As Integer)) / 1000.0, "
            "'unixepoch'), Case When i % 10 = 3 Then 1 + i % 5 Else 0 End From n");
    } else {
        sql = QStringLiteral(
            "Insert into RondasHistorial (ApIdInstalacao, TipoRonda, IdRondaPonto, "
            "ApRondaNome, DataPontoLido, CodigoErro) "
            "Select 1, 0, 1 + i % 40, 1 + i % 4, "
            "to_timestamp(%2) at time zone 'UTC' + floor(i * %3) * interval '1 millisecond', "
            "Case When i % 10 = 3 Then 1 + i % 5 Else 0 End "
            "From generate_series(0, %1) i");
    }
    // The whole generated insert runs as one statement inside one transaction.
    db.transaction();
    // %1 is reads - 1 because both generators include their upper bound. The step goes in with six
    // decimals. With 5 000 000 reads the last one, i = 4 999 999, lands about 2 419 199 516 ms
    // after the start, inside the 28 days.
    exec(db, sql.arg(reads - 1).arg(startSecs).arg(stepMs, 0, 'f', 6));
    db.commit();
    // Statistics are refreshed after the bulk insert so the planner sees the new row count. On
    // PostgreSQL, VACUUM also fills the visibility map.
    if (kind == DriverKind::Postgresql)
        exec(db, QStringLiteral("VACUUM ANALYZE RondasHistorial"));
    else
        exec(db, QStringLiteral("ANALYZE"));
}

// The states are loaded once, outside the timing. Each timed run opens the template afresh and
// fills it for the same request, without saving.
double weeklyFillMs(Connection& connection, int runs)
{
    Dataset MSEst(&connection);
    const reports::WeeklyStates states = reports::loadWeeklyStates(MSEst, 1);
    return medianMs(runs, [&] {
        xlsx::Workbook book;
        book.OpenFile(templateFolder + u'/' + QString::fromUtf16(reports::kWeeklyTemplate));
        reports::ReportProgress progress;
        reports::fillWeeklyAnalysis(book, connection, states,
                                    {1, QStringLiteral("X"), kLastDay, kLastDay}, progress);
    });
}

// On SQLite the schema is created here in the new file. PostgreSQL databases come from
// createPgDatabase with the schema already in place.
void benchWeekly(const QString& name, const ConnectionSettings& settings, qint64 reads)
{
    {
        QSqlDatabase db = rawConnection(settings, QStringLiteral("fill"));
        if (settings.driver == DriverKind::Sqlite)
            Schema::create(db);
        QElapsedTimer clock;
        clock.start();
        fillWeekly(db, settings.driver, reads);
        std::printf("%s: %lld reads in 28 days loaded in %.1f s\n", qPrintable(name),
                    qlonglong(reads), double(clock.elapsed()) / 1000.0);
        db.close();
    }
    // The fill connection is released before the measured Connection opens on the same database.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    auto connection = connectTo(settings);
    const double ours = weeklyFillMs(*connection, 5);
    qint64 seen = 0;
    // Three timed runs after one warm-up; seen keeps the count of the last run.
    const double bare = medianMs(
        3, [&] { seen = perReadQueries(*connection, reports::weeklyDayWindows(kLastDay)); });
    std::printf("%s weekly analysis over %lld reads: ours %.0f ms (goal < 1000), former three "
                "per-read statements bare %.0f ms (%lld values), ratio %.2f (goal <= 0.5)\n",
                qPrintable(name), qlonglong(reads), ours, bare, qlonglong(seen), ours / bare);
}

// ---- 2. The shared database ----

struct Fixture
{
    // These defaults match the option defaults. main clamps installations to at least 1 and days
    // to at least 30, so the one-month window lies inside the shared database's days.
    int installations = 200;
    int days = 730;
    qint64 reads = 20'000'000;
};

// Streams rows into `table` through psql's COPY FROM STDIN.
class Copy
{
public:
    // psql runs with -X, so no startup file changes the session. ON_ERROR_STOP makes a bad row end
    // it with a non-zero exit. The COPY given with -c reads its rows from psql's stdin, and psql's
    // errors go to this process's stderr.
    Copy(const QString& database, const QString& tableAndColumns)
    {
        const ConnectionSettings s = pgSettings(database);
        m_psql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_psql.start(QStringLiteral("psql"),
                     {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                      QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), s.NomeServidorBD,
                      QStringLiteral("-p"), QString::number(s.port), QStringLiteral("-U"),
                      s.userName, QStringLiteral("-d"), database, QStringLiteral("-c"),
                      QStringLiteral("COPY ") + tableAndColumns + QStringLiteral(" FROM STDIN")});
        if (!m_psql.waitForStarted())
            qFatal("cannot start psql");
        // Reserves the 1 MiB the buffer may reach before it is flushed.
        m_buffer.reserve(1 << 20);
    }
    // Rows are tab-separated lines in COPY's default text format. They are gathered and written
    // about 1 MiB at a time rather than row by row.
    void row(const QByteArray& line)
    {
        m_buffer += line;
        m_buffer += '\n';
        if (m_buffer.size() >= (1 << 20))
            flush();
    }
    // Must be called once, after the last row. Closing the write channel ends COPY's input,
    // waitForFinished(-1) waits without a time limit, and a non-zero exit code aborts.
    void finish()
    {
        flush();
        m_psql.closeWriteChannel();
        if (!m_psql.waitForFinished(-1) || m_psql.exitCode() != 0)
            qFatal("COPY failed");
    }

private:
    // Blocks until psql has taken every byte, so QProcess never holds more than one chunk in
    // memory.
    void flush()
    {
        m_psql.write(m_buffer);
        while (m_psql.bytesToWrite() > 0)
            if (!m_psql.waitForBytesWritten(-1))
                qFatal("psql stopped reading");
        m_buffer.clear();
    }
    QProcess m_psql;
    QByteArray m_buffer;
};

// Formats in UTC with milliseconds, matching the UTC millisecond stamps loadFixture computes.
QByteArray stampText(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
        .toLatin1();
}

// Checkpoints, rounds with their lists and states of installations 1..`installations`,
// then the reads in time order: every installation reads its checkpoints in turn, one in
// ten with a problem. `onlyFrom` (msecs, 0 for all) keeps installation 1's reads from then.
void loadFixture(const QString& database, const Fixture& f, qint64 onlyFrom)
{
    // A non-zero onlyFrom builds the one-month database, with installation 1 only.
    const int installations = onlyFrom ? 1 : f.installations;
    {
        QSqlDatabase db = rawConnection(pgSettings(database), QStringLiteral("fixture"));
        // Checkpoint i goes to installation (i - 1) / 40 + 1: ids 1 to 40 to installation 1, 41 to
        // 80 to installation 2.
        exec(db, QStringLiteral(
                     "Insert into RondasPonto (IdReRdPnt, ApIdInstalacao, Activo, DescLocal) "
                     "Select i, (i - 1) / %1 + 1, 1, 'Ponto ' || i From generate_series(1, %2) i")
                     .arg(kPointsPerInstallation)
                     .arg(installations * kPointsPerInstallation));
        // The same layout for rounds, 4 per installation.
        exec(db, QStringLiteral(
                     "Insert into RondaNome (IdRegRdNome, ApIdInstalacao, Tempo, NomeId) "
                     "Select i, (i - 1) / %1 + 1, 60, 'Ronda ' || i From generate_series(1, %2) i")
                     .arg(kRoundsPerInstallation)
                     .arg(installations * kRoundsPerInstallation));
        // Round r of an installation lists its checkpoints (r - 1) * 10 + 1 to r * 10.
        exec(db,
             QStringLiteral(
                 "Insert into RondaPntValid (ApIdInstalacao, IdPos, ApNomeId, ApPntRonda) "
                 "Select (p - 1) / %1 + 1, 0, (p - 1) / %2 + 1, p From generate_series(1, %3) p")
                 .arg(kPointsPerInstallation)
                 .arg(kPointsPerRound)
                 .arg(installations * kPointsPerInstallation));
        // States get explicit ids, 5 per installation, matching the codes loadFixture computes for
        // the reads.
        exec(db, QStringLiteral(
                     "Insert into RondasEstado (IdRegRdEst, ApIdInstalacao, Activo, Avisos) "
                     "Select i, (i - 1) / %1 + 1, 1, 'Aviso ' || i From generate_series(1, %2) i")
                     .arg(kStatesPerInstallation)
                     .arg(installations * kStatesPerInstallation));
        // Indexes are built after the load, as a restore would.
        for (const char* index : {"IX_RondasHistorial_Ponto", "IX_RondasHistorial_Ronda",
                                  "IX_RondasHistorial_InstData"})
            exec(db, QStringLiteral("DROP INDEX %1").arg(QLatin1StringView(index)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));

    // Integer division drops any remainder: 20 000 000 reads over 200 installations give 100 000
    // each.
    const qint64 perInstallation = f.reads / f.installations;
    // Midnight UTC f.days - 1 days before kLastDay, so the last of the f.days days is kLastDay.
    const qint64 first =
        QDateTime(kLastDay.addDays(1 - f.days), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    // With the defaults, 730 × 86 400 000 / 100 000 = 630 720 ms between two reads of one
    // installation.
    const double stepMs = double(f.days) * 86'400'000.0 / double(perInstallation);
    Copy copy(database, QStringLiteral("RondasHistorial (ApIdInstalacao, TipoRonda, IdRondaPonto, "
                                       "ApRondaNome, DataPontoLido, CodigoErro)"));
    for (qint64 k = 0; k < perInstallation; ++k) {
        // base grows with k, so onlyFrom keeps a tail of the sequence. Reads in the one-month
        // database keep the same k, checkpoint, code and time they have in the shared one, and
        // that is what makes compare's row counts match.
        const qint64 base = first + qint64(double(k) * stepMs);
        if (base < onlyFrom)
            continue;
        // The local checkpoint cycles 0 to 39 within each installation.
        const int local = int(k % kPointsPerInstallation);
        for (int inst = 1; inst <= installations; ++inst) {
            const int point = (inst - 1) * kPointsPerInstallation + local + 1;
            // local / 10 picks the round: local checkpoints 0 to 9 go to the installation's first
            // round.
            const int round = (inst - 1) * kRoundsPerInstallation + local / kPointsPerRound + 1;
            // Every tenth k is a problem read, and its code steps through the installation's
            // states with k / 10. For installation 2 and k = 13: 5 + 1 % 5 + 1 = 7, the second
            // state of installation 2.
            const int code = k % 10 == 3 ? (inst - 1) * kStatesPerInstallation +
                                               int(k / 10 % kStatesPerInstallation) + 1
                                         : 0;
            // Each installation's stamp is offset by inst milliseconds, so reads sharing a k keep
            // distinct times.
            copy.row(QByteArray::number(inst) + "\t0\t" + QByteArray::number(point) + '\t' +
                     QByteArray::number(round) + '\t' + stampText(base + inst) + '\t' +
                     QByteArray::number(code));
        }
    }
    copy.finish();

    QSqlDatabase db = rawConnection(pgSettings(database), QStringLiteral("fixture"));
    // The indexes are built only now, after all rows are in.
    exec(db,
         QStringLiteral("CREATE INDEX IX_RondasHistorial_Ponto ON RondasHistorial (IdRondaPonto)"));
    exec(db,
         QStringLiteral("CREATE INDEX IX_RondasHistorial_Ronda ON RondasHistorial (ApRondaNome)"));
    exec(db, QStringLiteral(
                 "CREATE INDEX IX_RondasHistorial_InstData ON RondasHistorial (ApIdInstalacao, "
                 "DataPontoLido, CodigoErro)"));
    // Without it the covering index is not read alone: the visibility map is empty.
    exec(db, QStringLiteral("VACUUM ANALYZE"));
    // The printed count confirms how many reads were loaded.
    QSqlQuery count(db);
    count.exec(QStringLiteral("Select Count(*) From RondasHistorial"));
    count.next();
    std::printf("  %s: %lld reads\n", qPrintable(database), count.value(0).toLongLong());
    db.close();
    // db is not in an inner block here, so the handle is emptied before removeDatabase.
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

// The four operations on installation 1 of one database, each a closure that does its
// work once and returns the rows it got.
class Operations
{
public:
    // Each Operations owns its Connection, so every instance is a session of its own. The Datasets
    // are declared after m_connection, so they are built once it is open.
    explicit Operations(const QString& database)
        : m_connection(connectTo(pgSettings(database))), m_MSEst(m_connection.get()),
          m_MSHIST(m_connection.get()), m_points(m_connection.get()), m_reads(m_connection.get()),
          m_MSGraf(m_connection.get())
    {
        // The warning table and the weekly states are loaded once here, outside every timing.
        m_warnings = history::loadWarningTable(m_MSEst, 1);
        // The lambda captures this, so an Operations must not move. Sessions keeps each one behind
        // a unique_ptr.
        history::addHistoryCalcFields(
            m_MSHIST, [this](qint32 code) { return history::lookupWarning(m_warnings, code); });
        m_states = reports::loadWeeklyStates(m_MSEst, 1);
    }

    // Runs the day's history the way the window does: it closes, sets the SQL for the filter,
    // reopens and then computes AuxProblema for every row.
    int history()
    {
        history::Filter filter;
        filter.installationId = 1;
        filter.start = QDateTime(kLastDay, QTime(0, 0));
        filter.end = QDateTime(kLastDay, QTime(23, 59, 59, 99));
        m_MSHIST.close();
        history::setHistorySql(m_MSHIST, filter);
        m_MSHIST.open();
        const int problem = m_MSHIST.fieldIndex(QStringLiteral("AuxProblema"));
        for (int row = 0; row < m_MSHIST.recordCount(); ++row)
            m_MSHIST.value(row, problem);
        return m_MSHIST.recordCount();
    }
    int validation()
    {
        // A request over kLastDay in Mode::AllReads; the number of rows returned is the row
        // figure.
        const RoundValidation::Request request{1, 1, QDateTime(kLastDay, QTime(0, 0)),
                                               QDateTime(kLastDay, QTime(23, 59, 59, 99)),
                                               RoundValidation::Mode::AllReads};
        return int(RoundValidation::run(m_points, m_reads, nullptr, request, {}).rows.size());
    }
    // The last day's allCount serves as the row figure compared across the two databases.
    int weekly()
    {
        xlsx::Workbook book;
        book.OpenFile(templateFolder + u'/' + QString::fromUtf16(reports::kWeeklyTemplate));
        reports::ReportProgress progress;
        const reports::WeeklyCounts counts = reports::fillWeeklyAnalysis(
            book, *m_connection, m_states, {1, QStringLiteral("X"), kLastDay, kLastDay}, progress);
        return counts.days.back().allCount;
    }
    // Always returns 0, so the row check for the chart compares nothing.
    int chart()
    {
        DayWindows days = controlChartDays(kLastDay, {});
        countControlChartReads(m_MSGraf, 1, days);
        return 0;
    }

private:
    std::unique_ptr<Connection> m_connection;
    Dataset m_MSEst, m_MSHIST, m_points, m_reads, m_MSGraf;
    history::WarningTable m_warnings;
    reports::WeeklyStates m_states;
};

using Sessions = std::vector<std::unique_ptr<Operations>>;

// Medians of timings of one operation on each database, the two taken in turn so that
// the machine's load falls on both alike. Each database is reached through several
// sessions used in rotation: two sessions on the same database differ by 0.3 ms an
// operation (where the server's process runs against the client's, on two cores), as
// much as the difference measured.
void compare(const char* what, Sessions& big, Sessions& small, int (Operations::*operation)())
{
    // One untimed call on each side gives the row counts and warms the first session of each.
    const int bigRows = ((*big.front()).*operation)();
    const int smallRows = ((*small.front()).*operation)();
    std::vector<double> onBig, onSmall;
    // 120 runs over six sessions use each session 20 times on each database.
    const int runs = 120;
    for (int i = 0; i < runs; ++i) {
        Operations* b = big[size_t(i) % big.size()].get();
        Operations* s = small[size_t(i) % small.size()].get();
        // Each side pairs its session with the vector that collects its times.
        const std::pair<Operations*, std::vector<double>*> first{b, &onBig}, second{s, &onSmall};
        // The one that goes first alternates too.
        for (const auto& [ops, times] :
             i % 2 ? std::array{second, first} : std::array{first, second}) {
            QElapsedTimer clock;
            clock.start();
            ((*ops).*operation)();
            times->push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    const double b = median(onBig), s = median(onSmall);
    // Prints the row count when both sides agree, otherwise a mismatch flag in its place.
    std::printf("%-28s shared %8.2f ms  one month %8.2f ms  ratio %.2f (goal <= 1.2)%s\n", what, b,
                s, b / s,
                bigRows == smallRows ? qPrintable(QStringLiteral("  (%1 rows)").arg(bigRows))
                                     : "  ROW COUNT MISMATCH");
}

// Whether `name` exists and holds reads (a database kept by an earlier run).
bool pgDatabaseLoaded(const QString& name)
{
    // Two checks: the database must be listed in pg_database, and RondasHistorial must hold at
    // least one row. A missing table makes exec fail, which counts as not loaded.
    bool loaded = false;
    {
        QSqlDatabase admin =
            rawConnection(pgSettings(QStringLiteral("postgres")), QStringLiteral("admin"));
        QSqlQuery query(admin);
        loaded = query.exec(
                     QStringLiteral("Select 1 From pg_database Where datname = '%1'").arg(name)) &&
                 query.next();
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    if (!loaded)
        return false;
    {
        QSqlDatabase db = rawConnection(pgSettings(name), QStringLiteral("probe"));
        QSqlQuery query(db);
        loaded =
            query.exec(QStringLiteral("Select 1 From RondasHistorial Limit 1")) && query.next();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return loaded;
}

void benchShared(const Fixture& f, bool keep, bool reuse)
{
    const QString big = QStringLiteral("rondas_bench_shared");
    const QString small = QStringLiteral("rondas_bench_month");
    // Reuse needs both databases loaded. Otherwise both are rebuilt from scratch, even one that
    // could have been reused.
    if (reuse && pgDatabaseLoaded(big) && pgDatabaseLoaded(small)) {
        std::printf("shared and one-month databases of an earlier run reused\n");
    } else {
        QElapsedTimer clock;
        clock.start();
        createPgDatabase(big);
        loadFixture(big, f, 0);
        std::printf("shared database (%d installations, %d days) loaded in %.0f s\n",
                    f.installations, f.days, double(clock.elapsed()) / 1000.0);
        createPgDatabase(small);
        // Keeps installation 1's reads from midnight UTC 29 days before kLastDay, that is the last
        // 30 days.
        loadFixture(
            small, f,
            QDateTime(kLastDay.addDays(-29), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    }

    {
        // Scoped so that all twelve sessions close before the databases are dropped; PostgreSQL
        // refuses to drop a database with open sessions.
        Sessions onBig, onSmall;
        for (int i = 0; i < 6; ++i) {
            onBig.push_back(std::make_unique<Operations>(big));
            onSmall.push_back(std::make_unique<Operations>(small));
        }
        compare("history of one day", onBig, onSmall, &Operations::history);
        compare("validation of one round", onBig, onSmall, &Operations::validation);
        compare("weekly analysis", onBig, onSmall, &Operations::weekly);
        compare("control chart", onBig, onSmall, &Operations::chart);
    }
    // --reuse implies keeping the databases, as its help text says.
    if (!keep && !reuse) {
        dropPgDatabase(big);
        dropPgDatabase(small);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scale benchmarks"));
    parser.addHelpOption();
    const QCommandLineOption weekly(QStringLiteral("weekly"),
                                    QStringLiteral("Reads of the weekly analysis (0: skip)."),
                                    QStringLiteral("n"), QStringLiteral("5000000"));
    const QCommandLineOption reads(QStringLiteral("reads"),
                                   QStringLiteral("Reads of the shared database (0: skip)."),
                                   QStringLiteral("n"), QStringLiteral("20000000"));
    const QCommandLineOption installations(QStringLiteral("installations"),
                                           QStringLiteral("Installations of the shared database."),
                                           QStringLiteral("n"), QStringLiteral("200"));
    const QCommandLineOption days(QStringLiteral("days"),
                                  QStringLiteral("Days of the shared database."),
                                  QStringLiteral("n"), QStringLiteral("730"));
    const QCommandLineOption keep(QStringLiteral("keep"),
                                  QStringLiteral("Keep the PostgreSQL databases."));
    const QCommandLineOption templates(
        QStringLiteral("templates"), QStringLiteral("Folder of the templates."),
        QStringLiteral("dir"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/Relatorios"));
    const QCommandLineOption reuse(
        QStringLiteral("reuse"),
        QStringLiteral("Measure on the shared databases kept by an earlier --keep run, when "
                       "present (and keep them)."));
    parser.addOptions({weekly, reads, installations, days, keep, reuse, templates});
    parser.process(app);
    // Line-buffered stdout makes each result appear as soon as it is printed, even through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    templateFolder = parser.value(templates);
    if (!pgConfigured())
        std::printf("RONDAS_PG_HOST is not set: PostgreSQL figures are left out\n");

    // Zero or a negative number skips the weekly benchmark.
    const qint64 weeklyReads = parser.value(weekly).toLongLong();
    if (weeklyReads > 0) {
        QTemporaryDir dir;
        ConnectionSettings sqlite = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
        sqlite.NomeDaBaseDados = dir.filePath(QStringLiteral("weekly.sqlite"));
        benchWeekly(QStringLiteral("SQLite"), sqlite, weeklyReads);
        if (pgConfigured()) {
            const QString name = QStringLiteral("rondas_bench_weekly");
            createPgDatabase(name);
            benchWeekly(QStringLiteral("PostgreSQL"), pgSettings(name), weeklyReads);
            // Without --keep the weekly PostgreSQL database is dropped once measured; the SQLite
            // file goes with the temporary directory.
            if (!parser.isSet(keep))
                dropPgDatabase(name);
        }
    }
    Fixture f;
    f.reads = parser.value(reads).toLongLong();
    // Installations are clamped to at least 1 and days to at least 30, so the division by
    // installations and the one-month window in loadFixture stay valid.
    f.installations = std::max(1, parser.value(installations).toInt());
    f.days = std::max(30, parser.value(days).toInt());
    // The shared-database benchmark needs PostgreSQL; with no server configured only the weekly
    // SQLite figures are printed.
    if (f.reads > 0 && pgConfigured())
        benchShared(f, parser.isSet(keep), parser.isSet(reuse));
    return 0;
}
