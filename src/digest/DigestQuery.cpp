#include "digest/DigestQuery.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "monitoring/HistoryQuery.h"

using namespace Qt::StringLiterals;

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
        return u"CAST(date_part('epoch', DataPontoLido) * 1000 AS BIGINT)"_s;
    case DriverKind::SqlServer:
        return u"DATEDIFF_BIG(millisecond, '19700101', DataPontoLido)"_s;
    case DriverKind::Sqlite:
        break;
    }
    return u"CAST(ROUND((julianday(DataPontoLido) - 2440587.5) * 86400000.0) AS INTEGER)"_s;
}

} // namespace

QList<InstallationRef> scopeInstallations(Connection& connection, bool groupScope, qint32 scopeId)
{
    Dataset q(&connection);
    if (groupScope) {
        q.addSql(u"Select IdRegInst, NomeInstalacao from Instalacao, GrpInst "_s);
        q.addSql(u"Where ApGrp = :PAR_ID_GRP AND IdRegInst = ApInst "_s);
        q.addSql(u"Order By Upper(NomeInstalacao) asc, IdRegInst asc"_s);
        q.setParam(u"PAR_ID_GRP"_s, int(scopeId));
    } else {
        q.addSql(u"Select IdRegInst, NomeInstalacao from Instalacao Where IdRegInst = :PAR_ID"_s);
        q.setParam(u"PAR_ID"_s, int(scopeId));
    }
    q.open();
    QList<InstallationRef> out;
    const int id = q.fieldIndex(u"IdRegInst"_s);
    const int name = q.fieldIndex(u"NomeInstalacao"_s);
    for (int row = 0; row < q.recordCount(); ++row)
        out << InstallationRef{q.value(row, id).toInt(), q.value(row, name).toString()};
    return out;
}

QList<RoundPasses::Round> loadRounds(Connection& connection, qint32 installationId)
{
    Dataset rounds(&connection);
    rounds.addSql(u"Select IdRegRdNome, NomeId, Tempo from RondaNome "_s);
    rounds.addSql(u"Where ApIdInstalacao = :PAR_ID_INST Order By IdRegRdNome"_s);
    rounds.setParam(u"PAR_ID_INST"_s, int(installationId));
    rounds.open();
    QList<RoundPasses::Round> out;
    QHash<qint32, qsizetype> byId;
    {
        const int id = rounds.fieldIndex(u"IdRegRdNome"_s);
        const int name = rounds.fieldIndex(u"NomeId"_s);
        const int tempo = rounds.fieldIndex(u"Tempo"_s);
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
    points.addSql(
        u"Select RondaPntValid.ApNomeId, RondaPntValid.ApPntRonda, RondasPonto.DescLocal "_s);
    points.addSql(u"from RondaPntValid, RondaNome, RondasPonto "_s);
    points.addSql(u"Where RondaNome.ApIdInstalacao = :PAR_ID_INST "_s);
    points.addSql(u"AND RondaPntValid.ApNomeId = RondaNome.IdRegRdNome "_s);
    points.addSql(u"AND RondasPonto.IdReRdPnt = RondaPntValid.ApPntRonda "_s);
    points.addSql(u"Order By RondaPntValid.ApNomeId, RondaPntValid.IdRegRdPVal"_s);
    points.setParam(u"PAR_ID_INST"_s, int(installationId));
    points.open();
    const int round = points.fieldIndex(u"ApNomeId"_s);
    const int point = points.fieldIndex(u"ApPntRonda"_s);
    const int desc = points.fieldIndex(u"DescLocal"_s);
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
    q.addSql(u"Select H.IdRegRdHist, H.ApRondaNome, H.IdRondaPonto, H.DataPontoLido, "_s);
    q.addSql(u"H.CodigoErro, P.DescLocal "_s);
    q.addSql(u"from RondasHistorial H Left Join RondasPonto P On P.IdReRdPnt = H.IdRondaPonto "_s);
    q.addSql(u"Where H.ApIdInstalacao = :PAR_ID_INST "_s);
    q.addSql(u"AND H.DataPontoLido >= :PAR_INI AND H.DataPontoLido <= :PAR_FIM "_s);
    q.addSql(u"Order By H.DataPontoLido, H.IdRegRdHist"_s);
    q.setParam(u"PAR_ID_INST"_s, int(installationId));
    q.setParam(u"PAR_INI"_s, start);
    q.setParam(u"PAR_FIM"_s, end);
    q.open();
    const int id = q.fieldIndex(u"IdRegRdHist"_s);
    const int round = q.fieldIndex(u"ApRondaNome"_s);
    const int point = q.fieldIndex(u"IdRondaPonto"_s);
    const int time = q.fieldIndex(u"DataPontoLido"_s);
    const int code = q.fieldIndex(u"CodigoErro"_s);
    const int desc = q.fieldIndex(u"DescLocal"_s);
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
    q.addSql(u"Select ApRondaNome, IdRondaPonto, "_s + wallClockMs(connection.dialect().kind()) +
             u" AS WallMs "_s);
    q.addSql(u"from RondasHistorial Where ApIdInstalacao = :PAR_ID_INST "_s);
    q.addSql(u"AND DataPontoLido >= :PAR_INI AND DataPontoLido <= :PAR_FIM "_s);
    q.addSql(u"AND ApRondaNome IS NOT NULL "_s);
    q.addSql(u"Order By DataPontoLido, IdRegRdHist"_s);
    q.setParam(u"PAR_ID_INST"_s, int(installationId));
    q.setParam(u"PAR_INI"_s, days.front().first);
    q.setParam(u"PAR_FIM"_s, days.back().second);
    q.open();

    QHash<qint32, const RoundPasses::Round*> byId;
    for (const RoundPasses::Round& r : rounds)
        if (!r.checkpoints.isEmpty())
            byId.insert(r.id, &r);
    QHash<qint32, RoundPasses::Typical> out;
    const int round = q.fieldIndex(u"ApRondaNome"_s);
    const int point = q.fieldIndex(u"IdRondaPonto"_s);
    const int time = q.fieldIndex(u"WallMs"_s);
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
