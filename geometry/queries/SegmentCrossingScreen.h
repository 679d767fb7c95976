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

#include <cstdint>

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
    static constexpr double kShortest = 1e-4;
    static constexpr double kLongest = 500.0;
    static constexpr double kLongestSq = kLongest * kLongest;
    // (2 sqrt(1e-5))^2 with room for rounding; the same-side bound is far
    // above g^2 <= 1e-10 and far below 4e-5.
    static constexpr double kFarSq = 4.5e-5;
    static constexpr double kSameSide = 1e-6;

    // a0 and the unit direction of A (zero while inactive), x and y side by
    // side.
    DoublePair a0XY_{0.0, 0.0};
    DoublePair axisXY_{0.0, 0.0};
    double a0Z_ = 0.0;
    double axisZ_ = 0.0;
    // a0's and the axis's x, y and z, each in both lanes (for ends()).
    DoublePair a0Lanes_[3];
    DoublePair axisLanes_[3] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
    Mgc::MgcVector3 a_;  // a1 - a0
    double a0OnA_;       // a0 . a
    double a1OnA_;       // a1 . a
    bool active_ = false;
};
