#pragma once
// Checks that workers do a real share of some work depend on when the
// system starts them: on a loaded machine (several test programs at once,
// the sanitizer builds) a run may end before a parked worker gets a
// processor, so the calling thread does everything. Such a check makes its
// run again until the workers took their share, pausing a little longer
// before each new attempt so that a burst of load can pass. A run where the
// calling thread does everything every time still fails the check.

#include <chrono>
#include <thread>

namespace support {

inline constexpr int kWorkerShareAttempts = 20;

// Calls attempt() until it returns true, at most kWorkerShareAttempts
// times; true when one attempt did.
template <class Attempt>
bool retryUntilWorkersShare(Attempt&& attempt)
{
    for (int i = 0; i < kWorkerShareAttempts; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * i));
        if (attempt())
            return true;
    }
    return false;
}

}  // namespace support
