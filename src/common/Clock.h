#pragma once

#include <QDateTime>

#include <functional>

// "Now" for every window and report. The computer's clock unless a test sets
// another: a fixed day makes "Hoje", the day buttons and the proposed file
// names the same on every run.
class Clock
{
public:
    // The local date and time now.
    QDateTime now() const;
    // The same, as a wall-clock value (see dates/DateTimeUtil.h).
    QDateTime wallNow() const;
    QDate today() const { return now().date(); }

    // An empty function goes back to the computer's clock.
    void set(std::function<QDateTime()> source) { m_source = std::move(source); }

private:
    std::function<QDateTime()> m_source;
};
