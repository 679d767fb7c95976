#include "geometry/convex/ConvexContact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "geometry/convex/Pk_jump.h"
#include "geometry/convex/ScratchList.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/queries/Overlap.h"
#include "support/ConvexShapes.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

support::HullContacts collideCapsule(const support::PlacedHull& a, const ZYKcapsule& cap)
{
    Pk_jump q;
    support::HullContacts c;
    c.hit = q.collideMeshCapsule(&a.bv, &cap, c.record, c.points, c.normals, c.count, c.depths, c.featureA);
    return c;
}

bool finite(const MgcVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool hasPoint(const support::HullContacts& c, double x, double z)
{
    for (unsigned k = 0; k < c.count; ++k)
        if (std::fabs(c.points[k].x - x) < 1e-6 && std::fabs(c.points[k].z - z) < 1e-6)
            return true;
    return false;
}

}  // namespace

// The upper cube (first shape) rests 0.01 into the lower one, offset by half
// a side: the contact is the overlap rectangle on the upper cube's bottom.
TEST(ConvexContact, CubeOnCubeGivesTheOverlapRectangle)
{
    support::PlacedHull lower(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    support::PlacedHull upper(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0.5, 0.99, 0));
    const support::HullContacts c = support::collideHulls(upper, lower);
    ASSERT_TRUE(c.hit);
    ASSERT_EQ(c.count, 4u);
    EXPECT_NEAR(c.normals[0].x, 0.0, 1e-9);
    EXPECT_NEAR(c.normals[0].y, 1.0, 1e-9);
    EXPECT_NEAR(c.normals[0].z, 0.0, 1e-9);
    EXPECT_NEAR(c.depths[0], -0.01, 1e-5);
    EXPECT_TRUE(hasPoint(c, 0.0, -0.5));
    EXPECT_TRUE(hasPoint(c, 0.5, -0.5));
    EXPECT_TRUE(hasPoint(c, 0.5, 0.5));
    EXPECT_TRUE(hasPoint(c, 0.0, 0.5));
    for (unsigned k = 0; k < c.count; ++k)
        EXPECT_NEAR(c.points[k].y, 0.49, 1e-9);  // on the upper cube
    // The record keeps a direction from the first shape towards the second.
    EXPECT_LT(c.record.direction.y, -0.99);
}

// Equal upright cubes, the first resting on the second: touching, apart by
// less than the tolerance, or overlapping a little; aligned or offset by half
// a side. The narrow phase hands a touching pair over with the direction its
// overlap search stopped on (straight down here). Whether the faces'
// Minkowski difference puts the origin just outside or just inside, the
// contact is the overlap rectangle of the two faces, at the gap's depth.
TEST(ConvexContact, CubeRestingOnACubeWithinTheToleranceGivesTheOverlapRectangle)
{
    for (double side : {0.05, 0.1, 1.0}) {
        for (double gap : {0.0, 1e-16, 1e-9, 1e-6, -1e-9, -1e-6}) {
            for (double offset : {0.0, 0.5 * side}) {
                const double h = 0.5 * side;
                support::PlacedHull lower(support::boxPoints(h, h, h), support::identity(), MgcVector3(0, h, 0));
                support::PlacedHull upper(support::boxPoints(h, h, h), support::identity(),
                                          MgcVector3(offset, 3.0 * h + gap, 0));
                Pk_jump q;
                support::HullContacts c;
                c.record.direction = MgcVector3(0, -1, 0);
                c.hit = q.collideMeshMesh(&upper.bv, &lower.bv, c.record, c.points, c.normals, c.count, c.depths,
                                          c.featureA, c.featureB);
                SCOPED_TRACE(testing::Message() << "side " << side << " gap " << gap << " offset " << offset);
                ASSERT_TRUE(c.hit);
                ASSERT_EQ(c.count, 4u);
                EXPECT_NEAR(c.normals[0].y, 1.0, 1e-9);
                EXPECT_NEAR(c.depths[0], gap, 1e-12);
                EXPECT_TRUE(hasPoint(c, offset - h, -h));
                EXPECT_TRUE(hasPoint(c, offset - h, h));
                EXPECT_TRUE(hasPoint(c, std::min(h, offset + h), -h));
                EXPECT_TRUE(hasPoint(c, std::min(h, offset + h), h));
                for (unsigned k = 0; k < c.count; ++k)
                    EXPECT_NEAR(c.points[k].y, 2.0 * h + gap, 1e-12);  // on the upper cube
            }
        }
    }
}

