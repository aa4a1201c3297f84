// `rondas report` on crafted templates, each a real template with one hostile
// change, run with its address space limited to 1.5 GB: every one is refused
// with exit 4 and a message, nothing is written, nothing hangs or aborts.
#include "TestDatabase.h"
#include "TestSupport.h"

#include "DemoGenerator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The sanitizers reserve terabytes of address space: no limit can apply then.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

} // namespace

// Test case that runs a private copy of the report command against one crafted template per data
// row. Each row rebuilds the template at m_template, fills the output file with known bytes, and
// runs the command under an address-space limit. It then checks the exit code, the text on
// standard error, and whether the output file was replaced or kept.
class TestHostileTemplates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refused_data();
    void refused();

private:
    // Owns every file the test makes: the program copy, its template folder, the configuration and
    // the output, all removed together when the object is destroyed.
    QTemporaryDir m_dir;
    // Keeps the SQLite demo database open for the whole run, because the configuration written in
    // initTestCase points every row at it.
    std::unique_ptr<TestDatabase> m_db;
    QString m_program;
    // The one template path the program copy reads. Each row deletes and rebuilds whatever is
    // there, so no row sees another row's file, link, FIFO or folder.
    QString m_template;
    QString m_config;
};

void TestHostileTemplates::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A copy of the program with a template folder of its own beside it.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("prog/Relatorios")));
    // The binary is copied so that the folder beside it is prog/Relatorios, which this test
    // controls, rather than the installed template folder that other tests share.
    m_program = m_dir.filePath(QStringLiteral("prog/rondas"));
    QVERIFY(QFile::copy(testsupport::binaryDir() + QStringLiteral("/bin/rondas"), m_program));
    // Owner read, write and execute only, so that QProcess and prlimit can start the copy.
    QVERIFY(QFile::setPermissions(m_program, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner));
    m_template = m_dir.filePath(QStringLiteral("prog/Relatorios/RondasPnts.xlsx"));
    m_db = TestDatabase::sqlite();
    QSqlDatabase raw = m_db->raw();
    demo::Options options;
    // 300 reads ending at 18:00 on 2026-01-10, the last day of the --to range in refused(), so the
    // "real template" row has reads to write. No photos are generated.
    options.reads = 300;
    options.maxPhotos = 0;
    options.end = QDateTime(QDate(2026, 1, 10), QTime(18, 0));
    demo::fill(raw, options);
    m_config = m_dir.filePath(QStringLiteral("rondas.ini"));
    QFile config(m_config);
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Only a [Database] section is written, so the command uses the SQLite file of m_db.
    config.write(QStringLiteral("[Database]\nDriver=sqlite\nNomeDaBaseDados=%1\n")
                     .arg(m_db->settings().NomeDaBaseDados)
                     .toUtf8());
}

void TestHostileTemplates::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<qint64>("addressSpace");
    // 1.5e9 bytes is handed to prlimit as --as. It applies to every row except "memory exhausted",
    // which uses 250000000.
    const qint64 limit = 1500000000;
    // Columns per row: the tag, the kind handed to make_hostile_template.py (or handled in
    // refused() for dev-zero, fifo and folder), the expected exit code, a text stderr must
    // contain, and the address-space limit.
    const auto row = [&](const char* tag, const char* kind, int code, const char* mentions,
                         qint64 space) {
        QTest::newRow(tag) << QString::fromLatin1(kind) << code << QString::fromUtf8(mentions)
                           << space;
    };
    // The real template under the same limit: the limit alone stops nothing.
    row("real template", "valid", 0, "", limit);
    // For the UTF-16 row, the check must find a DTD in a part that is not UTF-8 and still refuse
    // it with the same message.
    row("DTD with entities", "dtd", 4, "declara um DTD", limit);
    // The expected message names the part, docProps/app.xml, showing that parts the report only
    // copies are checked as well as the ones it parses.
    row("DTD in a part copied unread", "entity-elsewhere", 4, "docProps/app.xml", limit);
    row("DTD in a UTF-16 part", "utf16-dtd", 4, "declara um DTD", limit);
    row("entry name with ..", "parent-name", 4, "sai do livro", limit);
    row("absolute entry name", "absolute-name", 4, "sai do livro", limit);
    row("entry name with backslash", "backslash-name", 4, "sai do livro", limit);
    row("shared-string index out of range", "sst-index", 4, "texto partilhado", limit);
    row("too many shared strings", "sst-count", 4, "textos partilhados", limit);
    row("active sheet that does not exist", "active-tab", 4, "folha activa (99)", limit);
    row("UTF-8 part declared UTF-16", "false-encoding", 4, "codificação \"UTF-16\"", limit);
    row("part declared ISO-8859-1", "latin1-encoding", 4, "ISO-8859-1", limit);
    // The compressed size is small but the declared or inflated size is large, so the per-part
    // limit of 16 MB must stop inflation before memory grows.
    row("480 MB part in 0.5 MB", "bomb-part", 4, "mais de 16 MB", limit);
    row("40 MB sheet", "bomb-sheet", 4, "mais de 16 MB", limit);
    // No single part goes past 16 MB here, but together they go past 32 MB, so a total limit is
    // checked as well.
    row("48 MB of parts", "bomb-total", 4, "mais de 32 MB", limit);
    row("1500 parts", "many-parts", 4, "partes", limit);
    // The last three kinds are not made by the script but by refused() itself. A reader that opens
    // them without first checking the file type would block or read forever.
    row("symlink to /dev/zero", "dev-zero", 4, "não é um ficheiro normal", limit);
    row("FIFO", "fifo", 4, "não é um ficheiro normal", limit);
    row("folder", "folder", 4, "não é um ficheiro normal", limit);
    // Within every limit, but more than the memory the process may take.
    row("memory exhausted", "heavy-sheet", 4, "insuficiente", 250000000);
}

