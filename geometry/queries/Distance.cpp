/*
 * Computes squared distances and nearest points between points, segments, triangles, polygons and
 * meshes, each level built on the ones below. The point-triangle and segment-segment queries
 * minimise a quadratic in two parameters; the segment-triangle query combines them, and the
 * triangle-triangle query runs six of those. Polygons are split into triangle fans, and the mesh
 * query compares pairs of faces. The lower levels return parameters, which the upper ones turn
 * into points. A polygon or mesh query with nothing to compare returns NO_PAIR_DISTANCE_SQ and
 * leaves its output points untouched.
 */
#include "geometry/queries/Distance.h"

#include <cmath>

#include "geometry/math/Constants.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/DistanceTerms.h"

using Mgc::MgcVector3;

namespace {

using namespace distance_terms;

// Nearest point of a triangle whose edges are collinear (zero area): the
// nearest of its three edges, first edge kept on ties.
double pointToFlatTriangle(const MgcVector3& p, const MgcVector3 tri[3], double& s, double& t)
{
    double best = NO_PAIR_DISTANCE_SQ;
    bool found = false;
    // The found flag accepts the first edge whatever its distance, so s and t are set on every
    // path.
    for (int edge = 0; edge < 3; ++edge) {
        MgcVector3 from, to;
        edgeEnds(tri, edge, from, to);
        MgcVector3 direction = to - from;
        MgcVector3 diff = from - p;
        // |diff + l*direction|^2 is least at l = -diff.direction / |direction|^2, the foot of the
        // perpendicular from p on the edge's line.
        double l = clampedRatio(-diff.Dot(direction), direction.SquaredLength());
        double d = (diff + direction * l).SquaredLength();
        if (!found || d < best) {
            found = true;
            best = d;
            edgeToTriangleParameters(edge, l, s, t);
        }
    }
    return best;
}

}  // namespace

