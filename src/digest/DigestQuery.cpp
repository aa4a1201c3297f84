/*
 * Reads what the round digest judges for one installation or many: the rounds with their
 * checkpoint lists, the warning table, the reads inside the window, and the typical passes learned
 * from the past days that RoundPasses::historyDays lists. digest() does this for a single
 * installation with one Dataset query per kind. digestAll() splits the installations into batches
 * of up to kBatch. Each Batch fetches every kind for all its installations at once through IN
 * lists of bound ids, then builds one result per installation. With a TypicalCache, a past day is
 * taken from the cache while its read count and checkpoint figures still agree, and only the other
 * days are read and learned again.
 */
#include "digest/DigestQuery.h"

#include "common/Logging.h"
#include "dates/DateTimeUtil.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "digest/TypicalCache.h"
#include "monitoring/HistoryQuery.h"

#include <QFileInfo>
#include <QMap>
#include <QSqlQuery>
#include <QVariant>

namespace DigestQuery {

namespace {

// A missing key must not match id 0.
qint32 idOrMissing(const QVariant& v)
{
    return v.isNull() ? -1 : v.toInt();
}

// DataPontoLido as wall-clock milliseconds since 1970-01-01 00:00: an integer
// is far cheaper to fetch than a date-time, and the history is 28 days of reads.
QString wallClockMs(DriverKind driver, const QString& column = QStringLiteral("DataPontoLido"))
{
    switch (driver) {
    case DriverKind::Postgresql:
        return QStringLiteral("CAST(date_part('epoch', %1) * 1000 AS BIGINT)").arg(column);
    case DriverKind::SqlServer:
        return QStringLiteral("DATEDIFF_BIG(millisecond, '19700101', %1)").arg(column);
    case DriverKind::Sqlite:
        break;
    }
    // julianday counts days on the Julian scale, and 2440587.5 is the Julian day of the Unix
    // epoch, so the difference times 86400000 is milliseconds: one day after the epoch gives
    // 86400000. ROUND drops the floating-point error before the cast.
    return QStringLiteral("CAST(ROUND((julianday(%1) - 2440587.5) * 86400000.0) AS INTEGER)")
        .arg(column);
}

} // namespace

QList<InstallationRef> scopeInstallations(Connection& connection, bool groupScope, qint32 scopeId)
{
    Dataset q(&connection);
    // A group scope lists every installation of group scopeId; otherwise only installation scopeId
    // is read, and the list is empty when it does not exist.
    if (groupScope) {
        q.addSql(QStringLiteral("Select IdRegInst, NomeInstalacao from Instalacao, GrpInst "));
        q.addSql(QStringLiteral("Where ApGrp = :PAR_ID_GRP AND IdRegInst = ApInst "));
        q.addSql(QStringLiteral("Order By Upper(NomeInstalacao) asc, IdRegInst asc"));
        q.setParam(QStringLiteral("PAR_ID_GRP"), int(scopeId));
    } else {
        q.addSql(QStringLiteral(
            "Select IdRegInst, NomeInstalacao from Instalacao Where IdRegInst = :PAR_ID"));
        q.setParam(QStringLiteral("PAR_ID"), int(scopeId));
    }
    q.open();
    QList<InstallationRef> out;
    const int id = q.fieldIndex(QStringLiteral("IdRegInst"));
    const int name = q.fieldIndex(QStringLiteral("NomeInstalacao"));
    // Results keep the query's order: by upper-cased name, ties by id.
    for (int row = 0; row < q.recordCount(); ++row)
        out << InstallationRef{q.value(row, id).toInt(), q.value(row, name).toString()};
    return out;
}

QList<RoundPasses::Round> loadRounds(Connection& connection, qint32 installationId)
{
    Dataset rounds(&connection);
    rounds.addSql(QStringLiteral("Select IdRegRdNome, NomeId, Tempo from RondaNome "));
    rounds.addSql(QStringLiteral("Where ApIdInstalacao = :PAR_ID_INST Order By IdRegRdNome"));
    rounds.setParam(QStringLiteral("PAR_ID_INST"), int(installationId));
    rounds.open();
    QList<RoundPasses::Round> out;
    QHash<qint32, qsizetype> byId;
    {
        const int id = rounds.fieldIndex(QStringLiteral("IdRegRdNome"));
        const int name = rounds.fieldIndex(QStringLiteral("NomeId"));
        const int tempo = rounds.fieldIndex(QStringLiteral("Tempo"));
        for (int row = 0; row < rounds.recordCount(); ++row) {
            RoundPasses::Round r;
            r.id = rounds.value(row, id).toInt();
            r.name = rounds.value(row, name).toString();
            r.tempo = rounds.value(row, tempo).toInt();
            // byId records where each round sits in out, so the checkpoint rows below can be
            // attached without searching.
            byId.insert(r.id, out.size());
            out << r;
        }
    }
    // The lists of every round of the installation, each in the order its
    // entries were added (as the validation reads them).
    Dataset points(&connection);
    points.addSql(QStringLiteral(
        "Select RondaPntValid.ApNomeId, RondaPntValid.ApPntRonda, RondasPonto.DescLocal "));
    points.addSql(QStringLiteral("from RondaPntValid, RondaNome, RondasPonto "));
    points.addSql(QStringLiteral("Where RondaNome.ApIdInstalacao = :PAR_ID_INST "));
    points.addSql(QStringLiteral("AND RondaPntValid.ApNomeId = RondaNome.IdRegRdNome "));
    points.addSql(QStringLiteral("AND RondasPonto.IdReRdPnt = RondaPntValid.ApPntRonda "));
    points.addSql(QStringLiteral("Order By RondaPntValid.ApNomeId, RondaPntValid.IdRegRdPVal"));
    points.setParam(QStringLiteral("PAR_ID_INST"), int(installationId));
    points.open();
    const int round = points.fieldIndex(QStringLiteral("ApNomeId"));
    const int point = points.fieldIndex(QStringLiteral("ApPntRonda"));
    const int desc = points.fieldIndex(QStringLiteral("DescLocal"));
    for (int row = 0; row < points.recordCount(); ++row) {
        const auto at = byId.constFind(points.value(row, round).toInt());
        // A checkpoint row of a round not loaded above is skipped.
        if (at == byId.cend())
            continue;
        out[*at].checkpoints << RoundPasses::Checkpoint{points.value(row, point).toInt(),
                                                        points.value(row, desc).toString()};
    }
    return out;
}

QHash<qint32, QList<RoundPasses::Read>> loadReads(Connection& connection, qint32 installationId,
                                                  const QDateTime& start, const QDateTime& end)
{
    Dataset q(&connection);
    q.addSql(
        QStringLiteral("Select H.IdRegRdHist, H.ApRondaNome, H.IdRondaPonto, H.DataPontoLido, "));
    q.addSql(QStringLiteral("H.CodigoErro, P.DescLocal "));
    q.addSql(QStringLiteral(
        "from RondasHistorial H Left Join RondasPonto P On P.IdReRdPnt = H.IdRondaPonto "));
    q.addSql(QStringLiteral("Where H.ApIdInstalacao = :PAR_ID_INST "));
    // Both bounds of the window are inclusive.
    q.addSql(QStringLiteral("AND H.DataPontoLido >= :PAR_INI AND H.DataPontoLido <= :PAR_FIM "));
    q.addSql(QStringLiteral("Order By H.DataPontoLido, H.IdRegRdHist"));
    q.setParam(QStringLiteral("PAR_ID_INST"), int(installationId));
    q.setParam(QStringLiteral("PAR_INI"), start);
    q.setParam(QStringLiteral("PAR_FIM"), end);
    q.open();
    const int id = q.fieldIndex(QStringLiteral("IdRegRdHist"));
    const int round = q.fieldIndex(QStringLiteral("ApRondaNome"));
    const int point = q.fieldIndex(QStringLiteral("IdRondaPonto"));
    const int time = q.fieldIndex(QStringLiteral("DataPontoLido"));
    const int code = q.fieldIndex(QStringLiteral("CodigoErro"));
    const int desc = q.fieldIndex(QStringLiteral("DescLocal"));
    QHash<qint32, QList<RoundPasses::Read>> out;
    for (int row = 0; row < q.recordCount(); ++row) {
        const QVariant r = q.value(row, round);
        // A read with no round belongs to no list and is dropped; the rest are grouped by round
        // id, each list in time order with ties by IdRegRdHist.
        if (r.isNull())
            continue;
        out[r.toInt()] << RoundPasses::Read{
            q.value(row, id).toLongLong(), idOrMissing(q.value(row, point)),
            q.value(row, desc).toString(), Dialect::toDateTime(q.value(row, time)),
            q.value(row, code).toInt()};
    }
    return out;
}

QHash<qint32, RoundPasses::Typical> loadTypical(Connection& connection, qint32 installationId,
                                                const QList<RoundPasses::Round>& rounds,
                                                const QDateTime& windowStart)
{
    // historyDays gives the past days as (start, end) pairs; the query spans from the first day's
    // start to the last day's end, and each read is sorted into its day below.
    const auto days = RoundPasses::historyDays(windowStart);
    // Only what the pass rules read, in time order (ties by IdRegRdHist, which
    // the passes keep as they come, so it need not be fetched): each day's
    // passes are built when the next day begins.
    Dataset q(&connection);
    q.addSql(QStringLiteral("Select ApRondaNome, IdRondaPonto, ") +
             wallClockMs(connection.dialect().kind()) + QStringLiteral(" AS WallMs "));
    q.addSql(QStringLiteral("from RondasHistorial Where ApIdInstalacao = :PAR_ID_INST "));
    q.addSql(QStringLiteral("AND DataPontoLido >= :PAR_INI AND DataPontoLido <= :PAR_FIM "));
    q.addSql(QStringLiteral("AND ApRondaNome IS NOT NULL "));
    q.addSql(QStringLiteral("Order By DataPontoLido, IdRegRdHist"));
    q.setParam(QStringLiteral("PAR_ID_INST"), int(installationId));
    q.setParam(QStringLiteral("PAR_INI"), days.front().first);
    q.setParam(QStringLiteral("PAR_FIM"), days.back().second);
    q.open();

    QHash<qint32, const RoundPasses::Round*> byId;
    // Rounds without checkpoints are left out, so their reads are skipped and flush only ever
    // looks up rounds present here.
    for (const RoundPasses::Round& r : rounds)
        if (!r.checkpoints.isEmpty())
            byId.insert(r.id, &r);
    QHash<qint32, RoundPasses::Typical> out;
    const int round = q.fieldIndex(QStringLiteral("ApRondaNome"));
    const int point = q.fieldIndex(QStringLiteral("IdRondaPonto"));
    const int time = q.fieldIndex(QStringLiteral("WallMs"));
    // Every day's window ends at the same time of day as the first day's, so only the time needs
    // comparing.
    const QTime dayEnd = days.front().second.time();

    QHash<qint32, QList<RoundPasses::Read>> day; // by round
    QDate dayDate;
    // Builds each round's passes from one day's reads and folds them into that round's Typical;
    // out[] creates the entry on first use.
    const auto flush = [&] {
        for (auto it = day.cbegin(); it != day.cend(); ++it)
            RoundPasses::learn(out[it.key()],
                               RoundPasses::buildPasses(*byId.value(it.key()), it.value()));
        day.clear();
    };
    for (int row = 0; row < q.recordCount(); ++row) {
        const qint32 r = q.value(row, round).toInt();
        if (!byId.contains(r))
            continue;
        const QVariant ms = q.value(row, time);
        if (ms.isNull())
            continue;
        // Wall-clock time held as UTC: no time-zone conversion anywhere.
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC);
        // Each day is its own window, which ends at 23:59:59.099.
        if (t.time() > dayEnd)
            continue;
        // Rows come ordered by DataPontoLido, so a change of date means the previous day is
        // complete. The first row flushes an empty day, since dayDate starts null.
        if (t.date() != dayDate) {
            flush();
            dayDate = t.date();
        }
        // Only the checkpoint and the time are filled in; id, text and code stay zero or empty
        // because the pass rules do not read them.
        day[r] << RoundPasses::Read{0, idOrMissing(q.value(row, point)), {}, t, 0};
    }
    // The last day has no later row to trigger its flush.
    flush();
    return out;
}

