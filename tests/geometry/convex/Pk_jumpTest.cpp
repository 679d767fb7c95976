#include "geometry/convex/Pk_jump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "geometry/mesh/ShapeRecords.h"

using Mgc::MgcVector3;

TEST(Pk_jump, NoQueryObjectBeforeTheCollisionManager)
{
    EXPECT_EQ(pkJumpInstance, nullptr);
    Pk_jump query;
    EXPECT_TRUE(query.reserve());
    ZYKcapsule cap;
    cap.center = MgcVector3(0, 0, 0);
    cap.axis = MgcVector3(0, 0, 1);
    cap.length = 2.0;
    cap.radius = 0.5;
    // Perpendicular direction: the lower end.
    EXPECT_EQ(query.capsuleSupport(cap, MgcVector3(1, 0, 0)), MgcVector3(0.5, 0, -1));
    EXPECT_EQ(query.capsuleSupport(cap, MgcVector3(0, 0, 1)), MgcVector3(0, 0, 1.5));
}

// ---------------------------------------------------------------------------

#include <memory>
#include <random>

#include "geometry/bounds/BCapsule.h"
#include "geometry/bounds/BVAAbox.h"
#include "geometry/bounds/BVbox.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/SupportWalk.h"
#include "geometry/mesh/FaceAdjacency.h"
#include "geometry/mesh/VertexNeighbours.h"
#include "support/ConvexShapes.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

namespace {

SupportRecord freshRecord()
{
    SupportRecord r{};
    r.vertexA = r.vertexB = -1;
    return r;
}

// Along the record's direction d the first shape lies below the second by
// more than the tolerance's order: max_A d.p < min_B d.p.
bool directionSeparates(const support::PlacedHull& a, const support::PlacedHull& b, const MgcVector3& d)
{
    double maxA = -1e300, minB = 1e300;
    for (uint32_t i = 0; i < a.mesh->numVertices; ++i)
        maxA = std::max(maxA, d.Dot(a.v(i)));
    for (uint32_t i = 0; i < b.mesh->numVertices; ++i)
        minB = std::min(minB, d.Dot(b.v(i)));
    return minB - maxA > -1e-5;
}

}  // namespace

