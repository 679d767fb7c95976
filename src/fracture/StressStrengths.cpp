#include "src/fracture/StressStrengths.h"

#include <algorithm>
#include <cmath>

namespace {

// Share of the threshold held by a joint between two shatter groups: a
// double after a new threshold, the single-precision value after a
// random-threshold pass.
constexpr double kCrossGroupShare = 0.1;
constexpr double kCrossGroupShareInSubtree = static_cast<double>(0.1f);
// Mass factors below this break the joint at once (strength 0).
constexpr double kSmallestMassFactor = 0.3;

}  // namespace

double strengthForThreshold(double threshold, bool staticEnd, bool sameShatterGroup)
{
    if (staticEnd)
        return 0.0;
    return sameShatterGroup ? threshold : threshold * kCrossGroupShare;
}

double strengthForTreeGroups(double threshold, bool staticEnd, bool sameSubtree, bool sameShatterGroup)
{
    if (staticEnd || !sameSubtree)
        return 0.0;
    return sameShatterGroup ? threshold : threshold * kCrossGroupShareInSubtree;
}

int randomPercentOf(int randomThreshold)
{
    return 10 * std::clamp(randomThreshold / 10, 0, 10);
}

unsigned treeGroupLevel(unsigned treeDepth, int randomPercent)
{
    const long long product = static_cast<long long>(treeDepth) * randomPercent;
    return static_cast<unsigned>(static_cast<double>(product) / 100.0);
}

double massStrengthFactor(double meanEndMass, double averageMass)
{
    // Masses are positive; with nothing to compare against nothing is scaled.
    if (!(averageMass > 0.0))
        return 1.0;
    const double r = std::sqrt(std::sqrt(meanEndMass / averageMass));
    if (r < kSmallestMassFactor)
        return 0.0;
    if (r > 1.0)
        return 1.0;
    return r;
}
