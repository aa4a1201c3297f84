// The "Resumo de rondas" window through the real main window on demo data:
// the counts, the tree, the detail of a pass and the double-click that lands
// in the monitoring window on that pass.
#include "SessionFixture.h"
#include "ShellFixture.h"

#include "app/TFAmbienteTrabalho.h"
#include "app/TFMain.h"
#include "db/Dataset.h"
#include "DemoGenerator.h"
#include "digest/DigestQuery.h"
#include "digest/RoundDigestWindow.h"
#include "monitoring/TFGestaoRondas.h"
#include "widgets/dialogs/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

const QDate kToday(2026, 3, 10);
const QDate kShowcase = kToday.addDays(-1); // the demo's day with every case

// Returns the last child window in the order childWindows() lists them that casts to T, or nullptr
// when none does; the tests poll it with QTRY_VERIFY both to wait for a window to open and to
// confirm it has closed.
template <typename T>
T* childWindow(TFMain& main)
{
    const QList<QWidget*> windows = main.childWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (auto* w = qobject_cast<T*>(*it))
            return w;
    return nullptr;
}

// Finds the first direct child whose name column matches text exactly. A null parent or no match
// gives nullptr, so callers QVERIFY the result before using it.
QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(RoundDigestWindow::TreeName) == text)
            return parent->child(i);
    return nullptr;
}

} // namespace

// QtTest runs initTestCase once, init before each test and cleanupTestCase at the end. Both tests
// share m_shell, so they work on the same demo database and signed-in session.
class TestRoundDigestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { Dialogs::resetForTest(); }
    void countsTreeDetailAndMonitoring();
    void dayButtonsAndOnlySelected();

private:
    RoundDigestWindow* open();
    // Built in initTestCase and destroyed in cleanupTestCase while the pinned clock is still set.
    std::unique_ptr<ShellFixture> m_shell;
};

void TestRoundDigestWindow::initTestCase()
{
    Dialogs::setTestMode(true);
    // The clock is pinned to noon of kToday before the shell exists, so every "now" the session
    // reads is that instant. This is why today's digest holds only the morning's passes.
    SessionFixture::setClock([] { return QDateTime(kToday, QTime(12, 0)); });
    m_shell = std::make_unique<ShellFixture>(
        TestDatabase::sqlite(), SessionScope{SessionScope::Kind::Group, demo::kGroupId});
    demo::Options options;
    options.reads = 1200; // eight runs of each round a day
    options.days = 4;
    options.seed = 11;
    // The demo data ends at the same noon as the clock, so the last day is half filled and the day
    // before is complete.
    options.end = QDateTime(kToday, QTime(12, 0));
    options.maxPhotos = 0;
    QSqlDatabase raw = m_shell->db().raw();
    // The demo rows are written before start() and signIn().
    demo::fill(raw, options);
    m_shell->start();
    m_shell->signIn(1, true);
}

void TestRoundDigestWindow::cleanupTestCase()
{
    // The shell goes first, then the clock returns to its default through an empty function.
    m_shell.reset();
    SessionFixture::setClock({});
}

// The window as the supervisor opens it: the tile of the work environment.
RoundDigestWindow* TestRoundDigestWindow::open()
{
    // A missing work-environment window makes open() return nullptr, and the caller's QVERIFY(w)
    // then fails.
    m_shell->main().IniciarAmbienteTrabalho();
    auto* desk = childWindow<TFAmbienteTrabalho>(m_shell->main());
    if (!desk)
        return nullptr;
    QTest::mouseClick(desk->BtResumo, Qt::LeftButton);
    return childWindow<RoundDigestWindow>(m_shell->main());
}

