// A client started with no configuration makes the demo database, with the progress
// window, and leaves nothing half made behind when that is cancelled or fails.
#include "app/DemoDatabase.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/TFJanelaCancelarProcesso.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

demo::Options smallDemo()
{
    demo::Options options;
    options.reads = 400; // several batches, so the progress window is asked more than once
    options.days = 3;
    options.maxPhotos = 4;
    return options;
}

int readCount(const QString& file)
{
    int count = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(QStringLiteral("Select count(*) from RondasHistorial"), db);
            if (q.next())
                count = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return count;
}

} // namespace

class TestFirstRun : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Dialogs::setTestMode(true);
        Dialogs::resetForTest();
    }
    void createsTheDemoInAFolderThatIsNotThereYet();
    void keepsAnExistingFile();
    void cancelLeavesNothing();
    void failureIsShownAndLeavesNothing();

private:
    QTemporaryDir m_dir;
};

// The user's data folder does not exist on a fresh account.
void TestFirstRun::createsTheDemoInAFolderThatIsNotThereYet()
{
    const QString folder = m_dir.filePath(QStringLiteral("novo/share/rondas"));
    const QString file = folder + QStringLiteral("/RondasDemo.sqlite");
    QVERIFY(ensureDemoDatabase(file, smallDemo()));
    QCOMPARE(readCount(file), 400);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("RondasDemo.sqlite")});
    QVERIFY(Dialogs::shown().isEmpty());
}

// A database already there is the user's: never rebuilt, even when it is not a demo.
void TestFirstRun::keepsAnExistingFile()
{
    const QString file = m_dir.filePath(QStringLiteral("existente.sqlite"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("dados do utilizador");
    }
    QVERIFY(ensureDemoDatabase(file, smallDemo()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("dados do utilizador"));
}

// Cancelling midway must not leave a partial database that the next start would take
// as complete, nor the file it was built in.
void TestFirstRun::cancelLeavesNothing()
{
    const QString folder = m_dir.filePath(QStringLiteral("cancelado"));
    const QString file = folder + QStringLiteral("/RondasDemo.sqlite");
    bool clicked = false;
    QTimer::singleShot(0, this, [&clicked] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<TFJanelaCancelarProcesso*>(w);
                window && w->isVisible()) {
                QTest::mouseClick(window->BtCancelarProcesso, Qt::LeftButton);
                clicked = true;
            }
        }
    });
    QVERIFY(!ensureDemoDatabase(file, smallDemo()));
    QVERIFY(clicked);
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(Dialogs::shown().isEmpty());
}

// A folder that cannot be made (a file stands in its place) is reported with the path.
void TestFirstRun::failureIsShownAndLeavesNothing()
{
    const QString blocker = m_dir.filePath(QStringLiteral("ficheiro"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString file = blocker + QStringLiteral("/rondas/RondasDemo.sqlite");
    QVERIFY(!ensureDemoDatabase(file, smallDemo()));
    const QString error = Dialogs::lastShown(Dialogs::Kind::Error);
    QVERIFY2(error.contains(file), qPrintable(error));
    QVERIFY(QFileInfo(blocker).isFile());
}

QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
