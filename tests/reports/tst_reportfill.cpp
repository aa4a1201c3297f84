// The three report fills without any window, on the installed templates and a real
// SQLite database. Every saved workbook passes the layer's checker and is read back by
// openpyxl.
#include "FaultInjection.h"
#include "ReportTestUtil.h"
#include "TestDatabase.h"
#include "TestSupport.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/DbError.h"
#include "reports/ReadPointsReport.h"
#include "reports/ReportFiles.h"
#include "reports/ValidationReport.h"
#include "reports/WeeklyAnalysis.h"
#include "reports/xlsx/Workbook.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace reporttest;
using reports::ReportProgress;

namespace {

const QDate kReportDate(2014, 10, 28);

// A progress that records the texts shown and stops after `steps` steps (-1: never).
struct StoppingProgress
{
    explicit StoppingProgress(int steps = -1)
        : progress(
              [this](const QString& text) {
                  texts << text;
                  return true;
              },
              [this, steps] { return steps >= 0 && taken++ >= steps; }, 0)
    {
    }
    QStringList texts;
    int taken = 0;
    ReportProgress progress;
};

// Rows of the template that follow `fromRow` must follow the filled rows, shifted.
void compareFollowingRows(const Sheet& saved, const Sheet& original, int fromRow, int shift)
{
    QVERIFY(original.maxRow() >= fromRow);
    for (int row = fromRow; row <= original.maxRow(); ++row)
        QCOMPARE(saved.row(row + shift), original.row(row));
    QCOMPARE(saved.maxRow(), original.maxRow() + shift);
}

// Reads of a history list: time, checkpoint description and the problem text.
struct ReadRow
{
    QDateTime time;
    QString description;
    int code = 0;
};

} // namespace

class TestReportFill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readPointsOneRead();
    void readPointsFollowListOrderAndKeepCurrentRow();
    void readPointsStopKeepsWrittenRows();

    void validationBeforeAnyValidation();
    void validationStatusesPickTheirPattern();

    void percentages_data();
    void percentages();
    void percentagesMatchExtendedPrecision();
    void weeklyThreeStates_data();
    void weeklyThreeStates();
    void weeklyMoreThan50States();
    void weeklyStopSkipsLaterPasses();
    void weeklyDayEdges_data();
    void weeklyDayEdges();
    void weeklyCountFailingMidwayRaises_data();
    void weeklyCountFailingMidwayRaises();

private:
    QString templatePath(const char16_t* name) const
    {
        return installedTemplates() + QLatin1Char('/') + QString::fromUtf16(name);
    }
    // Loads a template, runs `fill`, saves it; checks the file and reads it back.
    template <typename Fill>
    Sheet make(const char16_t* templateName, Fill&& fill)
    {
        xlsx::Workbook book;
        book.OpenFile(templatePath(templateName));
        fill(book);
        const QString path = m_dir.filePath(QStringLiteral("out%1.xlsx").arg(++m_files));
        reports::saveReplacing(book, path);
        const QStringList found = problems(path);
        if (!found.isEmpty())
            qWarning() << found;
        return found.isEmpty() ? readBack(path) : Sheet();
    }
    std::unique_ptr<Dataset> historyOf(const QList<ReadRow>& reads);

    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Connection> m_connection;
};

void TestReportFill::initTestCase()
{
    QVERIFY(QFile::exists(templatePath(reports::kReadPointsTemplate)));
    m_db = TestDatabase::sqlite();
    m_connection = m_db->connect();
}

