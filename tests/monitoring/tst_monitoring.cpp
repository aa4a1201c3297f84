// The round monitoring window on real databases: warning table, history
// filters, day navigation, photos, round validation (with and without the
// window) and database errors during loads.
#include "FaultInjection.h"
#include "MonitoringSite.h"
#include "SessionFixture.h"
#include "TestSupport.h"

#include "app/TFMain.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "monitoring/FilterPattern.h"
#include "monitoring/PhotoView.h"
#include "monitoring/RoundValidation.h"
#include "monitoring/TFGestaoRondas.h"
#include "monitoring/ValidationGrid.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/TFJanelaAguProcess.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

using RoundValidation::Mode;

namespace {

// The fixed day of every test; init sets the clock to noon of it, so the window's "today" is
// 21.10.2014.
const QDate kToday(2014, 10, 21);

QDateTime at(const QDate& day, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

void fixClock(const QDateTime& now)
{
    // Every call to the session clock then returns the same instant; cleanup clears it again with
    // nullptr.
    SessionFixture::setClock([now] { return now; });
}

// IdRegRdHist of the listed reads, in list order.
QList<int> listed(const TFGestaoRondas* w)
{
    // Walks MSHIST by row index, so the list comes out in the order the dataset was loaded in,
    // which is what the tests compare.
    QList<int> ids;
    const int field = w->MSHIST->fieldIndex(QStringLiteral("IdRegRdHist"));
    for (int row = 0; row < w->MSHIST->recordCount(); ++row)
        ids << w->MSHIST->value(row, field).toInt();
    return ids;
}

QStringList roundNames(const TFGestaoRondas* w)
{
    QStringList names;
    // NomeId is the round name as listed; the order is that of MSQNomeRonda as loaded.
    const int field = w->MSQNomeRonda->fieldIndex(QStringLiteral("NomeId"));
    for (int row = 0; row < w->MSQNomeRonda->recordCount(); ++row)
        names << w->MSQNomeRonda->value(row, field).toString();
    return names;
}

QString histCell(const TFGestaoRondas* w, int row, int column)
{
    // Takes the grid's displayed text, so formatting such as the date-time pattern or the state
    // text is what gets checked, not the stored value.
    return w->DBGridHist->model()->index(row, column).data().toString();
}

void setWindow(TFGestaoRondas* w, const QDateTime& start, const QDateTime& end)
{
    // Only sets the four editors; tests that need the new period applied click a button
    // afterwards, since setting the editors alone is not expected to reload.
    w->EdDataFiltroInicial->setDate(start.date());
    w->EdHoraFiltroInicial->setTime(start.time());
    w->EdDataFiltroFinal->setDate(end.date());
    w->EdHoraFiltroFinal->setTime(end.time());
}

bool waitWindowShown()
{
    // Called from the reset handlers in waitWindowAroundEveryLoad, that is while a load is still
    // under way.
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<TFJanelaAguProcess*>(w) && w->isVisible())
            return true;
    return false;
}

int waitWindowCount()
{
    // Counts wait windows whether visible or not, so 0 after a load shows the window was
    // destroyed, not just hidden.
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<TFJanelaAguProcess*>(w))
            ++n;
    return n;
}

// The grid rows (from row 1) as "picture|time|description|warning|code".
QStringList gridRows(const TFGestaoRondas* w)
{
    // Starts at row 1 and column 1, leaving the grid's title row and first column out of the
    // comparison.
    QStringList rows;
    const ValidationGridModel* grid = w->validationGrid();
    for (int r = 1; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c < RoundValidation::ColumnCount; ++c)
            cells << grid->cell(r, c);
        rows << cells.join(u'|');
    }
    return rows;
}

QString row(const char16_t* picture, const QString& time, const QString& desc,
            const QString& warning, const QString& code)
{
    // Builds an expected row in the same joined form gridRows produces; the picture is one of the
    // UTF-16 constants of RoundValidation.
    return QStringList{QString::fromUtf16(picture), time, desc, warning, code}.join(u'|');
}

// The standard history of "Sede Norte": reads of today, one of yesterday, one
// after the day's end and one of the other installation.
struct HistorySite
{
    MonitoringSite site;
    int s1 = 0, s2 = 0, s3 = 0;
    int pEntrada = 0, pAtrio = 0, pArmazem = 0, pGaragem = 0, pEscada = 0;
    int rNoite = 0, rDia = 0, rNorte = 0, rArea = 0;
    int r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0, r6 = 0, r7 = 0, r8 = 0;

    // Each fixture call returns the new record's id; when the back end is not available every id
    // stays 0 and the tests check site.ok() first.
    explicit HistorySite(const QString& backend = QStringLiteral("sqlite")) : site(backend)
    {
        if (!site.ok())
            return;
        s1 = site.state(QStringLiteral("Porta aberta"), QStringLiteral("seguranca@sede.pt"));
        s2 = site.state(QStringLiteral("Luz fundida"));
        s3 = site.state(QStringLiteral("Vidro partido"));
        // A state of the other installation, which must never reach this window's problem list or
        // warning table.
        site.state(QStringLiteral("Outra instalação"), {}, MonitoringSite::kOtherInst);
        pEntrada = site.point(QStringLiteral("Entrada"));
        pAtrio = site.point(QStringLiteral("átrio central"));
        pArmazem = site.point(QStringLiteral("Armazém"));
        pGaragem = site.point(QStringLiteral("Garagem"));
        pEscada = site.point(QStringLiteral("Escada É"));
        rNoite = site.round(QStringLiteral("Noite"));
        rDia = site.round(QStringLiteral("Dia"));
        rNorte = site.round(QStringLiteral("Norte área"));
        rArea = site.round(QStringLiteral("Área Sul"));
        site.round(QStringLiteral("Outra"), MonitoringSite::kOtherInst);
        // r1 and r4 carry code 0 (OK) and r2, r3, r5 a state, all today; r6 falls after the day's
        // end of 23:59:59.099, r7 is yesterday and r8 belongs to the other installation, so
        // today's full list for this installation is r1 to r5.
        r1 = site.read(pEntrada, rNoite, at(kToday, 8, 0), 0, {}, QStringLiteral("tudo bem"));
        // r2 is the only read with a photo (200 by 100) and an observation text.
        r2 = site.read(pAtrio, rNoite, at(kToday, 9, 0), s1, jpegBytes(200, 100),
                       QStringLiteral("porta do átrio"), 1);
        r3 = site.read(pArmazem, rDia, at(kToday, 10, 0), s2);
        r4 = site.read(pGaragem, rDia, at(kToday, 11, 0), 0);
        // r5 and r6 differ only in milliseconds, on either side of the day's end at .099.
        r5 = site.read(pEscada, rNoite, at(kToday, 23, 59, 59, 50), s3);
        r6 = site.read(pEntrada, rNoite, at(kToday, 23, 59, 59, 500), s1);
        r7 = site.read(pGaragem, rDia, at(kToday.addDays(-1), 12, 0), s1);
        r8 = site.read(pEntrada, rNoite, at(kToday, 10, 30), s1, {}, {}, 0,
                       MonitoringSite::kOtherInst);
    }
};

} // namespace

class TestMonitoring : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Window and warning table.
    void opensFromMenuOnSelectedInstallation();
    void warningTableAndProblemList();
    void statesBeyondTheTableShowNoText();
    void waitWindowAroundEveryLoad();

    // History.
    void problemFilter_data();
    void problemFilter();
    void filterPattern_data();
    void filterPattern();
    void descriptionFilter_data();
    void descriptionFilter();
    void roundNameFilter_data();
    void roundNameFilter();
    void dayNavigation_data();
    void dayNavigation();
    void todayEndsAt99Milliseconds();
    void dayButtonsOnGapDays_data();
    void dayButtonsOnGapDays();
    void closingTheCalendarReloads();
    void selectedRoundFollowsRoundList();
    void photo_data();
    void photo();
    void movingToReadWithoutPhotoHidesIt();
    void emptyHistory();
    void doubleClickCopiesDescription();
    void textsFitTheirColumns_data();
    void textsFitTheirColumns();
    void enterInFilterSearches();
    void invertedPeriodSaysSo();
    void problemPopupShowsAtMost18();

    // Validation.
    void duration_data();
    void duration();
    void threeCheckpointExample_data();
    void threeCheckpointExample();
    void runWithoutWindow_data();
    void runWithoutWindow();
    void allReadsTakesEveryRead();
    void firstListedFollowsListOrder_data();
    void firstListedFollowsListOrder();
    void readUnderAnotherRoundDoesNotCount_data();
    void readUnderAnotherRoundDoesNotCount();
    void roundWithoutCheckpoints();
    void secondValidationReplacesFirst();
    void pictures();

    // Database errors.
    void historyErrorKeepsPreviousList();
    void readFailingMidwayKeepsPreviousList_data();
    void readFailingMidwayKeepsPreviousList();
    void validationErrorKeepsPreviousResult();
    void creationErrorLeavesWindowOpen();
};

