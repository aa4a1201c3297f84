#include "app/AppMain.h"

#include "app/DemoDatabase.h"
#include "app/TFMain.h"
#include "cli/ReportCommand.h"
#include "common/AppError.h"
#include "common/BuildInfo.h"
#include "db/AppConfig.h"
#include "widgets/dialogs/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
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
        "  --self-check       arranca, espera que a janela principal tenha carregado as\n"
        "                     instalações e termina (0: pronta; 1: erro ou pergunta)\n"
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

// --self-check: proves on a new machine that the client comes up on its
// database. Ready means the main window is enabled, the session can be started
// and the installations are listed; any modal window (the connection question,
// a message) or no readiness within a minute is a failure.
void startSelfCheck(TFMain& main)
{
    auto* timer = new QTimer(&main);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(timer, &QTimer::timeout, &main, [&main, timer, clock] {
        QTextStream err(stderr);
        if (QWidget* modal = QApplication::activeModalWidget()) {
            QStringList texts;
            const auto labels = modal->findChildren<QLabel*>();
            for (const QLabel* label : labels)
                if (!label->text().isEmpty())
                    texts << label->text();
            const auto edits = modal->findChildren<QPlainTextEdit*>();
            for (const QPlainTextEdit* edit : edits)
                texts << edit->toPlainText().split(u'\n', Qt::SkipEmptyParts);
            err << "rondas --self-check: apareceu uma janela em vez da janela principal pronta: "
                << texts.join(u" / ") << "\n";
            err.flush();
            std::_Exit(1);
        }
        const auto* start = main.findChild<QPushButton*>(QStringLiteral("BtInicioSessao"));
        const auto* installations = main.findChild<QComboBox*>(QStringLiteral("CBInstalacao"));
        if (main.isVisible() && main.isEnabled() && start && start->isEnabled() && installations &&
            installations->count() > 0) {
            QTextStream out(stdout);
            out << "rondas --self-check: janela principal pronta, " << installations->count()
                << " instalação(ões), primeira \"" << installations->itemText(0) << "\"\n";
            out.flush();
            timer->stop();
            QApplication::exit(0);
            return;
        }
        if (clock.elapsed() > 60000) {
            err << "rondas --self-check: a janela principal não ficou pronta num minuto\n";
            err.flush();
            std::_Exit(1);
        }
    });
    timer->start(200);
}

} // namespace

int setUpDesktopApplication()
{
    QApplication::setApplicationName(QStringLiteral("Zeruza Ravadu"));
    // No display name: the desktop would append it to every window title.
    QApplication::setApplicationVersion(QString::fromUtf16(kRondasVersion));
    // Lets the desktop match the windows with the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("rondas"));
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
    bool selfCheck = false;
    for (int i = 1; i < argc; ++i)
        selfCheck = selfCheck || qstrcmp(argv[i], "--self-check") == 0;
    QApplication app(argc, argv);
    setUpDesktopApplication();

    QStringList arguments = QApplication::arguments();
    arguments.removeAll(QStringLiteral("--self-check"));
    AppConfig config;
    try {
        config = AppConfig::fromCommandLine(arguments);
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
    if (selfCheck)
        startSelfCheck(main);
    return QApplication::exec();
}
