#include "widgets/shell/ShellOpenFile.h"

#include "common/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace {

// Failure codes of the shell and what the user is told.
struct ShellFailure
{
    quint32 code;
    const char16_t* message;
};

constexpr std::array<ShellFailure, 13> kShellFailures{{
    {0, u"Recursos do sistema operativo superados"},
    {2, u"Ficheiro não existe"},
    {3, u"O caminho não existe."},
    {5, u"O sistema operativo não deixa aceder ao ficheiro"},
    {8, u"Falha! Não existe memória para completar a operação"},
    {11, u"O ficheiro .EXE é inválido (non-Win32 .EXE or error "},
    {26, u"Violação de \"sharing\""},
    {27, u"A associação entre o ficheiro e a aplicação está incompleta ou é inválida"},
    {28, u"A transação DDE deu tempo excedido"},
    {29, u"Transação DDE falhou."},
    {30, u"A transação DDE não pode ser completada pois está outra a ser processada"},
    {31, u"Não existe nenhuma aplicação/associação para abrir o ficheiro com a extensão dada"},
    {32, u"A dynamic-link library não foi encontrada"},
}};

// Codes this platform produces.
enum : quint32
{
    CodeNoResources = 0,
    CodeFileNotFound = 2,
    CodePathNotFound = 3,
    CodeAccessDenied = 5,
    CodeBadAssociation = 27,
    CodeNoAssociation = 31,
};

QString testProgram;
QString configuredProgram;

QString configuredSpreadsheetProgram()
{
    if (!testProgram.isEmpty())
        return testProgram;
    return configuredProgram;
}

// A program to start: its name or path and its arguments.
struct Launch
{
    QString program;
    QStringList arguments;
    bool desktopOpener = false; // xdg-open: its exit status is the answer
};

// Where the program is, or the failure code when it cannot be run.
quint32 resolveProgram(Launch& launch)
{
    if (launch.program.contains(QLatin1Char('/'))) {
        const QFileInfo file(launch.program);
        if (!file.absoluteDir().exists())
            return CodePathNotFound;
        if (!file.exists())
            return CodeFileNotFound;
        if (file.isDir() || !file.isExecutable())
            return CodeAccessDenied;
        launch.program = file.absoluteFilePath();
        return kShellOpenSuccess;
    }
    const QString found = QStandardPaths::findExecutable(launch.program);
    if (found.isEmpty())
        // Without the desktop's opener no file has an application.
        return launch.desktopOpener ? CodeNoAssociation : CodeFileNotFound;
    launch.program = found;
    return kShellOpenSuccess;
}

// A document (or the file handed to the spreadsheet program) must be there and readable.
quint32 checkDocument(const QString& path)
{
    const QFileInfo file(path);
    if (!file.absoluteDir().exists())
        return CodePathNotFound;
    if (!file.exists())
        return CodeFileNotFound;
    if (!file.isReadable())
        return CodeAccessDenied;
    return kShellOpenSuccess;
}

// xdg-open's exit status: 1 bad arguments, 2 file missing, 3 no tool for the file,
// 4 the action failed.
quint32 desktopOpenerCode(int status)
{
    switch (status) {
    case 0:
        return kShellOpenSuccess;
    case 2:
        return CodeFileNotFound;
    case 3:
        return CodeNoAssociation;
    case 126:
        return CodeAccessDenied;
    case 127:
        return CodeFileNotFound;
    default:
        return CodeBadAssociation;
    }
}

// The desktop opener may return at once (it hands the file to a running desktop) or
// stay until the application closes. A small shell runs it in the background and
// reports its status if it ends within a second; after that it counts as started. The
// opener outlives this program either way.
quint32 runDesktopOpener(const Launch& launch, const QString& workingDir)
{
    static const QString script =
        QStringLiteral("\"$@\" </dev/null >/dev/null 2>&1 &\n"
                       "p=$!\n"
                       "i=0\n"
                       "while [ $i -lt 20 ]; do\n"
                       "  if ! kill -0 $p 2>/dev/null; then wait $p; exit $?; fi\n"
                       "  sleep 0.05\n"
                       "  i=$((i+1))\n"
                       "done\n"
                       "exit 0\n");
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(
        QStringList{QStringLiteral("-c"), script, QStringLiteral("sh"), launch.program} +
        launch.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start();
    if (!process.waitForStarted(5000))
        return CodeNoResources;
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return kShellOpenSuccess;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return CodeBadAssociation;
    return desktopOpenerCode(process.exitCode());
}

quint32 startProgram(const Launch& launch, const QString& workingDir)
{
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    // Detached: the program keeps running when this one ends.
    return process.startDetached() ? kShellOpenSuccess : CodeNoResources;
}

} // namespace

std::optional<QString> shellResultMessage(quint32 code)
{
    for (const ShellFailure& failure : kShellFailures) {
        if (failure.code == code)
            return QString::fromUtf16(failure.message);
    }
    return std::nullopt;
}

quint32 checkShellResult(quint32 code)
{
    if (const auto message = shellResultMessage(code))
        throw AppError(*message);
    return code;
}

quint32 shellOpen(const QString& fileName, const QString& params, const QString& defaultDir)
{
    Launch launch;
    if (fileName.toUpper() == u"EXCEL.EXE") {
        // The file is handed over as one argument, blanks and all.
        if (const quint32 code = checkDocument(params); code != kShellOpenSuccess)
            return code;
        const QString configured = configuredSpreadsheetProgram();
        if (configured.isEmpty()) {
            launch.program = QStringLiteral("xdg-open");
            launch.desktopOpener = true;
        } else if (QFileInfo(configured).isFile()) {
            launch.program = configured;
        } else {
            // "libreoffice --calc": a program with options of its own.
            QStringList parts = QProcess::splitCommand(configured);
            launch.program = parts.isEmpty() ? configured : parts.takeFirst();
            launch.arguments = parts;
        }
        launch.arguments << params;
    } else {
        const QFileInfo file(fileName);
        const bool isProgram = fileName.contains(QLatin1Char('/'))
                                   ? (file.isFile() && file.isExecutable())
                                   : !QStandardPaths::findExecutable(fileName).isEmpty();
        if (isProgram || !file.exists()) {
            launch.program = fileName;
            launch.arguments = QProcess::splitCommand(params);
        } else {
            // A document: opened with the desktop's application for it.
            if (const quint32 code = checkDocument(fileName); code != kShellOpenSuccess)
                return code;
            launch.program = QStringLiteral("xdg-open");
            launch.arguments = QStringList{file.absoluteFilePath()};
            launch.desktopOpener = true;
        }
    }
    if (const quint32 code = resolveProgram(launch); code != kShellOpenSuccess)
        return code;
    if (!defaultDir.isEmpty() && !QFileInfo(defaultDir).isDir())
        return CodePathNotFound;
    return launch.desktopOpener ? runDesktopOpener(launch, defaultDir)
                                : startProgram(launch, defaultDir);
}

quint32 ShellOpenFile(QWidget* hWnd, const QString& AFileName, const QString& AParams,
                      const QString& ADefaultDir)
{
    Q_UNUSED(hWnd); // nothing the opener shows belongs to our windows here
    return checkShellResult(shellOpen(AFileName, AParams, ADefaultDir));
}

void setSpreadsheetProgramForTest(const QString& program)
{
    testProgram = program;
}

void setSpreadsheetProgram(const QString& program)
{
    configuredProgram = program.trimmed();
}