// Region classification of the minimum of the quadratic over the triangle
// (Eberly, "Distance Between Point and Triangle in 3D").
double distanceSq_pnt2tri(const MgcVector3& p, const MgcVector3 tri[3], double& s, double& t)
{
    // With d = V0 - p, the squared distance from p to V0 + s*e0 + t*e1 is a*s^2 + 2*b*s*t + c*t^2
    // + 2*g0*s + 2*g1*t + f. The branches below find its minimum under s >= 0, t >= 0 and s + t <=
    // 1.
    MgcVector3 d = tri[0] - p;
    MgcVector3 e0 = tri[1] - tri[0];
    MgcVector3 e1 = tri[2] - tri[0];
    double a = e0.Dot(e0);
    double b = e0.Dot(e1);
    double c = e1.Dot(e1);
    double g0 = d.Dot(e0);
    double g1 = d.Dot(e1);
    double f = d.Dot(d);
    // The squared area of the parallelogram on e0 and e1; fabs absorbs a slightly negative result
    // of rounding. The zero test also covers the later divisions by a, c and m, because an edge of
    // zero length makes det zero too.
    double det = std::fabs(a * c - b * b);
    if (det == 0.0)
        return pointToFlatTriangle(p, tri, s, t);

    // S and T are the parameters of the unconstrained minimum multiplied by det, so signs and the
    // comparison with det find its region without a division.
    double S = b * g1 - c * g0;
    double T = b * g0 - a * g1;

    if (S + T <= det) {
        if (S < 0.0) {
            if (T < 0.0 && g0 < 0.0) {  // region 4, towards edge t = 0
                // Beyond corner V0 the minimum may lie on either edge that meets there. g0 is half
                // the slope along e0 at V0: when it is negative the distance falls along edge t =
                // 0, otherwise edge s = 0 is searched.
                t = 0.0;
                s = (-g0 >= a) ? 1.0 : -g0 / a;
            } else {  // region 3, or region 4 towards edge s = 0
                s = 0.0;
                if (g1 >= 0.0)
                    t = 0.0;
                else if (-g1 >= c)
                    t = 1.0;
                else
                    t = -g1 / c;
            }
        } else if (T < 0.0) {  // region 5
            t = 0.0;
            if (g0 >= 0.0)
                s = 0.0;
            else if (-g0 >= a)
                s = 1.0;
            else
                s = -g0 / a;
        } else {  // inside
            double inv = 1.0 / det;
            s = S * inv;
            t = T * inv;
        }
    } else {
        if (S < 0.0) {  // region 2
            // Half slopes at corner V2 (s = 0, t = 1): k0 in s, k1 in t. When k1 > k0 the distance
            // falls on moving from V2 towards V1, so the minimum is on edge s + t = 1; otherwise
            // it is on edge s = 0.
            double k0 = b + g0;
            double k1 = c + g1;
            if (k1 > k0) {
                double n = k1 - k0;
                // The squared length of edge V1-V2; n / m is then the position along it, measured
                // from V2.
                double m = a - 2.0 * b + c;
                if (n >= m) {
                    s = 1.0;
                    t = 0.0;
                } else {
                    s = n / m;
                    t = 1.0 - s;
                }
            } else {
                s = 0.0;
                if (k1 <= 0.0)
                    t = 1.0;
                else if (g1 >= 0.0)
                    t = 0.0;
                else
                    t = -g1 / c;
            }
        } else if (T < 0.0) {  // region 6
            // Region 2 with s and t exchanged: the half slopes are taken at corner V1 (s = 1, t =
            // 0), and n / m runs from V1 towards V2.
            double k0 = b + g1;
            double k1 = a + g0;
            if (k1 > k0) {
                double n = k1 - k0;
                double m = a - 2.0 * b + c;
                if (n >= m) {
                    t = 1.0;
                    s = 0.0;
                } else {
                    t = n / m;
                    s = 1.0 - t;
                }
            } else {
                t = 0.0;
                if (k1 <= 0.0)
                    s = 1.0;
                else if (g0 >= 0.0)
                    s = 0.0;
                else
                    s = -g0 / a;
            }
        } else {  // region 1
            // For the triangle (0,0,0), (1,0,0), (0,1,0) and p = (1,1,2), S = T = 1 and det = 1,
            // which leads here. Then n = 1 and m = 2 give s = t = 0.5, and the squared distance is
            // 4.5.
            double n = c + g1 - b - g0;
            if (n <= 0.0) {
                s = 0.0;
                t = 1.0;
            } else {
                double m = a - 2.0 * b + c;
                if (n >= m) {
                    s = 1.0;
                    t = 0.0;
                } else {
                    s = n / m;
                    t = 1.0 - s;
                }
            }
        }
    }
    return quadraticAt(a, b, c, g0, g1, f, s, t);
}

