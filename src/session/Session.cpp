#include "session/Session.h"

#include "db/Connection.h"

Session::Session(AppConfig config)
    : m_config(std::move(config)), m_connection(std::make_unique<Connection>())
{
    m_connection->setObjectName(QStringLiteral("MSLigacaoBD"));
}

Session::~Session() = default;
