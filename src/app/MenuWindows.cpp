#include "app/MenuWindows.h"

#include "app/TFMain.h"
#include "app/TFParametrizarAplicacao.h"

void openMenuWindow(TFMain& main, qint16 code)
{
    switch (code) {
    case 6:
        main.addChildWindow(TFParametrizarAplicacao::CriarForm());
        break;
    default:
        break;
    }
}
