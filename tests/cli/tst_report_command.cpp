// `rondas report` run as a process on a real demo database: the workbooks
// equal the ones the windows write for the same inputs, and every failure has
// its exit code and message.
#include "ReportTestUtil.h"
#include "ShellFixture.h"
#include "TestSupport.h"

#include "DemoGenerator.h"
#include "app/TFMain.h"
#include "app/dialogs/Dialogs.h"
#include "app/shell/ShellOpenFile.h"
#include "db/Dataset.h"
#include "monitoring/TFGestaoRondas.h"
#include "reports/ReportFiles.h"
#include "reports/TFGestaoRelatorios.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

struct Run
{
    int code = -1;
    QString err;
    QString out;
};

const QDate today = QDate::currentDate();

QString day(const QDate& d, const char* time)
{
    return d.toString(QStringLiteral("yyyy-MM-dd ")) + QString::fromLatin1(time);
}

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

private:
    Run run(QStringList args, const QString& config = {});
    QString writeConfig(const QString& name, const QByteArray& text);
    void compare(const QString& cliFile, const QString& windowFile);
    int indexOfInstallation(int id);

    QTemporaryDir m_dir;
    std::unique_ptr<ShellFixture> m_shell;
    QString m_config;
};

void TestReportCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_shell = std::make_unique<ShellFixture>(TestDatabase::sqlite(), SessionScope{SessionScope::Kind::Group, demo::kGroupId});
    QSqlDatabase raw = m_shell->db().raw();
    demo::fill(raw, demoOptions());
    m_config = writeConfig(QStringLiteral("sqlite.ini"),
                           QStringLiteral("[Database]\nDriver=sqlite\nNomeDaBaseDados=%1\n[Scope]\nScopeKind=group\nScopeId=1\n")
                               .arg(m_shell->db().settings().NomeDaBaseDados)
                               .toUtf8());
    m_shell->start();
    m_shell->signIn(1, true);
    // The windows open their reports with a program that does nothing.
    setSpreadsheetProgramForTest(QStringLiteral("/bin/true"));
    // The windows take the templates installed beside the program, as the command does.
    reports::setReportTemplateFolderForTest(testsupport::binaryDir() + QStringLiteral("/bin/Relatorios/"));
}

void TestReportCommand::cleanupTestCase()
{
    setSpreadsheetProgramForTest({});
    reports::setReportTemplateFolderForTest({});
    m_shell.reset();
}

void TestReportCommand::init()
{
    Dialogs::setTestMode(true);
    Dialogs::resetForTest();
}

QString TestReportCommand::writeConfig(const QString& name, const QByteArray& text)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

