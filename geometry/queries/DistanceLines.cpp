// The line forms of the distance queries and the centroid routine.

#include "geometry/queries/Distance.h"

#include <cmath>

#include "geometry/math/Constants.h"
#include "geometry/queries/DistanceTerms.h"

using Mgc::MgcVector3;
using namespace distance_terms;

// Solves closest-point problems for infinite lines by minimising a squared distance written as a
// quadratic in two parameters. The line-line, line-segment and ray-line routines build the same
// coefficients from the origin difference and the directions, then solve a 2x2 system whose
// near-zero determinant means parallel. The triangle routine finds the plane crossing first and
// falls back on the line-segment routine for edges. The centroid routine stands apart, and no
// state is kept between calls.
double distanceSq_line2line(const MgcVector3& origin0, const MgcVector3& direction0, const MgcVector3& origin1,
                            const MgcVector3& direction1, double& u0, double& u1)
{
    MgcVector3 diff = origin0 - origin1;
    double a00 = direction0.Dot(direction0);
    double a01 = -direction0.Dot(direction1);
    double a11 = direction1.Dot(direction1);
    double b0 = diff.Dot(direction0);
    double b1 = -diff.Dot(direction1);
    double c = diff.Dot(diff);
    // Equals a00 * a11 * sin^2 of the angle between the directions, so comparing it with a
    // tolerance scaled by a00 * a11 does not depend on their lengths.
    double det = std::fabs(a00 * a11 - a01 * a01);
    if (a00 == 0.0) {
        u0 = 0.0;
        u1 = (a11 > 0.0) ? -b1 / a11 : 0.0;
    } else if (det >= zyk::kTolerance * a00 * a11 && det > 0.0) {
        double inv = 1.0 / det;
        u0 = (a01 * b1 - a11 * b0) * inv;
        u1 = (a01 * b0 - a00 * b1) * inv;
    } else {
        // Parallel lines have no unique closest pair, so the second parameter is pinned to 0 and
        // the first solved for it. A zero direction1 also lands here, since det is then 0.
        u0 = -b0 / a00;
        u1 = 0.0;
    }
    return quadraticAt(a00, a01, a11, b0, b1, c, u0, u1);
}

double distanceSq_line2seg(const MgcVector3& origin, const MgcVector3& direction, const MgcVector3& q0,
                           const MgcVector3& q1, double& u, double& t)
{
    MgcVector3 d1 = q1 - q0;
    MgcVector3 diff = origin - q0;
    double a00 = direction.Dot(direction);
    double a01 = -direction.Dot(d1);
    double a11 = d1.Dot(d1);
    double b0 = diff.Dot(direction);
    double b1 = -diff.Dot(d1);
    double c = diff.Dot(diff);
    double det = std::fabs(a00 * a11 - a01 * a01);

    if (a00 == 0.0) {
        // No direction: the line is its origin.
        u = 0.0;
        t = clampedRatio(-b1, a11);
        return quadraticAt(a00, a01, a11, b0, b1, c, u, t);
    }

    // T is t scaled by det, so the range check needs no division. For the line along x from 0 and
    // the segment (3,-1,0)-(3,3,0), T = 4 and det = 16, giving t = 0.25 and u = 3.
    double T = a01 * b0 - a00 * b1;
    if (det >= zyk::kTolerance * a00 * a11 && det > 0.0 && T >= 0.0) {
        if (T <= det) {
            double inv = 1.0 / det;
            u = (a01 * b1 - a11 * b0) * inv;
            t = T * inv;
        } else {
            // With t fixed at an end, u must be solved again; the unclamped u belongs to a point
            // beyond the segment.
            t = 1.0;
            u = -(a01 + b0) / a00;
        }
    } else {
        t = 0.0;
        u = -b0 / a00;
    }
    return quadraticAt(a00, a01, a11, b0, b1, c, u, t);
}

