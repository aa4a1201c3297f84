/*
 * Limits how often progress is shown: the first call is always due, and after that a call is due
 * only once the interval has passed since the last show.
 */
#include "reports/ReportProgress.h"

namespace reports {

ReportProgress::ReportProgress(Show show, Cancelled cancelled, int intervalMs)
    : m_show(std::move(show)), m_cancelled(std::move(cancelled)), m_intervalMs(intervalMs)
{
}

bool ReportProgress::due()
{
    if (m_shown > 0 && m_clock.elapsed() < m_intervalMs)
        return false;
    ++m_shown;
    m_clock.start();
    return true;
}

} // namespace reports