TEST(Pk_jump, SeparatedHullsStopAtTheCentreDirection)
{
    Pk_jump q;
    support::PlacedHull a(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    support::PlacedHull b(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(3, 0, 0));
    SupportRecord r = freshRecord();
    EXPECT_FALSE(q.intersectMeshMesh(&a.bv, &b.bv, r));
    EXPECT_NEAR(r.direction.x, 1.0, 1e-12);
    EXPECT_NEAR(a.v(r.vertexA).x, 0.5, 1e-12);
    EXPECT_NEAR(b.v(r.vertexB).x, 2.5, 1e-12);
    // A second query from the kept record ends at the first check.
    EXPECT_FALSE(q.intersectMeshMesh(&a.bv, &b.bv, r));
}

TEST(Pk_jump, DeeplyOverlappingHullsOverlap)
{
    Pk_jump q;
    support::PlacedHull a(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    support::PlacedHull b(support::tetrahedronPoints(0.4), support::rotationAbout(MgcVector3(1, 2, 3), 0.7),
                          MgcVector3(0.2, 0.1, 0));
    SupportRecord r = freshRecord();
    EXPECT_TRUE(q.intersectMeshMesh(&a.bv, &b.bv, r));
}

TEST(Pk_jump, CoincidentCentresWithoutCacheStillOverlap)
{
    Pk_jump q;
    support::PlacedHull a(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(1, 1, 1));
    support::PlacedHull b(support::boxPoints(0.3, 0.6, 0.2), support::rotationAbout(MgcVector3(0, 1, 0), 0.3),
                          MgcVector3(1, 1, 1));
    SupportRecord r = freshRecord();
    EXPECT_TRUE(q.intersectMeshMesh(&a.bv, &b.bv, r));
    EXPECT_FALSE(std::isnan(r.direction.x) || std::isnan(r.direction.y) || std::isnan(r.direction.z));

    ZYKcapsule cap;
    cap.center = MgcVector3(1, 1, 1);
    cap.axis = MgcVector3(0, 1, 0);
    cap.length = 0.5;
    cap.radius = 0.2;
    SupportRecord rc = freshRecord();
    EXPECT_TRUE(q.intersectMeshCapsule(&a.bv, &cap, rc));
    SupportRecord rs = freshRecord();
    EXPECT_TRUE(q.intersectMeshSphere(&a.bv, MgcVector3(1, 1, 1), 0.1, rs));
    EXPECT_TRUE(q.intersectSphereSphere(MgcVector3(1, 1, 1), 0.5, MgcVector3(1, 1, 1), 0.2));
}

// Cubes, tetrahedra and random hulls of 20 to 200 points at random poses:
// the answer agrees with a separating-axis reference whenever the gap or
// depth exceeds 1e-4, every query ends, and a "separated" answer leaves a
// direction that really separates.
TEST(Pk_jump, OverlapAgreesWithSeparatingAxisReference)
{
    Pk_jump q;
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> sizes(20, 200);
    auto shape = [&](int kind) {
        if (kind == 0)
            return support::boxPoints(0.5, 0.4, 0.3);
        if (kind == 1)
            return support::tetrahedronPoints(0.6);
        return support::randomPoints(rng, sizes(rng), 0.7);
    };
    int decided = 0, overlaps = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int ka = trial % 3, kb = (trial / 3) % 3;
        const auto pa = shape(ka);
        const auto pb = shape(kb);
        support::PlacedHull a(pa, support::rotationAbout(MgcVector3(u(rng), u(rng), u(rng) + 2.0), 3.0 * u(rng)),
                              MgcVector3(u(rng), u(rng), u(rng)) * 0.3);
        support::PlacedHull b(pb, support::rotationAbout(MgcVector3(u(rng) + 2.0, u(rng), u(rng)), 3.0 * u(rng)),
                              MgcVector3(u(rng), u(rng), u(rng)) * 1.4);
        ASSERT_NE(a.mesh, nullptr);
        ASSERT_NE(b.mesh, nullptr);
        const double gap = support::satGap(a, b);
        SupportRecord r = freshRecord();
        const bool overlap = q.intersectMeshMesh(&a.bv, &b.bv, r);
        if (!overlap) {
            EXPECT_TRUE(directionSeparates(a, b, r.direction)) << "trial " << trial;
        }
        if (gap > 1e-4) {
            EXPECT_FALSE(overlap) << "trial " << trial << " gap " << gap;
            ++decided;
        } else if (gap < -1e-4) {
            EXPECT_TRUE(overlap) << "trial " << trial << " depth " << gap;
            ++decided;
            ++overlaps;
        }
    }
    EXPECT_GT(decided, 250);
    EXPECT_GT(overlaps, 40);
    EXPECT_LT(overlaps, decided - 40);
}

TEST(Pk_jump, BoxAndCapsuleSearches)
{
    Pk_jump q;
    support::PlacedHull cube(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    ZYKbox rec;
    rec.center = MgcVector3(0, 0, 0);
    rec.axes.SetIdentity();
    rec.extents[0] = rec.extents[1] = rec.extents[2] = 0.5;
    BVbox box(&rec);
    ZYKAAbox aarec{MgcVector3(-0.5, -0.5, -0.5), MgcVector3(0.5, 0.5, 0.5)};
    BVAAbox aabox(&aarec);

    struct Case {
        MgcVector3 centre;
        MgcVector3 axis;
        bool overlap;
    } cases[] = {
        {MgcVector3(0, 0.7, 0), MgcVector3(1, 0, 0), true},   // lying on top, 0.05 deep
        {MgcVector3(0, 0.8, 0), MgcVector3(1, 0, 0), false},  // lying 0.05 above
        {MgcVector3(0, 1.2, 0), MgcVector3(0, 1, 0), true},   // standing, lower end 0.05 deep
        {MgcVector3(0, 1.3, 0), MgcVector3(0, 1, 0), false},
        {MgcVector3(1.0, 1.0, 0), MgcVector3(0, 0, 1), false},  // beside an edge, 0.46 apart
        {MgcVector3(0.6, 0.6, 0), MgcVector3(0, 0, 1), true},   // over an edge, 0.11 deep
    };
    for (const Case& c : cases) {
        ZYKcapsule cap;
        cap.center = c.centre;
        cap.axis = c.axis;
        cap.length = 1.0;
        cap.radius = 0.25;
        SupportRecord r1 = freshRecord(), r2 = freshRecord(), r3 = freshRecord();
        EXPECT_EQ(q.intersectMeshCapsule(&cube.bv, &cap, r1), c.overlap) << c.centre.y;
        EXPECT_EQ(q.intersectBoxCapsule(&box, &cap, r2), c.overlap) << c.centre.y;
        EXPECT_EQ(q.intersectAABoxCapsule(&aabox, &cap, r3), c.overlap) << c.centre.y;
    }
    support::PlacedHull far(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0.9, 0));
    SupportRecord r = freshRecord();
    EXPECT_TRUE(q.intersectMeshBox(&far.bv, &box, r));
    support::PlacedHull apart(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 1.1));
    r = freshRecord();
    EXPECT_FALSE(q.intersectMeshBox(&apart.bv, &box, r));
    EXPECT_NEAR(r.direction.z, -1.0, 1e-12);

    EXPECT_TRUE(q.intersectSphereSphere(MgcVector3(0, 0, 0), 1.0, MgcVector3(1.9, 0, 0), 1.0));
    EXPECT_FALSE(q.intersectSphereSphere(MgcVector3(0, 0, 0), 1.0, MgcVector3(2.1, 0, 0), 1.0));
    r = freshRecord();
    EXPECT_TRUE(q.intersectMeshSphere(&cube.bv, MgcVector3(0, 0.9, 0), 0.45, r));
    r = freshRecord();
    EXPECT_FALSE(q.intersectMeshSphere(&cube.bv, MgcVector3(0, 1.0, 0), 0.45, r));
}