void TestMonitoring::init()
{
    // Every test sees noon of kToday unless it sets its own clock, as dayNavigation and
    // dayButtonsOnGapDays do.
    fixClock(at(kToday, 12, 0));
}

void TestMonitoring::cleanup()
{
    // Leaves no fixed clock behind for whatever runs after the test.
    SessionFixture::setClock(nullptr);
}

void TestMonitoring::textsFitTheirColumns_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("default font") << 0;
    QTest::newRow("large font") << 15;
}

// Catches date-times and column titles cut by widths drawn for one font: the history's
// "data / hora", the validation grid's time (which has no title row to widen it by
// hand) and the round list's "Tp (min)" fit in whatever font the desktop gives.
void TestMonitoring::textsFitTheirColumns()
{
    QFETCH(int, pointSize);
    const QFont before = QApplication::font();
    // The guard puts the desktop font back on scope exit, so it also runs when a QVERIFY ends the
    // test early.
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    if (pointSize > 0) {
        QFont large = before;
        large.setPointSize(pointSize);
        QApplication::setFont(large);
    }
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    const auto fits = [](const QTableView* view, int column, const QString& text,
                         const QFont& font) {
        // A column fits when its width is at least the text's advance in the given font plus 6
        // pixels for the cell margins.
        return view->columnWidth(column) >= QFontMetrics(font).horizontalAdvance(text) + 6;
    };
    // Row 0 is r2 under the default "<> OK" filter; history times carry a four-digit year.
    QCOMPARE(histCell(w, 0, 1), QStringLiteral("21.10.2014 09:00:00"));
    for (int r = 0; r < w->MSHIST->recordCount(); ++r)
        QVERIFY2(fits(w->DBGridHist, 1, histCell(w, r, 1), w->DBGridHist->font()),
                 qPrintable(histCell(w, r, 1)));
    // Widest digits too: a date of eights must fit as well as one of ones.
    QVERIFY(fits(w->DBGridHist, 1, QStringLiteral("28.08.2088 08:58:58"), w->DBGridHist->font()));
    // A floor for the date-time column that holds even in the default font.
    QVERIFY(w->DBGridHist->columnWidth(1) >= 113);
    // Column 0 has no title, so the check starts at 1.
    for (int c = 1; c < w->DBGridAreas->model()->columnCount(); ++c) {
        const QString title = w->DBGridAreas->model()->headerData(c, Qt::Horizontal).toString();
        QVERIFY2(fits(w->DBGridAreas, c, title, w->DBGridAreas->horizontalHeader()->font()),
                 qPrintable(title));
    }

    setWindow(w, at(kToday, 0, 0), at(kToday, 23, 59, 59));
    // Selecting "Noite" makes the validate button work on it; the entry gives it Entrada as
    // checkpoint, so the grid gets a row with r1's 08:00 time.
    QVERIFY(w->MSQNomeRonda->locate(QStringLiteral("NomeId"), QStringLiteral("Noite")));
    h.site.entry(h.rNoite, h.pEntrada, 1);
    w->BtValidarRonda->click();
    const QString time = w->validationGrid()->cell(1, RoundValidation::ColTime);
    // 17 characters: dd.MM.yy hh:mm:ss, a two-digit year unlike the history's four.
    QCOMPARE(time.size(), 17);
    QVERIFY2(fits(w->SGRel, RoundValidation::ColTime, time, w->SGRel->font()), qPrintable(time));
    QVERIFY(fits(w->SGRel, RoundValidation::ColTime, QStringLiteral("28.08.88 08:58:58"),
                 w->SGRel->font()));
}

// Catches Enter in a filter field doing nothing: it searches as the search button does.
void TestMonitoring::enterInFilterSearches()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    w->CBTpProblemas->setCurrentIndex(0);
    QCOMPARE(w->MSHIST->recordCount(), 5);
    // Typing alone does not search; after Return the two letters become %GA%, which only Garagem
    // contains.
    QTest::keyClicks(w->EdptRdHistFiltr, QStringLiteral("ga"));
    QCOMPARE(w->MSHIST->recordCount(), 5);
    QTest::keyClick(w->EdptRdHistFiltr, Qt::Key_Return);
    QCOMPARE(w->MSHIST->recordCount(), 1);
    QCOMPARE(histCell(w, 0, 2), QStringLiteral("Garagem"));

    // One letter becomes N%; before any Enter the list still holds all four rounds, and keypad
    // Enter searches as Return does.
    QTest::keyClicks(w->EdProcNomeId, QStringLiteral("n"));
    QCOMPARE(roundNames(w).size(), 4);
    QTest::keyClick(w->EdProcNomeId, Qt::Key_Enter);
    QCOMPARE(roundNames(w), (QStringList{QStringLiteral("Noite"), QStringLiteral("Norte área")}));
}

// Catches a period whose start is after its end shown as "Registos: 0" (no reads) or
// validated into an empty result: it is named, and nothing is loaded.
void TestMonitoring::invertedPeriodSaysSo()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    const QList<int> before = listed(w);
    QVERIFY(!before.isEmpty());
    const QString count = w->LbRegistos->text();
    // 18:00 to 08:00 of the same day.
    setWindow(w, at(kToday, 18, 0), at(kToday, 8, 0));
    Dialogs::resetForTest();
    w->BtRefrescarHist->click();
    // Exactly one Ok dialog with that text, and the list and its count keep what they showed
    // before.
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{
                 {Dialogs::Kind::Ok, QStringLiteral("A data inicial é posterior à final")}}));
    QCOMPARE(listed(w), before);
    QCOMPARE(w->LbRegistos->text(), count);

    Dialogs::resetForTest();
    w->BtValidarRonda->click();
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Ok),
             QStringLiteral("A data inicial é posterior à final"));
    // Validation is refused with the same message, so no run is recorded.
    QVERIFY(!w->validationRun());

    // The same instant at both ends is a period, not an inverted one.
    setWindow(w, at(kToday, 9, 0), at(kToday, 9, 0));
    Dialogs::resetForTest();
    w->BtRefrescarHist->click();
    QVERIFY(Dialogs::shown().isEmpty());
    // Only r2, read at exactly 09:00, is listed, so both ends of the period are inclusive.
    QCOMPARE(listed(w), QList<int>{h.r2});
}

// Catches the problem list's popup drawn as a menu as tall as the screen: whatever the
// style, it shows at most 18 items and scrolls the rest.
void TestMonitoring::problemPopupShowsAtMost18()
{
    MonitoringSite site;
    // 40 states plus the 3 fixed items give the 43 entries checked below.
    for (int i = 0; i < 40; ++i)
        site.state(QStringLiteral("Reserva %1").arg(i));
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    QCOMPARE(w->CBTpProblemas->count(), 43);
    w->CBTpProblemas->showPopup();
    QAbstractItemView* view = w->CBTpProblemas->view();
    // Waits until the popup is on screen before measuring it.
    QTRY_VERIFY(view->isVisible());
    const int rowHeight = view->sizeHintForRow(0);
    QVERIFY(rowHeight > 0);
    // Rows visible is the viewport height divided by the first row's height; the lower bound of 10
    // keeps a popup shrunk to a few rows from passing.
    const int shown = view->viewport()->height() / rowHeight;
    QVERIFY2(shown <= 18 && shown >= 10, qPrintable(QString::number(shown)));
    w->CBTpProblemas->hidePopup();
}