// Minimum of the quadratic over the unit square of parameters by the region
// of the unconstrained minimum (Eberly, "Distance Between Two Line Segments
// in 3D"). Every tolerance is relative to the segments' own lengths, so short
// segments are measured as accurately as long ones: the parallel test is
// det <= eps*|D0|^2*|D1|^2 and the region boundaries are parameter
// tolerances of eps.
double distanceSq_seg2seg(const MgcVector3& p0, const MgcVector3& p1, const MgcVector3& q0, const MgcVector3& q1,
                          double& s, double& t)
{
    // The squared distance between p0 + s*d0 and q0 + t*d1 is a00*s^2 + 2*a01*s*t + a11*t^2 +
    // 2*b0*s + 2*b1*t + c. The minus signs in a01 and b1 come from subtracting the second point,
    // and the branches below depend on them.
    MgcVector3 d0 = p1 - p0;
    MgcVector3 d1 = q1 - q0;
    MgcVector3 diff = p0 - q0;
    double a00 = d0.Dot(d0);
    double a01 = -d0.Dot(d1);
    double a11 = d1.Dot(d1);
    double b0 = diff.Dot(d0);
    double b1 = -diff.Dot(d1);
    double c = diff.Dot(diff);
    double det = std::fabs(a00 * a11 - a01 * a01);

    // This must come before the general case, which divides by a00 and a11.
    if (a00 == 0.0 || a11 == 0.0) {
        // A segment that is a point: the nearest point of the other segment.
        if (a00 == 0.0) {
            s = 0.0;
            t = clampedRatio(-b1, a11);
        } else {
            t = 0.0;
            s = clampedRatio(-b0, a00);
        }
        return quadraticAt(a00, a01, a11, b0, b1, c, s, t);
    }

    double eps0 = zyk::kTolerance * a00;  // b0-type quantities against a00
    double eps1 = zyk::kTolerance * a11;  // b1-type quantities against a11

    // Rule G: s = 0, nearest t for p0.
    auto ruleG = [&]() {
        s = 0.0;
        if (b1 > -eps1)
            t = 0.0;
        else if (-b1 > a11)
            t = 1.0;
        else
            t = -b1 / a11;
    };
    // Rule H: s = 1, nearest t for p1.
    auto ruleH = [&]() {
        s = 1.0;
        double k = a01 + b1;
        if (k > -eps1)
            t = 0.0;
        else if (-k > a11)
            t = 1.0;
        else
            t = -k / a11;
    };

    if (det > zyk::kTolerance * a00 * a11) {
        // S and T are the parameters multiplied by det, so comparing them with epsS amounts to a
        // tolerance of kTolerance on s and t themselves.
        double epsS = zyk::kTolerance * det;
        double S = a01 * b1 - a11 * b0;
        double T = a01 * b0 - a00 * b1;
        // S and T each fall below, within or above the range 0 to det, which gives nine regions.
        // Beside the square one parameter is fixed at its bound and the other is solved for;
        // beyond a corner, the slope at that corner decides which of the two sides to search.
        if (S <= -epsS) {  // low S
            if (T >= det) {
                // Half the slope in s at corner (0, 1). When it is negative the distance falls
                // along side t = 1, so the minimum is there; otherwise it is on side s = 0.
                double k = a01 + b0;
                if (k < 0.0) {
                    t = 1.0;
                    s = (-k > a00) ? 1.0 : -k / a00;
                } else {
                    ruleG();
                }
            } else if (T <= -epsS) {
                if (b0 < eps0) {
                    t = 0.0;
                    s = (-b0 > a00) ? 1.0 : -b0 / a00;
                } else {
                    ruleG();
                }
            } else {
                s = 0.0;
                if (b1 > 0.0)
                    t = 0.0;
                else if (-b1 > a11)
                    t = 1.0;
                else
                    t = -b1 / a11;
            }
        } else if (S >= det) {  // high S
            if (T >= det) {
                // At corner (1, 1) half the slope in s is a00 + k. When that is positive, going
                // back along side t = 1 shortens the distance; otherwise side s = 1 holds the
                // minimum.
                double k = a01 + b0;
                if (-k < a00) {
                    t = 1.0;
                    s = (k > -eps0) ? 0.0 : -k / a00;
                } else {
                    ruleH();
                }
            } else if (T <= -epsS) {
                if (-b0 < a00) {
                    t = 0.0;
                    s = (b0 > -eps0) ? 0.0 : -b0 / a00;
                } else {
                    ruleH();
                }
            } else {
                ruleH();
            }
        } else {  // middle S
            if (T >= det) {
                t = 1.0;
                double k = a01 + b0;
                if (k > -eps0)
                    s = 0.0;
                else if (-k > a00)
                    s = 1.0;
                else
                    s = -k / a00;
            } else if (T < -epsS) {
                t = 0.0;
                if (b0 > -eps0)
                    s = 0.0;
                else if (-b0 < a00)
                    s = -b0 / a00;
                else
                    s = 1.0;
            } else {
                // The minimum is inside the square. Segments (0,0,0)-(2,0,0) and (1,-1,3)-(1,1,3)
                // give S = T = 8 and det = 16, so s = t = 0.5 and the squared distance is 9.
                double inv = 1.0 / det;
                s = S * inv;
                t = T * inv;
            }
        }
    } else if (a01 > -zyk::kTolerance * std::sqrt(a00 * a11)) {
        // Parallel, directions opposed.
        if (b0 > -eps0) {
            // p0 is level with q0 or ahead of it along d0, while the second segment runs back from
            // q0, so the two start points are nearest. Where parallel segments overlap many pairs
            // are equally near; each branch settles on one that includes an end point.
            s = 0.0;
            t = 0.0;
        } else if (a00 > -b0) {
            s = -b0 / a00;
            t = 0.0;
        } else {
            s = 1.0;
            // q0 lies at or beyond p1, and t moves back from it until level with p1. For
            // (0,0,0)-(4,0,0) and (6,1,0)-(3,1,0), a00 = 16, a01 = 12 and b0 = -24, so k = -8 and
            // t = 2/3, the point (4,1,0).
            double k = a00 + b0;
            t = (-k > a01) ? 1.0 : -k / a01;
        }
    } else {
        // Parallel, directions alike.
        if (-b0 > a00) {
            s = 1.0;
            t = 0.0;
        } else if (b0 < -eps0) {
            s = -b0 / a00;
            t = 0.0;
        } else {
            // p0 is level with q0 or ahead of it, so t advances along the second segment until it
            // is level with p0, or stops at q1.
            s = 0.0;
            t = (b0 > -a01) ? 1.0 : -b0 / a01;
        }
    }
    return quadraticAt(a00, a01, a11, b0, b1, c, s, t);
}

