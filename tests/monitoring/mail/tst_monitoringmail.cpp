// The control chart, the problem e-mail and the photo viewer reached from the
// monitoring window itself, on a real main window and database.
#include "MonitoringSite.h"
#include "SessionFixture.h"
#include "TestSupport.h"

#include "common/Folders.h"
#include "db/Dataset.h"
#include "monitoring/mail/MailComposer.h"
#include "monitoring/photo/TFVisualizarImg.h"
#include "monitoring/PhotoView.h"
#include "monitoring/TFGestaoRondas.h"
#include "reports/chart/ControlChartPanel.h"
#include "widgets/dialogs/Dialogs.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using testsupport::readFile;

// Wednesday.
const QDate kToday(2014, 10, 22);

// Builds a local date-time on the given day, with seconds and milliseconds optional so reads can
// sit just before midnight.
QDateTime at(const QDate& day, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

// What reached the mail client.
struct SentMail
{
    QString recipient;
    QString subject;
    QString body;
    QList<QByteArray> attachments;
    // Set only by display(), so a test can tell that the composer got as far as showing the
    // message.
    bool displayed = false;
};

// Writes each call into the SentMail it was given. The setup calls do nothing, and htmlBody()
// returns what was last set, so the body starts empty and ends as the handler's HTML.
class RecordingComposer : public MailComposer
{
public:
    explicit RecordingComposer(SentMail* mail) : m_mail(mail) {}
    void createMessage() override {}
    void setHtmlBodyFormat() override {}
    void openEditor() override {}
    void addRecipient(const QString& address) override { m_mail->recipient = address; }
    void setSubject(const QString& subject) override { m_mail->subject = subject; }
    QString htmlBody() const override { return m_mail->body; }
    void setHtmlBody(const QString& html) override { m_mail->body = html; }
    // The file is read at attach time, so the record keeps the photo as it was then, even if the
    // file is later overwritten or removed.
    void addAttachment(const QString& path) override { m_mail->attachments << readFile(path); }
    void display() override { m_mail->displayed = true; }

private:
    SentMail* m_mail;
};

// Copies the realizado bar set of the chart panel, one value per day bar, from oldest to today.
QList<qint32> chartValues(const TFGestaoRondas* w)
{
    QList<qint32> values;
    for (int i = 0; i < w->PainelGrafCtrl->realizado->count(); ++i)
        values << qint32(w->PainelGrafCtrl->realizado->at(i));
    return values;
}

} // namespace

class TestMonitoringMail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Clears the fixed clock so the next test does not inherit it.
    void cleanup() { SessionFixture::setClock({}); }
    void chartFromTheCheckBox();
    void chartErrorKeepsPoints();
    void mailOfTheCurrentRead();
    void mailWithoutProblem();
    void photoViewerExportsTheStoredPhoto();

private:
    QTemporaryDir m_temp;
};

void TestMonitoringMail::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // TEMP is set before InitProgramFolders so that TempFolder() resolves inside this temporary
    // directory; the mail photo checked later is written there.
    qputenv("TEMP", m_temp.path().toUtf8());
    InitProgramFolders();
}

void TestMonitoringMail::init()
{
    Dialogs::setTestMode(true);
    Dialogs::resetForTest();
    // Fixes "now" at 10:00 on kToday, so the chart's seven days end on that Wednesday.
    SessionFixture::setClock([] { return at(kToday, 10, 0); });
}

void TestMonitoringMail::chartFromTheCheckBox()
{
    MonitoringSite site;
    const int point = site.point(QStringLiteral("Entrada"));
    const int round = site.round(QStringLiteral("Noite"));
    // Six days before Wednesday is Thursday, the first bar.
    site.read(point, round, at(kToday.addDays(-6), 0, 0));
    site.read(point, round, at(kToday, 9, 0), 0);
    site.read(point, round, at(kToday, 9, 30), 4);
    // After the day's end, and another installation: on no bar.
    site.read(point, round, at(kToday.addDays(-1), 23, 59, 59, 500));
    site.read(point, round, at(kToday, 9, 0), 0, {}, {}, 0, MonitoringSite::kOtherInst);
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    QVERIFY(w->PainelGrafCtrl->isHidden());
    QVERIFY(!w->CBGrafControlo->isChecked());

    // Checking the box shows the panel and builds the chart from the database; unchecking it hides
    // the panel again.
    w->CBGrafControlo->click();
    QVERIFY(!w->PainelGrafCtrl->isHidden());
    QCOMPARE(w->PainelGrafCtrl->axisX->categories(),
             (QStringList{QStringLiteral("Qui"), QStringLiteral("Sex"), QStringLiteral("Sab"),
                          QStringLiteral("Dom"), QStringLiteral("Seg"), QStringLiteral("Ter"),
                          QStringLiteral("Qua")}));
    // Thursday gets the read from six days back and Wednesday gets both of today's reads, 2 in
    // all, even though one has code 4. Tuesday's 23:59:59.500 read and the other installation's
    // read are counted nowhere.
    QCOMPARE(chartValues(w), (QList<qint32>{1, 0, 0, 0, 0, 0, 2}));

    w->CBGrafControlo->click();
    QVERIFY(w->PainelGrafCtrl->isHidden());
    QVERIFY(Dialogs::shown().isEmpty());
}

