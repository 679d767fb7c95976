// Older seed-point style 2: rings about a box axis through a centre.
//
// With r = r0 / numRings (r0 the smaller half extent across the axis) the
// first ring lies at r, noise-free; the middle rings (numRings - 3 of them)
// at 2r, 3r, ... with the full noise; then up to two last rings, the first
// one r further out and noise-free, the second at the same radius, turned
// by half an angle step and with a tenth of the noise. So numRings >= 3
// gives numRings rings, 2 gives rings at r and 2r, and 1 a single ring at r0.
#include <algorithm>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcMath.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/SeedPointGenerators.h"

using Mgc::MgcVector3;

namespace {

// Share of the noise on the second last ring.
constexpr double kTurnedRingNoiseShare = 0.1;

}  // namespace

bool generateRingPoints(const ZYK_DFmesh* mesh, int numRings, double noise, int axis, const MgcVector3* centre,
                        MgcVector3* points, unsigned count, unsigned seed)
{
    // No ring, or no point per ring, leaves nothing to place and nothing to
    // divide the angle or the radius by.
    if (mesh == nullptr || points == nullptr || centre == nullptr || numRings < 1)
        return false;
    const unsigned perRing = count / static_cast<unsigned>(numRings);
    if (perRing == 0)
        return false;
    SeedPointFrame frame;
    if (!frame.fitTo(mesh))
        return false;
    const MgcVector3 c = frame.placePivot(*centre);
    seedSequence(seed);
    const double h = 2.0 / static_cast<int>(perRing);  // angle step, in units of pi

    // Ring plane (u takes the cosine, v the sine) and the smaller half
    // extent across the axis.
    const Mgc::MgcMatrix3& R = frame.axes();
    MgcVector3 u, v;
    double r0;
    if (axis == 0) {
        u = R.GetColumn(2);
        v = R.GetColumn(1);
        r0 = std::min(frame.e(1), frame.e(2));
    } else if (axis == 1) {
        u = R.GetColumn(0);
        v = R.GetColumn(2);
        r0 = std::min(frame.e(0), frame.e(2));
    } else {
        u = R.GetColumn(0);
        v = R.GetColumn(1);
        r0 = std::min(frame.e(0), frame.e(1));
    }
    const double r = r0 / numRings;

    unsigned made = 0;
    // One ring of perRing points: a starts at `start`; each point draws its
    // noise d first, then steps a by h; angle a + d (angleShare h), radius
    // radius + d (radiusShare r).
    auto ring = [&](double start, double radius, double noiseFactor, double angleShare, double radiusShare) {
        double a = start;
        for (unsigned k = 0; k < perRing; ++k) {
            const double d = Mgc::Math::SymmetricRandom(0.0) * noiseFactor;
            a = a + h;
            const double angle = (d * angleShare + a) * zyk::kPi;
            const double rho = d * radiusShare + radius;
            MgcVector3 p = c + u * (Mgc::Math::Cos(angle) * rho) + v * (Mgc::Math::Sin(angle) * rho);
            frame.push(p, false);
            points[made++] = p;
        }
    };

    ring(h, r, 0.0, h, r);
    double w = r;
    const double turned = numRings > 2 ? 2.0 : 1.0;  // v of the last rings' angle start
    for (int k = 0; k < numRings - 3; ++k) {
        w = w + r;
        ring(h, w, noise, h / 2, r / 2);
    }
    const int lastRings = std::min(numRings - 1, 2);
    for (int j = 0; j < lastRings; ++j) {
        if (j == 0) {
            w = w + r;
            ring(h, w, 0.0, h / 2, r / 2);
        } else {
            const double start = static_cast<double>(static_cast<float>(1.0 / turned)) * h;
            ring(start, w, kTurnedRingNoiseShare * noise, h / 2, r / 2);
        }
    }
    return true;
}
