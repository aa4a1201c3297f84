#pragma once

class QKeyEvent;
class QWidget;

// What every editor dialog does with the keyboard: it opens with the focus in its first
// field, so that typing goes into the record and never presses a button; Enter in a
// single-line field saves.

// The first enabled, shown text or number field of `dialog` in tab order; null if none.
QWidget* firstEditableField(QWidget* dialog);
// Puts the focus in the first editable field; false when the dialog has none.
bool focusFirstEditableField(QWidget* dialog);
// Enter or Return pressed with the focus in a single-line field of `dialog`.
bool isSaveKey(QWidget* dialog, const QKeyEvent* event);
