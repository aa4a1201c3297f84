#pragma once

#include "config/ConfigEditorDialog.h"

class QSpinBox;

// Editor of the position of one round checkpoint entry.
class TFPosPnt : public ConfigEditorDialog
{
    Q_OBJECT

public:
    explicit TFPosPnt(QWidget* parent = nullptr);

    // A whole number without bounds of its own: the caller checks that it
    // fits the stored column.
    QSpinBox* EdPos = nullptr;

    QString validationMessage() const override { return {}; }
};
