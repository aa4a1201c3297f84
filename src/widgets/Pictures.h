#pragma once

#include <QColor>
#include <QIcon>

// Pictures of buttons, tiles and panels: the desktop icon theme's when it has
// one, otherwise a simple badge drawn here (a glyph on a coloured disc).
QIcon themedPicture(const QString& themeName, const QColor& fallbackColour, const QString& glyph,
                    int size = 64);
