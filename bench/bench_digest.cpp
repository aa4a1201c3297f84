// The round digest of one day for every installation of a large shared
// PostgreSQL database: installations x 10 rounds x days of reads, loaded with
// COPY (through psql).
//  1. The digest of the last day for all installations, against one bare
//     query fetching the same day's reads of the same installations, timed
//     one installation at a time with no cache (as before batching), batched
//     with every past day read, with an empty cache, as a daily run (the
//     previous day's digest left the 28 past days in the cache file),
//     from the file of a run of the same day and from memory. Every path must
//     give the same digest. Goal: the daily run at most 3 times the bare query.
//  2. The same on a database holding only the last month of the same reads.
//     Goal: the full database at most 20 % slower.
//  3. A nightly run, 18:00 to 07:00 (the README's crontab), the night before's
//     digest left in the cache file, against the bare query of the night's reads.
// Usage: bench_digest [--installations N] [--days D] [--passes P] [--reuse] [--no-plain]
//                     [--host H] [--port P] [--user U]
// --reuse keeps databases already loaded with the same sizes (loading 47 M
// reads takes long); --no-plain skips the slow one-installation-at-a-time run.
// The server defaults to RONDAS_PG_HOST/PORT/USER (as scripts/test sets them).
// Defaults: 200 installations, 730 days, 4 passes of 8 checkpoints per round
// and day (about 47 million reads); run small with e.g. --installations 20 --days 60.
#include "db/Connection.h"
#include "db/ConnectionSettings.h"
#include "db/schema/Schema.h"
#include "digest/DigestQuery.h"
#include "digest/TypicalCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRounds = 10;
constexpr int kRoundPoints = 8;
constexpr int kPoints = 40; // per installation; rounds share them
const QDate kLastDay(2024, 6, 30);

struct Options
{
    int installations = 200;
    int days = 730;
    int passes = 4;
    QString host = qEnvironmentVariable("RONDAS_PG_HOST", QStringLiteral("127.0.0.1"));
    int port = qEnvironmentVariableIntValue("RONDAS_PG_PORT");
    QString user = qEnvironmentVariable("RONDAS_PG_USER", QStringLiteral("postgres"));
    bool reuse = false; // keep databases already holding this fixture
    bool plain = true;  // also time the digest one installation at a time
};

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "bench_digest: %s\n", qPrintable(text));
    std::exit(1);
}

void exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(sql + QStringLiteral(": ") + q.lastError().text());
}

QSqlDatabase open(const Options& o, const QString& database, const QString& name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(o.host);
    db.setPort(o.port > 0 ? o.port : 5432);
    db.setUserName(o.user);
    db.setDatabaseName(database);
    if (!db.open())
        fail(QStringLiteral("%1: %2").arg(database, db.lastError().text()));
    return db;
}

