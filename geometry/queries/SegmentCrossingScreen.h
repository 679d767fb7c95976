#pragma once
// A quick look before segmentsIntersect for many segments B tested against
// one segment A: clearlyApart(b0, b1) true means segmentsIntersect(a0, a1,
// b0, b1) is false.
//
// It answers true when both ends of B lie on the same side of A's line and
// farther than 2 sqrt(1e-5) from it. Why segmentsIntersect is then false:
// write w0, w1 for the components of b0 - a0 and b1 - a0 across A's direction.
//  - Not parallel (|a x b|^2 >= 1e-5): in the frame of A's direction, e
//    across it in the plane of the two segments and n along a x b, each
//    w_i = d_i e + g n with one g for both ends (b is across n) and
//    |g| <= 1e-5 once the coplanar test has passed. So d_i^2 = |w_i|^2 - g^2
//    > 4e-5 and d0 d1 = w0.w1 - g^2 > 0: both d_i exceed 2 sqrt(1e-5) with
//    one sign, and their product, which segmentsIntersect compares with
//    1e-5, does too.
//  - Parallel: b0's distance from A's line, compared with sqrt(1e-5), is
//    |w0|.
// The margin is far above the rounding of either computation while A and
// the distances from a0 to B's ends lie between kShortest and kLongest: the
// tested quantities are formed from differences of the inputs (each exact
// to a relative rounding), and the plane's normal, made from a x b with
// |a x b| >= sqrt(1e-5), is then exact to well within 1e-7 rad. Outside
// that range, and for values that are not finite, clearlyApart answers false
// (no decision).
//
// beyondAlongLine is a second look, for the segments along A's line.

#include <cmath>
#include <cstdint>
#include <limits>

#include "geometry/math/Constants.h"
#include "geometry/math/DoublePair.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/queries/Overlap.h"

class SegmentCrossingScreen {
public:
    // What the look needs of one end of B: its part across A's direction,
    // and whether it is near enough to a0 and far enough from A's line.
    // The part across is kept as its x and y side by side and its z: each
    // lane is rounded as the scalar term it stands for (DoublePair).
    struct End {
        DoublePair acrossXY{0.0, 0.0};
        double acrossZ = 0.0;
        bool clear = false;
    };

    SegmentCrossingScreen(const Mgc::MgcVector3& a0, const Mgc::MgcVector3& a1);

    // The terms of one end, the same for every segment B that ends there, so
    // that a chain of segments makes them once per shared end.
    End end(const Mgc::MgcVector3& b) const
    {
        // p = b - a0, across = p - axis (p . axis); dot products and squared
        // lengths are summed x, y, then z, as MgcVector3 sums them.
        End out;
        const DoublePair pXY = DoublePair{b.x, b.y} - a0XY_;
        const double pZ = b.z - a0Z_;
        const DoublePair pAxis = pXY * axisXY_;
        const double along = pAxis[0] + pAxis[1] + pZ * axisZ_;
        out.acrossXY = pXY - axisXY_ * splatPair(along);
        out.acrossZ = pZ - axisZ_ * along;
        const DoublePair pSq = pXY * pXY;
        const DoublePair acrossSq = out.acrossXY * out.acrossXY;
        out.clear =
            pSq[0] + pSq[1] + pZ * pZ <= kLongestSq && acrossSq[0] + acrossSq[1] + out.acrossZ * out.acrossZ > kFarSq;
        return out;
    }

    // The terms of two ends at once (b in the first lane, c in the second),
    // each lane made with the operations of end() in the same order, so
    // that each is end()'s, bit for bit.
    void ends(const Mgc::MgcVector3& b, const Mgc::MgcVector3& c, End& outB, End& outC) const
    {
        const DoublePair px = DoublePair{b.x, c.x} - a0Lanes_[0];
        const DoublePair py = DoublePair{b.y, c.y} - a0Lanes_[1];
        const DoublePair pz = DoublePair{b.z, c.z} - a0Lanes_[2];
        const DoublePair ax = axisLanes_[0];
        const DoublePair ay = axisLanes_[1];
        const DoublePair az = axisLanes_[2];
        const DoublePair along = dotPair(px, py, pz, ax, ay, az);
        const DoublePair acrossX = px - ax * along;
        const DoublePair acrossY = py - ay * along;
        const DoublePair acrossZ = pz - az * along;
        const DoublePair pSq = dotPair(px, py, pz, px, py, pz);
        const DoublePair acrossSq = dotPair(acrossX, acrossY, acrossZ, acrossX, acrossY, acrossZ);
        outB.acrossXY = DoublePair{acrossX[0], acrossY[0]};
        outB.acrossZ = acrossZ[0];
        outB.clear = pSq[0] <= kLongestSq && acrossSq[0] > kFarSq;
        outC.acrossXY = DoublePair{acrossX[1], acrossY[1]};
        outC.acrossZ = acrossZ[1];
        outC.clear = pSq[1] <= kLongestSq && acrossSq[1] > kFarSq;
    }

