/*
 * Checks the quaternion queries that find the closest rotation about one axis or a product of two
 * axis rotations, with and without angle limits, and the factorisations into three axis rotations.
 * Closeness is the absolute dot product, as q and -q are the same rotation. The optimality tests
 * build many candidates with axisRot and require that none beats the returned quaternion. Angles
 * are half angles throughout, in Constraints too. Each random test seeds its own generator, so it
 * repeats the same sequence.
 */
#include "geometry/math/Constants.h"
#include "geometry/math/MgcQuaternion.h"
#include "support/Comparisons.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using Mgc::Quaternion;
using Constraints = Mgc::Quaternion::Constraints;

namespace {
using support::qDiff;

// Builds a unit quaternion for a turn of twice halfAngle. The axis is 1, 2 or 3 for x, y or z,
// matching the quaternion's index operator.
Quaternion axisRot(int axis, double halfAngle)
{
    Quaternion q(std::cos(halfAngle), 0, 0, 0);
    q[axis] = std::sin(halfAngle);
    return q;
}

// True when the half angle (or the angle of its opposite) is inside [low, high].
bool angleInRange(double angle, const Constraints& k, double tol)
{
    // Negating a quaternion moves its half angle by pi, and atan2 only returns values from -pi to
    // pi, so shifted copies are tried too. For example, 2.9 fits the range [-0.3, -0.2] because
    // 2.9 - pi is about -0.24.
    for (double shift : {-2 * zyk::kPi, -zyk::kPi, 0.0, zyk::kPi, 2 * zyk::kPi}) {
        double a = angle + shift;
        if (a >= k.lowAngle - tol && a <= k.highAngle + tol)
            return true;
    }
    return false;
}

// One product order: P is the axis of the left factor and Q that of the right one. The two member
// pointers hold the unconstrained and the constrained query for that order.
struct TwoAxisOrder {
    std::string name;
    int P, Q;
    Quaternion (Quaternion::*free)() const;
    Quaternion (Quaternion::*constrained)(const Constraints&, const Constraints&) const;
};

// Both pointers in a row name the same overloaded method; the type of the field they initialise
// selects the overload.
std::vector<TwoAxisOrder> twoAxisOrders()
{
    return {
        {"XY", 1, 2, &Quaternion::GetClosestXY, &Quaternion::GetClosestXY},
        {"YX", 2, 1, &Quaternion::GetClosestYX, &Quaternion::GetClosestYX},
        {"ZX", 3, 1, &Quaternion::GetClosestZX, &Quaternion::GetClosestZX},
        {"XZ", 1, 3, &Quaternion::GetClosestXZ, &Quaternion::GetClosestXZ},
        {"YZ", 2, 3, &Quaternion::GetClosestYZ, &Quaternion::GetClosestYZ},
        {"ZY", 3, 2, &Quaternion::GetClosestZY, &Quaternion::GetClosestZY},
    };
}

// Largest |dot| of q with products P(a) Q(b) over sampled angle pairs.
double bestSampledTwoAxis(const Quaternion& q, int P, int Q, const Constraints* cp, const Constraints* cq,
                          std::mt19937& rng, int samples)
{
    // A null constraint means the angle is drawn from the full range of -pi to pi. The result is a
    // lower bound on the true maximum, so a correct query may exceed it but can fall below it only
    // by rounding.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    double best = 0.0;
    for (int i = 0; i < samples; ++i) {
        double a = cp ? cp->lowAngle + u(rng) * (cp->highAngle - cp->lowAngle) : (u(rng) * 2 - 1) * zyk::kPi;
        double b = cq ? cq->lowAngle + u(rng) * (cq->highAngle - cq->lowAngle) : (u(rng) * 2 - 1) * zyk::kPi;
        best = std::max(best, std::fabs((axisRot(P, a) * axisRot(Q, b)).Dot(q)));
    }
    return best;
}

// Half angles of P and Q read back from a product P Q (when the factor
// pairs are recoverable) and checked against the constraints.
void expectProductRespects(const Quaternion& r, int P, int Q, const Constraints& cp, const Constraints& cq,
                           const std::string& name)
{
    // For every order the pair (w, r[P]) is cQ (cP, sP) up to sign and
    // (w, r[Q]) is cP (cQ, sQ) up to sign.
    if (r.w * r.w + r[P] * r[P] > 1e-6) {
        // The common factor cQ does not affect atan2 when positive and shifts the angle by pi when
        // negative, which angleInRange accepts. When cQ is near zero both components vanish and
        // the angle would be noise, hence the threshold above.
        EXPECT_TRUE(angleInRange(std::atan2(r[P], r.w), cp, 1e-9)) << name << " first angle";
    }
    if (r.w * r.w + r[Q] * r[Q] > 1e-6) {
        EXPECT_TRUE(angleInRange(std::atan2(r[Q], r.w), cq, 1e-9)) << name << " second angle";
    }
}

}  // namespace