// Box pairs, each box turned and placed so that the pair overlaps, nearly
// touches or stands apart: the overlap search and the contact query answer
// the same, to the bit, whether they read the boxes' descriptions (of their
// present vertices) in place of the vertices or not, from a fresh record
// and from the one a first query left.
TEST(ConvexContact, BoxPairQueriesReadingDescriptionsAnswerTheSame)
{
    auto sameRecord = [](const SupportRecord& x, const SupportRecord& y) {
        return std::memcmp(&x.direction, &y.direction, sizeof x.direction) == 0 &&
               std::memcmp(&x.difference, &y.difference, sizeof x.difference) == 0 && x.vertexA == y.vertexA &&
               x.vertexB == y.vertexB;
    };
    const MgcMatrix3 turns[] = {support::identity(), support::rotationAbout(MgcVector3(1, 2, 3), 0.7),
                                support::rotationAbout(MgcVector3(0, 0, 1), zyk::kPi / 4)};
    const MgcVector3 ways[] = {MgcVector3(0, 1, 0), MgcVector3(0.3, 1, -0.2), MgcVector3(1, 1, 1)};
    int overlaps = 0;
    int contacts = 0;
    for (const MgcMatrix3& turnA : turns) {
        for (const MgcMatrix3& turnB : turns) {
            for (const MgcVector3& way : ways) {
                for (double reach : {0.6, 0.95, 1.0, 1.2, 2.0}) {
                    const MgcVector3 along = Mgc::Unitized(way);
                    support::PlacedHull a(support::boxPoints(0.5, 0.4, 0.6), turnA, MgcVector3(0.1, -0.2, 0.3));
                    support::PlacedHull b(support::boxPoints(0.45, 0.5, 0.35), turnB,
                                          MgcVector3(0.1, -0.2, 0.3) + along * reach);
                    CentreLineHull describedA;
                    CentreLineHull describedB;
                    describeForCentreLine(a.mesh, describedA);
                    describeForCentreLine(b.mesh, describedB);
                    SCOPED_TRACE(testing::Message()
                                 << "reach " << reach << " way " << way.x << " " << way.y << " " << way.z);
                    Pk_jump q;
                    SupportRecord plain{};
                    SupportRecord read{};
                    for (int pass = 0; pass < 2; ++pass) {
                        const bool overlap = q.intersectMeshMesh(&a.bv, &b.bv, plain);
                        ASSERT_EQ(q.intersectMeshMesh(&a.bv, &b.bv, read, &describedA, &describedB), overlap);
                        ASSERT_TRUE(sameRecord(plain, read));
                        overlaps += overlap ? 1 : 0;
                    }
                    support::HullContacts c;
                    support::HullContacts d;
                    for (int pass = 0; pass < 2; ++pass) {
                        c.hit = q.collideMeshMesh(&a.bv, &b.bv, c.record, c.points, c.normals, c.count, c.depths,
                                                  c.featureA, c.featureB);
                        d.hit = q.collideMeshMesh(&a.bv, &b.bv, d.record, d.points, d.normals, d.count, d.depths,
                                                  d.featureA, d.featureB, &describedA, &describedB);
                        ASSERT_EQ(c.hit, d.hit);
                        ASSERT_EQ(c.count, d.count);
                        ASSERT_TRUE(sameRecord(c.record, d.record));
                        EXPECT_EQ(std::memcmp(c.points, d.points, sizeof c.points), 0);
                        EXPECT_EQ(std::memcmp(c.normals, d.normals, sizeof c.normals), 0);
                        EXPECT_EQ(std::memcmp(c.depths, d.depths, sizeof c.depths), 0);
                        EXPECT_EQ(std::memcmp(c.featureA, d.featureA, sizeof c.featureA), 0);
                        EXPECT_EQ(std::memcmp(c.featureB, d.featureB, sizeof c.featureB), 0);
                        contacts += c.hit ? 1 : 0;
                    }
                }
            }
        }
    }
    // The table holds pairs of every kind.
    EXPECT_GT(overlaps, 0);
    EXPECT_LT(overlaps, 2 * 3 * 3 * 3 * 5);
    EXPECT_GT(contacts, 0);
}

// Feature table: an edge lying on a face touches along a segment (2 points),
// a vertex pointing down touches at one point with the analytic depth.
TEST(ConvexContact, FeatureKindsGiveTheirPointCounts)
{
    support::PlacedHull ground(support::boxPoints(2.0, 0.5, 2.0), support::identity(), MgcVector3(0, -0.5, 0));
    const double depth = 0.01;

    // Cube turned 45 degrees about z: its lowest edge runs along z.
    const double edgeHalfDiagonal = 0.5 * std::sqrt(2.0);
    support::PlacedHull edgeDown(support::boxPoints(0.5, 0.5, 0.5),
                                 support::rotationAbout(MgcVector3(0, 0, 1), zyk::kPi / 4),
                                 MgcVector3(0.1, edgeHalfDiagonal - depth, 0.2));
    support::HullContacts c = support::collideHulls(edgeDown, ground);
    ASSERT_TRUE(c.hit);
    EXPECT_EQ(c.count, 2u);
    EXPECT_NEAR(c.normals[0].y, 1.0, 1e-6);
    EXPECT_NEAR(c.depths[0], -depth, 1e-6);

    // Cube standing on a corner: the body diagonal is vertical.
    const MgcVector3 diagonal(1, 1, 1);
    const MgcVector3 up(0, 1, 0);
    const double angle = std::acos(diagonal.Dot(up) / diagonal.Length());
    const double halfDiagonal = 0.5 * std::sqrt(3.0);
    support::PlacedHull vertexDown(support::boxPoints(0.5, 0.5, 0.5), support::rotationAbout(diagonal.Cross(up), angle),
                                   MgcVector3(-0.2, halfDiagonal - depth, 0.3));
    c = support::collideHulls(vertexDown, ground);
    ASSERT_TRUE(c.hit);
    EXPECT_EQ(c.count, 1u);
    EXPECT_NEAR(c.normals[0].y, 1.0, 1e-6);
    EXPECT_NEAR(c.depths[0], -depth, 1e-6);
    EXPECT_NEAR(c.points[0].x, -0.2, 1e-6);
    EXPECT_NEAR(c.points[0].z, 0.3, 1e-6);
}