    // Whether segmentsIntersect(a0, a1, b0, b1) is false for every segment
    // B no longer than `longest` whose two ends lie in the ball of radius r
    // about c: one look for a whole run of segments. It answers true when
    // the ball lies far from A's line on one side of it, or far enough from
    // the segment A itself.
    //
    // Far from the line: write h for c's distance from A's line and w0, w1
    // for the parts of b0 - a0 and b1 - a0 across A's direction; each is c's
    // part across plus a vector no longer than r, so
    // w0.w1 >= h^2 - 2hr - r^2 = (h - r)^2 - 2r^2 and |w_i| >= h - r.
    //  - Not parallel: with w_i = d_i e + g n as for clearlyApart,
    //    d0 d1 = w0.w1 - g^2 >= (h - r)^2 - 2r^2 - 1e-10, which the test
    //    keeps above 4e-5: the product segmentsIntersect compares with 1e-5
    //    exceeds it.
    //  - Parallel: b0's distance from A's line is |w0| >= h - r > 2 sqrt(1e-5).
    //
    // Far from the segment: every point of B lies at least D = dist(c, A) - r
    // from A (the ball is convex).
    //  - Not parallel: in the plane of the two segments (B moved across it by
    //    |g| <= 1e-5, which leaves B at least D' = D - 1e-5 from A) the lines
    //    meet at a point P at the angle t with sin t = |a x b| / (|a| |b|),
    //    sin^2 t >= 1e-5 / (|a| |b|)^2. segmentsIntersect compares with 1e-5
    //    the product of b0's and b1's distances from A's line,
    //    |b0 - P| |b1 - P| sin^2 t when they lie on one side, and that of a0's
    //    and a1's from B's line, |a0 - P| |a1 - P| sin^2 t when they do.
    //    When B's ends lie on both sides of A's line, P is a point of B, so
    //    a0 and a1 lie on one side, at least D' from P. Else, for P at rho
    //    from A: a0 and a1 lie on one side at least rho from P when rho > 0,
    //    and b0 and b1 at least D' - rho. Either way one of the two products
    //    is at least (D' / 2)^2 sin^2 t, which exceeds 4e-5 when
    //    D' > 4 |a| |b|: segmentsIntersect answers false.
    //  - Parallel (|a x b|^2 < 1e-5): B leans from A's line by
    //    |b| sin t = |a x b| / |a| < sqrt(1e-5) / |a| along its length, and
    //    by no more than |b|; with b0 within sqrt(1e-5) of the line and B's
    //    projection overlapping A's, a point of B would lie within
    //    sqrt(1e-5) + min(|b|, sqrt(1e-5) / |a|) of A. The test keeps D above
    //    twice that.
    // Both looks take the margins of clearlyApart in its range: the ends of
    // B within kLongest of a0 (the ball is). Outside it, and for values that
    // are not finite, the answer is false (no decision).
    //
    // The far-from-the-line test reads h^2 > lineClearanceSq(r), the square
    // of r + sqrt(2r^2 + 4e-5) (h - r past it keeps (h - r)^2 - 2r^2 above
    // 4e-5), made once per ball; the far-from-the-segment one compares
    // squared distances too.
    bool ballClearlyApart(const Mgc::MgcVector3& c, double r, double clearanceSq, double longest) const
    {
        return ballClearlyApart(c, r, clearanceSq, longest, Bundle{});
    }

