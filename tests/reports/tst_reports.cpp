// Report runs with their windows: the save dialog, the progress window and its cancel
// button, the save that leaves an existing file alone until the new one is complete,
// the error box for bad templates and targets, and the file opened afterwards by a
// recording script standing in for the spreadsheet program.
#include "MonitoringSite.h"
#include "ReportTestUtil.h"
#include "SessionFixture.h"
#include "ShellFixture.h"

#include "app/TFMain.h"
#include "common/Clock.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "monitoring/TFGestaoRondas.h"
#include "reports/ReportExports.h"
#include "reports/ReportFiles.h"
#include "reports/TFGestaoRelatorios.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/dialogs/TFJanelaCancelarProcesso.h"
#include "widgets/shell/ShellOpenFile.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

#include <sys/resource.h>

using namespace reporttest;

namespace {

QList<TFJanelaCancelarProcesso*> progressWindows()
{
    QList<TFJanelaCancelarProcesso*> out;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = qobject_cast<TFJanelaCancelarProcesso*>(widget))
            out << window;
    return out;
}

QStringList lines(const QString& path)
{
    return QString::fromUtf8(fileBytes(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void runZip(const QString& path)
{
    // A sound zip that holds no workbook.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w') as z: "
                                 "z.writestr('leia-me.txt','nada')"),
                  path});
    QVERIFY(python.waitForFinished(30000) && python.exitCode() == 0);
}

} // namespace

class TestReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void defaultReportPath();
    void cancelledSaveDialogDoesNothing();
    void existingFileIsReplacedAndOpened();
    void badInputKeepsTheExistingFile_data();
    void badInputKeepsTheExistingFile();
    void failureMidwayKeepsTheExistingFile_data();
    void failureMidwayKeepsTheExistingFile();
    void emptyHistoryIsRefused();
    void cancelledFillIsSavedAndOpened();
    void weeklyAnalysisFromTheMenu();
    void weeklyAnalysisWithoutStatesDoesNothing();
    void readPointsFromTheMonitoringWindow();
    void validationNamesTheValidatedRound();
    void validationBeforeAnyValidationNamesTheCurrentRound();

private:
    QString opened() const { return m_dir.filePath(QStringLiteral("opened")); }
    QString templates() const { return m_dir.filePath(QStringLiteral("Relatorios")); }
    reports::ValidationExport oneRow() const
    {
        return {QStringLiteral("Instalação"), QStringLiteral("Ronda"), {reports::ValidationRow{}}};
    }

    QTemporaryDir m_dir;
    QWidget m_window;
    Clock m_clock;
};

void TestReports::initTestCase()
{
    Dialogs::setTestMode(true);
    // The spreadsheet program: a script that notes every file it is given.
    const QString program = m_dir.filePath(QStringLiteral("planilha"));
    writeFile(program,
              "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + opened().toUtf8() + "'\n");
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setSpreadsheetProgramForTest(program);
}

void TestReports::init()
{
    Dialogs::resetForTest();
    copyTemplates(templates());
    reports::setReportTemplateFolderForTest(templates());
    QFile::remove(opened());
}

void TestReports::cleanup()
{
    Dialogs::resetForTest();
    SessionFixture::setClock({});
    // A run that failed must not leave its progress window behind.
    QCOMPARE(progressWindows().size(), 0);
}

void TestReports::cleanupTestCase()
{
    setSpreadsheetProgramForTest({});
    reports::setReportTemplateFolderForTest({});
}

// Catches a proposed name with the wrong timestamp layout or extension.
void TestReports::defaultReportPath()
{
    QCOMPARE(reports::defaultReportPath(QStringLiteral("/relatorios/"),
                                        QStringLiteral("PntsRonda_"),
                                        QDateTime(QDate(2014, 10, 21), QTime(7, 2, 4))),
             QStringLiteral("/relatorios/PntsRonda_21102014070204.xlsx"));
    QVERIFY(reports::defaultReportFolder().endsWith(QLatin1Char('/')));
}

// Catches work done after the user cancelled the save dialog.
void TestReports::cancelledSaveDialogDoesNothing()
{
    guarded(&m_window, [&] { reports::exportValidation(&m_window, m_clock, oneRow()); });
    QCOMPARE(Dialogs::shown().size(), 1);
    QCOMPARE(Dialogs::shown().first().kind, Dialogs::Kind::SaveFile);
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files), QStringList());
    QTest::qWait(50);
    QVERIFY(!QFile::exists(opened()));
}

