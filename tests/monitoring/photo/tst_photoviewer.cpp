// The photo viewer: the proposed name, the overwrite question, the files it
// refuses to touch, and the exported file being the stored photo itself.
#include "TestDatabase.h"
#include "TestSupport.h"

#include "db/Connection.h"
#include "db/Dataset.h"
#include "monitoring/photo/TFVisualizarImg.h"
#include "session/Session.h"
#include "widgets/dialogs/Dialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using testsupport::jpeg;
using testsupport::readFile;

// Puts a file at the target before the export, so that existingFile can tell whether the viewer
// replaced it or left it alone.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A photo with a comment segment after the picture data, so that any
// re-encoding would show.
QByteArray photoWithComment()
{
    // The explicit length of 10 is needed because the literal holds a zero byte as its third byte,
    // which would otherwise end the array after two bytes; 4 marker and length bytes plus the 6
    // letters make 10.
    return jpeg(QSize(120, 90)) + QByteArray("\xFF\xFE\x00\x08rondas", 10);
}

// The photo as the reader side stores it, read back through the client's
// query layer.
QByteArray storeAndReadBack(TestDatabase& db, const QByteArray& photo)
{
    // Stores the photo in a history row of installation 1 with a fixed read time, then reads the
    // row back through a Dataset, as the monitoring window does, so exportsTheStoredBytes covers
    // the round trip through each back end.
    db.insert(QStringLiteral("RondasHistorial"),
              {{QStringLiteral("ApIdInstalacao"), 1},
               {QStringLiteral("DataPontoLido"), QDateTime(QDate(2014, 3, 5), QTime(9, 7, 3))},
               {QStringLiteral("FotoCtrl"), photo}});
    auto connection = db.connect();
    Dataset MSHIST(connection.get());
    MSHIST.setSql({QStringLiteral("Select * from RondasHistorial")});
    MSHIST.open();
    return MSHIST.asBlob(QStringLiteral("FotoCtrl"));
}

// Both texts are compared word for word with what Dialogs records, so any change to the viewer's
// wording has to be made here as well.
const QString kQuestion = QStringLiteral("Apagar ficheiro existente ?");
const QString kCannotDelete =
    QStringLiteral("Ficheiro não pode ser apagado. Verifique atributos ou se está aberto...");

} // namespace

class TestPhotoViewer : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test, so each one starts with Dialogs in test mode and with nothing queued
    // or recorded by the previous test.
    void init()
    {
        Dialogs::setTestMode(true);
        Dialogs::resetForTest();
    }
    void proposedName_data();
    void proposedName();
    void exportsTheStoredBytes_data();
    void exportsTheStoredBytes();
    void existingFile_data();
    void existingFile();
    void fileThatCannotBeDeleted();
    void cancelledPicker();
    void noPictureDoesNothing();
    void writeErrorIsReported();
    void pictureFitsTheFrame_data();
    void pictureFitsTheFrame();
    void modalViewerCloses_data();
    void modalViewerCloses();

private:
    // The viewer needs no main window: a session of its own.
    Session m_session;
};

void TestPhotoViewer::proposedName_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("name");
    // The name is "Foto_", then day, month, four-digit year, hours, minutes and seconds, each
    // zero-padded: 5 March 2014 09:07:03 gives 05032014090703.
    QTest::newRow("5 March 2014") << QDateTime(QDate(2014, 3, 5), QTime(9, 7, 3))
                                  << QStringLiteral("Foto_05032014090703.jpg");
    // 24-hour clock, four-digit year.
    QTest::newRow("evening") << QDateTime(QDate(2014, 12, 31), QTime(23, 59, 59))
                             << QStringLiteral("Foto_31122014235959.jpg");
    // Year 999 is padded to 0999 and midnight gives 000000, so the name keeps its 14 digits
    // whatever the date.
    QTest::newRow("midnight") << QDateTime(QDate(999, 1, 2), QTime(0, 0, 0))
                              << QStringLiteral("Foto_02010999000000.jpg");
}

