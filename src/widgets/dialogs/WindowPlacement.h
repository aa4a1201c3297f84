#pragma once

class QWidget;

namespace dialogs_detail {

// The window a new dialog of ours should belong to: the given one, else the topmost
// modal window (so the new one stacks above it), else the main window, else the active
// window. A disabled window is passed over (the main window is disabled until start-up
// completes): disabling a window disables the dialogs it owns, and a question nobody
// can answer would block for ever.
QWidget* usableParent(QWidget* preferred);

// Centres `window` on the main window, else on its parent window, else on its screen.
void centreOnMainWindow(QWidget* window);

} // namespace dialogs_detail