RoundPasses::InstallationResult digest(Connection& connection, const InstallationRef& installation,
                                       const QDateTime& start, const QDateTime& end,
                                       const QDateTime& now)
{
    RoundPasses::InstallationResult result;
    result.id = installation.id;
    result.name = installation.name;
    Dataset MSEst(&connection);
    // The warning table is read even for an installation without rounds.
    const history::WarningTable warnings = history::loadWarningTable(MSEst, installation.id);
    const QList<RoundPasses::Round> rounds = loadRounds(connection, installation.id);
    // With no rounds there is nothing to judge, so the reads and the history are never queried.
    if (rounds.isEmpty())
        return result;
    const auto reads = loadReads(connection, installation.id, start, end);
    const auto typical = loadTypical(connection, installation.id, rounds, start);
    const auto warningText = [&warnings](qint32 code) {
        return history::lookupWarning(warnings, code);
    };
    for (const RoundPasses::Round& round : rounds)
        result.rounds << RoundPasses::judge(round, reads.value(round.id), start, end,
                                            typical.value(round.id), now, warningText);
    return result;
}

QString databaseKey(const Connection& connection)
{
    const ConnectionSettings& s = connection.settings();
    QString database = s.NomeDaBaseDados;
    if (s.driver == DriverKind::Sqlite) {
        // The canonical path makes different spellings of one SQLite file share a key. It is empty
        // when the file does not exist, and the name is then kept as given.
        const QString canonical = QFileInfo(database).canonicalFilePath();
        if (!canonical.isEmpty())
            database = canonical;
    }
    // Driver name, server, port and database joined by '|': one cache key per database.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(driverKindName(s.driver), s.NomeServidorBD)
        .arg(s.port)
        .arg(database);
}