// Solves for the point where the segment's line crosses the triangle's plane, then searches just
// the bounds which that point violates. The normal passed in is ignored: Cramer's rule needs the
// unscaled e0 x e1, computed here.
double distanceSq_seg2tri(const MgcVector3& p0, const MgcVector3& p1, const MgcVector3 tri[3],
                          const MgcVector3& /*normal*/, double& u, double& s, double& t)
{
    MgcVector3 d = p1 - p0;
    MgcVector3 e0 = tri[1] - tri[0];
    MgcVector3 e1 = tri[2] - tri[0];
    MgcVector3 n = e0.Cross(e1);
    // dn is |d|*|n| times the sine of the angle between segment and plane. The test below compares
    // squares, so its limit is on that angle and does not depend on the size of the shapes.
    double dn = d.Dot(n);

    bool found = false;
    double best = NO_PAIR_DISTANCE_SQ;
    // Both helpers replace the best pair only on a strictly smaller distance, so the candidate
    // tried first wins a tie.
    auto tryEdge = [&](int edge) {
        MgcVector3 from, to;
        edgeEnds(tri, edge, from, to);
        double segmentParam, edgeParam;
        double dist = distanceSq_seg2seg(p0, p1, from, to, segmentParam, edgeParam);
        if (!found || dist < best) {
            found = true;
            best = dist;
            u = segmentParam;
            edgeToTriangleParameters(edge, edgeParam, s, t);
        }
    };
    auto tryEnd = [&](const MgcVector3& point, double endParam) {
        double ps, pt;
        double dist = distanceSq_pnt2tri(point, tri, ps, pt);
        if (!found || dist < best) {
            found = true;
            best = dist;
            u = endParam;
            s = ps;
            t = pt;
        }
    };

    // A zero-length segment or a zero-area triangle has no crossing to
    // solve for and is handled as parallel.
    if (dn * dn <= zyk::kTolerance * d.SquaredLength() * n.SquaredLength()) {
        // Without a usable crossing point, a nearest pair still has its triangle point on an edge
        // or its segment point at an end, so these five candidates suffice.
        tryEdge(0);
        tryEdge(1);
        tryEdge(2);
        tryEnd(p0, 0.0);
        tryEnd(p1, 1.0);
        return best;
    }

    // p0 + u*d = V0 + s*e0 + t*e1, by Cramer's rule.
    MgcVector3 w = p0 - tri[0];
    double inv = 1.0 / dn;
    // For the segment (0.25,0.25,1)-(0.25,0.25,-1) and the triangle (0,0,0), (1,0,0), (0,1,0), dn
    // = -2, which gives cu = 0.5 and cs = ct = 0.25.
    double cu = -w.Dot(n) * inv;
    double cs = w.Dot(e1.Cross(d)) * inv;
    double ct = w.Dot(d.Cross(e0)) * inv;

    // The squared distance is convex in u, s and t and is zero at the crossing, so the constrained
    // minimum lies on a bound that the crossing violates. Edge 0 is the bound t = 0, edge 1 is s =
    // 0 and edge 2 is s + t = 1; with two violated, both are tried.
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
    // The same argument for u: when the crossing lies past an end of the segment, that end is a
    // candidate. It is tried in addition to the edges, since both kinds of bound can be violated
    // at once.
    if (cu < 0.0)
        tryEnd(p0, 0.0);
    else if (cu > 1.0)
        tryEnd(p1, 1.0);

    // No candidate was tried, so the crossing violates no bound and is itself the common point.
    if (!found) {
        // The segment pierces the triangle.
        u = cu;
        s = cs;
        t = ct;
        return 0.0;
    }
    return best;
}

