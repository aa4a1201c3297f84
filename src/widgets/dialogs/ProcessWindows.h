#pragma once

#include "widgets/dialogs/TFJanelaAguProcess.h"
#include "widgets/dialogs/TFJanelaCancelarProcesso.h"

#include <QPointer>
#include <QString>

class QWidget;

// Shows the wait window for the lifetime of the guard: created, shown and painted in
// the constructor, hidden and freed in the destructor, whichever way the work ends.
class WaitWindow
{
public:
    explicit WaitWindow(QWidget* parent = nullptr);
    ~WaitWindow();
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;

    // Null once the window is gone (its parent closed while the work ran).
    TFJanelaAguProcess* window() const { return m_window.data(); }

private:
    QPointer<TFJanelaAguProcess> m_window;
};

// Shows the cancellable progress window for the lifetime of the guard (creating it
// clears CancelRequested) and frees it in the destructor. The caller's loop calls
// step() before each unit of work and stops when it returns false:
//
//     CancellableProcess process;
//     for (...) {
//         if (!process.step(text))
//             break;
//         ...
//     }
class CancellableProcess
{
public:
    explicit CancellableProcess(QWidget* parent = nullptr);
    ~CancellableProcess();
    CancellableProcess(const CancellableProcess&) = delete;
    CancellableProcess& operator=(const CancellableProcess&) = delete;

    // False when cancel was requested (nothing else is done then); otherwise writes the
    // progress text into LbIndex, lets pending events run (the indicator's timer, the
    // cancel button) and returns true, so a cancel seen there stops the next step.
    bool step(const QString& progressText);
    bool cancelled() const;

    TFJanelaCancelarProcesso* window() const { return m_window.data(); }

private:
    QPointer<TFJanelaCancelarProcesso> m_window;
};
