// Seed-point style 2: rings about a box axis through a pivot.
#include <algorithm>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcMath.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/SeedPointGenerators.h"

using Mgc::MgcVector3;

bool generateRingPoints(ZYK_DFmesh* mesh, int numRings, double noise, int radialAxis, const MgcVector3& pivot,
                        double width, MgcVector3* points, unsigned numShards, unsigned seed)
{
    // Outside the contract (no buffer, no ring, or no point per ring) there
    // is nothing to place and no step to divide by.
    if (mesh == nullptr || points == nullptr || numRings < 1)
        return false;
    const unsigned n = numShards / static_cast<unsigned>(numRings);  // points per ring
    if (n == 0)
        return false;

    SeedPointFrame frame;
    if (!frame.fitToItsSize(mesh))
        return false;
    const MgcVector3 q = frame.placePivot(pivot);
    const double h = 2.0 / static_cast<int>(n);  // angular step in units of pi
    seedSequence(seed);

    // Ring plane (U takes the cosine, V the sine) and base radius t.
    const Mgc::MgcMatrix3& A = frame.axes();
    const double e0 = frame.e(0), e1 = frame.e(1), e2 = frame.e(2);
    MgcVector3 U, V;
    double t;
    if (radialAxis == 0) {
        U = A.GetColumn(2);
        V = A.GetColumn(1);
        t = std::min(e1, e2) / numRings * width;
    } else if (radialAxis == 1) {
        U = A.GetColumn(0);
        V = A.GetColumn(2);
        t = std::min(e0, e2) / numRings * width;
    } else {
        U = A.GetColumn(0);
        V = A.GetColumn(1);
        t = std::min(e0, e1) / numRings * width;
    }

    unsigned made = 0;
    auto place = [&](double theta, double rho) {
        MgcVector3 p = q + U * (Mgc::Math::Cos(theta) * rho) + V * (Mgc::Math::Sin(theta) * rho);
        frame.push(p, false);
        points[made++] = p;
    };

    // First ring: a full step of angular jitter and a full t of radial jitter.
    double a = h;
    for (unsigned k = 0; k < n; ++k) {
        const double g = Mgc::Math::SymmetricRandom(0.0) * noise;
        a = a + h;
        place((g * h + a) * zyk::kPi, g * t + t);
    }

    // Middle rings at radii 2t .. (numRings - 2) t, half the jitter.
    double w = t;
    for (int ring = 0; ring < numRings - 3; ++ring) {
        w = w + t;
        double c = h;
        for (unsigned k = 0; k < n; ++k) {
            const double g = Mgc::Math::SymmetricRandom(0.0) * noise;
            c = c + h;
            place(((h / 2) * g + c) * zyk::kPi, (t / 2) * g + w);
        }
    }

    // Last rings: both at the outer radius, the second turned back by half a
    // step.
    const int lastRings = std::min(numRings - 1, 2);
    const double R = numRings >= 3 ? w + t : t;
    double b = numRings >= 3 ? h : h / 2;
    const double v = numRings >= 3 ? 2.0 : 1.0;
    for (int ring = 0; ring < lastRings; ++ring) {
        for (unsigned k = 0; k < n; ++k) {
            const double g = Mgc::Math::SymmetricRandom(0.0) * noise;
            b = b + h;
            place(((h / 2) * g + b) * zyk::kPi, (t / 2) * g + R);
        }
        b = h / v;
    }
    return true;
}