std::unique_ptr<Dataset> TestReportFill::historyOf(const QList<ReadRow>& reads)
{
    m_db->exec(QStringLiteral("Delete from RondasHistorial"));
    m_db->exec(QStringLiteral("Delete from RondasPonto"));
    for (const ReadRow& read : reads) {
        const int point = m_db->insert(QStringLiteral("RondasPonto"),
                                       {{QStringLiteral("ApIdInstalacao"), 1},
                                        {QStringLiteral("Activo"), 1},
                                        {QStringLiteral("DescLocal"), read.description}});
        m_db->insert(QStringLiteral("RondasHistorial"),
                     {{QStringLiteral("ApIdInstalacao"), 1},
                      {QStringLiteral("IdRondaPonto"), point},
                      {QStringLiteral("ApRondaNome"), 1},
                      {QStringLiteral("DataPontoLido"), read.time},
                      {QStringLiteral("CodigoErro"), read.code}});
    }
    auto history = std::make_unique<Dataset>(m_connection.get());
    history->setSql({QStringLiteral("Select * from RondasHistorial, RondasPonto Where "),
                     QStringLiteral("RondasPonto.IdReRdPnt = RondasHistorial.IdRondaPonto "),
                     QStringLiteral("Order By DescLocal")});
    history->addCalcField(QStringLiteral("AuxProblema"));
    history->setOnCalcFields([](Dataset& d) {
        const int code = d.asInteger(QStringLiteral("CodigoErro"));
        d.setCalcValue(QStringLiteral("AuxProblema"),
                       code == 0 ? QStringLiteral("OK") : QStringLiteral("Estado %1").arg(code));
    });
    history->open();
    return history;
}

// Catches a read on the wrong row, dates written as date values, the pattern row left
// in the file, or the template's following rows not moved up under the reads.
void TestReportFill::readPointsOneRead()
{
    auto history = historyOf({{QDateTime(QDate(2014, 10, 21), QTime(17, 42, 4, 500)),
                               QStringLiteral("Portão norte"), 3}});
    StoppingProgress progress;
    const Sheet saved = make(reports::kReadPointsTemplate, [&](xlsx::Workbook& book) {
        QCOMPARE(reports::fillReadPointsReport(book, QStringLiteral("Hospital de Santo António"),
                                               kReportDate, *history, progress.progress),
                 1);
    });
    QVERIFY(saved.isValid());
    QCOMPARE(saved.text(1, 1), QStringLiteral("Hospital de Santo António"));
    QCOMPARE(saved.text(3, 1), QStringLiteral("28.10.2014"));
    QCOMPARE(saved.text(6, 1), QStringLiteral("21.10.2014 17:42:04"));
    QCOMPARE(saved.type(6, 1), QStringLiteral("str"));
    QCOMPARE(saved.text(6, 2), QStringLiteral("Portão norte"));
    QCOMPARE(saved.text(6, 3), QStringLiteral("Estado 3"));
    compareFollowingRows(saved, readBack(templatePath(reports::kReadPointsTemplate)), 7, 0);
    // The label counts the reads against their total.
    QCOMPARE(progress.texts, QStringList{QStringLiteral("1 de 1")});
}

// Catches rows sorted by time instead of the list's order, and an export that moves the
// list's current read (and so its photo) or runs its after-scroll reaction.
void TestReportFill::readPointsFollowListOrderAndKeepCurrentRow()
{
    auto history = historyOf(
        {{QDateTime(QDate(2014, 10, 21), QTime(8, 0)), QStringLiteral("C ponto"), 0},
         {QDateTime(QDate(2014, 10, 21), QTime(9, 0)), QStringLiteral("A ponto"), 2},
         {QDateTime(QDate(2014, 10, 20), QTime(23, 59, 59)), QStringLiteral("B ponto"), 0}});
    history->setRecNo(1);
    int scrolls = 0;
    history->setAfterScroll([&scrolls] { ++scrolls; });
    StoppingProgress progress;
    const Sheet saved = make(reports::kReadPointsTemplate, [&](xlsx::Workbook& book) {
        reports::fillReadPointsReport(book, QStringLiteral("X"), kReportDate, *history,
                                      progress.progress);
    });
    QCOMPARE(saved.text(6, 2), QStringLiteral("A ponto"));
    QCOMPARE(saved.text(7, 2), QStringLiteral("B ponto"));
    QCOMPARE(saved.text(8, 2), QStringLiteral("C ponto"));
    QCOMPARE(saved.text(7, 1), QStringLiteral("20.10.2014 23:59:59"));
    QCOMPARE(saved.text(8, 3), QStringLiteral("OK"));
    QCOMPARE(history->recNo(), 1);
    QCOMPARE(scrolls, 0);
    QCOMPARE(progress.texts, (QStringList{QStringLiteral("1 de 3"), QStringLiteral("2 de 3"),
                                          QStringLiteral("3 de 3")}));
    // Only the problem is red; "OK" takes the checkpoint's colour.
    const QString red = saved.style(6, 3).value(QStringLiteral("color")).toString();
    QCOMPARE(red, QStringLiteral("FFC00000"));
    QCOMPARE(saved.style(7, 3).value(QStringLiteral("color")),
             saved.style(7, 2).value(QStringLiteral("color")));
    QCOMPARE(saved.style(8, 3).value(QStringLiteral("color")),
             saved.style(8, 2).value(QStringLiteral("color")));
    QVERIFY(saved.style(8, 3).value(QStringLiteral("color")).toString() != red);
    compareFollowingRows(saved, readBack(templatePath(reports::kReadPointsTemplate)), 7, 2);
}

