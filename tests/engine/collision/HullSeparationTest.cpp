// The separation of two hulls over face normals and crossing edge pairs:
// the gap of hulls apart face to face or edge to edge, the penetration depth
// of overlapping ones, and the narrow phase that uses it, which never lets
// hulls apart by an edge-edge gap be a pair nor gives a contact deeper than
// the hulls overlap.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/HullSeparation.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/ContactScene.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using namespace contactscene;

namespace {

const double kHalfDiagonal = std::sqrt(0.5);  // a unit cube's half face diagonal

MgcMatrix3 turnAbout(const MgcVector3& axis, double angle)
{
    MgcMatrix3 r;
    r.FromAxisAngle(axis, angle);
    return r;
}

// Two unit cubes, one edge up and one edge down, the edges crossed at right
// angles: the upper cube's lowest edge runs along z, the lower cube's
// highest along x, and `gap` lies between them along y (negative: they
// overlap by that much). No face normal of either cube parts them.
struct CrossedCubes {
    std::unique_ptr<HullBody> lower;
    std::unique_ptr<HullBody> upper;

    explicit CrossedCubes(double gap)
        : lower(makeCube(MgcVector3(0.0, 0.0, 0.0), 1.0, MgcVector3(0, 0, 0), 1.0,
                         turnAbout(MgcVector3(1.0, 0.0, 0.0), 0.25 * zyk::kPi))),
          upper(makeCube(MgcVector3(0.0, 2.0 * kHalfDiagonal + gap, 0.0), 1.0, MgcVector3(0, 0, 0), 1.0,
                         turnAbout(MgcVector3(0.0, 0.0, 1.0), 0.25 * zyk::kPi)))
    {}
};

// The separation written plainly, every edge pair read from its faces as it
// comes: what hullSeparation must answer bit for bit.
MgcVector3 plainOutwardNormal(const ZYKmesh* m, uint32_t face)
{
    const MgcVector3& n = m->worldFaceNormals[face];
    const MgcVector3& corner = m->worldVertices[m->faces[face].vertexIndices[0]];
    return n.Dot(corner - m->worldCenter) < 0.0 ? -n : n;
}

double plainFaceSeparation(const ZYKmesh* first, const ZYKmesh* second, double enough)
{
    double best = -zyk::kFloatMax;
    for (uint32_t f = 0; f < first->numFaces && best <= enough; ++f) {
        if (first->faces[f].numVertices < 3)
            continue;
        const MgcVector3 n = plainOutwardNormal(first, f);
        const double plane = n.Dot(first->worldVertices[first->faces[f].vertexIndices[0]]);
        double nearest = zyk::kFloatMax;
        for (uint32_t i = 0; i < second->numVertices; ++i)
            nearest = std::min(nearest, n.Dot(second->worldVertices[i]));
        best = std::max(best, nearest - plane);
    }
    return best;
}

double plainEdgeSeparation(const BVmesh* first, const BVmesh* second, double enough)
{
    const ZYKmesh* a = first->mesh;
    const ZYKmesh* b = second->mesh;
    double best = -zyk::kFloatMax;
    for (uint32_t i = 0; i < first->numEdges && best <= enough; ++i) {
        const connect_edge& ea = first->edges[i];
        if (ea.face0 == ea.face1 || ea.face0 >= a->numFaces || ea.face1 >= a->numFaces)
            continue;
        const MgcVector3 na0 = plainOutwardNormal(a, ea.face0);
        const MgcVector3 na1 = plainOutwardNormal(a, ea.face1);
        const MgcVector3& pa = a->worldVertices[ea.vertex0];
        const MgcVector3 da = a->worldVertices[ea.vertex1] - pa;
        for (uint32_t j = 0; j < second->numEdges; ++j) {
            const connect_edge& eb = second->edges[j];
            if (eb.face0 == eb.face1 || eb.face0 >= b->numFaces || eb.face1 >= b->numFaces)
                continue;
            const MgcVector3 c = -plainOutwardNormal(b, eb.face0);
            const MgcVector3 d = -plainOutwardNormal(b, eb.face1);
            const MgcVector3 bxa = na1.Cross(na0);
            const MgcVector3 dxc = d.Cross(c);
            const double cba = c.Dot(bxa);
            const double dba = d.Dot(bxa);
            const double adc = na0.Dot(dxc);
            const double bdc = na1.Dot(dxc);
            if (!(cba * dba < 0.0 && adc * bdc < 0.0 && cba * bdc > 0.0))
                continue;
            const MgcVector3& pb = b->worldVertices[eb.vertex0];
            const MgcVector3 db = b->worldVertices[eb.vertex1] - pb;
            MgcVector3 axis = da.Cross(db);
            const double lengthSq = axis.SquaredLength();
            if (lengthSq <= 1e-10 * da.SquaredLength() * db.SquaredLength())
                continue;
            axis = axis / std::sqrt(lengthSq);
            if (axis.Dot(pa - a->worldCenter) < 0.0)
                axis = -axis;
            best = std::max(best, axis.Dot(pb - pa));
            if (best > enough)
                break;
        }
    }
    return best;
}

double plainHullSeparation(const BVmesh* a, const BVmesh* b, double enough)
{
    double best = plainFaceSeparation(a->mesh, b->mesh, enough);
    if (best <= enough)
        best = std::max(best, plainFaceSeparation(b->mesh, a->mesh, enough));
    if (best <= enough)
        best = std::max(best, plainEdgeSeparation(a, b, enough));
    return best;
}

// A hull of the solid at the given pose. The caller owns it.
HullBody* placedHull(const support::Solid& solid, const MgcVector3& position, const MgcMatrix3& rotation)
{
    std::unique_ptr<ZYKmesh> mesh(support::makeMesh(solid));
    support::placeMesh(*mesh, position, rotation);
    HullBody* body = createHullBody(mesh.get());
    if (!body)
        return nullptr;
    body->setMass(1.0f);
    body->init(position, rotation, MgcVector3(1, 1, 1));
    body->saveDynamics();
    return body;
}

// A prism over the regular polygon of `sides` corners, radius 0.5, z in
// [-0.5, 0.5].
support::Solid regularPrism(int sides)
{
    std::vector<MgcVector3> outline;
    for (int k = 0; k < sides; ++k) {
        const double t = 2.0 * zyk::kPi * double(k) / double(sides);
        outline.emplace_back(0.5 * std::cos(t), 0.5 * std::sin(t), 0.0);
    }
    return support::prism(outline, -0.5, 0.5);
}

// Runs a test with the vector form of the edge-edge test on (where the
// processor has AVX) or off (the portable form); both must give the same bits.
class HullSeparationForms : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { vectorHullSeparationEnabled = GetParam(); }
    void TearDown() override { vectorHullSeparationEnabled = true; }
};

}  // namespace

