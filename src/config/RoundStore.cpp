/*
 * Reads and writes the rounds of an installation and each round's checkpoint list. The three
 * static open functions rebuild a Dataset's SQL and parameters from nothing and then open it, so
 * one Dataset can be reopened with other filters. The instance methods write through the
 * Connection given at construction. They use storestatement for parameterised inserts, updates and
 * counts, and SqlScript for deletions by id. remove runs its two deletions inside one Transaction.
 */
#include "config/RoundStore.h"

#include "common/AppError.h"
#include "config/ConfigRules.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/StoreStatement.h"

void RoundStore::openList(Dataset& rounds, qint32 installation, const QString& pattern)
{
    // SQL and parameters are cleared first, so a filter clause and parameter left by an earlier
    // call cannot linger into this query.
    rounds.clearSql();
    rounds.clearParams();
    rounds.addSql(QStringLiteral("Select * from RondaNome Where ApIdInstalacao = :PAR_ID_INST"));
    rounds.setParam(QStringLiteral("PAR_ID_INST"), installation);
    // An empty pattern adds neither the clause nor its parameter, so all of the installation's
    // rounds are listed.
    if (!pattern.isEmpty()) {
        rounds.addSql(QStringLiteral(" AND UPPER(NomeId) LIKE :PAR_EdProcNomeId"));
        rounds.setParam(QStringLiteral("PAR_EdProcNomeId"), pattern);
    }
    rounds.addSql(QStringLiteral(" Order By UPPER(NomeId) "));
    rounds.open();
}

void RoundStore::openAvailable(Dataset& checkpoints, qint32 installation, qint32 round,
                               const QString& pattern)
{
    checkpoints.clearSql();
    checkpoints.clearParams();
    checkpoints.addSql(QStringLiteral("Select * from RondasPonto Where "));
    checkpoints.addSql(QStringLiteral("ApIdInstalacao = :PAR_ID_INST "));
    checkpoints.addSql(QStringLiteral("AND Activo = 1 "));
    // Only checkpoints already in this round's list are left out; a checkpoint used by other
    // rounds stays available.
    checkpoints.addSql(QStringLiteral("AND ( RondasPonto.IdReRdPnt not in  "));
    checkpoints.addSql(
        QStringLiteral(" (Select ApPntRonda from RondaPntValid Where ApNomeId = :PAR_ID_RND) "));
    checkpoints.addSql(QStringLiteral(" ) "));
    if (!pattern.isEmpty()) {
        checkpoints.addSql(QStringLiteral(" AND UPPER(DescLocal) LIKE :PAR_EdPntRDDescLocProc"));
        checkpoints.setParam(QStringLiteral("PAR_EdPntRDDescLocProc"), pattern);
    }
    checkpoints.addSql(QStringLiteral("Order By DescLocal"));
    checkpoints.setParam(QStringLiteral("PAR_ID_RND"), round);
    checkpoints.setParam(QStringLiteral("PAR_ID_INST"), installation);
    checkpoints.open();
}

void RoundStore::openEntries(Dataset& entries, qint32 installation, qint32 round)
{
    entries.clearSql();
    entries.clearParams();
    entries.addSql(QStringLiteral("Select * from RondaPntValid, RondasPonto Where "));
    entries.addSql(QStringLiteral("RondaPntValid.ApIdInstalacao = :PAR_ID_INST "));
    entries.addSql(QStringLiteral("AND Activo = 1 "));
    // The join keeps only entries whose checkpoint is active, so an inactive checkpoint's entry
    // stays stored but is not listed.
    entries.addSql(QStringLiteral(
        "AND ApNomeId = :PAR_ID_NOME_ID AND RondasPonto.IdReRdPnt = RondaPntValid.ApPntRonda "));
    entries.addSql(QStringLiteral("Order By IdPos, DescLocal"));
    entries.setParam(QStringLiteral("PAR_ID_NOME_ID"), round);
    entries.setParam(QStringLiteral("PAR_ID_INST"), installation);
    entries.open();
}