// Catches: the window not reachable from the menu, or working on another
// installation than the one selected when it was created.
void TestMonitoring::opensFromMenuOnSelectedInstallation()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    // The title keeps its trailing space and is compared exactly.
    QCOMPARE(w->windowTitle(), QStringLiteral("Gestao das Rondas "));
    QCOMPARE(w->cIdInstalacaoSel, MonitoringSite::kInst);
    QCOMPARE(w->LbInstalacao->text(), QStringLiteral("Sede Norte"));
    QVERIFY(w->LbGrupo->isHidden());
    // The status column of the validation grid stays hidden here.
    QVERIFY(w->SGRel->isColumnHidden(RoundValidation::ColStatus));
    QCOMPARE(w->BtValidarRonda->text(), QStringLiteral("Dia")); // first round by name
    // Listed by name: Dia, Noite, Norte área, then Área Sul last.
    QCOMPARE(roundNames(w),
             (QStringList{QStringLiteral("Dia"), QStringLiteral("Noite"),
                          QStringLiteral("Norte área"), QStringLiteral("Área Sul")}));
    // The day-name table is indexed from 1, Sunday first and Saturday at 7.
    QCOMPARE(w->cDiasSemanaTxt[1], QStringLiteral("Dom"));
    QCOMPARE(w->cDiasSemanaTxt[7], QStringLiteral("Sab"));
    QStringList headers;
    for (int c = 0; c < w->DBGridHist->model()->columnCount(); ++c)
        headers << w->DBGridHist->model()->headerData(c, Qt::Horizontal).toString();
    // Column 0 has no title.
    QCOMPARE(headers, (QStringList{{},
                                   QStringLiteral("data / hora"),
                                   QStringLiteral("ponto de ronda lido"),
                                   QStringLiteral("problema"),
                                   QStringLiteral("id. rota"),
                                   QStringLiteral("email")}));
    QCOMPARE(w->DBGridHist->columnWidth(2), 208);
    // Today, default filter "<> OK": the problem reads of the installation.
    QCOMPARE(listed(w), (QList<int>{h.r2, h.r3, h.r5}));
    QCOMPARE(w->LbRegistos->text(), QStringLiteral("Registos: 3"));
    QCOMPARE(histCell(w, 0, 1), QStringLiteral("21.10.2014 09:00:00"));
    QCOMPARE(histCell(w, 0, 3), QStringLiteral("Porta aberta"));
    // Column 5 shows text rather than the stored value: Env on r2's row and --- on r3's.
    QCOMPARE(histCell(w, 0, 5), QStringLiteral("Env"));
    QCOMPARE(histCell(w, 1, 5), QStringLiteral("---"));
}

// Catches: a shifted warning table (positions 0 to 2 are the fixed items),
// another installation's states, and a reload while the default is set.
void TestMonitoring::warningTableAndProblemList()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    // 3 fixed items plus this installation's 3 states; the other installation's state is left out.
    QCOMPARE(w->CBTpProblemas->count(), 6);
    QCOMPARE(w->CBTpProblemas->currentIndex(), 2);
    QCOMPARE(w->CBTpProblemas->itemText(2), QStringLiteral("<> OK"));
    QCOMPARE(w->CBTpProblemas->itemText(3), QStringLiteral("Porta aberta"));
    // Table positions match combo indexes: positions 3 to 5 are the states in list order and
    // position 6, right after the last state, holds Id 0 with the text OK.
    QCOMPARE(w->cArrayAvisos[3].Id, h.s1);
    QCOMPARE(w->cArrayAvisos[5].Txt, QStringLiteral("Vidro partido"));
    QCOMPARE(w->cArrayAvisos[6].Id, 0);
    QCOMPARE(w->cArrayAvisos[6].Txt, QStringLiteral("OK"));
    // Code 0 reads OK with no address, and a code not in the table gives an empty string.
    QCOMPARE(w->LookupWarning(0), QStringLiteral("OK"));
    QCOMPARE(w->LookupWarning(0, TFGestaoRondas::WarningField::Address), QString());
    QCOMPARE(w->LookupWarning(h.s1, TFGestaoRondas::WarningField::Address),
             QStringLiteral("seguranca@sede.pt"));
    QCOMPARE(w->LookupWarning(h.s2), QStringLiteral("Luz fundida"));
    QCOMPARE(w->LookupWarning(9999), QString());

    // Reloading the states while the default item is already current must keep index 2 and must
    // not reset MSHIST, that is, not reload the history.
    QSignalSpy reloads(w->MSHIST, &Dataset::reset);
    w->LoadWarningStates();
    QCOMPARE(w->CBTpProblemas->currentIndex(), 2);
    QCOMPARE(reloads.count(), 0);
}

// Catches: more than 47 states overrunning the 51 entries, or states that
// were not loaded getting a text.
void TestMonitoring::statesBeyondTheTableShowNoText()
{
    MonitoringSite site;
    QList<int> states;
    // Zero-padded names keep the states in number order, Estado 01 to Estado 50.
    for (int i = 1; i <= 50; ++i)
        states << site.state(QStringLiteral("Estado %1").arg(i, 2, 10, QLatin1Char('0')));
    const int p = site.point(QStringLiteral("Portão"));
    const int r = site.round(QStringLiteral("Ronda"));
    // states.at(46) is Estado 47, the last one loaded; states.at(47) is Estado 48, which is not
    // loaded; code 7777 is no state at all.
    const int r47 = site.read(p, r, at(kToday, 9, 0), states.at(46));
    const int r48 = site.read(p, r, at(kToday, 9, 1), states.at(47));
    const int r0 = site.read(p, r, at(kToday, 9, 2), 0);
    const int rUnknown = site.read(p, r, at(kToday, 9, 3), 7777);
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    // 3 fixed items plus the 47 states that fit, Estado 47 last; position 50 then holds the Id 0
    // entry.
    QCOMPARE(w->CBTpProblemas->count(), 50);
    QCOMPARE(w->CBTpProblemas->itemText(49), QStringLiteral("Estado 47"));
    QCOMPARE(w->cArrayAvisos[50].Id, 0);
    w->CBTpProblemas->setCurrentIndex(0);
    QCOMPARE(listed(w), (QList<int>{r47, r48, r0, rUnknown}));
    // Only loaded states get text: Estado 48 and 7777 show empty, code 0 shows OK.
    QCOMPARE(histCell(w, 0, 3), QStringLiteral("Estado 47"));
    QCOMPARE(histCell(w, 1, 3), QString());
    QCOMPARE(histCell(w, 2, 3), QStringLiteral("OK"));
    QCOMPARE(histCell(w, 3, 3), QString());
    // The last listed state filters on its own code.
    w->CBTpProblemas->setCurrentIndex(49);
    QCOMPARE(listed(w), QList<int>{r47});
}

// Catches: a load that runs without the wait window, or leaves it behind.
void TestMonitoring::waitWindowAroundEveryLoad()
{
    HistorySite h;
    // Gives Dia a checkpoint, so validating it also loads MSQPntValid.
    h.site.entry(h.rDia, h.pArmazem);
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    QCOMPARE(waitWindowCount(), 0);
    QList<bool> seen;
    // After each reset of the three datasets, records whether a wait window was visible, but only
    // when the dataset is open; the three clicks must leave three entries in all, each true.
    for (Dataset* ds : {w->MSHIST, w->MSQNomeRonda, w->MSQPntValid})
        connect(ds, &Dataset::reset, w, [&seen, ds] {
            if (ds->isOpen())
                seen << waitWindowShown();
        });
    w->BtRefrescarHist->click();
    w->AdvGlowButton1->click();
    w->BtValidarRonda->click();
    QCOMPARE(seen, (QList<bool>{true, true, true}));
    QCOMPARE(waitWindowCount(), 0);
}

void TestMonitoring::problemFilter_data()
{
    QTest::addColumn<int>("item");
    // Index 0 of the reads list below is filler, so expected numbers match the names r1 to r8.
    QTest::addColumn<QList<int>>("expected"); // indexes into r1..r8
    QTest::newRow("????: all") << 0 << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("OK: code 0") << 1 << QList<int>{1, 4};
    QTest::newRow("<> OK: codes above 0") << 2 << QList<int>{2, 3, 5};
    QTest::newRow("first state") << 3 << QList<int>{2};
    QTest::newRow("second state") << 4 << QList<int>{3};
}

// Catches: the fixed items mapped to the wrong condition, or a state item
// filtering on the wrong position of the table.
void TestMonitoring::problemFilter()
{
    QFETCH(int, item);
    QFETCH(QList<int>, expected);
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    const QList<int> reads{0, h.r1, h.r2, h.r3, h.r4, h.r5, h.r6, h.r7, h.r8};
    QList<int> ids;
    for (int i : expected)
        ids << reads.at(i);
    // Selects another item first, so that setting item always changes the index; item 2 is already
    // current when the window opens and would not reload.
    w->CBTpProblemas->setCurrentIndex(item == 2 ? 0 : 2); // make sure the change runs
    w->CBTpProblemas->setCurrentIndex(item);
    QCOMPARE(listed(w), ids);
    QCOMPARE(w->LbRegistos->text(), QStringLiteral("Registos: %1").arg(ids.size()));
}

