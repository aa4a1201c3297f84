/*
 * Reads and writes the users of a group or installation scope and their memberships. The two open
 * methods rebuild a caller's Dataset from scratch and open it. The write methods bind named
 * parameters through storestatement::run. A change of more than one statement runs inside a
 * Transaction whose commit() is called only after every step has passed, so a throw skips the
 * commit. inGroup picks the table pair for each statement: UtilizGrp with ApGrp, or UtilizInst
 * with ApInst.
 */
#include "users/UserStore.h"

#include "common/AppError.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/StoreStatement.h"

#include <QSqlQuery>

#include <initializer_list>
#include <utility>

namespace {

using storestatement::run;

const QString kParIdUtiliz = QStringLiteral("PAR_ID_UTILIZ");
// Raised whenever an update meant for one row changes none.
const QString kChangedMeanwhile = QStringLiteral("O registo foi alterado ou removido entretanto");

bool inGroup(const SessionScope& scope)
{
    return scope.ScopeKind == SessionScope::Kind::Group;
}

} // namespace

void UserStore::openList(Dataset& q, const SessionScope& scope, const UserListFilter& filter)
{
    // The Dataset may be reused, so its earlier SQL and parameters are cleared before the new
    // query is built.
    q.close();
    q.clearSql();
    q.clearParams();
    if (inGroup(scope)) {
        q.addSql(QStringLiteral("Select * from Utilizadores, UtilizGrp Where "));
        q.addSql(QStringLiteral("(ApGrp = :PAR_ID_GRP) AND (IdRegUtiliz = ApUtiliz) "));
        q.setParam(QStringLiteral("PAR_ID_GRP"), scope.ScopeId);
    } else {
        q.addSql(QStringLiteral("Select * from Utilizadores, UtilizInst Where "));
        q.addSql(QStringLiteral("(ApInst = :PAR_ID_INST) AND (IdRegUtiliz = ApUtiliz) "));
        q.setParam(QStringLiteral("PAR_ID_INST"), scope.ScopeId);
    }
    if (filter.onlyUser) {
        q.addSql(QStringLiteral("AND (IdRegUtiliz = :PAR_ID_UTILIZ) "));
        q.setParam(kParIdUtiliz, qint64(*filter.onlyUser));
    }
    // An empty nameText adds no condition, so every member of the scope is listed.
    if (!filter.nameText.isEmpty()) {
        q.addSql(QStringLiteral("AND (UPPER(NomeUtilizador) LIKE :PAR_NOME_UT ) "));
        q.setParam(QStringLiteral("PAR_NOME_UT"), userFilterPattern(filter.nameText));
    }
    // For example, orderById false with descending true ends the SQL with " Order By
    // UPPER(NomeUtilizador) desc".
    q.addSql(filter.orderById ? QStringLiteral(" Order By IdRegUtiliz")
                              : QStringLiteral(" Order By UPPER(NomeUtilizador)"));
    q.addSql(filter.descending ? QStringLiteral(" desc") : QStringLiteral(" asc"));
    q.open();
}

void UserStore::openSignInList(Dataset& q, const SessionScope& scope)
{
    q.close();
    q.clearSql();
    q.clearParams();
    if (inGroup(scope)) {
        q.addSql(QStringLiteral(
            "Select * from Utilizadores, UtilizGrp Where ( IdRegUtiliz = ApUtiliz ) AND "));
        // Estado > 0 leaves out profile 0, out of service.
        q.addSql(QStringLiteral("( ApGrp = :PAR_ID_GRP ) AND ( Estado > 0 )"));
        q.setParam(QStringLiteral("PAR_ID_GRP"), scope.ScopeId);
    } else {
        q.addSql(QStringLiteral(
            "Select * from Utilizadores, UtilizInst Where ( IdRegUtiliz = ApUtiliz ) AND "));
        q.addSql(QStringLiteral("( ApInst = :PAR_ID_INST ) AND ( Estado > 0 )"));
        q.setParam(QStringLiteral("PAR_ID_INST"), scope.ScopeId);
    }
    q.addSql(QStringLiteral(" Order By Upper(NomeUtilizador)"));
    q.open();
}

void UserStore::recordEntry(qint32 user, const QDateTime& entrada)
{
    QSqlQuery query =
        run(m_connection,
            QStringLiteral("Update Utilizadores Set DataEntrada = :PAR_ENTRADA "
                           "Where IdRegUtiliz = :PAR_ID_UTILIZ"),
            {{QStringLiteral(":PAR_ENTRADA"), entrada}, {QStringLiteral(":PAR_ID_UTILIZ"), user}});
    // No row changed means no user has this id.
    if (query.numRowsAffected() == 0)
        throw AppError(kChangedMeanwhile);
}

// The insert names IdRegUtiliz as its returned column, and the new id is read from the first
// column of the first row. A missing row leaves 0, which is refused below.
qint32 UserStore::add(const SessionScope& scope, const UserValues& values, const QDateTime& entrada)
{
    // The user and his membership land together or not at all: a user row
    // without a membership would be listed nowhere.
    Transaction transaction(m_connection);
    const Dialect& dialect = m_connection.dialect();
    QSqlQuery user = run(
        m_connection,
        dialect.insertStatement(QStringLiteral("Utilizadores"),
                                {QStringLiteral("DataEntrada"), QStringLiteral("NomeUtilizador"),
                                 QStringLiteral("Password"), QStringLiteral("EMail")},
                                QStringLiteral("IdRegUtiliz")),
        {{QStringLiteral(":P0"), entrada},
         {QStringLiteral(":P1"), values.nome},
         {QStringLiteral(":P2"), values.password},
         {QStringLiteral(":P3"), values.email}});
    const bool returned = user.next();
    m_connection.finishRead(user);
    const qint32 id = returned ? user.value(0).toInt() : 0;
    // SQLite commits no transaction while a statement still has rows to give.
    user.finish();
    if (id == 0)
        throw AppError(QStringLiteral("A base de dados não devolveu o número do novo utilizador"));

    // The membership goes to the scope's own table, with the :Pn placeholders following the order
    // of the column list.
    const QString table =
        inGroup(scope) ? QStringLiteral("UtilizGrp") : QStringLiteral("UtilizInst");
    const QString scopeColumn = inGroup(scope) ? QStringLiteral("ApGrp") : QStringLiteral("ApInst");
    run(m_connection,
        dialect.insertStatement(
            table, {scopeColumn, QStringLiteral("Estado"), QStringLiteral("ApUtiliz")}, QString()),
        {{QStringLiteral(":P0"), scope.ScopeId},
         {QStringLiteral(":P1"), values.estado},
         {QStringLiteral(":P2"), id}});

    transaction.commit();
    return id;
}

