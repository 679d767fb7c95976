#include "geometry/mesh/ConvexHull3D.h"

#include <gtest/gtest.h>

#include "geometry/mesh/ConvexHull3DBuilder.h"
#include "support/HeapCounter.h"
#include "support/HullChecksumTable.h"
#include "support/MeshFacts.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <utility>

using Mgc::MgcVector3;

namespace {

struct HullPtr {
    ZYKmesh* m;
    explicit HullPtr(ZYKmesh* mesh) : m(mesh) {}
    ~HullPtr() { destroyMesh(&m); }
    ZYKmesh* operator->() const { return m; }
    ZYKmesh* get() const { return m; }
};

std::vector<MgcVector3> hullVertices(const ZYKmesh* h)
{
    return {h->vertices, h->vertices + h->numVertices};
}

// A closed surface of one shell, each face counter-clockwise about its
// outward normal, its edges consistently wound.
void expectClosedOutwardSurface(const support::HullFacts& facts)
{
    EXPECT_TRUE(facts.closed);
    EXPECT_TRUE(facts.consistentWinding);
    EXPECT_TRUE(facts.counterClockwise);
    EXPECT_EQ(facts.euler, 2);
}

bool isInputPoint(const MgcVector3& v, const std::vector<MgcVector3>& points)
{
    return std::find(points.begin(), points.end(), v) != points.end();
}

}  // namespace

TEST(ConvexHull3D, RandomSpherePointsGiveAClosedConvexOutwardHull)
{
    const std::vector<MgcVector3> points = support::randomSpherePoints(1000, 7);
    HullPtr h(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
    ASSERT_NE(h.get(), nullptr);
    const auto facts = support::hullFacts(h.get());
    expectClosedOutwardSurface(facts);
    EXPECT_GT(facts.volume, 0.0);
    EXPECT_LT(facts.volume, 4.0 / 3.0 * M_PI);
    EXPECT_GT(facts.volume, 0.95 * 4.0 / 3.0 * M_PI);
    EXPECT_LE(support::worstHeightAbove(h.get(), points), 1e-5);
    // Convex: no hull corner lies in front of any face plane.
    EXPECT_LE(support::worstHeightAbove(h.get(), hullVertices(h.get())), 1e-5);
    for (uint32_t f = 0; f < h->numFaces; ++f)
        EXPECT_NEAR(h->faceNormals[f].Length(), 1.0, 1e-12);
    for (uint32_t i = 0; i < h->numVertices; ++i)
        EXPECT_TRUE(isInputPoint(h->vertices[i], points));
}

TEST(ConvexHull3D, ThousandsOfPointsWithInteriorAndRepeatedOnesGiveAClosedConvexHull)
{
    // Large enough for the face-normal grid; a third of the points lie
    // inside and some repeat.
    std::vector<MgcVector3> points = support::randomSpherePoints(3000, 11);
    for (uint32_t i = 0; i < 1500; ++i)
        points.push_back(points[i] * (0.2 + 0.3 * (i % 3)));
    for (uint32_t i = 0; i < 100; ++i)
        points.push_back(points[7 * i]);
    HullPtr h(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
    ASSERT_NE(h.get(), nullptr);
    const auto facts = support::hullFacts(h.get());
    expectClosedOutwardSurface(facts);
    EXPECT_LT(facts.volume, 4.0 / 3.0 * M_PI);
    EXPECT_GT(facts.volume, 0.99 * 4.0 / 3.0 * M_PI);
    // At this density neighbouring faces turned less than 0.0045 rad
    // apart (normals within 0.99999) are joined, so a corner may stand a
    // little above the joined plane: a bound of the face size times that angle.
    EXPECT_LE(support::worstHeightAbove(h.get(), points), 1e-4);
    EXPECT_LE(support::worstHeightAbove(h.get(), hullVertices(h.get())), 1e-4);
    EXPECT_LE(h->numVertices, 3000u);
    for (uint32_t i = 0; i < h->numVertices; ++i)
        EXPECT_NEAR(h->vertices[i].Length(), 1.0, 1e-12);
}

TEST(ConvexHull3D, EveryEvenlySpreadSpherePointBecomesACorner)
{
    const std::vector<MgcVector3> points = support::spherePoints(300, 2.0, MgcVector3(5, -3, 1));
    HullPtr h(convexHull3D(points.data(), 300));
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h->numVertices, 300u);
    EXPECT_LE(support::worstHeightAbove(h.get(), points), 1e-5);
    EXPECT_TRUE(support::hullFacts(h.get()).closed);
}

TEST(ConvexHull3D, EveryPointOfAParaboloidLatticeBecomesACorner)
{
    // 2,500 points on z = x*x + y*y over a 50 x 50 lattice, shuffled: each
    // lies outside the hull of the others, and while pending it lies in
    // front of many faces at once, which die and are replaced step after
    // step. The four points of a lattice cell are coplanar, so most faces
    // come out as quads.
    std::vector<MgcVector3> points;
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j) {
            const double x = i / 49.0 - 0.5, y = j / 49.0 - 0.5;
            points.emplace_back(x, y, x * x + y * y);
        }
    std::shuffle(points.begin(), points.end(), std::mt19937(5));
    HullPtr h(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h->numVertices, 2500u);
    const auto facts = support::hullFacts(h.get());
    expectClosedOutwardSurface(facts);
    EXPECT_GT(facts.volume, 0.0);
    EXPECT_LE(support::worstHeightAbove(h.get(), points), 1e-5);
    uint32_t quads = 0;
    for (uint32_t f = 0; f < h->numFaces; ++f)
        quads += h->faces[f].numVertices == 4 ? 1 : 0;
    EXPECT_GT(quads, 2000u);
}