TEST(Pk_jump, MissingShapesAreNotOverlapping)
{
    Pk_jump q;
    support::PlacedHull cube(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    SupportRecord r = freshRecord();
    EXPECT_FALSE(q.intersectMeshMesh(nullptr, &cube.bv, r));
    EXPECT_FALSE(q.intersectMeshCapsule(&cube.bv, nullptr, r));
    BVmesh empty;
    EXPECT_FALSE(q.intersectMeshMesh(&empty, &cube.bv, r));
}

TEST(Pk_jump, StaleCachedVerticesAreReset)
{
    Pk_jump q;
    support::PlacedHull a(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0, 0, 0));
    support::PlacedHull b(support::boxPoints(0.5, 0.5, 0.5), support::identity(), MgcVector3(0.5, 0, 0));
    SupportRecord r{};
    r.direction = MgcVector3(1, 0, 0);
    r.vertexA = 999;
    r.vertexB = -7;
    EXPECT_TRUE(q.intersectMeshMesh(&a.bv, &b.bv, r));
}

namespace {

// Shapes and directions for the support walks: boxes (many equal values
// along faces and edges, also with -0 components), a thin slab, a
// tetrahedron and random points; random directions, a zero and a NaN one.
std::vector<std::vector<MgcVector3>> supportWalkShapes(std::mt19937& rng)
{
    return {support::boxPoints(0.5, 0.5, 0.5), support::boxPoints(0.5, 0.25, 1.0), support::tetrahedronPoints(0.4),
            support::randomPoints(rng, 80, 1.0), support::boxPoints(2.0, 1e-3, 2.0)};
}

std::vector<MgcVector3> supportWalkDirections(std::mt19937& rng, int randomCount)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<MgcVector3> dirs;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z)
                if (x || y || z) {
                    dirs.push_back(Mgc::Unitized(MgcVector3(x, y, z)));
                    dirs.push_back(MgcVector3(x == 0 ? -0.0 : x, y == 0 ? -0.0 : y, z == 0 ? -0.0 : z));
                }
    for (int i = 0; i < randomCount; ++i)
        dirs.push_back(Mgc::Unitized(MgcVector3(unit(rng), unit(rng), unit(rng))));
    dirs.push_back(MgcVector3(0.0, 0.0, 0.0));
    dirs.push_back(MgcVector3(std::nan(""), 1.0, 0.0));
    return dirs;
}

// The support walk measured plainly: every step measures every neighbour of
// the vertex over its edge records, the one it came from included.
int32_t walkMeasuringEveryNeighbour(const BVmesh& mesh, int32_t start, const MgcVector3& d)
{
    const MgcVector3* p = mesh.mesh->worldVertices;
    int32_t current = (start < 0 || static_cast<uint32_t>(start) >= mesh.mesh->numVertices) ? 0 : start;
    if (!mesh.vertexRecords || !mesh.edges || static_cast<uint32_t>(current) >= mesh.numVertexRecords)
        return current;
    double bestValue = d.Dot(p[current]);
    for (uint32_t steps = 0; steps <= mesh.mesh->numVertices; ++steps) {
        int32_t best = current;
        const connect_vertex& rec = mesh.vertexRecords[current];
        for (uint32_t k = 0; k < rec.numEdges; ++k) {
            const connect_edge& e = mesh.edges[rec.edges[k]];
            const int32_t other = static_cast<uint32_t>(current) == e.vertex0 ? static_cast<int32_t>(e.vertex1)
                                                                              : static_cast<int32_t>(e.vertex0);
            const double value = d.Dot(p[other]);
            if (value > bestValue) {
                bestValue = value;
                best = other;
            }
        }
        if (best == current)
            return current;
        current = best;
    }
    return current;
}

}  // namespace

// The walk over the flat neighbour table picks the very vertex the walk over
// the edge records picks, ties included, from every start; also with the
// table handed in by the caller and with none handed in.
TEST(Pk_jump, MeshSupportIsTheSameWithAndWithoutTheNeighbourTable)
{
    Pk_jump q;
    std::mt19937 rng(11);
    const std::vector<std::vector<MgcVector3>> shapes = supportWalkShapes(rng);
    const std::vector<MgcVector3> dirs = supportWalkDirections(rng, 40);
    for (const std::vector<MgcVector3>& points : shapes) {
        for (const Mgc::MgcMatrix3& r : {support::identity(), support::rotationAbout(MgcVector3(1, 2, 3), 0.7)}) {
            support::PlacedHull flat(points, r, MgcVector3(0.1, 2.0, -3.0));
            support::PlacedHull edges(points, r, MgcVector3(0.1, 2.0, -3.0));
            ASSERT_NE(vertexNeighboursOf(flat.bv), nullptr);
            dropVertexNeighbours(edges.bv);
            const VertexNeighbours* table = vertexNeighboursOf(flat.bv);
            for (const MgcVector3& d : dirs) {
                for (int32_t start = -1; start <= static_cast<int32_t>(flat.mesh->numVertices); ++start) {
                    const int32_t walked = q.meshSupport(&edges.bv, start, d);
                    ASSERT_EQ(q.meshSupport(&flat.bv, start, d), walked);
                    // The table looked up once by the caller, or none.
                    ASSERT_EQ(q.meshSupport(&flat.bv, table, start, d), walked);
                    ASSERT_EQ(q.meshSupport(&edges.bv, nullptr, start, d), walked);
                }
            }
        }
    }
}

