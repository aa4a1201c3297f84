/*
 * Reads and writes an installation's warning states in the RondasEstado table. openList rebuilds a
 * data set's query and parameters before opening it. seed checks the row count and then inserts
 * the placeholder rows inside one transaction, and save updates one row's editable columns by its
 * key. seed and save run on the connection held by the store.
 */
#include "config/WarningStateStore.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/StoreStatement.h"

void WarningStateStore::openList(Dataset& states, qint32 installation)
{
    // Clearing both the SQL and the parameters first lets the same data set be reopened for
    // another installation with no old text or values left over.
    states.clearSql();
    states.clearParams();
    states.addSql(QStringLiteral(
        "Select * from RondasEstado Where ApIdInstalacao = :PAR_ID_INST Order By IdRegRdEst"));
    states.setParam(QStringLiteral("PAR_ID_INST"), installation);
    states.open();
}

int WarningStateStore::seed(qint32 installation)
{
    // The thirty placeholders land together or not at all: a partial set
    // would never be completed, since only an installation without states
    // is seeded.
    Transaction transaction(m_connection);
    // Returning here writes nothing and leaves the transaction uncommitted.
    if (storestatement::count(
            m_connection,
            QStringLiteral("Select Count(*) from RondasEstado Where ApIdInstalacao = :PAR_ID_INST"),
            {{QStringLiteral(":PAR_ID_INST"), installation}}) > 0)
        return 0;
    const QStringList columns = {QStringLiteral("ApIdInstalacao"), QStringLiteral("Activo"),
                                 QStringLiteral("Avisos"), QStringLiteral("EnvioEMail"),
                                 QStringLiteral("EmailDeAviso")};
    const QVariantList values = {installation, 0, QStringLiteral("Reserva"), 0, QStringLiteral("")};
    // All thirty rows get the same values, so they are told apart only by IdRegRdEst, named as the
    // key column.
    for (int i = 0; i < kSeedCount; ++i)
        storestatement::insert(m_connection, QStringLiteral("RondasEstado"), columns, values,
                               QStringLiteral("IdRegRdEst"));
    transaction.commit();
    return kSeedCount;
}

void WarningStateStore::save(const WarningState& state)
{
    // Only Activo, Avisos, EnvioEMail and EmailDeAviso change; the row's installation stays as
    // seeded.
    storestatement::update(
        m_connection,
        QStringLiteral("Update RondasEstado Set Activo = :PAR_ACTIVO, Avisos = :PAR_AVISOS, "
                       "EnvioEMail = :PAR_ENVIO, EmailDeAviso = :PAR_EMAIL "
                       "Where IdRegRdEst = :PAR_ID"),
        {{QStringLiteral(":PAR_ACTIVO"), state.activo},
         {QStringLiteral(":PAR_AVISOS"), state.avisos},
         {QStringLiteral(":PAR_ENVIO"), state.envioEmail},
         {QStringLiteral(":PAR_EMAIL"), state.emailDeAviso},
         {QStringLiteral(":PAR_ID"), state.id}});
}
