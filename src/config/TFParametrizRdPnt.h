/*
 * The checkpoint editor's widgets are public, so the window can fill them before exec and read
 * them back after Gravar.
 */
#pragma once

#include "config/ConfigEditorDialog.h"

// Editor of one checkpoint: its description and state.
class TFParametrizRdPnt : public ConfigEditorDialog
{
    Q_OBJECT

public:
    explicit TFParametrizRdPnt(QWidget* parent = nullptr,
                               const QString& installationName = QString());

    QLineEdit* EdDescLocal = nullptr;
    QToolButton* BtDescLocal = nullptr;
    RadioGroup2* RGActivo = nullptr;

    QString validationMessage() const override;
};
