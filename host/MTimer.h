#pragma once

#include <functional>

// Stopwatch of wall-clock seconds. Tests may replace the clock.
class MTimer {
public:
    MTimer() = default;
    void clear();
    void beginTimer();
    void endTimer();
    // Seconds between begin and end (0 before both ran).
    double elapsedTime() const;

    // Host side: the clock giving seconds; null restores the real one.
    static void setClock(std::function<double()> clock);

private:
    double m_begin = 0.0, m_end = 0.0;
    bool m_begun = false, m_ended = false;
};