TEST(ConvexHull3D, CubeCornersWithDuplicatesAndInteriorLatticeGiveSixQuads)
{
    std::vector<MgcVector3> points;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j)
            for (int k = 0; k <= 4; ++k)
                points.emplace_back(0.25 * i, 0.25 * j, 0.25 * k);
    for (const MgcVector3& c : support::cubePoints()) {
        points.push_back(c);
        points.push_back(c);
    }
    std::shuffle(points.begin(), points.end(), std::mt19937(99));
    HullPtr h(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h->numVertices, 8u);
    ASSERT_EQ(h->numFaces, 6u);
    for (uint32_t f = 0; f < 6; ++f) {
        EXPECT_EQ(h->faces[f].numVertices, 4u);
        const MgcVector3& n = h->faceNormals[f];
        EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0, 1e-12);
    }
    const auto facts = support::hullFacts(h.get());
    EXPECT_TRUE(facts.closed);
    EXPECT_TRUE(facts.counterClockwise);
    EXPECT_NEAR(facts.volume, 1.0, 1e-12);
}

TEST(ConvexHull3D, ResultCarriesOnlyLocalDataAndZeroWorldNormals)
{
    const auto corners = support::cubePoints();
    HullPtr h(convexHull3D(corners.data(), 8));
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h->worldVertices, nullptr);
    EXPECT_EQ(h->uvs, nullptr);
    EXPECT_EQ(h->numUVs, 0u);
    for (uint32_t f = 0; f < h->numFaces; ++f)
        EXPECT_EQ(h->worldFaceNormals[f], MgcVector3());
    EXPECT_EQ(h->center, MgcVector3());
    EXPECT_EQ(h->radius, 0.0);
}

TEST(ConvexHull3D, SmallAndDegenerateInputTable)
{
    const MgcVector3 a(0, 0, 0), b(1, 0, 0), c(0, 2, 0);
    struct Case {
        const char* name;
        std::vector<MgcVector3> points;
        bool isNull;
        int faces;  // -1: not checked
    };
    std::vector<MgcVector3> square;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            square.emplace_back(i, j, 0.0);
    std::vector<MgcVector3> nearlyOne(6, MgcVector3(1, 1, 1));
    for (int i = 0; i < 6; ++i)
        nearlyOne[i].x += 1e-4 * i * 0.01;
    std::vector<MgcVector3> line;
    for (int i = 0; i < 7; ++i)
        line.emplace_back(0.5 * i, 0.0, 0.0);
    const std::vector<Case> cases = {
        {"no points", {}, true, -1},
        {"two points", {a, b}, true, -1},
        {"four coincident points", {a, a, a, a}, true, -1},
        {"points all within the tolerance of one", nearlyOne, true, -1},
        {"three points", {a, b, c}, false, 1},
        {"three collinear points", {a, b, MgcVector3(2, 0, 0)}, false, 1},
        {"coplanar grid", square, true, -1},
        {"collinear points", line, true, -1},
    };
    for (const Case& cs : cases) {
        HullPtr h(convexHull3D(cs.points.data(), static_cast<uint32_t>(cs.points.size())));
        EXPECT_EQ(h.get() == nullptr, cs.isNull) << cs.name;
        if (h.get() == nullptr)
            continue;
        if (cs.faces >= 0) {
            EXPECT_EQ(static_cast<int>(h->numFaces), cs.faces) << cs.name;
        }
        EXPECT_NEAR(computeMeshVolume(*h.get()), 0.0, 1e-9) << cs.name;
    }
}

