// `rondas report` run as a process on a real demo database: the workbooks
// equal the ones the windows write for the same inputs, and every failure has
// its exit code and message.
#include "FaultInjection.h"
#include "ReportTestUtil.h"
#include "ShellFixture.h"
#include "TestSupport.h"

#include "app/TFMain.h"
#include "db/Dataset.h"
#include "DemoGenerator.h"
#include "monitoring/TFGestaoRondas.h"
#include "reports/ReportFiles.h"
#include "reports/TFGestaoRelatorios.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/shell/ShellOpenFile.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimeZone>
#include <QToolButton>

namespace {

// Result of one run of the command. code stays -1 when the process does not finish within run()'s
// timeout, and no expected code in these tests is -1.
struct Run
{
    int code = -1;
    QString err;
    QString out;
};

// Read once at start-up. The demo data ends at 18:00 on this day, and the reads and validation
// windows are built around it.
const QDate today = QDate::currentDate();

// Joins a date and a time text, e.g. a date with "06:00:00.000" gives "yyyy-MM-dd 06:00:00.000",
// the form --from and --to accept.
QString day(const QDate& d, const char* time)
{
    return d.toString(QStringLiteral("yyyy-MM-dd ")) + QString::fromLatin1(time);
}

// 3000 reads ending today at 18:00, with seed 7 and up to 20 photos. Every fill here starts from
// these options, so the PostgreSQL and SQLite copies are filled alike.
demo::Options demoOptions()
{
    demo::Options o;
    o.reads = 3000;
    o.seed = 7;
    o.end = QDateTime(today, QTime(18, 0));
    o.maxPhotos = 20;
    return o;
}

} // namespace

// Runs the real binary as a child process and drives the application's windows through
// ShellFixture on the same SQLite demo database. Most tests produce one workbook each way and
// require the two to match cell by cell. The rest check exit codes, messages, and how the output
// file is replaced. Tests run in declaration order and share that database, and some tests add
// rows to it.
class TestReportCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void help();
    void weeklyEqualsTheWindow();
    void readsEqualsTheWindow();
    void validationEqualsTheWindow();
    void roundWithoutCheckpointsEqualsTheWindow();
    void noReadsStillWritesTheWorkbook();
    void failures_data();
    void failures();
    void weeklySameOnPostgres();
    void readFaultKeepsThePreviousFile_data();
    void readFaultKeepsThePreviousFile();
    void plantedSymlinksAreNotFollowed();
    void concurrentRunsOnOneOutput();
    void replacedFileKeepsItsMode();
    void sameCellsInEveryZone_data();
    void sameCellsInEveryZone();
    void digestSameOnPostgres();
    void digestHtmlEscapesStoredTexts();
    void digestExitCodes_data();
    void digestExitCodes();

private:
    QString postgresConfig();
    // Adds --config only when config is given, and sets TZ only when zone is given. Otherwise the
    // child inherits the test's environment, minus the variables run() removes.
    Run run(QStringList args, const QString& config = {}, const QByteArray& zone = {});
    QString writeConfig(const QString& name, const QByteArray& text);
    // `skipped`: cells left out of the comparison (each run's own date).
    void compare(const QString& cliFile, const QString& windowFile,
                 const QStringList& skipped = {});
    // Returns the position of the installation in the session's installation list, used as the
    // index of the installation combo, or -1 when it is not listed.
    int indexOfInstallation(int id);

    QTemporaryDir m_dir;
    // Owns the SQLite demo database and the signed-in main window that the window tests open
    // reports from.
    std::unique_ptr<ShellFixture> m_shell;
    // Configuration for the command: the same SQLite file, with scope group 1.
    QString m_config;
    std::unique_ptr<TestDatabase> m_pg; // the demo data on PostgreSQL for the digest, made once
    // Empty until postgresConfig() has filled m_pg, then reused by later calls.
    QString m_pgConfig;
};

void TestReportCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The fixture's session is scoped to the demo group, and m_config gives the command group
    // scope 1, so both sides see the installations of one group.
    m_shell = std::make_unique<ShellFixture>(
        TestDatabase::sqlite(), SessionScope{SessionScope::Kind::Group, demo::kGroupId});
    QSqlDatabase raw = m_shell->db().raw();
    demo::fill(raw, demoOptions());
    m_config = writeConfig(
        QStringLiteral("sqlite.ini"),
        QStringLiteral(
            "[Database]\nDriver=sqlite\nNomeDaBaseDados=%1\n[Scope]\nScopeKind=group\nScopeId=1\n")
            .arg(m_shell->db().settings().NomeDaBaseDados)
            .toUtf8());
    // Started and signed in once for all tests. Each window test opens its own window and closes
    // it at the end.
    m_shell->start();
    m_shell->signIn(1, true);
    // The windows open their reports with a program that does nothing.
    setSpreadsheetProgramForTest(QStringLiteral("/bin/true"));
    // The windows take the templates installed beside the program, as the command does.
    reports::setReportTemplateFolderForTest(testsupport::binaryDir() +
                                            QStringLiteral("/bin/Relatorios/"));
}

void TestReportCommand::cleanupTestCase()
{
    // The test hooks are reset before the fixture and the PostgreSQL database are destroyed.
    setSpreadsheetProgramForTest({});
    reports::setReportTemplateFolderForTest({});
    m_shell.reset();
    m_pg.reset();
}

void TestReportCommand::init()
{
    // Runs before every test. Dialogs work in test mode with their state reset, so queued file
    // names answer save prompts and earlier messages do not carry over.
    Dialogs::setTestMode(true);
    Dialogs::resetForTest();
}

QString TestReportCommand::writeConfig(const QString& name, const QByteArray& text)
{
    // The file goes in m_dir. Writing under an existing name overwrites it, which several tests
    // rely on by reusing names such as "missing.ini".
    const QString path = m_dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

Run TestReportCommand::run(QStringList args, const QString& config, const QByteArray& zone)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!zone.isEmpty())
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    // The variable's comment applies to both removals here.
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the command needs no display
    env.remove(QStringLiteral("DISPLAY"));
    // Removed so that an inherited value cannot choose the configuration: only the --config
    // argument does.
    env.remove(QStringLiteral("RONDAS_CONFIG"));
    p.setProcessEnvironment(env);
    if (!config.isEmpty())
        args << QStringLiteral("--config") << config;
    p.start(testsupport::binaryDir() + QStringLiteral("/bin/rondas"), args);
    Run r;
    // 120 s. On timeout, code stays -1 and err/out stay empty.
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

