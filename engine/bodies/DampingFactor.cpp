#include "engine/bodies/DampingFactor.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// A power already taken: its arguments as bits (-0 and +0 stay apart; equal
// bits, NaN payloads included, give equal powers) and its value.
struct KeptPower {
    std::uint64_t base = 0;
    std::uint64_t exponent = 0;
    double value = 0.0;
    bool kept = false;
};

struct KeptPowers {
    KeptPower entry[2];
    int next = 0;  // the entry a new power replaces: the older one
};

double power(double base, double exponent)
{
    static thread_local KeptPowers kept;
    const std::uint64_t b = std::bit_cast<std::uint64_t>(base);
    const std::uint64_t e = std::bit_cast<std::uint64_t>(exponent);
    for (const KeptPower& k : kept.entry) {
        if (k.kept && k.base == b && k.exponent == e)
            return k.value;
    }
    const double value = std::pow(base, exponent);
    KeptPower& k = kept.entry[kept.next];
    k.base = b;
    k.exponent = e;
    k.value = value;
    k.kept = true;
    kept.next = 1 - kept.next;
    return value;
}

}  // namespace

double dampingFactor(double coefficient, double dt)
{
    double base = 1.0 - coefficient;
    if (base < 0.0)
        base = 0.0;
    return power(base, 100.0 * dt);
}