void TestPhotoViewer::proposedName()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, name);
    // proposedFileName is called on the class, so this check needs no viewer and no session.
    QCOMPARE(TFVisualizarImg::proposedFileName(when), name);
}

void TestPhotoViewer::exportsTheStoredBytes_data()
{
    QTest::addColumn<QString>("backendName");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("pg");
}

void TestPhotoViewer::exportsTheStoredBytes()
{
    QFETCH(QString, backendName);
    auto db = TestDatabase::create(backendName);
    // create gives nothing when the back end cannot be reached; the skip message assumes that is
    // the PostgreSQL row.
    if (!db)
        QSKIP("no PostgreSQL test server");
    const QByteArray photo = photoWithComment();
    const QByteArray stored = storeAndReadBack(*db, photo);
    // First proves that storage kept every byte, trailing segment included, so a mismatch further
    // down can only come from the export.
    QCOMPARE(stored, photo);
    QTemporaryDir dir;
    TFVisualizarImg viewer(m_session);
    QVERIFY(viewer.loadPhoto(stored));
    // The queued name has no suffix; the picker adds ".jpg", which is why the file is then read
    // back as exportada.jpg.
    Dialogs::queueFileName(dir.filePath(QStringLiteral("exportada")));
    viewer.BtExportarFotografia->click();
    // The picker's default suffix; no question for a new file.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("exportada.jpg"))), photo);
    // The save picker is the only dialog recorded: a successful write to a new name shows no
    // message at all.
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().kind, Dialogs::Kind::SaveFile);
}

void TestPhotoViewer::existingFile_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    // The row names give the meaning of the queued codes: 6 for the Sim answer, 2 for the Não
    // answer.
    QTest::newRow("Sim") << 6 << true;
    QTest::newRow("Não") << 2 << false;
}

void TestPhotoViewer::existingFile()
{
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Foto_05032014090703.jpg"));
    const QByteArray old("ficheiro antigo");
    writeFile(target, old);
    const QByteArray photo = jpeg(QSize(40, 30));
    TFVisualizarImg viewer(m_session);
    QVERIFY(viewer.loadPhoto(photo));
    Dialogs::queueFileName(target);
    Dialogs::queueAnswer(answer);
    viewer.BtExportarFotografia->click();
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::SimNao), kQuestion);
    // With Sim the old bytes are replaced by the photo; with Não the old content stays, and in
    // neither case is an error shown.
    QCOMPARE(readFile(target), replaced ? photo : old);
    QVERIFY(Dialogs::lastShown(Dialogs::Kind::Error).isNull());
}

void TestPhotoViewer::fileThatCannotBeDeleted()
{
    // A folder where the file should be: not deletable as a file, even by root.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("foto.jpg"));
    // Creating foto.jpg/dentro makes foto.jpg a non-empty directory, so removing it as a file
    // fails whatever the permissions.
    QVERIFY(QDir().mkpath(target + QStringLiteral("/dentro")));
    TFVisualizarImg viewer(m_session);
    QVERIFY(viewer.loadPhoto(jpeg(QSize(40, 30))));
    Dialogs::queueFileName(target);
    Dialogs::queueAnswer(6);
    viewer.BtExportarFotografia->click();
    // The picker's own text is taken from the recorded list itself, so only the kinds and order
    // are pinned: picker, the overwrite question (answered Sim), then the message that the file
    // cannot be deleted.
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{{Dialogs::Kind::SaveFile, Dialogs::shown().first().text},
                                    {Dialogs::Kind::SimNao, kQuestion},
                                    {Dialogs::Kind::Message, kCannotDelete}}));
    // The directory and its content are left as they were.
    QVERIFY(QFileInfo(target + QStringLiteral("/dentro")).isDir());
}

void TestPhotoViewer::cancelledPicker()
{
    TFVisualizarImg viewer(m_session);
    QVERIFY(viewer.loadPhoto(jpeg(QSize(40, 30))));
    // An empty name is what the picker gives when cancelled: the export then stops with nothing
    // written and no further dialog.
    Dialogs::queueFileName(QString());
    viewer.BtExportarFotografia->click();
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().kind, Dialogs::Kind::SaveFile);
}