// Catches a question before replacing, a temporary file left beside the report, and
// the report not handed to the spreadsheet program.
void TestReports::existingFileIsReplacedAndOpened()
{
    const QString target =
        writeFile(m_dir.filePath(QStringLiteral("relatório existente.xlsx")), "antigo");
    Dialogs::queueFileName(target);
    guarded(&m_window, [&] { reports::exportValidation(&m_window, m_clock, oneRow()); });
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    QCOMPARE(problems(target), QStringList());
    QCOMPARE(
        QDir(m_dir.path()).entryList({QStringLiteral(".relatório*")}, QDir::Files | QDir::Hidden),
        QStringList());
    QTRY_COMPARE(lines(opened()), QStringList{target});
    QCOMPARE(readBack(target).text(47, 1), QStringLiteral("Ronda"));
}

// Catches a crash, a silent failure, a file opened after a failure, and the loss of the
// file the user already had at the chosen path.
void TestReports::badInputKeepsTheExistingFile_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("message"); // part of the message shown
    QTest::newRow("missing template") << QStringLiteral("missing") << QStringLiteral("não existe");
    QTest::newRow("template is not a workbook")
        << QStringLiteral("text") << QStringLiteral("não é um livro Excel");
    QTest::newRow("corrupt zip") << QStringLiteral("corrupt")
                                 << QStringLiteral("RondasValidacao.xlsx");
    QTest::newRow("zip without a workbook")
        << QStringLiteral("zip") << QStringLiteral("não é um livro Excel");
    QTest::newRow("temporary file blocked")
        << QStringLiteral("blocked") << QStringLiteral("Não foi possível gravar");
    QTest::newRow("target is a folder")
        << QStringLiteral("folder") << QStringLiteral("é uma pasta");
    QTest::newRow("target in /proc")
        << QStringLiteral("proc") << QStringLiteral("Não foi possível gravar");
}

void TestReports::badInputKeepsTheExistingFile()
{
    QFETCH(QString, problem);
    QFETCH(QString, message);
    const QString templateFile = templates() + QStringLiteral("/RondasValidacao.xlsx");
    QString target =
        writeFile(m_dir.filePath(QStringLiteral("mantido.xlsx")), "o ficheiro do utilizador");
    const QByteArray before = fileBytes(target);
    QTemporaryDir scratch;
    if (problem == u"missing") {
        QVERIFY(QFile::remove(templateFile));
    } else if (problem == u"text") {
        writeFile(templateFile, "isto não é um livro");
    } else if (problem == u"corrupt") {
        QByteArray bytes = fileBytes(templateFile);
        for (qsizetype i = bytes.size() / 3; i < bytes.size() * 2 / 3; ++i)
            bytes[i] = char(bytes[i] ^ 0x5a);
        writeFile(templateFile, bytes);
    } else if (problem == u"zip") {
        runZip(templateFile);
    } else if (problem == u"blocked") {
        // Root writes anywhere; a name that leaves no room for the temporary file's
        // suffix stops the save before the target is touched.
        target = writeFile(m_dir.filePath(QString(250, u'm') + QStringLiteral(".xlsx")),
                           "o ficheiro do utilizador");
    } else if (problem == u"folder") {
        target = scratch.filePath(QStringLiteral("pasta.xlsx"));
        QVERIFY(QDir().mkpath(target));
    } else if (problem == u"proc") {
        target = QStringLiteral("/proc/rondas-relatorio.xlsx");
    }
    Dialogs::queueFileName(target);
    guarded(&m_window, [&] { reports::exportValidation(&m_window, m_clock, oneRow()); });

    const QString shown = Dialogs::lastShown(Dialogs::Kind::Error);
    QVERIFY2(shown.contains(message), qPrintable(shown));
    if (problem != u"folder" && problem != u"proc")
        QCOMPARE(fileBytes(target), before);
    if (problem == u"folder")
        QVERIFY(QFileInfo(target).isDir());
    // No partial file of any name beside the target, and the message names the target.
    const QFileInfo info(target);
    QCOMPARE(QDir(info.absolutePath())
                 .entryList({QLatin1Char('.') + info.fileName() + QLatin1Char('*')},
                            QDir::Files | QDir::Hidden),
             QStringList());
    QVERIFY(!shown.contains(QStringLiteral(".tmp")));
    QTest::qWait(50);
    QVERIFY(!QFile::exists(opened()));
    if (problem == u"blocked")
        QFile::remove(target);
}