TEST(ConvexHull3D, ThreePointsGiveOneTriangleWithTheirNormal)
{
    const std::vector<MgcVector3> p = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    HullPtr h(convexHull3D(p.data(), 3));
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h->numVertices, 3u);
    ASSERT_EQ(h->numFaces, 1u);
    EXPECT_EQ(h->faces[0].numVertices, 3u);
    EXPECT_EQ(h->faces[0].vertexIndices[0], 0u);
    EXPECT_EQ(h->faces[0].vertexIndices[1], 1u);
    EXPECT_EQ(h->faces[0].vertexIndices[2], 2u);
    // unit((b - a) x (c - b)) = +z
    EXPECT_EQ(h->faceNormals[0], MgcVector3(0, 0, 1));
    EXPECT_EQ(h->worldFaceNormals[0], MgcVector3(0, 0, 1));

    const std::vector<MgcVector3> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    HullPtr flat(convexHull3D(line.data(), 3));
    ASSERT_NE(flat.get(), nullptr);
    EXPECT_EQ(flat->faceNormals[0], MgcVector3());
}

// A triangle so thin that its turn's squared length is no normal double
// still gets the unit normal of its plane (to the last bit or so), down to
// the smallest subnormal height.
TEST(ConvexHull3D, ThinThreePointTrianglesKeepAUnitNormal)
{
    for (const double height : {1e-150, 1e-160, 1e-200, 1e-300, 5e-324}) {
        const std::vector<MgcVector3> p = {{0, 0, 0}, {1, 0, 0}, {0, height, 0}};
        HullPtr h(convexHull3D(p.data(), 3));
        ASSERT_NE(h.get(), nullptr) << height;
        ASSERT_EQ(h->numFaces, 1u) << height;
        const MgcVector3& n = h->faceNormals[0];
        EXPECT_EQ(n.x, 0.0) << height;
        EXPECT_EQ(n.y, 0.0) << height;
        EXPECT_NEAR(n.z, 1.0, 1e-15) << height;
    }
}