namespace {

// Installations per batch: bound parameters stay far below every back-end's limit.
constexpr qsizetype kBatch = 100;

// The installations of a batch as ":PAR_I0, :PAR_I1, ...", bound by bindIds().
QString idList(qsizetype count)
{
    // idList(3) gives ":PAR_I0, :PAR_I1, :PAR_I2", the same names bindIds binds for three ids.
    QStringList names;
    for (qsizetype i = 0; i < count; ++i)
        names << QStringLiteral(":PAR_I%1").arg(i);
    return names.join(QStringLiteral(", "));
}

void bindIds(Connection& connection, QSqlQuery& q, const QList<qint32>& ids)
{
    for (qsizetype i = 0; i < ids.size(); ++i)
        connection.bind(q, QStringLiteral(":PAR_I%1").arg(i), int(ids.at(i)));
}

// Prepares sql, binds the ids as :PAR_I0 onward and then any named params, and executes; the
// caller reads the rows and then calls finishRead.
QSqlQuery run(Connection& connection, const QString& sql, const QList<qint32>& ids,
              const QList<std::pair<QString, QVariant>>& params = {})
{
    QSqlQuery q = connection.prepare(sql);
    bindIds(connection, q, ids);
    for (const auto& [name, value] : params)
        connection.bind(q, name, value);
    connection.exec(q);
    return q;
}

// One batch of installations: what digest() reads for one, for all of them.
class Batch
{
public:
    // m_in holds one placeholder per id and is reused by every batch query. m_ids refers to the
    // caller's list, which must outlive the Batch.
    Batch(Connection& connection, const QList<qint32>& ids, const QDateTime& start,
          const QDateTime& end, TypicalCache* cache)
        : m_connection(connection), m_ids(ids), m_in(idList(ids.size())), m_start(start),
          m_end(end), m_cache(cache), m_days(RoundPasses::historyDays(start))
    {
    }

