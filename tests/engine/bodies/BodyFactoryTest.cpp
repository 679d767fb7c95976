#include "engine/bodies/BodyFactory.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PhantomBody.h"
#include "engine/bodies/TriMeshBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "examples/zyksim/SceneMeshes.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/HeapCounter.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// n points spread over a sphere of radius 10 (a Fibonacci lattice): all of
// them are corners of their hull.
ZYKmesh* sphericalCloud(uint32_t n)
{
    ZYKmesh* m = allocateMesh(static_cast<int>(n), 1);
    const double golden = zyk::kPi * (3.0 - std::sqrt(5.0));
    for (uint32_t i = 0; i < n; ++i) {
        const double z = 1.0 - (2.0 * i + 1.0) / n;
        const double r = std::sqrt(1.0 - z * z);
        m->vertices[i] = MgcVector3(10.0 * r * std::cos(golden * i), 10.0 * r * std::sin(golden * i), 10.0 * z);
    }
    return m;
}

}  // namespace

TEST(BodyFactoryTest, ChoosesHullOrTriangleMeshByConvexity)
{
    struct Case {
        const char* name;
        ZYKmesh* mesh;
        eHBodyType kind;
    };
    const Case cases[] = {
        {"closed cube", support::makeCube(MgcVector3(3, 1, 2)), eHBodyType::HullBody},
        {"closed sphere", makeSphereMesh(1.0, 8, 12), eHBodyType::HullBody},
        {"L prism", support::makeMesh(support::wideLPrism()), eHBodyType::TriMeshBody},
        {"open tube", support::makeMesh(support::openTube()), eHBodyType::TriMeshBody},
        {"open cup", support::makeMesh(support::openCup()), eHBodyType::TriMeshBody},
        {"flat grid", support::makeMesh(support::flatGrid(3)), eHBodyType::TriMeshBody},
    };
    for (const Case& c : cases) {
        std::unique_ptr<HardBody> body(createBodyFromMesh(c.mesh));
        ASSERT_NE(body, nullptr) << c.name;
        EXPECT_EQ(body->getType(), c.kind) << c.name;
        EXPECT_EQ(isMeshConvex(c.mesh), c.kind == eHBodyType::HullBody) << c.name;
        EXPECT_NE(body->mesh, c.mesh) << c.name;
        delete c.mesh;
    }
    // The L prism's hull exceeds its volume by more than a quarter.
    std::unique_ptr<ZYKmesh> l(support::makeMesh(support::wideLPrism()));
    EXPECT_NEAR(computeMeshVolume(*l), 5.0, 1e-12);
    std::unique_ptr<HullBody> hull(createHullBody(l.get()));
    EXPECT_NEAR(computeMeshVolume(*hull->mesh), 7.0, 1e-9);
}

TEST(BodyFactoryTest, IsMeshConvexAlsoJudgesCuttableMeshes)
{
    std::unique_ptr<ZYKmesh> cube(support::makeCube());
    std::unique_ptr<ZYK_DFmesh> df(allocateDFMesh(8, 0, 6, 1));
    for (uint32_t i = 0; i < 8; ++i)
        df->vertices[i] = cube->vertices[i];
    for (uint32_t f = 0; f < 6; ++f) {
        df->faces[f].resize(4, 1);
        df->faces[f].numVertices = 4;
        for (uint32_t k = 0; k < 4; ++k)
            df->faces[f].vertexIndices[k] = cube->faces[f].vertexIndices[k];
    }
    EXPECT_NEAR(computeMeshVolume(*df), 1.0, 1e-12);
    EXPECT_TRUE(isMeshConvex(df.get()));
    df->numFaces = 5;  // without its last face the mesh is open
    EXPECT_FALSE(isMeshConvex(df.get()));
    df->numFaces = 6;
    EXPECT_FALSE(isMeshConvex(static_cast<const ZYK_DFmesh*>(nullptr)));
    EXPECT_FALSE(isMeshConvex(static_cast<const ZYKmesh*>(nullptr)));
}

