#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace reports {

// Progress of a report fill. Before each unit of work a fill loop calls step(); false
// means stop: the user cancelled, and every later step of the run stops at once too.
// Showing the progress text lets the window's events run, which costs far more than a
// row of work, so the text is shown at the first step and then at most once per
// interval; the cancel flag is still asked at every step.
class ReportProgress
{
public:
    // Shows the text and lets pending events run; false when cancelled meanwhile.
    using Show = std::function<bool(const QString& text)>;
    using Cancelled = std::function<bool()>;

    // Never stops and shows nothing: a run without a window.
    ReportProgress() = default;
    ReportProgress(Show show, Cancelled cancelled, int intervalMs = 40);

    // `text` builds the progress text; it is called only when the text is shown.
    template <typename TextFn>
    bool step(TextFn&& text)
    {
        if (m_stopped)
            return false;
        if (m_cancelled && m_cancelled())
            return stop();
        if (m_show && due() && !m_show(text()))
            return stop();
        return true;
    }
    bool stopped() const { return m_stopped; }

private:
    bool due();
    bool stop()
    {
        m_stopped = true;
        return false;
    }

    Show m_show;
    Cancelled m_cancelled;
    int m_intervalMs = 0;
    int m_shown = 0;
    bool m_stopped = false;
    QElapsedTimer m_clock;
};

} // namespace reports