TEST_P(HullSeparationForms, GapOrPenetrationDepthOfTwoCubes)
{
    struct Case {
        const char* name;
        bool crossed;
        double gap;
    };
    const Case cases[] = {
        {"face to face, apart", false, 0.1},      {"face to face, touching", false, 0.0},
        {"face to face, overlap", false, -0.05},  {"edge to edge, apart", true, 0.05},
        {"edge to edge, 1 mm apart", true, 1e-3}, {"edge to edge, overlap", true, -0.02},
    };
    for (const Case& c : cases) {
        std::unique_ptr<HullBody> a;
        std::unique_ptr<HullBody> b;
        if (c.crossed) {
            CrossedCubes cubes(c.gap);
            a = std::move(cubes.lower);
            b = std::move(cubes.upper);
        } else {
            a.reset(makeCube(MgcVector3(0.0, 0.0, 0.0), 1.0));
            b.reset(makeCube(MgcVector3(0.3, 1.0 + c.gap, -0.2), 1.0));
        }
        ASSERT_TRUE(a && b) << c.name;
        EXPECT_NEAR(hullSeparation(a->bvMesh, b->bvMesh, zyk::kFloatMax), c.gap, 1e-9) << c.name;
        EXPECT_NEAR(hullSeparation(b->bvMesh, a->bvMesh, zyk::kFloatMax), c.gap, 1e-9) << c.name;
    }
}

TEST_P(HullSeparationForms, StopsAtTheFirstGapWiderThanAsked)
{
    CrossedCubes cubes(0.05);
    const double found = hullSeparation(cubes.lower->bvMesh, cubes.upper->bvMesh, 1e-3);
    EXPECT_GT(found, 1e-3);
    EXPECT_LE(found, 0.05 + 1e-9);
}

TEST(HullSeparation, HullsWithoutPlacedDataAreApart)
{
    std::unique_ptr<HullBody> cube(makeCube(MgcVector3(0.0, 0.0, 0.0), 1.0));
    BVmesh empty;
    EXPECT_EQ(hullSeparation(&empty, cube->bvMesh, 0.0), zyk::kFloatMax);
    EXPECT_EQ(hullSeparation(cube->bvMesh, nullptr, 0.0), zyk::kFloatMax);
}

