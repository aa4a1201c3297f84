#pragma once

#include "config/ConfigEditorDialog.h"

// Editor of one round: its name and maximum time in minutes.
class TFParametrizNomeRd : public ConfigEditorDialog
{
    Q_OBJECT

public:
    explicit TFParametrizNomeRd(QWidget* parent = nullptr,
                                const QString& installationName = QString());

    QLineEdit* EdNomeId = nullptr;
    QToolButton* BtNomeId = nullptr;
    QLineEdit* EdTempo = nullptr;
    QToolButton* BtTempo = nullptr;

    QString validationMessage() const override;

    // A key typed into EdTempo: false when it is dropped (and the beep sounds).
    bool EdTempoKeyPress(QChar key);

signals:
    // A key of the time field was dropped.
    void keyRefused();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
