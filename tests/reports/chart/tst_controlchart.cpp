// The seven-day control chart: day windows, counting on real databases, and
// what the panel shows.
#include "TestDatabase.h"

#include "common/AppError.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "reports/chart/ControlChartCounts.h"
#include "reports/chart/ControlChartPanel.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QTest>
#include <QValueAxis>

namespace {

// Day texts with Sunday first: diaSemana(1) gives "Dom" and diaSemana(7) gives "Sab", so the
// weekday passed in must be 1 to 7.
const QStringList kDias = {QStringLiteral("Dom"), QStringLiteral("Seg"), QStringLiteral("Ter"),
                           QStringLiteral("Qua"), QStringLiteral("Qui"), QStringLiteral("Sex"),
                           QStringLiteral("Sab")};

QString diaSemana(int weekday)
{
    return kDias.at(weekday - 1);
}

QDateTime at(const QDate& day, int h, int m, int s, int ms)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

// Inserts one history read for checkpoint 1 and round 1; a code of 0 stands for a read without a
// warning.
void addRead(TestDatabase& db, int installation, const QDateTime& when, int code = 0)
{
    db.insert(QStringLiteral("RondasHistorial"), {{QStringLiteral("ApIdInstalacao"), installation},
                                                  {QStringLiteral("IdRondaPonto"), 1},
                                                  {QStringLiteral("ApRondaNome"), 1},
                                                  {QStringLiteral("DataPontoLido"), when},
                                                  {QStringLiteral("CodigoErro"), code}});
}

QStringList categories(const ControlChartPanel& panel)
{
    return panel.axisX->categories();
}

// Bar values are truncated to qint32 so they compare with the counts exactly.
QList<qint32> values(const ControlChartPanel& panel)
{
    QList<qint32> v;
    for (int i = 0; i < panel.realizado->count(); ++i)
        v << qint32(panel.realizado->at(i));
    return v;
}

// Texts drawn in the chart's scene (bar labels, axis labels and titles).
QStringList drawnTexts(ControlChartPanel& panel)
{
    // grab() forces the chart to lay out and paint, so its label text items exist in the scene
    // before they are collected.
    panel.Grafico->grab();
    QStringList texts;
    for (QGraphicsItem* item : panel.Grafico->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
            texts << text->toPlainText();
    return texts;
}

// QTest::qSkip called in a helper does not leave the caller, so it still returns null and the
// caller must return on its own.
std::unique_ptr<TestDatabase> backend(const QString& name)
{
    auto db = TestDatabase::create(name);
    if (!db)
        QTest::qSkip("no PostgreSQL test server", __FILE__, __LINE__);
    return db;
}

} // namespace

class TestControlChart : public QObject
{
    Q_OBJECT

private slots:
    // Puts dialogs in test mode and clears what they recorded, so that lastShown only sees the
    // current test's dialogs.
    void init()
    {
        Dialogs::setTestMode(true);
        Dialogs::resetForTest();
    }
    void dayWindows_data();
    void dayWindows();
    void countsPerDay_data();
    void countsPerDay();
    void clearingHidesAndRunsNoQuery();
    void databaseErrorKeepsPreviousPoints();
    void barLabelsWholeWithSeparators();
};

void TestControlChart::dayWindows_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QStringList>("texts");
    // Wrong weekday mapping (Qt's Monday-first against the Sunday-first texts).
    QTest::newRow("wednesday") << QDate(2014, 10, 22) << QDate(2014, 10, 16)
                               << QStringList{QStringLiteral("Qui"), QStringLiteral("Sex"),
                                              QStringLiteral("Sab"), QStringLiteral("Dom"),
                                              QStringLiteral("Seg"), QStringLiteral("Ter"),
                                              QStringLiteral("Qua")};
    // Stepping back across a year and a leap day.
    QTest::newRow("new year") << QDate(2015, 1, 2) << QDate(2014, 12, 27)
                              << QStringList{QStringLiteral("Sab"), QStringLiteral("Dom"),
                                             QStringLiteral("Seg"), QStringLiteral("Ter"),
                                             QStringLiteral("Qua"), QStringLiteral("Qui"),
                                             QStringLiteral("Sex")};
    QTest::newRow("leap day") << QDate(2012, 3, 2) << QDate(2012, 2, 25)
                              << QStringList{QStringLiteral("Sab"), QStringLiteral("Dom"),
                                             QStringLiteral("Seg"), QStringLiteral("Ter"),
                                             QStringLiteral("Qua"), QStringLiteral("Qui"),
                                             QStringLiteral("Sex")};
}

