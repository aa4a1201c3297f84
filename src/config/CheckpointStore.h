#pragma once

#include <QString>

class Connection;
class Dataset;

// One checkpoint of an installation: a place a guard reads.
struct Checkpoint
{
    qint32 id = 0; // IdReRdPnt; 0 for a new one
    int activo = 1;
    QString descLocal;
};

// What goes with a checkpoint when it is removed.
struct CheckpointUse
{
    int reads = 0;   // its reads in the history
    int entries = 0; // its entries in round checkpoint lists
};

// The checkpoints of an installation.
class CheckpointStore
{
public:
    explicit CheckpointStore(Connection& connection) : m_connection(connection) {}

    // Opens `checkpoints` on the installation's checkpoints by description.
    static void openList(Dataset& checkpoints, qint32 installation);

    // Adds the checkpoint to the installation when its id is 0, else writes
    // its values; returns its id. Throws when an altered one no longer exists.
    qint32 save(qint32 installation, const Checkpoint& checkpoint);

    CheckpointUse use(qint32 checkpoint);
    // Removes the checkpoint with its reads and its round entries, all of it
    // or nothing.
    void remove(qint32 checkpoint);

private:
    Connection& m_connection;
};
