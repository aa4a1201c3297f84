#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class Dataset;

// Validation of a round: the checkpoints the round must pass, matched with the
// reads recorded for it, give one result row per read (or per checkpoint not
// read), the round's start and end, its duration and the counts. No widgets:
// the monitoring window shows the result, the tests check it directly.
namespace RoundValidation {

// Items of CBFiltroValidRota.
enum class Mode
{
    FirstListed = 0, // the first matching read of the history list as shown
    AllReads = 1,    // every read of the round at the checkpoint in the time window
};

// Status code of grid column 5.
enum class Status
{
    NotRead = 0,
    Read = 1,
    ReadWithProblem = 2,
};

// Columns of the result grid; row 0 is the fixed header row, results start at row 1.
enum Column
{
    ColFixed = 0,
    ColPicture = 1,
    ColTime = 2,
    ColDescription = 3,
    ColWarning = 4,
    ColStatus = 5,
    ColumnCount = 6,
};

// Cell texts of the picture column: each names a picture of the grid's picture container.
inline constexpr char16_t kPictureRead[] = u"<IMG src=\"RondasOK.jpg\" align=\"middle\">";
inline constexpr char16_t kPictureProblem[] = u"<IMG src=\"RondasProb.jpg\" align=\"middle\">";
inline constexpr char16_t kPictureNotRead[] = u"<IMG src=\"RondaSLeit.jpg\" align=\"middle\">";
// Time cell of a checkpoint not read, and the design text of the start and end labels.
inline constexpr char16_t kNoTime[] = u"--.--.-- --:--:--";
inline constexpr char16_t kNoDuration[] = u"--:--";

QString pictureText(Status status);
QString statusCode(Status status);
// "dd.mm.yy hh:mm:ss"
QString formatTime(const QDateTime& time);
// "hh" + "h : " + "mm" + "m" from the whole minutes between T1 and T2 (seconds
// ignored), each part with at least two digits; "--:--" below two valid reads or
// when T1 is after T2.
QString durationText(int validCount, const QDateTime& roundStart, const QDateTime& roundEnd);

// One checkpoint of the round's list, in the list's order.
struct Checkpoint
{
    qint32 pointId = 0;  // ApPntRonda
    QString description; // DescLocal
};

// A read that counts for a checkpoint.
struct Read
{
    QDateTime time;
    qint32 code = 0;     // CodigoErro
    int historyRow = -1; // row of the history list it came from (first-listed mode)
};

// A row of the history list, for the first-listed mode.
struct ListedRead
{
    qint32 pointId = 0; // IdRondaPonto
    qint32 roundId = 0; // ApRondaNome
    QDateTime time;     // DataPontoLido
    qint32 code = 0;    // CodigoErro
};

struct Row
{
    Status status = Status::NotRead;
    QDateTime time; // invalid when not read
    QString description;
    QString warning;
    int historyRow = -1;

    // The text of grid column `column` (Column) for this row.
    QString cell(int column) const;
};

struct Result
{
    QList<Row> rows;      // grid rows 1, 2, ...
    QDateTime roundStart; // T1: the earliest of the window's end and every read taken
    QDateTime roundEnd;   // T2: the latest of the window's start and every read taken
    int validCount = 0;   // checkpoints found (first-listed) or reads found (all reads)
    int checkpointCount = 0;
    // Last history row found in the first-listed mode, -1 when none.
    int lastHistoryRow = -1;

    QString startText() const { return formatTime(roundStart); }
    QString endText() const { return formatTime(roundEnd); }
    QString durationText() const
    {
        return RoundValidation::durationText(validCount, roundStart, roundEnd);
    }
    // "Total de pontos válidos:" followed by the count.
    QString validCountText() const;
    QString checkpointCountText() const { return QString::number(checkpointCount); }
};

// The reads that count for one checkpoint, earliest first (at most one in the
// first-listed mode).
using ReadsOf = std::function<QList<Read>(const Checkpoint&)>;
// Warning text of a problem code; empty when the code is unknown.
using WarningText = std::function<QString(qint32 code)>;

// Fills the result from the checkpoint list, in its order, and the reads of each.
Result validate(const QList<Checkpoint>& checkpoints, const QDateTime& windowStart,
                const QDateTime& windowEnd, const ReadsOf& readsOf, const WarningText& warningText);

// First-listed mode: for a checkpoint, the first listed read under `roundId` at it.
ReadsOf firstListed(QList<ListedRead> listed, qint32 roundId);

// ---- Database side: the statements of the monitoring window on its queries ----

// The round's checkpoint list in the order the entries were added (MSQPntValid).
QList<Checkpoint> loadCheckpoints(Dataset& MSQPntValid, qint32 roundId);
// Every read of the round inside [start, end] by checkpoint, each list earliest
// first (MSHistValid): one statement for the whole round rather than one per
// checkpoint, which would scan the time window once per checkpoint.
QHash<qint32, QList<Read>> loadRoundReads(Dataset& MSHistValid, qint32 installationId,
                                          qint32 roundId, const QDateTime& start,
                                          const QDateTime& end);
// The rows of the history list (MSHIST) in their current order.
QList<ListedRead> listedReads(const Dataset& MSHIST);

struct Request
{
    qint32 installationId = 0;
    qint32 roundId = 0;
    QDateTime start;
    QDateTime end;
    Mode mode = Mode::AllReads;
};

// A whole validation: checkpoint list, the reads of each by the mode, the result.
// `MSHIST` is read only in the first-listed mode (null or closed: nothing listed).
// Throws DbError when a statement fails; nothing is returned then.
Result run(Dataset& MSQPntValid, Dataset& MSHistValid, const Dataset* MSHIST,
           const Request& request, const WarningText& warningText);

} // namespace RoundValidation
