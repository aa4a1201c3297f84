// The round digest of one day for every installation of a large shared
// PostgreSQL database: installations x 10 rounds x days of reads, loaded with
// COPY (through psql).
//  1. The digest of the last day for all installations, against one bare
//     query fetching the same day's reads of the same installations.
//     Goal: ratio at most 3.
//  2. The same digest on a database holding only the last month of the same
//     reads. Goal: the full database at most 20 % slower.
// Usage: bench_digest [--installations N] [--days D] [--passes P]
//                     [--host H] [--port P] [--user U]
// The server defaults to RONDAS_PG_HOST/PORT/USER (as scripts/test sets them).
// Defaults: 200 installations, 730 days, 4 passes of 8 checkpoints per round
// and day (about 47 million reads); run small with e.g. --installations 20 --days 60.
#include "db/Connection.h"
#include "db/ConnectionSettings.h"
#include "db/schema/Schema.h"
#include "digest/DigestQuery.h"

#include <QCoreApplication>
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
                        const QDateTime when(date, QTime::fromMSecsSinceStartOfDay(int(t % dayMs)));
                        const int code = dayRng.bounded(20) == 0 ? (inst - 1) * 3 + 1 : 0;
                        chunk +=
                            QByteArray::number(inst) + ",1," + QByteArray::number(point) + ',' +
                            QByteArray::number(roundId) + ',' +
                            when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1() +
                            ',' + QByteArray::number(code) + ",0\n";
                    }
                }
            }
            if (chunk.size() > (1 << 20)) {
                psql.write(chunk);
                psql.waitForBytesWritten(-1);
                chunk.clear();
            }
        }
    }
    psql.write(chunk);
    psql.waitForBytesWritten(-1);
    psql.closeWriteChannel();
    if (!psql.waitForFinished(-1) || psql.exitCode() != 0)
        fail(QStringLiteral("COPY falhou em %1").arg(database));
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
    QSqlQuery count(again);
    count.exec(QStringLiteral("Select count(*) from RondasHistorial"));
    count.next();
    std::printf("%s: %lld reads\n", qPrintable(database), count.value(0).toLongLong());
    again.close();
    QSqlDatabase::removeDatabase(QStringLiteral("index"));
}

struct Timing
{
    double digestMs = 0;
    double bareMs = 0;
    double historyMs = 0; // the 28 days of history alone, in the digest
    qint64 bareRows = 0;
    int passes = 0;
};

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
    // Best of three of each, alternated, so that both run on a warm cache.
    t.digestMs = t.bareMs = 1e300;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        int passes = 0;
        for (const DigestQuery::InstallationRef& inst : scope) {
            const RoundPasses::InstallationResult r =
                DigestQuery::digest(connection, inst, start, end, end);
            passes += r.passCount();
        }
        t.digestMs = std::min(t.digestMs, timer.nsecsElapsed() / 1e6);
        t.passes = passes;

        double history = 0;
        for (const DigestQuery::InstallationRef& inst : scope) {
            const QList<RoundPasses::Round> rounds = DigestQuery::loadRounds(connection, inst.id);
            timer.restart();
            DigestQuery::loadTypical(connection, inst.id, rounds, start);
            history += timer.nsecsElapsed() / 1e6;
        }
        t.historyMs = round == 0 ? history : std::min(t.historyMs, history);

        QSqlDatabase raw = open(o, database, QStringLiteral("bare"));
        timer.restart();
        QSqlQuery q(raw);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral(
            "Select IdRegRdHist, ApIdInstalacao, ApRondaNome, IdRondaPonto, DataPontoLido, "
            "CodigoErro from RondasHistorial Where ApIdInstalacao IN (Select ApInst From "
            "GrpInst Where ApGrp = 1) AND DataPontoLido >= ? AND DataPontoLido <= ? "
            "Order By ApIdInstalacao, ApRondaNome, DataPontoLido, IdRegRdHist"));
        q.addBindValue(start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        q.addBindValue(end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        if (!q.exec())
            fail(q.lastError().text());
        qint64 rows = 0;
        while (q.next()) {
            for (int c = 0; c < 6; ++c)
                (void)q.value(c);
            ++rows;
        }
        t.bareMs = std::min(t.bareMs, timer.nsecsElapsed() / 1e6);
        t.bareRows = rows;
        q = QSqlQuery();
        raw.close();
        QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    }
    return t;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& a = args.at(i);
        const QString& v = args.at(i + 1);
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
    createDatabase(o, QStringLiteral("rondas_bench_digest"), o.days);
    createDatabase(o, QStringLiteral("rondas_bench_digest_month"), 31);
    std::printf("loaded in %.1f s\n", load.elapsed() / 1000.0);

    const Timing full = measure(o, QStringLiteral("rondas_bench_digest"));
    const Timing month = measure(o, QStringLiteral("rondas_bench_digest_month"));
    std::printf("bare query of the day: %lld reads in %.1f ms\n", full.bareRows, full.bareMs);
    std::printf("digest of the day (%d passes): %.1f ms, ratio %.2f (goal <= 3)\n", full.passes,
                full.digestMs, full.digestMs / full.bareMs);
    std::printf("  of which the 28 days of history: %.1f ms\n", full.historyMs);
    std::printf("digest on the last month only: %.1f ms; full / month %.2f (goal <= 1.2)\n",
                month.digestMs, full.digestMs / month.digestMs);
    if (full.passes != month.passes)
        std::printf("warning: %d passes on the full database, %d on the month\n", full.passes,
                    month.passes);
    return 0;
}