void TestReportCommand::compare(const QString& cliFile, const QString& windowFile,
                                const QStringList& skipped)
{
    // Only the command's workbook is checked for problems. The window's file serves as the
    // reference.
    QVERIFY(reporttest::problems(cliFile).isEmpty());
    const reporttest::Sheet cli = reporttest::readBack(cliFile);
    const reporttest::Sheet window = reporttest::readBack(windowFile);
    QVERIFY(cli.isValid() && window.isValid());
    // The four parts are compared in this order, and the first part that differs fails the test.
    // Before failing, each cell of the window file whose value differs in the command file is
    // logged. A cell present only in the command file makes the parts unequal but is not logged.
    for (const char* part : {"values", "types", "comments", "styles"}) {
        QJsonObject a = cli.json().value(QLatin1String(part)).toObject();
        QJsonObject b = window.json().value(QLatin1String(part)).toObject();
        for (const QString& cell : skipped) {
            a.remove(cell);
            b.remove(cell);
        }
        if (a != b) {
            for (auto it = b.begin(); it != b.end(); ++it)
                if (a.value(it.key()) != it.value())
                    qWarning("%s %s: command %s, window %s", part, qPrintable(it.key()),
                             QJsonDocument(QJsonObject{{QStringLiteral("v"), a.value(it.key())}})
                                 .toJson(QJsonDocument::Compact)
                                 .constData(),
                             QJsonDocument(QJsonObject{{QStringLiteral("v"), it.value()}})
                                 .toJson(QJsonDocument::Compact)
                                 .constData());
            QFAIL(qPrintable(QStringLiteral("the %1 differ").arg(QLatin1String(part))));
        }
    }
}

int TestReportCommand::indexOfInstallation(int id)
{
    // The session's installation list order is the combo order, so the position found here is
    // passed straight to setCurrentIndex.
    const QList<InstallationRef>& listed = m_shell->main().session().installations;
    for (int i = 0; i < listed.size(); ++i)
        if (listed[i].id == id)
            return i;
    return -1;
}

void TestReportCommand::help()
{
    const Run top = run({QStringLiteral("--help")});
    QCOMPARE(top.code, 0);
    QVERIFY(top.out.contains(QStringLiteral("report")));
    const Run report = run({QStringLiteral("report"), QStringLiteral("--help")});
    QCOMPARE(report.code, 0);
    // The report help must name every option and the digest report, so no option can be left out
    // of the help.
    for (const char* option : {"--installation", "--from", "--to", "--problem", "--point",
                               "--round", "--order", "--desc", "--mode", "--today", "--out",
                               "--config", "--date", "--html", "--fail-on-exceptions", "digest"})
        QVERIFY2(report.out.contains(QLatin1String(option)), option);
    // The refusal of a weekly analysis without active states is documented.
    QVERIFY(report.out.contains(QStringLiteral("sem estados de aviso activos")));
}

void TestReportCommand::weeklyEqualsTheWindow()
{
    const QString cliFile = m_dir.filePath(QStringLiteral("weekly-cli.xlsx"));
    // The command runs first. The window then produces the same report for installation 1, and the
    // two files are compared with no skipped cells.
    const Run r =
        run({QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"),
             QStringLiteral("1"), QStringLiteral("--out"), cliFile},
            m_config);
    QVERIFY2(r.code == 0, qPrintable(r.err));

    // Selecting the installation before pressing the menu means the window opens on installation
    // 1. The window just opened is the last child window.
    m_shell->main().CBInstalacao->setCurrentIndex(indexOfInstallation(1));
    m_shell->main().BotaoMenuPressionado(7);
    auto* window = qobject_cast<TFGestaoRelatorios*>(m_shell->main().childWindows().constLast());
    QVERIFY(window);
    const QString windowFile = m_dir.filePath(QStringLiteral("weekly-window.xlsx"));
    // The name is queued before the click, so the save prompt answers with it. If no file appears,
    // the failure shows the last error dialog.
    Dialogs::queueFileName(windowFile);
    window->BtAnaliseSemanalEst->click();
    QVERIFY2(QFile::exists(windowFile), qPrintable(Dialogs::lastShown(Dialogs::Kind::Error)));
    window->close();
    compare(cliFile, windowFile);
}

void TestReportCommand::readsEqualsTheWindow()
{
    const QDate yesterday = today.addDays(-1);
    const QString cliFile = m_dir.filePath(QStringLiteral("reads-cli.xlsx"));
    // Installation 2, from 06:00 yesterday to the last instant of today, problem "problem",
    // ordered by point, descending. The window is given the same filter below.
    const Run r =
        run({QStringLiteral("report"), QStringLiteral("reads"), QStringLiteral("--installation"),
             QStringLiteral("2"), QStringLiteral("--from"), day(yesterday, "06:00:00.000"),
             QStringLiteral("--to"), day(today, "23:59:59.099"), QStringLiteral("--problem"),
             QStringLiteral("problem"), QStringLiteral("--order"), QStringLiteral("point"),
             QStringLiteral("--desc"), QStringLiteral("--out"), cliFile},
            m_config);
    QVERIFY2(r.code == 0, qPrintable(r.err));

    m_shell->main().CBInstalacao->setCurrentIndex(indexOfInstallation(2));
    m_shell->main().BotaoMenuPressionado(1);
    auto* window = qobject_cast<TFGestaoRondas*>(m_shell->main().childWindows().constLast());
    QVERIFY(window);
    window->EdDataFiltroInicial->setDate(yesterday);
    window->EdHoraFiltroInicial->setTime(QTime(6, 0));
    window->EdDataFiltroFinal->setDate(today);
    window->EdHoraFiltroFinal->setTime(QTime(23, 59, 59, 99));
    // These combo indices are chosen to match --problem problem, --order point and --desc above.
    window->CBTpProblemas->setCurrentIndex(2);
    window->CBOrdenacao->setCurrentIndex(1);
    window->CBAscDesc->setCurrentIndex(1);
    // LoadHistory fills the grid that the export writes. Requiring at least one row keeps this
    // from comparing two empty reports.
    window->LoadHistory();
    QVERIFY(window->MSHIST->recordCount() > 0);
    const QString windowFile = m_dir.filePath(QStringLiteral("reads-window.xlsx"));
    Dialogs::queueFileName(windowFile);
    window->BtExpPrinterPntLidos->click();
    QVERIFY(QFile::exists(windowFile));
    window->close();
    compare(cliFile, windowFile);
}