void TestMonitoringMail::chartErrorKeepsPoints()
{
    MonitoringSite site;
    site.read(site.point(QStringLiteral("Entrada")), site.round(QStringLiteral("Noite")),
              at(kToday, 9, 0));
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    w->CBGrafControlo->click();
    QCOMPARE(chartValues(w).last(), 1);
    w->CBGrafControlo->click();

    // Renaming the table makes the chart's query fail the next time the box is checked.
    site.db().exec(QStringLiteral("ALTER TABLE RondasHistorial RENAME TO Outra"));
    w->CBGrafControlo->click();
    // The error box, and the panel still up with the chart it had.
    QVERIFY(!Dialogs::lastShown(Dialogs::Kind::Error).isEmpty());
    QVERIFY(!w->PainelGrafCtrl->isHidden());
    // Still the chart from the first check: one read on today's bar.
    QCOMPARE(chartValues(w), (QList<qint32>{0, 0, 0, 0, 0, 0, 1}));
}

void TestMonitoringMail::mailOfTheCurrentRead()
{
    MonitoringSite site;
    const int porta =
        site.state(QStringLiteral("Porta aberta"), QStringLiteral("seguranca@sede.pt"));
    const int luz = site.state(QStringLiteral("Luz fundida"));
    const int point = site.point(QStringLiteral("Entrada"));
    const int round = site.round(QStringLiteral("Noite"));
    const QByteArray photo = jpegBytes(64, 48);
    site.read(point, round, at(kToday, 8, 0), porta, photo, QStringLiteral("Porta forçada"));
    site.read(point, round, at(kToday, 9, 0), luz, {}, QStringLiteral("Sem foto"));
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    QList<SentMail> sent;
    // Reserving room keeps append from reallocating, so the pointer each composer holds to
    // sent.last() stays valid when the second mail is added.
    sent.reserve(4);
    // The window calls the factory once per mail, and each composer writes into its own new entry.
    w->mailComposerFactory = [&] {
        sent.append(SentMail{});
        return std::make_unique<RecordingComposer>(&sent.last());
    };
    QCOMPARE(w->MSHIST->recordCount(), 2);

    // The remark as edited on screen, the state's address and text, the photo.
    w->MSHIST->first();
    // The mail takes the remark as edited on screen, not the stored Obs, and escapes the "&".
    w->EdObs->setText(QStringLiteral("Porta forçada & aberta"));
    w->BtEnvEmail->click();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].recipient, QStringLiteral("seguranca@sede.pt"));
    QCOMPARE(sent[0].subject, QStringLiteral("Porta aberta"));
    QVERIFY(sent[0].body.contains(QStringLiteral(">Porta forçada &amp; aberta</p>")));
    QCOMPARE(sent[0].attachments, QList<QByteArray>{photo});
    QVERIFY(sent[0].displayed);
    // The photo is also written into the temp folder under this fixed name.
    QCOMPARE(readFile(QDir(TempFolder()).filePath(QStringLiteral("FotoRondasEmail.jpg"))), photo);

    // The next read has no photo: no attachment, not the one before.
    w->MSHIST->next();
    w->BtEnvEmail->click();
    QCOMPARE(sent.size(), 2);
    // The second state has no address, so the recipient is a placeholder under the .invalid
    // domain.
    QVERIFY(sent[1].recipient.endsWith(QStringLiteral(".invalid")));
    QCOMPARE(sent[1].subject, QStringLiteral("Luz fundida"));
    QVERIFY(sent[1].attachments.isEmpty());
    QVERIFY(w->BtEnvEmail->isEnabled());
    QVERIFY(Dialogs::shown().isEmpty());
}

void TestMonitoringMail::mailWithoutProblem()
{
    MonitoringSite site;
    site.read(site.point(QStringLiteral("Entrada")), site.round(QStringLiteral("Noite")),
              at(kToday, 8, 0), 0, jpegBytes(20, 20), QStringLiteral("ok"));
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    int made = 0;
    w->mailComposerFactory = [&] {
        ++made;
        return std::unique_ptr<MailComposer>();
    };
    // With one record listed after this, the read with code 0 is still shown, so the button
    // reaches the no-problem message.
    w->CBTpProblemas->setCurrentIndex(0);
    QCOMPARE(w->MSHIST->recordCount(), 1);
    w->BtEnvEmail->click();
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{
                 {Dialogs::Kind::Message, QStringLiteral("Não tem problema associado!")}}));
    // With code 0, no composer is ever asked for.
    QCOMPARE(made, 0);
}

void TestMonitoringMail::photoViewerExportsTheStoredPhoto()
{
    MonitoringSite site;
    const int state = site.state(QStringLiteral("Porta aberta"));
    const QByteArray photo = jpegBytes(800, 600);
    site.read(site.point(QStringLiteral("Entrada")), site.round(QStringLiteral("Noite")),
              at(kToday, 8, 0), state, photo);
    TFGestaoRondas* w = site.open();
    QVERIFY(w);
    // The current read has a photo, so the photo control is visible.
    QVERIFY(w->FotoCtrl->isVisibleTo(w));

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("exportada.jpg"));
    QString installation;
    bool exported = false;
    // The double click opens a modal viewer and blocks until it closes; this zero timer runs
    // inside that modal loop, exports the photo and cancels the viewer.
    QTimer::singleShot(0, [&] {
        auto* viewer = qobject_cast<TFVisualizarImg*>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        installation = viewer->LbInstalacao->text();
        // In test mode, the queued name answers the save dialog that the export button opens.
        Dialogs::queueFileName(target);
        viewer->BtExportarFotografia->click();
        exported = true;
        viewer->BtPainelCancelar->click();
    });
    // If the viewer is not found, this closes any modal window after 5 s so the double click
    // returns and the test fails instead of hanging.
    QTimer::singleShot(5000, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    QTest::mouseDClick(w->FotoCtrl, Qt::LeftButton);
    QVERIFY(exported);
    QCOMPARE(installation, QStringLiteral("Sede Norte"));
    // The stored bytes, not the scaled picture of either window.
    QCOMPARE(readFile(target), photo);
    // The cancel button closed the viewer, so no modal window is left.
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestMonitoringMail)
#include "tst_monitoringmail.moc"