// Not measuring the vertex a step came from changes no walk: the same vertex
// as a walk that measures every neighbour, ties included, from every start,
// with and without the neighbour table, under several rotations, tiny and
// huge sizes and far positions.
TEST(Pk_jump, MeshSupportEndsWhereAWalkMeasuringEveryNeighbourEnds)
{
    Pk_jump q;
    std::mt19937 rng(23);
    const std::vector<std::vector<MgcVector3>> shapes = supportWalkShapes(rng);
    const std::vector<MgcVector3> dirs = supportWalkDirections(rng, 30);
    const Mgc::MgcMatrix3 rotations[] = {support::identity(), support::rotationAbout(MgcVector3(1, 2, 3), 0.7),
                                         support::rotationAbout(MgcVector3(-2, 1, 0.5), 2.9)};
    const double scales[] = {1.0, 1e-3, 1e4};
    const MgcVector3 offsets[] = {MgcVector3(0.1, 2.0, -3.0), MgcVector3(-0.0, 0.0, -0.0), MgcVector3(1e6, -3e5, 7.0)};
    for (const std::vector<MgcVector3>& points : shapes) {
        for (double scale : scales) {
            std::vector<MgcVector3> scaled;
            for (const MgcVector3& point : points)
                scaled.push_back(point * scale);
            for (const Mgc::MgcMatrix3& r : rotations) {
                for (const MgcVector3& offset : offsets) {
                    support::PlacedHull flat(scaled, r, offset);
                    support::PlacedHull edges(scaled, r, offset);
                    dropVertexNeighbours(edges.bv);
                    for (const MgcVector3& d : dirs) {
                        for (int32_t start = -1; start <= static_cast<int32_t>(flat.mesh->numVertices); ++start) {
                            const int32_t plain = walkMeasuringEveryNeighbour(edges.bv, start, d);
                            ASSERT_EQ(q.meshSupport(&flat.bv, start, d), plain);
                            ASSERT_EQ(q.meshSupport(&edges.bv, start, d), plain);
                        }
                    }
                }
            }
        }
    }
}

// A query's support walker (SupportWalk.h) picks the very vertex meshSupport
// picks, ties included, from every start (in range or not), with the mesh's
// neighbour table and without one, for the walk shapes and boxes at tiny and
// huge sizes, under two rotations and at a near and a far placement. The
// boxes' walks read every vertex's value measured at once, four at a time
// where the processor has AVX and two at a time (both are tried), from
// coordinates the walker lays out, from the mesh's description, or past a
// description of another mesh (which it does not read).
class SupportWalkerMeasures : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { vectorSupportWalkEnabled = GetParam(); }
    void TearDown() override { vectorSupportWalkEnabled = true; }
};

INSTANTIATE_TEST_SUITE_P(Pk_jump, SupportWalkerMeasures, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FourAtATime" : "TwoAtATime";
                         });

TEST_P(SupportWalkerMeasures, SupportWalkerPicksTheVertexMeshSupportPicks)
{
    Pk_jump q;
    std::mt19937 rng(41);
    std::vector<std::vector<MgcVector3>> shapes = supportWalkShapes(rng);
    shapes.push_back(support::boxPoints(5e-4, 5e-4, 5e-4));
    shapes.push_back(support::boxPoints(5e3, 2e3, 5e3));
    const std::vector<MgcVector3> dirs = supportWalkDirections(rng, 40);
    const Mgc::MgcMatrix3 rotations[] = {support::identity(), support::rotationAbout(MgcVector3(1, 2, 3), 0.7)};
    const MgcVector3 offsets[] = {MgcVector3(0.1, 2.0, -3.0), MgcVector3(1e6, -3e5, 7.0)};
    int threeEachPlacements = 0;
    for (const std::vector<MgcVector3>& points : shapes) {
        for (const Mgc::MgcMatrix3& r : rotations) {
            for (const MgcVector3& offset : offsets) {
                support::PlacedHull tabled(points, r, offset);
                support::PlacedHull untabled(points, r, offset);
                dropVertexNeighbours(untabled.bv);
                const VertexNeighbours* table = vertexNeighboursOf(tabled.bv);
                ASSERT_NE(table, nullptr);
                threeEachPlacements += table->threeEach ? 1 : 0;
                CentreLineHull described;
                describeForCentreLine(tabled.mesh, described);
                CentreLineHull describedOther;
                describeForCentreLine(untabled.mesh, describedOther);
                const SupportWalk walkTabled(q, &tabled.bv, table);
                const SupportWalk walkDescribed(q, &tabled.bv, table, &described);
                const SupportWalk walkPastOther(q, &tabled.bv, table, &describedOther);
                const SupportWalk walkUntabled(q, &untabled.bv, nullptr, &describedOther);
                const int32_t count = static_cast<int32_t>(tabled.mesh->numVertices);
                for (const MgcVector3& d : dirs) {
                    for (int32_t start = -1; start <= count; ++start) {
                        const int32_t expected = q.meshSupport(&tabled.bv, table, start, d);
                        ASSERT_EQ(walkTabled(start, d), expected);
                        ASSERT_EQ(walkDescribed(start, d), expected);
                        ASSERT_EQ(walkPastOther(start, d), expected);
                        ASSERT_EQ(walkUntabled(start, d), q.meshSupport(&untabled.bv, nullptr, start, d));
                    }
                }
            }
        }
    }
    // The five boxes take the walk laid in the walker at every placement.
    EXPECT_GE(threeEachPlacements, 5 * 4);
}

