// The configuration file: every key, and every way it can be wrong.
#include "TestDatabase.h"
#include "TestSupport.h"

#include "db/AppConfig.h"
#include "db/Connection.h"
#include "db/DbError.h"

#include "common/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Tests how AppConfig reads the ini-style configuration file. Each test writes a text into a new
// file under a temporary folder with write(). It then loads that file with AppConfig::load or
// fromCommandLine, and checks either the parsed connection, scope and program settings or the
// AppError message. That message must name the file and also the key or line at fault. Other tests
// use a folder, a FIFO, a device, the README's ini block, damaged SQLite files opened through
// Connection, the embedded default when no file is given, and storeDatabaseName rewriting a single
// key. m_dir and m_n are shared by every test in the object, so each write in one run gets its own
// numbered file.
class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryKey();
    void rejectsBadFiles_data();
    void rejectsBadFiles();
    void missingFileNamesTheFile();
    void notAFile_data();
    void notAFile();
    void byteOrderMarkAndComments();
    void readmeExampleLoads();
    void sqliteFileNotOfThisSchema_data();
    void sqliteFileNotOfThisSchema();
    void embeddedDefault();
    void storeDatabaseNameKeepsTheRest();

private:
    // Writes the bytes exactly as given, with no text encoding step, so tests can put invalid
    // UTF-8 or a byte-order mark in the file. The counter is incremented before use, so the first
    // file is rondas-1.ini and no two calls in one run share a path.
    QString write(const QByteArray& text)
    {
        const QString path = m_dir.filePath(QStringLiteral("rondas-%1.ini").arg(++m_n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    // Temporary folder holding every file the tests write; it lives as long as the test object, so
    // each returned path stays valid to the end of the test using it.
    QTemporaryDir m_dir;
    // Counter that numbers write's files.
    int m_n = 0;
};

void TestConfig::readsEveryKey()
{
    // The file mixes forms: a leading ';' comment line, spaces around '=' for Driver, and a quoted
    // Password holding '#' and a space. The checks below show the quotes are removed and the text
    // inside them is kept whole.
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
    // A scope exists only because the [Scope] section gives both kind and id; the second file
    // below has no [Scope] section, and its scope stays empty.
    QVERIFY(c.scope.has_value());
    QCOMPARE(c.scope->ScopeKind, SessionScope::Kind::Group);
    QCOMPARE(c.scope->ScopeId, 12);
    QCOMPARE(c.openProgram, QStringLiteral("libreoffice"));
    QCOMPARE(c.mailComposer, QStringLiteral("eml"));

    // SQL Server keys left out take the built-in defaults.
    const AppConfig ms = AppConfig::load(write("[Database]\nDriver=sqlserver\n"));
    // Only Driver is set, so server, user and database name all come from ConnectionSettings'
    // built-in SQL Server defaults.
    QCOMPARE(ms.connection.NomeServidorBD, ConnectionSettings::builtInDefaultServer());
    QCOMPARE(ms.connection.userName, QStringLiteral("sa"));
    QCOMPARE(ms.connection.NomeDaBaseDados, QStringLiteral("RondasDemo"));
    QVERIFY(!ms.scope.has_value());
}

void TestConfig::rejectsBadFiles_data()
{
    // Each row pairs a file text with a fragment the error message must contain besides the path:
    // the key's name, or the "linha N" reference for a line that cannot be parsed.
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
    // 2147483648 is 2^31, one past the largest signed 32-bit value, so the id must be refused
    // rather than wrapped.
    QTest::newRow("id beyond 32 bits")
        << QByteArray("[Scope]\nScopeKind=group\nScopeId=2147483648\n")
        << QStringLiteral("ScopeId");
    // Zero is refused as an id even with a valid kind.
    QTest::newRow("id zero") << QByteArray("[Scope]\nScopeKind=installation\nScopeId=0\n")
                             << QStringLiteral("ScopeId");
    QTest::newRow("kind without id")
        << QByteArray("[Scope]\nScopeKind=group\n") << QStringLiteral("ScopeId");
    QTest::newRow("bad kind") << QByteArray("[Scope]\nScopeKind=site\nScopeId=1\n")
                              << QStringLiteral("ScopeKind");
    QTest::newRow("bad port") << QByteArray("[Database]\nPort=70000\n") << QStringLiteral("Port");
    // A key given twice is an error, even when both values are the same.
    QTest::newRow("repeated key") << QByteArray("[Database]\nDriver=sqlite\nDriver=sqlite\n")
                                  << QStringLiteral("Driver");
    // The bytes 0xFF and 0xFE can never occur in UTF-8, so decoding must fail and the message must
    // say so.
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
    // QFAIL is reached only when load returns normally. An AppError lands in the catch, and any
    // other exception type escapes and fails the test.
    try {
        AppConfig::load(path);
        QFAIL("accepted a bad file");
    } catch (const AppError& e) {
        // QVERIFY2 prints the whole message when the check fails, so a wrong wording shows up in
        // the log.
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
    }
}

void TestConfig::missingFileNamesTheFile()
{
    // The name lies inside the fresh temporary folder and is never created, so the file cannot
    // exist.
    const QString path = m_dir.filePath(QStringLiteral("nao-existe.ini"));
    try {
        // Goes through argument parsing (program name, then --config and the path), so the message
        // naming the file must also come out of fromCommandLine.
        AppConfig::fromCommandLine({QStringLiteral("rondas"), QStringLiteral("--config"), path});
        QFAIL("accepted a missing file");
    } catch (const AppError& e) {
        QVERIFY(e.message().contains(path));
    }
}

void TestConfig::notAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("device") << QStringLiteral("device");
}

// Catches: a folder, FIFO or device reported as a missing file, or a FIFO
// that blocks the start for ever.
void TestConfig::notAFile()
{
    QFETCH(QString, kind);
    // Not const because the device row replaces the path.
    QString path = m_dir.filePath(QStringLiteral("especial-") + kind);
    if (kind == u"folder")
        QVERIFY(QDir().mkpath(path));
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        path = QStringLiteral("/dev/null");
    try {
        AppConfig::load(path);
        QFAIL("accepted something that is not a file");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("não é um ficheiro")),
                 qPrintable(e.message()));
    }
}