// Catches unfilled copies of the pattern left behind by a cancel.
void TestReportFill::readPointsStopKeepsWrittenRows()
{
    QList<ReadRow> reads;
    for (int i = 0; i < 5; ++i)
        reads.append(
            {QDateTime(QDate(2014, 10, 21), QTime(10, i)), QStringLiteral("P%1").arg(i), 0});
    auto history = historyOf(reads);
    StoppingProgress progress(2);
    const Sheet saved = make(reports::kReadPointsTemplate, [&](xlsx::Workbook& book) {
        QCOMPARE(reports::fillReadPointsReport(book, QStringLiteral("X"), kReportDate, *history,
                                               progress.progress),
                 2);
    });
    QCOMPARE(saved.text(6, 2), QStringLiteral("P0"));
    QCOMPARE(saved.text(7, 2), QStringLiteral("P1"));
    compareFollowingRows(saved, readBack(templatePath(reports::kReadPointsTemplate)), 7, 1);
}

// Catches the grid's empty row before any validation being skipped or copied from the
// wrong pattern, and the three pattern rows left in the file.
void TestReportFill::validationBeforeAnyValidation()
{
    reports::ValidationExport result{QStringLiteral("Estação de Campanhã"),
                                     QStringLiteral("Ronda Cais"),
                                     {reports::ValidationRow{}}};
    StoppingProgress progress;
    const Sheet saved = make(reports::kValidationTemplate, [&](xlsx::Workbook& book) {
        QCOMPARE(reports::fillValidationReport(book, result, kReportDate, progress.progress), 1);
    });
    const Sheet original = readBack(templatePath(reports::kValidationTemplate));
    QCOMPARE(saved.text(8, 1), QStringLiteral("Estação de Campanhã"));
    QCOMPARE(saved.text(45, 24), QStringLiteral("28.10.2014"));
    QCOMPARE(saved.text(47, 1), QStringLiteral("Ronda Cais"));
    // Row 52 of the template comes up to 49, the result row follows it, then the rest.
    QCOMPARE(saved.row(49), original.row(52));
    QMap<int, QJsonValue> pattern = original.row(49);
    for (int column : {reports::validation::TimeColumn, reports::validation::DescriptionColumn,
                       reports::validation::WarningColumn}) {
        pattern.remove(column);
        QCOMPARE(saved.style(50, column), original.style(49, column));
    }
    QCOMPARE(saved.row(50), pattern);
    compareFollowingRows(saved, original, 53, -2);
    QCOMPARE(progress.texts, QStringList{QStringLiteral("1 de 1")});
}

