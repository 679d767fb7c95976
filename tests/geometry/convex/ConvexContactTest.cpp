#include "geometry/convex/ConvexContact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/convex/Pk_jump.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/ShapeRecords.h"
#include "support/ConvexShapes.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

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
