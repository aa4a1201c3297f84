#include "reports/WeeklyAnalysis.h"

#include "dates/DateTimeUtil.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DbError.h"
#include "db/Dialect.h"
#include "reports/ReportFiles.h"
#include "reports/xlsx/FormatDef.h"
#include "reports/xlsx/Workbook.h"

#include <QHash>
#include <QSqlQuery>

#include <bit>
#include <map>

namespace reports {

using namespace weekly;

namespace {

const QString& noProblemText()
{
    static const QString text = QString::fromUtf16(kNoProblemText);
    return text;
}

// ---- Extended precision, computed exactly on integers ----
// A value is significand * 2^-exponent with a 64-bit significand, as the x87 extended
// format holds it; every step rounds to nearest with ties to even.

// __extension__: the 128-bit integer is a GCC/Clang extension, used on purpose here.
__extension__ typedef unsigned __int128 u128;

int bitLength(u128 value)
{
    const auto high = quint64(value >> 64);
    return high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(quint64(value));
}

// Rounds value / 2^shift to an integer, ties to even.
u128 shiftRoundEven(u128 value, int shift)
{
    if (shift <= 0)
        return value << -shift;
    const u128 kept = value >> shift;
    const u128 rest = value - (kept << shift);
    const u128 half = u128(1) << (shift - 1);
    if (rest > half || (rest == half && (kept & 1)))
        return kept + 1;
    return kept;
}

struct Extended
{
    u128 significand = 0; // 2^63 <= significand < 2^64, or 0
    int exponent = 0;     // value = significand * 2^-exponent
};

// Rounds significand * 2^-exponent (any width) to 64 significant bits.
Extended normalise(u128 significand, int exponent)
{
    if (significand == 0)
        return {};
    const int excess = bitLength(significand) - 64;
    if (excess <= 0)
        return {significand << -excess, exponent - excess};
    u128 rounded = shiftRoundEven(significand, excess);
    int e = exponent - excess;
    if (bitLength(rounded) > 64) {
        rounded >>= 1;
        --e;
    }
    return {rounded, e};
}

// numerator / denominator rounded to 64 significant bits (both below 2^31).
Extended divide(quint32 numerator, quint32 denominator)
{
    if (numerator == 0)
        return {};
    // 64 significant bits plus two for the rounding decision: with a shift of k the
    // quotient numerator * 2^k / denominator has at least 66 bits.
    const int k = 66 + bitLength(denominator) - bitLength(numerator);
    const u128 scaled = u128(numerator) << k;
    const u128 quotient = scaled / denominator;
    const bool inexact = scaled % denominator != 0;
    // A sticky bit below the kept ones decides ties that are not exact.
    const u128 withSticky = (quotient << 1) | (inexact ? 1 : 0);
    return normalise(withSticky, k + 1);
}

} // namespace

int noProblemPercentage(qint32 noProblem, qint32 all)
{
    if (all <= 0 || noProblem <= 0)
        return 0;
    const Extended quotient = divide(quint32(noProblem), quint32(all));
    const Extended product = normalise(quotient.significand * 100, quotient.exponent);
    return int(shiftRoundEven(product.significand, product.exponent));
}

WeeklyStates loadWeeklyStates(Dataset& MSEst, qint32 installationId)
{
    WeeklyStates states;
    MSEst.close();
    MSEst.clearSql();
    MSEst.addSql(QStringLiteral("Select * from RondasEstado Where ApIdInstalacao = :PAR_ID_INST "
                                "AND Activo = 1 Order By IdRegRdEst"));
    MSEst.setParam(QStringLiteral("PAR_ID_INST"), installationId);
    MSEst.open();
    MSEst.first();
    // States after the fiftieth have no row in the template.
    while (!MSEst.eof() && states.cTotalEstados < MaxStates) {
        ++states.cTotalEstados;
        WarningEntry& entry = states.cArrayAvisos[size_t(states.cTotalEstados)];
        entry.id = MSEst.asInteger(QStringLiteral("IdRegRdEst"));
        entry.text = MSEst.asString(QStringLiteral("Avisos"));
        MSEst.next();
    }
    MSEst.close();
    return states;
}

QString weekdayLetter(const QDate& date)
{
    // cDiasSemanaTxt from Sunday to Saturday.
    static const std::array<QString, 7> letters{
        QStringLiteral("D"), QStringLiteral("S"), QStringLiteral("T"), QStringLiteral("Q"),
        QStringLiteral("Q"), QStringLiteral("S"), QStringLiteral("S"),
    };
    return letters[size_t(date.dayOfWeek() % 7)];
}

DayWindows weeklyDayWindows(const QDate& lastDay)
{
    DayWindows days;
    QDate day = lastDay;
    for (int i = DayCount - 1; i >= 0; --i) {
        DayWindow& window = days[size_t(i)];
        window.start = wallClock(day, QTime(0, 0));
        window.end = wallClock(day, QTime::fromMSecsSinceStartOfDay(DayEndMsecs));
        window.letter = weekdayLetter(day);
        window.weekend = day.dayOfWeek() == Qt::Saturday || day.dayOfWeek() == Qt::Sunday;
        day = day.addDays(-1);
    }
    return days;
}

QString weeklyTitle(const DayWindows& days)
{
    return QStringLiteral("Nº DE OCORRÊNCIAS ENTRE AS DATAS DE ") +
           reportDateText(days.front().start.date()) + QStringLiteral(" E ") +
           reportDateText(days.back().start.date());
}

QStringList weeklyCountSql(const Dialect& dialect, const DayWindows& days)
{
    // The 28 day windows as the statement's table D (N, Ini, Fim), N from 0: each day is
    // a range of the index, with no expression per read. Rows come in any order (the
    // client files them by N): no sort, and each day is counted as its row is fetched.
    QList<std::pair<QDateTime, QDateTime>> ranges;
    for (const DayWindow& day : days)
        ranges.append({day.start, day.end});
    const QString dayReads =
        QStringLiteral("From RondasHistorial Where ApIdInstalacao = :PAR_ID_INST "
                       "AND DataPontoLido >= D.Ini AND DataPontoLido <= D.Fim");
    switch (dialect.kind()) {
    case DriverKind::Sqlite:
        return {
            dialect.rangeTable(ranges),
            QStringLiteral("Select D.N, (Select Count(*) || ' ' || "),
            QStringLiteral("Count(Case When CodigoErro = :PAR_CODERR Then 1 End) || ' ' || "),
            QStringLiteral("Coalesce(group_concat(Case When CodigoErro <> 0 Then CodigoErro End, "
                           "' '), '') "),
            dayReads + QStringLiteral(") From D"),
        };
    case DriverKind::Postgresql:
        // Grouping each day's reads by code costs a third more than listing its few
        // problem codes.
        return {
            dialect.rangeTable(ranges),
            QStringLiteral("Select D.N, (Select Count(*) || ' ' || "),
            QStringLiteral("Count(*) Filter (Where CodigoErro = :PAR_CODERR) || ' ' || "),
            QStringLiteral("Coalesce(array_to_string(array_agg(CodigoErro) Filter (Where "
                           "CodigoErro <> 0), ' '), '') "),
            dayReads + QStringLiteral(") From D"),
        };
    case DriverKind::SqlServer:
        break;
    }
    // Cross Apply and Group By: what every SQL Server version still in use has.
    return {
        dialect.rangeTable(ranges),
        QStringLiteral("Select D.N, C.CodigoErro, C.Contagem From D Cross Apply "),
        QStringLiteral("(Select CodigoErro, Count(*) As Contagem ") + dayReads,
        QStringLiteral(" Group By CodigoErro) C"),
    };
}

namespace {

// A day's reads by warning code, as the statement counted them.
struct DayTally
{
    qint64 all = 0;
    qint64 noProblem = 0;
    std::map<qint32, qint64> problems; // code other than 0 -> reads, in code order
};
using DayTallies = std::array<DayTally, DayCount>;

[[noreturn]] void unexpectedAnswer(const QString& what)
{
    throw DbError(QStringLiteral("A base de dados deu uma resposta inesperada à contagem da "
                                 "análise semanal (%1).")
                      .arg(what));
}

// The day window of a row's day number.
int dayOf(const QVariant& value)
{
    bool ok = false;
    const qint64 day = value.toLongLong(&ok);
    if (!ok || day < 0 || day >= DayCount)
        unexpectedAnswer(QStringLiteral("dia %1").arg(value.toString()));
    return int(day);
}

qint64 countOf(QStringView text)
{
    bool ok = false;
    const qint64 count = text.toLongLong(&ok);
    if (!ok || count < 0)
        unexpectedAnswer(text.toString());
    return count;
}

qint64 countOf(const QVariant& value)
{
    bool ok = false;
    const qint64 count = value.toLongLong(&ok);
    if (!ok || count < 0)
        unexpectedAnswer(value.toString());
    return count;
}

DayTallies countDays(Connection& connection, const WeeklyStates& states,
                     const WeeklyRequest& request, const DayWindows& days)
{
    const Dialect& dialect = connection.dialect();
    const qint32 noProblemCode = states.cArrayAvisos[0].id;
    QSqlQuery query = connection.prepare(weeklyCountSql(dialect, days).join(QLatin1Char('\n')));
    connection.bind(query, QStringLiteral(":PAR_ID_INST"), request.installationId);
    const bool grouped = dialect.kind() == DriverKind::SqlServer;
    if (!grouped)
        connection.bind(query, QStringLiteral(":PAR_CODERR"), noProblemCode);
    connection.exec(query);
    DayTallies tallies;
    if (!grouped) {
        while (query.next()) {
            DayTally& tally = tallies[size_t(dayOf(query.value(0)))];
            const QString text = query.value(1).toString();
            const QList<QStringView> fields = QStringView(text).split(u' ', Qt::SkipEmptyParts);
            if (fields.size() < 2)
                unexpectedAnswer(text.left(40));
            tally.all = countOf(fields[0]);
            tally.noProblem = countOf(fields[1]);
            for (qsizetype i = 2; i < fields.size(); ++i) {
                bool ok = false;
                const qint32 code = fields[i].toInt(&ok);
                if (!ok)
                    unexpectedAnswer(fields[i].toString());
                ++tally.problems[code];
            }
        }
    } else {
        while (query.next()) {
            DayTally& tally = tallies[size_t(dayOf(query.value(0)))];
            const QVariant code = query.value(1);
            const qint64 count = countOf(query.value(2));
            tally.all += count;
            if (code.isNull())
                continue;
            const qint32 value = code.toInt();
            if (value == noProblemCode)
                tally.noProblem += count;
            if (value != 0)
                tally.problems[value] += count;
        }
    }
    connection.finishRead(query);
    return tallies;
}

// The three passes over the counts, each a step of the progress per day (or per day and
// code) with reads; after a stop every later step stops too.
class Passes
{
public:
    Passes(const WeeklyStates& states, const DayTallies& tallies, WeeklyCounts& counts,
           ReportProgress& progress)
        : m_states(states), m_tallies(tallies), m_counts(counts), m_progress(progress)
    {
    }