// Catches: a file saved with a byte-order mark refused as not UTF-8, and a
// ';' after a value cut off (it belongs to the value: only whole lines are
// comments).
void TestConfig::byteOrderMarkAndComments()
{
    // The text begins with the UTF-8 byte-order mark EF BB BF, followed by whole-line comments
    // using ';', '#' and an indented ';'.
    const QString path = write("\xEF\xBB\xBF; comment\n# another\n[Database]\nDriver=postgresql\n"
                               "  ; indented comment\nPassword=a;b #c\n");
    const AppConfig c = AppConfig::load(path);
    QCOMPARE(c.connection.driver, DriverKind::Postgresql);
    QCOMPARE(c.connection.password, QStringLiteral("a;b #c"));
}

// Catches: the README's configuration example drifting away from what the
// client loads (inline comments once became part of the values).
void TestConfig::readmeExampleLoads()
{
    // sourceDir points into the source tree, so the README read is the one kept with the code.
    const QString readme = QString::fromUtf8(
        testsupport::readFile(testsupport::sourceDir() + QStringLiteral("/README.md")));
    // The non-greedy .*? with DotMatchesEverythingOption captures, across lines, the first ```ini
    // block up to its closing fence.
    const QRegularExpression block(QStringLiteral("```ini\n(.*?)```"),
                                   QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = block.match(readme);
    QVERIFY2(m.hasMatch(), "README.md has no ```ini block");
    const AppConfig c = AppConfig::load(write(m.captured(1).toUtf8()));
    QCOMPARE(c.connection.driver, DriverKind::Postgresql);
    QCOMPARE(c.connection.NomeServidorBD, QStringLiteral("db.example"));
    QCOMPARE(c.connection.port, 5432);
    QCOMPARE(c.connection.NomeDaBaseDados, QStringLiteral("RondasDemo"));
    QCOMPARE(c.connection.userName, QStringLiteral("rondas"));
    QCOMPARE(c.connection.password, QStringLiteral("secret"));
    QCOMPARE(c.connection.connectTimeoutSeconds, 50);
    QVERIFY(c.scope.has_value());
    QCOMPARE(c.scope->ScopeKind, SessionScope::Kind::Group);
    QCOMPARE(c.scope->ScopeId, 1);
    QCOMPARE(c.openProgram, QString());
    QCOMPARE(c.mailComposer, QStringLiteral("auto"));
}

void TestConfig::sqliteFileNotOfThisSchema_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Each row names how the file is spoiled and the reason text the DbError must carry next to
    // the path.
    QTest::newRow("text file") << QStringLiteral("text")
                               << QStringLiteral("não é uma base de dados SQLite");
    QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("está vazia");
    QTest::newRow("truncated") << QStringLiteral("truncated") << QStringLiteral("truncada");
    QTest::newRow("header only") << QStringLiteral("header") << QStringLiteral("truncada");
    QTest::newRow("other schema") << QStringLiteral("other") << QStringLiteral("RondasHistorial");
}

