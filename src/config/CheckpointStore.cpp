/*
 * Reads and writes RondasPonto rows through the connection given at construction. openList fills a
 * caller's dataset, and save inserts or updates one row. use counts the rows in RondasHistorial
 * and RondaPntValid that refer to a checkpoint, which are exactly the rows remove deletes along
 * with it in one transaction.
 */
#include "config/CheckpointStore.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/StoreStatement.h"

void CheckpointStore::openList(Dataset& checkpoints, qint32 installation)
{
    // The dataset may hold an earlier query, so its SQL and parameters are cleared before this one
    // is set.
    checkpoints.clearSql();
    checkpoints.clearParams();
    checkpoints.addSql(QStringLiteral(
        "Select * from RondasPonto Where ApIdInstalacao = :PAR_ID_INST Order By DescLocal"));
    checkpoints.setParam(QStringLiteral("PAR_ID_INST"), installation);
    checkpoints.open();
}

qint32 CheckpointStore::save(qint32 installation, const Checkpoint& checkpoint)
{
    // An id of 0 means a new row. insert returns the key the database gave it in IdReRdPnt.
    if (checkpoint.id == 0)
        return storestatement::insert(m_connection, QStringLiteral("RondasPonto"),
                                      {QStringLiteral("ApIdInstalacao"), QStringLiteral("Activo"),
                                       QStringLiteral("DescLocal")},
                                      {installation, checkpoint.activo, checkpoint.descLocal},
                                      QStringLiteral("IdReRdPnt"));
    // An existing checkpoint's installation is not rewritten; it keeps the one it was added with.
    storestatement::update(m_connection,
                           QStringLiteral("Update RondasPonto Set Activo = :PAR_ACTIVO, "
                                          "DescLocal = :PAR_DESC Where IdReRdPnt = :PAR_ID"),
                           {{QStringLiteral(":PAR_ACTIVO"), checkpoint.activo},
                            {QStringLiteral(":PAR_DESC"), checkpoint.descLocal},
                            {QStringLiteral(":PAR_ID"), checkpoint.id}});
    return checkpoint.id;
}

CheckpointUse CheckpointStore::use(qint32 checkpoint)
{
    CheckpointUse use;
    // Both counts use the same checkpoint id, matched against each table's own reference column.
    use.reads = storestatement::count(
        m_connection,
        QStringLiteral("Select Count(*) from RondasHistorial where IdRondaPonto = :PAR_ID"),
        {{QStringLiteral(":PAR_ID"), checkpoint}});
    use.entries = storestatement::count(
        m_connection,
        QStringLiteral("Select Count(*) from RondaPntValid where ApPntRonda = :PAR_ID"),
        {{QStringLiteral(":PAR_ID"), checkpoint}});
    return use;
}

void CheckpointStore::remove(qint32 checkpoint)
{
    // Reads first, round entries second, the checkpoint last; all of it or
    // nothing.
    const QString n = QString::number(checkpoint);
    // commit is reached only after all three deletes succeed; a throw from any of them leaves the
    // transaction uncommitted. The dependent rows go first, so no row is left referring to a
    // removed checkpoint.
    Transaction transaction(m_connection);
    SqlScript script(m_connection);
    script.execute(QStringLiteral("Delete from RondasHistorial where IdRondaPonto = ") + n);
    script.execute(QStringLiteral("Delete from RondaPntValid where ApPntRonda = ") + n);
    script.execute(QStringLiteral("Delete from RondasPonto where IdReRdPnt = ") + n);
    transaction.commit();
}
