#pragma once

#include "config/ConfigEditorDialog.h"

// Editor of one warning state: its text, state, e-mail warning and address.
class TFParametrizRdAvisos : public ConfigEditorDialog
{
    Q_OBJECT

public:
    explicit TFParametrizRdAvisos(QWidget* parent = nullptr,
                                  const QString& installationName = QString());

    QLineEdit* EdAviso = nullptr;
    QToolButton* BtAviso = nullptr;
    QLineEdit* EdEmailAviso = nullptr;
    QToolButton* BtEmailAviso = nullptr;
    RadioGroup2* RGActivo = nullptr;
    RadioGroup2* RGEnvioEMail = nullptr;

    QString validationMessage() const override;
};
