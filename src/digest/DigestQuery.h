#pragma once

#include "digest/RoundPasses.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>

class Connection;
class TypicalCache;

// The database side of the round digest: the rounds of an installation with
// their checkpoint lists, every read of every round in the window in one
// statement and the 28 days before it in one more. Reads only.
namespace DigestQuery {

struct InstallationRef
{
    qint32 id = 0;
    QString name;
};

// The installations of a scope, by name (one for an installation scope).
QList<InstallationRef> scopeInstallations(Connection& connection, bool groupScope, qint32 scopeId);

// Rounds of the installation by id, each with its checkpoint list in list order.
QList<RoundPasses::Round> loadRounds(Connection& connection, qint32 installationId);

// Every read of the installation's rounds in [start, end], by round.
QHash<qint32, QList<RoundPasses::Read>> loadReads(Connection& connection, qint32 installationId,
                                                  const QDateTime& start, const QDateTime& end);

// The typical leg times and pass intervals of each round, from the 28 days
// before the day of `windowStart`, each day its own window.
QHash<qint32, RoundPasses::Typical> loadTypical(Connection& connection, qint32 installationId,
                                                const QList<RoundPasses::Round>& rounds,
                                                const QDateTime& windowStart);

// The whole digest of one installation. Throws DbError when a statement fails.
RoundPasses::InstallationResult digest(Connection& connection, const InstallationRef& installation,
                                       const QDateTime& start, const QDateTime& end,
                                       const QDateTime& now);

// Names the database a connection reads (driver, server, port and database),
// so that typical times learnt from one are never used for another.
QString databaseKey(const Connection& connection);

// Called after each batch of installations.
using Progress = std::function<void(qsizetype done, qsizetype total)>;

// The digest of every installation in `installations`, each exactly as
// digest() makes it, with a few statements for a whole batch of installations
// instead of five for each. The typical times of a past day come from `cache`
// while the database holds the same reads for it (the others are read, in one
// statement a batch, and kept there); with no cache they are all read.
// Throws DbError when a statement fails.
QList<RoundPasses::InstallationResult> digestAll(Connection& connection,
                                                 const QList<InstallationRef>& installations,
                                                 const QDateTime& start, const QDateTime& end,
                                                 const QDateTime& now, TypicalCache* cache,
                                                 const Progress& progress = {});

} // namespace DigestQuery