TEST(Pk_jump, MeshSupportClimbsToTheExtremeVertex)
{
    Pk_jump q;
    support::PlacedHull h(support::boxPoints(0.5, 0.5, 0.5), support::rotationAbout(MgcVector3(1, 1, 0), 0.4),
                          MgcVector3(0, 0, 0));
    const MgcVector3 dirs[] = {MgcVector3(1, 0, 0), MgcVector3(0, -1, 0), MgcVector3(0.3, 0.2, -0.9)};
    for (const MgcVector3& d : dirs) {
        double best = -1e300;
        for (uint32_t i = 0; i < h.mesh->numVertices; ++i)
            best = std::max(best, d.Dot(h.v(i)));
        for (int32_t start = 0; start < static_cast<int32_t>(h.mesh->numVertices); ++start)
            EXPECT_NEAR(d.Dot(h.v(q.meshSupport(&h.bv, start, d))), best, 1e-12);
    }
}

namespace {

// The first value of a search from an empty record: along the unit line
// between the centres, the support difference's value, as the search
// measures it.
struct FirstStep {
    bool overlap = false;
    SupportRecord record{};
};

FirstStep searchFromEmptyRecord(Pk_jump& q, const support::PlacedHull& a, const support::PlacedHull& b)
{
    FirstStep step;
    step.record = freshRecord();
    step.overlap = q.intersectMeshMesh(&a.bv, &b.bv, step.record);
    return step;
}

}  // namespace

// Boxes and tetrahedra at random poses and scales from 1e-3 to 1e4, with
// gaps along the centre line from well inside the tolerance to far apart:
// whenever the centre-line test says "apart", the search from an empty
// record answers false on the centre line with a value beyond the
// tolerance; and it decides nearly every pair that the line parts clearly.
TEST(Pk_jump, CentreLineTestAgreesWithTheSearchsFirstStep)
{
    Pk_jump q;
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int apart = 0;
    int clearlyParted = 0;
    for (double scale : {1e-3, 1.0, 1e4}) {
        for (int trial = 0; trial < 400; ++trial) {
            const auto pa = trial % 2 ? support::boxPoints(0.5 * scale, 0.4 * scale, 0.3 * scale)
                                      : support::tetrahedronPoints(0.6 * scale);
            const auto pb = trial % 3 ? support::boxPoints(0.3 * scale, 0.6 * scale, 0.5 * scale)
                                      : support::tetrahedronPoints(0.5 * scale);
            const MgcVector3 offset = MgcVector3(u(rng), u(rng), u(rng)) * (5.0 * scale);
            support::PlacedHull a(pa, support::rotationAbout(MgcVector3(u(rng), u(rng) + 2.0, u(rng)), 3.0 * u(rng)),
                                  offset);
            support::PlacedHull b(pb, support::rotationAbout(MgcVector3(u(rng) + 2.0, u(rng), u(rng)), 3.0 * u(rng)),
                                  offset + MgcVector3(u(rng), u(rng), u(rng)) * (1.6 * scale));
            ASSERT_NE(a.mesh, nullptr);
            ASSERT_NE(b.mesh, nullptr);
            const FirstStep step = searchFromEmptyRecord(q, a, b);
            MgcVector3 line = b.mesh->worldCenter - a.mesh->worldCenter;
            line.Unitize(MgcVector3::UNITIZE_TOLERANCE);
            const bool decided = q.separatedOnCentreLine(&a.bv, &b.bv);
            if (decided) {
                ++apart;
                EXPECT_FALSE(step.overlap) << "scale " << scale << " trial " << trial;
                EXPECT_TRUE(step.record.direction == line) << "scale " << scale << " trial " << trial;
                EXPECT_GT(step.record.direction.Dot(step.record.difference), 1e-5)
                    << "scale " << scale << " trial " << trial;
            }
            // Parted along the line by far more than the tolerance and the
            // rounding: the test must see it.
            double highestA = -1e300, lowestB = 1e300;
            for (uint32_t i = 0; i < a.mesh->numVertices; ++i)
                highestA = std::max(highestA, line.Dot(a.v(i)));
            for (uint32_t i = 0; i < b.mesh->numVertices; ++i)
                lowestB = std::min(lowestB, line.Dot(b.v(i)));
            if (lowestB - highestA > 1e-5 + 1e-9 * scale) {
                ++clearlyParted;
                EXPECT_TRUE(decided) << "scale " << scale << " trial " << trial;
            }
        }
    }
    EXPECT_GT(clearlyParted, 300);
    EXPECT_GE(apart, clearlyParted);
}