void TestMonitoring::filterPattern_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pattern");
    // One character becomes "X%" (begins with), more than one "%X%" (contains); the text is
    // uppercased, accented letters included, and typed % and _ remain wildcards.
    QTest::newRow("one letter: begins with") << QStringLiteral("a") << QStringLiteral("A%");
    QTest::newRow("one accented letter") << QStringLiteral("é") << QStringLiteral("É%");
    QTest::newRow("two letters: contains") << QStringLiteral("ab") << QStringLiteral("%AB%");
    QTest::newRow("accented text") << QStringLiteral("átrio") << QStringLiteral("%ÁTRIO%");
    QTest::newRow("wildcards stay") << QStringLiteral("a_b%") << QStringLiteral("%A_B%%");
}

// Catches: the one/two character rule inverted, or an upper case that leaves
// accented letters alone.
void TestMonitoring::filterPattern()
{
    QFETCH(QString, typed);
    QFETCH(QString, pattern);
    QCOMPARE(FilterPattern(typed), pattern);
}

void TestMonitoring::descriptionFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("descriptions");
    QTest::newRow("a: begins with A")
        << QStringLiteral("a") << QStringList{QStringLiteral("Armazém")};
    QTest::newRow("á: begins with Á")
        << QStringLiteral("á") << QStringList{QStringLiteral("átrio central")};
    QTest::newRow("Á typed upper")
        << QStringLiteral("Á") << QStringList{QStringLiteral("átrio central")};
    // %RA% is found in Entrada, in the "ra" of central and in Garagem.
    QTest::newRow("ra: contains") << QStringLiteral("ra")
                                  << QStringList{QStringLiteral("Entrada"),
                                                 QStringLiteral("átrio central"),
                                                 QStringLiteral("Garagem")};
    QTest::newRow("zé: accented inside")
        << QStringLiteral("zé") << QStringList{QStringLiteral("Armazém")};
    // %DA É% matches only Escada É.
    QTest::newRow("da é: ends in É")
        << QStringLiteral("da é") << QStringList{QStringLiteral("Escada É")};
    // A single é becomes É%; Armazém and Escada É contain it but none begins with it.
    QTest::newRow("é: nothing begins with it") << QStringLiteral("é") << QStringList{};
}

// Catches: a description filter that ignores the pattern rule or the case of
// accented letters (on SQLite, whose own UPPER is ASCII only).
void TestMonitoring::descriptionFilter()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, descriptions);
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    w->CBTpProblemas->setCurrentIndex(0);
    w->EdptRdHistFiltr->setText(typed);
    QCOMPARE(w->MSHIST->recordCount(), 5); // typing alone does not reload
    // The search button applies the typed filter.
    w->BtProcuraListPnt->click();
    QStringList got;
    for (int r = 0; r < w->MSHIST->recordCount(); ++r)
        got << histCell(w, r, 2);
    QCOMPARE(got, descriptions);
    // The clear button empties the filter and reloads.
    w->EdptRdHistFiltr->findChild<QAction*>(QStringLiteral("EdptRdHistFiltrClear"))->trigger();
    QCOMPARE(w->EdptRdHistFiltr->text(), QString());
    QCOMPARE(w->MSHIST->recordCount(), 5);
}

void TestMonitoring::roundNameFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("n: begins with N")
        << QStringLiteral("n")
        << QStringList{QStringLiteral("Noite"), QStringLiteral("Norte área")};
    QTest::newRow("á: begins with Á")
        << QStringLiteral("á") << QStringList{QStringLiteral("Área Sul")};
    // %RE% is found after the Á of área in both Norte área and Área Sul.
    QTest::newRow("re: contains, accented neighbour")
        << QStringLiteral("re")
        << QStringList{QStringLiteral("Norte área"), QStringLiteral("Área Sul")};
    // %TE Á% spans the two words of Norte área.
    QTest::newRow("te á") << QStringLiteral("te á") << QStringList{QStringLiteral("Norte área")};
}

// Catches: the round filter not following the pattern rule; an emptied list
// changing the validate button's caption.
void TestMonitoring::roundNameFilter()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    w->EdProcNomeId->setText(typed);
    w->AdvGlowButton1->click();
    QCOMPARE(roundNames(w), names);
    // The caption takes the first listed name; after "zz" empties the list it keeps that name.
    QCOMPARE(w->BtValidarRonda->text(), names.first());
    w->EdProcNomeId->setText(QStringLiteral("zz"));
    w->AdvGlowButton1->click();
    QVERIFY(w->MSQNomeRonda->isEmpty());
    QCOMPARE(w->BtValidarRonda->text(), names.first());
    w->EdProcNomeId->findChild<QAction*>(QStringLiteral("EdProcNomeIdClear"))->trigger();
    // The clear action empties the field and brings back all four rounds.
    QCOMPARE(roundNames(w).size(), 4);
}

void TestMonitoring::dayNavigation_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("fromStart");
    QTest::addColumn<QDateTime>("fromEnd");
    QTest::addColumn<QDateTime>("toStart");
    QTest::addColumn<QDateTime>("toEnd");
    const QDateTime noon = at(kToday, 12, 0);
    // Previous and next day move the start date by one day and make the end the same day, keeping
    // both clock times.
    QTest::newRow("previous day of a three-day window")
        << QStringLiteral("BtDiaAnterior") << noon << at(QDate(2014, 10, 3), 8, 0)
        << at(QDate(2014, 10, 5), 18, 0) << at(QDate(2014, 10, 2), 8, 0)
        << at(QDate(2014, 10, 2), 18, 0);
    QTest::newRow("previous day across the month")
        << QStringLiteral("BtDiaAnterior") << noon << at(QDate(2014, 3, 1), 8, 0)
        << at(QDate(2014, 3, 1), 18, 0) << at(QDate(2014, 2, 28), 8, 0)
        << at(QDate(2014, 2, 28), 18, 0);
    QTest::newRow("next day across the year")
        << QStringLiteral("BtDiaSeguinte") << noon << at(QDate(2014, 12, 31), 7, 30)
        << at(QDate(2015, 1, 2), 19, 0) << at(QDate(2015, 1, 1), 7, 30)
        << at(QDate(2015, 1, 1), 19, 0);
    // Today and yesterday take the whole day, 00:00:00.000 to 23:59:59.099.
    QTest::newRow("today") << QStringLiteral("BtHoje") << noon << at(QDate(2014, 10, 3), 8, 0)
                           << at(QDate(2014, 10, 5), 18, 0) << at(kToday, 0, 0)
                           << at(kToday, 23, 59, 59, 99);
    // At 00:30 on 1 January 2015 yesterday is 31 December 2014.
    QTest::newRow("yesterday across the year")
        << QStringLiteral("BtOntem") << at(QDate(2015, 1, 1), 0, 30) << at(QDate(2014, 10, 3), 8, 0)
        << at(QDate(2014, 10, 5), 18, 0) << at(QDate(2014, 12, 31), 0, 0)
        << at(QDate(2014, 12, 31), 23, 59, 59, 99);
}

// Catches: a day step that loses the clock times or the month and year ends,
// "Hoje"/"Ontem" not taking the whole day, and a button that does not reload.
void TestMonitoring::dayNavigation()
{
    QFETCH(QString, button);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, fromStart);
    QFETCH(QDateTime, fromEnd);
    QFETCH(QDateTime, toStart);
    QFETCH(QDateTime, toEnd);
    MonitoringSite site;
    const int p = site.point(QStringLiteral("Portão"));
    const int r = site.round(QStringLiteral("Ronda"));
    // One read 1 s inside the new period, one 1 ms before its start and one 1 ms after its end,
    // all with code 3 so the default "<> OK" filter lists them; only the first may be listed.
    const int inside = site.read(p, r, toStart.addSecs(1), 3);
    site.read(p, r, toStart.addMSecs(-1), 3);
    site.read(p, r, toEnd.addMSecs(1), 3);
    fixClock(now);
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    setWindow(w, fromStart, fromEnd);
    w->findChild<QAbstractButton*>(button)->click();
    QCOMPARE(w->timeWindowStart(), toStart);
    QCOMPARE(w->timeWindowEnd(), toEnd);
    // The end editor shows the start's date, since the new period is a single day.
    QCOMPARE(w->EdDataFiltroFinal->date(), toStart.date());
    QCOMPARE(listed(w), QList<int>{inside});
    QCOMPARE(w->LbRegistos->text(), QStringLiteral("Registos: 1"));
}

