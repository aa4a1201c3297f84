#pragma once

#include <QString>

class Connection;
class Dataset;

// One round of an installation: a named walk and its time in minutes.
struct Round
{
    qint32 id = 0; // IdRegRdNome; 0 for a new one
    QString nomeId;
    int tempo = 0;
};

// What goes with a round when it is removed, and what stays.
struct RoundUse
{
    int entries = 0; // its checkpoint list, removed with it
    int reads = 0;   // its reads, kept in the history
};

// The rounds of an installation and the checkpoint list of each round.
class RoundStore
{
public:
    explicit RoundStore(Connection& connection) : m_connection(connection) {}

    // Opens `rounds` on the installation's rounds by name; `pattern` (a LIKE
    // pattern of the upper-cased name) narrows them when not empty.
    static void openList(Dataset& rounds, qint32 installation, const QString& pattern = {});
    // Opens `checkpoints` on the installation's active checkpoints that are
    // not in the round's list, by description; `pattern` as above.
    static void openAvailable(Dataset& checkpoints, qint32 installation, qint32 round,
                              const QString& pattern = {});
    // Opens `entries` on the round's list joined with its active checkpoints,
    // by position then description.
    static void openEntries(Dataset& entries, qint32 installation, qint32 round);

    // Adds the round to the installation when its id is 0, else writes its
    // values; returns its id. Throws when an altered one no longer exists.
    qint32 save(qint32 installation, const Round& round);

    RoundUse use(qint32 round);
    // Removes the round with its checkpoint list, both or neither; its reads
    // stay in the history.
    void remove(qint32 round);

    // Puts a checkpoint in the round's list at position 0; returns the entry's id.
    qint32 addEntry(qint32 installation, qint32 round, qint32 checkpoint);
    void removeEntry(qint32 entry);
    // Throws the position message when it does not fit the column, and when
    // the entry no longer exists.
    void setEntryPosition(qint32 entry, qint64 position);

private:
    Connection& m_connection;
};