// A long export that fails after thousands of rows have been written out: a text that no
// cell can hold, or the disk refusing more bytes halfway through the file (a file size
// limit, as a full disk does). Catches rows streamed to the target before the workbook is
// complete, a partial file left behind, and a failure reported as success.
void TestReports::failureMidwayKeepsTheExistingFile_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("message");
    QTest::newRow("text too long for a cell")
        << QStringLiteral("text") << QStringLiteral("mais de 32767 caracteres");
    QTest::newRow("disk refuses more bytes")
        << QStringLiteral("disk") << QStringLiteral("Não foi possível gravar");
}

void TestReports::failureMidwayKeepsTheExistingFile()
{
    QFETCH(QString, problem);
    QFETCH(QString, message);
    const QString target =
        writeFile(m_dir.filePath(QStringLiteral("anterior.xlsx")), "o ficheiro do utilizador");
    const QByteArray before = fileBytes(target);
    reports::ValidationExport result = oneRow();
    result.rows.clear();
    for (int i = 0; i < 6000; ++i)
        result.rows.append({QStringLiteral("21.10.14 08:%1:00").arg(i % 60, 2, 10, QChar(u'0')),
                            QStringLiteral("Ponto %1").arg(i), QStringLiteral("aviso %1").arg(i),
                            QStringLiteral("2")});
    if (problem == u"text")
        result.rows[4000].warning = QString(32768, u'x');

    // Bytes past the limit fail with EFBIG instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &oldLimit) == 0);
    const auto restore = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldHandler);
    });
    if (problem == u"disk") {
        const rlimit small{20000, oldLimit.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    }
    Dialogs::queueFileName(target);
    guarded(&m_window, [&] { reports::exportValidation(&m_window, m_clock, result); });
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);

    const QString shown = Dialogs::lastShown(Dialogs::Kind::Error);
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QCOMPARE(fileBytes(target), before);
    const QFileInfo info(target);
    QCOMPARE(QDir(info.absolutePath())
                 .entryList({QLatin1Char('.') + info.fileName() + QLatin1Char('*')},
                            QDir::Files | QDir::Hidden),
             QStringList());
    QTest::qWait(50);
    QVERIFY(!QFile::exists(opened()));
}

// Catches an export of an empty list that still asks for a file name.
void TestReports::emptyHistoryIsRefused()
{
    auto db = TestDatabase::sqlite();
    auto connection = db->connect();
    Dataset history(connection.get());
    history.setSql({QStringLiteral("Select * from RondasHistorial")});
    history.open();
    guarded(&m_window,
            [&] { reports::exportReadPoints(&m_window, m_clock, QStringLiteral("X"), history); });
    QCOMPARE(Dialogs::shown(),
             (QList<Dialogs::Shown>{
                 {Dialogs::Kind::Ok, QStringLiteral("Não tem registos para reportar...")}}));
}

