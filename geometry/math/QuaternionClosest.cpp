// Closest rotations of restricted form and Euler factorizations of a
// quaternion. "Closest" means the largest dot product with this quaternion.
// Rotations about a coordinate axis are written by the cosine and sine of
// their half angle: about x (c, s, 0, 0), about y (c, 0, s, 0), about z
// (c, 0, 0, s). (Eberly, "Constraining rotations", Geometric Tools.)
#include "geometry/math/Constants.h"
#include "geometry/math/MgcQuaternion.h"

#include <cmath>

namespace Mgc {

namespace {

// Half-angle pair (cos, sin) of a rotation about one axis.
struct AxisPair {
    double c;
    double s;
};

// Rotation about axis (1 = x, 2 = y, 3 = z) from its half-angle pair.
Quaternion axisRotation(int axis, const AxisPair& p)
{
    Quaternion q(p.c, 0.0, 0.0, 0.0);
    q[axis] = p.s;
    return q;
}

AxisPair pairOfAngle(double angle)
{
    return {std::cos(angle), std::sin(angle)};
}

// Scales (c, s) to unit length; a zero pair (no preferred angle) becomes (1, 0).
AxisPair normalized(double c, double s)
{
    double length = std::sqrt(c * c + s * s);
    if (length > 0.0)
        return {c / length, s / length};
    return {1.0, 0.0};
}

// Product of the rotations about x and y, in this order.
Quaternion productXY(const AxisPair& x, const AxisPair& y)
{
    return Quaternion(x.c * y.c, x.s * y.c, x.c * y.s, x.s * y.s);
}

// One of the three directly solved two-axis problems: P is the first factor,
// Q the second, F the axis whose angle is free in the degenerate case and O
// the other one.
struct TwoAxisSolver {
    int axisP, axisQ;
    double det;                   // w z - x y and the like
    double A, B;                  // first pair from (A, B) as in the unconstrained case
    bool differenceWhenPositive;  // degenerate case: angle difference when det > 0
    bool freeIsP;                 // the free axis F is P (else Q)
};

// (cP, sP) of the unconstrained solution.
AxisPair firstPair(double A, double B, double D)
{
    if (A >= 0.0)
        return normalized((A + D) / 2.0, B);
    return normalized(B, (D - A) / 2.0);
}

}  // namespace

void Quaternion::Constraints::SetRange(double low, double high)
{
    lowAngle = low;
    highAngle = high;
    cosLow = std::cos(low);
    sinLow = std::sin(low);
    cosHigh = std::cos(high);
    sinHigh = std::sin(high);
    deltaCos = cosHigh - cosLow;
    deltaSin = sinHigh - sinLow;
    double mid = 0.5 * (low + high);
    cosMid = std::cos(mid);
    sinMid = std::sin(mid);
}

bool Quaternion::Constraints::IsValid(double c, double s) const
{
    // (c, s) or (-c, -s) on the arc's side of the chord from the low to the
    // high bound.
    if ((c - cosLow) * deltaSin >= (s - sinLow) * deltaCos)
        return true;
    if ((s + sinLow) * deltaCos >= (c + cosLow) * deltaSin)
        return true;
    return false;
}

Quaternion Quaternion::GetClosest(int axis) const
{
    double a = w, b = (*this)[axis];
    double n = a * a + b * b;
    if (n > ms_fTolerance) {
        double length = std::sqrt(n);
        Quaternion result(a / length, 0.0, 0.0, 0.0);
        result[axis] = b / length;
        return result;
    }
    return IDENTITY;
}

Quaternion Quaternion::GetClosest(int axis, const Constraints& con) const
{
    double a = w, b = (*this)[axis];
    double n = a * a + b * b;
    if (n <= ms_fTolerance)
        return axisRotation(axis, {con.cosMid, con.sinMid});

    double length = std::sqrt(n);
    a /= length;
    b /= length;
    if (con.IsValid(a, b))
        return axisRotation(axis, {a, b});

    // Outside the range: the nearer bound, or its opposite.
    double dLow = a * con.cosLow + b * con.sinLow;
    double dHigh = a * con.cosHigh + b * con.sinHigh;
    if (std::fabs(dHigh) >= std::fabs(dLow)) {
        double sign = dHigh >= 0.0 ? 1.0 : -1.0;
        return axisRotation(axis, {sign * con.cosHigh, sign * con.sinHigh});
    }
    double sign = dLow >= 0.0 ? 1.0 : -1.0;
    return axisRotation(axis, {sign * con.cosLow, sign * con.sinLow});
}

Quaternion Quaternion::GetClosestXY() const
{
    double det = w * z - x * y;
    if (std::fabs(det) >= 0.5 - ms_fTolerance) {
        // A one-parameter family of answers; the rotation about x alone is one.
        double inv = 1.0 / std::sqrt(std::fabs(det));
        return Quaternion(w * inv, x * inv, 0.0, 0.0);
    }
    double D = std::sqrt(std::fabs(1.0 - 4.0 * det * det));
    double A = w * w - x * x + y * y - z * z;
    double B = y * z + x * w;
    AxisPair px = firstPair(A, B, D);
    AxisPair py = normalized(x * px.s + w * px.c, y * px.c + z * px.s);
    return productXY(px, py);
}

Quaternion Quaternion::GetClosestYX() const
{
    Quaternion r = Quaternion(w, x, y, -z).GetClosestXY();
    r.z = -r.z;
    return r;
}

Quaternion Quaternion::GetClosestZX() const
{
    Quaternion r = Quaternion(w, x, z, y).GetClosestXY();
    return Quaternion(r.w, r.x, r.z, r.y);
}

Quaternion Quaternion::GetClosestXZ() const
{
    Quaternion r = Quaternion(w, x, -z, y).GetClosestXY();
    return Quaternion(r.w, r.x, r.z, -r.y);
}

Quaternion Quaternion::GetClosestYZ() const
{
    Quaternion r = Quaternion(w, y, z, x).GetClosestXY();
    return Quaternion(r.w, r.z, r.x, r.y);
}

Quaternion Quaternion::GetClosestZY() const
{
    Quaternion r = Quaternion(w, y, z, -x).GetClosestXY();
    return Quaternion(r.w, -r.z, r.x, r.y);
}

namespace {

// Constrained closest product P Q for one of the direct solvers.
Quaternion closestTwoAxisConstrained(const Quaternion& q, const TwoAxisSolver& solver,
                                     const Quaternion::Constraints& CP, const Quaternion::Constraints& CQ,
                                     AxisPair (*secondPair)(const Quaternion&, const AxisPair&))
{
    const double tolerance = Quaternion::ms_fTolerance;
    const int P = solver.axisP, Q = solver.axisQ;

    if (std::fabs(solver.det) < 0.5 - tolerance) {
        double D = std::sqrt(std::fabs(1.0 - 4.0 * solver.det * solver.det));
        AxisPair p = firstPair(solver.A, solver.B, D);
        AxisPair r = secondPair(q, p);
        if (CP.IsValid(p.c, p.s) && CQ.IsValid(r.c, r.s))
            return axisRotation(P, p) * axisRotation(Q, r);

        // The answer lies on the boundary of the allowed region: one of the
        // two angles at one of its bounds. First candidate wins ties.
        Quaternion best;
        double bestScore = 0.0;
        bool haveBest = false;
        auto consider = [&](const Quaternion& candidate, double score) {
            if (!haveBest || score > bestScore) {
                best = candidate;
                bestScore = score;
                haveBest = true;
            }
        };
        for (int bound = 0; bound < 2; ++bound) {
            AxisPair pb = bound == 0 ? AxisPair{CP.cosLow, CP.sinLow} : AxisPair{CP.cosHigh, CP.sinHigh};
            Quaternion pRot = axisRotation(P, pb);
            Quaternion t = pRot.Conjugate() * q;
            Quaternion qRot = Q == 1 ? t.GetClosestX(CQ) : Q == 2 ? t.GetClosestY(CQ) : t.GetClosestZ(CQ);
            consider(pRot * qRot, t.Dot(qRot));
        }
        for (int bound = 0; bound < 2; ++bound) {
            AxisPair qb = bound == 0 ? AxisPair{CQ.cosLow, CQ.sinLow} : AxisPair{CQ.cosHigh, CQ.sinHigh};
            Quaternion qRot = axisRotation(Q, qb);
            Quaternion t = q * qRot.Conjugate();
            Quaternion pRot = P == 1 ? t.GetClosestX(CP) : P == 2 ? t.GetClosestY(CP) : t.GetClosestZ(CP);
            consider(pRot * qRot, t.Dot(pRot));
        }
        return best;
    }

    // Degenerate: only the sum or the difference of the two angles matters.
    const Quaternion::Constraints& CF = solver.freeIsP ? CP : CQ;
    const Quaternion::Constraints& CO = solver.freeIsP ? CQ : CP;
    const int F = solver.freeIsP ? P : Q;
    bool difference = solver.differenceWhenPositive ? solver.det > 0.0 : solver.det < 0.0;

    Quaternion::Constraints combined;
    if (difference)
        combined.SetRange(CF.lowAngle - CO.highAngle, CF.highAngle - CO.lowAngle);
    else
        combined.SetRange(CF.lowAngle + CO.lowAngle, CF.highAngle + CO.highAngle);

    Quaternion closest = F == 1 ? q.GetClosestX(combined) : F == 2 ? q.GetClosestY(combined) : q.GetClosestZ(combined);
    double sine = closest[F];
    double phi = std::atan2(sine, closest.w);
    if (phi < combined.lowAngle || phi > combined.highAngle)
        phi += sine >= 0.0 ? -zyk::kPi : zyk::kPi;

    double angleF, angleO;
    if (difference) {
        // phi = angleF - angleO
        if (phi <= CF.highAngle - CO.highAngle) {
            angleO = CO.highAngle;
            angleF = phi + CO.highAngle;
        } else {
            angleF = CF.highAngle;
            angleO = CF.highAngle - phi;
        }
    } else {
        // phi = angleF + angleO; below CO.high + CF.low the free angle sits at
        // its low bound, so that the other stays inside its own range.
        if (phi >= CO.highAngle + CF.lowAngle) {
            angleO = CO.highAngle;
            angleF = phi - CO.highAngle;
        } else {
            angleF = CF.lowAngle;
            angleO = phi - CF.lowAngle;
        }
    }
    AxisPair pf = pairOfAngle(angleF), po = pairOfAngle(angleO);
    Quaternion result =
        solver.freeIsP ? axisRotation(P, pf) * axisRotation(Q, po) : axisRotation(P, po) * axisRotation(Q, pf);
    if (result.Dot(q) < 0.0)
        result = -result;
    return result;
}

AxisPair secondPairXY(const Quaternion& q, const AxisPair& p)
{
    return normalized(q.x * p.s + q.w * p.c, q.y * p.c + q.z * p.s);
}

AxisPair secondPairZX(const Quaternion& q, const AxisPair& p)
{
    return normalized(q.w * p.c + q.z * p.s, q.x * p.c + q.y * p.s);
}

AxisPair secondPairZY(const Quaternion& q, const AxisPair& p)
{
    return normalized(q.w * p.c + q.z * p.s, q.y * p.c - q.x * p.s);
}

}  // namespace

Quaternion Quaternion::GetClosestXY(const Constraints& xCon, const Constraints& yCon) const
{
    TwoAxisSolver solver{1, 2, w * z - x * y, w * w - x * x + y * y - z * z, y * z + x * w, true, true};
    return closestTwoAxisConstrained(*this, solver, xCon, yCon, secondPairXY);
}

Quaternion Quaternion::GetClosestZX(const Constraints& zCon, const Constraints& xCon) const
{
    TwoAxisSolver solver{3, 1, w * y - x * z, x * x + w * w - y * y - z * z, x * y + z * w, true, false};
    return closestTwoAxisConstrained(*this, solver, zCon, xCon, secondPairZX);
}

Quaternion Quaternion::GetClosestZY(const Constraints& zCon, const Constraints& yCon) const
{
    TwoAxisSolver solver{3, 2, w * x + y * z, w * w - x * x + y * y - z * z, z * w - x * y, false, false};
    return closestTwoAxisConstrained(*this, solver, zCon, yCon, secondPairZY);
}

Quaternion Quaternion::GetClosestYX(const Constraints& yCon, const Constraints& xCon) const
{
    Quaternion r = Quaternion(w, x, y, -z).GetClosestXY(xCon, yCon);
    r.z = -r.z;
    return r;
}

Quaternion Quaternion::GetClosestXZ(const Constraints& xCon, const Constraints& zCon) const
{
    Quaternion r = Quaternion(w, x, -y, z).GetClosestZX(zCon, xCon);
    r.y = -r.y;
    return r;
}

Quaternion Quaternion::GetClosestYZ(const Constraints& yCon, const Constraints& zCon) const
{
    Quaternion r = Quaternion(w, -x, y, z).GetClosestZY(zCon, yCon);
    r.x = -r.x;
    return r;
}

void Quaternion::FactorXYZ(double& cx, double& sx, double& cy, double& sy, double& cz, double& sz) const
{
    double e = (w * w - x * x - y * y + z * z) / 2.0;
    double g = w * x - y * z;
    double r = std::sqrt(e * e + g * g);
    if (r > ms_fTolerance) {
        double E = e / r, G = g / r;
        if (E >= 0.0) {
            cx = std::sqrt((1.0 + E) / 2.0);
            sx = (G / 2.0) / cx;
        } else {
            sx = std::sqrt((1.0 - E) / 2.0);
            cx = (G / 2.0) / sx;
        }
        double m = cx * z - sx * y;
        double l = cx * w + sx * x;
        double k = 1.0 / std::sqrt(m * m + l * l);
        cz = l * k;
        sz = m * k;
        if (std::fabs(cz) >= std::fabs(sz)) {
            cy = l / cz;
            sy = (sx * z + cx * y) / cz;
        } else {
            cy = m / sz;
            sy = (cx * x - sx * w) / sz;
        }
        return;
    }
    // Middle angle at a quarter turn: only the sum or difference of the other
    // two is determined; x takes none of it.
    cx = 1.0;
    sx = 0.0;
    cy = ms_fRootHalf;
    if (z * x + w * y > 0.0) {
        sy = ms_fRootHalf;
        cz = ms_fRootTwo * w;
        sz = ms_fRootTwo * x;
    } else {
        sy = -ms_fRootHalf;
        cz = ms_fRootTwo * w;
        sz = -ms_fRootTwo * x;
    }
}

void Quaternion::FactorXZY(double& cx, double& sx, double& cz, double& sz, double& cy, double& sy) const
{
    Quaternion(w, x, z, -y).FactorXYZ(cx, sx, cz, sz, cy, sy);
    sy = -sy;
}

void Quaternion::FactorYZX(double& cy, double& sy, double& cz, double& sz, double& cx, double& sx) const
{
    Quaternion(w, -y, z, -x).FactorXYZ(cy, sy, cz, sz, cx, sx);
    sy = -sy;
    sx = -sx;
}

void Quaternion::FactorYXZ(double& cy, double& sy, double& cx, double& sx, double& cz, double& sz) const
{
    Quaternion(w, -y, x, z).FactorXYZ(cy, sy, cx, sx, cz, sz);
    sy = -sy;
}

void Quaternion::FactorZXY(double& cz, double& sz, double& cx, double& sx, double& cy, double& sy) const
{
    Quaternion(w, -z, x, -y).FactorXYZ(cz, sz, cx, sx, cy, sy);
    sz = -sz;
    sy = -sy;
}

void Quaternion::FactorZYX(double& cz, double& sz, double& cy, double& sy, double& cx, double& sx) const
{
    Quaternion(w, z, -y, x).FactorXYZ(cz, sz, cy, sy, cx, sx);
    sy = -sy;
}

}  // namespace Mgc