// Turns the parameters of distanceSq_seg2tri into the two nearest points. A pair is set for each
// input, because that query assigns u, s and t on every path.
double distanceSq_seg2triPoints(const MgcVector3& p0, const MgcVector3& p1, const MgcVector3 tri[3],
                                const MgcVector3& normal, MgcVector3& onSegment, MgcVector3& onTriangle)
{
    double u, s, t;
    double dist = distanceSq_seg2tri(p0, p1, tri, normal, u, s, t);
    onSegment = p0 + (p1 - p0) * u;
    onTriangle = tri[0] + (tri[1] - tri[0]) * s + (tri[2] - tri[0]) * t;
    return dist;
}

double distanceSq_seg2poly(const MgcVector3& p0, const MgcVector3& p1, const MgcVector3* polygon, unsigned count,
                           const MgcVector3& normal, MgcVector3& onSegment, MgcVector3& onPolygon)
{
    double best = NO_PAIR_DISTANCE_SQ;
    // Fan about vertex 0: four vertices give triangles (0,1,2) and (0,2,3), which cover the
    // polygon if it is convex. Writing i + 2 < count rather than i < count - 2 keeps the unsigned
    // arithmetic from wrapping for fewer than two vertices.
    for (unsigned i = 0; i + 2 < count; ++i) {
        MgcVector3 tri[3] = {polygon[0], polygon[i + 1], polygon[i + 2]};
        MgcVector3 a, b;
        double dist = distanceSq_seg2triPoints(p0, p1, tri, normal, a, b);
        if (dist < best) {
            best = dist;
            onSegment = a;
            onPolygon = b;
        }
    }
    return best;
}

// Tests the three edges of each triangle against the other triangle. That is enough: apart
// triangles have a nearest pair with a point on an edge of one of them, and where triangles
// intersect, an edge of one meets the other.
double distanceSq_tri2triParams(const MgcVector3 triA[3], const MgcVector3& normalA, const MgcVector3 triB[3],
                                const MgcVector3& normalB, double& sA, double& tA, double& sB, double& tB)
{
    double best = 0.0;
    bool found = false;
    double u, s, t;
    auto take = [&](double dist, double newSA, double newTA, double newSB, double newTB) {
        if (!found || dist < best) {
            found = true;
            best = dist;
            sA = newSA;
            tA = newTA;
            sB = newSB;
            tB = newTB;
        }
    };

    double dist = distanceSq_seg2tri(triA[0], triA[1], triB, normalB, u, s, t);
    take(dist, u, 0.0, s, t);
    dist = distanceSq_seg2tri(triA[0], triA[2], triB, normalB, u, s, t);
    take(dist, 0.0, u, s, t);
    dist = distanceSq_seg2tri(triA[1], triA[2], triB, normalB, u, s, t);
    // Edge V1-V2 is V1 + u*(V2 - V1), which in the triangle's own parameters is s = 1 - u, t = u.
    // The edges from V0 keep u as one parameter and zero as the other.
    take(dist, 1.0 - u, u, s, t);
    dist = distanceSq_seg2tri(triB[0], triB[1], triA, normalA, u, s, t);
    take(dist, s, t, u, 0.0);
    dist = distanceSq_seg2tri(triB[0], triB[2], triA, normalA, u, s, t);
    take(dist, s, t, 0.0, u);
    dist = distanceSq_seg2tri(triB[1], triB[2], triA, normalA, u, s, t);
    take(dist, s, t, 1.0 - u, u);
    return best;
}