// Faults caught: counts that disagree with the passes, a status shown by
// colour only, the detail of another pass, the monitoring window left on the
// main window's installation or today instead of the pass.
void TestRoundDigestWindow::countsTreeDetailAndMonitoring()
{
    RoundDigestWindow* w = open();
    QVERIFY(w);
    QCOMPARE(w->day(), kShowcase); // opens on yesterday
    // The demo group has three installations, and each one gets both a count row and a top-level
    // tree item.
    QCOMPARE(w->GridContagens->rowCount(), 3);
    QCOMPARE(w->TreePassagens->topLevelItemCount(), 3);

    // The counts are those of the passes listed in the tree.
    for (int row = 0; row < w->GridContagens->rowCount(); ++row) {
        const QString name =
            w->GridContagens->item(row, RoundDigestWindow::CountInstallation)->text();
        // Relies on the tree's top-level order matching the grid's row order, which the name
        // comparison below checks.
        QTreeWidgetItem* inst = w->TreePassagens->topLevelItem(row);
        QCOMPARE(inst->text(RoundDigestWindow::TreeName), name);
        // The counts are rebuilt from the tree. A round marked "não realizada" counts once as not
        // walked, and each child of a round is one pass.
        int passes = 0, incomplete = 0, suspicious = 0, notWalked = 0;
        for (int r = 0; r < inst->childCount(); ++r) {
            QTreeWidgetItem* round = inst->child(r);
            notWalked += round->text(RoundDigestWindow::TreeStatus) == u"não realizada" ? 1 : 0;
            for (int p = 0; p < round->childCount(); ++p) {
                ++passes;
                const QString status = round->child(p)->text(RoundDigestWindow::TreeStatus);
                incomplete += status == u"incompleta" ? 1 : 0;
                suspicious += status == u"suspeita" ? 1 : 0;
            }
        }
        const auto count = [&](int column) {
            return w->GridContagens->item(row, column)->text().toInt();
        };
        QCOMPARE(count(RoundDigestWindow::CountPasses), passes);
        QCOMPARE(count(RoundDigestWindow::CountIncomplete), incomplete);
        QCOMPARE(count(RoundDigestWindow::CountSuspicious), suspicious);
        QCOMPARE(count(RoundDigestWindow::CountNotWalked), notWalked);
    }

    QTreeWidgetItem* hospital = nullptr;
    QTreeWidgetItem* centre = nullptr;
    // Installations are found by name prefix, so the check does not depend on their order in the
    // tree.
    for (int i = 0; i < w->TreePassagens->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = w->TreePassagens->topLevelItem(i);
        if (item->text(0).startsWith(u"Hospital"))
            hospital = item;
        if (item->text(0).startsWith(u"Centro Comercial"))
            centre = item;
    }
    QVERIFY(hospital && centre);
    QTreeWidgetItem* interior = child(hospital, QStringLiteral("Ronda Interior"));
    QVERIFY(interior);
    QCOMPARE(interior->text(RoundDigestWindow::TreeStatus), QStringLiteral("não realizada"));
    // A round that was not walked lists no passes under it.
    QCOMPARE(interior->childCount(), 0);
    QTreeWidgetItem* geral = child(centre, QStringLiteral("Ronda Geral"));
    QVERIFY(geral);
    // The round's flags column carries the stretch without a pass. On failure the message prints
    // the actual text.
    QVERIFY2(geral->text(RoundDigestWindow::TreeFlags).startsWith(u"sem ronda entre "),
             qPrintable(geral->text(RoundDigestWindow::TreeFlags)));
    QTreeWidgetItem* burst = nullptr;
    QStringList statuses;
    for (int p = 0; p < geral->childCount(); ++p) {
        QTreeWidgetItem* pass = geral->child(p);
        statuses << pass->text(RoundDigestWindow::TreeStatus);
        // Each pass has a valid background colour in addition to its status text, so the status is
        // never carried by colour alone.
        QVERIFY(pass->background(RoundDigestWindow::TreeStatus).color().isValid());
        if (pass->text(RoundDigestWindow::TreeFlags).contains(u"rajada"))
            burst = pass;
    }
    for (const char16_t* s : {u"completa", u"incompleta", u"suspeita", u"demorada"})
        QVERIFY2(statuses.contains(QString::fromUtf16(s)), qPrintable(statuses.join(u',')));
    QVERIFY(burst);
    QCOMPARE(burst->text(RoundDigestWindow::TreeStatus), QStringLiteral("suspeita"));
    // The burst's colour must differ from a complete pass's colour. indexOf works as a child index
    // because statuses was filled in child order.
    QVERIFY(burst->background(RoundDigestWindow::TreeStatus).color() !=
            geral->child(statuses.indexOf(QStringLiteral("completa")))
                ->background(RoundDigestWindow::TreeStatus)
                .color());

    // The detail: the pass's reads, three of them flagged as the burst.
    w->TreePassagens->setCurrentItem(burst);
    QCOMPARE(w->GridDetalhe->rowCount(), 9); // the nine checkpoints of Ronda Geral
    int inBurst = 0;
    for (int row = 0; row < w->GridDetalhe->rowCount(); ++row)
        inBurst +=
            w->GridDetalhe->item(row, RoundDigestWindow::DetailFlags)->text().contains(u"rajada")
                ? 1
                : 0;
    QCOMPARE(inBurst, 3);
    // Only row 1 is checked for a leg shown in seconds; row 0 is the first read of the pass.
    QVERIFY(w->GridDetalhe->item(1, RoundDigestWindow::DetailLeg)->text().endsWith(u" s"));
    QVERIFY(w->LbDetalhe->text().contains(u"suspeita"));

    // Double-click: the monitoring window on the pass.
    const QDateTime start =
        QDateTime::fromString(w->GridDetalhe->item(0, RoundDigestWindow::DetailTime)->text(),
                              QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    // Scrolling first keeps visualItemRect inside the viewport, so the clicks land on the burst
    // itself.
    w->TreePassagens->scrollToItem(burst);
    const QRect rect = w->TreePassagens->visualItemRect(burst);
    // The item view takes a double-click on the item it was pressed on.
    QTest::mouseClick(w->TreePassagens->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(w->TreePassagens->viewport(), Qt::LeftButton, {}, rect.center());
    TFGestaoRondas* monitoring = nullptr;
    // The extra parentheses turn the assignment into the condition. QTRY_VERIFY retries it until
    // the window appears or the wait times out.
    QTRY_VERIFY((monitoring = childWindow<TFGestaoRondas>(m_shell->main())));
    QCOMPARE(monitoring->cIdInstalacaoSel, 3);
    QVERIFY(monitoring->LbInstalacao->text().startsWith(u"Centro Comercial"));
    QCOMPARE(monitoring->timeWindowStart().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
             start.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    QCOMPARE(monitoring->timeWindowStart().date(), kShowcase);
    QCOMPARE(monitoring->MSQNomeRonda->asString(QStringLiteral("NomeId")),
             QStringLiteral("Ronda Geral"));
    QCOMPARE(monitoring->CBFiltroIdRotaSel->currentIndex(), 1);
    // The monitoring history shows nine records, matching the nine detail rows.
    QCOMPARE(monitoring->MSHIST->recordCount(), 9);
    monitoring->close();
    // Waiting for the close ensures the Enter check below finds a new window and not this one.
    QTRY_VERIFY(!childWindow<TFGestaoRondas>(m_shell->main()));

    // Enter on the selected pass does the same.
    w->TreePassagens->setFocus();
    w->TreePassagens->setCurrentItem(burst);
    // Return on the current item must open the same monitoring window as the double-click.
    QTest::keyClick(w->TreePassagens, Qt::Key_Return);
    QTRY_VERIFY((monitoring = childWindow<TFGestaoRondas>(m_shell->main())));
    QCOMPARE(monitoring->MSQNomeRonda->asString(QStringLiteral("NomeId")),
             QStringLiteral("Ronda Geral"));
    monitoring->close();
    w->close();
}

// Faults caught: day buttons that move the picker but not the digest, the
// check box ignored.
void TestRoundDigestWindow::dayButtonsAndOnlySelected()
{
    RoundDigestWindow* w = open();
    QVERIFY(w);
    // Yesterday's pass count for the first installation is the baseline for the day buttons below.
    const int passesYesterday =
        w->GridContagens->item(0, RoundDigestWindow::CountPasses)->text().toInt();
    QTest::mouseClick(w->BtHoje, Qt::LeftButton);
    QCOMPARE(w->day(), kToday);
    // Today until the clock's noon: fewer passes.
    QVERIFY(w->GridContagens->item(0, RoundDigestWindow::CountPasses)->text().toInt() <
            passesYesterday);
    // Stepping back from today must refresh the counts as well as the picker, so the baseline must
    // come back exactly.
    QTest::mouseClick(w->BtDiaAnterior, Qt::LeftButton);
    QCOMPARE(w->day(), kShowcase);
    QCOMPARE(w->GridContagens->item(0, RoundDigestWindow::CountPasses)->text().toInt(),
             passesYesterday);
    // BtDiaSeguinte and BtOntem are checked only through the day they set.
    QTest::mouseClick(w->BtDiaSeguinte, Qt::LeftButton);
    QCOMPARE(w->day(), kToday);
    QTest::mouseClick(w->BtOntem, Qt::LeftButton);
    QCOMPARE(w->day(), kShowcase);

    // Checking the box narrows the counts at once to the installation selected in the main window,
    // and unchecking it brings back all three.
    w->CkSoInstalacao->setChecked(true);
    QCOMPARE(w->GridContagens->rowCount(), 1);
    QCOMPARE(w->GridContagens->item(0, RoundDigestWindow::CountInstallation)->text(),
             m_shell->main().selectedInstallationName());
    w->CkSoInstalacao->setChecked(false);
    QCOMPARE(w->GridContagens->rowCount(), 3);
    w->close();
}

// QTEST_MAIN builds the application object the widgets need, then runs the slots in declaration
// order.
QTEST_MAIN(TestRoundDigestWindow)
#include "tst_rounddigestwindow.moc"