    // Rounds come first because loadReads' results and loadTypical look installations up in
    // m_rounds, and loadTypical skips those without rounds.
    void load()
    {
        loadRounds();
        loadWarnings();
        loadReads();
        loadTypical();
    }

    RoundPasses::InstallationResult result(const InstallationRef& installation,
                                           const QDateTime& now) const
    {
        RoundPasses::InstallationResult result;
        result.id = installation.id;
        result.name = installation.name;
        // An installation with no rounds returns only its id and name.
        const QList<RoundPasses::Round> rounds = m_rounds.value(installation.id);
        if (rounds.isEmpty())
            return result;
        // An installation with no warning rows gets a default table.
        const history::WarningTable warnings =
            m_warnings.value(installation.id, history::WarningTable{});
        const auto warningText = [&warnings](qint32 code) {
            return history::lookupWarning(warnings, code);
        };
        const QHash<qint32, QList<RoundPasses::Read>> reads = m_reads.value(installation.id);
        const QHash<qint32, RoundPasses::Typical> typical = m_typical.value(installation.id);
        for (const RoundPasses::Round& round : rounds)
            result.rounds << RoundPasses::judge(round, reads.value(round.id), m_start, m_end,
                                                typical.value(round.id), now, warningText);
        return result;
    }

private:
    // Rounds by id, each with its list in the order its entries were added.
    void loadRounds()
    {
        // Maps each round id to its installation and its index in that installation's list, so
        // checkpoints can be appended in place.
        QHash<qint32, std::pair<qint32, qsizetype>> byId; // round -> installation, index
        {
            QSqlQuery q = run(m_connection,
                              QStringLiteral("Select IdRegRdNome, ApIdInstalacao, NomeId, Tempo "
                                             "from RondaNome Where ApIdInstalacao IN (") +
                                  m_in + QStringLiteral(") Order By IdRegRdNome"),
                              m_ids);
            while (q.next()) {
                RoundPasses::Round r;
                r.id = q.value(0).toInt();
                r.name = q.value(2).toString();
                r.tempo = q.value(3).toInt();
                // Rows come by IdRegRdNome, so each installation's list is in round-id order, as
                // in the single-installation loadRounds.
                QList<RoundPasses::Round>& list = m_rounds[q.value(1).toInt()];
                byId.insert(r.id, {q.value(1).toInt(), list.size()});
                list << r;
            }
            m_connection.finishRead(q);
        }
        QSqlQuery q =
            run(m_connection,
                QStringLiteral("Select RondaPntValid.ApNomeId, RondaPntValid.ApPntRonda, "
                               "RondasPonto.DescLocal from RondaPntValid, RondaNome, RondasPonto "
                               "Where RondaNome.ApIdInstalacao IN (") +
                    m_in +
                    QStringLiteral(") AND RondaPntValid.ApNomeId = RondaNome.IdRegRdNome "
                                   "AND RondasPonto.IdReRdPnt = RondaPntValid.ApPntRonda "
                                   "Order By RondaPntValid.ApNomeId, RondaPntValid.IdRegRdPVal"),
                m_ids);
        while (q.next()) {
            const auto at = byId.constFind(q.value(0).toInt());
            // Checkpoint rows of rounds not loaded above are skipped.
            if (at == byId.cend())
                continue;
            // Within a round, checkpoints arrive by IdRegRdPVal, the order the entries were added.
            m_rounds[at->first][at->second].checkpoints
                << RoundPasses::Checkpoint{q.value(1).toInt(), q.value(2).toString()};
        }
        m_connection.finishRead(q);
    }