TEST(QuaternionClosest, SingleAxisEdgeCases)
{
    // This quaternion has w and x both zero, so its dot with any rotation about x is 0 and no
    // angle is closer than another. The free query then settles on the identity, and the
    // constrained one further down on the middle of the range.
    Quaternion halfTurnY(0, 0, 1, 0);
    EXPECT_EQ(halfTurnY.GetClosestX(), Quaternion::IDENTITY);
    EXPECT_EQ(halfTurnY.GetClosestY(), Quaternion(0, 0, 1, 0));

    Constraints k(0.0, 0.5);
    Quaternion inside(std::cos(0.3), std::sin(0.3), 0, 0);
    EXPECT_LT(qDiff(inside.GetClosestX(k), inside), 1e-16);
    // The half angle 0.8 lies above the limit, so the answer is the bound 0.5.
    Quaternion outside(std::cos(0.8), std::sin(0.8), 0, 0);
    EXPECT_LT(qDiff(outside.GetClosestX(k), Quaternion(std::cos(0.5), std::sin(0.5), 0, 0)), 1e-16);
    EXPECT_EQ(halfTurnY.GetClosestX(k), Quaternion(k.cosMid, k.sinMid, 0, 0));
    // Below the low bound and past the opposite side: the negated nearer bound.
    Quaternion behind(std::cos(-0.2 + zyk::kPi), std::sin(-0.2 + zyk::kPi), 0, 0);
    // Negating the input gives half angle -0.2, whose nearer bound is 0. The result is (-1, 0) and
    // not (1, 0) so that its dot with the input stays positive.
    EXPECT_LT(qDiff(behind.GetClosestX(k), Quaternion(-1, -0.0, 0, 0)), 1e-16);
}

TEST(QuaternionClosest, ConstraintsFields)
{
    Constraints k;
    k.SetRange(-0.2, 0.6);
    EXPECT_EQ(k.lowAngle, -0.2);
    EXPECT_EQ(k.highAngle, 0.6);
    EXPECT_EQ(k.cosLow, std::cos(-0.2));
    EXPECT_EQ(k.sinHigh, std::sin(0.6));
    // The deltas are high minus low. Exact comparison works because the expected values use the
    // same expressions on the same inputs.
    EXPECT_EQ(k.deltaCos, std::cos(0.6) - std::cos(-0.2));
    EXPECT_EQ(k.deltaSin, std::sin(0.6) - std::sin(-0.2));
    EXPECT_EQ(k.cosMid, std::cos(0.5 * (-0.2 + 0.6)));
    EXPECT_EQ(k.sinMid, std::sin(0.5 * (-0.2 + 0.6)));
}

TEST(QuaternionClosest, SingleAxisIsAtLeastAsCloseAsSampledCandidates)
{
    std::mt19937 rng(101);
    std::uniform_real_distribution<double> u(-zyk::kPi / 2, zyk::kPi / 2);
    for (int i = 0; i < 50; ++i) {
        Quaternion q = support::randomUnitQuaternion(rng);
        double a = u(rng), b = u(rng);
        // SetRange and the constructor take low before high, so the two random angles are sorted
        // first.
        Constraints k(std::min(a, b), std::max(a, b));
        for (int axis = 1; axis <= 3; ++axis) {
            Quaternion free = axis == 1 ? q.GetClosestX() : axis == 2 ? q.GetClosestY() : q.GetClosestZ();
            Quaternion limited = axis == 1 ? q.GetClosestX(k) : axis == 2 ? q.GetClosestY(k) : q.GetClosestZ(k);
            EXPECT_NEAR(free.Length(), 1.0, 1e-14);
            EXPECT_NEAR(limited.Length(), 1.0, 1e-14);
            double bestFree = 0.0, bestLimited = 0.0;
            for (int s = 0; s < 2000; ++s) {
                // Dividing by 1999 makes the 2000 samples include both ends. That matters for the
                // limited range, where the best angle is often one of the bounds.
                double t = (s / 1999.0 * 2 - 1) * zyk::kPi;
                bestFree = std::max(bestFree, std::fabs(axisRot(axis, t).Dot(q)));
                double tl = k.lowAngle + (s / 1999.0) * (k.highAngle - k.lowAngle);
                bestLimited = std::max(bestLimited, std::fabs(axisRot(axis, tl).Dot(q)));
            }
            // The samples use an absolute value but the results do not, so this also requires the
            // returned quaternion to lie on the same side as q.
            EXPECT_GE(free.Dot(q), bestFree - 1e-12);
            EXPECT_GE(limited.Dot(q), bestLimited - 1e-12);
            EXPECT_TRUE(angleInRange(std::atan2(limited[axis], limited.w), k, 1e-12));
            for (int other = 1; other <= 3; ++other)
                if (other != axis) {
                    // The components of the other two axes must be exactly zero, not just small.
                    EXPECT_EQ(free[other], 0.0);
                    EXPECT_EQ(limited[other], 0.0);
                }
        }
    }
}

