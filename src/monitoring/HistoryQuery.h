#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class Dataset;

// The read history of the monitoring window as data: the warning table of an
// installation and the statement of the history list. The window and the
// command-line reports build the very same list from here.
namespace history {

// One warning state, as the history keeps it.
struct WarningEntry
{
    qint32 Id = 0;
    QString Txt = QStringLiteral("OK");
    QString EMail;
};

inline constexpr int WarningEntries = 51;
using WarningTable = std::array<WarningEntry, WarningEntries>;

// Reads the installation's states on MSEst and lays them out: positions 0 to 2
// keep (0, "OK", ""), 3 to 49 take the states in ascending id (at most 47),
// position 50 keeps the start values.
WarningTable loadWarningTable(Dataset& MSEst, qint32 installationId);

// Txt (or EMail) of the first entry whose Id is `code`; empty when none is.
QString lookupWarning(const WarningTable& table, qint32 code, bool address = false);

struct Filter
{
    enum class Problem
    {
        All,
        Problem,
        Code
    };
    enum class Order
    {
        Time,
        Point,
        Problem
    };

    qint32 installationId = 0;
    QDateTime start;
    QDateTime end;
    Problem problem = Problem::All;
    qint32 code = 0;     // with Problem::Code (0 = reads without a problem)
    QString description; // as typed: one character begins, more contain
    std::optional<qint32> roundId;
    Order order = Order::Time;
    bool descending = false;
};

// Sets the statement and parameters of the history list (MSHIST).
void setHistorySql(Dataset& MSHIST, const Filter& filter);

// Declares AuxProblema and AuxEmailProc on MSHIST (before its first open) and
// computes them: the warning text of CodigoErro, "Env" or "---".
void addHistoryCalcFields(Dataset& MSHIST, std::function<QString(qint32 code)> warningText);

} // namespace history
