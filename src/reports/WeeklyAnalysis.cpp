#include "reports/WeeklyAnalysis.h"

#include "dates/DateTimeUtil.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/Dialect.h"
#include "reports/ReportFiles.h"
#include "reports/xlsx/FormatDef.h"
#include "reports/xlsx/Workbook.h"

#include <QHash>
#include <QSqlQuery>

#include <bit>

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

namespace {

// The 28 day windows as the statement's table D (N, Ini, Fim), N from 0. Each day is
// then counted as a range of the (installation, time) index: no expression per read, and
// no sort of the reads to group them.
QString dayTable(const Dialect& dialect, const DayWindows& days)
{
    QList<std::pair<QDateTime, QDateTime>> ranges;
    for (const DayWindow& day : days)
        ranges.append({day.start, day.end});
    return dialect.rangeTable(ranges);
}

QStringList countPerDay(const Dialect& dialect, const DayWindows& days, bool noProblemOnly)
{
    QStringList lines{
        dayTable(dialect, days),
        QStringLiteral("Select D.N, (Select Count(*) From RondasHistorial Where "),
        QStringLiteral("ApIdInstalacao = :PAR_ID_INST "),
    };
    if (noProblemOnly)
        lines << QStringLiteral("AND CodigoErro = :PAR_CODERR ");
    lines << QStringLiteral("AND DataPontoLido >= D.Ini AND DataPontoLido <= D.Fim) ")
          << QStringLiteral("From D Order By D.N");
    return lines;
}

} // namespace

QStringList weeklyNoProblemSql(const Dialect& dialect, const DayWindows& days)
{
    return countPerDay(dialect, days, true);
}

QStringList weeklyAllReadsSql(const Dialect& dialect, const DayWindows& days)
{
    return countPerDay(dialect, days, false);
}

QStringList weeklyProblemReadsSql(const Dialect& dialect, const DayWindows& days)
{
    // Problem reads are few: one range of the index, grouped by day and code. (A join
    // with the day table makes PostgreSQL plan it in parallel, which costs more than
    // the work.)
    const QString time = QStringLiteral("DataPontoLido");
    const QString day = dialect.dayExpression(time);
    return {
        QStringLiteral("Select ") + day +
            QStringLiteral(", CodigoErro, Count(*) From RondasHistorial Where "),
        QStringLiteral("ApIdInstalacao = :PAR_ID_INST "),
        QStringLiteral("AND CodigoErro <> 0 "),
        QStringLiteral("AND DataPontoLido >= ") + dialect.dateTimeLiteral(days.front().start) +
            u' ',
        QStringLiteral("AND DataPontoLido <= ") + dialect.dateTimeLiteral(days.back().end) + u' ',
        QStringLiteral("AND ") + dialect.timeOfDayAtMost(time, days.back().end.time()) + u' ',
        QStringLiteral("Group By ") + day + QStringLiteral(", CodigoErro Order By 1, 2"),
    };
}

namespace {

class Passes
{
public:
    Passes(Connection& connection, const WeeklyStates& states, const WeeklyRequest& request,
           WeeklyCounts& counts, ReportProgress& progress)
        : m_connection(connection), m_states(states), m_request(request), m_counts(counts),
          m_progress(progress)
    {
    }

    // Reads per day, into the days' counts of reads without a problem or of all.
    void countPerDay(bool noProblemOnly)
    {
        const Dialect& dialect = m_connection.dialect();
        QSqlQuery query = open(noProblemOnly ? weeklyNoProblemSql(dialect, m_counts.days)
                                             : weeklyAllReadsSql(dialect, m_counts.days),
                               noProblemOnly);
        while (query.next()) {
            const int day = dayOf(query.value(0));
            const auto count = qint32(query.value(1).toLongLong());
            // Days without reads are no step of the work.
            if (day < 0 || count == 0)
                continue;
            DayWindow& window = m_counts.days[size_t(day)];
            if (!m_progress.step([&window] { return reportDateText(window.start.date()); }))
                break;
            (noProblemOnly ? window.noProblemCount : window.allCount) += count;
        }
        m_connection.finishRead(query);
    }

    // Problem reads per day and code, each under the first state entry with its code.
    void countStates()
    {
        QHash<qint32, int> entryOf;
        for (int i = m_states.cTotalEstados; i >= 1; --i)
            entryOf.insert(m_states.cArrayAvisos[size_t(i)].id, i);
        const QString* shown = &noProblemText();
        QSqlQuery query = open(weeklyProblemReadsSql(m_connection.dialect(), m_counts.days), false);
        while (query.next()) {
            // The text of the state under which the previous row was counted.
            if (!m_progress.step([shown] { return *shown; }))
                break;
            const QDate date = Dialect::dayValue(query.value(0));
            const int day =
                date.isValid() ? dayOf(m_counts.days.front().start.date().daysTo(date)) : -1;
            if (day < 0)
                continue;
            const auto entry = entryOf.constFind(query.value(1).toInt());
            if (entry == entryOf.constEnd())
                continue;
            m_counts.stateDayCount(day, *entry) += quint32(query.value(2).toLongLong());
            shown = &m_states.cArrayAvisos[size_t(*entry)].text;
        }
        m_connection.finishRead(query);
    }

private:
    QSqlQuery open(const QStringList& sql, bool withCode)
    {
        QSqlQuery query = m_connection.prepare(sql.join(QLatin1Char('\n')));
        m_connection.bind(query, QStringLiteral(":PAR_ID_INST"), m_request.installationId);
        if (withCode)
            m_connection.bind(query, QStringLiteral(":PAR_CODERR"), m_states.cArrayAvisos[0].id);
        m_connection.exec(query);
        return query;
    }

    // The day window of a row's day number, -1 for none.
    static int dayOf(const QVariant& value)
    {
        bool ok = false;
        const int day = value.toInt(&ok);
        return ok ? dayOf(qint64(day)) : -1;
    }
    static int dayOf(qint64 day) { return day >= 0 && day < DayCount ? int(day) : -1; }

    Connection& m_connection;
    const WeeklyStates& m_states;
    const WeeklyRequest& m_request;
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

    Passes passes(connection, states, request, counts, progress);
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