// Catches a status mapped to the wrong pattern row, texts in the wrong columns, and the
// two-digit year of the grid changed.
void TestReportFill::validationStatusesPickTheirPattern()
{
    reports::ValidationExport result;
    result.roundName = QStringLiteral("Ronda Geral");
    result.rows = {{QStringLiteral("21.10.14 08:00:00"), QStringLiteral("Entrada"), QString(),
                    QStringLiteral("1")},
                   {QStringLiteral("21.10.14 08:05:00"), QStringLiteral("Cave"),
                    QStringLiteral("Luz avariada"), QStringLiteral("2")},
                   {QStringLiteral("--.--.-- --:--:--"), QStringLiteral("Terraço"), QString(),
                    QStringLiteral("0")},
                   {QStringLiteral("21.10.14 08:09:00"), QStringLiteral("Saída"), QString(),
                    QStringLiteral("7")}};
    StoppingProgress progress;
    const Sheet saved = make(reports::kValidationTemplate, [&](xlsx::Workbook& book) {
        reports::fillValidationReport(book, result, kReportDate, progress.progress);
    });
    const Sheet original = readBack(templatePath(reports::kValidationTemplate));
    const int patternOf[] = {50, 51, 49, 49};
    QCOMPARE(saved.row(49), original.row(52));
    for (int i = 0; i < 4; ++i) {
        const int row = 50 + i;
        QCOMPARE(saved.text(row, 4), result.rows[i].time);
        QCOMPARE(saved.text(row, 10), result.rows[i].description);
        QCOMPARE(saved.text(row, 22), result.rows[i].warning);
        for (int column : {4, 10, 22})
            QCOMPARE(saved.style(row, column), original.style(patternOf[i], column));
    }
    compareFollowingRows(saved, original, 53, 1);
}

// Catches plain double arithmetic (59 of 200 would give 30) and rounding halves up.
void TestReportFill::percentages_data()
{
    QTest::addColumn<int>("noProblem");
    QTest::addColumn<int>("all");
    QTest::addColumn<int>("percent");
    QTest::newRow("1 of 8") << 1 << 8 << 12;
    QTest::newRow("3 of 8") << 3 << 8 << 38;
    QTest::newRow("59 of 200") << 59 << 200 << 29;
    QTest::newRow("none") << 0 << 0 << 0;
    QTest::newRow("0 of 5") << 0 << 5 << 0;
    QTest::newRow("all") << 7 << 7 << 100;
    QTest::newRow("1 of 3") << 1 << 3 << 33;
    QTest::newRow("2 of 3") << 2 << 3 << 67;
    QTest::newRow("large") << 2147483646 << 2147483647 << 100;
}

void TestReportFill::percentages()
{
    QFETCH(int, noProblem);
    QFETCH(int, all);
    QFETCH(int, percent);
    QCOMPARE(reports::noProblemPercentage(noProblem, all), percent);
}

// Catches a difference from the 64-bit-significand arithmetic the figures were defined
// with, over every pair of counts up to 400 (run where long double is that format).
void TestReportFill::percentagesMatchExtendedPrecision()
{
    if (std::numeric_limits<long double>::digits != 64)
        QSKIP("long double is not the extended format here");
    for (int all = 1; all <= 400; ++all) {
        for (int ok = 0; ok <= all; ++ok) {
            volatile long double quotient =
                static_cast<long double>(ok) / static_cast<long double>(all);
            volatile long double product = quotient * 100.0L;
            const int expected = int(std::nearbyintl(product));
            if (reports::noProblemPercentage(ok, all) != expected)
                QFAIL(qPrintable(QStringLiteral("%1 of %2").arg(ok).arg(all)));
        }
    }
}

namespace {

struct WeeklyData
{
    QList<QPair<int, QString>> states; // identifier, text
    reports::WeeklyStates loaded;
};

QDateTime at(const QDate& day, int h, int m, int s, int ms = 0)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

void insertReads(TestDatabase& db, int installation, const QDateTime& time, const QVariant& code,
                 int count)
{
    QSqlDatabase raw = db.raw();
    raw.transaction();
    for (int i = 0; i < count; ++i)
        db.exec(QStringLiteral(
                    "Insert into RondasHistorial (ApIdInstalacao, IdRondaPonto, ApRondaNome, "
                    "DataPontoLido, CodigoErro) values (?, 1, 1, ?, ?)"),
                {installation, time.addMSecs(i), code});
    raw.commit();
}

int addState(TestDatabase& db, int installation, const QString& text, bool active)
{
    return db.insert(QStringLiteral("RondasEstado"),
                     {{QStringLiteral("ApIdInstalacao"), installation},
                      {QStringLiteral("Activo"), active ? 1 : 0},
                      {QStringLiteral("Avisos"), text}});
}

} // namespace

