/*
 * Finds and focuses the first typing field of a dialog, and recognises Enter pressed in such a
 * field. Both rely on singleLineField, which maps a widget to the field that takes its typing, or
 * to null.
 */
#include "widgets/dialogs/EditorFocus.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

// The field that takes typing: a spin box for its inner line edit.
QWidget* singleLineField(QWidget* widget)
{
    if (!widget)
        return nullptr;
    // Checked first, so the line edit inside a spin box maps to the spin box itself.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
        return spin;
    if (qobject_cast<QAbstractSpinBox*>(widget))
        return widget;
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->isReadOnly() ? nullptr : edit;
    return nullptr;
}

} // namespace

QWidget* firstEditableField(QWidget* dialog)
{
    // Walks the tab chain from the dialog and stops when it wraps back to the dialog or runs out.
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
        QWidget* field = singleLineField(w);
        if (field && field->isEnabled() && field->isVisibleTo(dialog) &&
            (field->focusPolicy() & Qt::TabFocus))
            return field;
    }
    return nullptr;
}

bool focusFirstEditableField(QWidget* dialog)
{
    QWidget* field = firstEditableField(dialog);
    if (!field)
        return false;
    field->setFocus(Qt::OtherFocusReason);
    return true;
}

bool isSaveKey(QWidget* dialog, const QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Only the keypad modifier is allowed, so Shift, Ctrl or Alt with Enter is not a save key.
    if (event->modifiers() & ~(Qt::KeypadModifier))
        return false;
    QWidget* focus = dialog->focusWidget();
    return focus && dialog->isAncestorOf(focus) && singleLineField(focus);
}
