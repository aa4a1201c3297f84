#include "widgets/dialogs/ProcessWindows.h"

#include "widgets/dialogs/TFJanelaAguProcess.h"
#include "widgets/dialogs/TFJanelaCancelarProcesso.h"
#include "widgets/dialogs/WindowPlacement.h"

#include <QApplication>
#include <QLabel>

// Both windows may have a parent (so they stay above the window they serve) or none;
// either way the guard frees them, and QPointer covers a parent that goes first.

WaitWindow::WaitWindow(QWidget* parent)
    : m_window(new TFJanelaAguProcess(dialogs_detail::usableParent(parent)))
{
    m_window->show();
    // Paint now; user input waits until the work is done rather than re-entering it.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitWindow::~WaitWindow()
{
    if (m_window) {
        m_window->hide();
        delete m_window.data();
    }
}

CancellableProcess::CancellableProcess(QWidget* parent)
    : m_window(new TFJanelaCancelarProcesso(dialogs_detail::usableParent(parent)))
{
    m_window->show();
}

CancellableProcess::~CancellableProcess()
{
    if (m_window) {
        m_window->hide();
        delete m_window.data();
    }
}

bool CancellableProcess::step(const QString& progressText)
{
    if (CancelRequested)
        return false;
    if (m_window)
        m_window->LbIndex->setText(progressText);
    QApplication::processEvents();
    return true;
}

bool CancellableProcess::cancelled() const
{
    return CancelRequested;
}