TEST(QuaternionClosest, TwoAxisOfAProductReturnsIt)
{
    Quaternion p = axisRot(1, 0.2) * axisRot(2, 0.3);
    EXPECT_LT(qDiff(p.GetClosestXY(), p), 1e-15);
    for (const TwoAxisOrder& o : twoAxisOrders()) {
        // The target is itself a product of the requested form, so the closest product is the
        // target. Its angles 0.25 and -0.4 lie inside the limits used below, so the constrained
        // query must return it as well.
        Quaternion target = axisRot(o.P, 0.25) * axisRot(o.Q, -0.4);
        EXPECT_LT(qDiff((target.*o.free)(), target), 1e-14) << o.name;
        Constraints cp(0.0, 0.5), cq(-0.6, 0.0);
        EXPECT_LT(qDiff((target.*o.constrained)(cp, cq), target), 1e-14) << o.name;
    }
}

TEST(QuaternionClosest, TwoAxisIsAtLeastAsCloseAsSampledCandidates)
{
    std::mt19937 rng(103);
    for (const TwoAxisOrder& o : twoAxisOrders()) {
        for (int i = 0; i < 40; ++i) {
            Quaternion q = support::randomUnitQuaternion(rng);
            Quaternion r = (q.*o.free)();
            EXPECT_NEAR(r.Length(), 1.0, 1e-12) << o.name;
            // Of the form P(a) Q(b): the dot with the best sampled product is not beaten.
            double best = bestSampledTwoAxis(q, o.P, o.Q, nullptr, nullptr, rng, 2000);
            EXPECT_GE(r.Dot(q), best - 1e-12) << o.name;
            // And it is such a product: factor pairs recovered from r rebuild it.
            double a = std::atan2(r[o.P], r.w), b = std::atan2(r[o.Q], r.w);
            Quaternion rebuilt = axisRot(o.P, a) * axisRot(o.Q, b);
            // Each recovered angle may be off by pi, and each such shift flips the sign of the
            // product. The rebuilt quaternion can therefore equal -r, which is accepted.
            EXPECT_LT(std::min(qDiff(rebuilt, r), qDiff(rebuilt, -r)), 1e-9) << o.name;
        }
    }
}

TEST(QuaternionClosest, ConstrainedTwoAxisIsAtLeastAsCloseAndRespectsRanges)
{
    std::mt19937 rng(107);
    std::uniform_real_distribution<double> u(-zyk::kPi / 2, zyk::kPi / 2);
    for (const TwoAxisOrder& o : twoAxisOrders()) {
        for (int i = 0; i < 40; ++i) {
            Quaternion q = support::randomUnitQuaternion(rng);
            double a0 = u(rng), a1 = u(rng), b0 = u(rng), b1 = u(rng);
            Constraints cp(std::min(a0, a1), std::max(a0, a1)), cq(std::min(b0, b1), std::max(b0, b1));
            Quaternion r = (q.*o.constrained)(cp, cq);
            EXPECT_NEAR(r.Length(), 1.0, 1e-12) << o.name;
            double best = bestSampledTwoAxis(q, o.P, o.Q, &cp, &cq, rng, 2000);
            // The absolute value accepts either sign of the constrained result.
            EXPECT_GE(std::fabs(r.Dot(q)), best - 1e-9) << o.name;
            expectProductRespects(r, o.P, o.Q, cp, cq, o.name);
        }
    }
}

TEST(QuaternionClosest, DegenerateTwoAxisCasesRespectRanges)
{
    // A quarter turn about the third axis: every P Q product at the same
    // difference (or sum) of angles is equally close.
    std::mt19937 rng(109);
    const double h = std::sqrt(0.5);
    for (const TwoAxisOrder& o : twoAxisOrders()) {
        // The axis numbers 1, 2 and 3 add up to 6, so this gives the axis not in the pair: for XZ,
        // 6 - 1 - 3 = 2.
        int third = 6 - o.P - o.Q;
        for (double sign : {1.0, -1.0}) {
            Quaternion q(h, 0, 0, 0);
            q[third] = sign * h;
            // The dot with q is h times the cosine of a - b or a + b, depending on order and sign.
            // These limits let a - b run from -0.1 to 0.7 and a + b from -0.2 to 0.6. Both contain
            // 0, so the best value h is within reach in each case.
            Constraints cp(0.1, 0.4), cq(-0.3, 0.2);
            Quaternion r = (q.*o.constrained)(cp, cq);
            EXPECT_NEAR(r.Length(), 1.0, 1e-12) << o.name;
            double best = bestSampledTwoAxis(q, o.P, o.Q, &cp, &cq, rng, 2000);
            EXPECT_GE(r.Dot(q), best - 1e-9) << o.name << " sign " << sign;
            expectProductRespects(r, o.P, o.Q, cp, cq, o.name);

            Quaternion free = (q.*o.free)();
            EXPECT_NEAR(free.Length(), 1.0, 1e-7) << o.name;
            double bestFree = bestSampledTwoAxis(q, o.P, o.Q, nullptr, nullptr, rng, 2000);
            EXPECT_GE(free.Dot(q), bestFree - 1e-7) << o.name;
        }
    }
}