void TestReportCommand::validationEqualsTheWindow()
{
    // The window goes first here: the round to validate is the last one in its list, and its id is
    // then handed to the command.
    m_shell->main().CBInstalacao->setCurrentIndex(indexOfInstallation(1));
    m_shell->main().BotaoMenuPressionado(1);
    auto* window = qobject_cast<TFGestaoRondas*>(m_shell->main().childWindows().constLast());
    QVERIFY(window);
    window->MSQNomeRonda->last();
    const int round = window->MSQNomeRonda->asInteger(QStringLiteral("IdRegRdNome"));
    const QDate yesterday = today.addDays(-1);
    window->EdDataFiltroInicial->setDate(yesterday);
    window->EdHoraFiltroInicial->setTime(QTime(0, 0));
    window->EdDataFiltroFinal->setDate(yesterday);
    window->EdHoraFiltroFinal->setTime(QTime(23, 59, 59, 99));
    // Index 1 of the route filter is paired with --mode all in the command below.
    window->CBFiltroValidRota->setCurrentIndex(1);
    window->BtValidarRonda->click();
    // A round with checkpoints, so the validation rows are not empty.
    QVERIFY(window->validationResult().checkpointCount > 0);
    const QString windowFile = m_dir.filePath(QStringLiteral("validation-window.xlsx"));
    Dialogs::queueFileName(windowFile);
    window->BtExpPrinterValidacao->click();
    QVERIFY(QFile::exists(windowFile));
    window->close();

    const QString cliFile = m_dir.filePath(QStringLiteral("validation-cli.xlsx"));
    const Run r =
        run({QStringLiteral("report"), QStringLiteral("validation"),
             QStringLiteral("--installation"), QStringLiteral("1"), QStringLiteral("--round"),
             QString::number(round), QStringLiteral("--from"), day(yesterday, "00:00:00.000"),
             QStringLiteral("--to"), day(yesterday, "23:59:59.099"), QStringLiteral("--mode"),
             QStringLiteral("all"), QStringLiteral("--out"), cliFile},
            m_config);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    compare(cliFile, windowFile);
}

// Catches the command writing no row for a round without checkpoints where the window's
// grid, and so its workbook, has one blank row.
void TestReportCommand::roundWithoutCheckpointsEqualsTheWindow()
{
    // A round with no checkpoints for installation 1. The row stays in the shared SQLite database
    // for the tests that follow.
    m_shell->db().exec(QStringLiteral(
        "Insert into RondaNome (ApIdInstalacao, Tempo, NomeId) values (1, 0, 'Sem pontos')"));
    const int round =
        m_shell->db()
            .exec(QStringLiteral("Select IdRegRdNome from RondaNome where NomeId = 'Sem pontos'"))
            .toInt();
    QVERIFY(round > 0);
    const QDate yesterday = today.addDays(-1);
    m_shell->main().CBInstalacao->setCurrentIndex(indexOfInstallation(1));
    m_shell->main().BotaoMenuPressionado(1);
    auto* window = qobject_cast<TFGestaoRondas*>(m_shell->main().childWindows().constLast());
    QVERIFY(window);
    // Selects the new round in the window's list before validating.
    QVERIFY(window->MSQNomeRonda->locate(QStringLiteral("IdRegRdNome"), round));
    window->EdDataFiltroInicial->setDate(yesterday);
    window->EdHoraFiltroInicial->setTime(QTime(0, 0));
    window->EdDataFiltroFinal->setDate(yesterday);
    window->EdHoraFiltroFinal->setTime(QTime(23, 59, 59, 99));
    window->BtValidarRonda->click();
    QCOMPARE(window->validationResult().checkpointCount, 0);
    const QString windowFile = m_dir.filePath(QStringLiteral("empty-round-window.xlsx"));
    Dialogs::queueFileName(windowFile);
    window->BtExpPrinterValidacao->click();
    QVERIFY(QFile::exists(windowFile));
    window->close();

    const QString cliFile = m_dir.filePath(QStringLiteral("empty-round-cli.xlsx"));
    const Run r = run({QStringLiteral("report"), QStringLiteral("validation"),
                       QStringLiteral("--installation"), QStringLiteral("1"),
                       QStringLiteral("--round"), QString::number(round), QStringLiteral("--from"),
                       day(yesterday, "00:00:00.000"), QStringLiteral("--to"),
                       day(yesterday, "23:59:59.099"), QStringLiteral("--out"), cliFile},
                      m_config);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const reporttest::Sheet cli = reporttest::readBack(cliFile);
    // Fixed cells of the command's workbook: row 50 column 1 reads "NÃO LIDO", row 51 column 1
    // "Fim da validação", and row 40 column 9 holds 0.
    QCOMPARE(cli.text(50, 1), QStringLiteral("NÃO LIDO"));
    QCOMPARE(cli.text(51, 1), QStringLiteral("Fim da validação"));
    QCOMPARE(cli.value(40, 9).toInt(), 0);
    compare(cliFile, windowFile);
}

void TestReportCommand::noReadsStillWritesTheWorkbook()
{
    // A day with no demo reads: the command still exits 0, says "sem leituras" on stderr, and
    // writes a workbook with no problems.
    const QString out = m_dir.filePath(QStringLiteral("empty.xlsx"));
    const Run r =
        run({QStringLiteral("report"), QStringLiteral("reads"), QStringLiteral("--installation"),
             QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("2001-01-01"),
             QStringLiteral("--to"), QStringLiteral("2001-01-01"), QStringLiteral("--out"), out},
            m_config);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains(QStringLiteral("sem leituras")), qPrintable(r.err));
    QVERIFY(QFile::exists(out));
    QVERIFY(reporttest::problems(out).isEmpty());
}