// A capsule lying flat on a box touches along a line (2 points); standing on
// its end it touches at one point. Contacts lie on the box (the first shape)
// and the normal points from the capsule towards the box.
TEST(ConvexContact, CapsuleLyingOrStandingOnABox)
{
    support::PlacedHull box(support::boxPoints(1.0, 0.5, 1.0), support::identity(), MgcVector3(0, 0, 0));
    ZYKcapsule cap;
    cap.length = 1.0;
    cap.radius = 0.25;

    cap.center = MgcVector3(0.1, 0.5 + 0.25 - 0.02, 0);
    cap.axis = MgcVector3(1, 0, 0);
    support::HullContacts c = collideCapsule(box, cap);
    ASSERT_TRUE(c.hit);
    EXPECT_EQ(c.count, 2u);
    EXPECT_NEAR(c.normals[0].y, -1.0, 1e-6);
    EXPECT_NEAR(c.depths[0], -0.02, 1e-6);
    for (unsigned k = 0; k < c.count; ++k)
        EXPECT_NEAR(c.points[k].y, 0.5, 1e-6);

    cap.center = MgcVector3(0.2, 0.5 + 0.75 - 0.02, -0.1);
    cap.axis = MgcVector3(0, 1, 0);
    c = collideCapsule(box, cap);
    ASSERT_TRUE(c.hit);
    EXPECT_EQ(c.count, 1u);
    EXPECT_NEAR(c.normals[0].y, -1.0, 1e-6);
    EXPECT_NEAR(c.depths[0], -0.02, 1e-6);
    EXPECT_NEAR(c.points[0].x, 0.2, 1e-3);  // a point of the rounded end
    EXPECT_NEAR(c.points[0].z, -0.1, 1e-3);
}

TEST(ConvexContact, SphereResting)
{
    support::PlacedHull box(support::boxPoints(1.0, 0.5, 1.0), support::identity(), MgcVector3(0, 0, 0));
    Pk_jump q;
    support::HullContacts c;
    c.hit = q.collideMeshSphere(&box.bv, MgcVector3(0.3, 0.5 + 0.4 - 0.03, 0.1), 0.4, c.record, c.points, c.normals,
                                c.count, c.depths, c.featureA);
    ASSERT_TRUE(c.hit);
    EXPECT_EQ(c.count, 1u);
    EXPECT_NEAR(c.normals[0].y, -1.0, 1e-6);
    EXPECT_NEAR(c.depths[0], -0.03, 1e-6);
    EXPECT_NEAR(c.points[0].y, 0.5, 1e-6);
}

TEST(ConvexContact, SeparatedPairGivesNoOutput)
{
    support::PlacedHull a(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    support::PlacedHull b(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 1.5, 0));
    support::HullContacts c;
    c.count = 77;
    Pk_jump q;
    EXPECT_FALSE(
        q.collideMeshMesh(&a.bv, &b.bv, c.record, c.points, c.normals, c.count, c.depths, c.featureA, c.featureB));
    EXPECT_EQ(c.count, 77u);  // untouched
    EXPECT_FALSE(
        q.collideMeshMesh(nullptr, &b.bv, c.record, c.points, c.normals, c.count, c.depths, c.featureA, c.featureB));
}

// Two prisms of many sides pressed face to face: the clip polygon holds more
// corners than a pair's contact arrays, and is reduced to their capacity.
TEST(ConvexContact, FaceFaceClipIsReducedToTheCapacity)
{
    // A prism of `sides` sides with one polygon as top and one as bottom.
    auto prism = [](int sides, double phase) {
        std::vector<MgcVector3> v;
        support::FaceList faces(2);
        for (int k = 0; k < sides; ++k) {
            const double t = phase + 2.0 * zyk::kPi * k / sides;
            v.emplace_back(std::cos(t), -0.5, std::sin(t));
            v.emplace_back(std::cos(t), 0.5, std::sin(t));
        }
        for (int k = 0; k < sides; ++k) {
            faces[0].push_back(static_cast<uint32_t>(2 * k));                    // bottom
            faces[1].push_back(static_cast<uint32_t>(2 * (sides - 1 - k) + 1));  // top
            const uint32_t a = static_cast<uint32_t>(2 * k), b = static_cast<uint32_t>(2 * ((k + 1) % sides));
            faces.push_back({a, a + 1, b + 1, b});
        }
        return support::makeMesh(v, faces);
    };
    support::PlacedHull lower(prism(30, 0.0), support::identity(), MgcVector3(0, 0, 0));
    support::PlacedHull upper(prism(30, zyk::kPi / 30), support::identity(), MgcVector3(0, 0.99, 0));
    ASSERT_NEAR(lower.mesh->worldFaceNormals[1].y, 1.0, 1e-12);
    ASSERT_NEAR(lower.mesh->worldFaceNormals[2].Dot(MgcVector3(1, 0, 0.1)), 1.0, 0.1);
    const support::HullContacts c = support::collideHulls(upper, lower);
    ASSERT_TRUE(c.hit);
    // The overlap of the two 30-gons has 60 corners.
    EXPECT_EQ(c.count, kConvexContactCapacity);
    for (unsigned k = 0; k < c.count; ++k)
        EXPECT_NEAR(c.points[k].y, 0.49, 1e-9);
    EXPECT_NEAR(c.depths[0], -0.01, 1e-5);
    EXPECT_NEAR(c.normals[0].y, 1.0, 1e-6);
}