namespace {

// A pyramid over a regular k-gon: apex 0, base corners 1..k, the k sides
// and then the base as one face. `extra` faces (each a list of corners) are
// appended; `sides` leaves out the sides from that index on.
std::unique_ptr<ZYK_DFmesh> pyramid(uint32_t k, uint32_t sides, const std::vector<std::vector<uint32_t>>& extra,
                                    bool withBase = true)
{
    const uint32_t faces = sides + (withBase ? 1 : 0) + static_cast<uint32_t>(extra.size());
    std::unique_ptr<ZYK_DFmesh> m(allocateDFMesh(k + 1, 0, faces, 1));
    m->vertices[0] = MgcVector3(0, 0, 2);
    for (uint32_t i = 0; i < k; ++i) {
        const double a = 2.0 * zyk::kPi * i / k;
        m->vertices[i + 1] = MgcVector3(std::cos(a), std::sin(a), 0);
    }
    uint32_t f = 0;
    auto add = [&](const std::vector<uint32_t>& corners) {
        DFmeshFace& face = m->faces[f++];
        face.resize(static_cast<unsigned>(corners.size()), 1);
        face.numVertices = static_cast<uint32_t>(corners.size());
        for (uint32_t c = 0; c < corners.size(); ++c)
            face.vertexIndices[c] = corners[c];
    };
    for (uint32_t i = 0; i < sides; ++i)
        add({0, i + 1, (i + 1) % k + 1});
    if (withBase) {
        std::vector<uint32_t> base;
        for (uint32_t i = k; i >= 1; --i)
            base.push_back(i);
        add(base);
    }
    for (const auto& corners : extra)
        add(corners);
    return m;
}

}  // namespace

TEST(BodyFactoryTest, ConvexityNeedsEveryEdgeOnExactlyTwoFaces)
{
    // Small and large fans at the apex (a vertex with many edges), closed,
    // open, and with edges on three or four faces.
    struct Case {
        const char* name;
        uint32_t k;
        uint32_t sides;
        bool withBase;
        std::vector<std::vector<uint32_t>> extra;
        bool convex;
    };
    const Case cases[] = {
        {"closed, 5 sides", 5, 5, true, {}, true},
        {"closed, 48 sides", 48, 48, true, {}, true},
        {"no base, 48 sides", 48, 48, false, {}, false},
        {"one side missing, 5", 5, 4, true, {}, false},
        {"one side missing, 48", 48, 47, true, {}, false},
        {"a side twice, 5", 5, 5, true, {{0, 2, 3}}, false},
        {"a side twice, 48", 48, 48, true, {{0, 2, 3}}, false},
        {"a side twice reversed, 48", 48, 48, true, {{0, 3, 2}}, false},
        {"a face with a repeated corner, 48", 48, 48, true, {{0, 0, 5}}, false},
        {"a face of two corners, 48", 48, 48, true, {{0, 5}}, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ZYK_DFmesh> m = pyramid(c.k, c.sides, c.extra, c.withBase);
        EXPECT_EQ(isMeshConvex(m.get()), c.convex) << c.name;
    }
    // A face naming vertices far past the mesh's leaves it open (nothing is
    // read at them).
    std::unique_ptr<ZYK_DFmesh> far = pyramid(5, 5, {{0, 4000000000u, 4000000001u}});
    EXPECT_FALSE(isMeshConvex(far.get()));
    // The same choice for engine meshes with a many-sided base.
    std::unique_ptr<ZYKmesh> cone(allocateMesh(31, 31));
    cone->vertices[0] = MgcVector3(0, 0, 2);
    for (uint32_t i = 0; i < 30; ++i) {
        const double a = 2.0 * zyk::kPi * i / 30;
        cone->vertices[i + 1] = MgcVector3(std::cos(a), std::sin(a), 0);
        MeshFace& side = cone->faces[i];
        side.numVertices = 3;
        side.vertexIndices[0] = 0;
        side.vertexIndices[1] = i + 1;
        side.vertexIndices[2] = (i + 1) % 30 + 1;
        cone->faces[30].vertexIndices[i] = 30 - i;
    }
    cone->faces[30].numVertices = 30;
    EXPECT_TRUE(isMeshConvex(cone.get()));
    cone->faces[30].numVertices = 0;  // a face of no corners: not a mesh to judge
    EXPECT_FALSE(isMeshConvex(cone.get()));
}

namespace {

// An open mesh of `vertices` vertices (all at the origin) and the given
// triangles: the convexity test finds it open without reading a position.
std::unique_ptr<ZYK_DFmesh> openMesh(uint32_t vertices, const std::vector<std::array<uint32_t, 3>>& triangles)
{
    std::unique_ptr<ZYK_DFmesh> m(allocateDFMesh(vertices, 0, static_cast<unsigned>(triangles.size()), 1));
    for (uint32_t f = 0; f < triangles.size(); ++f) {
        DFmeshFace& face = m->faces[f];
        face.resize(3, 1);
        face.numVertices = 3;
        for (uint32_t c = 0; c < 3; ++c)
            face.vertexIndices[c] = triangles[f][c];
    }
    return m;
}

// The triangles (i, i + 1, i + 2) of a strip over `vertices` vertices.
std::vector<std::array<uint32_t, 3>> strip(uint32_t vertices)
{
    std::vector<std::array<uint32_t, 3>> triangles;
    for (uint32_t i = 0; i + 2 < vertices; ++i)
        triangles.push_back({i, i + 1, i + 2});
    return triangles;
}

}  // namespace

TEST(BodyFactoryTest, ClosednessTablesAboveTheirBoundAreGivenBack)
{
    // The closedness check keeps its two tables (one entry per lower vertex,
    // one per edge) for the next check on the thread, up to 65,536 entries
    // each: a table a larger mesh grew is given back when that check ends,
    // and the next check of a small mesh makes it again.
    const std::unique_ptr<ZYK_DFmesh> small = pyramid(5, 4, {});
    EXPECT_FALSE(isMeshConvex(small.get()));
    heapcounter::startCounting();
    EXPECT_FALSE(isMeshConvex(small.get()));
    EXPECT_EQ(heapcounter::stopCounting(), 0) << "tables kept between checks";

    struct Case {
        const char* name;
        uint32_t vertices;
        std::vector<std::array<uint32_t, 3>> triangles;
        long madeAgain;  // tables the next small check makes anew
    };
    const Case cases[] = {
        {"both within the bound", 21000, strip(21000), 0},
        {"edge table above", 6, std::vector<std::array<uint32_t, 3>>(22000, {0, 1, 2}), 1},
        {"vertex table above", 70003, {{70000, 70001, 70002}}, 1},
        {"both above", 70000, strip(70000), 2},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ZYK_DFmesh> large = openMesh(c.vertices, c.triangles);
        EXPECT_FALSE(isMeshConvex(large.get())) << c.name;
        heapcounter::startCounting();
        EXPECT_FALSE(isMeshConvex(small.get())) << c.name;
        EXPECT_EQ(heapcounter::stopCounting(), c.madeAgain) << c.name;
        heapcounter::startCounting();
        EXPECT_FALSE(isMeshConvex(small.get())) << c.name;
        EXPECT_EQ(heapcounter::stopCounting(), 0) << c.name;
    }
}

TEST(BodyFactoryTest, HullIsSampledAboveFiveHundredTwelveVertices)
{
    std::unique_ptr<ZYKmesh> all(sphericalCloud(512));
    std::unique_ptr<HullBody> whole(createHullBody(all.get()));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->mesh->numVertices, 512u);

    std::unique_ptr<ZYKmesh> more(sphericalCloud(513));
    std::unique_ptr<HullBody> sampled(createHullBody(more.get()));
    ASSERT_NE(sampled, nullptr);
    EXPECT_LE(sampled->mesh->numVertices, 512u);
    EXPECT_GT(sampled->mesh->numVertices, 256u);
}