// Catches a cancel that throws the work away or leaves it unopened: the reads written
// before the cancel are saved, the pattern row is gone, and the file is opened.
void TestReports::cancelledFillIsSavedAndOpened()
{
    auto db = TestDatabase::sqlite();
    for (int i = 0; i < 6; ++i)
        db->insert(QStringLiteral("RondasHistorial"),
                   {{QStringLiteral("ApIdInstalacao"), 1},
                    {QStringLiteral("DataPontoLido"), QDateTime(QDate(2014, 10, 21), QTime(8, i))},
                    {QStringLiteral("CodigoErro"), 0}});
    auto connection = db->connect();
    Dataset history(connection.get());
    history.setSql(
        {QStringLiteral("Select IdRegRdHist, DataPontoLido, '' as DescLocal, 'OK' as AuxProblema "),
         QStringLiteral("from RondasHistorial Order By DataPontoLido")});
    history.open();

    const QString target = m_dir.filePath(QStringLiteral("cancelado.xlsx"));
    Dialogs::queueFileName(target);
    // The first progress step lets events run: the cancel button is pressed then.
    bool pressed = false;
    QTimer::singleShot(0, this, [&pressed] {
        const auto windows = progressWindows();
        if (windows.size() == 1 && windows.first()->isVisible()) {
            windows.first()->BtCancelarProcesso->click();
            pressed = true;
        }
    });
    guarded(&m_window,
            [&] { reports::exportReadPoints(&m_window, m_clock, QStringLiteral("X"), history); });
    QVERIFY(pressed);
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    QCOMPARE(problems(target), QStringList());
    const Sheet saved = readBack(target);
    QCOMPARE(saved.text(6, 1), QStringLiteral("21.10.2014 08:00:00"));
    QCOMPARE(saved.text(7, 1), QStringLiteral("Fim da lista de pontos lidos"));
    QCOMPARE(saved.maxRow(), 7);
    QTRY_COMPARE(lines(opened()), QStringList{target});
}

namespace {

// A main window on a group of one installation, signed in.
struct Shell
{
    Shell()
    {
        auto db = TestDatabase::sqlite();
        ShellFixture::seedGroup(*db, {QStringLiteral("Armazém da Maia")});
        fixture = std::make_unique<ShellFixture>(std::move(db),
                                                 SessionScope{SessionScope::Kind::Group, 1});
        fixture->start();
        fixture->signIn(1, true);
    }
    TestDatabase& db() { return fixture->db(); }
    TFGestaoRelatorios* openReports()
    {
        fixture->main().BotaoMenuPressionado(7);
        const QList<QWidget*> windows = fixture->main().childWindows();
        return windows.isEmpty() ? nullptr : qobject_cast<TFGestaoRelatorios*>(windows.last());
    }
    std::unique_ptr<ShellFixture> fixture;
};

} // namespace

// Catches the menu not reaching the window, the window not taking the installation or
// its states, and the analysis not counting today's reads, not saving or not opening.
void TestReports::weeklyAnalysisFromTheMenu()
{
    Shell shell;
    const int state =
        shell.db().insert(QStringLiteral("RondasEstado"),
                          {{QStringLiteral("ApIdInstalacao"), 1},
                           {QStringLiteral("Activo"), 1},
                           {QStringLiteral("Avisos"), QStringLiteral("Porta aberta")}});
    const QDate today = QDate::currentDate();
    for (int code : {0, 0, state})
        shell.db().insert(QStringLiteral("RondasHistorial"),
                          {{QStringLiteral("ApIdInstalacao"), 1},
                           {QStringLiteral("DataPontoLido"), QDateTime(today, QTime(0, 0, 1))},
                           {QStringLiteral("CodigoErro"), code}});
    TFGestaoRelatorios* window = shell.openReports();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Relatórios"));
    QCOMPARE(window->LbInstalacao->text(), QStringLiteral("Armazém da Maia"));
    QVERIFY(window->LbGrupo->isVisibleTo(window));
    QCOMPARE(window->cTotalEstados, 1);

    const QString target = m_dir.filePath(QStringLiteral("análise semanal.xlsx"));
    Dialogs::queueFileName(target);
    window->BtAnaliseSemanalEst->click();
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    QCOMPARE(problems(target), QStringList());
    const Sheet saved = readBack(target);
    QCOMPARE(saved.text(8, 1), QStringLiteral("Armazém da Maia"));
    QCOMPARE(saved.text(45, 24), reports::reportDateText(today));
    QCOMPARE(saved.value(55, 30).toInt(), 3);
    QCOMPARE(saved.value(56, 30).toInt(), 2);
    QCOMPARE(saved.value(57, 30).toInt(), 67);
    QCOMPARE(saved.text(100, 1), QStringLiteral("Porta aberta"));
    QCOMPARE(saved.value(100, 31).toInt(), 1);
    QTRY_COMPARE(lines(opened()), QStringList{target});

    window->BtPainelCancelar->click();
    QTRY_VERIFY(shell.fixture->main().childWindows().isEmpty());
}