// Pairs the test must leave undecided: overlapping, touching within the
// tolerance, parted only off the centre line, too many vertices, a missing
// or empty mesh, and a vertex that is not a number.
TEST(Pk_jump, CentreLineTestLeavesDoubtfulPairsToTheSearch)
{
    Pk_jump q;
    const auto cube = support::boxPoints(0.5, 0.5, 0.5);
    support::PlacedHull origin(cube, support::identity(), MgcVector3(0, 0, 0));
    struct Case {
        const char* what;
        MgcVector3 centre;
    };
    const Case cases[] = {
        {"overlapping", MgcVector3(0.7, 0.2, 0.0)},
        {"touching", MgcVector3(1.0, 0.0, 0.0)},
        {"within the tolerance", MgcVector3(1.0 + 5e-6, 0.0, 0.0)},
    };
    for (const Case& c : cases) {
        support::PlacedHull other(cube, support::identity(), c.centre);
        EXPECT_FALSE(q.separatedOnCentreLine(&origin.bv, &other.bv)) << c.what;
    }
    // Two slabs 0.1 apart along x, whose centre line runs steeply up the
    // slabs' faces: along it their ranges overlap.
    const auto slab = support::boxPoints(0.5, 2.0, 2.0);
    support::PlacedHull lower(slab, support::identity(), MgcVector3(0, 0, 0));
    support::PlacedHull beside(slab, support::identity(), MgcVector3(1.1, 3.5, 0));
    EXPECT_FALSE(q.separatedOnCentreLine(&lower.bv, &beside.bv));
    EXPECT_FALSE(searchFromEmptyRecord(q, lower, beside).overlap);
    support::PlacedHull apart(cube, support::identity(), MgcVector3(1.1, 0.0, 0.0));
    EXPECT_TRUE(q.separatedOnCentreLine(&origin.bv, &apart.bv));

    std::mt19937 rng(7);
    support::PlacedHull many(support::randomPoints(rng, 60, 0.5), support::identity(), MgcVector3(5, 0, 0));
    ASSERT_GT(many.mesh->numVertices, kCentreLineVertexLimit);
    EXPECT_FALSE(q.separatedOnCentreLine(&origin.bv, &many.bv));
    EXPECT_FALSE(q.separatedOnCentreLine(&many.bv, &origin.bv));

    BVmesh empty;
    EXPECT_FALSE(q.separatedOnCentreLine(&empty, &apart.bv));
    EXPECT_FALSE(q.separatedOnCentreLine(&apart.bv, nullptr));

    support::PlacedHull broken(cube, support::identity(), MgcVector3(3, 0, 0));
    broken.mesh->worldVertices[5].y = std::nan("");
    EXPECT_FALSE(q.separatedOnCentreLine(&origin.bv, &broken.bv));
    support::PlacedHull endless(cube, support::identity(), MgcVector3(3, 0, 0));
    endless.mesh->worldVertices[2].z = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(q.separatedOnCentreLine(&origin.bv, &endless.bv));
    EXPECT_FALSE(q.separatedOnCentreLine(&endless.bv, &origin.bv));
    // A centre that is not finite: the test makes its direction as the
    // search does, so an "apart" from it is the search's answer too.
    support::PlacedHull lost(cube, support::identity(), MgcVector3(3, 0, 0));
    for (const double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        lost.mesh->worldCenter.x = bad;
        if (q.separatedOnCentreLine(&origin.bv, &lost.bv)) {
            EXPECT_FALSE(searchFromEmptyRecord(q, origin, lost).overlap) << bad;
        }
    }

    // Far from the origin the rounding margin grows with the coordinates: a
    // gap of 2e-5 at 1e8 is left to the search (which finds the pair apart),
    // a gap of 0.1 is not.
    const MgcVector3 far(1e8, 1e8, 0);
    support::PlacedHull farCube(cube, support::identity(), far);
    support::PlacedHull nearlyTouching(cube, support::identity(), far + MgcVector3(1.0 + 2e-5, 0, 0));
    EXPECT_FALSE(q.separatedOnCentreLine(&farCube.bv, &nearlyTouching.bv));
    EXPECT_FALSE(searchFromEmptyRecord(q, farCube, nearlyTouching).overlap);
    support::PlacedHull farApart(cube, support::identity(), far + MgcVector3(1.1, 0, 0));
    EXPECT_TRUE(q.separatedOnCentreLine(&farCube.bv, &farApart.bv));
}