void TestReportCommand::failures_data()
{
    // Placeholders: OUT and MISSINGDIR in args and out are replaced by paths in failures(). An
    // empty config means m_config, and TEXTDB, FOLDER and MISSINGDB are built there too. An empty
    // out means no file is checked.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("config");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<QString>("out");
    // Codes as the rows expect them: 2 for arguments, scope, unknown ids and configuration files;
    // 3 for a database that cannot be opened or read; 4 for an output that cannot be written.
    const QString out = QStringLiteral("OUT");
    const QStringList reads = {QStringLiteral("report"), QStringLiteral("reads"),
                               QStringLiteral("--from"), QStringLiteral("2014-01-01"),
                               QStringLiteral("--to"),   QStringLiteral("2014-01-02")};
    // With no report named there is no --out, so out stays empty and no file is checked.
    QTest::newRow("no report named") << QStringList{QStringLiteral("report")} << QString() << 2
                                     << QStringLiteral("weekly") << QString();
    QTest::newRow("bad argument") << QStringList{QStringLiteral("report"),
                                                 QStringLiteral("weekly"),
                                                 QStringLiteral("--installation"),
                                                 QStringLiteral("um"),
                                                 QStringLiteral("--out"),
                                                 out}
                                  << QString() << 2 << QStringLiteral("--installation") << out;
    // Installation 99 is not in the database, and the message says "não existe".
    QTest::newRow("installation that does not exist")
        << QStringList{QStringLiteral("report"),         QStringLiteral("weekly"),
                       QStringLiteral("--installation"), QStringLiteral("99"),
                       QStringLiteral("--out"),          out}
        << QString() << 2 << QStringLiteral("não existe") << out;
    // Installation 4 exists but is outside group scope 1, and the message mentions "grupo".
    QTest::newRow("installation outside the scope")
        << QStringList{QStringLiteral("report"),         QStringLiteral("weekly"),
                       QStringLiteral("--installation"), QStringLiteral("4"),
                       QStringLiteral("--out"),          out}
        << QString() << 2 << QStringLiteral("grupo") << out;
    // Round 9999 and state 99999 are looked up in the database, and each refusal names its option.
    QTest::newRow("round that does not exist")
        << (reads + QStringList{QStringLiteral("--installation"), QStringLiteral("1"),
                                QStringLiteral("--round"), QStringLiteral("9999"),
                                QStringLiteral("--out"), out})
        << QString() << 2 << QStringLiteral("--round") << out;
    QTest::newRow("state that does not exist")
        << (reads + QStringList{QStringLiteral("--installation"), QStringLiteral("1"),
                                QStringLiteral("--problem"), QStringLiteral("99999"),
                                QStringLiteral("--out"), out})
        << QString() << 2 << QStringLiteral("--problem") << out;
    QTest::newRow("configuration that does not exist")
        << QStringList{QStringLiteral("report"),         QStringLiteral("weekly"),
                       QStringLiteral("--installation"), QStringLiteral("1"),
                       QStringLiteral("--out"),          out}
        << QStringLiteral("/nonexistent/rondas.ini") << 2
        << QStringLiteral("/nonexistent/rondas.ini") << out;
    // MISSINGDB points at a database file that does not exist, which gives code 3, not the code 2
    // given for a missing configuration.
    QTest::newRow("database unreachable")
        << QStringList{QStringLiteral("report"),         QStringLiteral("weekly"),
                       QStringLiteral("--installation"), QStringLiteral("1"),
                       QStringLiteral("--out"),          out}
        << QStringLiteral("MISSINGDB") << 3 << QStringLiteral("não existe") << out;
    QTest::newRow("database file that is not a database")
        << QStringList{QStringLiteral("report"),         QStringLiteral("weekly"),
                       QStringLiteral("--installation"), QStringLiteral("1"),
                       QStringLiteral("--out"),          out}
        << QStringLiteral("TEXTDB") << 3 << QStringLiteral("não é uma base de dados SQLite") << out;
    QTest::newRow("configuration that is a folder")
        << QStringList{QStringLiteral("report"),         QStringLiteral("weekly"),
                       QStringLiteral("--installation"), QStringLiteral("1"),
                       QStringLiteral("--out"),          out}
        << QStringLiteral("FOLDER") << 2 << QStringLiteral("não é um ficheiro") << out;
    // /proc does not let new files be created, so writing the report fails with code 4 and the
    // message names the file.
    QTest::newRow("output that cannot be written")
        << QStringList{QStringLiteral("report"),         QStringLiteral("weekly"),
                       QStringLiteral("--installation"), QStringLiteral("1"),
                       QStringLiteral("--out"),          QStringLiteral("/proc/rondas.xlsx")}
        << QString() << 4 << QStringLiteral("rondas.xlsx") << QStringLiteral("/proc/rondas.xlsx");
    // MISSINGDIR is a file inside a folder that does not exist, and the folder is not created.
    QTest::newRow("output folder missing")
        << QStringList{QStringLiteral("report"),         QStringLiteral("weekly"),
                       QStringLiteral("--installation"), QStringLiteral("1"),
                       QStringLiteral("--out"),          QStringLiteral("MISSINGDIR")}
        << QString() << 4 << QStringLiteral("rondas.xlsx") << QStringLiteral("MISSINGDIR");
}

void TestReportCommand::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, config);
    QFETCH(int, code);
    QFETCH(QString, mentions);
    QFETCH(QString, out);
    const QString outPath = m_dir.filePath(QStringLiteral("failure.xlsx"));
    const QString missingDir = m_dir.filePath(QStringLiteral("nao-existe/rondas.xlsx"));
    // Placeholders are replaced by paths here because the data function cannot see m_dir's layout.
    for (QString& a : args) {
        if (a == u"OUT")
            a = outPath;
        else if (a == u"MISSINGDIR")
            a = missingDir;
    }
    if (out == u"OUT")
        out = outPath;
    else if (out == u"MISSINGDIR")
        out = missingDir;
    if (config.isEmpty())
        config = m_config;
    else if (config == u"TEXTDB")
        config = writeConfig(QStringLiteral("textdb.ini"),
                             QStringLiteral("[Database]\nDriver=sqlite\nNomeDaBaseDados=%1\n")
                                 .arg(writeConfig(QStringLiteral("texto.sqlite"), "isto é texto\n"))
                                 .toUtf8());
    else if (config == u"FOLDER")
        config = m_dir.path();
    else if (config == u"MISSINGDB")
        config = writeConfig(
            QStringLiteral("missing.ini"),
            "[Database]\nDriver=sqlite\nNomeDaBaseDados=/nonexistent/RondasDemo.sqlite\n");
    // A stale file from an earlier row would make the existence check below meaningless.
    QFile::remove(outPath);
    const Run r = run(args, config);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    // Every failure must leave no output file behind.
    if (!out.isEmpty())
        QVERIFY(!QFile::exists(out));
}