void TestControlChart::dayWindows()
{
    QFETCH(QDate, today);
    QFETCH(QDate, first);
    QFETCH(QStringList, texts);
    // Seven windows ending on today: for 2014-10-22 they run from 10-16 to 10-22.
    const DayWindows days = controlChartDays(today, diaSemana);
    QStringList got;
    // 2014-10-16 is a Thursday and must read "Qui", which is kDias[4], so controlChartDays has to
    // pass 5 here and not Qt's dayOfWeek of 4.
    for (std::size_t i = 0; i < days.size(); ++i) {
        const QDate day = first.addDays(qint64(i));
        QCOMPARE(days[i].start, at(day, 0, 0, 0, 0));
        // The day ends 99 ms after 23:59:59, not 999.
        QCOMPARE(days[i].end, at(day, 23, 59, 59, 99));
        QCOMPARE(days[i].count, 0);
        got << days[i].dayText;
    }
    // The last window is today itself, not yesterday.
    QCOMPARE(days[6].start.date(), today);
    QCOMPARE(got, texts);
}

void TestControlChart::countsPerDay_data()
{
    QTest::addColumn<QString>("backendName");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("pg");
}

void TestControlChart::countsPerDay()
{
    QFETCH(QString, backendName);
    auto db = backend(backendName);
    if (!db)
        return;
    const QDate today(2014, 10, 22);
    const QDate first = today.addDays(-6);
    // Both ends of a day count, every warning code counts.
    addRead(*db, 1, at(first, 0, 0, 0, 0));
    addRead(*db, 1, at(first, 12, 0, 0, 0), 5);
    addRead(*db, 1, at(first.addDays(1), 23, 59, 59, 99), 3);
    addRead(*db, 1, at(today, 8, 30, 0, 0));
    // Between the end of a day and midnight: on no day.
    addRead(*db, 1, at(first.addDays(2), 23, 59, 59, 500));
    addRead(*db, 1, at(first.addDays(3), 23, 59, 59, 100));
    // Before the first day, after today, another installation.
    addRead(*db, 1, at(first.addDays(-1), 23, 0, 0, 0));
    addRead(*db, 1, at(today.addDays(1), 0, 0, 0, 0));
    addRead(*db, 2, at(today, 9, 0, 0, 0));

    auto connection = db->connect();
    Dataset MSGraf(connection.get());
    ControlChartPanel panel(&MSGraf);
    panel.applyCheck(true, today, 1, diaSemana);

    QVERIFY(!panel.isHidden());
    // A day without reads is a bar of 0 with its day text.
    QCOMPARE(values(panel), (QList<qint32>{2, 1, 0, 0, 0, 0, 1}));
    QCOMPARE(categories(panel),
             (QStringList{QStringLiteral("Qui"), QStringLiteral("Sex"), QStringLiteral("Sab"),
                          QStringLiteral("Dom"), QStringLiteral("Seg"), QStringLiteral("Ter"),
                          QStringLiteral("Qua")}));
    QCOMPARE(panel.realizado->label(), QStringLiteral("realizado"));
    QCOMPARE(panel.axisY->titleText(), QStringLiteral("nº ptn checados"));

    // Each tick counts afresh.
    addRead(*db, 1, at(today, 10, 0, 0, 0));
    panel.applyCheck(true, today, 1, diaSemana);
    QCOMPARE(values(panel).last(), 2);
}