// Catches wrong day counts or percentages, reads at the day's last half second counted,
// states in the wrong rows, notes missing or on empty cells, weekend days not in bold
// blue (or other days made blue), and the template's rows below not following the states.
void TestReportFill::weeklyThreeStates_data()
{
    testsupport::addBackendRows();
}

void TestReportFill::weeklyThreeStates()
{
    QFETCH(QString, backend);
    auto db = TestDatabase::create(backend);
    if (!db)
        QSKIP("no PostgreSQL test server");
    const int inst = 7;
    const int a = addState(*db, inst, QStringLiteral("Porta aberta"), true);
    const int inactive = addState(*db, inst, QStringLiteral("Antigo"), false);
    const int b = addState(*db, inst, QStringLiteral("Luz avariada"), true);
    const int c = addState(*db, inst, QStringLiteral("Vidro partido"), true);
    addState(*db, inst + 1, QStringLiteral("Outra instalação"), true);

    const QDate monday(2014, 10, 27);
    QCOMPARE(monday.dayOfWeek(), int(Qt::Monday));
    const QDate first = monday.addDays(-27);
    // Day 28: 1 of 8 without a problem; day 27: 3 of 8; day 26: 59 of 200.
    insertReads(*db, inst, at(monday, 9, 0, 0), 0, 1);
    insertReads(*db, inst, at(monday, 10, 0, 0), a, 7);
    insertReads(*db, inst, at(monday.addDays(-1), 9, 0, 0), 0, 3);
    insertReads(*db, inst, at(monday.addDays(-1), 10, 0, 0), b, 5);
    insertReads(*db, inst, at(monday.addDays(-2), 0, 0, 0), 0, 59);
    insertReads(*db, inst, at(monday.addDays(-2), 12, 0, 0), c, 141);
    // Day 1: a read of an inactive state counts among all reads only.
    insertReads(*db, inst, at(first, 0, 0, 0), inactive, 1);
    // Day 2: a read without a code and one of a code no state has, among all reads only.
    insertReads(*db, inst, at(first.addDays(1), 6, 0, 0), QVariant(QMetaType::fromType<int>()), 1);
    insertReads(*db, inst, at(first.addDays(1), 7, 0, 0), 999, 1);
    // Day 10 ends at 23:59:59.099: a read at .500 is in no day; day 11's at .099 counts.
    insertReads(*db, inst, at(first.addDays(9), 23, 59, 59, 500), 0, 1);
    insertReads(*db, inst, at(first.addDays(10), 23, 59, 59, 99), 0, 1);
    // Outside the 28 days, and another installation.
    insertReads(*db, inst, at(first.addDays(-1), 12, 0, 0), 0, 1);
    insertReads(*db, inst, at(monday.addDays(1), 0, 0, 0), 0, 1);
    insertReads(*db, inst + 1, at(monday, 9, 0, 0), 0, 4);

    auto connection = db->connect();
    Dataset MSEst(connection.get());
    const reports::WeeklyStates states = reports::loadWeeklyStates(MSEst, inst);
    QCOMPARE(states.cTotalEstados, 3);
    QCOMPARE(states.cArrayAvisos[4].text, QStringLiteral("SEM PROBLEMAS - OK"));

    StoppingProgress progress;
    const Sheet saved = make(reports::kWeeklyTemplate, [&](xlsx::Workbook& book) {
        reports::fillWeeklyAnalysis(book, *connection, states,
                                    {inst, QStringLiteral("Centro Comercial"), monday, kReportDate},
                                    progress.progress);
    });
    QVERIFY(saved.isValid());
    const Sheet original = readBack(templatePath(reports::kWeeklyTemplate));

    QCOMPARE(saved.text(8, 1), QStringLiteral("Centro Comercial"));
    QCOMPARE(saved.text(45, 24), QStringLiteral("28.10.2014"));
    QCOMPARE(saved.text(51, 2),
             QStringLiteral("Nº DE OCORRÊNCIAS ENTRE AS DATAS DE 30.09.2014 E 27.10.2014"));
    QCOMPARE(saved.text(52, 2), QStringLiteral("SEM PROBLEMAS - OK"));

    // Day d is column d + 2 (rows 54-57) and d + 3 (row 99, state rows).
    auto day = [](int d) { return d + 2; };
    QCOMPARE(saved.text(54, day(1)), QStringLiteral("T"));
    QCOMPARE(saved.text(54, day(28)), QStringLiteral("S"));
    QCOMPARE(saved.text(54, day(27)), QStringLiteral("D"));
    QCOMPARE(saved.text(99, day(27) + 1), QStringLiteral("D"));
    const QList<std::array<int, 4>> expected = {
        // day, all, without problem, percentage
        {28, 8, 1, 12}, {27, 8, 3, 38},  {26, 200, 59, 29}, {1, 1, 0, 0},
        {10, 0, 0, 0},  {11, 1, 1, 100}, {2, 2, 0, 0},
    };
    for (const auto& [d, all, ok, percent] : expected) {
        QCOMPARE(saved.value(55, day(d)).toInt(-1), all);
        QCOMPARE(saved.value(56, day(d)).toInt(-1), ok);
        QCOMPARE(saved.value(57, day(d)).toInt(-1), percent);
        QCOMPARE(saved.type(55, day(d)), QStringLiteral("int"));
    }

    // Weekend days: Saturdays and Sundays are days 5, 6, 12, 13, 19, 20, 26 and 27.
    const QList<int> weekend{5, 6, 12, 13, 19, 20, 26, 27};
    for (int d = 1; d <= 28; ++d) {
        const bool isWeekend = weekend.contains(d);
        QCOMPARE(saved.isBoldBlue(54, day(d)), isWeekend);
        QCOMPARE(saved.isBoldBlue(99, day(d) + 1), isWeekend);
        for (int row : {55, 56, 57})
            QCOMPARE(saved.style(row, day(d)).value(QStringLiteral("color")).toString() ==
                         u"FF0000FF",
                     isWeekend);
    }

    // State rows 100 to 102, each with its note; counts only where there are reads.
    const QStringList texts{QStringLiteral("Porta aberta"), QStringLiteral("Luz avariada"),
                            QStringLiteral("Vidro partido")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(saved.text(100 + i, 1), texts[i]);
        QCOMPARE(saved.comment(100 + i, 1), texts[i]);
    }
    QCOMPARE(saved.value(100, day(28) + 1).toInt(), 7);
    QCOMPARE(saved.comment(100, day(28) + 1), texts[0]);
    QCOMPARE(saved.value(101, day(27) + 1).toInt(), 5);
    QCOMPARE(saved.value(102, day(26) + 1).toInt(), 141);
    QCOMPARE(saved.comment(102, day(26) + 1), texts[2]);
    // Zero counts leave the copied pattern cells as they were, without a note.
    const QList<QPair<int, int>> counted{
        {100, day(28) + 1}, {101, day(27) + 1}, {102, day(26) + 1}};
    for (int row = 100; row <= 102; ++row) {
        for (int d = 1; d <= 28; ++d) {
            const bool hasCount = counted.contains({row, day(d) + 1});
            QCOMPARE(saved.comment(row, day(d) + 1).isEmpty(), !hasCount);
            if (!hasCount)
                QCOMPARE(saved.value(row, day(d) + 1), original.value(100, day(d) + 1));
        }
    }
    compareFollowingRows(saved, original, 101, 2);
}