TEST(BodyFactoryTest, HullFactoryFailsWithoutAHull)
{
    std::unique_ptr<ZYKmesh> two(allocateMesh(2, 1));
    two->vertices[1] = MgcVector3(1, 0, 0);
    EXPECT_EQ(createHullBody(two.get()), nullptr);
    // The automatic choice falls back to the triangle mesh.
    std::unique_ptr<HardBody> body(createBodyFromMesh(two.get()));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getType(), eHBodyType::TriMeshBody);
}

TEST(BodyFactoryTest, HullFactoryFitsTheBoxAroundTheHull)
{
    std::unique_ptr<ZYKmesh> box(support::makeBox(MgcVector3(1, 2, 3), MgcVector3(3, 3, 6)));
    std::unique_ptr<HullBody> body(createHullBody(box.get()));
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR((body->info.localCentre - MgcVector3(2, 2.5, 4.5)).Length(), 0.0, 1e-12);
    EXPECT_NEAR(body->info.extents.x * body->info.extents.y * body->info.extents.z, 6.0, 1e-9);
    EXPECT_NEAR(body->mesh->radius, body->info.extents.Length() / 2.0, 1e-12);
    EXPECT_EQ(body->mesh->center.x, body->info.localCentre.x);
}

TEST(BodyFactoryTest, CapsuleOfASphereLikeCloudPointsAlongX)
{
    std::vector<MgcVector3> v = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::unique_ptr<ZYKmesh> octa(support::makeMesh(v, {{0, 2, 4}}));
    std::unique_ptr<CapsuleBody> body(createCapsuleBody(octa.get()));
    ASSERT_NE(body, nullptr);
    const double r = body->getCapsule(false).radius;
    EXPECT_NEAR(r, 1.0, 1e-9);
    EXPECT_NEAR((body->info.localFrame.GetColumn(2) - MgcVector3(1, 0, 0)).Length(), 0.0, 1e-12);
    EXPECT_NEAR(body->info.extents.x, 2 * r, 1e-12);
    EXPECT_NEAR(body->info.extents.y, 2 * r, 1e-12);
    EXPECT_NEAR(body->info.extents.z, 2 * r, 1e-9);
    ASSERT_NE(body->mesh, nullptr);
    EXPECT_EQ(body->mesh->numVertices, 8u);
}

