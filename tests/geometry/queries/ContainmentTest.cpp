/*
 * Fits oriented boxes, capsules and axis-aligned boxes around point sets and checks that they
 * enclose the points, along with the frame helpers. Seeded clouds of very different shapes drive
 * the general containment tests, while small hand-made sets pin exact results for one point, no
 * points and points on a line or sphere. Calls that take an index list must give the same result
 * as calls on the picked points copied out. The last test compares a separate routine for the
 * first half extent with the full box, bit for bit.
 */
#include "geometry/queries/Containment.h"

#include <gtest/gtest.h>

#include "support/MathPrinters.h"
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Recipe for a cloud: normal deviates are scaled by the spread on each axis, turned by the angle
// in radians, then moved by the offset. The spread therefore applies along the cloud's own axes,
// not the world's.
struct Cloud {
    const char* name;
    unsigned seed;
    unsigned count;
    MgcVector3 spread;
    MgcVector3 offset;
    double angle;
};

// The generator is seeded afresh on each call, so one recipe gives the same points throughout a
// run. C++ leaves open the order in which the three draws below are evaluated and how the
// distribution uses the generator, so points may differ between toolchains; tests should not
// depend on exact coordinates.
std::vector<MgcVector3> makeCloud(const Cloud& c)
{
    std::mt19937 rng(c.seed);
    std::normal_distribution<double> g(0.0, 1.0);
    MgcMatrix3 rot;
    // The divisor is the axis length: 1 + 0.25 + 4 = 5.25.
    rot.FromAxisAngle(MgcVector3(-1.0, 0.5, 2.0) / std::sqrt(5.25), c.angle);
    std::vector<MgcVector3> pts;
    for (unsigned i = 0; i < c.count; ++i)
        pts.push_back(rot * MgcVector3(g(rng) * c.spread.x, g(rng) * c.spread.y, g(rng) * c.spread.z) + c.offset);
    return pts;
}

// Two points span no more than a line and three no more than a plane, so the last two rows
// exercise sets with no volume. The index overload test picks the needle by its position, so keep
// it second when adding rows.
const Cloud kClouds[] = {
    {"round", 1, 200, {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, 0.3},
    {"needle", 2, 150, {10.0, 0.1, 0.1}, {100.0, -50.0, 3.0}, 1.1},
    {"slab", 3, 300, {5.0, 5.0, 0.01}, {-2.0, 7.0, 1.0}, 2.0},
    {"tiny", 4, 50, {1e-3, 2e-3, 5e-4}, {1.0, 1.0, 1.0}, 0.5},
    {"pair", 5, 2, {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, 0.0},
    {"triple", 6, 3, {3.0, 1.0, 1.0}, {0.0, 4.0, 0.0}, 0.9},
};

double distanceToSegment(const MgcVector3& p, const MgcVector3& a, const MgcVector3& b)
{
    const MgcVector3 ab = b - a;
    const double len2 = ab.SquaredLength();
    // A fitted capsule can shrink to a sphere with both ends equal; the zero-length branch then
    // measures to that one point instead of dividing by zero.
    double t = len2 > 0.0 ? (p - a).Dot(ab) / len2 : 0.0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    return (a + ab * t - p).Length();
}

}  // namespace

TEST(ContainOrientedBox, ContainsEveryPointWithOrthonormalAxes)
{
    for (const Cloud& c : kClouds) {
        SCOPED_TRACE(c.name);
        const std::vector<MgcVector3> pts = makeCloud(c);
        const ZYKbox box = containOrientedBox(static_cast<unsigned>(pts.size()), pts.data());
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(box.extents[i], 0.0);
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(box.axes.GetColumn(i).Dot(box.axes.GetColumn(j)), i == j ? 1.0 : 0.0, 1e-12);
        }
        // The absolute value admits left-handed axes too; the fit is held to orthonormal axes, not
        // to a handedness.
        EXPECT_NEAR(std::fabs(box.axes.Determinant()), 1.0, 1e-12);
        // Tight: every face of the box touches some point.
        double reach[3][2] = {{-1e300, -1e300}, {-1e300, -1e300}, {-1e300, -1e300}};
        for (const MgcVector3& p : pts) {
            // Offsets from the centre are measured along each box axis. Slot 0 of reach keeps the
            // farthest value on the positive side and slot 1 the farthest on the negative side
            // with its sign flipped, so both compare directly with the half extent.
            const MgcVector3 d = p - box.center;
            for (int i = 0; i < 3; ++i) {
                const double y = d.Dot(box.axes.GetColumn(i));
                EXPECT_LE(std::fabs(y), box.extents[i] + 1e-9);
                reach[i][0] = std::fmax(reach[i][0], y);
                reach[i][1] = std::fmax(reach[i][1], -y);
            }
        }
        for (int i = 0; i < 3; ++i) {
            // Containment alone would pass for an oversized box; reaching both faces on each axis
            // also fixes the centre and the size.
            EXPECT_NEAR(reach[i][0], box.extents[i], 1e-9);
            EXPECT_NEAR(reach[i][1], box.extents[i], 1e-9);
        }
    }
}