// Catches states beyond the fiftieth getting rows (or pushing the template off its
// rows), and their reads lost from the day's total.
void TestReportFill::weeklyMoreThan50States()
{
    auto db = TestDatabase::sqlite();
    const int inst = 1;
    QList<int> ids;
    for (int i = 1; i <= 52; ++i)
        ids << addState(*db, inst, QStringLiteral("Estado %1").arg(i), true);
    const QDate lastDay(2014, 10, 22);
    insertReads(*db, inst, at(lastDay, 10, 0, 0), ids[51], 2);
    insertReads(*db, inst, at(lastDay, 11, 0, 0), ids[49], 1);

    auto connection = db->connect();
    Dataset MSEst(connection.get());
    const reports::WeeklyStates states = reports::loadWeeklyStates(MSEst, inst);
    QCOMPARE(states.cTotalEstados, 50);
    QCOMPARE(states.cArrayAvisos[50].id, ids[49]);

    StoppingProgress progress;
    const Sheet saved = make(reports::kWeeklyTemplate, [&](xlsx::Workbook& book) {
        reports::fillWeeklyAnalysis(book, *connection, states,
                                    {inst, QStringLiteral("X"), lastDay, kReportDate},
                                    progress.progress);
    });
    QVERIFY(saved.isValid());
    QCOMPARE(saved.value(55, 30).toInt(), 3);
    QCOMPARE(saved.value(56, 30).toInt(), 0);
    QCOMPARE(saved.text(100, 1), QStringLiteral("Estado 1"));
    QCOMPARE(saved.text(149, 1), QStringLiteral("Estado 50"));
    QCOMPARE(saved.value(149, 31).toInt(), 1);
    compareFollowingRows(saved, readBack(templatePath(reports::kWeeklyTemplate)), 101, 49);
}