// Four or more points that span no volume have no hull: null, not a flat
// "solid" that misses corners.
TEST(ConvexHull3D, CoplanarInputIsRefused)
{
    std::vector<MgcVector3> points;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            points.emplace_back(i * 0.3 + 0.1 * j, j * 0.2, 1.5);
    HullPtr h(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
    EXPECT_EQ(h.get(), nullptr);
}

TEST(ConvexHull3D, PointWithinTheToleranceInFrontOfAFaceIsNotAdded)
{
    std::vector<MgcVector3> points = support::cubePoints();
    points.emplace_back(0.5, 0.5, 1.0 + 0.5e-5);
    HullPtr h(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h->numVertices, 8u);
    EXPECT_EQ(h->numFaces, 6u);
}

TEST(ConvexHull3D, PyramidOverAFortySidedBaseKeepsItsBaseInSeveralFaces)
{
    std::vector<MgcVector3> points;
    for (int i = 0; i < 40; ++i) {
        const double t = 2.0 * M_PI * i / 40.0;
        points.emplace_back(std::cos(t), std::sin(t), 0.0);
    }
    points.emplace_back(0.0, 0.0, 1.0);
    HullPtr h(convexHull3D(points.data(), 41));
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(h->numVertices, 41u);
    int baseFaces = 0;
    uint32_t baseCorners = 0;
    for (uint32_t f = 0; f < h->numFaces; ++f) {
        if (h->faceNormals[f].z < -0.99999) {
            ++baseFaces;
            baseCorners += h->faces[f].numVertices;
        }
    }
    EXPECT_GT(baseFaces, 1);
    EXPECT_GE(baseCorners, 40u);
    const auto facts = support::hullFacts(h.get());
    EXPECT_TRUE(facts.closed);
    EXPECT_TRUE(facts.counterClockwise);
    EXPECT_LE(support::worstHeightAbove(h.get(), points), 1e-5);
}

TEST(ConvexHull3D, BuildsAreRepeatable)
{
    const std::vector<MgcVector3> points = support::randomSpherePoints(400, 3);
    HullPtr h1(convexHull3D(points.data(), 400));
    HullPtr h2(convexHull3D(points.data(), 400));
    ASSERT_NE(h1.get(), nullptr);
    ASSERT_EQ(h1->numVertices, h2->numVertices);
    ASSERT_EQ(h1->numFaces, h2->numFaces);
    for (uint32_t i = 0; i < h1->numVertices; ++i)
        EXPECT_EQ(h1->vertices[i], h2->vertices[i]);
    for (uint32_t f = 0; f < h1->numFaces; ++f) {
        ASSERT_EQ(h1->faces[f].numVertices, h2->faces[f].numVertices);
        for (uint32_t k = 0; k < h1->faces[f].numVertices; ++k)
            EXPECT_EQ(h1->faces[f].vertexIndices[k], h2->faces[f].vertexIndices[k]);
    }
}

// A thread keeps its build memory for its next hull; what an earlier build
// of any size left there must not change a later hull.
TEST(ConvexHull3D, HullsAreTheSameAfterLargeBuildsOnTheThread)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-1.0, 1.0);
    // Mostly interior points: few faces for their number, so the thread
    // keeps what the build wrote.
    std::vector<MgcVector3> ball;
    while (ball.size() < 9500) {
        const MgcVector3 p(coord(rng), coord(rng), coord(rng));
        if (p.SquaredLength() <= 1.0)
            ball.push_back(p);
    }
    const std::vector<MgcVector3> sphere = support::randomSpherePoints(1000, 5);
    const std::vector<std::vector<MgcVector3>> inputs = {support::randomSpherePoints(400, 3), support::cubePoints(),
                                                         support::randomSpherePoints(64, 9)};
    auto sums = [&inputs]() {
        std::vector<uint64_t> out;
        for (const auto& points : inputs) {
            HullPtr h(convexHull3D(points.data(), static_cast<uint32_t>(points.size())));
            out.push_back(hull_checksums::checksumOf(h.get()));
        }
        return out;
    };
    std::vector<uint64_t> fresh;
    std::thread([&] { fresh = sums(); }).join();
    const std::vector<MgcVector3>* earlier[] = {&ball, &sphere};
    for (const std::vector<MgcVector3>* before : earlier) {
        HullPtr big(convexHull3D(before->data(), static_cast<uint32_t>(before->size())));
        ASSERT_NE(big.get(), nullptr);
        EXPECT_EQ(sums(), fresh);
    }
}

// A build that runs out of memory part way gives no hull (or, when only
// room reserved ahead was refused, the right one), and the thread's next
// build, on what the failed one left in its kept memory, gives the same
// hull as ever. Every allocation of a first build on a thread is made to
// fail in turn (the test program's heap hooks).
TEST(ConvexHull3D, BuildsAfterARefusedAllocationOnTheThreadGiveTheSameHull)
{
    const std::vector<MgcVector3> points = support::randomSpherePoints(64, 17);
    const uint32_t n = static_cast<uint32_t>(points.size());
    // The checksums of both forms' hulls of the points.
    auto bothForms = [&]() {
        HullPtr h(convexHull3D(points.data(), n));
        ZYK_DFmesh* d = convexHull3DDF(points.data(), n);
        const std::pair<uint64_t, uint64_t> sums(hull_checksums::checksumOf(h.get()), hull_checksums::checksumOf(d));
        destroyDFMesh(&d);
        return sums;
    };
    std::pair<uint64_t, uint64_t> reference;
    std::thread([&] { reference = bothForms(); }).join();
    bool reached = true;
    for (long k = 1; reached && k < 100000; ++k) {
        SCOPED_TRACE(k);
        uint64_t failed = 0;
        bool gotHull = false;
        std::pair<uint64_t, uint64_t> again;
        std::thread([&] {
            heapcounter::failAllocationNumber(k);
            ZYKmesh* h = convexHull3D(points.data(), n);
            reached = heapcounter::stopFailing();
            gotHull = h != nullptr;
            if (gotHull)
                failed = hull_checksums::checksumOf(h);
            destroyMesh(&h);
            again = bothForms();
        }).join();
        if (gotHull) {
            EXPECT_EQ(failed, reference.first);
        }
        EXPECT_EQ(again, reference);
    }
    EXPECT_FALSE(reached);
}

