// Opening generated files: the spreadsheet program with the saved file as one argument,
// the failures of the launch as the Portuguese messages of their codes in the error box.
// The "programs" are small scripts that record how they were called.
#include "common/AppError.h"
#include "widgets/dialogs/Dialogs.h"
#include "widgets/dialogs/Guarded.h"
#include "widgets/shell/ShellOpenFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes an executable script; `body` runs with the arguments of the call.
QString writeScript(const QString& path, const QByteArray& body, bool executable = true)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
    return path;
}

// A program that writes its working folder, its argument count and its arguments, one
// per line, into `record` (all at once, so a reader never sees half of it).
QString recorder(const QString& folder, const QString& record)
{
    return writeScript(folder + QStringLiteral("/recorder"),
                       "{ pwd; echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '" +
                           record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '" +
                           record.toUtf8() + "'");
}

QStringList readRecord(const QString& record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString touch(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write("PK");
    return path;
}

} // namespace

class TestShellOpen : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Dialogs::setTestMode(true);
        Dialogs::resetForTest();
        setSpreadsheetProgramForTest({});
    }
    void cleanup()
    {
        setSpreadsheetProgramForTest({});
        if (!m_savedPath.isNull())
            qputenv("PATH", m_savedPath);
    }

    void failureCodesRaiseTheirMessage_data();
    void failureCodesRaiseTheirMessage();
    void otherCodesAreReturned_data();
    void otherCodesAreReturned();
    void pathWithBlanksIsOneArgument();
    void configuredProgramWithOptions();
    void launchFailuresReachTheErrorBox_data();
    void launchFailuresReachTheErrorBox();
    void desktopOpenerStatus_data();
    void desktopOpenerStatus();
    void otherProgramGetsItsParametersAndFolder();

private:
    QByteArray m_savedPath;
};

// Catches a code mapped to the wrong message, or a message that lost its blank or quotes.
void TestShellOpen::failureCodesRaiseTheirMessage_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << 0u << QStringLiteral("Recursos do sistema operativo superados");
    QTest::newRow("2") << 2u << QStringLiteral("Ficheiro não existe");
    QTest::newRow("3") << 3u << QStringLiteral("O caminho não existe.");
    QTest::newRow("5") << 5u << QStringLiteral("O sistema operativo não deixa aceder ao ficheiro");
    QTest::newRow("8") << 8u
                       << QStringLiteral("Falha! Não existe memória para completar a operação");
    QTest::newRow("11") << 11u
                        << QStringLiteral("O ficheiro .EXE é inválido (non-Win32 .EXE or error ");
    QTest::newRow("26") << 26u << QStringLiteral("Violação de \"sharing\"");
    QTest::newRow("27")
        << 27u
        << QStringLiteral(
               "A associação entre o ficheiro e a aplicação está incompleta ou é inválida");
    QTest::newRow("28") << 28u << QStringLiteral("A transação DDE deu tempo excedido");
    QTest::newRow("29") << 29u << QStringLiteral("Transação DDE falhou.");
    QTest::newRow("30")
        << 30u
        << QStringLiteral(
               "A transação DDE não pode ser completada pois está outra a ser processada");
    QTest::newRow("31")
        << 31u
        << QStringLiteral(
               "Não existe nenhuma aplicação/associação para abrir o ficheiro com a extensão dada");
    QTest::newRow("32") << 32u << QStringLiteral("A dynamic-link library não foi encontrada");
}

void TestShellOpen::failureCodesRaiseTheirMessage()
{
    QFETCH(quint32, code);
    QFETCH(QString, message);
    QCOMPARE(shellResultMessage(code), std::optional<QString>(message));
    try {
        checkShellResult(code);
        QFAIL("no error raised");
    } catch (const AppError& error) {
        QCOMPARE(error.message(), message);
    }
}

// Catches a success or an unlisted code turned into an error.
void TestShellOpen::otherCodesAreReturned_data()
{
    QTest::addColumn<quint32>("code");
    for (quint32 code : {1u, 4u, 6u, 7u, 9u, 10u, 12u, 25u, 33u, 42u, 100000u})
        QTest::newRow(qPrintable(QString::number(code))) << code;
}

void TestShellOpen::otherCodesAreReturned()
{
    QFETCH(quint32, code);
    QVERIFY(!shellResultMessage(code));
    QCOMPARE(checkShellResult(code), code);
}

// Catches a saved path split at its blanks on the way to the spreadsheet program.
void TestShellOpen::pathWithBlanksIsOneArgument()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("pasta com espaços")));
    const QString record = dir.filePath(QStringLiteral("record"));
    setSpreadsheetProgramForTest(recorder(dir.path(), record));
    const QString report =
        touch(dir.filePath(QStringLiteral("pasta com espaços/Relatório  final.xlsx")));

    quint32 code = 0;
    guarded([&] { code = ShellOpenFile(nullptr, QStringLiteral("excel.exe"), report, QString()); });
    QCOMPARE(code, kShellOpenSuccess);
    QVERIFY(Dialogs::shown().isEmpty());
    QTRY_VERIFY(QFile::exists(record));
    const QStringList lines = readRecord(record);
    QCOMPARE(lines.mid(1), (QStringList{QStringLiteral("1"), report}));
}

