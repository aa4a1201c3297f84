// The configuration file: every key, and every way it can be wrong.
#include "db/AppConfig.h"

#include "common/AppError.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    // No test reads the machine's own system file.
    void init()
    {
        AppConfig::setSystemConfigFileForTest(m_dir.filePath(QStringLiteral("nao-ha.ini")));
    }
    void cleanup()
    {
        AppConfig::setSystemConfigFileForTest({});
        qunsetenv("RONDAS_CONFIG");
    }
    void readsEveryKey();
    void rejectsBadFiles_data();
    void rejectsBadFiles();
    void missingFileNamesTheFile();
    void embeddedDefault();
    void systemFile_data();
    void systemFile();
    void installedExampleLoadsUncommented();
    void storeDatabaseNameKeepsTheRest();

private:
    static QByteArray installedExample()
    {
        return testsupport::readFile(testsupport::sourceDir() +
                                     QStringLiteral("/dist/linux/rondas.ini"));
    }
    QString write(const QByteArray& text)
    {
        const QString path = m_dir.filePath(QStringLiteral("rondas-%1.ini").arg(++m_n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    QTemporaryDir m_dir;
    int m_n = 0;
};

void TestConfig::readsEveryKey()
{
    const QString path =
        write("; comentário\n[Database]\nDriver = postgresql\nNomeServidorBD=db.local\nPort=5433\n"
              "NomeDaBaseDados=Rondas\nUserName=sup\nPassword=\"p#1 x\"\nConnectTimeout=7\n"
              "[Scope]\nScopeKind=group\nScopeId=12\n[Programs]\nOpenWith="
              "libreoffice\nMailComposer=eml\n");
    const AppConfig c = AppConfig::load(path);
    QCOMPARE(c.connection.driver, DriverKind::Postgresql);
    QCOMPARE(c.connection.NomeServidorBD, QStringLiteral("db.local"));
    QCOMPARE(c.connection.port, 5433);
    QCOMPARE(c.connection.NomeDaBaseDados, QStringLiteral("Rondas"));
    QCOMPARE(c.connection.userName, QStringLiteral("sup"));
    QCOMPARE(c.connection.password, QStringLiteral("p#1 x"));
    QCOMPARE(c.connection.connectTimeoutSeconds, 7);
    QVERIFY(c.scope.has_value());
    QCOMPARE(c.scope->ScopeKind, SessionScope::Kind::Group);
    QCOMPARE(c.scope->ScopeId, 12);
    QCOMPARE(c.openProgram, QStringLiteral("libreoffice"));
    QCOMPARE(c.mailComposer, QStringLiteral("eml"));

    // SQL Server keys left out take the built-in defaults.
    const AppConfig ms = AppConfig::load(write("[Database]\nDriver=sqlserver\n"));
    QCOMPARE(ms.connection.NomeServidorBD, ConnectionSettings::builtInDefaultServer());
    QCOMPARE(ms.connection.userName, QStringLiteral("sa"));
    QCOMPARE(ms.connection.NomeDaBaseDados, QStringLiteral("RondasDemo"));
    QVERIFY(!ms.scope.has_value());
}

void TestConfig::rejectsBadFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown driver")
        << QByteArray("[Database]\nDriver=oracle\n") << QStringLiteral("Driver");
    QTest::newRow("no equals sign")
        << QByteArray("[Database]\nDriver sqlite\n") << QStringLiteral("linha 2");
    QTest::newRow("broken section") << QByteArray("[Database\n") << QStringLiteral("linha 1");
    QTest::newRow("unknown key") << QByteArray("[Scope]\nScopeKnd=group\n")
                                 << QStringLiteral("ScopeKnd");
    QTest::newRow("id not a number")
        << QByteArray("[Scope]\nScopeKind=group\nScopeId=abc\n") << QStringLiteral("ScopeId");
    QTest::newRow("id beyond 32 bits")
        << QByteArray("[Scope]\nScopeKind=group\nScopeId=2147483648\n")
        << QStringLiteral("ScopeId");
    QTest::newRow("id zero") << QByteArray("[Scope]\nScopeKind=installation\nScopeId=0\n")
                             << QStringLiteral("ScopeId");
    QTest::newRow("kind without id")
        << QByteArray("[Scope]\nScopeKind=group\n") << QStringLiteral("ScopeId");
    QTest::newRow("bad kind") << QByteArray("[Scope]\nScopeKind=site\nScopeId=1\n")
                              << QStringLiteral("ScopeKind");
    QTest::newRow("bad port") << QByteArray("[Database]\nPort=70000\n") << QStringLiteral("Port");
    QTest::newRow("repeated key") << QByteArray("[Database]\nDriver=sqlite\nDriver=sqlite\n")
                                  << QStringLiteral("Driver");
    QTest::newRow("not utf-8") << QByteArray("[Database]\nUserName=\xff\xfe\n")
                               << QStringLiteral("UTF-8");
    QTest::newRow("bad mail composer")
        << QByteArray("[Programs]\nMailComposer=outlook\n") << QStringLiteral("MailComposer");
}

void TestConfig::rejectsBadFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, mentions);
    const QString path = write(text);
    try {
        AppConfig::load(path);
        QFAIL("accepted a bad file");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
    }
}