TEST(ContainCapsule, ContainsEveryPoint)
{
    for (const Cloud& c : kClouds) {
        SCOPED_TRACE(c.name);
        const std::vector<MgcVector3> pts = makeCloud(c);
        MgcVector3 e0, e1;
        // A valid radius is not negative, so the starting -1 fails the check below if nothing is
        // written.
        double radius = -1.0;
        containCapsule(static_cast<unsigned>(pts.size()), pts.data(), e0, e1, radius);
        EXPECT_GE(radius, 0.0);
        for (const MgcVector3& p : pts)
            EXPECT_LE(distanceToSegment(p, e0, e1), radius + 1e-9);
    }
}

TEST(ContainCapsule, SegmentPointsGiveZeroRadiusAndTheSegmentEnds)
{
    // The points are out of order along z, so the ends have to come from the extremes -2 and 4
    // rather than from the first and last entries.
    const MgcVector3 pts[] = {{0, 0, 1}, {0, 0, 4}, {0, 0, 2}, {0, 0, -2}};
    MgcVector3 e0, e1;
    double radius = -1.0;
    containCapsule(4, pts, e0, e1, radius);
    EXPECT_NEAR(radius, 0.0, 1e-12);
    // The direction's sign is the solver's: accept either order.
    const double lo = std::fmin(e0.z, e1.z), hi = std::fmax(e0.z, e1.z);
    EXPECT_NEAR(lo, -2.0, 1e-9);
    EXPECT_NEAR(hi, 4.0, 1e-9);
    EXPECT_NEAR(e0.x, 0.0, 1e-12);
    EXPECT_NEAR(e1.y, 0.0, 1e-12);

    // The long axis is expected in the last slot: its half extent is (4 + 2) / 2 = 3. The centre
    // is the midpoint of the extremes, z = 1, and not the mean of the points, which is 1.25.
    const ZYKbox box = containOrientedBox(4, pts);
    EXPECT_NEAR(box.extents[2], 3.0, 1e-9);
    EXPECT_NEAR(box.extents[0], 0.0, 1e-12);
    EXPECT_NEAR(box.extents[1], 0.0, 1e-12);
    EXPECT_NEAR(box.center.z, 1.0, 1e-9);
}

TEST(ContainCapsule, SpherePointsCollapseTheSegmentToTheCentre)
{
    // Points on the unit sphere about c: the poles (repeated, so that z is the
    // axis of largest spread) and four equator points at distance 1 from it.
    const MgcVector3 c(2.0, -1.0, 0.5);
    // Each offset is matched by its opposite, so the mean is c. Squared offsets sum to 6 along z
    // but 2 along x and along y, which makes z the capsule's direction. The equator points demand
    // radius 1, and a sphere of that radius about c already reaches the poles, leaving no length
    // for the segment.
    const MgcVector3 pts[] = {c + MgcVector3(0, 0, 1),  c + MgcVector3(0, 0, -1), c + MgcVector3(0, 0, 1),
                              c + MgcVector3(0, 0, -1), c + MgcVector3(0, 0, 1),  c + MgcVector3(0, 0, -1),
                              c + MgcVector3(1, 0, 0),  c + MgcVector3(-1, 0, 0), c + MgcVector3(0, 1, 0),
                              c + MgcVector3(0, -1, 0)};
    MgcVector3 e0, e1;
    double radius = 0.0;
    containCapsule(10, pts, e0, e1, radius);
    // The mean is scaled by 1/10 in single precision: about 1e-8 off centre.
    EXPECT_NEAR(radius, 1.0, 1e-7);
    EXPECT_NEAR((e0 - c).Length(), 0.0, 1e-6);
    EXPECT_NEAR((e1 - c).Length(), 0.0, 1e-6);
    for (const MgcVector3& p : pts)
        EXPECT_LE(distanceToSegment(p, e0, e1), radius + 1e-9);
}

TEST(Containment, SinglePointGivesDegenerateShapesAtThePoint)
{
    const MgcVector3 p(1.5, -2.0, 3.25);
    const ZYKbox box = containOrientedBox(1, &p);
    EXPECT_EQ(box.center, p);
    // One point gives no direction of spread, so the axes are expected to be the identity exactly.
    EXPECT_EQ(box.axes, MgcMatrix3::IDENTITY);
    EXPECT_EQ(box.extents[0], 0.0);
    EXPECT_EQ(box.extents[1], 0.0);
    EXPECT_EQ(box.extents[2], 0.0);

    MgcVector3 e0, e1;
    double radius = -1.0;
    containCapsule(1, &p, e0, e1, radius);
    EXPECT_EQ(e0, p);
    EXPECT_EQ(e1, p);
    EXPECT_EQ(radius, 0.0);

    const ZYKAAbox aa = containAABox(1, &p);
    EXPECT_EQ(aa.minimum, p);
    EXPECT_EQ(aa.maximum, p);
}