// Reads of the last `days` days, as CSV lines for COPY.
void copyReads(const Options& o, const QString& database, int days)
{
    QProcess psql;
    psql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-h"), o.host, QStringLiteral("-p"),
                QString::number(o.port > 0 ? o.port : 5432), QStringLiteral("-U"), o.user,
                QStringLiteral("-d"), database, QStringLiteral("-c"),
                QStringLiteral(
                    "COPY RondasHistorial (ApIdInstalacao, TipoRonda, IdRondaPonto, ApRondaNome, "
                    "DataPontoLido, CodigoErro, Email) FROM STDIN WITH (FORMAT csv)")});
    if (!psql.waitForStarted())
        fail(QStringLiteral("psql não arrancou"));
    QByteArray chunk;
    chunk.reserve(1 << 20);
    const QDate first = kLastDay.addDays(-(days - 1));
    const qint64 dayMs = 86'400'000;
    for (int inst = 1; inst <= o.installations; ++inst) {
        for (int d = 0; d < days; ++d) {
            const QDate date = first.addDays(d);
            const QByteArray dayText = date.toString(Qt::ISODate).toLatin1();
            // The random stream is that of the full period, so that the month
            // database holds exactly the same last days.
            QRandomGenerator dayRng(quint32(inst) * 100'003u + quint32(date.toJulianDay()));
            for (int r = 0; r < kRounds; ++r) {
                const int roundId = (inst - 1) * kRounds + r + 1;
                for (int p = 0; p < o.passes; ++p) {
                    qint64 t = dayMs * p / o.passes + r * 97'000 + dayRng.bounded(600'000);
                    for (int k = 0; k < kRoundPoints; ++k) {
                        if (k > 0)
                            t += 60'000 + dayRng.bounded(120'000);
                        if (dayRng.bounded(50) == 0)
                            continue; // a checkpoint missed now and then
                        const int point = (inst - 1) * kPoints + (r * 3 + k) % kPoints + 1;
                        const int code = dayRng.bounded(20) == 0 ? (inst - 1) * 3 + 1 : 0;
                        // Formatted by hand: tens of millions of rows.
                        const qint64 ms = t % dayMs;
                        char line[96];
                        const int n = std::snprintf(
                            line, sizeof line, "%d,1,%d,%d,%s %02d:%02d:%02d.%03d,%d,0\n", inst,
                            point, roundId, dayText.constData(), int(ms / 3'600'000),
                            int(ms / 60'000 % 60), int(ms / 1000 % 60), int(ms % 1000), code);
                        chunk.append(line, n);
                    }
                }
            }
            if (chunk.size() > (1 << 20)) {
                psql.write(chunk);
                chunk.clear();
                // No more than a few chunks waiting for psql.
                while (psql.bytesToWrite() > (4 << 20))
                    psql.waitForBytesWritten(-1);
            }
        }
    }
    psql.write(chunk);
    psql.waitForBytesWritten(-1);
    psql.closeWriteChannel();
    if (!psql.waitForFinished(-1) || psql.exitCode() != 0)
        fail(QStringLiteral("COPY falhou em %1").arg(database));
}

// The database exists and was loaded with these sizes (--reuse).
bool holdsFixture(const Options& o, const QString& database, int days)
{
    bool holds = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("probe"));
        db.setHostName(o.host);
        db.setPort(o.port > 0 ? o.port : 5432);
        db.setUserName(o.user);
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery q(db);
            holds =
                q.exec(QStringLiteral("Select Installations, Days, Passes from BenchFixture")) &&
                q.next() && q.value(0).toInt() == o.installations && q.value(1).toInt() == days &&
                q.value(2).toInt() == o.passes;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    if (holds)
        std::printf("%s: reused\n", qPrintable(database));
    return holds;
}

