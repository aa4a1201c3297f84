#include "app/AppMain.h"

#include <QApplication>
#include <QMainWindow>

int rondasMain(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeruza Ravadu"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zeruza Ravadu"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zeruza Ravadu"));
    window.show();
    return QApplication::exec();
}