qint32 RoundStore::save(qint32 installation, const Round& round)
{
    // An id of 0 marks a new round, and the id generated in IdRegRdNome is what the caller gets
    // back.
    if (round.id == 0)
        return storestatement::insert(
            m_connection, QStringLiteral("RondaNome"),
            {QStringLiteral("ApIdInstalacao"), QStringLiteral("Tempo"), QStringLiteral("NomeId")},
            {installation, round.tempo, round.nomeId}, QStringLiteral("IdRegRdNome"));
    // For an existing round only Tempo and NomeId change; `installation` is not written, so the
    // round keeps its stored installation.
    storestatement::update(m_connection,
                           QStringLiteral("Update RondaNome Set Tempo = :PAR_TEMPO, "
                                          "NomeId = :PAR_NOME Where IdRegRdNome = :PAR_ID"),
                           {{QStringLiteral(":PAR_TEMPO"), round.tempo},
                            {QStringLiteral(":PAR_NOME"), round.nomeId},
                            {QStringLiteral(":PAR_ID"), round.id}});
    return round.id;
}

RoundUse RoundStore::use(qint32 round)
{
    RoundUse use;
    // The caller uses the two counts to word its confirmation question before removing anything.
    use.entries = storestatement::count(
        m_connection, QStringLiteral("Select Count(*) from RondaPntValid where ApNomeId = :PAR_ID"),
        {{QStringLiteral(":PAR_ID"), round}});
    use.reads = storestatement::count(
        m_connection,
        QStringLiteral("Select Count(*) from RondasHistorial where ApRondaNome = :PAR_ID"),
        {{QStringLiteral(":PAR_ID"), round}});
    return use;
}

void RoundStore::remove(qint32 round)
{
    // The entries and the round go together; the round's reads stay.
    const QString n = QString::number(round);
    // The entries are deleted before the round they refer to. If either execute throws, commit is
    // not reached.
    Transaction transaction(m_connection);
    SqlScript script(m_connection);
    script.execute(QStringLiteral("Delete from RondaPntValid where ApNomeId = ") + n);
    script.execute(QStringLiteral("Delete from RondaNome where IdRegRdNome = ") + n);
    transaction.commit();
}

qint32 RoundStore::addEntry(qint32 installation, qint32 round, qint32 checkpoint)
{
    // Every new entry gets position 0. It therefore sorts before entries given a positive
    // position, and by description among the other entries at 0.
    return storestatement::insert(m_connection, QStringLiteral("RondaPntValid"),
                                  {QStringLiteral("IdPos"), QStringLiteral("ApIdInstalacao"),
                                   QStringLiteral("ApNomeId"), QStringLiteral("ApPntRonda")},
                                  {0, installation, round, checkpoint},
                                  QStringLiteral("IdRegRdPVal"));
}

void RoundStore::removeEntry(qint32 entry)
{
    // This is a single statement, run without a Transaction.
    SqlScript(m_connection)
        .execute(QStringLiteral("Delete from RondaPntValid where IdRegRdPVal = ") +
                 QString::number(entry));
}

void RoundStore::setEntryPosition(qint32 entry, qint64 position)
{
    // The check runs before any write. For example, 40000 is refused with a message naming -32768
    // and 32767, and nothing is written.
    if (!ConfigRules::positionFits(position))
        throw AppError(ConfigRules::positionOutOfRangeMessage(position));
    // int(position) cannot lose digits here, because the range check above has passed.
    storestatement::update(
        m_connection,
        QStringLiteral("Update RondaPntValid Set IdPos = :PAR_POS Where IdRegRdPVal = :PAR_ID"),
        {{QStringLiteral(":PAR_POS"), int(position)}, {QStringLiteral(":PAR_ID"), entry}});
}