TEST(ConvexContact, PenetrationDepthOfSegments)
{
    Pk_jump q;
    EXPECT_DOUBLE_EQ(q.penetrationDepth(MgcVector3(-1, 1, 0), MgcVector3(1, 1, 0)), 1.0);
    EXPECT_DOUBLE_EQ(q.penetrationDepth(MgcVector3(2, 0, 0), MgcVector3(3, 0, 0)), 4.0);
    EXPECT_DOUBLE_EQ(q.penetrationDepth(MgcVector3(0, -3, 0), MgcVector3(0, -2, 0)), 4.0);
    // Coinciding ends: the distance of the point.
    EXPECT_DOUBLE_EQ(q.penetrationDepth(MgcVector3(0, 3, 4), MgcVector3(0, 3, 4)), 25.0);
    const int32_t tri[3] = {4, 7, 9};
    const int32_t e0[2] = {7, 4}, e2[2] = {4, 9}, none[2] = {4, 5};
    EXPECT_EQ(q.triangleEdgeIndex(e0, tri), 0);
    EXPECT_EQ(q.triangleEdgeIndex(e2, tri), 2);
    EXPECT_EQ(q.triangleEdgeIndex(none, tri), -1);
    EXPECT_TRUE(q.pointsAgainst(MgcVector3(0, 1, 0), MgcVector3(0, 0, 0), MgcVector3(0, -1, 0)));
    EXPECT_FALSE(q.pointsAgainst(MgcVector3(0, 1, 0), MgcVector3(0, 0, 0), MgcVector3(1, 0, 0)));
}