void TestMonitoring::dayButtonsOnGapDays_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("gapDay");
    for (const QDate& day : {QDate(2026, 9, 6), QDate(2018, 11, 4)}) {
        QTest::addRow("UTC %s", qPrintable(day.toString(Qt::ISODate))) << QByteArray("UTC") << day;
        QTest::addRow("Santiago %s", qPrintable(day.toString(Qt::ISODate)))
            << QByteArray("America/Santiago") << day;
        QTest::addRow("Sao Paulo %s", qPrintable(day.toString(Qt::ISODate)))
            << QByteArray("America/Sao_Paulo") << day;
    }
}

// Catches: a day that begins in a daylight-saving gap of the local zone
// skipped by the day buttons or listed empty (its midnight bound as NULL).
void TestMonitoring::dayButtonsOnGapDays()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, gapDay);
    testsupport::ScopedTimeZone scoped(zone);
    const auto wall = [](const QDate& d, int h, int m) {
        // Built with Qt::UTC, so the stored instants do not depend on the zone set above.
        return QDateTime(d, QTime(h, m), Qt::UTC);
    };
    MonitoringSite site;
    const int s = site.state(QStringLiteral("Porta aberta"));
    const int p = site.point(QStringLiteral("Portão"));
    const int r = site.round(QStringLiteral("Ronda"));
    // A read in the evening before, one at 00:30 and one at 10:00 of the gap day, and one just
    // after the next midnight; the gap day must list exactly the middle two.
    const int before = site.read(p, r, wall(gapDay.addDays(-1), 23, 0), s);
    const int inGap = site.read(p, r, wall(gapDay, 0, 30), s);
    const int later = site.read(p, r, wall(gapDay, 10, 0), s);
    const int after = site.read(p, r, wall(gapDay.addDays(1), 0, 10), s);
    fixClock(wall(gapDay, 12, 0));
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    QCOMPARE(w->EdDataFiltroInicial->date(), gapDay);
    QCOMPARE(listed(w), (QList<int>{inGap, later}));
    w->BtDiaAnterior->click();
    QCOMPARE(listed(w), QList<int>{before});
    w->findChild<QAbstractButton*>(QStringLiteral("BtDiaSeguinte"))->click();
    QCOMPARE(w->EdDataFiltroInicial->date(), gapDay);
    QCOMPARE(listed(w), (QList<int>{inGap, later}));
    w->findChild<QAbstractButton*>(QStringLiteral("BtDiaSeguinte"))->click();
    QCOMPARE(listed(w), QList<int>{after});
    w->BtHoje->click();
    QCOMPARE(w->timeWindowStart(), wall(gapDay, 0, 0));
    QCOMPARE(listed(w), (QList<int>{inGap, later}));
}

// Catches: an end of day at 23:59:59.999 (or a time picker dropping the
// milliseconds): the day ends 99 ms after 23:59:59.
void TestMonitoring::todayEndsAt99Milliseconds()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    w->CBTpProblemas->setCurrentIndex(0);
    // Hoje reloads with the whole of today, 00:00:00.000 to 23:59:59.099.
    w->BtHoje->click();
    QVERIFY(listed(w).contains(h.r5));  // 23:59:59.050
    QVERIFY(!listed(w).contains(h.r6)); // 23:59:59.500
}

// Catches: a changed date that only takes effect at some later reload.
void TestMonitoring::closingTheCalendarReloads()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    w->CBTpProblemas->setCurrentIndex(0);
    // Setting the date in code does not reload the history.
    w->EdDataFiltroInicial->setDate(kToday.addDays(-1));
    QCOMPARE(w->MSHIST->recordCount(), 5); // no reload yet
    // The calendar's popup window: hiding it is what closing the calendar does, and that must
    // reload; QTRY_COMPARE waits for the reload.
    QWidget* popup = w->EdDataFiltroInicial->calendarWidget()->window();
    popup->show();
    popup->hide();
    // Five reads of today plus r7 of yesterday, which as the oldest comes first.
    QTRY_COMPARE(w->MSHIST->recordCount(), 6);
    QCOMPARE(listed(w).first(), h.r7);
}

// Catches: "Rota Sel" filtering on a stale round instead of following each
// move in the round list (buttons and grid clicks).
void TestMonitoring::selectedRoundFollowsRoundList()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    w->CBTpProblemas->setCurrentIndex(0);
    // Index 1 filters on the round selected in the round list, Dia when the window opens.
    w->CBFiltroIdRotaSel->setCurrentIndex(1);
    QCOMPARE(listed(w), (QList<int>{h.r3, h.r4})); // "Dia"
    w->BtSeguinteRId->click();
    QCOMPARE(w->BtValidarRonda->text(), QStringLiteral("Noite"));
    QCOMPARE(listed(w), (QList<int>{h.r1, h.r2, h.r5}));
    w->BtSeguinteRId->click();
    QCOMPARE(listed(w), QList<int>{}); // "Norte área" has no reads
    QCOMPARE(w->LbRegistos->text(), QStringLiteral("Registos: 0"));
    // Moving the grid's current row to row 0 (Dia) must change the filter just as the buttons do.
    w->DBGridAreas->selectionModel()->setCurrentIndex(w->DBGridAreas->model()->index(0, 1),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    QCOMPARE(listed(w), (QList<int>{h.r3, h.r4}));
    // Back to all rounds.
    w->CBFiltroIdRotaSel->setCurrentIndex(0);
    QCOMPARE(listed(w).size(), 5);
}

void TestMonitoring::photo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");
    // A 200 by 100 JPEG; every other row is a part of it, another format or nothing, and none of
    // them may be shown.
    const QByteArray jpeg = jpegBytes(200, 100);
    QTest::newRow("JPEG") << jpeg << true;
    QTest::newRow("4 bytes of a JPEG") << jpeg.left(4) << false;
    QTest::newRow("1 byte") << jpeg.left(1) << false;
    QTest::newRow("truncated JPEG") << jpeg.left(40) << false;
    QTest::newRow("PNG") << pngBytes(200, 100) << false;
    QTest::newRow("no photo") << QByteArray() << false;
}

// Catches: 1 to 4 bytes or non-JPEG bytes taken for a photo, and a photo
// stretched out of proportion.
void TestMonitoring::photo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    MonitoringSite site;
    const int read =
        site.read(site.point(QStringLiteral("Portão")), site.round(QStringLiteral("Ronda")),
                  at(kToday, 9, 0), 3, bytes, QStringLiteral("vidro partido na porta"));
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    QCOMPARE(listed(w), QList<int>{read});
    QCOMPARE(!w->FotoCtrl->isHidden(), shown);
    QCOMPARE(w->FotoCtrl->hasPicture(), shown);
    // The observation panel shows whether or not the photo is accepted.
    QVERIFY(!w->PainelObs->isHidden());
    QCOMPARE(w->EdObs->text(), QStringLiteral("vidro partido na porta"));
    if (shown) {
        // The control is 129 by 117; 200x100 times 129/200 gives 129x64.5, drawn as 129x64 with
        // (117 - 64) / 2 = 26 pixels above it.
        QCOMPARE(w->FotoCtrl->size(), QSize(129, 117));
        QCOMPARE(w->FotoCtrl->pictureRect(), QRect(0, 26, 129, 64)); // 2:1, centred
        // The control keeps the bytes as given rather than re-encoding them.
        QCOMPARE(w->FotoCtrl->jpegBytes(), bytes);
        QCOMPARE(w->currentPhotoBytes(), bytes);
    }
}

// Catches: the photo of one read staying on screen (or in the control) when
// the current read has none.
void TestMonitoring::movingToReadWithoutPhotoHidesIt()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    // Under the default filter the list starts at r2, the read with the photo.
    QCOMPARE(listed(w).first(), h.r2);
    QVERIFY(!w->FotoCtrl->isHidden());
    QCOMPARE(w->EdObs->text(), QStringLiteral("porta do átrio"));
    // r3, the next read, has no photo and no observation.
    w->BtSeguinteHist->click();
    QVERIFY(w->FotoCtrl->isHidden());
    QVERIFY(!w->FotoCtrl->hasPicture());
    QCOMPARE(w->EdObs->text(), QString());
    w->BtPrimeiroReHist->click();
    QVERIFY(!w->FotoCtrl->isHidden());
    w->BtUltimoHist->click();
    // The last of the three listed reads is at recNo 2.
    QCOMPARE(w->MSHIST->recNo(), 2);
}

