/*
 * Checks one round against its checkpoints. run loads the round's checkpoints, then takes each
 * checkpoint's reads either from the database for the requested window or from the history list
 * already shown. validate turns those reads into one row per read or per unread checkpoint, plus
 * the round's start, end and counts. Row::cell and the text helpers render these for the result
 * grid. Reads reach validate through a ReadsOf callback, so both sources share the same
 * row-building code.
 */
#include "monitoring/RoundValidation.h"

#include "dates/GestaoDatas.h"
#include "db/Dataset.h"
#include "db/Dialect.h"

namespace RoundValidation {

QString pictureText(Status status)
{
    // Read and ReadWithProblem have their own pictures, while NotRead and any value outside the
    // enum fall through to the not-read picture.
    switch (status) {
    case Status::Read:
        return QString::fromUtf16(kPictureRead);
    case Status::ReadWithProblem:
        return QString::fromUtf16(kPictureProblem);
    case Status::NotRead:
        break;
    }
    return QString::fromUtf16(kPictureNotRead);
}

QString statusCode(Status status)
{
    // Returns the enum's numeric value as text, which Row::cell shows in the status column.
    return QString::number(int(status));
}

QString formatTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd.MM.yy HH:mm:ss"));
}

QString durationText(int validCount, const QDateTime& roundStart, const QDateTime& roundEnd)
{
    // A duration needs at least two reads and a valid, ordered pair of times. When nothing was
    // read, validate leaves the start after the end, which ends up here.
    if (validCount < 2 || !roundStart.isValid() || !roundEnd.isValid() || roundStart > roundEnd)
        return QString::fromUtf16(kNoDuration);
    const qint32 minutes = DateDiff(DiffMinutes, roundStart, roundEnd);
    // Example: 135 minutes gives "02h : 15m". Hours beyond 99 simply take more digits.
    return QStringLiteral("%1h : %2m")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString Row::cell(int column) const
{
    switch (column) {
    case ColPicture:
        return pictureText(status);
    case ColTime:
        // An unread checkpoint has no time to show, so it gets the fixed no-time text.
        return status == Status::NotRead ? QString::fromUtf16(kNoTime) : formatTime(time);
    case ColDescription:
        return description;
    case ColWarning:
        return warning;
    case ColStatus:
        return statusCode(status);
    default:
        return {};
    }
}

QString Result::validCountText() const
{
    return QStringLiteral("Total de pontos válidos:") + QString::number(validCount);
}

Result validate(const QList<Checkpoint>& checkpoints, const QDateTime& windowStart,
                const QDateTime& windowEnd, const ReadsOf& readsOf, const WarningText& warningText)
{
    Result result;
    // Start and end are seeded crossed, with the start at the window's end and the end at its
    // start, so the first read moves both. If there are no reads, they stay crossed.
    result.roundStart = windowEnd;
    result.roundEnd = windowStart;
    for (const Checkpoint& checkpoint : checkpoints) {
        ++result.checkpointCount;
        const QList<Read> reads = readsOf(checkpoint);
        // A checkpoint without reads still yields one row, holding only its description.
        if (reads.isEmpty()) {
            Row row;
            row.description = checkpoint.description;
            result.rows << row;
            continue;
        }
        for (const Read& read : reads) {
            // This counts reads, not checkpoints: a checkpoint read three times adds three.
            ++result.validCount;
            Row row;
            row.time = read.time;
            row.description = checkpoint.description;
            row.historyRow = read.historyRow;
            if (read.code == 0) {
                row.status = Status::Read;
            } else {
                // Negative codes are problems too.
                row.status = Status::ReadWithProblem;
                // Without a warningText function, a problem row carries an empty warning.
                row.warning = warningText ? warningText(read.code) : QString();
            }
            result.rows << row;
            // Bounds are kept as a running minimum and maximum, so reads need not arrive in time
            // order, and ties also move them.
            if (read.time <= result.roundStart)
                result.roundStart = read.time;
            if (read.time >= result.roundEnd)
                result.roundEnd = read.time;
            // This ends as the last list row met in checkpoint order, which need not be the latest
            // read in time. Database reads carry -1 and never set it.
            if (read.historyRow >= 0)
                result.lastHistoryRow = read.historyRow;
        }
    }
    return result;
}

ReadsOf firstListed(QList<ListedRead> listed, qint32 roundId)
{
    // The list is moved into the callback, which keeps it for every checkpoint it is asked about.
    return [listed = std::move(listed), roundId](const Checkpoint& checkpoint) -> QList<Read> {
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const ListedRead& r = listed.at(i);
            // Only the first listed read of this checkpoint and round is used, and its index in
            // the list becomes historyRow. The window bounds are not checked here.
            if (r.pointId == checkpoint.pointId && r.roundId == roundId)
                return {Read{r.time, r.code, int(i)}};
        }
        return {};
    };
}

QList<Checkpoint> loadCheckpoints(Dataset& MSQPntValid, qint32 roundId)
{
    MSQPntValid.close();
    MSQPntValid.clearSql();
    MSQPntValid.addSql(QStringLiteral("Select * from RondaPntValid, RondasPonto Where "));
    MSQPntValid.addSql(QStringLiteral(
        "ApNomeId = :PAR_ID_NOME_ID AND RondasPonto.IdReRdPnt = RondaPntValid.ApPntRonda "));
    // Checkpoints keep the order of their validation entries, and validate emits rows in that same
    // order.
    MSQPntValid.addSql(QStringLiteral("Order By RondaPntValid.IdRegRdPVal"));
    MSQPntValid.setParam(QStringLiteral("PAR_ID_NOME_ID"), int(roundId));
    MSQPntValid.open();
    QList<Checkpoint> out;
    out.reserve(MSQPntValid.recordCount());
    const int point = MSQPntValid.fieldIndex(QStringLiteral("ApPntRonda"));
    const int desc = MSQPntValid.fieldIndex(QStringLiteral("DescLocal"));
    // The dataset is left open holding these rows.
    for (int row = 0; row < MSQPntValid.recordCount(); ++row)
        out << Checkpoint{MSQPntValid.value(row, point).toInt(),
                          MSQPntValid.value(row, desc).toString()};
    return out;
}

