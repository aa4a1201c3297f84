/*
 * Owns the connection and fills the session's scope fields from the database. loadScope runs one
 * query for an installation, or two for a group. It changes groupScope, groupId, groupName,
 * installations, installationCount and selected only after the rows it needs have been read, so a
 * scope that is not found returns false and leaves the previous values untouched.
 */
#include "session/Session.h"

#include "db/Connection.h"
#include "db/Dataset.h"

Session::Session(AppConfig config)
    : m_config(std::move(config)), m_connection(std::make_unique<Connection>())
{
    m_connection->setObjectName(QStringLiteral("MSLigacaoBD"));
}

Session::~Session() = default;

bool Session::loadScope(const SessionScope& scope)
{
    Dataset q(m_connection.get());
    QList<InstallationRef> listed;
    int count = 0;
    if (scope.ScopeKind == SessionScope::Kind::Installation) {
        q.addSql(QStringLiteral("Select * from Instalacao Where ( IdRegInst = :PAR_ID_APLIC) "));
        q.setParam(QStringLiteral("PAR_ID_APLIC"), scope.ScopeId);
        q.open();
        if (q.isEmpty())
            return false;
        listed << InstallationRef{scope.ScopeId, q.asString(QStringLiteral("NomeInstalacao"))};
        count = 1;
        groupScope = false;
        groupId = 0;
        groupName.clear();
    } else {
        q.addSql(QStringLiteral("Select * from Grupo Where IdRegGrp = :PAR_ID_GRP"));
        q.setParam(QStringLiteral("PAR_ID_GRP"), scope.ScopeId);
        q.open();
        if (q.isEmpty())
            return false;
        const QString name = q.asString(QStringLiteral("NomeGrupo"));
        // addSql appends to the existing text, so the query must be closed and cleared before the
        // second statement is built.
        q.close();
        q.clearSql();
        q.addSql(QStringLiteral("Select * from Instalacao, GrpInst Where ( ApGrp = :PAR_ID_GRP) "));
        q.addSql(QStringLiteral("AND (IdRegInst = ApInst) "));
        q.addSql(QStringLiteral("Order By Upper(NomeInstalacao) asc"));
        q.setParam(QStringLiteral("PAR_ID_GRP"), scope.ScopeId);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            // installationCount counts every row, but only rows 1 to 999 are listed: with 1200
            // installations, 999 are listed and installationCount is 1200.
            ++count;
            // Only 999 can be chosen; the rest are counted.
            if (count < 1000)
                listed << InstallationRef{qint32(q.asInteger(QStringLiteral("IdRegInst"))),
                                          q.asString(QStringLiteral("NomeInstalacao"))};
        }
        groupScope = true;
        groupId = scope.ScopeId;
        groupName = name;
    }
    installations = std::move(listed);
    installationCount = count;
    // A group without installations leaves selected at id 0 with an empty name.
    selected = installations.isEmpty() ? InstallationRef{} : installations.constFirst();
    return true;
}
