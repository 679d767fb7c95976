/*
 * Measures elapsed seconds between two readings of a replaceable clock, by default the steady
 * clock, which changes to the system time do not disturb.
 */
#include "host/MTimer.h"

#include <chrono>

namespace {
std::function<double()>& clockFunction()
{
    static std::function<double()> clock;
    return clock;
}

double now()
{
    if (clockFunction())
        return clockFunction()();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void MTimer::setClock(std::function<double()> clock)
{
    clockFunction() = std::move(clock);
}

void MTimer::clear()
{
    *this = MTimer();
}

void MTimer::beginTimer()
{
    m_begin = now();
    m_begun = true;
    m_ended = false;
}

void MTimer::endTimer()
{
    m_end = now();
    // An end without a begin leaves the timer unfinished, so elapsedTime() still gives 0.
    m_ended = m_begun;
}

double MTimer::elapsedTime() const
{
    return m_begun && m_ended ? m_end - m_begin : 0.0;
}