// Checking builds the chart from the database; unchecking only hides the panel, and its earlier
// bars must stay as they were.
void TestControlChart::clearingHidesAndRunsNoQuery()
{
    const QDate today(2014, 10, 22);
    auto db = TestDatabase::sqlite();
    auto connection = db->connect();
    Dataset MSGraf(connection.get());
    ControlChartPanel panel(&MSGraf);
    panel.applyCheck(true, today, 1, diaSemana);
    QVERIFY(!panel.isHidden());
    const QList<qint32> before = values(panel);

    // Any query would now fail: clearing must not run one.
    db->exec(QStringLiteral("DROP TABLE RondasHistorial"));
    panel.applyCheck(false, today, 1, diaSemana);
    QVERIFY(panel.isHidden());
    QCOMPARE(values(panel), before);
    // Checking again does reach the dropped table, which shows that the hidden call skipped the
    // query and did not merely swallow its error.
    QVERIFY_THROWS_EXCEPTION(AppError, panel.applyCheck(true, today, 1, diaSemana));
}

void TestControlChart::databaseErrorKeepsPreviousPoints()
{
    const QDate today(2014, 10, 22);
    auto db = TestDatabase::sqlite();
    addRead(*db, 1, at(today, 8, 0, 0, 0));
    auto connection = db->connect();
    Dataset MSGraf(connection.get());
    ControlChartPanel panel(&MSGraf);
    panel.applyCheck(true, today, 1, diaSemana);
    QCOMPARE(values(panel).last(), 1);

    // Renaming the table makes the next count fail; guarded shows the error as a dialog instead of
    // letting it escape the test.
    db->exec(QStringLiteral("ALTER TABLE RondasHistorial RENAME TO Outra"));
    guarded(&panel, [&] { panel.applyCheck(true, today, 1, diaSemana); });
    // The error is shown, the panel stays with the chart it had.
    QVERIFY(!Dialogs::lastShown(Dialogs::Kind::Error).isEmpty());
    QVERIFY(!panel.isHidden());
    // The bars are still those of the first, successful count.
    QCOMPARE(values(panel), (QList<qint32>{0, 0, 0, 0, 0, 0, 1}));
    QCOMPARE(categories(panel).last(), QStringLiteral("Qua"));
}

void TestControlChart::barLabelsWholeWithSeparators()
{
    // No dataset is given: the bars come only from showDays, with no query.
    ControlChartPanel panel(nullptr);
    panel.resize(600, 300);
    panel.show();
    DayWindows days = controlChartDays(QDate(2014, 10, 22), diaSemana);
    // Covers 0, numbers that need one or two group separators, and the largest qint32, which must
    // still print in full.
    const qint32 counts[7] = {0, 7, 12345, 1234567, 40, 41, 2147483647};
    for (int i = 0; i < 7; ++i)
        days[std::size_t(i)].count = counts[i];
    panel.showDays(days);

    // Whole numbers with the locale's group separator, never an exponent.
    QLocale grouped;
    // Clearing OmitGroupSeparator makes the expected text grouped even when the default locale
    // would leave separators out, as the C locale does.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    QCOMPARE(ControlChartPanel::barLabel(1234567), grouped.toString(1234567));
    // 12345 has five digits, so a grouped label must contain at least one separator.
    QVERIFY(ControlChartPanel::barLabel(12345).contains(grouped.groupSeparator()));
    const QStringList drawn = drawnTexts(panel);
    // Only the counts that are large enough to need grouping, plus 7, are looked for among the
    // drawn texts.
    for (qint32 count : {7, 12345, 1234567, 2147483647})
        QVERIFY2(drawn.contains(ControlChartPanel::barLabel(count)),
                 qPrintable(ControlChartPanel::barLabel(count) + QStringLiteral(" not in ") +
                            drawn.join(u'|')));
}

// QTEST_MAIN starts a full GUI application, which the chart widgets and grab() need.
QTEST_MAIN(TestControlChart)
#include "tst_controlchart.moc"