// Catches a dialog or a file for an installation that has no active warning state.
void TestReports::weeklyAnalysisWithoutStatesDoesNothing()
{
    Shell shell;
    shell.db().insert(QStringLiteral("RondasEstado"),
                      {{QStringLiteral("ApIdInstalacao"), 1},
                       {QStringLiteral("Activo"), 0},
                       {QStringLiteral("Avisos"), QStringLiteral("Inactivo")}});
    TFGestaoRelatorios* window = shell.openReports();
    QVERIFY(window);
    QCOMPARE(window->cTotalEstados, 0);
    Dialogs::queueFileName(m_dir.filePath(QStringLiteral("nunca.xlsx")));
    window->BtAnaliseSemanalEst->click();
    QCOMPARE(Dialogs::shown(), QList<Dialogs::Shown>());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("nunca.xlsx"))));
}

namespace {

const QDate kToday(2014, 10, 21);

QStringList listedDescriptions(const TFGestaoRondas& window)
{
    QStringList out;
    const int field = window.MSHIST->fieldIndex(QStringLiteral("DescLocal"));
    for (int row = 0; row < window.MSHIST->recordCount(); ++row)
        out << window.MSHIST->value(row, field).toString();
    return out;
}

} // namespace

// Catches an export that loses the list's order, or that leaves the list on another
// read (its photo and remark) than the one the user was looking at.
void TestReports::readPointsFromTheMonitoringWindow()
{
    SessionFixture::setClock([] { return QDateTime(kToday, QTime(12, 0)); });
    MonitoringSite site;
    const int state = site.state(QStringLiteral("Porta aberta"));
    const int round = site.round(QStringLiteral("Noite"));
    const QStringList points{QStringLiteral("Entrada"), QStringLiteral("Átrio"),
                             QStringLiteral("Cave")};
    for (int i = 0; i < points.size(); ++i)
        site.read(site.point(points[i]), round, QDateTime(kToday, QTime(8 + i, 0)), state, {},
                  QStringLiteral("nota %1").arg(i));
    TFGestaoRondas* window = site.open();
    QVERIFY(window);
    const QStringList listed = listedDescriptions(*window);
    QCOMPARE(listed.size(), 3);
    window->MSHIST->setRecNo(1);
    const QString remark = window->EdObs->text();
    QVERIFY(!remark.isEmpty());

    const QString target = m_dir.filePath(QStringLiteral("pontos lidos.xlsx"));
    Dialogs::queueFileName(target);
    window->BtExpPrinterPntLidos->click();
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    QCOMPARE(problems(target), QStringList());
    const Sheet saved = readBack(target);
    QCOMPARE(saved.text(1, 1), QStringLiteral("Sede Norte"));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(saved.text(6 + i, 2), listed[i]);
        QCOMPARE(saved.text(6 + i, 3), QStringLiteral("Porta aberta"));
    }
    QCOMPARE(saved.text(9, 1), QStringLiteral("Fim da lista de pontos lidos"));
    // What the list covers, above the column titles: the period it was loaded with and
    // its filters (the window opens on problem reads).
    QCOMPARE(saved.text(3, 2), QStringLiteral("Período:"));
    QCOMPARE(saved.text(3, 3), QStringLiteral("21.10.2014 00:00:00 a 21.10.2014 23:59:59"));
    QCOMPARE(saved.text(4, 2), QStringLiteral("Filtros:"));
    QCOMPARE(saved.text(4, 3), QStringLiteral("problema: <> OK"));
    QCOMPARE(window->MSHIST->recNo(), 1);
    QCOMPARE(window->EdObs->text(), remark);
    QTRY_COMPARE(lines(opened()), QStringList{target});
}