// Catches: a file that is not this client's database failing later with a
// raw SQLite message that does not name the file (or an empty file quietly
// taken as a database without tables).
void TestConfig::sqliteFileNotOfThisSchema()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_dir.filePath(QStringLiteral("base-%1.sqlite").arg(kind));
    // Removes a file left by an earlier run of the same row, so the file is always built from
    // scratch.
    QFile::remove(path);
    if (kind == u"text" || kind == u"empty") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == u"text")
            f.write("[Database]\nDriver=sqlite\nisto não é uma base de dados\n");
    } else if (kind == u"other") {
        // A separate connection name keeps this setup apart from the default connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outra"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(
            q.exec(QStringLiteral("CREATE TABLE Clientes (Id INTEGER PRIMARY KEY, Nome TEXT)")));
        // The query is finished, the database closed and the handle dropped before removeDatabase,
        // which warns while any handle to that connection is still alive.
        q.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("outra"));
    } else {
        // The truncated and header rows start from a real database of this schema. The 300
        // inserted rows grow its file past 8192 bytes.
        auto real = TestDatabase::sqlite();
        for (int i = 0; i < 300; ++i)
            real->insert(QStringLiteral("Instalacao"),
                         {{QStringLiteral("NomeInstalacao"), QString(40, u'x')}});
        const QByteArray bytes = testsupport::readFile(real->settings().NomeDaBaseDados);
        QVERIFY(bytes.size() > 8192);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The header row keeps only the first 100 bytes. The truncated row drops the last 4096
        // bytes, so a file over 8192 bytes still leaves more than 4096.
        f.write(kind == u"header" ? bytes.left(100) : bytes.left(bytes.size() - 4096));
    }
    Connection connection;
    // Uses the built-in SQLite defaults with only the file path replaced, so the file is the only
    // thing wrong.
    ConnectionSettings s = ConnectionSettings::builtInDefaults(DriverKind::Sqlite);
    s.NomeDaBaseDados = path;
    connection.applySettings(s);
    try {
        connection.open();
        QFAIL("opened a file that is not a database of this client");
    } catch (const DbError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
    }
    // A failed open must leave the connection closed as well as report the file.
    QVERIFY(!connection.isOpen());
}

void TestConfig::embeddedDefault()
{
    // Clears the environment variable so a value set outside the test cannot choose the
    // configuration; with no --config either, the embedded default applies.
    qunsetenv("RONDAS_CONFIG");
    const AppConfig c = AppConfig::fromCommandLine({QStringLiteral("rondas")});
    QCOMPARE(c.connection.driver, DriverKind::Sqlite);
    // Only the tail of the path is checked, since the folder in front of it varies from machine to
    // machine.
    QVERIFY(c.connection.NomeDaBaseDados.endsWith(QStringLiteral("/rondas/RondasDemo.sqlite")));
    QVERIFY(c.scope.has_value());
}

void TestConfig::storeDatabaseNameKeepsTheRest()
{
    const QString path = write("[Database]\nDriver=postgresql\nNomeDaBaseDados=Velha\n[Scope]"
                               "\nScopeKind=group\nScopeId=3\n");
    // Rewrites only the database name. The reload shows the new name together with the untouched
    // [Scope] values.
    AppConfig::storeDatabaseName(path, QStringLiteral("Nova"));
    const AppConfig c = AppConfig::load(path);
    QCOMPARE(c.connection.NomeDaBaseDados, QStringLiteral("Nova"));
    QCOMPARE(c.scope->ScopeId, 3);
    // This file has no [Database] section, so storeDatabaseName must create one. Only the file
    // name part is compared, because the stored value may carry a folder in front.
    const QString bare = write("[Scope]\nScopeKind=group\nScopeId=3\n");
    AppConfig::storeDatabaseName(bare, QStringLiteral("Outra"));
    QCOMPARE(QFileInfo(AppConfig::load(bare).connection.NomeDaBaseDados).fileName(),
             QStringLiteral("Outra"));
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