// Catches a cancel that does not stop the following passes, or that leaves the state
// rows or the pattern row out of order.
void TestReportFill::weeklyStopSkipsLaterPasses()
{
    auto db = TestDatabase::sqlite();
    const int inst = 1;
    const int state = addState(*db, inst, QStringLiteral("Porta aberta"), true);
    const QDate lastDay(2014, 10, 22);
    for (int d = 4; d >= 0; --d)
        insertReads(*db, inst, at(lastDay.addDays(-d), 10, 0, 0), 0, 1);
    insertReads(*db, inst, at(lastDay, 20, 0, 0), state, 1);

    auto connection = db->connect();
    Dataset MSEst(connection.get());
    const reports::WeeklyStates states = reports::loadWeeklyStates(MSEst, inst);
    StoppingProgress progress(2);
    const Sheet saved = make(reports::kWeeklyTemplate, [&](xlsx::Workbook& book) {
        reports::fillWeeklyAnalysis(book, *connection, states,
                                    {inst, QStringLiteral("X"), lastDay, kReportDate},
                                    progress.progress);
    });
    QVERIFY(saved.isValid());
    // The first pass stopped after two days (24 and 25, columns 26 and 27).
    QCOMPARE(saved.value(56, 26).toInt(), 1);
    QCOMPARE(saved.value(56, 27).toInt(), 1);
    QCOMPARE(saved.value(56, 28).toInt(), 0);
    QCOMPARE(saved.value(56, 30).toInt(), 0);
    for (int column = 26; column <= 30; ++column) // the second never ran
        QCOMPARE(saved.value(55, column).toInt(), 0);
    QCOMPARE(saved.value(57, 26).toInt(), 0);
    QCOMPARE(saved.text(100, 1), QStringLiteral("Porta aberta"));
    QCOMPARE(saved.comment(100, 31), QString()); // nor the third
    compareFollowingRows(saved, readBack(templatePath(reports::kWeeklyTemplate)), 101, 0);
}

void TestReportFill::weeklyDayEdges_data()
{
    QTest::addColumn<QString>("backendName");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("pg");
}

