// Takes a picture of the client for the README: starts the main window on a
// configuration, signs a user in through the sign-in dialog, opens windows by
// menu code, ticks check boxes and presses buttons by name, and saves the main window
// as PNG.
//   rondas-screenshot [--config FILE] --user NAME --password PW
//                     [--open CODE]... [--check OBJECTNAME]... [--click OBJECTNAME]...
//                     --out FILE.png
#include "app/AppMain.h"
#include "app/TFMain.h"
#include "db/AppConfig.h"
#include "users/TFEntradaPassword.h"
#include "widgets/dialogs/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setUpDesktopApplication();
    const QStringList args = QApplication::arguments();
    QString user, password, out;
    QList<int> codes;
    QStringList checks;
    QStringList clicks;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--user")
            user = args[++i];
        else if (args[i] == u"--password")
            password = args[++i];
        else if (args[i] == u"--out")
            out = args[++i];
        else if (args[i] == u"--open")
            codes << args[++i].toInt();
        else if (args[i] == u"--check")
            checks << args[++i];
        else if (args[i] == u"--click")
            clicks << args[++i];
    }
    if (out.isEmpty()) {
        std::fprintf(stderr, "rondas-screenshot: falta --out\n");
        return 2;
    }
    const AppConfig config = AppConfig::fromCommandLine(args);
    Dialogs::setTestMode(true);
    TFMain main(config);
    main.resize(1400, 860);
    main.show();
    main.VerificarLigacaoServidorBD();
    main.CompleteStartup();
    if (!main.cLigacaoOK) {
        std::fprintf(stderr, "rondas-screenshot: sem ligação à base de dados\n");
        return 3;
    }
    if (!user.isEmpty()) {
        TFEntradaPassword signIn(main.session(), &main);
        signIn.CBNomeUtiliz->setCurrentText(user);
        signIn.EdPassword->setText(password);
        signIn.BtValidarPasswordClick();
        if (signIn.result() != 6) {
            std::fprintf(stderr, "rondas-screenshot: a entrada de %s falhou\n", qPrintable(user));
            return 4;
        }
        main.SignedIn();
    }
    for (int code : codes)
        main.BotaoMenuPressionado(qint16(code));
    QTest::qWait(300);
    if (QMdiSubWindow* active = main.MDIArea->activeSubWindow()) {
        for (const QString& name : checks + clicks)
            if (auto* button = active->widget()->findChild<QAbstractButton*>(name))
                button->click();
    }
    QTest::qWait(700);
    if (!main.grab().save(out)) {
        std::fprintf(stderr, "rondas-screenshot: não foi possível gravar %s\n", qPrintable(out));
        return 5;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
