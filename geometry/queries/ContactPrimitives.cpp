/*
 * Computes contact points, normals and signed depths for spheres, capsules and triangles, along
 * with two geometric helpers: a line against a triangle, and the point of a triangle nearest to a
 * query point. In the contact routines a negative depth means overlap and a positive one a gap.
 * Capsules are reduced to their axis segments plus a radius: two capsules become two spheres at
 * the nearest axis points, and a capsule against a triangle tries the face first and the edges
 * after it. The normal runs from the first shape to the second for spheres and capsules, but from
 * the triangle towards the capsule for triangles.
 */
#include "geometry/queries/ContactPrimitives.h"

#include <cmath>

#include "geometry/math/Constants.h"
#include "geometry/queries/Distance.h"
#include "geometry/queries/PolygonClipping.h"

using Mgc::MgcVector3;

void sphereSphereContact(const MgcVector3& c1, double r1, const MgcVector3& c2, double r2, MgcVector3& point,
                         MgcVector3& normal, double& depth)
{
    MgcVector3 d = c2 - c1;
    double penetration;
    // Example: radii 2 and 2 with centres 3 apart along x give penetration 1, depth -1, normal (1,
    // 0, 0) and a point 2 from c1, on the first sphere's surface.
    if (d.SquaredLength() > zyk::kTolerance) {
        penetration = r1 + r2 - d.Length();
    } else {
        // Nearly coincident centres give no usable direction, so the x axis stands in and the
        // larger radius serves as the penetration.
        d = MgcVector3(1.0, 0.0, 0.0);
        penetration = (r1 > r2) ? r1 : r2;
    }
    depth = -penetration;
    normal = d;
    normal.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    point = c1 + normal * r1;
}

// Always returns true, even for capsules that are apart; the caller has to read the sign of depth
// to tell contact from a gap.
bool capsuleCapsuleContact(const ZYKcapsule& A, const ZYKcapsule& B, MgcVector3& point, MgcVector3& normal,
                           double& depth)
{
    MgcVector3 halfA = A.axis * (0.5 * A.length);
    MgcVector3 halfB = B.axis * (0.5 * B.length);
    MgcVector3 A0 = A.center - halfA;
    MgcVector3 A1 = A.center + halfA;
    MgcVector3 B0 = B.center - halfB;
    MgcVector3 B1 = B.center + halfB;
    double s, t;
    // Only s and t are used: they are the positions of the nearest points along each axis, 0 at
    // the first end and 1 at the second, provided the axis vectors have unit length or not, since
    // the ends are already computed.
    distanceSq_seg2seg(A0, A1, B0, B1, s, t);
    MgcVector3 PA = A0 + (A1 - A0) * s;
    MgcVector3 PB = B0 + (B1 - B0) * t;
    sphereSphereContact(PA, A.radius, PB, B.radius, point, normal, depth);
    return true;
}