    // Laid out as history::loadWarningTable lays out one installation's.
    void loadWarnings()
    {
        QSqlQuery q = run(m_connection,
                          QStringLiteral("Select ApIdInstalacao, IdRegRdEst, Avisos, EmailDeAviso "
                                         "from RondasEstado Where ApIdInstalacao IN (") +
                              m_in + QStringLiteral(") Order By ApIdInstalacao, IdRegRdEst"),
                          m_ids);
        QHash<qint32, int> next; // next position of each installation's table
        while (q.next()) {
            const qint32 installation = q.value(0).toInt();
            auto at = next.find(installation);
            // Each installation's rows fill its table from position 3 upward, one per row in
            // IdRegRdEst order.
            if (at == next.end())
                at = next.insert(installation, 3);
            int& p = at.value();
            // A row that would reach position WarningEntries - 1 is dropped, so at most
            // WarningEntries - 4 rows are kept per installation.
            if (p >= history::WarningEntries - 1)
                continue;
            history::WarningTable& table = m_warnings[installation];
            table[size_t(p)].Id = q.value(1).toInt();
            table[size_t(p)].Txt = q.value(2).toString();
            table[size_t(p)].EMail = q.value(3).toString();
            ++p;
        }
        m_connection.finishRead(q);
    }

    void loadReads()
    {
        QSqlQuery q = run(
            m_connection,
            QStringLiteral("Select H.IdRegRdHist, H.ApIdInstalacao, H.ApRondaNome, "
                           "H.IdRondaPonto, H.DataPontoLido, H.CodigoErro, P.DescLocal from "
                           "RondasHistorial H Left Join RondasPonto P On P.IdReRdPnt = "
                           "H.IdRondaPonto Where H.ApIdInstalacao IN (") +
                m_in +
                QStringLiteral(") AND H.DataPontoLido >= :PAR_INI AND H.DataPontoLido <= "
                               ":PAR_FIM Order By H.ApIdInstalacao, H.DataPontoLido, "
                               "H.IdRegRdHist"),
            m_ids, {{QStringLiteral(":PAR_INI"), m_start}, {QStringLiteral(":PAR_FIM"), m_end}});
        while (q.next()) {
            const qint32 installation = q.value(1).toInt();
            // Every read counts, as dayCounts() counts a past day's.
            ++m_windowReads[installation];
            const QVariant round = q.value(2);
            if (round.isNull())
                continue;
            // Grouped by installation, then by round, each list in time order with ties by
            // IdRegRdHist.
            m_reads[installation][round.toInt()] << RoundPasses::Read{
                q.value(0).toLongLong(), idOrMissing(q.value(3)), q.value(6).toString(),
                Dialect::toDateTime(q.value(4)), q.value(5).toInt()};
        }
        m_connection.finishRead(q);
    }