// The expansion's stop test: a candidate stops it when it rises no more than
// the tolerance above the face's plane, or when it lies within a squared
// distance of the tolerance of any polytope point, wherever that point sits
// in the list (the pairs of points measured together and the odd one left
// at the end).
TEST(ConvexContact, ExpansionStopsOnAFlatRiseOrARepeatedPoint)
{
    Pk_jump q;
    std::vector<SupportRecord> points(5);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i].difference = MgcVector3(double(i), -1.0, 0.5 * double(i));
    PolytopeFace face;
    face.points[0] = 1;
    face.points[1] = 2;
    face.points[2] = 3;
    face.normal = MgcVector3(0.0, 1.0, 0.0);
    const double rise = 2.0 * zyk::kTolerance;
    const double near = 0.5 * std::sqrt(zyk::kTolerance);  // squared: a quarter of the tolerance
    const double far = 2.0 * std::sqrt(zyk::kTolerance);
    struct Case {
        const char* what;
        MgcVector3 w;
        unsigned count;
        bool stops;
    };
    const Case cases[] = {
        {"on the face's plane", MgcVector3(7.0, -1.0, 7.0), 5, true},
        {"within the tolerance above it", MgcVector3(7.0, -1.0 + 0.5 * zyk::kTolerance, 7.0), 5, true},
        {"below it", MgcVector3(7.0, -3.0, 7.0), 5, true},
        {"above it, far from every point", MgcVector3(7.0, -1.0 + rise, 7.0), 5, false},
        {"near the first point", MgcVector3(near, -1.0 + rise, 0.0), 5, true},
        {"near the second point", MgcVector3(1.0, -1.0 + rise, 0.5 + near), 5, true},
        {"near the fourth point", MgcVector3(3.0 + near, -1.0 + rise, 1.5), 5, true},
        {"near the last, odd point", MgcVector3(4.0, -1.0 + rise, 2.0 - near), 5, true},
        {"near the last point of an even count", MgcVector3(3.0, -1.0 + rise, 1.5 + near), 4, true},
        {"near a point past the count", MgcVector3(4.0, -1.0 + rise, 2.0 - near), 4, false},
        {"just beyond a point's reach", MgcVector3(far, -1.0 + rise, 0.0), 5, false},
        {"near the only point", MgcVector3(near, -1.0 + rise, 0.0), 1, true},
        {"no point but the face's", MgcVector3(7.0, -1.0 + rise, 7.0), 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(q.expansionDoneAt(c.w, face, points.data(), c.count), c.stops) << c.what;
}

// Random overlapping hull pairs: every contact is finite, its normal unit,
// its depth within the separating-axis depth's order.
TEST(ConvexContact, RandomOverlapsGiveFiniteContacts)
{
    std::mt19937 rng(777);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int hits = 0;
    for (int trial = 0; trial < 120; ++trial) {
        support::PlacedHull a(support::randomPoints(rng, 40, 0.7),
                              support::rotationAbout(MgcVector3(u(rng), u(rng), 2.0), 3.0 * u(rng)),
                              MgcVector3(0, 0, 0));
        support::PlacedHull b(trial % 2 ? support::boxPoints(0.4, 0.3, 0.5) : support::randomPoints(rng, 30, 0.6),
                              support::rotationAbout(MgcVector3(2.0, u(rng), u(rng)), 3.0 * u(rng)),
                              MgcVector3(u(rng), u(rng), u(rng)) * 0.8);
        const double gap = support::satGap(a, b);
        const support::HullContacts c = support::collideHulls(a, b);
        if (gap > 1e-4) {
            EXPECT_FALSE(c.hit);
            continue;
        }
        if (!c.hit)
            continue;
        ++hits;
        ASSERT_LE(c.count, kConvexContactCapacity);
        EXPECT_TRUE(finite(c.normals[0]));
        EXPECT_NEAR(c.normals[0].Length(), 1.0, 1e-6);
        EXPECT_TRUE(std::isfinite(c.depths[0]));
        for (unsigned k = 0; k < c.count; ++k)
            EXPECT_TRUE(finite(c.points[k]));
    }
    EXPECT_GT(hits, 20);
}

// The quick test of a new polytope face never calls a triangle wide that the
// full degeneracy test calls degenerate, and it decides ordinary triangles
// alone. Triangles of every scale from 1e-3 to 1e4 are flattened towards
// their longest side down to heights about the threshold (1e-5 of that
// side), and sides are shortened towards the shortest side the full test
// keeps; NaN and infinite corners are left to the full test.
TEST(ConvexContact, QuickFaceTestAgreesWithTheDegeneracyTest)
{
    auto quick = [](const MgcVector3& p, const MgcVector3& q, const MgcVector3& w) {
        const MgcVector3 along = q - p;
        const MgcVector3 onwards = w - q;
        return clearlyNotDegenerate(p, w, along, onwards, along.Cross(onwards));
    };
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto point = [&](double scale) { return MgcVector3(unit(random), unit(random), unit(random)) * scale; };
    const double scales[] = {1e-3, 1e-2, 1.0, 37.0, 1e4};
    const double heights[] = {1.0, 0.1, 1e-3, 1e-4, 5e-5, 2.3e-5, 1.2e-5, 1e-5, 9e-6, 1e-6, 0.0};
    int decided = 0;
    int ordinary = 0;
    int ordinaryDecided = 0;
    for (const double scale : scales) {
        for (int n = 0; n < 400; ++n) {
            const MgcVector3 p = point(scale);
            const MgcVector3 q = point(scale);
            const MgcVector3 apex = point(scale);
            // The apex moved towards the line of p q, to a height of
            // `height` times |q - p| above it.
            const MgcVector3 side = q - p;
            const double length = side.Length();
            if (length == 0.0)
                continue;
            const MgcVector3 u = side / length;
            const MgcVector3 foot = p + u * (apex - p).Dot(u);
            MgcVector3 up = apex - foot;
            if (up.Length() == 0.0)
                continue;
            up = up / up.Length();
            for (const double height : heights) {
                const MgcVector3 w = foot + up * (height * length);
                for (const auto& corners : {std::array<MgcVector3, 3>{p, q, w}, std::array<MgcVector3, 3>{w, p, q},
                                            std::array<MgcVector3, 3>{q, w, p}}) {
                    const bool wide = quick(corners[0], corners[1], corners[2]);
                    const bool degenerate =
                        isDegenerateTriangle(corners[0], corners[1], corners[2], true, zyk::kTolerance);
                    EXPECT_FALSE(wide && degenerate) << "scale " << scale << " height " << height;
                    decided += wide ? 1 : 0;
                    if (height >= 0.1 && scale >= 1.0) {
                        ++ordinary;
                        ordinaryDecided += wide ? 1 : 0;
                    }
                }
            }
        }
    }
    EXPECT_GT(decided, 0);
    // Ordinary triangles (heights of a tenth of their side and more, sides
    // of a metre) are nearly all told by the quick test alone.
    EXPECT_GT(ordinaryDecided, ordinary * 9 / 10);

    // Sides about the shortest the full test keeps: sqrt(1e-5) long.
    const double shortest = std::sqrt(zyk::kTolerance);
    for (const double stretch : {0.999, 1.0, 1.001, 1.5}) {
        const MgcVector3 p(0.25, -1.0, 3.0);
        const MgcVector3 q = p + MgcVector3(shortest * stretch, 0.0, 0.0);
        const MgcVector3 w = p + MgcVector3(0.0, shortest * stretch, 0.0);
        EXPECT_FALSE(quick(p, q, w) && isDegenerateTriangle(p, q, w, true, zyk::kTolerance)) << stretch;
    }
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const MgcVector3 origin(0.0, 0.0, 0.0);
    const MgcVector3 x(1.0, 0.0, 0.0);
    EXPECT_FALSE(quick(origin, x, MgcVector3(nan, 1.0, 0.0)));
    EXPECT_FALSE(quick(origin, x, MgcVector3(0.0, inf, 0.0)));
    EXPECT_FALSE(quick(origin, x, MgcVector3(1e200, 1e200, 0.0)));
}

// Degenerate input: flat hulls, coincident centres, zero-length capsules.
TEST(ConvexContact, DegenerateInputGivesNoNaN)
{
    // The hull refuses flat input; a flat shape is a square with both sides.
    std::vector<MgcVector3> square = {MgcVector3(-0.5, 0, -0.5), MgcVector3(0.5, 0, -0.5), MgcVector3(0.5, 0, 0.5),
                                      MgcVector3(-0.5, 0, 0.5)};
    const support::FaceList sides = {{0, 1, 2, 3}, {3, 2, 1, 0}};
    support::PlacedHull flat(support::makeMesh(square, sides), support::identity(), MgcVector3(0, 0, 0));
    support::PlacedHull flat2(support::makeMesh(square, sides), support::rotationAbout(MgcVector3(1, 0, 0), 0.3),
                              MgcVector3(0.1, 0, 0));
    support::PlacedHull cube(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    ASSERT_NE(flat.mesh, nullptr);

    auto check = [](const support::HullContacts& c) {
        EXPECT_TRUE(finite(c.record.direction));
        if (c.hit) {
            EXPECT_TRUE(finite(c.normals[0]));
            EXPECT_TRUE(std::isfinite(c.depths[0]));
            for (unsigned k = 0; k < c.count; ++k)
                EXPECT_TRUE(finite(c.points[k]));
        }
    };
    check(support::collideHulls(flat, flat2));
    check(support::collideHulls(flat, cube));
    check(support::collideHulls(cube, flat));
    check(support::collideHulls(cube, cube));  // coincident centres, identical shapes

    ZYKcapsule point;
    point.center = MgcVector3(0, 0, 0);
    point.axis = MgcVector3(0, 0, 0);
    point.length = 0.0;
    point.radius = 0.0;
    check(collideCapsule(cube, point));
    check(collideCapsule(flat, point));
    ZYKcapsule ball = point;
    ball.radius = 0.2;
    check(collideCapsule(cube, ball));
    Pk_jump q;
    SupportRecord r{};
    EXPECT_TRUE(q.intersectMeshCapsule(&cube.bv, &ball, r));
    EXPECT_TRUE(finite(r.direction));
}

// A unit box that lands on another with its bottom face a few degrees off
// the other's top face sinks into it over an area. The contact query gives
// the depth and normal of least penetration, with the single deepest corner
// (or the deepest edge, or two crossing edges) as its point. The impulse at
// that one point spins the falling box until the point moves away, while the
// rest of its face still falls into the other box with no contact left to
// stop it (a 200-box pile showed boxes sunk 50 to 100 mm into each other for
// several substeps that way). The tests marked DISABLED ask for contacts
// over the part of the face that has sunk in.
namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct BoxPose {
    MgcMatrix3 rotation;
    MgcVector3 centre;
    MgcVector3 half = MgcVector3(0.5, 0.5, 0.5);  // half extents

    std::vector<MgcVector3> corners() const { return support::boxPoints(half.x, half.y, half.z); }
    // How far outside the box a point lies, by the largest of its local
    // coordinates less the half extent along it (negative inside).
    double outside(const MgcVector3& p) const
    {
        const MgcVector3 local = rotation.Transpose() * (p - centre);
        return std::max({std::fabs(local.x) - half.x, std::fabs(local.y) - half.y, std::fabs(local.z) - half.z});
    }
};

// Two unit boxes, the upper one falling onto the lower one: poses recorded
// from the pile (seed 4) in four substeps where the upper box had sunk 50 to
// 100 mm into the lower one.
struct RecordedPair {
    const char* name;
    BoxPose upper;
    BoxPose lower;
};

const RecordedPair kRecorded[] = {
    {"sunk 50 mm",
     {MgcMatrix3(-0.15143309112813452, 0.16171612075079422, 0.97514917587038574, 0.14067634518238481,
                 0.98001037331869756, -0.14067634518238481, -0.97840594071045206, 0.11587736826948346,
                 -0.17115563299358244),
      MgcVector3(0.98085018456744222, 5.5843279479388839, -2.9778335180481705)},
     {MgcMatrix3(0.089672345252916077, 0.05791006099414496, 0.99428632462309197, 0.0083988218989412243,
                 0.99822872419202224, -0.058897147542792516, -0.99593590671666821, 0.013632279105931445,
                 0.089027134508678274),
      MgcVector3(1.1538291205956759, 4.524484492494631, -2.9351214033838882)}},
    {"sunk 48 mm",
     {MgcMatrix3(-0.15591198663085915, 0.12103779439666548, 0.98032714169934609, 0.10457587534616872,
                 0.98890894800474405, -0.10546553395177485, -0.98221959801278758, 0.08607522804931117,
                 -0.16684039197945355),
      MgcVector3(0.98053818169585061, 5.5144066581080455, -2.9789106549357052)},
     {MgcMatrix3(0.093914608842172412, 0.08365684416722842, 0.99205926167240743, 0.038918254366790986,
                 0.99539324556751529, -0.087622235509087071, -0.99481928797297836, 0.046838222666410238,
                 0.090226188960790488),
      MgcVector3(1.1616268848649072, 4.502870830448038, -2.9323665452263943)}},
    {"sunk 81 mm",
     {MgcMatrix3(-0.16020391346546947, 0.081601336076466857, 0.98370520383948568, 0.07126133264764492,
                 0.99493273588525855, -0.070927241121842358, -0.98450826740034547, 0.058737322158996831,
                 -0.16520713787836216),
      MgcVector3(0.97982892781928166, 5.4449674899425782, -2.9796969772563253)},
     {MgcMatrix3(0.099095292845658572, 0.10632083492851591, 0.98938162657082762, 0.039623563800932564,
                 0.99306531936035647, -0.11068534083349373, -0.9942887388115923, 0.050171222267516233,
                 0.094195288250723541),
      MgcVector3(1.1712872447155112, 4.4850674777764219, -2.9286458095070711)}},
    {"sunk 102 mm",
     {MgcMatrix3(-0.16561715648012854, 0.070816795560198376, 0.98364421359860688, -0.0046275061218359129,
                 0.99735165543109106, -0.072582791321045753, -0.98617926548195534, -0.016572775128118174,
                 -0.16485084002826267),
      MgcVector3(0.98208844941336404, 5.4253988917711213, -2.9785635459684769)},
     {MgcMatrix3(0.10708154848542328, 0.028799495278226235, 0.99383304988598753, 0.059046589012124527,
                 0.99763190285297787, -0.035271613742211827, -0.99249536134936056, 0.062459390660379935,
                 0.10512745701450621),
      MgcVector3(1.2045276690656406, 4.4664358362633783, -2.9154840664552095)}},
};

// Highest or lowest extent of the box along n.
double reachAlong(const BoxPose& pose, const MgcVector3& n, bool highest)
{
    double best = highest ? -1e300 : 1e300;
    for (const MgcVector3& v : pose.corners()) {
        const double t = (pose.rotation * v + pose.centre).Dot(n);
        best = highest ? std::max(best, t) : std::min(best, t);
    }
    return best;
}

// The contacts of `first` against `second` (first is the contact query's
// shape A), checked for the normal and depth of least penetration and for
// points each on A's surface and in B. A point of B's face brought onto a
// tilted face of A along A's normal may end outside B by the depth times the
// tilt (at most 0.2 for faces within 11.5 degrees of flat on each other).
support::HullContacts expectPenetrationContact(const BoxPose& first, const BoxPose& second)
{
    support::PlacedHull a(first.corners(), first.rotation, first.centre);
    support::PlacedHull b(second.corners(), second.rotation, second.centre);
    const double gap = support::satGap(a, b);
    EXPECT_LT(gap, -0.001) << "the boxes overlap";

    const support::HullContacts c = support::collideHulls(a, b);
    EXPECT_TRUE(c.hit);
    EXPECT_GE(c.count, 1u);
    if (c.count == 0)
        return c;
    const MgcVector3 n = c.normals[0];
    // Least penetration along the normal, which points from B towards A.
    EXPECT_NEAR(c.depths[0], gap, 1e-3);
    EXPECT_GT(n.Dot(first.centre - second.centre), 0.0);
    const double overlapAlongNormal = reachAlong(second, n, true) - reachAlong(first, n, false);
    EXPECT_NEAR(overlapAlongNormal, -gap, 1e-3);
    for (unsigned k = 0; k < c.count; ++k) {
        const MgcVector3& p = c.points[k];
        EXPECT_NEAR(first.outside(p), 0.0, 1e-9) << "point " << k << " lies on A";
        EXPECT_LE(second.outside(p), 1e-5 + 0.2 * std::fabs(c.depths[0])) << "point " << k << " lies in B";
    }
    return c;
}

// The same, and at least three points at least `spreadAtLeast` apart over
// the sunk part.
void expectAreaContact(const BoxPose& first, const BoxPose& second, double spreadAtLeast)
{
    const support::HullContacts c = expectPenetrationContact(first, second);
    EXPECT_GE(c.count, 3u) << "a face sunk over an area touches at more than one or two points";
    double spread = 0.0;
    for (unsigned k = 0; k < c.count; ++k)
        for (unsigned j = 0; j < k; ++j)
            spread = std::max(spread, (c.points[k] - c.points[j]).Length());
    EXPECT_GT(spread, spreadAtLeast);
}

// A unit box on a wider box below it, its bottom face tilted by a few
// degrees about one horizontal axis (an edge lowest) or two (a corner
// lowest, the face then tilted by up to 1.17 times the first angle) and sunk
// by a few millimetres to centimetres there, with either box asked first.
template <class Check>
void forTiltedBoxesSunk(Check check)
{
    const BoxPose lower{support::rotationY(30.0 * kDegree), MgcVector3(0.0, 0.0, 0.0), MgcVector3(1.0, 0.5, 1.0)};
    for (double turn : {0.0, 20.0, 45.0, 71.0}) {
        for (double tilt : {1.0, 3.0, 6.0, 9.0}) {
            for (double sink : {0.005, 0.02, 0.05}) {
                SCOPED_TRACE("turn " + std::to_string(turn) + " tilt " + std::to_string(tilt) + " sink " +
                             std::to_string(sink));
                for (double second : {0.0, 0.6}) {
                    SCOPED_TRACE(second == 0.0 ? "edge lowest" : "corner lowest");
                    const MgcMatrix3 r = support::rotationY(turn * kDegree) * support::rotationX(tilt * kDegree) *
                                         support::rotationZ(second * tilt * kDegree);
                    BoxPose upper{r, MgcVector3(0.05, 0.0, -0.03)};
                    // The upper box's lowest point lies `sink` below the lower box's top.
                    upper.centre.y = 0.5 - sink - reachAlong(upper, MgcVector3(0, 1, 0), false);
                    // The face sinks in up to where its steepest slope (at
                    // most 1.2 times the tilt) climbs by the sink.
                    const double reach = std::min(0.5, sink / std::tan(1.2 * tilt * kDegree));
                    check(upper, lower, 0.9 * reach);
                    check(lower, upper, 0.9 * reach);
                }
            }
        }
    }
}

}  // namespace

TEST(OverlappingBoxesContact, RecordedBoxesSunkIntoEachOtherGetTheirPenetration)
{
    for (const RecordedPair& pair : kRecorded) {
        SCOPED_TRACE(pair.name);
        expectPenetrationContact(pair.upper, pair.lower);
        expectPenetrationContact(pair.lower, pair.upper);
    }
}

TEST(OverlappingBoxesContact, TiltedBoxSunkIntoABoxGetsItsPenetration)
{
    forTiltedBoxesSunk([](const BoxPose& a, const BoxPose& b, double) { expectPenetrationContact(a, b); });
}

// Still open: the contacts cover the part of the face that has sunk in.
TEST(OverlappingBoxesContact, DISABLED_RecordedBoxesSunkIntoEachOtherTouchOverTheSunkArea)
{
    for (const RecordedPair& pair : kRecorded) {
        SCOPED_TRACE(pair.name);
        expectAreaContact(pair.upper, pair.lower, 0.1);
        expectAreaContact(pair.lower, pair.upper, 0.1);
    }
}

TEST(OverlappingBoxesContact, DISABLED_TiltedBoxSunkIntoABoxTouchesOverTheSunkArea)
{
    forTiltedBoxesSunk(expectAreaContact);
}

// The expansion closes the horizon four sides at a time where the processor
// has AVX and one side at a time otherwise: both give the same contacts bit
// for bit (points, normals, depths, features and the search record), for
// random hulls and boxes overlapping by varied depths, at sizes from 1e-3 to
// 1e4.
TEST(ConvexContact, HorizonClosedFourAtATimeGivesTheSameContacts)
{
    std::mt19937 rng(2029);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double scales[] = {1e-3, 1.0, 1e4};
    const auto same = [](const void* x, const void* y, std::size_t bytes) { return std::memcmp(x, y, bytes) == 0; };
    int expanded = 0;
    for (const double scale : scales) {
        for (int trial = 0; trial < 60; ++trial) {
            const bool boxes = trial % 3 == 0;
            std::vector<MgcVector3> first =
                boxes ? support::boxPoints(0.5, 0.4, 0.3) : support::randomPoints(rng, 12 + trial % 30, 0.7);
            std::vector<MgcVector3> second =
                boxes ? support::boxPoints(0.3, 0.5, 0.2) : support::randomPoints(rng, 8 + trial % 25, 0.6);
            for (MgcVector3& p : first)
                p = p * scale;
            for (MgcVector3& p : second)
                p = p * scale;
            support::PlacedHull a(first, support::rotationAbout(MgcVector3(u(rng), u(rng), 1.0), 3.0 * u(rng)),
                                  MgcVector3(0, 0, 0));
            support::PlacedHull b(second, support::rotationAbout(MgcVector3(1.0, u(rng), u(rng)), 3.0 * u(rng)),
                                  MgcVector3(u(rng), u(rng), u(rng)) * (0.6 * scale));
            vectorExpansionEnabled = false;
            const support::HullContacts one = support::collideHulls(a, b);
            vectorExpansionEnabled = true;
            const support::HullContacts four = support::collideHulls(a, b);
            ASSERT_EQ(one.hit, four.hit);
            ASSERT_EQ(one.count, four.count);
            EXPECT_TRUE(same(&one.record, &four.record, sizeof one.record));
            EXPECT_TRUE(same(one.points, four.points, sizeof(MgcVector3) * one.count));
            EXPECT_TRUE(same(one.normals, four.normals, sizeof(MgcVector3) * one.count));
            EXPECT_TRUE(same(one.depths, four.depths, sizeof(double) * one.count));
            EXPECT_TRUE(same(one.featureA, four.featureA, sizeof(int32_t) * one.count));
            EXPECT_TRUE(same(one.featureB, four.featureB, sizeof(int32_t) * one.count));
            expanded += one.hit ? 1 : 0;
        }
    }
    EXPECT_GT(expanded, 60);
}

// --- The scratch lists of the expansion -------------------------------------

namespace {
struct ScratchRecord {
    uint32_t index = 0;
    double value = 0.0;
};
}  // namespace

// Appends past the room made at the start keep every record in order, and
// emptying keeps the room for the next use.
TEST(ScratchList, AppendsPastItsRoomKeepEveryRecord)
{
    ScratchList<ScratchRecord> list(3);
    for (uint32_t i = 0; i < 100; ++i)
        list.push_back(ScratchRecord{i, 0.5 * i});
    ASSERT_EQ(list.size(), 100u);
    EXPECT_GE(list.room(), 100u);
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(list[i].index, i);
        EXPECT_EQ(list[i].value, 0.5 * i);
    }
    const std::size_t room = list.room();
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.room(), room);
}

