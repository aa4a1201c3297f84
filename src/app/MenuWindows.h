#pragma once

#include <QtGlobal>

class TFMain;

// Creates the child window of a menu code and adds it as a tab; codes without
// a window do nothing.
void openMenuWindow(TFMain& main, qint16 code);