    // A window of one whole day is a past day of the next days' digests: what
    // it teaches is kept, with the number of reads just fetched, so that the
    // next day's digest reads no past day at all.
    void keepWindowDay(const QString& database, const std::pair<qint64, qint64>& checkpoints)
    {
        const QDate day = m_start.date();
        // Only a window from 00:00 to 23:59:59.099 of one date is a whole day; any other window
        // returns without storing anything.
        if (m_start != wallClock(day, QTime(0, 0)) ||
            m_end != wallClock(day, QTime(23, 59, 59, 99)))
            return;
        for (qint32 installation : m_ids) {
            const qint64 count = m_windowReads.value(installation);
            const QList<RoundPasses::Round> rounds = m_rounds.value(installation);
            // An installation with no reads in the day or no rounds stores nothing, so that day is
            // learned again when it is needed.
            if (count == 0 || rounds.isEmpty())
                continue;
            TypicalDay learnt;
            learnt.reads = count;
            learnt.checkpoints = checkpoints;
            const QHash<qint32, QList<RoundPasses::Read>> reads = m_reads.value(installation);
            for (const RoundPasses::Round& round : rounds) {
                // The gap limit of every round is stored, whether or not that round had reads.
                learnt.gaps.insert(round.id, RoundPasses::gapLimitMs(round));
                const auto roundReads = reads.constFind(round.id);
                if (roundReads != reads.cend())
                    RoundPasses::learn(learnt.rounds[round.id],
                                       RoundPasses::buildPasses(round, *roundReads));
            }
            // The stored day carries its read count and the checkpoint figures, which matches()
            // later compares with fresh ones.
            m_cache->store(database, installation, day, std::move(learnt));
        }
    }

    // The number of reads of each installation and past day: what tells, with
    // the checkpoints, whether a day learnt before still holds. Each day of
    // each installation is one range of the (installation, time) index, read
    // from the index alone on a vacuumed PostgreSQL table (a join grouped
    // afterwards is planned in parallel over the whole span, several times slower).
    QHash<std::pair<qint32, int>, qint64> dayCounts()
    {
        // The ids become a one-column literal table I, one select per bound id.
        QStringList installations;
        for (qsizetype i = 0; i < m_ids.size(); ++i)
            installations << QStringLiteral("Select CAST(:PAR_I%1 AS INTEGER)").arg(i);
        QSqlQuery q = run(
            m_connection,
            m_connection.dialect().rangeTable(m_days) + QStringLiteral(", I (Id) As (") +
                installations.join(QStringLiteral(" Union All ")) +
                QStringLiteral(") Select I.Id, D.N, (Select count(*) from RondasHistorial H Where "
                               "H.ApIdInstalacao = I.Id AND H.DataPontoLido >= D.Ini AND "
                               "H.DataPontoLido <= D.Fim) from I, D"),
            m_ids);
        QHash<std::pair<qint32, int>, qint64> out;
        while (q.next())
            out.insert({q.value(0).toInt(), q.value(1).toInt()}, q.value(2).toLongLong());
        m_connection.finishRead(q);
        return out;
    }

    // The checkpoints of the database as (count, sum of ids).
    std::pair<qint64, qint64> checkpointFigures()
    {
        QSqlQuery q = run(m_connection,
                          QStringLiteral("Select count(*), CAST(sum(CAST(IdReRdPnt AS BIGINT)) AS "
                                         "BIGINT) from RondasPonto"),
                          {});
        std::pair<qint64, qint64> out;
        // An empty table gives a count of 0 and a null sum, which reads as 0.
        if (q.next())
            out = {q.value(0).toLongLong(), q.value(1).toLongLong()};
        m_connection.finishRead(q);
        return out;
    }

