/*
 * Gives the set source's time when there is one, otherwise the system's.
 */
#include "common/Clock.h"

#include "dates/DateTimeUtil.h"

QDateTime Clock::now() const
{
    return m_source ? m_source() : QDateTime::currentDateTime();
}

QDateTime Clock::wallNow() const
{
    return wallClock(now());
}
