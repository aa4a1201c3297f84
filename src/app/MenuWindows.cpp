/*
 * Maps a menu code to a new child window built on the main window's session and hands it to
 * TFMain::addChildWindow as a tab. The digest window (code 8) is also wired so that each pass it
 * opens becomes a monitoring tab of its own.
 */
#include "app/MenuWindows.h"

#include "app/TFMain.h"
#include "app/TFParametrizarAplicacao.h"
#include "config/TFParametrizRondas.h"
#include "digest/RoundDigestWindow.h"
#include "monitoring/TFGestaoRondas.h"
#include "reports/TFGestaoRelatorios.h"
#include "users/TFParUtilizadores.h"

namespace {

// A pass of the digest looked at in the monitoring window, as a tab of its own.
void openPassWindows(TFMain& main, RoundDigestWindow* digest)
{
    // With &main as the context object, the connection ends when the main window goes, so the
    // captured reference is never used after that.
    QObject::connect(digest, &RoundDigestWindow::passOpened, &main,
                     [&main](qint32 installationId, const QString& installationName,
                             const QDateTime& start, const QDateTime& end, qint32 roundId) {
                         main.addChildWindow(
                             TFGestaoRondas::CriarForm(main.session(), installationId,
                                                       installationName, start, end, roundId));
                     });
}

} // namespace

void openMenuWindow(TFMain& main, qint16 code)
{
    Session& session = main.session();
    // Codes 2, 3 and any other value reach the default and open nothing.
    switch (code) {
    case 1:
        main.addChildWindow(TFGestaoRondas::CriarForm(session));
        break;
    case 4:
        main.addChildWindow(TFParametrizRondas::CriarForm(session));
        break;
    case 5:
        main.addChildWindow(TFParUtilizadores::CriarForm(session));
        break;
    case 6:
        main.addChildWindow(new TFParametrizarAplicacao(session));
        break;
    case 7:
        main.addChildWindow(TFGestaoRelatorios::CriarForm(session));
        break;
    case 8: {
        RoundDigestWindow* digest = RoundDigestWindow::CriarForm(session);
        openPassWindows(main, digest);
        main.addChildWindow(digest);
        break;
    }
    default:
        break;
    }
}