    void loadTypical()
    {
        // Without a cache, no key, checkpoint figures or counts are fetched.
        const QString database = m_cache ? databaseKey(m_connection) : QString();
        // With no cache every day is read, and nothing needs counting.
        const auto checkpoints = m_cache ? checkpointFigures() : std::pair<qint64, qint64>{};
        const auto counts = m_cache ? dayCounts() : QHash<std::pair<qint32, int>, qint64>{};
        if (m_cache)
            keepWindowDay(database, checkpoints);
        // Days to learn, by installation; days taken from the cache are merged now.
        QHash<qint32, QList<int>> missing;
        for (qint32 installation : m_ids) {
            const QList<RoundPasses::Round> rounds = m_rounds.value(installation);
            if (rounds.isEmpty())
                continue;
            for (int n = 0; n < m_days.size(); ++n) {
                if (!m_cache) {
                    missing[installation] << n;
                    continue;
                }
                // A day absent from the counts reads as 0, like a day with no reads; it is
                // skipped, neither learned nor stored.
                const qint64 count = counts.value({installation, n});
                if (count == 0)
                    continue; // no read that day, nothing to learn
                const TypicalDay* known =
                    m_cache ? m_cache->find(database, installation, m_days.at(n).first.date())
                            : nullptr;
                // A cached day is reused only while its read count, the checkpoint figures and the
                // rounds still match; otherwise the day is learned again.
                if (known && known->matches(count, checkpoints, rounds))
                    merge(installation, *known);
                else
                    missing[installation] << n;
            }
        }
        // Installations missing the same span of days are read together.
        QMap<std::pair<int, int>, QList<qint32>> spans;
        for (auto it = missing.cbegin(); it != missing.cend(); ++it)
            spans[{it->first(), it->last()}] << it.key();
        for (auto it = spans.cbegin(); it != spans.cend(); ++it) {
            QHash<std::pair<qint32, int>, TypicalDay> learnt =
                learn(it.value(), it.key().first, it.key().second, missing);
            for (auto d = learnt.begin(); d != learnt.end(); ++d) {
                const auto [installation, n] = d.key();
                // Learned days are stamped with their read count and the current checkpoint
                // figures so the cache can check them next time.
                d->reads = counts.value({installation, n});
                d->checkpoints = checkpoints;
                merge(installation, *d);
                // Stored after merge because the move empties *d.
                if (m_cache)
                    m_cache->store(database, installation, m_days.at(n).first.date(),
                                   std::move(*d));
            }
        }
    }

    // The passes of days first..last of `installations`, each day its own
    // window, for the days each one is missing.
    QHash<std::pair<qint32, int>, TypicalDay> learn(const QList<qint32>& installations, int first,
                                                    int last,
                                                    const QHash<qint32, QList<int>>& missing)
    {
        QHash<std::pair<qint32, int>, TypicalDay> out;
        for (qint32 installation : installations) {
            // Every missing day starts as an empty TypicalDay holding the round gap limits, so a
            // day whose reads are all filtered out is still returned and cached.
            TypicalDay empty;
            for (const RoundPasses::Round& round : m_rounds.value(installation))
                empty.gaps.insert(round.id, RoundPasses::gapLimitMs(round));
            for (int n : missing.value(installation))
                out.insert({installation, n}, empty);
        }
        // Only what the pass rules read, in no order: sorting the reads of many
        // installations in the server costs more than the passes' own sort of
        // each round's day (by time, then IdRegRdHist).
        QSqlQuery q = run(m_connection,
                          QStringLiteral("Select ApIdInstalacao, ApRondaNome, IdRondaPonto, "
                                         "IdRegRdHist, ") +
                              wallClockMs(m_connection.dialect().kind()) +
                              QStringLiteral(" AS WallMs from RondasHistorial Where "
                                             "ApIdInstalacao IN (") +
                              idList(installations.size()) +
                              QStringLiteral(") AND DataPontoLido >= :PAR_INI AND "
                                             "DataPontoLido <= :PAR_FIM AND ApRondaNome IS NOT "
                                             "NULL"),
                          installations,
                          {{QStringLiteral(":PAR_INI"), m_days.at(first).first},
                           {QStringLiteral(":PAR_FIM"), m_days.at(last).second}});
        const QTime dayEnd = m_days.front().second.time();
        // The day index is the Julian-day distance from the first history day: a read on the third
        // day gets index 2.
        const qint64 firstDay = m_days.front().first.date().toJulianDay();
        // The reads of each missing day, by round.
        QHash<std::pair<qint32, int>, QHash<qint32, QList<RoundPasses::Read>>> reads;
        while (q.next()) {
            const QVariant ms = q.value(4);
            if (ms.isNull())
                continue;
            // Wall-clock time held as UTC: no time-zone conversion anywhere.
            const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC);
            // Each day is its own window, which ends at 23:59:59.099.
            if (t.time() > dayEnd)
                continue;
            const std::pair<qint32, int> key{q.value(0).toInt(),
                                             int(t.date().toJulianDay() - firstDay)};
            // Reads of days this installation is not missing are skipped here.
            if (!out.contains(key))
                continue; // a day already known
            reads[key][q.value(1).toInt()]
                << RoundPasses::Read{q.value(3).toLongLong(), idOrMissing(q.value(2)), {}, t, 0};
        }
        m_connection.finishRead(q);
        for (auto day = reads.cbegin(); day != reads.cend(); ++day) {
            TypicalDay& learnt = out[day.key()];
            const QList<RoundPasses::Round> rounds = m_rounds.value(day.key().first);
            // Only the installation's own rounds are learned; reads of any other round id are left
            // unused.
            for (const RoundPasses::Round& round : rounds) {
                const auto roundReads = day->constFind(round.id);
                if (roundReads != day->cend())
                    RoundPasses::learn(learnt.rounds[round.id],
                                       RoundPasses::buildPasses(round, *roundReads));
            }
        }
        return out;
    }