// A hull described for the centre-line test (its placed vertices laid out
// by coordinate, with their absolute sum) gives the answer of the hull
// measured from its vertices, bit for bit in every pair: boxes at random
// poses, scales and gaps, touching and nearly touching boxes, far from the
// origin, and vertices that are not finite. A description is read only for
// a mesh of eight vertices whose present vertex array it was made from.
TEST(Pk_jump, DescribedHullsGiveTheCentreLineAnswerOfTheirVertices)
{
    Pk_jump q;
    struct Pair {
        std::unique_ptr<support::PlacedHull> a;
        std::unique_ptr<support::PlacedHull> b;
    };
    std::vector<Pair> pairs;
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (double scale : {1e-3, 1.0, 1e4}) {
        for (int trial = 0; trial < 200; ++trial) {
            const MgcVector3 offset = MgcVector3(u(rng), u(rng), u(rng)) * (5.0 * scale);
            const auto pa = trial % 5 ? support::boxPoints(0.5 * scale, 0.4 * scale, 0.3 * scale)
                                      : support::tetrahedronPoints(0.6 * scale);
            Pair p;
            p.a = std::make_unique<support::PlacedHull>(
                pa, support::rotationAbout(MgcVector3(u(rng), u(rng) + 2.0, u(rng)), 3.0 * u(rng)), offset);
            p.b = std::make_unique<support::PlacedHull>(
                support::boxPoints(0.3 * scale, 0.6 * scale, 0.5 * scale),
                support::rotationAbout(MgcVector3(u(rng) + 2.0, u(rng), u(rng)), 3.0 * u(rng)),
                offset + MgcVector3(u(rng), u(rng), u(rng)) * (1.6 * scale));
            pairs.push_back(std::move(p));
        }
    }
    const auto cube = support::boxPoints(0.5, 0.5, 0.5);
    const MgcVector3 far(1e8, 1e8, 0);
    struct Placed {
        MgcVector3 first;
        MgcVector3 second;
    };
    const Placed placed[] = {
        // Extremes of zero on either side of a plane through the origin.
        {MgcVector3(-0.5, 0, 0), MgcVector3(0.5, 0, 0)},
        {MgcVector3(0, 0, 0.5), MgcVector3(0, 0, -0.5)},
        {MgcVector3(-0.5, -0.5, 0), MgcVector3(0.5, 0.5, 0)},
        {MgcVector3(0, 0, 0), MgcVector3(1.0, 0, 0)},
        {MgcVector3(0, 0, 0), MgcVector3(1.0 + 5e-6, 0, 0)},
        {MgcVector3(0, 0, 0), MgcVector3(1.0 + 2e-5, 0, 0)},
        {MgcVector3(0, 0, 0), MgcVector3(1.1, 0, 0)},
        {far, far + MgcVector3(1.0 + 2e-5, 0, 0)},
        {far, far + MgcVector3(1.1, 0, 0)},
        {MgcVector3(0, 0, 0), MgcVector3(0, 0, 0)},
        {MgcVector3(0, 0, 0), MgcVector3(3, 0, 0)},
        {MgcVector3(0, 0, 0), MgcVector3(0, 3, 0)},
    };
    for (const Placed& c : placed) {
        Pair p;
        p.a = std::make_unique<support::PlacedHull>(cube, support::identity(), c.first);
        p.b = std::make_unique<support::PlacedHull>(cube, support::identity(), c.second);
        pairs.push_back(std::move(p));
    }
    // Vertices that are not finite, in the last two pairs of three cubes apart.
    pairs[pairs.size() - 2].b->mesh->worldVertices[5].y = std::nan("");
    pairs[pairs.size() - 1].b->mesh->worldVertices[2].z = std::numeric_limits<double>::infinity();

    int apart = 0;
    int described = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const support::PlacedHull& a = *pairs[i].a;
        const support::PlacedHull& b = *pairs[i].b;
        CentreLineHull da;
        CentreLineHull db;
        describeForCentreLine(a.mesh, da);
        describeForCentreLine(b.mesh, db);
        EXPECT_EQ(da.of != nullptr, a.mesh->numVertices == CentreLineHull::kVertices) << i;
        described += da.of != nullptr;
        const bool measured = q.separatedOnCentreLine(&a.bv, &b.bv);
        apart += measured;
        EXPECT_EQ(q.separatedOnCentreLine(&a.bv, &b.bv, &da, &db), measured) << i;
        EXPECT_EQ(q.separatedOnCentreLine(&b.bv, &a.bv, &db, &da), q.separatedOnCentreLine(&b.bv, &a.bv)) << i;
        EXPECT_EQ(q.separatedOnCentreLine(&a.bv, &b.bv, &da, nullptr), measured) << i;
        EXPECT_EQ(q.separatedOnCentreLine(&a.bv, &b.bv, nullptr, &db), measured) << i;
        // Each description given for the other mesh: neither is read.
        EXPECT_EQ(q.separatedOnCentreLine(&a.bv, &b.bv, &db, &da), measured) << i;
    }
    EXPECT_GT(apart, 100);
    EXPECT_GT(described, 400);

    // A mesh of another size leaves the description empty.
    CentreLineHull none;
    none.of = pairs[0].b->mesh->worldVertices;
    support::PlacedHull tetrahedron(support::tetrahedronPoints(0.5), support::identity(), MgcVector3(0, 0, 0));
    describeForCentreLine(tetrahedron.mesh, none);
    EXPECT_EQ(none.of, nullptr);
    describeForCentreLine(nullptr, none);
    EXPECT_EQ(none.of, nullptr);
}