    // What is known of the directions of the segments in a ball: each one's
    // unit direction lies within `spread` of the unit vector `axis`, and each
    // of their ends within `thickness` of the line through `anchor` along
    // `axis`. The defaults know nothing.
    struct Bundle {
        Mgc::MgcVector3 axis;
        double spread = std::numeric_limits<double>::infinity();
        Mgc::MgcVector3 anchor;
        double thickness = std::numeric_limits<double>::infinity();
    };

    // ballClearlyApart for segments of a known bundle, whose directions
    // lower the distance from A the far-from-the-segment look needs.
    //  - Not parallel: the margin 4 |a| |b| comes from the least angle t
    //    between A and B that segmentsIntersect lets through its parallel
    //    test. With every direction b^ within `spread` of `axis`,
    //    sin t = |a^ x b^| >= |a^ x axis| - |b^ - axis| >= s, so one of the
    //    two products exceeds 4e-5 once D' > 4 sqrt(1e-5) / s.
    //  - Every segment parallel: each end lies within
    //    h = |(anchor - a0) x a^| + (|c - anchor| + r) |axis x a^| + thickness
    //    of A's line, so |a x b| <= 2 |a| h; when that is below sqrt(1e-5)
    //    no segment takes the other branch, and the parallel margin alone
    //    decides.
    // Both bounds are widened far beyond their rounding (kDirectionSlack, the
    // factor kParallelShare); a bound that is not a number decides nothing.
    [[gnu::always_inline]] bool ballClearlyApart(const Mgc::MgcVector3& c, double r, double clearanceSq,
                                                 double longest, const Bundle& bundle) const
    {
        if (!active_)
            return false;
        const double px = c.x - a0XY_[0];
        const double py = c.y - a0XY_[1];
        const double pz = c.z - a0Z_;
        const double pSq = px * px + py * py + pz * pz;
        const double reach = kLongest - r;
        if (!(reach > 0.0 && pSq <= reach * reach))
            return false;
        const double along = px * axisXY_[0] + py * axisXY_[1] + pz * axisZ_;
        const double ax = px - axisXY_[0] * along;
        const double ay = py - axisXY_[1] * along;
        const double az = pz - axisZ_ * along;
        const double acrossSq = ax * ax + ay * ay + az * az;
        if (acrossSq * (1.0 - kRelativeSlack) > clearanceSq)
            return true;
        // Distance from the segment: the part along beyond the nearer end
        // (none inside A) and the part across.
        const double beyond = along < 0.0 ? -along : (along > length_ ? along - length_ : 0.0);
        const double distanceSq = (beyond * beyond + acrossSq) * (1.0 - kRelativeSlack);
        const double lean = longest < parallelLean_ ? longest : parallelLean_;
        const double parallel = 2.0 * (kToleranceRoot + lean) * (1.0 + kRelativeSlack) + kBallSlack;
        const double nearest = r + parallel;
        if (!(distanceSq > nearest * nearest))
            return false;
        const double crossing = 4.0 * length_ * longest * (1.0 + kRelativeSlack) + kPlaneSlack + kBallSlack;
        if (distanceSq > (r + crossing) * (r + crossing))
            return true;
        // The bundle's bounds, looked at only where they can decide.
        return bundleClearlyApart(c, r, distanceSq, bundle);
    }

    // The square of r + sqrt(2r^2 + 4e-5), widened by more than its rounding.
    static double lineClearanceSq(double r)
    {
        const double reach = r + std::sqrt(2.0 * r * r + kBallSameSide);
        return reach * reach * (1.0 + kRelativeSlack);
    }

    // Whether clearlyApart can answer true at all (A's length in range).
    bool active() const { return active_; }

    bool clearlyApart(const End& b0, const End& b1) const
    {
        if (!(active_ && b0.clear && b1.clear))
            return false;
        const DoublePair xy = b0.acrossXY * b1.acrossXY;
        return xy[0] + xy[1] + b0.acrossZ * b1.acrossZ > kSameSide;
    }

    bool clearlyApart(const Mgc::MgcVector3& b0, const Mgc::MgcVector3& b1) const
    {
        return active_ && clearlyApart(end(b0), end(b1));
    }

