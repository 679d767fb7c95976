// The ZYKmesh form of the ring generator, which nothing calls: rings at the
// radii t, 2t, ..., numRings t without staggered last rings. Both lines
// carry it; each places its pivot by its own rule (SeedPointPivot.cpp).
#include <algorithm>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcMath.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/SeedPointGenerators.h"

using Mgc::MgcVector3;

namespace {
// Jitter of the first ring, in place of the noise.
constexpr double kRingFirstJitter = 0.005;
}  // namespace

bool generateRingPoints(ZYKmesh* mesh, int numRings, double noise, int radialAxis, const MgcVector3& pivot,
                        double /*width*/, MgcVector3* points, unsigned numShards, unsigned seed)
{
    if (mesh == nullptr || points == nullptr || numRings < 1)
        return false;
    const unsigned n = numShards / static_cast<unsigned>(numRings);
    if (n == 0)
        return false;
    SeedPointFrame frame;
    if (!frame.fitTo(mesh))
        return false;
    const MgcVector3 q = frame.placePivot(pivot);
    const double h = 2.0 / static_cast<int>(n);
    seedSequence(seed);

    const Mgc::MgcMatrix3& A = frame.axes();
    const double e0 = frame.e(0), e1 = frame.e(1), e2 = frame.e(2);
    MgcVector3 U, V;
    double t;
    if (radialAxis == 0) {
        U = A.GetColumn(2);
        V = A.GetColumn(1);
        t = std::min(e1, e2) / numRings;
    } else if (radialAxis == 1) {
        U = A.GetColumn(0);
        V = A.GetColumn(2);
        t = std::min(e0, e2) / numRings;
    } else {
        U = A.GetColumn(0);
        V = A.GetColumn(1);
        t = std::min(e0, e1) / numRings;
    }
    unsigned made = 0;
    auto place = [&](double theta, double rho) {
        MgcVector3 p = q + U * (Mgc::Math::Cos(theta) * rho) + V * (Mgc::Math::Sin(theta) * rho);
        frame.push(p, false);
        points[made++] = p;
    };
    double a = h;
    for (unsigned k = 0; k < n; ++k) {
        const double g = kRingFirstJitter * Mgc::Math::SymmetricRandom(0.0);
        a = a + h;
        place((g * h + a) * zyk::kPi, g * t + t);
    }
    double w = t;
    for (int ring = 1; ring < numRings; ++ring) {
        w = w + t;
        double c = h;
        for (unsigned k = 0; k < n; ++k) {
            const double g = Mgc::Math::SymmetricRandom(0.0) * noise;
            c = c + h;
            place(((h / 2) * g + c) * zyk::kPi, (t / 2) * g + w);
        }
    }
    return true;
}