namespace {

// Sets whether a point's visible faces may be found by walking from a face
// it lies in front of, for the scope.
class VisibleWalk {
public:
    explicit VisibleWalk(bool on) : was_(convex_hull::visibleWalkEnabled) { convex_hull::visibleWalkEnabled = on; }
    ~VisibleWalk() { convex_hull::visibleWalkEnabled = was_; }
    VisibleWalk(const VisibleWalk&) = delete;
    VisibleWalk& operator=(const VisibleWalk&) = delete;

private:
    bool was_;
};

struct WalkCase {
    const char* name;
    std::vector<MgcVector3> points;
};

std::vector<WalkCase> walkCases()
{
    support::Random random(91);
    std::vector<WalkCase> cases;
    auto add = [&](const char* name, auto make, unsigned count) {
        std::vector<MgcVector3> p;
        for (unsigned i = 0; i < count; ++i)
            p.push_back(make(i));
        cases.push_back({name, std::move(p)});
    };
    add(
        "sphere", [&](unsigned) { return random.direction(); }, 512);
    add(
        "ball", [&](unsigned) { return random.direction() * std::cbrt(random.uniform(0.0, 1.0)); }, 512);
    // Points within 1e-7 of a sphere: many lie within the tolerance of the
    // faces near them.
    add(
        "fuzzy sphere", [&](unsigned) { return random.direction() * (1.0 + random.uniform(-1e-7, 1e-7)); }, 512);
    // Sphere points snapped to a lattice of 1/64: coplanar runs and
    // repeated points.
    add(
        "snapped sphere",
        [&](unsigned) {
            const MgcVector3 d = random.direction();
            return MgcVector3(std::round(d.x * 64) / 64, std::round(d.y * 64) / 64, std::round(d.z * 64) / 64);
        },
        800);
    add(
        "lattice", [&](unsigned i) { return MgcVector3(i % 6, (i / 6) % 6, i / 36) * 0.2; }, 216);
    add(
        "slab",
        [&](unsigned) {
            return MgcVector3(random.uniform(-1, 1), random.uniform(-1, 1), 0.01 * random.uniform(-1, 1));
        },
        512);
    add(
        "box faces",
        [&](unsigned i) {
            MgcVector3 q = random.point(1.0);
            (i % 3 == 0 ? q.x : i % 3 == 1 ? q.y : q.z) = (i / 3) % 2 ? 1.0 : -1.0;
            return q;
        },
        600);
    add(
        "small far sphere", [&](unsigned) { return MgcVector3(1e3, -2e3, 5e2) + random.direction() * 2e-3; }, 512);
    // A unit sphere a billion units out: the rounding there is too coarse
    // for the walk to show its region holds the farthest face for every
    // point, so the full search takes over part way through.
    add(
        "far sphere", [&](unsigned) { return MgcVector3(1e9, -1e9, 1e9) + random.direction(); }, 512);
    add(
        "large sphere", [&](unsigned) { return random.direction(); }, 3000);
    // A unit sphere a hundred trillion units out: the walk's rounding
    // allowance there exceeds every height on the hull, so it never shows
    // its region and the full search finds every visible set.
    add(
        "sphere never walked", [&](unsigned) { return MgcVector3(1e14, -1e14, 1e14) + random.direction(); }, 300);
    // Coordinates near the largest whose products still fit a double.
    add(
        "huge sphere", [&](unsigned) { return random.direction() * 1e75; }, 300);
    // A few points: the starting tetrahedron and one or two additions.
    add(
        "five points", [&](unsigned) { return random.direction(); }, 5);
    add(
        "six points", [&](unsigned) { return random.direction(); }, 6);
    return cases;
}

}  // namespace

TEST(ConvexHull3D, WalkingToTheVisibleFacesGivesTheHullOfTheFullSearch)
{
    for (const WalkCase& c : walkCases()) {
        SCOPED_TRACE(c.name);
        const uint32_t n = static_cast<uint32_t>(c.points.size());
        uint64_t walked, searched, walkedDF, searchedDF;
        {
            VisibleWalk on(true);
            HullPtr h(convexHull3D(c.points.data(), n));
            ASSERT_NE(h.get(), nullptr);
            walked = hull_checksums::checksumOf(h.get());
            ZYK_DFmesh* d = convexHull3DDF(c.points.data(), n);
            walkedDF = hull_checksums::checksumOf(d);
            destroyDFMesh(&d);
        }
        {
            VisibleWalk off(false);
            HullPtr h(convexHull3D(c.points.data(), n));
            searched = hull_checksums::checksumOf(h.get());
            ZYK_DFmesh* d = convexHull3DDF(c.points.data(), n);
            searchedDF = hull_checksums::checksumOf(d);
            destroyDFMesh(&d);
        }
        EXPECT_EQ(walked, searched);
        EXPECT_EQ(walkedDF, searchedDF);
    }
}