// Catches the result of one round labelled with the name of another: after validating
// "Alfa" the user moves to "Beta" and exports.
void TestReports::validationNamesTheValidatedRound()
{
    SessionFixture::setClock([] { return QDateTime(kToday, QTime(12, 0)); });
    MonitoringSite site;
    const int alfa = site.round(QStringLiteral("Alfa"));
    site.round(QStringLiteral("Beta"));
    const int gate = site.point(QStringLiteral("Portão"));
    const int roof = site.point(QStringLiteral("Terraço"));
    site.entry(alfa, gate);
    site.entry(alfa, roof);
    site.read(gate, alfa, QDateTime(kToday, QTime(10, 0)), 0);
    TFGestaoRondas* window = site.open();
    QVERIFY(window);
    QVERIFY(window->MSQNomeRonda->locate(QStringLiteral("NomeId"), QStringLiteral("Alfa")));
    window->BtValidarRonda->click();
    QVERIFY(window->MSQNomeRonda->locate(QStringLiteral("NomeId"), QStringLiteral("Beta")));

    const QString target = m_dir.filePath(QStringLiteral("validação.xlsx"));
    Dialogs::queueFileName(target);
    window->BtExpPrinterValidacao->click();
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    QCOMPARE(problems(target), QStringList());
    const Sheet saved = readBack(target);
    const Sheet original = readBack(templates() + QStringLiteral("/RondasValidacao.xlsx"));
    QCOMPARE(saved.text(47, 1), QStringLiteral("Alfa"));
    QCOMPARE(saved.text(8, 1), QStringLiteral("Sede Norte"));
    QCOMPARE(saved.text(50, 4), QStringLiteral("21.10.14 10:00:00"));
    QCOMPARE(saved.text(50, 10), QStringLiteral("Portão"));
    QCOMPARE(saved.style(50, 10), original.style(50, 10));
    QCOMPARE(saved.text(51, 4), QStringLiteral("--.--.-- --:--:--"));
    QCOMPARE(saved.text(51, 10), QStringLiteral("Terraço"));
    QCOMPARE(saved.style(51, 10), original.style(49, 10));
    QCOMPARE(saved.text(52, 1), QStringLiteral("Fim da validação"));
    QTRY_COMPARE(lines(opened()), QStringList{target});
}

// Catches an export before any validation that writes the grid's blank row as if it were
// a result; and, once a round without checkpoints is validated, an export without its
// one blank row or without the summary of what was validated.
void TestReports::validationBeforeAnyValidationNamesTheCurrentRound()
{
    SessionFixture::setClock([] { return QDateTime(kToday, QTime(12, 0)); });
    MonitoringSite site;
    site.round(QStringLiteral("Alfa"));
    site.round(QStringLiteral("Beta"));
    TFGestaoRondas* window = site.open();
    QVERIFY(window);
    QVERIFY(window->MSQNomeRonda->locate(QStringLiteral("NomeId"), QStringLiteral("Beta")));

    const QString target = m_dir.filePath(QStringLiteral("sem validação.xlsx"));
    Dialogs::queueFileName(target);
    window->BtExpPrinterValidacao->click();
    QVERIFY(Dialogs::lastShown(Dialogs::Kind::Ok).contains(QStringLiteral("nenhuma validação")));
    QCOMPARE(Dialogs::pendingFileNames(), 1); // no file was asked for
    QVERIFY(!QFile::exists(target));

    window->BtValidarRonda->click();
    window->BtExpPrinterValidacao->click();
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), QString());
    QCOMPARE(problems(target), QStringList());
    const Sheet saved = readBack(target);
    const Sheet original = readBack(templates() + QStringLiteral("/RondasValidacao.xlsx"));
    QCOMPARE(saved.text(47, 1), QStringLiteral("Beta"));
    QCOMPARE(saved.text(50, 4), QString());
    QCOMPARE(saved.style(50, 4), original.style(49, 4));
    QCOMPARE(saved.text(51, 1), QStringLiteral("Fim da validação"));
    QCOMPARE(saved.maxRow(), 51);
    // The summary: labels where the template has them, values as the window shows them.
    QCOMPARE(saved.text(36, 1), QStringLiteral("Período:"));
    QCOMPARE(saved.text(36, 9),
             kToday.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 00:00:00 a ") +
                 kToday.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 23:59:59"));
    QCOMPARE(saved.text(37, 9), window->STHoraIniRonda->text());
    QCOMPARE(saved.text(38, 9), window->STHoraFimRonda->text());
    QCOMPARE(saved.text(39, 9), window->STTempoRonda->text());
    QCOMPARE(saved.value(40, 9).toInt(), 0);
    QCOMPARE(saved.value(41, 9).toInt(), 0);
}

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
