#include "app/AppMain.h"

#include "app/DemoDatabase.h"
#include "app/dialogs/Dialogs.h"
#include "app/TFMain.h"
#include "cli/ReportCommand.h"
#include "common/AppError.h"
#include "common/BuildInfo.h"
#include "db/AppConfig.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

void printHelp()
{
    const QString text = QStringLiteral(
        "Utilização: rondas [--config FICHEIRO]\n"
        "           rondas report weekly|reads|validation opções\n"
        "\n"
        "Cliente de gestão de rondas.\n"
        "\n"
        "  --config FICHEIRO  ficheiro de configuração (INI); sem ele, a variável\n"
        "                     RONDAS_CONFIG; sem nenhum, %1\n"
        "                     quando tem alguma chave; senão a base de dados de\n"
        "                     demonstração (criada na primeira vez)\n"
        "  --help             mostra esta ajuda\n"
        "  --version          mostra a versão\n"
        "\n"
        "  report             faz um dos livros de Excel sem janelas (rondas report --help)\n");
    QTextStream(stdout) << text.arg(AppConfig::systemConfigFile());
}

void printVersion()
{
    QTextStream(stdout) << QStringLiteral("rondas %1\n").arg(QString::fromUtf16(kRondasVersion));
}

// A configuration error stops the program: on the terminal, and in the error
// box when it was started from the desktop.
int configurationFailed(const QString& message)
{
    std::fprintf(stderr, "rondas: %s\n", message.toLocal8Bit().constData());
    if (!isatty(STDERR_FILENO) && QGuiApplication::platformName() != u"offscreen")
        Dialogs::error(message);
    return 2;
}

} // namespace

int rondasMain(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "report") == 0) {
        if (argc == 3 && qstrcmp(argv[2], "--version") == 0) {
            printVersion();
            return 0;
        }
        // No window, so no display is needed.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Zeruza Ravadu"));
        return runReportCommand(QCoreApplication::arguments().mid(2));
    }
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
        if (qstrcmp(argv[i], "--version") == 0) {
            printVersion();
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeruza Ravadu"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zeruza Ravadu"));
    QApplication::setApplicationVersion(QString::fromUtf16(kRondasVersion));
    // Lets the desktop match the windows with the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("rondas"));

    AppConfig config;
    try {
        config = AppConfig::fromCommandLine(QApplication::arguments());
    } catch (const AppError& e) {
        return configurationFailed(e.message());
    }
    // Without a configuration file the client runs on the demo, made on first use.
    // When that fails the connection check below says the database is missing.
    if (config.sourceFile.isEmpty() && config.connection.driver == DriverKind::Sqlite)
        ensureDemoDatabase(config.connection.NomeDaBaseDados);

    TFMain main(config);
    main.show();
    QApplication::processEvents();
    main.VerificarLigacaoServidorBD();
    return QApplication::exec();
}