void TestReportCommand::weeklySameOnPostgres()
{
    // Without a PostgreSQL test server the test is skipped. Otherwise it fills a fresh database of
    // its own with the same demo options.
    auto pg = TestDatabase::postgres();
    if (!pg)
        QSKIP("no PostgreSQL test server");
    QSqlDatabase raw = pg->raw();
    demo::fill(raw, demoOptions());
    const QString pgConfig = writeConfig(
        QStringLiteral("pg.ini"), QStringLiteral("[Database]\nDriver=postgresql\nNomeServidorBD=%"
                                                 "1\nPort=%2\nNomeDaBaseDados=%3\nUserName=%4\n"
                                                 "[Scope]\nScopeKind=group\nScopeId=1\n")
                                      .arg(pg->settings().NomeServidorBD)
                                      .arg(pg->settings().port)
                                      .arg(pg->settings().NomeDaBaseDados, pg->settings().userName)
                                      .toUtf8());
    const QString onPg = m_dir.filePath(QStringLiteral("weekly-pg.xlsx"));
    const QString onSqlite = m_dir.filePath(QStringLiteral("weekly-sqlite.xlsx"));
    // The same weekly command for installation 2 on both back-ends. The files are compared with no
    // skipped cells.
    for (const auto& [file, config] : {std::pair{onPg, pgConfig}, std::pair{onSqlite, m_config}}) {
        const Run r = run({QStringLiteral("report"), QStringLiteral("weekly"),
                           QStringLiteral("--installation"), QStringLiteral("2"),
                           QStringLiteral("--out"), file},
                          config);
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    compare(onPg, onSqlite);
}

void TestReportCommand::readFaultKeepsThePreviousFile_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("mentions");
    // "nextval" counts the history rows read through the view in the whole run.
    QTest::newRow("sqlite pages overwritten, reads")
        << QStringLiteral("sqlite") << QStringLiteral("pages") << QStringLiteral("reads")
        << QStringLiteral("malformed");
    QTest::newRow("pg raise after 200 rows, reads")
        << QStringLiteral("pg") << QStringLiteral("raise") << QStringLiteral("reads")
        << QString::fromLatin1(faults::kInjectedMessage);
    QTest::newRow("pg raise after 200 rows, weekly")
        << QStringLiteral("pg") << QStringLiteral("raise") << QStringLiteral("weekly")
        << QString::fromLatin1(faults::kInjectedMessage);
    QTest::newRow("pg backend terminated, reads")
        << QStringLiteral("pg") << QStringLiteral("terminate") << QStringLiteral("reads")
        << QStringLiteral("terminat");
    QTest::newRow("pg backend terminated, weekly")
        << QStringLiteral("pg") << QStringLiteral("terminate") << QStringLiteral("weekly")
        << QStringLiteral("terminat");
}

// Catches: a database error while the rows stream in giving a short report,
// exit 0 and the previous file replaced (or exit 3 with no message).
void TestReportCommand::readFaultKeepsThePreviousFile()
{
    QFETCH(QString, backend);
    QFETCH(QString, fault);
    QFETCH(QString, report);
    QFETCH(QString, mentions);
    // create returns null only when the back-end is unavailable, which the skip message takes to
    // be PostgreSQL.
    auto db = TestDatabase::create(backend);
    if (!db)
        QSKIP("no PostgreSQL test server");
    QSqlDatabase raw = db->raw();
    demo::Options options = demoOptions();
    options.maxPhotos = 0;
    demo::fill(raw, options);
    const ConnectionSettings& s = db->settings();
    const QString config = writeConfig(
        QStringLiteral("fault.ini"),
        (backend == u"pg" ? QStringLiteral("[Database]\nDriver=postgresql\nNomeServidorBD=%1\nPort="
                                           "%2\nNomeDaBaseDados=%3\nUserName=%4\n")
                                .arg(s.NomeServidorBD)
                                .arg(s.port)
                                .arg(s.NomeDaBaseDados, s.userName)
                          : QStringLiteral("[Database]\nDriver=sqlite\nNomeDaBaseDados=%1\n")
                                .arg(s.NomeDaBaseDados))
            .toUtf8());
    if (fault == u"pages") {
        // The connection is closed before the file is overwritten. Starting at page count/2 with
        // 4096-byte pages, 3 pages are overwritten. For example, a 819200-byte file gives 200
        // pages, so pages 100 to 102 are corrupted.
        raw.close();
        const qint64 pages = QFileInfo(s.NomeDaBaseDados).size() / 4096;
        QVERIFY(faults::overwriteSqlitePages(s.NomeDaBaseDados, int(pages / 2), 3));
    } else {
        // The sequence counts history rows read through the view during the run.
        faults::execDirect(*db, QStringLiteral("CREATE SEQUENCE rondas_leituras"));
        if (fault == u"raise") {
            faults::createFailingPgFunction(*db);
            // Once the count passes 200, every further row calls the failing function. In the
            // terminate case, the 200th row ends the server process of the very connection that
            // reads it.
            faults::historyThroughView(
                *db, QStringLiteral("CASE WHEN nextval('rondas_leituras') > 200 THEN "
                                    "rondas_falha(IdRegRdHist) ELSE true END"));
        } else {
            faults::historyThroughView(
                *db, QStringLiteral("CASE WHEN nextval('rondas_leituras') = 200 THEN "
                                    "pg_terminate_backend(pg_backend_pid()) ELSE true END"));
        }
    }
    // The previous file is written fresh for each row and must survive the failed run byte for
    // byte.
    const QString out = m_dir.filePath(QStringLiteral("previous.xlsx"));
    const QByteArray previous = "the report of yesterday";
    QFile::remove(out);
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(previous);
    }
    QStringList args{QStringLiteral("report"),         report,
                     QStringLiteral("--installation"), QStringLiteral("1"),
                     QStringLiteral("--out"),          out};
    // The reads report needs a period. This wide range ending at today's last instant gives a
    // stream long enough to reach the 200th row.
    if (report == u"reads")
        args << QStringLiteral("--from") << QStringLiteral("2000-01-01") << QStringLiteral("--to")
             << day(today, "23:59:59.099");
    const Run r = run(args, config);
    // 3 is the database-error code, and the message must carry the injected or server text, not an
    // empty message.
    QCOMPARE(r.code, 3);
    QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    QCOMPARE(testsupport::readFile(out), previous);
    // Nothing is left beside the file either.
    QCOMPARE(
        QDir(m_dir.path()).entryList({QStringLiteral("*previous*")}, QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("previous.xlsx")});
}

// Catches: the temporary file written through a symlink planted at its name
// (overwriting a file elsewhere), and the report left as a link to it.
void TestReportCommand::plantedSymlinksAreNotFollowed()
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    const QString linked = elsewhere.filePath(QStringLiteral("linked"));
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("precious");
        QFile g(linked);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write("precious too");
    }
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("r.xlsx"));
    // The old fixed temporary name, and the report itself, as links to other files.
    QVERIFY(QFile::link(victim, dir.filePath(QStringLiteral(".r.xlsx.tmp"))));
    QVERIFY(QFile::link(linked, out));
    // Reads of today for installation 1. The run must succeed without writing through either link.
    const Run r =
        run({QStringLiteral("report"), QStringLiteral("reads"), QStringLiteral("--installation"),
             QStringLiteral("1"), QStringLiteral("--from"), day(today, "00:00:00"),
             QStringLiteral("--to"), day(today, "23:59:59"), QStringLiteral("--out"), out},
            m_config);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(testsupport::readFile(victim), QByteArray("precious"));
    QCOMPARE(testsupport::readFile(linked), QByteArray("precious too"));
    // The report is now a regular file, not the link that was there before.
    QVERIFY(!QFileInfo(out).isSymLink());
    QVERIFY(reporttest::problems(out).isEmpty());
}