void TestPhotoViewer::noPictureDoesNothing()
{
    TFVisualizarImg viewer(m_session);
    // Bytes that are not a picture are refused and leave the viewer with no picture, so the export
    // button must not even open the picker.
    QVERIFY(!viewer.loadPhoto(QByteArray("isto não é uma fotografia")));
    QVERIFY(!viewer.hasPicture());
    viewer.BtExportarFotografia->click();
    QVERIFY(Dialogs::shown().isEmpty());
}

void TestPhotoViewer::writeErrorIsReported()
{
    QTemporaryDir dir;
    TFVisualizarImg viewer(m_session);
    QVERIFY(viewer.loadPhoto(jpeg(QSize(40, 30))));
    // The folder nao-existe is never created, so the write fails; the error must name the target
    // and no file may be left behind.
    const QString target = dir.filePath(QStringLiteral("nao-existe/foto.jpg"));
    Dialogs::queueFileName(target);
    viewer.BtExportarFotografia->click();
    QVERIFY(Dialogs::lastShown(Dialogs::Kind::Error).contains(target));
    QVERIFY(!QFile::exists(target));
}

void TestPhotoViewer::pictureFitsTheFrame_data()
{
    QTest::addColumn<QSize>("photo");
    QTest::addColumn<QSize>("shown");
    // The frame is 392 by 403 and a larger picture is scaled to fit keeping its proportions:
    // 800x600 times 392/800 = 0.49 gives 392x294; 300x900 times 403/900 gives 134.3, shown as
    // 134x403.
    QTest::newRow("larger, landscape") << QSize(800, 600) << QSize(392, 294);
    QTest::newRow("larger, portrait") << QSize(300, 900) << QSize(134, 403);
    // A picture smaller than the frame is not enlarged.
    QTest::newRow("smaller keeps its size") << QSize(100, 80) << QSize(100, 80);
}

void TestPhotoViewer::pictureFitsTheFrame()
{
    QFETCH(QSize, photo);
    QFETCH(QSize, shown);
    TFVisualizarImg viewer(m_session);
    QVERIFY(viewer.loadPhoto(jpeg(photo)));
    QCOMPARE(viewer.FotoGuardar->pixmap().size(), shown);
    // The label and the viewer keep the same fixed sizes whatever the picture's size.
    QCOMPARE(viewer.FotoGuardar->size(), QSize(392, 403));
    QCOMPARE(viewer.size(), QSize(475, 528));
}

void TestPhotoViewer::modalViewerCloses_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Cancelar/fechar") << QStringLiteral("BtPainelCancelar");
    QTest::newRow("close icon") << QStringLiteral("BtFechar");
}

void TestPhotoViewer::modalViewerCloses()
{
    QFETCH(QString, button);
    QWidget owner;
    owner.show();
    bool hadPicture = false;
    bool clicked = false;
    // showPhoto runs its own modal loop and only returns when the viewer closes, so the check runs
    // from a timer fired inside that loop: it finds the viewer as the active modal widget, notes
    // whether its picture was set, then clicks the button named by the row.
    QTimer::singleShot(0, [&] {
        auto* viewer = qobject_cast<TFVisualizarImg*>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        hadPicture = !viewer->FotoGuardar->pixmap().isNull();
        if (auto* b = viewer->findChild<QAbstractButton*>(button)) {
            b->click();
            clicked = true;
        }
    });
    // Nothing may hang: close whatever is still open after a while.
    QTimer::singleShot(5000, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    TFVisualizarImg::showPhoto(m_session, &owner, jpeg(QSize(60, 40)));
    // clicked proves the named button exists; no modal widget left afterwards proves that its
    // click closed the viewer.
    QVERIFY(clicked);
    QVERIFY(hadPicture);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestPhotoViewer)
#include "tst_photoviewer.moc"
