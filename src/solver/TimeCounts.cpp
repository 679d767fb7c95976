#include "src/solver/TimeCounts.h"

#include "host/MTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Ends of the wide counts: inside a long long, with room for a difference of
// two held counts plus a few frames.
constexpr double kWideLimit = 4.0e18;

}  // namespace

long long wholeUnits(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<long long>(std::clamp(value, -kWideLimit, kWideLimit));
}

long long wholeUnits(const MTime& time)
{
    return wholeUnits(time.value());
}

int wholeUnitsAsInt(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, lowest, highest));
}
