#pragma once

#include "db/DatasetModel.h"
#include "widgets/Palette.h"

#include <QColor>
#include <QList>
#include <QString>

class QAction;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;

// The project's own controls: every window builds its buttons, captions, grids
// and navigation bars here, so that they look and behave alike.
namespace kit {

// What a picture is made of: the icon theme's name, and the badge drawn when
// the theme has none (a glyph on a disc of that colour).
struct Picture
{
    QString theme;
    QColor colour;
    QString glyph;
};

// Pictures used by more than one window.
namespace picture {
Picture close();
Picture first();
Picture previous();
Picture next();
Picture last();
Picture refresh();
Picture find();
Picture clear();
} // namespace picture

// Sizes of button pictures.
inline constexpr int kIconSize = 24;
inline constexpr int kSmallIconSize = 20;

// A flat picture button with its tooltip.
QToolButton* iconButton(QWidget* parent, const QString& name, const Picture& picture,
                        const QString& tip, int size = kIconSize);
// A text button.
QPushButton* textButton(QWidget* parent, const QString& name, const QString& text);
// A bold label over a group of controls.
QLabel* caption(const QString& text, QWidget* parent);
// The button inside a line edit that empties it; the caller decides what a clear does.
QAction* clearAction(QLineEdit* edit, const QString& name, const QString& glyph = {});

// A read-only, whole-row, single-selection grid with the columns' widths.
void setUpGrid(QTableView* view, const QList<ColumnSpec>& columns);

// First, previous, next, last and refresh, added to `row` in that order: each
// built with its objectName and stored where the window keeps it.
struct NavigationButtons
{
    QToolButton** first;
    QToolButton** previous;
    QToolButton** next;
    QToolButton** last;
    QToolButton** refresh;
};
struct NavigationNames
{
    QString first, previous, next, last, refresh;
};
// The tooltips agree with what is listed: "primeiro" registo, "primeira" ronda.
enum class Gender
{
    Masculine,
    Feminine
};
void navigationBar(QWidget* parent, QBoxLayout* row, const NavigationButtons& buttons,
                   const NavigationNames& names, const QColor& arrows, int size = kIconSize,
                   Gender gender = Gender::Masculine);

} // namespace kit