QHash<qint32, QList<Read>> loadRoundReads(Dataset& MSHistValid, qint32 installationId,
                                          qint32 roundId, const QDateTime& start,
                                          const QDateTime& end)
{
    MSHistValid.close();
    MSHistValid.clearSql();
    MSHistValid.addSql(QStringLiteral(
        "Select ApIdInstalacao, IdRondaPonto, ApRondaNome, DataPontoLido, CodigoErro "));
    MSHistValid.addSql(
        QStringLiteral("from RondasHistorial Where (ApIdInstalacao = :PAR_ID_INST) "));
    // "+ 0" keeps the index on the round alone out of the plan: it spans the table's whole
    // history, while the (installation, time) index holds only the window.
    MSHistValid.addSql(QStringLiteral("AND ApRondaNome + 0 = :PAR_AP_RDNOME "));
    MSHistValid.addSql(
        QStringLiteral("AND (DataPontoLido >= :PAR_INI AND DataPontoLido <= :PAR_FIM) "));
    MSHistValid.addSql(QStringLiteral(" Order By DataPontoLido "));
    MSHistValid.setParam(QStringLiteral("PAR_ID_INST"), int(installationId));
    MSHistValid.setParam(QStringLiteral("PAR_AP_RDNOME"), int(roundId));
    MSHistValid.setParam(QStringLiteral("PAR_INI"), start);
    MSHistValid.setParam(QStringLiteral("PAR_FIM"), end);
    MSHistValid.open();
    QHash<qint32, QList<Read>> byPoint;
    const int point = MSHistValid.fieldIndex(QStringLiteral("IdRondaPonto"));
    const int time = MSHistValid.fieldIndex(QStringLiteral("DataPontoLido"));
    const int code = MSHistValid.fieldIndex(QStringLiteral("CodigoErro"));
    for (int row = 0; row < MSHistValid.recordCount(); ++row) {
        const QVariant p = MSHistValid.value(row, point);
        // A read with no checkpoint cannot match any, so it is skipped.
        if (p.isNull())
            continue;
        // Rows arrive ordered by time, so each checkpoint's list is in time order. historyRow is
        // -1 because these reads are not taken from the shown list.
        byPoint[p.toInt()] << Read{Dialect::toDateTime(MSHistValid.value(row, time)),
                                   MSHistValid.value(row, code).toInt(), -1};
    }
    // The dataset is closed once copied, since the hash holds everything validate needs.
    MSHistValid.close();
    return byPoint;
}

QList<ListedRead> listedReads(const Dataset& MSHIST)
{
    QList<ListedRead> out;
    if (!MSHIST.isOpen())
        return out;
    const int point = MSHIST.fieldIndex(QStringLiteral("IdRondaPonto"));
    const int round = MSHIST.fieldIndex(QStringLiteral("ApRondaNome"));
    const int time = MSHIST.fieldIndex(QStringLiteral("DataPontoLido"));
    const int code = MSHIST.fieldIndex(QStringLiteral("CodigoErro"));
    // If the list is not open or any of the four columns is missing, the result is empty, so every
    // checkpoint then shows as unread.
    if (point < 0 || round < 0 || time < 0 || code < 0)
        return out;
    out.reserve(MSHIST.recordCount());
    for (int row = 0; row < MSHIST.recordCount(); ++row) {
        // A missing round or checkpoint must not match round or checkpoint 0.
        const QVariant p = MSHIST.value(row, point);
        const QVariant r = MSHIST.value(row, round);
        out << ListedRead{p.isNull() ? -1 : p.toInt(), r.isNull() ? -1 : r.toInt(),
                          Dialect::toDateTime(MSHIST.value(row, time)),
                          MSHIST.value(row, code).toInt()};
    }
    return out;
}

Result run(Dataset& MSQPntValid, Dataset& MSHistValid, const Dataset* MSHIST,
           const Request& request, const WarningText& warningText)
{
    const QList<Checkpoint> checkpoints = loadCheckpoints(MSQPntValid, request.roundId);
    // Without a history dataset the listed reads are empty, so every checkpoint is reported
    // unread.
    if (request.mode == Mode::FirstListed) {
        return validate(
            checkpoints, request.start, request.end,
            firstListed(MSHIST ? listedReads(*MSHIST) : QList<ListedRead>{}, request.roundId),
            warningText);
    }
    // With no checkpoints there are no reads to fetch, so the query is skipped and validate never
    // calls the empty ReadsOf.
    if (checkpoints.isEmpty())
        return validate(checkpoints, request.start, request.end, {}, warningText);
    const QHash<qint32, QList<Read>> reads = loadRoundReads(
        MSHistValid, request.installationId, request.roundId, request.start, request.end);
    // The callback captures the hash by reference, which stays valid because validate finishes
    // before this function returns. value() gives an empty list for a checkpoint with no reads.
    return validate(
        checkpoints, request.start, request.end,
        [&reads](const Checkpoint& checkpoint) { return reads.value(checkpoint.pointId); },
        warningText);
}

} // namespace RoundValidation