    // clearlyApart for the segments of a chain taken in turn (some may be
    // passed over), given with their ends' vertex numbers: where a segment
    // starts at the vertex the last one looked at ended at, that end's terms
    // are carried over instead of made again.
    class Chain {
    public:
        explicit Chain(const SegmentCrossingScreen& screen) : screen_(screen) {}

        bool clearlyApart(std::uint32_t v0, const Mgc::MgcVector3& b0, std::uint32_t v1, const Mgc::MgcVector3& b1)
        {
            if (!screen_.active_)
                return false;
            const End end0 = carrying_ && lastVertex_ == v0 ? last_ : screen_.end(b0);
            last_ = screen_.end(b1);
            lastVertex_ = v1;
            carrying_ = true;
            return screen_.clearlyApart(end0, last_);
        }

    private:
        const SegmentCrossingScreen& screen_;
        End last_;
        std::uint32_t lastVertex_ = 0;
        bool carrying_ = false;
    };

    // A second look, for segments along A's line (where the first one cannot
    // decide): true means segmentsIntersect(a0, a1, b0, b1) is false because
    // it takes its branch for parallel segments and B's projection on a does
    // not overlap A's. It evaluates that branch's own expressions in the same
    // order (a = a1 - a0, b = b1 - b0, a x b and its squared length, the
    // products with a) and its last test, so its values are the branch's,
    // bit for bit (a squared length that is not a number decides nothing).
    // The branch's distance test, which can only add a false answer, is left
    // out.
    bool beyondAlongLine(const Mgc::MgcVector3& b0, const Mgc::MgcVector3& b1) const
    {
        const Mgc::MgcVector3 n = a_.Cross(b1 - b0);
        if (!(n.SquaredLength() < zyk::kTolerance))
            return false;
        return !alongLineOverlap(b0.Dot(a_), b1.Dot(a_), a0OnA_, a1OnA_);
    }

private:
    // ballClearlyApart's last look, with the bundle, at a ball whose
    // squared distance from A (less its rounding) is `distanceSq`, past the
    // parallel margin but within the one for segments of any direction.
    bool bundleClearlyApart(const Mgc::MgcVector3& c, double r, double distanceSq, const Bundle& bundle) const;

    static constexpr double kShortest = 1e-4;
    static constexpr double kLongest = 500.0;
    static constexpr double kLongestSq = kLongest * kLongest;
    // (2 sqrt(1e-5))^2 with room for rounding; the same-side bound is far
    // above g^2 <= 1e-10 and far below 4e-5.
    static constexpr double kFarSq = 4.5e-5;
    static constexpr double kSameSide = 1e-6;
    // Four times the product segmentsIntersect compares with, as kFarSq is
    // for one end.
    static constexpr double kBallSameSide = 4e-5;
    // sqrt(1e-5) rounded up; the distances are widened by kBallSlack and
    // their relative rounding by kRelativeSlack, far above either.
    static constexpr double kToleranceRoot = 0.0031623;
    static constexpr double kBallSlack = 1e-7;
    static constexpr double kRelativeSlack = 1e-9;
    // How far segmentsIntersect lets B lie off A's plane (its coplanar test).
    static constexpr double kPlaneSlack = 1e-5;
    // Rounding of the directions and lengths the bundle's bounds are made
    // of, far above their own (about 1e-15).
    static constexpr double kDirectionSlack = 1e-9;
    // The share of 1e-5 that |a x b|^2 may reach for a segment the bundle
    // bound calls parallel.
    static constexpr double kParallelShare = 0.25;

    // a0 and the unit direction of A (zero while inactive), x and y side by
    // side.
    DoublePair a0XY_{0.0, 0.0};
    DoublePair axisXY_{0.0, 0.0};
    double a0Z_ = 0.0;
    double axisZ_ = 0.0;
    // a0's and the axis's x, y and z, each in both lanes (for ends()).
    DoublePair a0Lanes_[3];
    DoublePair axisLanes_[3] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    Mgc::MgcVector3 a_;    // a1 - a0
    double a0OnA_;         // a0 . a
    double a1OnA_;         // a1 . a
    double length_ = 0.0;  // |a|
    // sqrt(1e-5) / |a|, widened: the most a segment taken as parallel to A
    // leans from A's line along its length.
    double parallelLean_ = 0.0;
    bool active_ = false;
};
