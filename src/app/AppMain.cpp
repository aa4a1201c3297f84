#include "app/AppMain.h"

#include "app/dialogs/Dialogs.h"
#include "app/TFMain.h"
#include "cli/ReportCommand.h"
#include "common/AppError.h"
#include "db/AppConfig.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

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

int setUpDesktopApplication()
{
    QApplication::setApplicationName(QStringLiteral("Zeruza Ravadu"));
    // No display name: the desktop would append it to every window title.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    // Qt's own texts: the wide Brazilian catalogue of qtbase first, then the European
    // one, which is asked first wherever it has a text.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int installed = 0;
    for (const char16_t* catalogue : {u"qtbase_pt_BR", u"qt_pt_PT"}) {
        auto* translator = new QTranslator(qApp);
        if (translator->load(QString::fromUtf16(catalogue), folder) && !translator->isEmpty() &&
            QCoreApplication::installTranslator(translator))
            ++installed;
        else
            delete translator;
    }
    return installed;
}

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
    setUpDesktopApplication();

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