void createDatabase(const Options& o, const QString& database, int days)
{
    {
        QSqlDatabase admin = open(o, QStringLiteral("postgres"), QStringLiteral("admin"));
        exec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
        exec(admin,
             QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(database));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("admin"));
    QSqlDatabase db = open(o, database, QStringLiteral("fill"));
    Schema::create(db);
    exec(db, QStringLiteral("INSERT INTO Grupo (IdRegGrp, NomeGrupo) VALUES (1, 'Bench')"));
    exec(db, QStringLiteral(
                 "INSERT INTO Instalacao (IdRegInst, NomeInstalacao) SELECT i, 'Instalação ' || i "
                 "FROM generate_series(1, %1) i")
                 .arg(o.installations));
    exec(db, QStringLiteral(
                 "INSERT INTO GrpInst (ApGrp, ApInst) SELECT 1, i FROM generate_series(1, %1) i")
                 .arg(o.installations));
    exec(db,
         QStringLiteral("INSERT INTO RondasEstado (ApIdInstalacao, Activo, Avisos) SELECT i, 1, "
                        "'Aviso ' || k FROM generate_series(1, %1) i, generate_series(1, 3) k "
                        "ORDER BY i, k")
             .arg(o.installations));
    exec(db, QStringLiteral(
                 "INSERT INTO RondasPonto (IdReRdPnt, ApIdInstalacao, Activo, DescLocal) SELECT "
                 "(i - 1) * %2 + k, i, 1, 'Ponto ' || k FROM generate_series(1, %1) i, "
                 "generate_series(1, %2) k")
                 .arg(o.installations)
                 .arg(kPoints));
    exec(db,
         QStringLiteral("INSERT INTO RondaNome (IdRegRdNome, ApIdInstalacao, Tempo, NomeId) SELECT "
                        "(i - 1) * %2 + r, i, 40, 'Ronda ' || r FROM generate_series(1, %1) i, "
                        "generate_series(1, %2) r")
             .arg(o.installations)
             .arg(kRounds));
    exec(db,
         QStringLiteral(
             "INSERT INTO RondaPntValid (ApIdInstalacao, IdPos, ApNomeId, ApPntRonda) SELECT i, "
             "k + 1, (i - 1) * %2 + r + 1, (i - 1) * %3 + (r * 3 + k) % %3 + 1 FROM "
             "generate_series(1, %1) i, generate_series(0, %2 - 1) r, generate_series(0, %4 - 1) "
             "k ORDER BY i, r, k")
             .arg(o.installations)
             .arg(kRounds)
             .arg(kPoints)
             .arg(kRoundPoints));
    // Loaded without the history's indexes, which are built afterwards.
    exec(db, QStringLiteral("DROP INDEX IX_RondasHistorial_Ponto"));
    exec(db, QStringLiteral("DROP INDEX IX_RondasHistorial_Ronda"));
    exec(db, QStringLiteral("DROP INDEX IX_RondasHistorial_InstData"));
    db.close();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    copyReads(o, database, days);
    QSqlDatabase again = open(o, database, QStringLiteral("index"));
    exec(again,
         QStringLiteral("CREATE INDEX IX_RondasHistorial_Ponto ON RondasHistorial (IdRondaPonto)"));
    exec(again,
         QStringLiteral("CREATE INDEX IX_RondasHistorial_Ronda ON RondasHistorial (ApRondaNome)"));
    exec(again, QStringLiteral(
                    "CREATE INDEX IX_RondasHistorial_InstData ON RondasHistorial (ApIdInstalacao, "
                    "DataPontoLido, CodigoErro)"));
    exec(again, QStringLiteral("VACUUM ANALYZE"));
    exec(again,
         QStringLiteral("CREATE TABLE BenchFixture (Installations int, Days int, Passes int)"));
    exec(again, QStringLiteral("INSERT INTO BenchFixture VALUES (%1, %2, %3)")
                    .arg(o.installations)
                    .arg(days)
                    .arg(o.passes));
    QSqlQuery count(again);
    count.exec(QStringLiteral("Select count(*) from RondasHistorial"));
    count.next();
    std::printf("%s: %lld reads\n", qPrintable(database), count.value(0).toLongLong());
    again.close();
    QSqlDatabase::removeDatabase(QStringLiteral("index"));
}

// Everything a digest shows, as text: two digests are the same when these are.
QStringList describe(const QList<RoundPasses::InstallationResult>& results)
{
    QStringList out;
    for (const RoundPasses::InstallationResult& inst : results)
        for (const RoundPasses::RoundResult& r : inst.rounds) {
            QString line = QStringLiteral("%1/%2 %3%4:")
                               .arg(inst.id)
                               .arg(r.round.id)
                               .arg(r.noCheckpoints ? 1 : 0)
                               .arg(r.notWalked ? 1 : 0);
            for (const RoundPasses::Pass& p : r.passes)
                line += QStringLiteral(" [%1 %2 %3 %4]")
                            .arg(p.start.toString(Qt::ISODateWithMs),
                                 RoundPasses::statusText(p.status), p.flagsText())
                            .arg(p.minutes);
            for (const RoundPasses::Stretch& s : r.unpatrolled)
                line += QStringLiteral(" {%1}").arg(s.text());
            out << line;
        }
    return out;
}

struct Timing
{
    double bareMs = 0;
    qint64 bareRows = 0;
    double plainMs = 0;     // one installation at a time, no cache (the digest before batching)
    double batchedMs = 0;   // batched, every past day read
    double coldMs = 0;      // batched, empty cache (read, learnt and saved)
    double warmMs = 0;      // batched, every past day in memory
    double fileMs = 0;      // batched, every past day in the cache file (a new process)
    double newDayMs = 0;    // batched, the previous day's digest in the cache (a daily run)
    double nightBareMs = 0; // the bare query of the night 18:00-07:00
    double nightMs = 0;     // batched, the night before's digest in the cache (a nightly run)
    int passes = 0;
    bool same = true;
};