// Catches: details of an old read left on screen over an empty list.
void TestMonitoring::emptyHistory()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    QVERIFY(!w->PainelObs->isHidden());
    // The clock is fixed on kToday, so tomorrow has no reads.
    w->BtDiaSeguinte->click();
    QCOMPARE(w->LbRegistos->text(), QStringLiteral("Registos: 0"));
    QVERIFY(w->FotoCtrl->isHidden());
    QVERIFY(w->PainelObs->isHidden());
}

// Catches: the double-click reloading the list, or copying from an empty list.
void TestMonitoring::doubleClickCopiesDescription()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    // Moves to r3, row 1, whose description is Armazém.
    w->BtSeguinteHist->click();
    QSignalSpy reloads(w->MSHIST, &Dataset::reset);
    // The signal is emitted directly on row 1, column 2; the description is copied into the filter
    // without reloading.
    emit w->DBGridHist->doubleClicked(w->DBGridHist->model()->index(1, 2));
    QCOMPARE(w->EdptRdHistFiltr->text(), QStringLiteral("Armazém"));
    QCOMPARE(reloads.count(), 0);
    w->BtDiaSeguinte->click();
    w->EdptRdHistFiltr->clear();
    // Over the now empty list an invalid index must leave the filter empty.
    emit w->DBGridHist->doubleClicked(QModelIndex());
    QCOMPARE(w->EdptRdHistFiltr->text(), QString());
}

void TestMonitoring::duration_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("second");
    QTest::addColumn<QString>("text");
    // Seconds are dropped before subtracting: 10:00:05 and 10:00:55 both count as 10:00, giving 0
    // minutes, while 10:00:59 and 10:01:00 give 1 minute.
    QTest::newRow("same minute") << at(kToday, 10, 0, 5) << at(kToday, 10, 0, 55)
                                 << QStringLiteral("00h : 00m");
    QTest::newRow("minute boundary")
        << at(kToday, 10, 0, 59) << at(kToday, 10, 1, 0) << QStringLiteral("00h : 01m");
    QTest::newRow("75 minutes") << at(kToday, 10, 0) << at(kToday, 11, 15)
                                << QStringLiteral("01h : 15m");
    // 4 days and 4 hours make 100 hours, kept as three digits.
    QTest::newRow("6000 minutes") << at(kToday, 0, 0) << at(kToday.addDays(4), 4, 0)
                                  << QStringLiteral("100h : 00m");
}

// Catches: seconds counted into the duration, or hours cut to two digits.
void TestMonitoring::duration()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, second);
    QFETCH(QString, text);
    const QList<RoundValidation::Checkpoint> checkpoints{{1, QStringLiteral("P1")},
                                                         {2, QStringLiteral("P2")}};
    // P1 gets one read at first and P2 one at second.
    const auto reads = [&](const RoundValidation::Checkpoint& c) {
        return QList<RoundValidation::Read>{{c.pointId == 1 ? first : second, 0, -1}};
    };
    // The period runs from the day before to nine days after, so every read lies inside it.
    const auto result = RoundValidation::validate(checkpoints, at(kToday.addDays(-1), 0, 0),
                                                  at(kToday.addDays(9), 0, 0), reads, {});
    QCOMPARE(result.durationText(), text);
    // One valid read gives no duration, even with a span.
    QCOMPARE(RoundValidation::durationText(1, first, second), QStringLiteral("--:--"));
}

namespace {

// The three-checkpoint round of the example: P1 read at 10:00, P2 not read,
// P3 read at 10:20 with warning state 7.
struct ExampleSite
{
    MonitoringSite site;
    int round = 0, p1 = 0, p2 = 0, p3 = 0;

    explicit ExampleSite(const QString& backend) : site(backend)
    {
        if (!site.ok())
            return;
        // Code 7 is given explicitly so it matches P3's read below.
        site.state(QStringLiteral("Vidro partido"), {}, MonitoringSite::kInst, 7);
        round = site.round(QStringLiteral("Ronda V"));
        p1 = site.point(QStringLiteral("P1"));
        p2 = site.point(QStringLiteral("P2"));
        p3 = site.point(QStringLiteral("P3"));
        site.entry(round, p1);
        site.entry(round, p2);
        site.entry(round, p3);
        // P1 is read with code 0, P2 not at all, P3 with code 7.
        site.read(p1, round, at(kToday, 10, 0), 0);
        site.read(p3, round, at(kToday, 10, 20), 7);
    }

    static QStringList expectedRows()
    {
        // Last column: 1 for a read without a warning, 0 for not read, 2 for a read with a
        // warning; grid times use a two-digit year.
        return {row(RoundValidation::kPictureRead, QStringLiteral("21.10.14 10:00:00"),
                    QStringLiteral("P1"), {}, QStringLiteral("1")),
                row(RoundValidation::kPictureNotRead, QStringLiteral("--.--.-- --:--:--"),
                    QStringLiteral("P2"), {}, QStringLiteral("0")),
                row(RoundValidation::kPictureProblem, QStringLiteral("21.10.14 10:20:00"),
                    QStringLiteral("P3"), QStringLiteral("Vidro partido"), QStringLiteral("2"))};
    }
};

void backends()
{
    // Adds the backend column and its rows, as threeCheckpointExample and runWithoutWindow use.
    testsupport::addBackendRows();
}

} // namespace

void TestMonitoring::threeCheckpointExample_data()
{
    backends();
}

// Catches: wrong rows, pictures, codes, span or counts in the basic case, and
// a back-end that gives another grid.
void TestMonitoring::threeCheckpointExample()
{
    QFETCH(QString, backend);
    ExampleSite e(backend);
    if (!e.site.ok())
        QSKIP("no PostgreSQL test server (RONDAS_PG_HOST)");
    TFGestaoRondas* w = e.site.open();
    QVERIFY(w);
    setWindow(w, at(kToday, 8, 0), at(kToday, 18, 0));
    // All reads is the mode the window opens in.
    QCOMPARE(w->CBFiltroValidRota->currentIndex(), 1); // all reads
    QCOMPARE(w->BtValidarRonda->text(), QStringLiteral("Ronda V"));
    w->BtValidarRonda->click();
    QCOMPARE(gridRows(w), ExampleSite::expectedRows());
    QCOMPARE(w->STHoraIniRonda->text(), QStringLiteral("21.10.14 10:00:00"));
    QCOMPARE(w->STHoraFimRonda->text(), QStringLiteral("21.10.14 10:20:00"));
    QCOMPARE(w->STTempoRonda->text(), QStringLiteral("00h : 20m"));
    // P1 and P3 both count as valid, P3 despite its warning, out of 3 checkpoints.
    QCOMPARE(w->LbUltPontoLido->text(), QStringLiteral("Total de pontos válidos:2"));
    QCOMPARE(w->STPntChecagem->text(), QStringLiteral("3"));
    QCOMPARE(w->lastValidatedRoundId(), e.round);
    QCOMPARE(w->lastValidatedRoundName(), QStringLiteral("Ronda V"));
    QVERIFY(!w->cPrimeiraLinha);
}

void TestMonitoring::runWithoutWindow_data()
{
    backends();
}

// Catches: the computation depending on the window: the same statements on a
// bare connection give the same rows.
void TestMonitoring::runWithoutWindow()
{
    QFETCH(QString, backend);
    ExampleSite e(backend);
    if (!e.site.ok())
        QSKIP("no PostgreSQL test server (RONDAS_PG_HOST)");
    // A fresh connection and bare datasets, with no window involved.
    auto conn = e.site.db().connect();
    Dataset points(conn.get()), reads(conn.get());
    RoundValidation::Request request{MonitoringSite::kInst, e.round, at(kToday, 8, 0),
                                     at(kToday, 18, 0), Mode::AllReads};
    // The lookup gives the text for code 7 only, as the window's warning table would.
    const auto result = RoundValidation::run(points, reads, nullptr, request, [](qint32 code) {
        return code == 7 ? QStringLiteral("Vidro partido") : QString();
    });
    QStringList rows;
    for (const RoundValidation::Row& r : result.rows) {
        QStringList cells;
        for (int c = 1; c < RoundValidation::ColumnCount; ++c)
            cells << r.cell(c);
        rows << cells.join(u'|');
    }
    QCOMPARE(rows, ExampleSite::expectedRows());
    QCOMPARE(result.validCount, 2);
    QCOMPARE(result.checkpointCount, 3);
    QCOMPARE(result.durationText(), QStringLiteral("00h : 20m"));
}

