#pragma once

#include "widgets/dialogs/CancelRequested.h"

#include <QDialog>

class CircularProgressIndicator;
class QLabel;
class QPushButton;
class QTimer;

// The cancellable progress window, shown (not modal, on top) while a report fills.
// Creating it clears CancelRequested; its cancel button sets the flag, stops the
// indicator and hides the window, and the loop that owns it stops at its next step.
// Use it through CancellableProcess.
class TFJanelaCancelarProcesso : public QDialog
{
    Q_OBJECT

public:
    explicit TFJanelaCancelarProcesso(QWidget* parent = nullptr);

    CircularProgressIndicator* AdvEstadoProcesso = nullptr;
    QLabel* LbIndex = nullptr;
    QPushButton* BtCancelarProcesso = nullptr;
    QTimer* TimerJanela = nullptr;

public slots:
    void TimerJanelaTimer();
    void BtCancelarProcessoClick();
    // Only the cancel button ends the process; Escape would hide the window and leave
    // the fill running unseen.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
