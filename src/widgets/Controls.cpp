/*
 * Holds the shared builders of buttons, captions, grids and navigation bars. Each Picture pairs an
 * icon-theme name with a colour and glyph for the fallback badge, and every builder turns a
 * Picture into an icon through themedPicture at the size it is given. navigationBar puts five
 * iconButton calls together, stores each new button through the caller's pointer-to-pointer and
 * adds them to a layout. setUpGrid fixes a table view's selection and editing rules before
 * fitGridColumns sets its widths.
 */
#include "widgets/Controls.h"

#include "widgets/GridFit.h"
#include "widgets/Pictures.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace kit {

namespace picture {
Picture close()
{
    return {QStringLiteral("window-close"), colour::red, QStringLiteral("\u00D7")};
}
Picture first()
{
    return {QStringLiteral("go-first"), colour::blue, QStringLiteral("\u00AB")};
}
Picture previous()
{
    return {QStringLiteral("go-previous"), colour::blue, QStringLiteral("\u25C0")};
}
Picture next()
{
    return {QStringLiteral("go-next"), colour::blue, QStringLiteral("\u25B6")};
}
Picture last()
{
    return {QStringLiteral("go-last"), colour::blue, QStringLiteral("\u00BB")};
}
Picture refresh()
{
    return {QStringLiteral("view-refresh"), colour::green, QStringLiteral("\u21BB")};
}
Picture find()
{
    return {QStringLiteral("edit-find"), colour::blue, QStringLiteral("\u2315")};
}
Picture clear()
{
    return {QStringLiteral("edit-clear"), colour::grey, QStringLiteral("\u00D7")};
}
} // namespace picture

QToolButton* iconButton(QWidget* parent, const QString& name, const Picture& picture,
                        const QString& tip, int size)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    // The same size goes to the picture and to the icon size, so the button shows it unscaled.
    button->setIcon(themedPicture(picture.theme, picture.colour, picture.glyph, size));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    return button;
}

QPushButton* textButton(QWidget* parent, const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QAction* clearAction(QLineEdit* edit, const QString& name, const QString& glyph)
{
    Picture p = picture::clear();
    // An empty glyph keeps the clear picture's own glyph; any other replaces only the glyph, not
    // the theme name or colour.
    if (!glyph.isEmpty())
        p.glyph = glyph;
    QAction* action =
        edit->addAction(themedPicture(p.theme, p.colour, p.glyph, 16), QLineEdit::TrailingPosition);
    action->setObjectName(name);
    action->setToolTip(QStringLiteral("limpar"));
    return action;
}

void setUpGrid(QTableView* view, const QList<ColumnSpec>& columns)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // NoEditTriggers together with whole-row single selection makes the grid read-only, with one
    // selected record at a time.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setHighlightSections(false);
    fitGridColumns(view, columns);
}

void navigationBar(QWidget* parent, QBoxLayout* row, const NavigationButtons& buttons,
                   const NavigationNames& names, const QColor& arrows, int size, Gender gender)
{
    const bool feminine = gender == Gender::Feminine;
    // Only the four arrows take the caller's colour. The refresh button keeps its own green.
    const auto arrow = [&](Picture p) {
        p.colour = arrows;
        return p;
    };
    *buttons.first =
        iconButton(parent, names.first, arrow(picture::first()),
                   feminine ? QStringLiteral("primeira") : QStringLiteral("primeiro"), size);
    *buttons.previous = iconButton(parent, names.previous, arrow(picture::previous()),
                                   QStringLiteral("anterior"), size);
    *buttons.next =
        iconButton(parent, names.next, arrow(picture::next()), QStringLiteral("seguinte"), size);
    *buttons.last =
        iconButton(parent, names.last, arrow(picture::last()),
                   feminine ? QStringLiteral("última") : QStringLiteral("último"), size);
    *buttons.refresh =
        iconButton(parent, names.refresh, picture::refresh(), QStringLiteral("refrescar"), size);
    // Buttons are added in the fixed order first, previous, next, last, refresh, whatever order
    // the caller's members are in.
    for (QToolButton** b :
         {buttons.first, buttons.previous, buttons.next, buttons.last, buttons.refresh})
        row->addWidget(*b);
}

} // namespace kit