// Catches: the all-reads mode keeping one read per checkpoint, or the next
// checkpoint overwriting the extra rows.
void TestMonitoring::allReadsTakesEveryRead()
{
    MonitoringSite site;
    const int round = site.round(QStringLiteral("Ronda"));
    const int p1 = site.point(QStringLiteral("P1")), p2 = site.point(QStringLiteral("P2"));
    site.entry(round, p1);
    site.entry(round, p2);
    site.read(p1, round, at(kToday, 10, 5), 0);
    site.read(p1, round, at(kToday, 10, 0), 0);
    site.read(p2, round, at(kToday, 10, 10), 0);
    // One second after the period's 18:00 end, so it must not appear.
    site.read(p1, round, at(kToday, 18, 0, 1), 0); // after the window
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    setWindow(w, at(kToday, 8, 0), at(kToday, 18, 0));
    w->BtValidarRonda->click();
    // Every read in the period, in time order, so P1 appears twice and P2 follows rather than
    // replacing the second P1 row.
    QCOMPARE(gridRows(w),
             (QStringList{row(RoundValidation::kPictureRead, QStringLiteral("21.10.14 10:00:00"),
                              QStringLiteral("P1"), {}, QStringLiteral("1")),
                          row(RoundValidation::kPictureRead, QStringLiteral("21.10.14 10:05:00"),
                              QStringLiteral("P1"), {}, QStringLiteral("1")),
                          row(RoundValidation::kPictureRead, QStringLiteral("21.10.14 10:10:00"),
                              QStringLiteral("P2"), {}, QStringLiteral("1"))}));
    QCOMPARE(w->LbUltPontoLido->text(), QStringLiteral("Total de pontos válidos:3"));
    QCOMPARE(w->STPntChecagem->text(), QStringLiteral("2"));
    // From P1's 10:00 read to P2's 10:10 read.
    QCOMPARE(w->STTempoRonda->text(), QStringLiteral("00h : 10m"));
}

void TestMonitoring::firstListedFollowsListOrder_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("p1Time");
    QTest::newRow("ascending: earliest") << 0 << QStringLiteral("21.10.14 10:00:00");
    QTest::newRow("descending: latest") << 1 << QStringLiteral("21.10.14 10:05:00");
}

// Catches: the first-listed mode querying on its own instead of taking the
// history list as shown, and the list not ending on the last read found.
void TestMonitoring::firstListedFollowsListOrder()
{
    QFETCH(int, direction);
    QFETCH(QString, p1Time);
    MonitoringSite site;
    const int round = site.round(QStringLiteral("Ronda"));
    const int p1 = site.point(QStringLiteral("P1")), p2 = site.point(QStringLiteral("P2")),
              p3 = site.point(QStringLiteral("P3"));
    site.entry(round, p1);
    site.entry(round, p2);
    site.entry(round, p3);
    site.read(p1, round, at(kToday, 10, 0), 0);
    site.read(p1, round, at(kToday, 10, 5), 0);
    const int p2Read = site.read(p2, round, at(kToday, 10, 10), 0);
    site.read(p3, round, at(kToday, 10, 15), 3); // hidden by the "OK" filter
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    // Mode 0 takes the first read listed for each checkpoint; the OK filter (index 1) hides P3's
    // code-3 read, leaving the 3 rows checked below.
    w->CBFiltroValidRota->setCurrentIndex(0);
    w->CBAscDesc->setCurrentIndex(direction);
    w->CBTpProblemas->setCurrentIndex(1);
    QCOMPARE(w->MSHIST->recordCount(), 3);
    w->BtValidarRonda->click();
    // Ascending lists P1's 10:00 read first and descending its 10:05 read; P3 counts as not read
    // because its read is not listed, though stored.
    QCOMPARE(gridRows(w),
             (QStringList{row(RoundValidation::kPictureRead, p1Time, QStringLiteral("P1"), {},
                              QStringLiteral("1")),
                          row(RoundValidation::kPictureRead, QStringLiteral("21.10.14 10:10:00"),
                              QStringLiteral("P2"), {}, QStringLiteral("1")),
                          row(RoundValidation::kPictureNotRead, QStringLiteral("--.--.-- --:--:--"),
                              QStringLiteral("P3"), {}, QStringLiteral("0"))}));
    QCOMPARE(w->LbUltPontoLido->text(), QStringLiteral("Total de pontos válidos:2"));
    // P3 finds no listed read, so the history cursor is left on P2's read in either order.
    QCOMPARE(w->MSHIST->asInteger(QStringLiteral("IdRegRdHist")), p2Read);
}

void TestMonitoring::readUnderAnotherRoundDoesNotCount_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("first listed") << 0;
    QTest::newRow("all reads") << 1;
}

// Catches: reads matched by checkpoint alone, whatever round they were made under.
void TestMonitoring::readUnderAnotherRoundDoesNotCount()
{
    QFETCH(int, mode);
    MonitoringSite site;
    const int validated = site.round(QStringLiteral("A Ronda"));
    const int other = site.round(QStringLiteral("B Ronda"));
    const int p1 = site.point(QStringLiteral("P1"));
    site.entry(validated, p1);
    // The only read of P1 is made under the other round.
    site.read(p1, other, at(kToday, 10, 0), 0);
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    w->CBTpProblemas->setCurrentIndex(0);
    w->CBFiltroValidRota->setCurrentIndex(mode);
    QCOMPARE(w->MSHIST->recordCount(), 1);
    w->BtValidarRonda->click();
    QCOMPARE(gridRows(w),
             QStringList{row(RoundValidation::kPictureNotRead, QStringLiteral("--.--.-- --:--:--"),
                             QStringLiteral("P1"), {}, QStringLiteral("0"))});
    QCOMPARE(w->LbUltPontoLido->text(), QStringLiteral("Total de pontos válidos:0"));
}

// Catches: a round without checkpoints leaving no blank row, or start and end
// texts other than the window's end and start.
void TestMonitoring::roundWithoutCheckpoints()
{
    MonitoringSite site;
    site.round(QStringLiteral("Vazia"));
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    setWindow(w, at(kToday, 8, 0), at(kToday, 18, 0));
    w->BtValidarRonda->click();
    // The title row plus one blank row.
    QCOMPARE(w->validationGrid()->rowCount(), 2);
    QCOMPARE(gridRows(w), QStringList{QStringLiteral("||||")});
    QCOMPARE(w->STPntChecagem->text(), QStringLiteral("0"));
    QCOMPARE(w->LbUltPontoLido->text(), QStringLiteral("Total de pontos válidos:0"));
    // With no reads the start shows the period's end and the end shows its start, and there is no
    // duration.
    QCOMPARE(w->STHoraIniRonda->text(), QStringLiteral("21.10.14 18:00:00"));
    QCOMPARE(w->STHoraFimRonda->text(), QStringLiteral("21.10.14 08:00:00"));
    QCOMPARE(w->STTempoRonda->text(), QStringLiteral("--:--"));
    QVERIFY(w->cPrimeiraLinha);
}

// Catches: rows of an earlier validation left below a shorter result.
void TestMonitoring::secondValidationReplacesFirst()
{
    ExampleSite e(QStringLiteral("sqlite"));
    // A round with P2 alone, listed after Ronda V.
    const int single = e.site.round(QStringLiteral("Ronda W"));
    e.site.entry(single, e.p2);
    TFGestaoRondas* w = e.site.open();
    QVERIFY(w);
    setWindow(w, at(kToday, 8, 0), at(kToday, 18, 0));
    w->BtValidarRonda->click();
    // The title row plus three checkpoint rows.
    QCOMPARE(w->validationGrid()->rowCount(), 4);
    w->BtSeguinteRId->click();
    QCOMPARE(w->BtValidarRonda->text(), QStringLiteral("Ronda W"));
    w->BtValidarRonda->click();
    QCOMPARE(gridRows(w),
             QStringList{row(RoundValidation::kPictureNotRead, QStringLiteral("--.--.-- --:--:--"),
                             QStringLiteral("P2"), {}, QStringLiteral("0"))});
    // Only the title and the single P2 row remain.
    QCOMPARE(w->validationGrid()->rowCount(), 2);
    QCOMPARE(w->STPntChecagem->text(), QStringLiteral("1"));
}