TEST(BodyFactoryTest, NullMeshGivesOnlyConstructedBodies)
{
    std::unique_ptr<HardBody> bodies[] = {
        std::unique_ptr<HardBody>(createPhantomBody(nullptr)), std::unique_ptr<HardBody>(createHullBody(nullptr)),
        std::unique_ptr<HardBody>(createTriMeshBody(nullptr)), std::unique_ptr<HardBody>(createCapsuleBody(nullptr)),
        std::unique_ptr<HardBody>(createCrackerBody(nullptr)),
    };
    const eHBodyType kinds[] = {eHBodyType::PhantomBody, eHBodyType::HullBody, eHBodyType::TriMeshBody,
                                eHBodyType::CapsuleBody, eHBodyType::ZykCrackerBody};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(bodies[i], nullptr);
        EXPECT_EQ(bodies[i]->getType(), kinds[i]);
        EXPECT_EQ(bodies[i]->mesh, nullptr);
        EXPECT_EQ(bodies[i]->info.extents.SquaredLength(), 0.0);
    }
}

TEST(BodyFactoryTest, FactoriesLeaveTheGivenMeshUntouched)
{
    std::unique_ptr<ZYKmesh> input(makeSphereMesh(1.0, 6, 8, MgcVector3(1, 2, 3)));
    const ZYKmesh copy(*input);
    std::unique_ptr<HardBody> a(createPhantomBody(input.get()));
    std::unique_ptr<HardBody> b(createHullBody(input.get()));
    std::unique_ptr<HardBody> c(createTriMeshBody(input.get()));
    std::unique_ptr<HardBody> d(createCapsuleBody(input.get()));
    std::unique_ptr<HardBody> e(createBodyFromMesh(input.get()));
    ASSERT_EQ(input->numFaces, copy.numFaces);
    for (uint32_t i = 0; i < input->numVertices; ++i)
        EXPECT_EQ(input->vertices[i].x, copy.vertices[i].x);
    for (uint32_t f = 0; f < input->numFaces; ++f)
        EXPECT_EQ(input->faces[f].numVertices, copy.faces[f].numVertices);
}

// Every factory, given a mesh, answers null when memory runs out, whichever
// of its allocations fails (the body's own members among them): no
// exception reaches the caller, and a body it does hand out is whole. The
// sanitizer build also checks that nothing made before the failure is lost.
TEST(BodyFactoryTest, EachFailedAllocationGivesNullOrAWholeBody)
{
    struct Kind {
        const char* name;
        HardBody* (*create)(const ZYKmesh*);
        bool needsMesh;
    };
    const Kind kinds[] = {
        {"hull", [](const ZYKmesh* m) -> HardBody* { return createHullBody(m); }, true},
        {"phantom", [](const ZYKmesh* m) -> HardBody* { return createPhantomBody(m); }, true},
        {"capsule", [](const ZYKmesh* m) -> HardBody* { return createCapsuleBody(m); }, true},
        {"triangle mesh", [](const ZYKmesh* m) -> HardBody* { return createTriMeshBody(m); }, true},
        {"from a convex mesh", [](const ZYKmesh* m) -> HardBody* { return createBodyFromMesh(m); }, true},
        {"without a mesh", [](const ZYKmesh*) -> HardBody* { return createHullBody(nullptr); }, false},
    };
    const support::MeshPtr cube(support::makeCube(MgcVector3(3, 1, 2)));
    for (const Kind& kind : kinds) {
        delete kind.create(cube.get());  // first uses (kept tables) out of the count
        heapcounter::startCounting();
        delete kind.create(cube.get());
        const long allocations = heapcounter::stopCounting();
        ASSERT_GT(allocations, 0) << kind.name;
        for (long k = 1; k <= allocations; ++k) {
            heapcounter::failAllocationNumber(k);
            HardBody* body = nullptr;
            bool threw = false;
            try {
                body = kind.create(cube.get());
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            EXPECT_TRUE(heapcounter::stopFailing()) << kind.name << ", allocation " << k;
            EXPECT_FALSE(threw) << kind.name << ", allocation " << k;
            if (body != nullptr && kind.needsMesh) {
                EXPECT_NE(body->mesh, nullptr) << kind.name << ", allocation " << k;
            }
            delete body;
        }
    }
}