// Catches a database's day grouping that moves the day's end: a read at 23:59:59.099
// counts on its day in all three passes, one at .100 or later on no day, one at
// midnight on the new day; wall-clock days, whatever the server's time zone.
void TestReportFill::weeklyDayEdges()
{
    QFETCH(QString, backendName);
    auto db = TestDatabase::create(backendName);
    if (!db)
        QSKIP("no PostgreSQL test server");
    const int inst = 3;
    const int state = addState(*db, inst, QStringLiteral("Porta aberta"), true);
    const QDate lastDay(2014, 10, 22);
    insertReads(*db, inst, at(lastDay, 0, 0, 0), 0, 1);
    insertReads(*db, inst, at(lastDay.addDays(-1), 23, 59, 59, 99), state, 1);
    insertReads(*db, inst, at(lastDay.addDays(-1), 23, 59, 59, 100), state, 1);
    insertReads(*db, inst, at(lastDay.addDays(-2), 23, 59, 59, 100), 0, 1);
    insertReads(*db, inst, at(lastDay.addDays(-2), 23, 59, 59, 999), state, 1);
    insertReads(*db, inst, at(lastDay.addDays(-2), 23, 59, 59, 99), 0, 1);
    insertReads(*db, inst, at(lastDay.addDays(-28), 23, 59, 59, 99), 0, 1);

    auto connection = db->connect();
    Dataset MSEst(connection.get());
    const reports::WeeklyStates states = reports::loadWeeklyStates(MSEst, inst);
    StoppingProgress progress;
    const Sheet saved = make(reports::kWeeklyTemplate, [&](xlsx::Workbook& book) {
        reports::fillWeeklyAnalysis(book, *connection, states,
                                    {inst, QStringLiteral("X"), lastDay, kReportDate},
                                    progress.progress);
    });
    QVERIFY(saved.isValid());
    // Days 26, 27, 28 are columns 28, 29, 30 (rows 55-56) and 29, 30, 31 (state row).
    QCOMPARE(saved.value(55, 30).toInt(), 1);
    QCOMPARE(saved.value(56, 30).toInt(), 1);
    QCOMPARE(saved.value(55, 29).toInt(), 1);
    QCOMPARE(saved.value(56, 29).toInt(), 0);
    QCOMPARE(saved.value(100, 30).toInt(), 1);
    QCOMPARE(saved.comment(100, 30), QStringLiteral("Porta aberta"));
    QCOMPARE(saved.value(55, 28).toInt(), 1);
    QCOMPARE(saved.value(56, 28).toInt(), 1);
    QCOMPARE(saved.comment(100, 29), QString());
    QCOMPARE(saved.value(55, 3).toInt(), 0);
}

void TestReportFill::weeklyCountFailingMidwayRaises_data()
{
    QTest::addColumn<QString>("backendName");
    QTest::addColumn<int>("readsBeforeFailure");
    for (const char* backend : {"sqlite", "pg"}) {
        QTest::addRow("%s, at the first read", backend) << QString::fromLatin1(backend) << 0;
        QTest::addRow("%s, on the third day", backend) << QString::fromLatin1(backend) << 4;
        QTest::addRow("%s, at the last read", backend) << QString::fromLatin1(backend) << 9;
    }
}

// Catches: a count that ends at a failed fetch as if it had read everything, so that
// the analysis is written with counts that are too low.
void TestReportFill::weeklyCountFailingMidwayRaises()
{
    QFETCH(QString, backendName);
    QFETCH(int, readsBeforeFailure);
    auto db = TestDatabase::create(backendName);
    if (!db)
        QSKIP("no PostgreSQL test server");
    const int inst = 1;
    const int state = addState(*db, inst, QStringLiteral("Porta aberta"), true);
    const QDate lastDay(2014, 10, 22);
    // Ten reads, numbered 1 to 10 in time order: two a day, the second with a problem.
    for (int d = 4; d >= 0; --d) {
        insertReads(*db, inst, at(lastDay.addDays(-d), 8, 0, 0), 0, 1);
        insertReads(*db, inst, at(lastDay.addDays(-d), 14, 0, 0), state, 1);
    }
    auto connection = db->connect();
    Dataset MSEst(connection.get());
    const reports::WeeklyStates states = reports::loadWeeklyStates(MSEst, inst);
    if (db->driver() == DriverKind::Postgresql)
        faults::createFailingPgFunction(*db);
    else
        QVERIFY(faults::registerFailingSqliteFunction(connection->database(), "rondas_falha", 0));
    // Every read after the first readsBeforeFailure fails as the statement reaches it.
    faults::historyThroughView(
        *db,
        QStringLiteral("(IdRegRdHist <= %1 OR rondas_falha(IdRegRdHist))").arg(readsBeforeFailure));
    ReportProgress progress;
    xlsx::Workbook book;
    book.OpenFile(templatePath(reports::kWeeklyTemplate));
    const QString error = testsupport::errorOf([&] {
        reports::fillWeeklyAnalysis(book, *connection, states,
                                    {inst, QStringLiteral("X"), lastDay, kReportDate}, progress);
    });
    QVERIFY2(error.contains(QLatin1String(faults::kInjectedMessage)), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestReportFill)
#include "tst_reportfill.moc"
