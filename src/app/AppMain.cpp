#include "app/AppMain.h"

#include "app/dialogs/Dialogs.h"
#include "app/TFMain.h"
#include "cli/ReportCommand.h"
#include "common/AppError.h"
#include "db/AppConfig.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

void printHelp()
{
    QTextStream out(stdout);
    out << QStringLiteral(
        "Utilização: rondas [--config FICHEIRO]\n"
        "           rondas report weekly|reads|validation opções\n"
        "\n"
        "Cliente de gestão de rondas.\n"
        "\n"
        "  --config FICHEIRO  ficheiro de configuração (INI); sem ele, a variável\n"
        "                     RONDAS_CONFIG; sem nenhum, a base de dados de demonstração\n"
        "  --help             mostra esta ajuda\n"
        "\n"
        "  report             faz um dos livros de Excel sem janelas (rondas report --help)\n");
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
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeruza Ravadu"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zeruza Ravadu"));

    AppConfig config;
    try {
        config = AppConfig::fromCommandLine(QApplication::arguments());
    } catch (const AppError& e) {
        return configurationFailed(e.message());
    }

    TFMain main(config);
    main.show();
    QApplication::processEvents();
    main.VerificarLigacaoServidorBD();
    return QApplication::exec();
}