bool capsuleTriangleContact(const ZYKcapsule& capsule, const MgcVector3 tri[3], const MgcVector3& N,
                            MgcVector3 points[2], MgcVector3& normal, unsigned& count, double& depth)
{
    MgcVector3 half = capsule.axis * (0.5 * capsule.length);
    MgcVector3 A = capsule.center + half;
    MgcVector3 B = capsule.center - half;
    double r = capsule.radius;
    const MgcVector3& T0 = tri[0];

    // An axis this short is handled as a sphere around A. The depth is A's height over the
    // triangle's plane minus r, measured along N, which has to be of unit length; the triangle's
    // borders play no part here.
    if ((B - A).SquaredLength() < zyk::kTolerance) {
        count = 1;
        points[0] = A - N * r;
        depth = (points[0] - T0).Dot(N);
        normal = N;
        return true;
    }

    // Face case: the stretch of the axis over the triangle.
    MgcVector3 over[2];
    const unsigned three = 3;
    int found = intersectCoplanarTriangles(A, B, tri, &three, N, over);
    if (found > 0) {
        count = 1;
        points[0] = over[0];
        double height = (over[0] - T0).Dot(N);
        // With two points, the lower one along N touches first. Heights 0.3 and 0.1 with r = 0.5
        // give one point and depth -0.4; equal heights of 0.3 mean the capsule lies flat, so both
        // points are kept and depth is -0.2.
        if (found > 1) {
            double h1 = (over[1] - T0).Dot(N);
            if (std::fabs(h1 - height) < zyk::kTolerance) {
                count = 2;
                points[1] = over[1];
                height = h1;
            } else if (height > h1) {
                points[0] = over[1];
                height = h1;
            }
        }
        normal = N;
        depth = height - r;
        // Moves the points from the axis down to the capsule's surface. This comes last because
        // the heights above are measured on the axis.
        for (unsigned i = 0; i < count; ++i)
            points[i] = points[i] - N * r;
        return true;
    }

    // Edge case: the nearest triangle edge, the earlier edge on ties.
    const MgcVector3 edgeFrom[3] = {tri[0], tri[1], tri[2]};
    // Edge k runs from tri[k] to the next corner, with the last edge closing back to tri[0], so
    // s[k] and t[k] belong to the same edge as dist[k].
    const MgcVector3 edgeTo[3] = {tri[1], tri[2], tri[0]};
    double dist[3], s[3], t[3];
    for (int k = 0; k < 3; ++k)
        dist[k] = distanceSq_seg2seg(A, B, edgeFrom[k], edgeTo[k], s[k], t[k]);
    int edge;
    if (dist[0] <= dist[1] && dist[0] <= dist[2])
        edge = 0;
    else if (dist[1] <= dist[2])
        edge = 1;
    else
        edge = 2;

    MgcVector3 S = A + (B - A) * s[edge];
    MgcVector3 E = edgeFrom[edge] + (edgeTo[edge] - edgeFrom[edge]) * t[edge];
    normal = S - E;
    // Unitize returns the length it divided by, and 0 when the vector is too short to give a
    // direction.
    double gap = normal.Unitize(MgcVector3::UNITIZE_TOLERANCE);
    if (gap == 0.0) {
        // The axis touches the edge: no direction between them, take the face's.
        normal = N;
        // The small true distance is measured again, since the 0 above only signals that no
        // direction was found.
        gap = (S - E).Length();
    }
    depth = gap - r;
    points[0] = S - normal * r;
    count = 1;
    return true;
}

bool lineTriangleIntersection(const MgcVector3& P, const MgcVector3& D, const MgcVector3 tri[3], MgcVector3& X)
{
    double u, s, t;
    double distSq = distanceSq_line2tri(P, D, tri, u, s, t);
    // The squared distance is compared, so a line passing very close to the triangle counts as a
    // hit. X is then the point on the line, not the one on the triangle; on a miss it is set to P.
    if (distSq <= zyk::kTolerance) {
        X = P + D * u;
        return true;
    }
    X = P;
    return false;
}