double distanceSq_tri2tri(const MgcVector3* triA, const MgcVector3& normalA, const MgcVector3* triB,
                          const MgcVector3& normalB, MgcVector3& pointA, MgcVector3& pointB)
{
    double sA, tA, sB, tB;
    double dist = distanceSq_tri2triParams(triA, normalA, triB, normalB, sA, tA, sB, tB);
    pointA = triA[0] + (triA[1] - triA[0]) * sA + (triA[2] - triA[0]) * tA;
    pointB = triB[0] + (triB[1] - triB[0]) * sB + (triB[2] - triB[0]) * tB;
    return dist;
}

// Compares each pair of triangles from the two fans. If either polygon has fewer than three
// vertices no pair exists, and pointA and pointB are left as they were.
double distanceSq_poly2poly(const MgcVector3* polyA, unsigned countA, const MgcVector3& normalA,
                            const MgcVector3* polyB, int countB, const MgcVector3& normalB, MgcVector3& pointA,
                            MgcVector3& pointB)
{
    double best = NO_PAIR_DISTANCE_SQ;
    for (unsigned i = 0; i + 2 < countA; ++i) {
        MgcVector3 triA[3] = {polyA[0], polyA[i + 1], polyA[i + 2]};
        for (int j = 0; j + 2 < countB; ++j) {
            MgcVector3 triB[3] = {polyB[0], polyB[j + 1], polyB[j + 2]};
            MgcVector3 a, b;
            double dist = distanceSq_tri2tri(triA, normalA, triB, normalB, a, b);
            if (dist < best) {
                best = dist;
                pointA = a;
                pointB = b;
            }
        }
    }
    return best;
}

double distanceSq_mesh2mesh(const ZYKmesh& a, const ZYKmesh& b, int& faceA, int& faceB, MgcVector3& pointA,
                            MgcVector3& pointB)
{
    // These stay -1 when an array is absent or no pair of faces qualifies, so a caller can tell
    // that the points were not set.
    faceA = -1;
    faceB = -1;
    double best = NO_PAIR_DISTANCE_SQ;
    if (!a.faces || !a.worldVertices || !a.worldFaceNormals || !b.faces || !b.worldVertices || !b.worldFaceNormals)
        return best;

    // The buffers bound the vertex counts below: vertices of a face beyond kMeshFaceMaxVertices
    // take no part. polyA is filled once for each face of a and reused for all faces of b.
    MgcVector3 polyA[kMeshFaceMaxVertices];
    MgcVector3 polyB[kMeshFaceMaxVertices];
    for (std::uint32_t i = 0; i < a.numFaces; ++i) {
        const MeshFace& fa = a.faces[i];
        unsigned countA = fa.numVertices < kMeshFaceMaxVertices ? fa.numVertices : kMeshFaceMaxVertices;
        for (unsigned v = 0; v < countA; ++v)
            polyA[v] = a.worldVertices[fa.vertexIndices[v]];
        for (std::uint32_t k = 0; k < b.numFaces; ++k) {
            // Only faces not turned the same way can be nearest neighbours.
            if (!(a.worldFaceNormals[i].Dot(b.worldFaceNormals[k]) < zyk::kTolerance))
                continue;
            const MeshFace& fb = b.faces[k];
            unsigned countB = fb.numVertices < kMeshFaceMaxVertices ? fb.numVertices : kMeshFaceMaxVertices;
            for (unsigned v = 0; v < countB; ++v)
                polyB[v] = b.worldVertices[fb.vertexIndices[v]];
            MgcVector3 onA, onB;
            // Works on world vertices and world normals, so the points of the two meshes come out
            // in one common frame.
            double d = distanceSq_poly2poly(polyA, countA, a.worldFaceNormals[i], polyB, static_cast<int>(countB),
                                            b.worldFaceNormals[k], onA, onB);
            if (d < best) {
                best = d;
                pointA = onA;
                pointB = onB;
                faceA = static_cast<int>(i);
                faceB = static_cast<int>(k);
            }
        }
    }
    return best;
}