// Catches: runs on one --out sharing a temporary file, so that some fail or
// one renames another's half-written file into place.
void TestReportCommand::concurrentRunsOnOneOutput()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("shared.xlsx"));
    // sh -c runs the loop with $0 as the program, $1 and $2 the period, $3 the shared output and
    // $4 the configuration. The first failing run ends that shell with code 1.
    const QString command = QStringLiteral(
        "for i in $(seq 25); do \"$0\" report reads --installation 1 --from \"$1\" --to \"$2\" "
        "--out \"$3\" --config \"$4\" || exit 1; done");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    std::vector<std::unique_ptr<QProcess>> runners;
    // Six shells of 25 runs each: 150 runs writing the same --out at the same time.
    for (int i = 0; i < 6; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), command,
                  testsupport::binaryDir() + QStringLiteral("/bin/rondas"), day(today, "12:00:00"),
                  day(today, "12:59:59"), out, m_config});
        runners.push_back(std::move(p));
    }
    for (auto& p : runners) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    QVERIFY(reporttest::problems(out).isEmpty());
    QVERIFY(reporttest::readBack(out).isValid());
    // After all runs only the report remains in the folder, with no temporary file left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("shared.xlsx")});
}

// Catches: a replaced report losing its permission bits (a private 600 file
// becoming readable by all).
void TestReportCommand::replacedFileKeepsItsMode()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("private.xlsx"));
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The file is set to 0600 before the run: read and write for the owner, nothing for anyone
    // else.
    QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const Run r =
        run({QStringLiteral("report"), QStringLiteral("reads"), QStringLiteral("--installation"),
             QStringLiteral("1"), QStringLiteral("--from"), day(today, "00:00:00"),
             QStringLiteral("--to"), day(today, "23:59:59"), QStringLiteral("--out"), out},
            m_config);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(testsupport::readFile(out) != "old");
    const QFileDevice::Permissions mode = QFile::permissions(out);
    // After the run the owner keeps read and write, and every other bit must be clear, exactly as
    // before the run.
    QVERIFY(mode.testFlag(QFileDevice::ReadOwner) && mode.testFlag(QFileDevice::WriteOwner));
    QCOMPARE(mode & (QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                     QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                     QFileDevice::ExeOther),
             QFileDevice::Permissions());
}

void TestReportCommand::sameCellsInEveryZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("lastDay"); // of the demo reads
    QTest::addColumn<QStringList>("args");
    // Each row builds only the report's own options. sameCellsInEveryZone adds "report",
    // --installation 1 and --out.
    const auto weekly = [](const char* today) {
        return QStringList{QStringLiteral("weekly"), QStringLiteral("--today"),
                           QString::fromLatin1(today)};
    };
    const auto reads = [](const char* from, const char* to) {
        return QStringList{QStringLiteral("reads"), QStringLiteral("--from"),
                           QString::fromLatin1(from), QStringLiteral("--to"),
                           QString::fromLatin1(to)};
    };
    // Days that begin inside a daylight-saving gap: no local midnight.
    QTest::newRow("Santiago weekly over 2026-09-06")
        << QByteArray("America/Santiago") << QDate(2026, 10, 3) << weekly("2026-10-03");
    QTest::newRow("Santiago reads of 2026-09-06")
        << QByteArray("America/Santiago") << QDate(2026, 10, 3)
        << reads("2026-09-06", "2026-09-06");
    QTest::newRow("Sao Paulo weekly over 2018-11-04")
        << QByteArray("America/Sao_Paulo") << QDate(2018, 12, 1) << weekly("2018-12-01");
    QTest::newRow("Sao Paulo reads of 2018-11-04")
        << QByteArray("America/Sao_Paulo") << QDate(2018, 12, 1)
        << reads("2018-11-04", "2018-11-04");
    // The gap here is at 01:00, not at midnight. --from starts inside it at 01:30, and the data
    // runs on to 2026-04-10.
    QTest::newRow("Lisbon reads from 01:30 in the gap")
        << QByteArray("Europe/Lisbon") << QDate(2026, 4, 10)
        << reads("2026-03-29 01:30:00", "2026-03-29 23:59:59");
}

// Catches: the local time zone taking part in wall-clock times, so that a day
// starting in a gap counts nothing or an argument inside it is refused.
void TestReportCommand::sameCellsInEveryZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, lastDay);
    QFETCH(QStringList, args);
    auto db = TestDatabase::sqlite();
    QSqlDatabase raw = db->raw();
    demo::Options options = demoOptions();
    // A fresh database of 2000 reads ending on lastDay at 18:00, so the gap day lies inside the
    // data.
    options.reads = 2000;
    options.maxPhotos = 0;
    options.end = QDateTime(lastDay, QTime(18, 0));
    demo::fill(raw, options);
    const QString config =
        writeConfig(QStringLiteral("zones.ini"),
                    QStringLiteral("[Database]\nDriver=sqlite\nNomeDaBaseDados=%1\n")
                        .arg(db->settings().NomeDaBaseDados)
                        .toUtf8());
    args.prepend(QStringLiteral("report"));
    args << QStringLiteral("--installation") << QStringLiteral("1");
    const QString utc = m_dir.filePath(QStringLiteral("zone-utc.xlsx"));
    const QString local = m_dir.filePath(QStringLiteral("zone-local.xlsx"));
    // The same arguments run once with TZ=UTC and once in the row's zone, against the same
    // database.
    const Run a = run(args + QStringList{QStringLiteral("--out"), utc}, config, "UTC");
    QVERIFY2(a.code == 0, qPrintable(a.err));
    const Run b = run(args + QStringList{QStringLiteral("--out"), local}, config, zone);
    QVERIFY2(b.code == 0, qPrintable(b.err));
    // The UTC run must find reads, so the comparison is not between two empty reports.
    QVERIFY2(!a.err.contains(QStringLiteral("sem leituras")), qPrintable(a.err));
    // The date the report was made is each run's own today: between midnight in
    // one zone and midnight in the other the two days differ, as they should.
    const QString dateCell = args.at(1) == u"weekly" ? QStringLiteral("X45") : QStringLiteral("A3");
    // The current date in the named zone, in the dd.MM.yyyy form the workbook uses.
    const auto todayIn = [](const QByteArray& name) {
        return QDateTime::currentDateTime()
            .toTimeZone(QTimeZone(name))
            .date()
            .toString(QStringLiteral("dd.MM.yyyy"));
    };
    const auto dateOf = [&dateCell](const QString& file) {
        return reporttest::readBack(file)
            .json()
            .value(QStringLiteral("values"))
            .toObject()
            .value(dateCell)
            .toString();
    };
    QCOMPARE(dateOf(utc), todayIn("UTC"));
    QCOMPARE(dateOf(local), todayIn(zone));
    compare(local, utc, {dateCell});
}