template <typename F>
double bestOf(int times, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

Timing measure(const Options& o, const QString& database)
{
    Timing t;
    ConnectionSettings s = ConnectionSettings::builtInDefaults(DriverKind::Postgresql);
    s.NomeServidorBD = o.host;
    s.port = o.port > 0 ? o.port : 5432;
    s.userName = o.user;
    s.password.clear();
    s.NomeDaBaseDados = database;
    Connection connection;
    connection.applySettings(s);
    connection.open();
    const QDateTime start(kLastDay, QTime(0, 0));
    const QDateTime end(kLastDay, QTime(23, 59, 59, 99));
    const QList<DigestQuery::InstallationRef> scope =
        DigestQuery::scopeInstallations(connection, true, 1);

    const auto bare = [&](const QDateTime& from, const QDateTime& to) {
        qint64 rows = 0;
        {
            QSqlDatabase raw = open(o, database, QStringLiteral("bare"));
            QSqlQuery q(raw);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral(
                "Select IdRegRdHist, ApIdInstalacao, ApRondaNome, IdRondaPonto, DataPontoLido, "
                "CodigoErro from RondasHistorial Where ApIdInstalacao IN (Select ApInst From "
                "GrpInst Where ApGrp = 1) AND DataPontoLido >= ? AND DataPontoLido <= ? "
                "Order By ApIdInstalacao, ApRondaNome, DataPontoLido, IdRegRdHist"));
            q.addBindValue(from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
            q.addBindValue(to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
            if (!q.exec())
                fail(q.lastError().text());
            while (q.next()) {
                for (int c = 0; c < 6; ++c)
                    (void)q.value(c);
                ++rows;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bare"));
        return rows;
    };
    t.bareMs = bestOf(3, [&] { t.bareRows = bare(start, end); });

    QList<RoundPasses::InstallationResult> plain;
    t.plainMs = bestOf(o.plain ? 1 : 0, [&] {
        plain.clear();
        for (const DigestQuery::InstallationRef& inst : scope)
            plain << DigestQuery::digest(connection, inst, start, end, end);
    });
    QList<RoundPasses::InstallationResult> batched;
    t.batchedMs = bestOf(
        1, [&] { batched = DigestQuery::digestAll(connection, scope, start, end, end, nullptr); });
    for (const RoundPasses::InstallationResult& r : batched)
        t.passes += r.passCount();
    const QStringList reference = describe(batched);
    if (o.plain && describe(plain) != reference)
        t.same = false;

    const QString file = QDir::temp().filePath(QStringLiteral("bench_digest_typical.bin"));
    QFile::remove(file);
    TypicalCache cache(file);
    QList<RoundPasses::InstallationResult> cached;
    t.coldMs = bestOf(
        1, [&] { cached = DigestQuery::digestAll(connection, scope, start, end, end, &cache); });
    t.same = t.same && describe(cached) == reference;
    t.warmMs = bestOf(
        3, [&] { cached = DigestQuery::digestAll(connection, scope, start, end, end, &cache); });
    t.same = t.same && describe(cached) == reference;
    t.fileMs = bestOf(3, [&] {
        cache.clear();
        cached = DigestQuery::digestAll(connection, scope, start, end, end, &cache);
    });
    t.same = t.same && describe(cached) == reference;

    // The best of three digests of [from, to] run with the file the same window a day
    // earlier left.
    const auto afterTheDayBefore = [&](const QDateTime& from, const QDateTime& to) {
        double best = 1e300;
        for (int i = 0; i < 3; ++i) {
            QFile::remove(file);
            cache.clear();
            DigestQuery::digestAll(connection, scope, from.addDays(-1), to.addDays(-1),
                                   to.addDays(-1), &cache);
            cache.clear();
            QElapsedTimer timer;
            timer.start();
            cached = DigestQuery::digestAll(connection, scope, from, to, to, &cache);
            best = std::min(best, timer.nsecsElapsed() / 1e6);
        }
        return best;
    };
    // A daily run: yesterday's digest left today's 28 past days in the file
    // (27 from its own past days, the 28th from its window).
    t.newDayMs = afterTheDayBefore(start, end);
    t.same = t.same && describe(cached) == reference;

    // A nightly run, 18:00 to 07:00: the night before's digest left its past days in the
    // file; the day this night starts in is not a whole day of a window, so each night
    // reads one past day more than the night before.
    const QDateTime nightStart(kLastDay.addDays(-1), QTime(18, 0));
    const QDateTime nightEnd(kLastDay, QTime(7, 0));
    t.nightBareMs = bestOf(3, [&] { bare(nightStart, nightEnd); });
    t.nightMs = afterTheDayBefore(nightStart, nightEnd);
    QFile::remove(file);
    return t;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--reuse") {
            o.reuse = true;
            continue;
        }
        if (a == u"--no-plain") {
            o.plain = false;
            continue;
        }
        if (i + 1 >= args.size())
            fail(QStringLiteral("%1 sem valor").arg(a));
        const QString& v = args.at(++i);
        if (a == u"--installations")
            o.installations = v.toInt();
        else if (a == u"--days")
            o.days = v.toInt();
        else if (a == u"--passes")
            o.passes = v.toInt();
        else if (a == u"--host")
            o.host = v;
        else if (a == u"--port")
            o.port = v.toInt();
        else if (a == u"--user")
            o.user = v;
        else
            fail(QStringLiteral("opção desconhecida %1").arg(a));
    }
    if (o.installations < 1 || o.days < 31 || o.passes < 1)
        fail(QStringLiteral("--installations >= 1, --days >= 31, --passes >= 1"));
    std::printf("%d installations x %d rounds x %d days, %d passes of %d checkpoints a day\n",
                o.installations, kRounds, o.days, o.passes, kRoundPoints);
    QElapsedTimer load;
    load.start();
    const QString fullName = QStringLiteral("rondas_bench_digest");
    const QString monthName = QStringLiteral("rondas_bench_digest_month");
    if (!o.reuse || !holdsFixture(o, fullName, o.days))
        createDatabase(o, fullName, o.days);
    if (!o.reuse || !holdsFixture(o, monthName, 31))
        createDatabase(o, monthName, 31);
    std::printf("ready in %.1f s\n", load.elapsed() / 1000.0);

    const Timing full = measure(o, fullName);
    const Timing month = measure(o, monthName);
    std::printf("bare query of the day: %lld reads in %.1f ms\n", full.bareRows, full.bareMs);
    const auto line = [&](const char* what, double ms, double monthMs) {
        std::printf("%-52s %9.1f ms  x%6.2f bare   month %9.1f ms  full/month %.2f\n", what, ms,
                    ms / full.bareMs, monthMs, ms / monthMs);
    };
    std::printf("digest of the day for all installations (%d passes):\n", full.passes);
    if (o.plain)
        line("  one installation at a time, no cache (before)", full.plainMs, month.plainMs);
    line("  batched, every past day read", full.batchedMs, month.batchedMs);
    line("  batched, empty cache (learnt and saved)", full.coldMs, month.coldMs);
    line("  batched, daily run (the day before's digest cached)", full.newDayMs, month.newDayMs);
    line("  batched, cache file of a run of the same day", full.fileMs, month.fileMs);
    line("  batched, cache in memory (window reloaded)", full.warmMs, month.warmMs);
    std::printf("the night 18:00-07:00, the night before's digest cached: %.1f ms, x%.2f its bare "
                "query (%.1f ms), month %.1f ms, full/month %.2f\n",
                full.nightMs, full.nightMs / full.nightBareMs, full.nightBareMs, month.nightMs,
                full.nightMs / month.nightMs);
    std::printf("goals: daily run <= 3x bare, full/month <= 1.2\n");
    std::printf("every path gives the same digest: %s\n", full.same && month.same ? "yes" : "NO");
    if (full.passes != month.passes)
        std::printf("warning: %d passes on the full database, %d on the month\n", full.passes,
                    month.passes);
    return full.same && month.same ? 0 : 1;
}