TEST(Containment, EmptySetsGiveShapesAtTheOriginWithoutReadingPoints)
{
    const ZYKbox box = containOrientedBox(0, static_cast<const MgcVector3*>(nullptr));
    EXPECT_EQ(box.center, MgcVector3());
    EXPECT_EQ(box.extents[0], 0.0);
    // The outputs start away from zero, so the checks prove that an empty set overwrites them.
    MgcVector3 e0(1, 1, 1), e1(1, 1, 1);
    double radius = 5.0;
    containCapsule(0, static_cast<const MgcVector3*>(nullptr), e0, e1, radius);
    EXPECT_EQ(e0, MgcVector3());
    EXPECT_EQ(e1, MgcVector3());
    EXPECT_EQ(radius, 0.0);
    // A negative count is treated like an empty set.
    const ZYKAAbox aa = containAABox(-3, static_cast<const MgcVector3*>(nullptr));
    EXPECT_EQ(aa.minimum, MgcVector3());
    EXPECT_EQ(aa.maximum, MgcVector3());
}

TEST(ContainAABox, BoundsEveryCoordinate)
{
    const MgcVector3 pts[] = {{1, 5, -1}, {-2, 3, 4}, {0, 7, 0}, {3, -1, 2}};
    const ZYKAAbox aa = containAABox(4, pts);
    EXPECT_EQ(aa.minimum, MgcVector3(-2, -1, -1));
    EXPECT_EQ(aa.maximum, MgcVector3(3, 7, 4));

    // The indices are out of order and skip points 1 and 2. Had either been read, the minimum x
    // would drop to -2 or the maximum y would rise to 7.
    const unsigned idx[] = {3, 0};
    const ZYKAAbox sub = containAABox(2, idx, pts);
    EXPECT_EQ(sub.minimum, MgcVector3(1, -1, -1));
    EXPECT_EQ(sub.maximum, MgcVector3(3, 5, 2));
}

TEST(Containment, IndexOverloadsMatchArrayForms)
{
    const std::vector<MgcVector3> all = makeCloud(kClouds[1]);
    std::vector<unsigned> idx;
    std::vector<MgcVector3> picked;
    for (unsigned i = 1; i < all.size(); i += 2) {
        idx.push_back(i);
        picked.push_back(all[i]);
    }
    const unsigned n = static_cast<unsigned>(idx.size());
    const ZYKbox a = containOrientedBox(n, picked.data());
    const ZYKbox b = containOrientedBox(n, idx.data(), all.data());
    // Exact equality is intended: both forms must do the same arithmetic in the same order, or the
    // last bits could differ.
    EXPECT_EQ(a.center, b.center);
    EXPECT_EQ(a.axes, b.axes);
    EXPECT_EQ(a.extents[1], b.extents[1]);

    MgcVector3 a0, a1, b0, b1;
    double ra = 0.0, rb = 0.0;
    containCapsule(n, picked.data(), a0, a1, ra);
    containCapsule(n, idx.data(), all.data(), b0, b1, rb);
    EXPECT_EQ(a0, b0);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(ra, rb);
}

TEST(MakeBox, CopiesItsParts)
{
    MgcMatrix3 axes;
    axes.FromAxisAngle(MgcVector3(0, 0, 1), 0.5);
    const ZYKbox box = makeBox(axes, MgcVector3(1, 2, 3), MgcVector3(4, 5, 6));
    EXPECT_EQ(box.axes, axes);
    EXPECT_EQ(box.center, MgcVector3(1, 2, 3));
    EXPECT_EQ(box.extents[0], 4.0);
    EXPECT_EQ(box.extents[1], 5.0);
    EXPECT_EQ(box.extents[2], 6.0);
}

TEST(GenerateOrthonormalBasis, CompletesAUnitVectorToARightHandedFrame)
{
    MgcVector3 u, v;
    generateOrthonormalBasis(MgcVector3(0, 0, 1), u, v);
    // Many pairs complete a given axis, so this fixes the one that callers get. It also shows the
    // order of the frame: u cross v is w, as (-1, 0, 0) cross (0, -1, 0) gives (0, 0, 1).
    EXPECT_EQ(u, MgcVector3(-1, 0, 0));
    EXPECT_EQ(v, MgcVector3(0, -1, 0));

    std::mt19937 rng(99);
    std::normal_distribution<double> g(0.0, 1.0);
    for (int i = 0; i < 100; ++i) {
        MgcVector3 w(g(rng), g(rng), g(rng));
        w.Unitize();
        generateOrthonormalBasis(w, u, v);
        EXPECT_NEAR(u.Length(), 1.0, 1e-14);
        EXPECT_NEAR(v.Length(), 1.0, 1e-14);
        EXPECT_NEAR(u.Dot(w), 0.0, 1e-14);
        EXPECT_NEAR(v.Dot(w), 0.0, 1e-14);
        EXPECT_NEAR(u.Dot(v), 0.0, 1e-14);
        EXPECT_NEAR((u.Cross(v) - w).Length(), 0.0, 1e-14);
    }
}

