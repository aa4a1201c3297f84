/*
 * Chooses an enabled owner window for a new dialog and moves a window to the centre of an anchor
 * rectangle. usableParent takes the first non-null, enabled candidate in order and returns null
 * when none qualifies. centreOnMainWindow keeps the window's size and only moves it.
 */
#include "widgets/dialogs/WindowPlacement.h"

#include "widgets/dialogs/Dialogs.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace dialogs_detail {

QWidget* usableParent(QWidget* preferred)
{
    const QWidget* candidates[] = {
        preferred ? preferred->window() : nullptr,
        QApplication::activeModalWidget(),
        Dialogs::mainWindow(),
        QApplication::activeWindow(),
    };
    for (const QWidget* w : candidates) {
        if (w && w->isEnabled())
            return const_cast<QWidget*>(w);
    }
    return nullptr;
}

void centreOnMainWindow(QWidget* window)
{
    QRect anchor;
    if (const QWidget* main = Dialogs::mainWindow(); main && main->isVisible())
        anchor = main->frameGeometry();
    else if (const QWidget* parent = window->parentWidget(); parent && parent->isVisible())
        anchor = parent->window()->frameGeometry();
    else if (const QScreen* screen = window->screen())
        anchor = screen->availableGeometry();
    // An empty rectangle means no anchor was found, so the window stays where it is.
    if (anchor.isEmpty())
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(anchor.center());
    window->move(frame.topLeft());
}

} // namespace dialogs_detail