// A record of the list itself appended when the list is full is copied
// before the storage moves.
TEST(ScratchList, AppendingItsOwnScratchRecordWhenFullCopiesIt)
{
    ScratchList<ScratchRecord> list(2);
    list.push_back(ScratchRecord{7, 1.5});
    list.push_back(ScratchRecord{8, 2.5});
    ASSERT_EQ(list.size(), list.room());
    list.push_back(list[0]);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.back().index, 7u);
    EXPECT_EQ(list.back().value, 1.5);
    EXPECT_EQ(list.front().index, 7u);
}

// Making room keeps the records held; records written through data() into
// that room are held after resize, and a smaller size drops the rest.
TEST(ScratchList, RoomMadeAheadIsFilledThroughItsData)
{
    const std::size_t rooms[] = {0, 1, 4, 64};
    for (const std::size_t start : rooms) {
        ScratchList<ScratchRecord> list(start);
        list.push_back(ScratchRecord{1, 1.0});
        list.reserve(50);
        ASSERT_GE(list.room(), 50u);
        EXPECT_EQ(list[0].index, 1u);
        ScratchRecord* out = list.data();
        for (uint32_t i = 1; i < 50; ++i)
            out[i] = ScratchRecord{i + 1, double(i + 1)};
        list.resize(50);
        ASSERT_EQ(list.size(), 50u);
        EXPECT_EQ(list.back().index, 50u);
        list.resize(10);
        EXPECT_EQ(list.size(), 10u);
        EXPECT_EQ(list.back().index, 10u);
    }
}

// Records appended unwritten and then written in full are held like pushed
// ones, past the room the list was made with too.
TEST(ScratchList, RecordsAppendedUnwrittenAreHeldOnceWritten)
{
    ScratchList<ScratchRecord> list(2);
    for (uint32_t i = 0; i < 40; ++i) {
        ScratchRecord& r = list.appendUnwritten();
        r.index = i;
        r.value = 0.25 * i;
    }
    ASSERT_EQ(list.size(), 40u);
    EXPECT_GE(list.room(), 40u);
    for (uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(list[i].index, i);
        EXPECT_EQ(list[i].value, 0.25 * i);
    }
}