Run TestReportCommand::run(QStringList args, const QString& config)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the command needs no display
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("RONDAS_CONFIG"));
    p.setProcessEnvironment(env);
    if (!config.isEmpty())
        args << QStringLiteral("--config") << config;
    p.start(testsupport::binaryDir() + QStringLiteral("/bin/rondas"), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitCode();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

void TestReportCommand::compare(const QString& cliFile, const QString& windowFile)
{
    QVERIFY(reporttest::problems(cliFile).isEmpty());
    const reporttest::Sheet cli = reporttest::readBack(cliFile);
    const reporttest::Sheet window = reporttest::readBack(windowFile);
    QVERIFY(cli.isValid() && window.isValid());
    for (const char* part : {"values", "types", "comments", "styles"}) {
        const QJsonObject a = cli.json().value(QLatin1String(part)).toObject();
        const QJsonObject b = window.json().value(QLatin1String(part)).toObject();
        if (a != b) {
            for (auto it = b.begin(); it != b.end(); ++it)
                if (a.value(it.key()) != it.value())
                    qWarning("%s %s: command %s, window %s", part, qPrintable(it.key()),
                             QJsonDocument(QJsonObject{{QStringLiteral("v"), a.value(it.key())}}).toJson(QJsonDocument::Compact).constData(),
                             QJsonDocument(QJsonObject{{QStringLiteral("v"), it.value()}}).toJson(QJsonDocument::Compact).constData());
            QFAIL(qPrintable(QStringLiteral("the %1 differ").arg(QLatin1String(part))));
        }
    }
}

int TestReportCommand::indexOfInstallation(int id)
{
    for (int i = 0; i < m_shell->main().CBInstalacao->count(); ++i)
        if (int(m_shell->main().cIdInstalacoes[size_t(i)]) == id)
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
    for (const char* option : {"--installation", "--from", "--to", "--problem", "--point", "--round", "--order",
                               "--desc", "--mode", "--today", "--out", "--config"})
        QVERIFY2(report.out.contains(QLatin1String(option)), option);
    // The refusal of a weekly analysis without active states is documented.
    QVERIFY(report.out.contains(QStringLiteral("sem estados de aviso activos")));
}

void TestReportCommand::weeklyEqualsTheWindow()
{
    const QString cliFile = m_dir.filePath(QStringLiteral("weekly-cli.xlsx"));
    const Run r = run({QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"),
                       QStringLiteral("1"), QStringLiteral("--out"), cliFile},
                      m_config);
    QVERIFY2(r.code == 0, qPrintable(r.err));

    m_shell->main().CBInstalacao->setCurrentIndex(indexOfInstallation(1));
    m_shell->main().BotaoMenuPressionado(7);
    auto* window = qobject_cast<TFGestaoRelatorios*>(m_shell->main().childWindows().constLast());
    QVERIFY(window);
    const QString windowFile = m_dir.filePath(QStringLiteral("weekly-window.xlsx"));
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
    const Run r = run({QStringLiteral("report"), QStringLiteral("reads"), QStringLiteral("--installation"),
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
    window->CBTpProblemas->setCurrentIndex(2);
    window->CBOrdenacao->setCurrentIndex(1);
    window->CBAscDesc->setCurrentIndex(1);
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
    window->CBFiltroValidRota->setCurrentIndex(1);
    window->BtValidarRonda->click();
    QVERIFY(window->validationResult().checkpointCount > 0);
    const QString windowFile = m_dir.filePath(QStringLiteral("validation-window.xlsx"));
    Dialogs::queueFileName(windowFile);
    window->BtExpPrinterValidacao->click();
    QVERIFY(QFile::exists(windowFile));
    window->close();

    const QString cliFile = m_dir.filePath(QStringLiteral("validation-cli.xlsx"));
    const Run r = run({QStringLiteral("report"), QStringLiteral("validation"), QStringLiteral("--installation"),
                       QStringLiteral("1"), QStringLiteral("--round"), QString::number(round),
                       QStringLiteral("--from"), day(yesterday, "00:00:00.000"), QStringLiteral("--to"),
                       day(yesterday, "23:59:59.099"), QStringLiteral("--mode"), QStringLiteral("all"),
                       QStringLiteral("--out"), cliFile},
                      m_config);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    compare(cliFile, windowFile);
}

// Catches the command writing no row for a round without checkpoints where the window's
// grid, and so its workbook, has one blank row.
void TestReportCommand::roundWithoutCheckpointsEqualsTheWindow()
{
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
    QCOMPARE(cli.text(50, 1), QStringLiteral("NÃO LIDO"));
    QCOMPARE(cli.text(51, 1), QStringLiteral("Fim da validação"));
    QCOMPARE(cli.value(40, 9).toInt(), 0);
    compare(cliFile, windowFile);
}

void TestReportCommand::noReadsStillWritesTheWorkbook()
{
    const QString out = m_dir.filePath(QStringLiteral("empty.xlsx"));
    const Run r = run({QStringLiteral("report"), QStringLiteral("reads"), QStringLiteral("--installation"),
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
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("config");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<QString>("out");
    const QString out = QStringLiteral("OUT");
    const QStringList reads = {QStringLiteral("report"), QStringLiteral("reads"), QStringLiteral("--from"),
                               QStringLiteral("2014-01-01"), QStringLiteral("--to"), QStringLiteral("2014-01-02")};
    QTest::newRow("no report named") << QStringList{QStringLiteral("report")} << QString() << 2 << QStringLiteral("weekly") << QString();
    QTest::newRow("bad argument") << QStringList{QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"), QStringLiteral("um"), QStringLiteral("--out"), out}
                                  << QString() << 2 << QStringLiteral("--installation") << out;
    QTest::newRow("installation that does not exist") << QStringList{QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"), QStringLiteral("99"), QStringLiteral("--out"), out}
                                                      << QString() << 2 << QStringLiteral("não existe") << out;
    QTest::newRow("installation outside the scope") << QStringList{QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"), QStringLiteral("4"), QStringLiteral("--out"), out}
                                                    << QString() << 2 << QStringLiteral("grupo") << out;
    QTest::newRow("round that does not exist") << (reads + QStringList{QStringLiteral("--installation"), QStringLiteral("1"), QStringLiteral("--round"), QStringLiteral("9999"), QStringLiteral("--out"), out})
                                               << QString() << 2 << QStringLiteral("--round") << out;
    QTest::newRow("state that does not exist") << (reads + QStringList{QStringLiteral("--installation"), QStringLiteral("1"), QStringLiteral("--problem"), QStringLiteral("99999"), QStringLiteral("--out"), out})
                                               << QString() << 2 << QStringLiteral("--problem") << out;
    QTest::newRow("configuration that does not exist") << QStringList{QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"), QStringLiteral("1"), QStringLiteral("--out"), out}
                                                       << QStringLiteral("/nonexistent/rondas.ini") << 2 << QStringLiteral("/nonexistent/rondas.ini") << out;
    QTest::newRow("database unreachable") << QStringList{QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"), QStringLiteral("1"), QStringLiteral("--out"), out}
                                          << QStringLiteral("MISSINGDB") << 3 << QStringLiteral("não existe") << out;
    QTest::newRow("output that cannot be written") << QStringList{QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"), QStringLiteral("1"), QStringLiteral("--out"), QStringLiteral("/proc/rondas.xlsx")}
                                                   << QString() << 4 << QStringLiteral("rondas.xlsx") << QStringLiteral("/proc/rondas.xlsx");
    QTest::newRow("output folder missing") << QStringList{QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"), QStringLiteral("1"), QStringLiteral("--out"), QStringLiteral("MISSINGDIR")}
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
    else if (config == u"MISSINGDB")
        config = writeConfig(QStringLiteral("missing.ini"),
                             "[Database]\nDriver=sqlite\nNomeDaBaseDados=/nonexistent/RondasDemo.sqlite\n");
    QFile::remove(outPath);
    const Run r = run(args, config);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    if (!out.isEmpty())
        QVERIFY(!QFile::exists(out));
}

void TestReportCommand::weeklySameOnPostgres()
{
    auto pg = TestDatabase::postgres();
    if (!pg)
        QSKIP("no PostgreSQL test server");
    QSqlDatabase raw = pg->raw();
    demo::fill(raw, demoOptions());
    const QString pgConfig =
        writeConfig(QStringLiteral("pg.ini"),
                    QStringLiteral("[Database]\nDriver=postgresql\nNomeServidorBD=%1\nPort=%2\nNomeDaBaseDados=%3\nUserName=%4\n"
                                   "[Scope]\nScopeKind=group\nScopeId=1\n")
                        .arg(pg->settings().NomeServidorBD)
                        .arg(pg->settings().port)
                        .arg(pg->settings().NomeDaBaseDados, pg->settings().userName)
                        .toUtf8());
    const QString onPg = m_dir.filePath(QStringLiteral("weekly-pg.xlsx"));
    const QString onSqlite = m_dir.filePath(QStringLiteral("weekly-sqlite.xlsx"));
    for (const auto& [file, config] : {std::pair{onPg, pgConfig}, std::pair{onSqlite, m_config}}) {
        const Run r = run({QStringLiteral("report"), QStringLiteral("weekly"), QStringLiteral("--installation"),
                           QStringLiteral("2"), QStringLiteral("--out"), file},
                          config);
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    compare(onPg, onSqlite);
}

QTEST_MAIN(TestReportCommand)
#include "tst_report_command.moc"