    // Reads per day, into the days' counts of reads without a problem or of all.
    void countPerDay(bool noProblemOnly)
    {
        for (int day = 0; day < DayCount; ++day) {
            const DayTally& tally = m_tallies[size_t(day)];
            const qint64 count = noProblemOnly ? tally.noProblem : tally.all;
            if (count == 0)
                continue;
            DayWindow& window = m_counts.days[size_t(day)];
            if (!m_progress.step([&window] { return reportDateText(window.start.date()); }))
                return;
            (noProblemOnly ? window.noProblemCount : window.allCount) += qint32(count);
        }
    }

    // Problem reads per day and code, each under the first state entry with its code.
    void countStates()
    {
        QHash<qint32, int> entryOf;
        for (int i = m_states.cTotalEstados; i >= 1; --i)
            entryOf.insert(m_states.cArrayAvisos[size_t(i)].id, i);
        const QString* shown = &noProblemText();
        for (int day = 0; day < DayCount; ++day) {
            for (const auto& [code, count] : m_tallies[size_t(day)].problems) {
                // The text of the state under which the previous count was taken.
                if (!m_progress.step([shown] { return *shown; }))
                    return;
                const auto entry = entryOf.constFind(code);
                if (entry == entryOf.constEnd())
                    continue;
                m_counts.stateDayCount(day, *entry) += quint32(count);
                shown = &m_states.cArrayAvisos[size_t(*entry)].text;
            }
        }
    }

private:
    const WeeklyStates& m_states;
    const DayTallies& m_tallies;
    WeeklyCounts& m_counts;
    ReportProgress& m_progress;
};

// Blue and bold alone, or blue with the rest of the font as it is.
int blueFormat(xlsx::Workbook& book, int row, int column, int blue, bool boldAlone)
{
    xlsx::FormatDef format = book.GetCellFormatDef(row, column);
    format.font.color = xlsx::XlsColor::indexed(blue);
    if (boldAlone) {
        format.font.style = xlsx::FontStyle::Bold;
        format.font.underline = xlsx::Underline::None;
    }
    return book.AddFormat(format);
}

void writeDays(xlsx::Workbook& book, const DayWindows& days)
{
    const int blue = book.NearestColorIndex(0, 0, 255);
    for (int d = 1; d <= DayCount; ++d) {
        const DayWindow& window = days[size_t(d - 1)];
        const int column = d + DayColumnOffset;
        const int stateColumn = d + StateDayColumnOffset;
        book.setCellValue(LetterRow, column, window.letter);
        book.setCellValue(StateLetterRow, stateColumn, window.letter);
        if (window.weekend) {
            book.setCellFormat(LetterRow, column, blueFormat(book, LetterRow, column, blue, true));
            const int counts = blueFormat(book, AllReadsRow, column, blue, false);
            book.setCellFormat(AllReadsRow, column, counts);
            book.setCellFormat(NoProblemReadsRow, column, counts);
            book.setCellFormat(PercentRow, column, counts);
            book.setCellFormat(StateLetterRow, stateColumn,
                               blueFormat(book, StateLetterRow, stateColumn, blue, true));
        }
        book.setCellValue(AllReadsRow, column, qint64(window.allCount));
        book.setCellValue(NoProblemReadsRow, column, qint64(window.noProblemCount));
        book.setCellValue(PercentRow, column,
                          qint64(noProblemPercentage(window.noProblemCount, window.allCount)));
    }
}

} // namespace

WeeklyCounts fillWeeklyAnalysis(xlsx::Workbook& book, Connection& connection,
                                const WeeklyStates& states, const WeeklyRequest& request,
                                ReportProgress& progress)
{
    WeeklyCounts counts;
    counts.days = weeklyDayWindows(request.lastDay);

    book.setCellValue(DateRow, DateColumn, reportDateText(request.reportDate));
    book.setCellValue(InstallationRow, 1, request.installationName);
    book.setCellValue(TitleRow, TextColumn, weeklyTitle(counts.days));
    book.setCellValue(NoProblemRow, TextColumn, states.cArrayAvisos[0].text);

    const DayTallies tallies = countDays(connection, states, request, counts.days);
    Passes passes(states, tallies, counts, progress);
    passes.countPerDay(true);
    passes.countPerDay(false);
    writeDays(book, counts.days);

    const int stateCount = qBound(0, states.cTotalEstados, MaxStates);
    if (stateCount > 0)
        book.InsertAndCopyRows(StatePatternRow, StatePatternRow, StatePatternRow + 1, stateCount);
    for (int i = 1; i <= stateCount; ++i) {
        const QString& text = states.cArrayAvisos[size_t(i)].text;
        book.setCellValue(StatePatternRow + i, 1, text);
        book.SetCellComment(StatePatternRow + i, 1, text);
    }

    passes.countStates();

    for (int i = 1; i <= stateCount; ++i) {
        const QString& text = states.cArrayAvisos[size_t(i)].text;
        for (int d = 1; d <= DayCount; ++d) {
            const quint32 count = counts.stateDayCount(d - 1, i);
            if (count == 0)
                continue;
            book.setCellValue(StatePatternRow + i, d + StateDayColumnOffset, qint64(count));
            book.SetCellComment(StatePatternRow + i, d + StateDayColumnOffset, text);
        }
    }
    book.DeleteRows(StatePatternRow, 1);
    return counts;
}

} // namespace reports