QString TestReportCommand::postgresConfig()
{
    // The database is filled and the file written only on the first call. A later call reuses
    // them, and m_pg keeps the database alive until cleanupTestCase.
    if (!m_pgConfig.isEmpty())
        return m_pgConfig;
    m_pg = TestDatabase::postgres();
    // An empty return means no server, and callers skip the test.
    if (!m_pg)
        return {};
    QSqlDatabase raw = m_pg->raw();
    demo::fill(raw, demoOptions());
    m_pgConfig = writeConfig(QStringLiteral("pg.ini"),
                             QStringLiteral("[Database]\nDriver=postgresql\nNomeServidorBD=%"
                                            "1\nPort=%2\nNomeDaBaseDados=%3\nUserName=%4\n"
                                            "[Scope]\nScopeKind=group\nScopeId=1\n")
                                 .arg(m_pg->settings().NomeServidorBD)
                                 .arg(m_pg->settings().port)
                                 .arg(m_pg->settings().NomeDaBaseDados, m_pg->settings().userName)
                                 .toUtf8());
    return m_pgConfig;
}

// Faults caught: reads ordered or dates compared differently by the two
// back-ends (other passes, other legs), history days cut differently.
void TestReportCommand::digestSameOnPostgres()
{
    const QString pgConfig = postgresConfig();
    if (pgConfig.isEmpty())
        QSKIP("no PostgreSQL test server");
    const QString onPg = m_dir.filePath(QStringLiteral("digest-pg.xlsx"));
    const QString onSqlite = m_dir.filePath(QStringLiteral("digest-sqlite.xlsx"));
    const QString date = today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // Installation 3: the other tests add rounds to installation 1 of the SQLite copy only.
    for (const auto& [file, config] : {std::pair{onPg, pgConfig}, std::pair{onSqlite, m_config}}) {
        const Run r = run({QStringLiteral("report"), QStringLiteral("digest"),
                           QStringLiteral("--installation"), QStringLiteral("3"),
                           QStringLiteral("--date"), date, QStringLiteral("--out"), file},
                          config);
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    compare(onPg, onSqlite);
    const reporttest::Sheet sheet = reporttest::readBack(onSqlite);
    // Layout of the SQLite digest: row 3 column 2 holds the installation title, and row 2 begins
    // with yesterday at 00:00:00 followed by "a". Row 6 column 6 is the "Estado" header.
    QCOMPARE(sheet.text(3, 2), QStringLiteral("Instalação Centro Comercial Via Catarina"));
    QVERIFY(sheet.text(2, 2).startsWith(
        today.addDays(-1).toString(QStringLiteral("dd.MM.yyyy 00:00:00 a "))));
    QCOMPARE(sheet.text(6, 6), QStringLiteral("Estado"));
    const QStringList known = {QStringLiteral("completa"),      QStringLiteral("incompleta"),
                               QStringLiteral("suspeita"),      QStringLiteral("demorada"),
                               QStringLiteral("não realizada"), QStringLiteral("sem ronda")};
    QVERIFY(sheet.maxRow() > 7);
    // Every row from 7 up to the last one belongs to installation 3 and has one of the six known
    // states. The last row closes the digest with "Fim do resumo".
    for (int row = 7; row < sheet.maxRow(); ++row) {
        QCOMPARE(sheet.text(row, 1), QStringLiteral("Centro Comercial Via Catarina"));
        QVERIFY2(known.contains(sheet.text(row, 6)), qPrintable(sheet.text(row, 6)));
    }
    QCOMPARE(sheet.text(sheet.maxRow(), 1), QStringLiteral("Fim do resumo"));
}

// Faults caught: a stored name or description written into the HTML as
// markup (an e-mail body that a hostile checkpoint name could rewrite).
void TestReportCommand::digestHtmlEscapesStoredTexts()
{
    // Tags, an ampersand and double quotes in one name, so that each needs escaping in HTML.
    const QString hostile = QStringLiteral("<script>alert(1)</script> & \"Via\" <b>");
    const QVariant oldName = m_shell->db().exec(
        QStringLiteral("Select NomeInstalacao From Instalacao Where IdRegInst = 3"));
    m_shell->db().exec(
        QStringLiteral("Update Instalacao Set NomeInstalacao = ? Where IdRegInst = 3"), {hostile});
    // The guard restores the name even when a check below fails and returns early.
    // digestSameOnPostgres compares installation 3 with the PostgreSQL copy, so a leftover name
    // would break it.
    const auto restore = qScopeGuard([&] {
        m_shell->db().exec(
            QStringLiteral("Update Instalacao Set NomeInstalacao = ? Where IdRegInst = 3"),
            {oldName});
    });
    const QString html = m_dir.filePath(QStringLiteral("digest.html"));
    const QString out = m_dir.filePath(QStringLiteral("digest-html.xlsx"));
    const Run r =
        run({QStringLiteral("report"), QStringLiteral("digest"), QStringLiteral("--installation"),
             QStringLiteral("3"), QStringLiteral("--date"),
             today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("--out"), out,
             QStringLiteral("--html"), html},
            m_config);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Python's own HTML parser: which tags it sees, and the texts between them.
    QProcess python;
    // Python's standard HTML parser records the name of every start tag and every text run. It
    // prints them as JSON for the checks below.
    python.start(
        testsupport::systemPython(),
        {QStringLiteral("-c"),
         QStringLiteral("import html.parser, json, sys\n"
                        "class P(html.parser.HTMLParser):\n"
                        "    def __init__(s):\n"
                        "        super().__init__(); s.tags = set(); s.text = []\n"
                        "    def handle_starttag(s, tag, attrs): s.tags.add(tag)\n"
                        "    def handle_data(s, d): s.text.append(d)\n"
                        "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
                        "print(json.dumps({'tags': sorted(p.tags), 'text': p.text}))\n"),
         html});
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonObject parsed = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QStringList tags;
    for (const QJsonValue& v : parsed.value(QStringLiteral("tags")).toArray())
        tags << v.toString();
    // Every tag must come from the digest's own layout. Since "b" is in that list, the hostile <b>
    // is caught only by the text checks below.
    for (const QString& tag : tags)
        QVERIFY2(
            QStringList({QStringLiteral("html"), QStringLiteral("head"), QStringLiteral("meta"),
                         QStringLiteral("title"), QStringLiteral("body"), QStringLiteral("h1"),
                         QStringLiteral("h2"), QStringLiteral("p"), QStringLiteral("br"),
                         QStringLiteral("table"), QStringLiteral("tr"), QStringLiteral("th"),
                         QStringLiteral("td"), QStringLiteral("b")})
                .contains(tag),
            qPrintable(tag));
    QStringList texts;
    for (const QJsonValue& v : parsed.value(QStringLiteral("text")).toArray())
        texts << v.toString().trimmed();
    // The whole hostile string must reach the parser as a single text run, so none of its tags or
    // entities were taken as markup. It must also appear after the "Âmbito: Instalação " prefix.
    QVERIFY2(texts.contains(hostile), qPrintable(texts.join(u'|')));
    QVERIFY(texts.contains(QStringLiteral("Âmbito: Instalação ") + hostile));
    QVERIFY(!tags.contains(QStringLiteral("script")));
}

// Faults caught: exceptions reported as success with --fail-on-exceptions, or
// as failure without it; files left behind after a failure.
void TestReportCommand::digestExitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("config");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("written");
    const QString date = today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // OUT and HTML are replaced by paths in digestExitCodes. Rows that leave --date out test the
    // period checks.
    const QStringList digest = {QStringLiteral("report"), QStringLiteral("digest"),
                                QStringLiteral("--out"),  QStringLiteral("OUT"),
                                QStringLiteral("--html"), QStringLiteral("HTML")};
    QTest::newRow("written") << (digest + QStringList{QStringLiteral("--date"), date}) << QString()
                             << 0 << true;
    // With --fail-on-exceptions and the demo data of yesterday, the exit code is 5, yet both files
    // are still written.
    QTest::newRow("exceptions") << (digest + QStringList{QStringLiteral("--date"), date,
                                                         QStringLiteral("--fail-on-exceptions")})
                                << QString() << 5 << true;
    // EMPTY: an installation with no rounds gives nothing to flag, so the same flag exits 0.
    QTest::newRow("no exception") << (digest + QStringList{QStringLiteral("--date"), date,
                                                           QStringLiteral("--fail-on-exceptions")})
                                  << QStringLiteral("EMPTY") << 0 << true;
    QTest::newRow("no period") << digest << QString() << 2 << false;
    QTest::newRow("date and from")
        << (digest + QStringList{QStringLiteral("--date"), date, QStringLiteral("--from"), date})
        << QString() << 2 << false;
    QTest::newRow("installation outside the scope")
        << (digest + QStringList{QStringLiteral("--date"), date, QStringLiteral("--installation"),
                                 QStringLiteral("4")})
        << QString() << 2 << false;
    QTest::newRow("database unreachable") << (digest + QStringList{QStringLiteral("--date"), date})
                                          << QStringLiteral("MISSINGDB") << 3 << false;
    // An output that cannot be written fails with code 4, and neither file may remain. This holds
    // whether the HTML or the workbook is the one that fails.
    QTest::newRow("html that cannot be written")
        << QStringList{QStringLiteral("report"), QStringLiteral("digest"),
                       QStringLiteral("--out"),  QStringLiteral("OUT"),
                       QStringLiteral("--html"), QStringLiteral("/proc/resumo.html"),
                       QStringLiteral("--date"), date}
        << QString() << 4 << false;
    QTest::newRow("workbook that cannot be written")
        << QStringList{QStringLiteral("report"), QStringLiteral("digest"),
                       QStringLiteral("--out"),  QStringLiteral("/proc/resumo.xlsx"),
                       QStringLiteral("--html"), QStringLiteral("HTML"),
                       QStringLiteral("--date"), date}
        << QString() << 4 << false;
}