// Finds the weights of P[0], P[1] and P[2] whose weighted sum is the triangle's nearest point to
// Q. Working relative to Q turns the question into the point nearest the origin, tested by region:
// corners, then edges, then the interior.
bool closestPointOnSimplex(const MgcVector3* P, const MgcVector3& Q, double weights[4])
{
    const MgcVector3 y[3] = {P[0] - Q, P[1] - Q, P[2] - Q};
    weights[0] = weights[1] = weights[2] = 0.0;

    // Vertex regions.
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        int k = (i + 2) % 3;
        // Corner i is nearest when moving from it towards either other corner brings no gain. Q
        // lying exactly on the corner passes too, as both products are 0.
        if (y[i].Dot(y[i] - y[j]) <= 0.0 && y[i].Dot(y[i] - y[k]) <= 0.0) {
            weights[i] = 1.0;
            return true;
        }
    }

    // Edge regions (0,1), (0,2), (1,2): the determinants of the two members
    // and the extension determinant of the third vertex.
    static const int EDGES[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    double Di[3], Dj[3], Dk[3];
    for (int e = 0; e < 3; ++e) {
        int i = EDGES[e][0], j = EDGES[e][1], k = EDGES[e][2];
        // Di and Dj are the unscaled weights of i and j, and their sum is the squared edge length.
        // Dk has the sign of the gain from adding the third corner: at or below 0, the edge alone
        // holds the nearest point.
        Di[e] = y[j].Dot(y[j] - y[i]);
        Dj[e] = y[i].Dot(y[i] - y[j]);
        Dk[e] = y[j].Dot(y[i] - y[k]) * Dj[e] + y[i].Dot(y[i] - y[k]) * Di[e];
    }
    for (int e = 0; e < 3; ++e) {
        double sum = Di[e] + Dj[e];
        // Example: corners (0,0,0), (2,0,0), (0,2,0) and Q = (1,-1,0) give Di = Dj = 2 and Dk = -8
        // for edge (0,1), so both weights are 0.5 and the nearest point is (1,0,0).
        if (sum > 0.0 && Di[e] > 0.0 && Dj[e] > 0.0 && Dk[e] <= 0.0) {
            weights[EDGES[e][0]] = Di[e] / sum;
            weights[EDGES[e][1]] = Dj[e] / sum;
            return true;
        }
    }

    // Face: D0 from edge (1,2), D1 from edge (0,2), D2 from edge (0,1).
    const double F[3] = {Dk[2], Dk[1], Dk[0]};
    double faceSum = F[0] + F[1] + F[2];
    if (faceSum > 0.0 && F[0] > 0.0 && F[1] > 0.0 && F[2] > 0.0) {
        for (int i = 0; i < 3; ++i)
            weights[i] = F[i] / faceSum;
        return true;
    }

    // Fallback when rounding let every region test fail: of the subsets
    // whose determinants are all positive, the one with the nearest point.
    double best = NO_PAIR_DISTANCE_SQ;
    double chosen[3] = {0.0, 0.0, 0.0};
    bool found = false;
    auto consider = [&](double distSq, double w0, double w1, double w2) {
        // Rounding can push a tiny squared distance below zero, hence the absolute value. The
        // strict comparison keeps the earlier candidate on ties, and a NaN never wins.
        double d = std::fabs(distSq);
        if (d < best) {
            best = d;
            chosen[0] = w0;
            chosen[1] = w1;
            chosen[2] = w2;
            found = true;
        }
    };
    for (int i = 0; i < 3; ++i)
        consider(y[i].Dot(y[i]), i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0);
    for (int e = 0; e < 3; ++e) {
        double sum = Di[e] + Dj[e];
        if (!(sum > 0.0 && Di[e] > 0.0 && Dj[e] > 0.0))
            continue;
        int i = EDGES[e][0], j = EDGES[e][1];
        // At the nearest point v of the edge's line, y[i].v equals |v| squared, so one dot product
        // per corner gives the distance without building v.
        double distSq = (y[i].Dot(y[i]) * Di[e] + y[j].Dot(y[i]) * Dj[e]) / sum;
        double w[3] = {0.0, 0.0, 0.0};
        w[i] = Di[e] / sum;
        w[j] = Dj[e] / sum;
        consider(distSq, w[0], w[1], w[2]);
    }
    if (faceSum > 0.0 && F[0] > 0.0 && F[1] > 0.0 && F[2] > 0.0) {
        double distSq = (y[0].Dot(y[0]) * F[0] + y[1].Dot(y[0]) * F[1] + y[2].Dot(y[0]) * F[2]) / faceSum;
        consider(distSq, F[0] / faceSum, F[1] / faceSum, F[2] / faceSum);
    }
    // Reached without a candidate only when no distance beat the starting limit, for example with
    // NaN input; the first three weights are then still 0.
    if (!found)
        return false;
    weights[0] = chosen[0];
    weights[1] = chosen[1];
    weights[2] = chosen[2];
    weights[3] = 0.0;
    return true;
}