// Catches: cells drawn as raw HTML text, or pictures of the wrong size.
void TestMonitoring::pictures()
{
    ExampleSite e(QStringLiteral("sqlite"));
    TFGestaoRondas* w = e.site.open();
    QVERIFY(w);
    setWindow(w, at(kToday, 8, 0), at(kToday, 18, 0));
    w->BtValidarRonda->click();
    const PictureContainer* pictures = w->ImagensRelatorio;
    QCOMPARE(pictures->find(QStringLiteral("RONDASOK.JPG")).size(), QSize(16, 16));
    QCOMPARE(pictures->forCellText(w->validationGrid()->cell(1, 1)).size(), QSize(16, 16));
    QCOMPARE(pictures->forCellText(w->validationGrid()->cell(3, 1)).size(), QSize(16, 16));
    // Row 2 is P2, not read, whose picture is 16 by 12 instead of 16 by 16.
    QCOMPARE(pictures->forCellText(w->validationGrid()->cell(2, 1)).size(), QSize(16, 12));

    // Wide enough for the picture column to be drawn before grabbing it.
    w->SGRel->resize(460, 200);
    const QImage shot = w->SGRel->viewport()->grab().toImage();
    // True when any pixel of the row's picture cell passes the colour test.
    const auto dominant = [&](int gridRow, auto test) {
        const QRect cell = w->SGRel->visualRect(w->SGRel->model()->index(gridRow, 1));
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (test(shot.pixelColor(x, y)))
                    return true;
        return false;
    };
    const auto green = [](const QColor& c) {
        return c.green() > 100 && c.green() > c.red() + 50 && c.green() > c.blue() + 50;
    };
    const auto red = [](const QColor& c) {
        return c.red() > 150 && c.red() > c.green() + 80 && c.red() > c.blue() + 80;
    };
    // The read row is drawn with green and no red, the not-read row with red and no green.
    QVERIFY(dominant(1, green));
    QVERIFY(!dominant(1, red));
    QVERIFY(dominant(2, red));
    QVERIFY(!dominant(2, green));
    // The title row is 5 pixels high and a checkpoint row 21.
    QCOMPARE(w->SGRel->rowHeight(0), 5);
    QCOMPARE(w->SGRel->rowHeight(1), 21);
}

// Catches: a failed load leaving the wait window up, a half-updated list, or
// an unusable window.
void TestMonitoring::historyErrorKeepsPreviousList()
{
    HistorySite h;
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    const QList<int> before = listed(w);
    // Renaming the table makes the next history load fail.
    h.site.db().exec(QStringLiteral("ALTER TABLE RondasHistorial RENAME TO RondasHistorialX"));
    // Changing the problem item reloads the history.
    w->CBTpProblemas->setCurrentIndex(0);
    QVERIFY(Dialogs::lastShown(Dialogs::Kind::Error).contains(QStringLiteral("RondasHistorial")));
    QCOMPARE(waitWindowCount(), 0);
    QCOMPARE(listed(w), before);
    // Count, observation and photo still show r2 from the load before the failure.
    QCOMPARE(w->LbRegistos->text(), QStringLiteral("Registos: 3"));
    QVERIFY(!w->PainelObs->isHidden());
    QVERIFY(!w->FotoCtrl->isHidden());
    QCOMPARE(w->EdObs->text(), QStringLiteral("porta do átrio"));
    h.site.db().exec(QStringLiteral("ALTER TABLE RondasHistorialX RENAME TO RondasHistorial"));
    w->BtRefrescarHist->click();
    QCOMPARE(listed(w).size(), 5);
}

void TestMonitoring::readFailingMidwayKeepsPreviousList_data()
{
    testsupport::addBackendRows();
}

// Catches: a statement that fails after some rows have streamed in leaving a
// short list on screen with no message.
void TestMonitoring::readFailingMidwayKeepsPreviousList()
{
    QFETCH(QString, backend);
    HistorySite h(backend);
    if (!h.site.ok())
        QSKIP("no PostgreSQL test server");
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    const QList<int> before = listed(w);
    QCOMPARE(before.size(), 3);
    Connection* connection = &h.site.fixture().session().connection();
    if (backend == u"sqlite") {
        // Both set-ups route the history through a view whose condition starts failing after a few
        // rows, so the statement fails partway through.
        QVERIFY(faults::registerFailingSqliteFunction(connection->database(), "rondas_falha", 2));
        faults::historyThroughView(h.site.db(), QStringLiteral("rondas_falha(IdRegRdHist)"));
    } else {
        faults::execDirect(h.site.db(), QStringLiteral("CREATE SEQUENCE rondas_leituras"));
        faults::createFailingPgFunction(h.site.db());
        faults::historyThroughView(h.site.db(),
                                   QStringLiteral("CASE WHEN nextval('rondas_leituras') > 2 THEN "
                                                  "rondas_falha(IdRegRdHist) ELSE true END"));
    }
    // Counts lost connections during the failing load.
    QSignalSpy lost(connection, &Connection::afterDisconnect);
    w->CBTpProblemas->setCurrentIndex(0);
    // The error shown must carry the message raised by the injected function.
    QVERIFY2(
        Dialogs::lastShown(Dialogs::Kind::Error).contains(QLatin1String(faults::kInjectedMessage)),
        qPrintable(Dialogs::lastShown(Dialogs::Kind::Error)));
    QCOMPARE(listed(w), before);
    QCOMPARE(w->LbRegistos->text(), QStringLiteral("Registos: 3"));
    // A refused statement is not a lost link.
    QCOMPARE(lost.count(), 0);
    QVERIFY(connection->isOpen());
}

// Catches: a failed validation leaving a partly filled grid.
void TestMonitoring::validationErrorKeepsPreviousResult()
{
    ExampleSite e(QStringLiteral("sqlite"));
    TFGestaoRondas* w = e.site.open();
    QVERIFY(w);
    setWindow(w, at(kToday, 8, 0), at(kToday, 18, 0));
    w->BtValidarRonda->click();
    // Breaks the table only after a good validation, so there is a result to keep.
    e.site.db().exec(QStringLiteral("ALTER TABLE RondasHistorial RENAME TO RondasHistorialX"));
    Dialogs::resetForTest();
    w->BtValidarRonda->click();
    QVERIFY(Dialogs::lastShown(Dialogs::Kind::Error).contains(QStringLiteral("RondasHistorial")));
    QCOMPARE(waitWindowCount(), 0);
    // The earlier rows and count stay on screen.
    QCOMPARE(gridRows(w), ExampleSite::expectedRows());
    QCOMPARE(w->LbUltPontoLido->text(), QStringLiteral("Total de pontos válidos:2"));
    e.site.db().exec(QStringLiteral("ALTER TABLE RondasHistorialX RENAME TO RondasHistorial"));
    w->BtValidarRonda->click();
    // With the table restored the same validation runs again.
    QCOMPARE(gridRows(w), ExampleSite::expectedRows());
}

// Catches: an error while the window is created escaping (no window, or a
// crash) instead of showing the error box over a usable window.
void TestMonitoring::creationErrorLeavesWindowOpen()
{
    HistorySite h;
    // Renamed before opening, so creating the window fails while loading the round list.
    h.site.db().exec(QStringLiteral("ALTER TABLE RondaNome RENAME TO RondaNomeX"));
    TFGestaoRondas* w = h.site.open();
    QVERIFY(w);
    QVERIFY(Dialogs::lastShown(Dialogs::Kind::Error).contains(QStringLiteral("RondaNome")));
    QCOMPARE(waitWindowCount(), 0);
    QCOMPARE(w->CBTpProblemas->count(), 6); // the states loaded before the error
    h.site.db().exec(QStringLiteral("ALTER TABLE RondaNomeX RENAME TO RondaNome"));
    // After the rename back, the round search fills the list.
    w->AdvGlowButton1->click();
    QCOMPARE(roundNames(w).size(), 4);
    w->BtRefrescarHist->click();
    // The history under the default filter shows the three problem reads.
    QCOMPARE(listed(w).size(), 3);
}

QTEST_MAIN(TestMonitoring)
#include "tst_monitoring.moc"
