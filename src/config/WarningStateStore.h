#pragma once

#include <QString>

class Connection;
class Dataset;

// One warning state (a kind of problem a guard reports) of an installation.
struct WarningState
{
    qint32 id = 0; // IdRegRdEst
    int activo = 0;
    QString avisos;
    int envioEmail = 0;
    QString emailDeAviso;
};

// The warning states of an installation: every installation has its thirty,
// seeded as switched-off "Reserva" placeholders the first time its
// configuration is opened, then only altered.
class WarningStateStore
{
public:
    static constexpr int kSeedCount = 30;

    explicit WarningStateStore(Connection& connection) : m_connection(connection) {}

    // Opens `states` on the installation's states in key order.
    static void openList(Dataset& states, qint32 installation);

    // Adds the thirty placeholders to an installation that has no state, all
    // of them or none; an installation with states is left alone. Returns the
    // number of states added.
    int seed(qint32 installation);

    // Writes a state's values by its key; throws when it no longer exists.
    void save(const WarningState& state);

private:
    Connection& m_connection;
};
