#include "digest/DigestQuery.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "monitoring/HistoryQuery.h"

namespace DigestQuery {

namespace {

// A missing key must not match id 0.
qint32 idOrMissing(const QVariant& v)
{
    return v.isNull() ? -1 : v.toInt();
}

// DataPontoLido as wall-clock milliseconds since 1970-01-01 00:00: an integer
// is far cheaper to fetch than a date-time, and the history is 28 days of reads.
QString wallClockMs(DriverKind driver)
{
    switch (driver) {
    case DriverKind::Postgresql:
        return QStringLiteral("CAST(date_part('epoch', DataPontoLido) * 1000 AS BIGINT)");
    case DriverKind::SqlServer:
        return QStringLiteral("DATEDIFF_BIG(millisecond, '19700101', DataPontoLido)");
    case DriverKind::Sqlite:
        break;
    }
    return QStringLiteral(
        "CAST(ROUND((julianday(DataPontoLido) - 2440587.5) * 86400000.0) AS INTEGER)");
}

} // namespace

QList<InstallationRef> scopeInstallations(Connection& connection, bool groupScope, qint32 scopeId)
{
    Dataset q(&connection);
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
    for (const RoundPasses::Round& r : rounds)
        if (!r.checkpoints.isEmpty())
            byId.insert(r.id, &r);
    QHash<qint32, RoundPasses::Typical> out;
    const int round = q.fieldIndex(QStringLiteral("ApRondaNome"));
    const int point = q.fieldIndex(QStringLiteral("IdRondaPonto"));
    const int time = q.fieldIndex(QStringLiteral("WallMs"));
    const QTime dayEnd = days.front().second.time();

    QHash<qint32, QList<RoundPasses::Read>> day; // by round
    QDate dayDate;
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
        if (t.date() != dayDate) {
            flush();
            dayDate = t.date();
        }
        day[r] << RoundPasses::Read{0, idOrMissing(q.value(row, point)), {}, t, 0};
    }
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
    const history::WarningTable warnings = history::loadWarningTable(MSEst, installation.id);
    const QList<RoundPasses::Round> rounds = loadRounds(connection, installation.id);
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

} // namespace DigestQuery