    void merge(qint32 installation, const TypicalDay& day)
    {
        QHash<qint32, RoundPasses::Typical>& typical = m_typical[installation];
        for (const RoundPasses::Round& round : m_rounds.value(installation)) {
            // Rounds without checkpoints contribute nothing, as in the single-installation
            // loadTypical.
            if (round.checkpoints.isEmpty())
                continue;
            const auto learnt = day.rounds.constFind(round.id);
            if (learnt == day.rounds.cend())
                continue;
            RoundPasses::Typical& t = typical[round.id];
            for (auto l = learnt->legs.cbegin(); l != learnt->legs.cend(); ++l)
                t.legs[l.key()] << l.value();
            t.intervals << learnt->intervals;
        }
    }

    Connection& m_connection;
    const QList<qint32>& m_ids;
    const QString m_in;
    const QDateTime m_start;
    const QDateTime m_end;
    TypicalCache* m_cache;
    // The past days from historyDays; their positions are the day numbers N used in the counts, in
    // missing and in learn().
    const QList<QPair<QDateTime, QDateTime>> m_days;
    QHash<qint32, QList<RoundPasses::Round>> m_rounds; // by installation
    QHash<qint32, history::WarningTable> m_warnings;
    QHash<qint32, QHash<qint32, QList<RoundPasses::Read>>> m_reads; // installation, round
    QHash<qint32, qint64> m_windowReads; // reads of each installation in the window, any round
    QHash<qint32, QHash<qint32, RoundPasses::Typical>> m_typical; // installation, round
};

} // namespace

QList<RoundPasses::InstallationResult> digestAll(Connection& connection,
                                                 const QList<InstallationRef>& installations,
                                                 const QDateTime& start, const QDateTime& end,
                                                 const QDateTime& now, TypicalCache* cache,
                                                 const Progress& progress)
{
    QList<RoundPasses::InstallationResult> out;
    for (qsizetype from = 0; from < installations.size(); from += kBatch) {
        // mid() gives the last batch fewer entries when the total is not a multiple of kBatch.
        const QList<InstallationRef> part = installations.mid(from, kBatch);
        QList<qint32> ids;
        // Duplicate ids are bound once, but each entry of part still gets its own result, so out
        // matches installations one to one.
        for (const InstallationRef& i : part)
            if (!ids.contains(i.id))
                ids << i.id;
        Batch batch(connection, ids, start, end, cache);
        batch.load();
        for (const InstallationRef& i : part)
            out << batch.result(i, now);
        if (progress)
            progress(out.size(), installations.size());
    }
    // The digest stands without the file: the next run reads those days again.
    if (cache && !cache->save())
        qCWarning(lcReports, "digest: the typical times could not be kept in %s",
                  qUtf8Printable(cache->filePath()));
    return out;
}

} // namespace DigestQuery
