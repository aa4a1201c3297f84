#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// Builds a demonstration database: the tables, one group of three
// installations plus one installation outside it, users with every profile,
// warning states, checkpoints, rounds with their checkpoint lists, and a few
// weeks of checkpoint reads with remarks and JPEG photos. The same options
// (seed and end included) give the same rows.
namespace demo {

// Fixed part of every demo database.
inline constexpr int kGroupId = 1;               // "Grupo Porto Centro": installations 1, 2, 3
inline constexpr int kOutsideInstallationId = 4; // not in the group
inline constexpr int kInstallationCount = 4;
inline constexpr int kStatesPerInstallation = 30; // as the configuration window seeds them
// Administrator (Estado 2) in the group and in every installation.
inline constexpr char16_t kAdminUser[] = u"Admin";
inline constexpr char16_t kAdminPassword[] = u"admin";

struct Options
{
    int reads = 30000;
    quint32 seed = 20141021;
    int days = 28;        // calendar days ending with the day of `end`
    QDateTime end;        // last possible read time; invalid means now
    int maxPhotos = 2000; // photos beyond this are left off the oldest reads
};

struct Summary
{
    int installations = 0;
    int users = 0;
    int memberships = 0;
    int warningStates = 0;
    int checkpoints = 0;
    int rounds = 0;
    int roundEntries = 0;
    int reads = 0;
    int problemReads = 0;
    int photos = 0;
    qint64 photoBytes = 0;
    QDateTime firstRead;
    QDateTime lastRead;
};

// Progress of the read inserts: done out of total.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Creates the tables on the open, empty database db and fills them, all in one
// transaction. Throws AppError on any failure (nothing is kept then).
Summary generate(QSqlDatabase& db, const Options& options, const Progress& progress = {});

// Fills tables that already exist and are empty.
Summary fill(QSqlDatabase& db, const Options& options, const Progress& progress = {});

// Creates the SQLite file `path` (and its folder): built under a temporary name beside
// it and renamed to `path` only when complete, so a failure, or an exception thrown by
// `progress`, leaves neither a partial database nor the temporary file. A file that
// appeared at `path` meanwhile is kept. Throws AppError.
Summary createSqliteFile(const QString& path, const Options& options,
                         const Progress& progress = {});

} // namespace demo