TEST(FrameFromDirection, RowsAreTheCompletedFrame)
{
    MgcMatrix3 frame;
    // The length is 5, so the third row should be (0, 0.6, 0.8), and its product with the input is
    // 0.6 * 3 + 0.8 * 4 = 5.
    frameFromDirection(MgcVector3(0, 3, 4), frame);
    // Normalized: the direction maps onto the third axis.
    const MgcVector3 p = frame * MgcVector3(0, 3, 4);
    EXPECT_NEAR(p.x, 0.0, 1e-14);
    EXPECT_NEAR(p.y, 0.0, 1e-14);
    EXPECT_NEAR(p.z, 5.0, 1e-14);
    EXPECT_NEAR(frame.Determinant(), 1.0, 1e-14);

    // A short direction is used as it is.
    frameFromDirection(MgcVector3(0.5, 0, 0), frame);
    EXPECT_EQ(MgcVector3(frame(2, 0), frame(2, 1), frame(2, 2)), MgcVector3(0.5, 0, 0));
    // With an unscaled third row the first still has length 1, but the second takes on the length
    // 0.5. Such a frame is not a rotation.
    EXPECT_NEAR(MgcVector3(frame(0, 0), frame(0, 1), frame(0, 2)).Length(), 1.0, 1e-15);
    EXPECT_NEAR(MgcVector3(frame(1, 0), frame(1, 1), frame(1, 2)).Length(), 0.5, 1e-15);
}

TEST(AxisProjectionRange, GivesTheExtremeProjections)
{
    const MgcVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double lo = 0.0, hi = 0.0;
    // The projections are 2, -3 and 1. The range keeps their signs, so the low end is -3 and not
    // the smallest magnitude.
    axisProjectionRange(MgcVector3(2, -3, 1), axes, lo, hi);
    EXPECT_EQ(lo, -3.0);
    EXPECT_EQ(hi, 2.0);
}

TEST(ContainOrientedBoxFirstExtent, EqualsTheBoxsFirstHalfExtentBitForBit)
{
    std::mt19937 random(77);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::vector<Mgc::MgcVector3>> sets;
    // Empty, single and fully repeated sets have no spread at all and come before the general
    // clouds.
    sets.push_back({});
    sets.push_back({Mgc::MgcVector3(0.3, -2.0, 5.0)});
    sets.push_back({Mgc::MgcVector3(1, 1, 1), Mgc::MgcVector3(1, 1, 1), Mgc::MgcVector3(1, 1, 1)});
    for (double scale : {1e-6, 1.0, 3e4}) {
        std::vector<Mgc::MgcVector3> cloud, flat, line;
        // One draw feeds three shapes: a solid cloud moved off the origin, the same points
        // flattened to z = 0, and points on a single line.
        for (int i = 0; i < 200; ++i) {
            const Mgc::MgcVector3 p(unit(random), 0.2 * unit(random), 3.0 * unit(random));
            cloud.push_back(p * scale + Mgc::MgcVector3(7.0, -1.0, 2.0));
            flat.push_back(Mgc::MgcVector3(p.x, p.y, 0.0) * scale);
            line.push_back(Mgc::MgcVector3(p.x, 2.0 * p.x, -p.x) * scale);
        }
        sets.push_back(cloud);
        sets.push_back(flat);
        sets.push_back(line);
    }
    // Cube corners: equal spreads, ties in every projection.
    std::vector<Mgc::MgcVector3> cube;
    // The three low bits of i are the coordinates, so i = 5 gives (1, 0, 1).
    for (int i = 0; i < 8; ++i)
        cube.push_back(Mgc::MgcVector3(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    sets.push_back(cube);
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const std::vector<Mgc::MgcVector3>& points = sets[s];
        const unsigned count = static_cast<unsigned>(points.size());
        const double box = containOrientedBox(count, points.data()).extents[0];
        const double first = containOrientedBoxFirstExtent(count, points.data());
        // Comparing bytes is stricter than ==, which would accept 0.0 against -0.0.
        EXPECT_EQ(std::memcmp(&box, &first, sizeof(double)), 0) << "set " << s << ": " << box << " " << first;
    }
}