// Catches a configured program with options of its own taken as one file name.
void TestShellOpen::configuredProgramWithOptions()
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record"));
    const QString program = recorder(dir.path(), record);
    setSpreadsheetProgramForTest(program + QStringLiteral(" --calc"));
    const QString report = touch(dir.filePath(QStringLiteral("a b.xlsx")));

    QCOMPARE(ShellOpenFile(nullptr, QStringLiteral("EXCEL.EXE"), report, QString()),
             kShellOpenSuccess);
    QTRY_VERIFY(QFile::exists(record));
    QCOMPARE(readRecord(record).mid(1),
             (QStringList{QStringLiteral("2"), QStringLiteral("--calc"), report}));
}

// Catches a failed launch that is silent, crashes, or shows the wrong text: the error
// box shows the message with the full stop the box adds.
void TestShellOpen::launchFailuresReachTheErrorBox_data()
{
    QTest::addColumn<QString>("program"); // relative to the temporary folder; "@" = a bare name
    QTest::addColumn<QString>("file");    // the document handed over
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing program") << QStringLiteral("nao-existe") << QStringLiteral("r.xlsx")
                                     << QStringLiteral("Ficheiro não existe.");
    QTest::newRow("program not on PATH")
        << QStringLiteral("@rondas-programa-que-nao-existe") << QStringLiteral("r.xlsx")
        << QStringLiteral("Ficheiro não existe.");
    QTest::newRow("program folder missing")
        << QStringLiteral("sem-pasta/programa") << QStringLiteral("r.xlsx")
        << QStringLiteral("O caminho não existe.");
    QTest::newRow("program not executable")
        << QStringLiteral("texto") << QStringLiteral("r.xlsx")
        << QStringLiteral("O sistema operativo não deixa aceder ao ficheiro.");
    QTest::newRow("missing document")
        << QStringLiteral("recorder") << QStringLiteral("nao-gravado.xlsx")
        << QStringLiteral("Ficheiro não existe.");
}

void TestShellOpen::launchFailuresReachTheErrorBox()
{
    QFETCH(QString, program);
    QFETCH(QString, file);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record"));
    recorder(dir.path(), record);
    writeScript(dir.filePath(QStringLiteral("texto")), "exit 0", false);
    touch(dir.filePath(QStringLiteral("r.xlsx")));
    setSpreadsheetProgramForTest(program.startsWith(QLatin1Char('@')) ? program.mid(1)
                                                                      : dir.filePath(program));

    guarded([&] {
        ShellOpenFile(nullptr, QStringLiteral("EXCEL.EXE"), dir.filePath(file), QString());
    });
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), shown);
    QTest::qWait(100);
    QVERIFY(!QFile::exists(record));
}

// Catches the desktop opener's own failures (no application for the file, file gone)
// going unreported, and its success reported as a failure.
void TestShellOpen::desktopOpenerStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown"); // empty: nothing shown, success returned
    QTest::newRow("opened") << 0 << QString();
    QTest::newRow("no application")
        << 3
        << QStringLiteral("Não existe nenhuma aplicação/associação para abrir o "
                          "ficheiro com a extensão dada.");
    QTest::newRow("file gone") << 2 << QStringLiteral("Ficheiro não existe.");
    QTest::newRow("action failed")
        << 4
        << QStringLiteral("A associação entre o ficheiro e a aplicação está incompleta "
                          "ou é inválida.");
}

void TestShellOpen::desktopOpenerStatus()
{
    QFETCH(int, status);
    QFETCH(QString, shown);
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record"));
    // A stand-in for xdg-open, found first on PATH.
    writeScript(dir.filePath(QStringLiteral("xdg-open")),
                "echo \"$@\" > '" + record.toUtf8() + "'\nexit " + QByteArray::number(status));
    m_savedPath = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8() + ':' + m_savedPath);
    const QString report = touch(dir.filePath(QStringLiteral("um relatório.xlsx")));

    quint32 code = 0;
    guarded([&] { code = ShellOpenFile(nullptr, QStringLiteral("EXCEL.EXE"), report, QString()); });
    QCOMPARE(Dialogs::lastShown(Dialogs::Kind::Error), shown.isEmpty() ? QString() : shown);
    if (shown.isEmpty())
        QCOMPARE(code, kShellOpenSuccess);
    QCOMPARE(readRecord(record), QStringList{report});
}

// Catches a program other than the spreadsheet's losing its parameters or its folder.
void TestShellOpen::otherProgramGetsItsParametersAndFolder()
{
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record"));
    const QString program = recorder(dir.path(), record);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("trabalho")));

    QCOMPARE(ShellOpenFile(nullptr, program, QStringLiteral("-a \"b c\""),
                           dir.filePath(QStringLiteral("trabalho"))),
             kShellOpenSuccess);
    QTRY_VERIFY(QFile::exists(record));
    QCOMPARE(readRecord(record),
             (QStringList{dir.filePath(QStringLiteral("trabalho")), QStringLiteral("2"),
                          QStringLiteral("-a"), QStringLiteral("b c")}));
}

QTEST_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
