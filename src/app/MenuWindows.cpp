#include "app/MenuWindows.h"

#include "app/TFMain.h"
#include "app/TFParametrizarAplicacao.h"
#include "config/TFParametrizRondas.h"
#include "digest/RoundDigestWindow.h"
#include "monitoring/TFGestaoRondas.h"
#include "reports/TFGestaoRelatorios.h"
#include "users/TFParUtilizadores.h"

void openMenuWindow(TFMain& main, qint16 code)
{
    switch (code) {
    case 1:
        main.addChildWindow(TFGestaoRondas::CriarForm());
        break;
    case 4:
        main.addChildWindow(TFParametrizRondas::CriarForm());
        break;
    case 5:
        main.addChildWindow(TFParUtilizadores::CriarForm());
        break;
    case 6:
        main.addChildWindow(TFParametrizarAplicacao::CriarForm());
        break;
    case 7:
        main.addChildWindow(TFGestaoRelatorios::CriarForm());
        break;
    case 8:
        main.addChildWindow(RoundDigestWindow::CriarForm());
        break;
    default:
        break;
    }
}