void TestConfig::missingFileNamesTheFile()
{
    const QString path = m_dir.filePath(QStringLiteral("nao-existe.ini"));
    try {
        AppConfig::fromCommandLine({QStringLiteral("rondas"), QStringLiteral("--config"), path});
        QFAIL("accepted a missing file");
    } catch (const AppError& e) {
        QVERIFY(e.message().contains(path));
    }
}

void TestConfig::embeddedDefault()
{
    qunsetenv("RONDAS_CONFIG");
    const AppConfig c = AppConfig::fromCommandLine({QStringLiteral("rondas")});
    QCOMPARE(c.connection.driver, DriverKind::Sqlite);
    QVERIFY(c.connection.NomeDaBaseDados.endsWith(QStringLiteral("/rondas/RondasDemo.sqlite")));
    QVERIFY(c.scope.has_value());
}

// The file for every user of the machine comes after --config and RONDAS_CONFIG, and
// only when it sets a key: the installed example, all comments, must leave the demo in
// use rather than a connection with no scope. A broken one stops the client.
void TestConfig::systemFile_data()
{
    QTest::addColumn<QByteArray>("system"); // empty: no file there
    QTest::addColumn<bool>("environment");
    QTest::addColumn<bool>("option");
    QTest::addColumn<QString>("expected"); // the file read; "demo"; "error"

    const QByteArray keys = "[Database]\nDriver=postgresql\n[Scope]\nScopeKind=installation\n"
                            "ScopeId=4\n";
    QTest::newRow("no system file") << QByteArray() << false << false << "demo";
    QTest::newRow("installed example") << installedExample() << false << false << "demo";
    QTest::newRow("system file") << keys << false << false << "system";
    QTest::newRow("environment first") << keys << true << false << "environment";
    QTest::newRow("option first") << keys << true << true << "option";
    QTest::newRow("broken system file")
        << QByteArray("[Database]\nDrvier=sqlite\n") << false << false << "error";
}

void TestConfig::systemFile()
{
    QFETCH(QByteArray, system);
    QFETCH(bool, environment);
    QFETCH(bool, option);
    QFETCH(QString, expected);
    QVERIFY2(!installedExample().isEmpty(), "the installed example is missing");

    const QString systemPath = m_dir.filePath(QStringLiteral("etc-rondas.ini"));
    QFile::remove(systemPath);
    if (!system.isEmpty()) {
        QFile f(systemPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(system);
    }
    AppConfig::setSystemConfigFileForTest(systemPath);
    const QString other = write("[Scope]\nScopeKind=group\nScopeId=7\n");
    if (environment)
        qputenv("RONDAS_CONFIG", other.toLocal8Bit());
    const QString optionFile = write("[Scope]\nScopeKind=group\nScopeId=8\n");
    QStringList arguments{QStringLiteral("rondas")};
    if (option)
        arguments << QStringLiteral("--config") << optionFile;

    AppConfig c;
    try {
        c = AppConfig::fromCommandLine(arguments);
    } catch (const AppError& e) {
        QCOMPARE(expected, QStringLiteral("error"));
        QVERIFY2(e.message().contains(systemPath), qPrintable(e.message()));
        return;
    }
    if (expected == u"demo") {
        QVERIFY(c.sourceFile.isEmpty());
        QCOMPARE(c.connection.driver, DriverKind::Sqlite);
        QCOMPARE(c.scope->ScopeId, 1);
    } else {
        const QString file = expected == u"system"        ? systemPath
                             : expected == u"environment" ? other
                                                          : optionFile;
        QCOMPARE(c.sourceFile, file);
    }
}

// Taking the leading ';' off its settings gives a file the client accepts, so the
// example cannot name a key or value that the client refuses.
void TestConfig::installedExampleLoadsUncommented()
{
    const QString example = QString::fromUtf8(installedExample());
    QVERIFY(!example.isEmpty());
    QString uncommented;
    const QRegularExpression setting(QStringLiteral("^;(\\[\\w+\\]|\\w+=.*)$"));
    for (const QString& line : example.split(u'\n')) {
        const auto match = setting.match(line);
        uncommented += (match.hasMatch() ? match.captured(1) : line) + u'\n';
    }
    QVERIFY2(uncommented.contains(QStringLiteral("\nScopeId=")), qPrintable(uncommented));
    const AppConfig c = AppConfig::load(write(uncommented.toUtf8()));
    QCOMPARE(c.connection.driver, DriverKind::Postgresql);
    QVERIFY(c.scope.has_value());
}

void TestConfig::storeDatabaseNameKeepsTheRest()
{
    const QString path = write("[Database]\nDriver=postgresql\nNomeDaBaseDados=Velha\n[Scope]"
                               "\nScopeKind=group\nScopeId=3\n");
    AppConfig::storeDatabaseName(path, QStringLiteral("Nova"));
    const AppConfig c = AppConfig::load(path);
    QCOMPARE(c.connection.NomeDaBaseDados, QStringLiteral("Nova"));
    QCOMPARE(c.scope->ScopeId, 3);
    const QString bare = write("[Scope]\nScopeKind=group\nScopeId=3\n");
    AppConfig::storeDatabaseName(bare, QStringLiteral("Outra"));
    QCOMPARE(QFileInfo(AppConfig::load(bare).connection.NomeDaBaseDados).fileName(),
             QStringLiteral("Outra"));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