// Described cubes three apart, one coordinate or centre of which is not
// finite or so large that the sums made from it are not: the described
// answer is the measured one, and it is "not apart" for every such pair
// (the measured test refuses a direction or a scale that is not finite).
// Pairs that stay finite but whose centre line cannot be made unit keep
// the measured answer too.
TEST(Pk_jump, DescribedHullsLeaveWhatIsNotFiniteUndecided)
{
    Pk_jump q;
    const auto cube = support::boxPoints(0.5, 0.5, 0.5);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    enum Target { VertexOfA, VertexOfB, CentreOfA, CentreOfB, EveryVertexOfB };
    struct Case {
        const char* what;
        Target target;
        int coordinate;  // 0 x, 1 y, 2 z
        double value;
        bool finite;  // every value and sum made from the pair is finite
    };
    const Case cases[] = {
        {"a vertex of A not a number", VertexOfA, 0, nan, false},
        {"a vertex of B not a number", VertexOfB, 1, nan, false},
        {"a vertex of B infinite", VertexOfB, 2, inf, false},
        {"a vertex of B infinite below", VertexOfB, 0, -inf, false},
        {"a vertex of B whose coordinate sum overflows", VertexOfB, 0, 1.7e308, false},
        {"every vertex of B where the sum overflows", EveryVertexOfB, 0, 1e308, false},
        {"the centre of B infinite", CentreOfB, 0, inf, false},
        {"the centre of B infinite off the line", CentreOfB, 1, -inf, false},
        {"the centre of A infinite", CentreOfA, 2, inf, false},
        {"the centre of B not a number", CentreOfB, 0, nan, true},
        {"centres whose difference overflows", CentreOfA, 0, -1.7e308, true},
        {"centres whose squared distance overflows", CentreOfB, 0, 1e200, true},
        {"a vertex of B far but finite", VertexOfB, 0, 1e300, true},
        {"nothing changed", VertexOfB, 0, 3.5, true},
    };
    for (const Case& c : cases) {
        support::PlacedHull a(cube, support::identity(), MgcVector3(0, 0, 0));
        support::PlacedHull b(cube, support::identity(), MgcVector3(3, 0, 0));
        ASSERT_EQ(a.mesh->numVertices, CentreLineHull::kVertices);
        const auto set = [&c](MgcVector3& v) { (c.coordinate == 0 ? v.x : c.coordinate == 1 ? v.y : v.z) = c.value; };
        switch (c.target) {
        case VertexOfA: set(a.mesh->worldVertices[3]); break;
        case VertexOfB: set(b.mesh->worldVertices[6]); break;
        case CentreOfA: set(a.mesh->worldCenter); break;
        case CentreOfB: set(b.mesh->worldCenter); break;
        case EveryVertexOfB:
            for (uint32_t i = 0; i < b.mesh->numVertices; ++i)
                set(b.mesh->worldVertices[i]);
            break;
        }
        CentreLineHull da;
        CentreLineHull db;
        describeForCentreLine(a.mesh, da);
        describeForCentreLine(b.mesh, db);
        const bool measured = q.separatedOnCentreLine(&a.bv, &b.bv);
        EXPECT_EQ(q.separatedOnCentreLine(&a.bv, &b.bv, &da, &db), measured) << c.what;
        EXPECT_EQ(describedHullsSeparated(a.mesh->worldCenter, b.mesh->worldCenter, da, db), measured) << c.what;
        EXPECT_EQ(q.separatedOnCentreLine(&b.bv, &a.bv, &db, &da), q.separatedOnCentreLine(&b.bv, &a.bv)) << c.what;
        EXPECT_EQ(describedHullsSeparated(b.mesh->worldCenter, a.mesh->worldCenter, db, da),
                  q.separatedOnCentreLine(&b.bv, &a.bv))
            << c.what;
        if (!c.finite) {
            EXPECT_FALSE(measured) << c.what;
        }
    }
}