// The convex query may stop on a direction along which crossed cubes look
// touching; they are a pair only when they touch or overlap, and then no
// contact claims more than their overlap.
TEST(HullSeparation, CubesCrossedEdgeToEdgeArePairedOnlyWhenTheyTouch)
{
    for (double gap : {0.07, 0.03, 5e-3, 1e-4, 0.0, -2e-3, -0.02}) {
        for (double turn : {0.0, 0.05, 0.3}) {
            CrossedCubes cubes(gap);
            cubes.upper->setOrientation(turnAbout(MgcVector3(0.0, 1.0, 0.0), turn) * cubes.upper->getDyn().rotation);
            cubes.upper->updateCollisionData();
            const double separation = hullSeparation(cubes.lower->bvMesh, cubes.upper->bvMesh, zyk::kFloatMax);
            CollisionManager manager;
            const bool paired = manager.testBodyPair(cubes.upper.get(), cubes.lower.get()) != 0;
            EXPECT_EQ(paired, separation <= zyk::kTolerance) << gap << " turned " << turn;
            if (!paired)
                continue;
            ContactPair* pair = manager.foundPairs.sentinel->next->value;
            manager.foundPairs.clear();
            for (uint32_t i = 0; i < pair->count; ++i)
                EXPECT_GE(pair->depth[i], std::min(separation, 0.0) - 1e-9) << gap << " turned " << turn;
            manager.freePair(pair, 0);
        }
    }
}

// Hulls of few and of many edges and faces (a cube, a 5-sided prism of an
// odd count of edges, a 6-sided, a 20-sided and a 30-sided prism, and a
// subdivided icosahedron of 80 triangles; two 20-sided prisms have more
// products of the faces of one with the edges of the other than a test
// keeps at once) at random
// poses from overlapping to apart, with their face normals outward and with
// some of them inward: the same separation, bit for bit, as
// every edge pair and every face normal read from the faces as it comes.
TEST_P(HullSeparationForms, SameAnswerAsReadingEveryEdgePairAsItComes)
{
    const support::Solid solids[] = {support::unitCube(), regularPrism(5),
                                     regularPrism(6),     regularPrism(20),
                                     regularPrism(30),    support::icosphere(1, 0.5, MgcVector3(0, 0, 0))};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> distance(0.6, 1.6);
    int edgeAxesDecided = 0;
    uint32_t mostFaces = 0;
    for (const support::Solid& first : solids) {
        for (const support::Solid& second : solids) {
            for (int k = 0; k < 12; ++k) {
                const MgcMatrix3 turnA = support::rotationX(double(k)) * support::rotationY(0.3 * double(k));
                const MgcMatrix3 turnB = support::rotationZ(0.7 * double(k)) * support::rotationX(0.2);
                const MgcVector3 offset = support::randomUnit(random) * distance(random);
                std::unique_ptr<HullBody> a(placedHull(first, MgcVector3(0.1, 0.2, 0.3), turnA));
                std::unique_ptr<HullBody> b(placedHull(second, MgcVector3(0.1, 0.2, 0.3) + offset, turnB));
                ASSERT_TRUE(a && b);
                mostFaces = std::max(mostFaces, a->bvMesh->mesh->numFaces);
                // The normals as placed (outward), then with every third
                // one of both hulls pointing inward, which the separation
                // turns out again.
                for (int pass = 0; pass < 2; ++pass) {
                    if (pass == 1) {
                        for (ZYKmesh* m : {a->bvMesh->mesh, b->bvMesh->mesh})
                            for (uint32_t f = 1; f < m->numFaces; f += 3)
                                m->worldFaceNormals[f] = -m->worldFaceNormals[f];
                    }
                    for (double enough : {zyk::kFloatMax, zyk::kTolerance, -0.1}) {
                        const double expected = plainHullSeparation(a->bvMesh, b->bvMesh, enough);
                        const double found = hullSeparation(a->bvMesh, b->bvMesh, enough);
                        EXPECT_EQ(std::bit_cast<uint64_t>(found), std::bit_cast<uint64_t>(expected))
                            << k << ", pass " << pass << ", enough " << enough << ": " << found << " against "
                            << expected;
                        const double faces =
                            std::max(plainFaceSeparation(a->bvMesh->mesh, b->bvMesh->mesh, zyk::kFloatMax),
                                     plainFaceSeparation(b->bvMesh->mesh, a->bvMesh->mesh, zyk::kFloatMax));
                        if (enough == zyk::kFloatMax && expected > faces)
                            ++edgeAxesDecided;
                    }
                }
            }
        }
    }
    // Some answers come from an edge-edge axis, not only from the faces.
    EXPECT_GT(edgeAxesDecided, 0);
    // Hulls of more faces than a test keeps the normals of take part.
    EXPECT_GT(mostFaces, 64u);
}

INSTANTIATE_TEST_SUITE_P(VectorAndPortable, HullSeparationForms, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Vector" : "Portable"; });