double distanceSq_line2tri(const MgcVector3& origin, const MgcVector3& direction, const MgcVector3 tri[3], double& u,
                           double& s, double& t)
{
    MgcVector3 e0 = tri[1] - tri[0];
    MgcVector3 e1 = tri[2] - tri[0];
    MgcVector3 n = e0.Cross(e1);
    double dn = direction.Dot(n);

    // The parallel test reads D.N and |N|^2 in single precision.
    double dnSingle = static_cast<double>(static_cast<float>(dn));
    double nnSingle = static_cast<double>(static_cast<float>(n.SquaredLength()));
    // Compares the squared sine of the angle between line and plane with the tolerance. A triangle
    // without area has a zero normal and so takes this branch, which never divides by dn.
    bool parallel = dnSingle * dnSingle <= zyk::kTolerance * direction.SquaredLength() * nnSingle || dn == 0.0;

    bool found = false;
    double best = NO_PAIR_DISTANCE_SQ;
    double bestLineParam = 0.0;

    if (parallel) {
        // Of two candidates both within the tolerance the one further back
        // along the line wins; otherwise the nearer (the earlier on ties).
        for (int edge = 0; edge < 3; ++edge) {
            MgcVector3 from, to;
            edgeEnds(tri, edge, from, to);
            double lineParam, edgeParam;
            double dist = distanceSq_line2seg(origin, direction, from, to, lineParam, edgeParam);
            // A line lying in the plane and crossing edges at u = 2 and u = 5 gives two near-zero
            // distances, and 2 is kept whichever edge comes first.
            bool better;
            if (!found)
                better = true;
            else if (dist < zyk::kTolerance && best < zyk::kTolerance)
                better = lineParam < bestLineParam;
            else
                better = dist < best;
            if (better) {
                found = true;
                best = dist;
                bestLineParam = lineParam;
                edgeToTriangleParameters(edge, edgeParam, s, t);
            }
        }
        u = bestLineParam;
        return best;
    }

    MgcVector3 w = origin - tri[0];
    double inv = 1.0 / dn;
    // Cramer's rule for w + u*direction = s*e0 + t*e1, with dn as the determinant.
    double cu = -w.Dot(n) * inv;
    double cs = w.Dot(e1.Cross(direction)) * inv;
    double ct = w.Dot(direction.Cross(e0)) * inv;
    u = cu;

    auto tryEdge = [&](int edge) {
        MgcVector3 from, to;
        edgeEnds(tri, edge, from, to);
        double lineParam, edgeParam;
        double dist = distanceSq_line2seg(origin, direction, from, to, lineParam, edgeParam);
        // The edge's own lineParam is dropped here, so u keeps the value of the plane crossing.
        if (!found || dist < best) {
            found = true;
            best = dist;
            edgeToTriangleParameters(edge, edgeParam, s, t);
        }
    };

    // Only edges whose constraint the crossing violates can hold the closest point: (-0.2, 0.5)
    // needs e02 alone, (-1, -1) needs e02 and e01.
    if (cs + ct <= 1.0) {
        if (cs < 0.0) {
            tryEdge(1);
            if (ct < 0.0)
                tryEdge(0);
        } else if (ct < 0.0) {
            tryEdge(0);
        }
    } else {
        if (cs < 0.0) {
            tryEdge(1);
            tryEdge(2);
        } else if (ct < 0.0) {
            tryEdge(0);
            tryEdge(2);
        } else {
            tryEdge(2);
        }
    }

    if (!found) {
        s = cs;
        t = ct;
        return 0.0;
    }
    return best;
}

bool rayLineParameters(const MgcVector3& p, const MgcVector3& d, const MgcVector3& a, const MgcVector3& b, double& u,
                       double& w)
{
    MgcVector3 e = b - a;
    e.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    MgcVector3 diff = p - a;
    double a00 = d.Dot(d);
    double a01 = -d.Dot(e);
    double a11 = e.Dot(e);
    double b0 = diff.Dot(d);
    double b1 = -diff.Dot(e);
    double det = std::fabs(a00 * a11 - a01 * a01);
    // The exact zero test catches a zero d, for which the scaled tolerance is 0 as well.
    if (det == 0.0 || det < zyk::kTolerance * a00 * a11)
        return false;
    u = (a01 * b1 - a11 * b0) / det;
    // u has already been written at this point, while w is left untouched.
    if (u < 0.0)
        return false;
    w = (a01 * b0 - a00 * b1) / det;
    return true;
}

double centroidNearestVertexDistance(const MgcVector3 tri[3], MgcVector3& centroid, double& distance)
{
    centroid = (tri[0] + tri[1] + tri[2]) * 0.3333333333333333;
    double best = (centroid - tri[0]).Length();
    for (int i = 1; i < 3; ++i) {
        double d = (centroid - tri[i]).Length();
        if (d < best)
            best = d;
    }
    distance = best;
    return best;
}