namespace {

// The axes a1, a2 and a3 stand in the order of the factors, left to right. The method returns a
// cosine and a sine for each factor in the same order.
struct FactorOrder {
    std::string name;
    int a1, a2, a3;
    void (Quaternion::*factor)(double&, double&, double&, double&, double&, double&) const;
};

}  // namespace

TEST(QuaternionClosest, FactorizationsRoundTrip)
{
    const std::vector<FactorOrder> orders = {
        {"XYZ", 1, 2, 3, &Quaternion::FactorXYZ}, {"XZY", 1, 3, 2, &Quaternion::FactorXZY},
        {"YZX", 2, 3, 1, &Quaternion::FactorYZX}, {"YXZ", 2, 1, 3, &Quaternion::FactorYXZ},
        {"ZXY", 3, 1, 2, &Quaternion::FactorZXY}, {"ZYX", 3, 2, 1, &Quaternion::FactorZYX},
    };
    std::mt19937 rng(113);
    for (const FactorOrder& o : orders) {
        for (int i = 0; i < 500; ++i) {
            Quaternion q = support::randomUnitQuaternion(rng);
            double c1, s1, c2, s2, c3, s3;
            (q.*o.factor)(c1, s1, c2, s2, c3, s3);
            EXPECT_NEAR(c1 * c1 + s1 * s1, 1.0, 1e-9) << o.name;
            EXPECT_NEAR(c2 * c2 + s2 * s2, 1.0, 1e-9) << o.name;
            EXPECT_NEAR(c3 * c3 + s3 * s3, 1.0, 1e-9) << o.name;
            // Each output pair becomes a quaternion again, and the product must reproduce q. This
            // tests the result without fixing which of several valid angle triples is returned.
            Quaternion f1(c1, 0, 0, 0), f2(c2, 0, 0, 0), f3(c3, 0, 0, 0);
            f1[o.a1] = s1;
            f2[o.a2] = s2;
            f3[o.a3] = s3;
            EXPECT_LT(qDiff(f1 * f2 * f3, q), 1e-9) << o.name;
        }
        // Gimbal: middle angle a quarter turn.
        Quaternion g = axisRot(o.a1, 0.3) * axisRot(o.a2, zyk::kPi / 4) * axisRot(o.a3, -0.2);
        double c1, s1, c2, s2, c3, s3;
        (g.*o.factor)(c1, s1, c2, s2, c3, s3);
        Quaternion f1(c1, 0, 0, 0), f2(c2, 0, 0, 0), f3(c3, 0, 0, 0);
        f1[o.a1] = s1;
        f2[o.a2] = s2;
        f3[o.a3] = s3;
        EXPECT_LT(qDiff(f1 * f2 * f3, g), 1e-7) << o.name << " at the limit";
    }
}

TEST(QuaternionClosest, FactorXYZEdgeCases)
{
    double cx, sx, cy, sy, cz, sz;
    Quaternion::IDENTITY.FactorXYZ(cx, sx, cy, sy, cz, sz);
    EXPECT_EQ(cx, 1.0);
    EXPECT_EQ(sx, 0.0);
    EXPECT_EQ(cy, 1.0);
    EXPECT_EQ(sy, 0.0);
    EXPECT_EQ(cz, 1.0);
    EXPECT_EQ(sz, 0.0);

    // The middle half angle 0.2 is well short of pi/4, so the three angles can be recovered one by
    // one.
    Quaternion q = axisRot(1, 0.1) * axisRot(2, 0.2) * axisRot(3, 0.3);
    q.FactorXYZ(cx, sx, cy, sy, cz, sz);
    EXPECT_NEAR(cx, std::cos(0.1), 1e-15);
    EXPECT_NEAR(sx, std::sin(0.1), 1e-15);
    EXPECT_NEAR(cy, std::cos(0.2), 1e-15);
    EXPECT_NEAR(sy, std::sin(0.2), 1e-15);
    EXPECT_NEAR(cz, std::cos(0.3), 1e-15);
    EXPECT_NEAR(sz, std::sin(0.3), 1e-15);
}