// The membership is updated first, so a user who is no longer a member of this scope throws before
// his own row is touched.
void UserStore::alter(const SessionScope& scope, qint32 user, const UserValues& values)
{
    // The profile in the scope and the user's own fields change together.
    Transaction transaction(m_connection);
    QSqlQuery membership =
        run(m_connection,
            inGroup(scope) ? QStringLiteral("Update UtilizGrp Set Estado = :PAR_ESTADO Where "
                                            "ApUtiliz = :PAR_ID_UTILIZ AND ApGrp = :PAR_SCOPE")
                           : QStringLiteral("Update UtilizInst Set Estado = :PAR_ESTADO Where "
                                            "ApUtiliz = :PAR_ID_UTILIZ AND ApInst = :PAR_SCOPE"),
            {{QStringLiteral(":PAR_ESTADO"), values.estado},
             {QStringLiteral(":PAR_ID_UTILIZ"), user},
             {QStringLiteral(":PAR_SCOPE"), scope.ScopeId}});
    if (membership.numRowsAffected() == 0)
        throw AppError(kChangedMeanwhile);
    QSqlQuery fields = run(m_connection,
                           QStringLiteral("Update Utilizadores Set NomeUtilizador = :PAR_NOME, "
                                          "Password = :PAR_PASSWORD, EMail = :PAR_EMAIL Where "
                                          "IdRegUtiliz = :PAR_ID_UTILIZ"),
                           {{QStringLiteral(":PAR_NOME"), values.nome},
                            {QStringLiteral(":PAR_PASSWORD"), values.password},
                            {QStringLiteral(":PAR_EMAIL"), values.email},
                            {QStringLiteral(":PAR_ID_UTILIZ"), user}});
    if (fields.numRowsAffected() == 0)
        throw AppError(kChangedMeanwhile);
    transaction.commit();
}

// Only PAR_ID_UTILIZ is bound when scopeParam is empty. An empty result counts as 0.
int UserStore::count(const QString& sql, qint32 user, const QString& scopeParam, qint32 scopeId)
{
    Dataset q(&m_connection);
    q.addSql(sql);
    q.setParam(kParIdUtiliz, user);
    if (!scopeParam.isEmpty())
        q.setParam(scopeParam, scopeId);
    q.open();
    return q.isEmpty() ? 0 : q.value(0, 0).toInt();
}

// In a group scope this is true only when the user has no membership of another group and none of
// any installation, and the reverse holds for an installation scope. For example, a user in group
// 3 and in installation 7 asked about group 3 gives counts 0 and 1, so the answer is false.
bool UserStore::lastMembership(const SessionScope& scope, qint32 user)
{
    if (inGroup(scope))
        return count(QStringLiteral("Select Count(*) from UtilizGrp Where ApUtiliz = "
                                    ":PAR_ID_UTILIZ AND ApGrp <> :PAR_GRP"),
                     user, QStringLiteral("PAR_GRP"), scope.ScopeId) == 0 &&
               count(QStringLiteral("Select Count(*) from UtilizInst Where ApUtiliz = "
                                    ":PAR_ID_UTILIZ"),
                     user) == 0;
    return count(QStringLiteral("Select Count(*) from UtilizInst Where ApUtiliz = "
                                ":PAR_ID_UTILIZ AND ApInst <> :PAR_INST"),
                 user, QStringLiteral("PAR_INST"), scope.ScopeId) == 0 &&
           count(QStringLiteral("Select Count(*) from UtilizGrp Where ApUtiliz = "
                                ":PAR_ID_UTILIZ"),
                 user) == 0;
}

bool UserStore::remove(const SessionScope& scope, qint32 user)
{
    // The membership goes, and the user with it when it was his last: both or
    // neither, so no user is left without any membership. Whether it is the
    // last is asked again inside the change, since another client may have
    // added or removed one since the question.
    Transaction transaction(m_connection);
    const bool last = lastMembership(scope, user);
    // The statements are built from these two integers only. User 12 in group 4 gives "Delete from
    // UtilizGrp where ApUtiliz = 12 AND ApGrp = 4".
    const QString id = QString::number(user);
    const QString scopeId = QString::number(scope.ScopeId);
    SqlScript script(m_connection);
    script.execute(inGroup(scope) ? QStringLiteral("Delete from UtilizGrp where ApUtiliz = ") + id +
                                        QStringLiteral(" AND ApGrp = ") + scopeId
                                  : QStringLiteral("Delete from UtilizInst where ApUtiliz = ") +
                                        id + QStringLiteral(" AND ApInst = ") + scopeId);
    // The user row goes only after its last membership, so no membership is left pointing at a
    // missing user.
    if (last)
        script.execute(QStringLiteral("Delete from Utilizadores where IdRegUtiliz = ") + id);
    transaction.commit();
    return last;
}