void TestReportCommand::digestExitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(QString, config);
    QFETCH(int, code);
    QFETCH(bool, written);
    const QString out = m_dir.filePath(QStringLiteral("codes.xlsx"));
    const QString html = m_dir.filePath(QStringLiteral("codes.html"));
    QFile::remove(out);
    QFile::remove(html);
    args.replaceInStrings(QStringLiteral("OUT"), out);
    args.replaceInStrings(QStringLiteral("HTML"), html);
    // Declared outside the branch so that the database outlives the run that reads it.
    std::unique_ptr<TestDatabase> empty;
    if (config.isEmpty()) {
        config = m_config;
    } else if (config == u"MISSINGDB") {
        config = writeConfig(QStringLiteral("missing.ini"),
                             "[Database]\nDriver=sqlite\nNomeDaBaseDados=/nonexistent/"
                             "RondasDemo.sqlite\n[Scope]\nScopeKind=group\nScopeId=1\n");
    } else {
        // An installation without rounds: nothing to report, nothing wrong.
        empty = TestDatabase::sqlite();
        // Only the Instalacao row with id 9 is inserted, so that installation has no rounds or
        // reads.
        empty->insert(QStringLiteral("Instalacao"),
                      {{QStringLiteral("IdRegInst"), 9},
                       {QStringLiteral("NomeInstalacao"), QStringLiteral("Vazia")}});
        config = writeConfig(QStringLiteral("empty.ini"),
                             QStringLiteral("[Database]\nDriver=sqlite\nNomeDaBaseDados=%1\n[Scope]"
                                            "\nScopeKind=installation\nScopeId=9\n")
                                 .arg(empty->settings().NomeDaBaseDados)
                                 .toUtf8());
    }
    const Run r = run(args, config);
    QVERIFY2(r.code == code, qPrintable(r.err));
    // Both files exist, or neither does: a failure must not leave one of the pair behind.
    QCOMPARE(QFile::exists(out), written);
    QCOMPARE(QFile::exists(html), written);
    if (code == 5)
        QVERIFY2(r.err.contains(QStringLiteral("exceções")), qPrintable(r.err));
}

// QTEST_MAIN, not the GUI-less form, because these tests open and drive the application's windows.
QTEST_MAIN(TestReportCommand)
#include "tst_report_command.moc"