// Catches: templates that exhaust the memory, abort (std::bad_alloc), hang
// (FIFO, device), or pass into the output and make it unreadable.
void TestHostileTemplates::refused()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, mentions);
    QFETCH(qint64, addressSpace);
    // Under the sanitizers no limit is applied at all. Rows below 1e9 depend on the limit to
    // exhaust memory, so they are skipped; every other row still runs, without prlimit.
    if (kSanitized && addressSpace < 1000000000)
        QSKIP("an address-space limit cannot apply under the sanitizers");
    // QFile::remove clears a file, a link or a FIFO left by the previous row. removeRecursively
    // clears the "folder" row's directory. Both are harmless when nothing is there.
    QFile::remove(m_template);
    QDir(m_template).removeRecursively();
    // The installed real template, from which the script builds each crafted copy.
    const QString base =
        testsupport::binaryDir() + QStringLiteral("/bin/Relatorios/RondasPnts.xlsx");
    if (kind == u"dev-zero") {
        // A symbolic link at the template's name that points to a device producing endless zero
        // bytes.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_template));
    } else if (kind == u"fifo") {
        // Opening a FIFO for reading blocks until a writer appears, and none ever does here, so a
        // reader that does not check the file type would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(m_template).constData(), 0600), 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(m_template));
    } else {
        QProcess make;
        make.start(
            testsupport::systemPython(),
            {testsupport::sourceDir() + QStringLiteral("/tests/cli/make_hostile_template.py"), kind,
             base, m_template});
        // Up to 60 s for the script. A non-zero exit fails the row and shows the script's stderr.
        QVERIFY(make.waitForFinished(60000));
        QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    }
    const QString out = m_dir.filePath(QStringLiteral("out.xlsx"));
    // Known bytes in the output. A refused run must leave them as they are, and a successful run
    // must replace them.
    const QByteArray previous = "the report of yesterday";
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(previous);
    }
    const QStringList command = {m_program,
                                 QStringLiteral("report"),
                                 QStringLiteral("reads"),
                                 QStringLiteral("--installation"),
                                 QStringLiteral("1"),
                                 QStringLiteral("--from"),
                                 QStringLiteral("2025-12-01"),
                                 QStringLiteral("--to"),
                                 QStringLiteral("2026-01-10"),
                                 QStringLiteral("--out"),
                                 out,
                                 QStringLiteral("--config"),
                                 m_config};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both display variables are removed, so the command runs with no display, as a command-line
    // tool must.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    // prlimit --as=N, e.g. --as=1500000000, starts the command with that address-space limit.
    // Under the sanitizers the command is started directly, because their reservations would
    // exceed any such limit.
    if (kSanitized)
        p.start(command.first(), command.mid(1));
    else
        p.start(QStringLiteral("prlimit"),
                QStringList{QStringLiteral("--as=%1").arg(addressSpace)} + command);
    // 60 s covers a normal report. Running past it is taken as a hang, as with the FIFO or
    // /dev/zero.
    QVERIFY2(p.waitForFinished(60000), "the command hung");
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // An abort, such as an uncaught std::bad_alloc, ends in CrashExit and fails here before the
    // exit code is looked at.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == code, qPrintable(err));
    // Only the "valid" row expects 0, and then the output must no longer hold the bytes written
    // above.
    if (code == 0) {
        QVERIFY(testsupport::readFile(out) != previous);
        return;
    }
    QVERIFY2(err.contains(mentions), qPrintable(err));
    // A refusal must leave the old report byte for byte.
    QCOMPARE(testsupport::readFile(out), previous);
}

// GUILESS_MAIN: the command is only run as a child process, so no widgets are needed.
QTEST_GUILESS_MAIN(TestHostileTemplates)
#include "tst_hostile_templates.moc"
