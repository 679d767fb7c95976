#include "geometry/mesh/PinchedVertices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/mesh/MeshEdgeCounts.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "support/ShardFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// Two unit cubes, [0,1]^3 and [1,2]^3, sharing the vertex (1,1,1) by index:
// two shells touching at one vertex.
support::Solid cubesSharingAVertex()
{
    return support::weldedToBox(support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1)),
                                support::box(MgcVector3(1, 1, 1), MgcVector3(2, 2, 2)));
}

}  // namespace

TEST(PinchedVertices, OnlyVerticesWithSeveralFansOnACrowdedEdgeOrInOneShellAreSplit)
{
    struct Case {
        const char* name;
        support::Solid solid;
        unsigned copies;
        int pinchedAfter;
    };
    const Case cases[] = {
        {"a cube", support::unitCube(), 0, 0},
        {"a triangulated L prism", support::triangulated(support::lPrism()), 0, 0},
        {"cubes sharing an edge", support::cubesSharingAnEdge(), 2, 0},
        {"cubes sharing a vertex", cubesSharingAVertex(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::DFMeshPtr mesh = support::dfMeshOf(c.solid, 1);
        const std::uint32_t vertices = mesh->numVertices;
        std::vector<std::vector<std::uint32_t>> before;
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
            before.emplace_back(mesh->faces[f].vertexIndices,
                                mesh->faces[f].vertexIndices + mesh->faces[f].numVertices);
        EXPECT_EQ(splitPinchedVertices(*mesh), c.copies);
        ASSERT_EQ(mesh->numVertices, vertices + c.copies);
        EXPECT_EQ(support::pinchedVertices(*mesh), c.pinchedAfter);
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
            for (std::uint32_t k = 0; k < mesh->faces[f].numVertices; ++k) {
                const std::uint32_t now = mesh->faces[f].vertexIndices[k];
                const std::uint32_t was = before[f][k];
                if (now != was) {
                    // A copy stands where its vertex stood.
                    EXPECT_GE(now, vertices);
                    EXPECT_EQ(mesh->worldVertices[now], mesh->worldVertices[was]);
                    EXPECT_EQ(mesh->vertices[now], mesh->vertices[was]);
                }
            }
        }
    }
}

namespace {

// A bipyramid of `sides` sides about the z axis between `bottom` and `top`
// (points 0 and 1; the ring follows), faces wound outwards.
support::Solid bipyramid(unsigned sides, const MgcVector3& top, const MgcVector3& bottom)
{
    support::Solid s;
    s.points = {top, bottom};
    const MgcVector3 middle = (top + bottom) * 0.5;
    for (unsigned i = 0; i < sides; ++i) {
        const double angle = 6.283185307179586 * i / sides;
        s.points.push_back(middle + MgcVector3(std::cos(angle), std::sin(angle), 0.0));
    }
    for (unsigned i = 0; i < sides; ++i) {
        const std::uint32_t a = 2 + i, b = 2 + (i + 1) % sides;
        s.faces.push_back({0, a, b});
        s.faces.push_back({1, b, a});
    }
    return s;
}

// b's points joined to a's where they are equal, b's faces renumbered.
support::Solid weldedByPoints(support::Solid a, const support::Solid& b)
{
    std::vector<std::uint32_t> map;
    for (const MgcVector3& p : b.points) {
        std::uint32_t index = static_cast<std::uint32_t>(a.points.size());
        for (std::uint32_t i = 0; i < index; ++i)
            if (a.points[i] == p)
                index = i;
        if (index == a.points.size())
            a.points.push_back(p);
        map.push_back(index);
    }
    for (const auto& f : b.faces)
        a.faces.push_back({map[f[0]], map[f[1]], map[f[2]]});
    return a;
}

// The solid turned half way round the axis (1, 0, 1): (x, y, z) becomes
// (z, -y, x) exactly, so the tip (0, 0, 1) and the point (1, 0, 0) trade
// places.
support::Solid turnedAboutXZ(support::Solid s)
{
    for (MgcVector3& p : s.points)
        p = MgcVector3(p.z, -p.y, p.x);
    return s;
}

}  // namespace

// Vertices with many corners (the tips of many-sided bipyramids) are
// grouped into fans by the same rule as vertices with few.
TEST(PinchedVertices, VerticesWithManyCornersFollowTheSameRule)
{
    struct Case {
        const char* name;
        support::Solid solid;
        unsigned copies;
        int pinchedAfter;
    };
    const support::Solid tall = bipyramid(12, MgcVector3(0, 0, 1), MgcVector3(0, 0, -1));
    const Case cases[] = {
        {"a 12-sided bipyramid", tall, 0, 0},
        {"a 40-sided bipyramid", bipyramid(40, MgcVector3(0, 0, 2), MgcVector3(0, 0, -0.5)), 0, 0},
        // Two shells touching at a tip of 24 corners: left as it is.
        {"bipyramids sharing a tip", weldedByPoints(tall, bipyramid(12, MgcVector3(0, 0, 3), MgcVector3(0, 0, 1))), 0,
         1},
        // Four faces along the shared edge, one end a tip of 16 corners:
        // the second bipyramid gets copies of both ends (its ring points
        // beside the edge, each a neighbour of both copies, stay whole).
        {"bipyramids sharing an edge", weldedByPoints(tall, turnedAboutXZ(tall)), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::DFMeshPtr mesh = support::dfMeshOf(c.solid, 1);
        const std::uint32_t vertices = mesh->numVertices;
        EXPECT_EQ(splitPinchedVertices(*mesh), c.copies);
        ASSERT_EQ(mesh->numVertices, vertices + c.copies);
        EXPECT_EQ(support::pinchedVertices(*mesh), c.pinchedAfter);
    }
}

namespace {

// The faces of the tetrahedron a, b, c, d appended to s's, wound alike
// (each of its edges run once each way).
void addTetrahedron(support::Solid& s, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    s.faces.push_back({a, c, b});
    s.faces.push_back({a, b, d});
    s.faces.push_back({a, d, c});
    s.faces.push_back({b, c, d});
}

// Two tetrahedra on the edge 0-1 (its ends named first, the second's
// faces after the first's), touching along that edge alone.
support::Solid tetrahedraSharingAnEdge()
{
    support::Solid s;
    s.points = {MgcVector3(0, 0, 0),   MgcVector3(0, 0, 1),    MgcVector3(1, 0, 0.5),
                MgcVector3(0, 1, 0.5), MgcVector3(-1, 0, 0.5), MgcVector3(0, -1, 0.5)};
    addTetrahedron(s, 0, 1, 2, 3);
    addTetrahedron(s, 0, 1, 4, 5);
    return s;
}

// A spine of `edges` edges along x (points 0 .. edges), each edge the one
// edge shared by two tetrahedra: a chain of vertices each crowded on both
// sides, every tetrahedron's far corners neighbours of both ends of its
// spine edge.
support::Solid tetrahedraAlongASpine(std::uint32_t edges)
{
    support::Solid s;
    for (std::uint32_t j = 0; j <= edges; ++j)
        s.points.push_back(MgcVector3(j, 0, 0));
    for (std::uint32_t j = 0; j < edges; ++j) {
        for (const double side : {1.0, -1.0}) {
            const std::uint32_t a = static_cast<std::uint32_t>(s.points.size());
            s.points.push_back(MgcVector3(j + 0.5, side, 0));
            s.points.push_back(MgcVector3(j + 0.5, side, side));
            addTetrahedron(s, j, j + 1, a, a + 1);
        }
    }
    return s;
}

// A tetrahedron (named first) standing on the ring edge between points 2
// and 3 of a bipyramid of `sides` sides (named after it), outside it.
support::Solid tetrahedronOnARingEdge(unsigned sides)
{
    const support::Solid pyramid = bipyramid(sides, MgcVector3(0, 0, 1), MgcVector3(0, 0, -1));
    support::Solid s;
    s.points = {pyramid.points[2], pyramid.points[3], MgcVector3(3, 0.5, 0), MgcVector3(3, 0.5, 1)};
    addTetrahedron(s, 0, 1, 2, 3);
    return weldedByPoints(s, pyramid);
}

}  // namespace

// Where lumps touch along an edge, a corner of a later lump that neighbours
// both ends of the edge sees both ends split before it: its faces still
// make one fan (the edges to the two copies have a face each way), so it
// keeps its vertex, and every lump comes out closed with ends of its own.
TEST(PinchedVertices, ACornerBesideBothEndsOfACrowdedEdgeKeepsItsFan)
{
    const support::Solid cubeA = support::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1));
    const support::Solid cubeB = support::box(MgcVector3(1, 1, 0), MgcVector3(2, 2, 1));
    struct Case {
        const char* name;
        support::Solid solid;
        unsigned copies;
    };
    const Case cases[] = {
        {"tetrahedra sharing an edge", tetrahedraSharingAnEdge(), 2},
        {"triangulated cubes sharing an edge", support::triangulated(support::cubesSharingAnEdge()), 2},
        {"the same, the other cube first", support::triangulated(support::weldedToBox(cubeB, cubeA)), 2},
        // The ends get one copy each, every inner spine point (four
        // tetrahedra) three.
        {"tetrahedra along a spine of one edge", tetrahedraAlongASpine(1), 2},
        {"tetrahedra along a spine of three edges", tetrahedraAlongASpine(3), 8},
        // The tip of 40 corners beside both ends of the ring edge.
        {"a tetrahedron on a ring edge of a 40-sided bipyramid", tetrahedronOnARingEdge(40), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::DFMeshPtr mesh = support::dfMeshOf(c.solid, 1);
        const std::uint32_t vertices = mesh->numVertices;
        ASSERT_GT(support::pinchedVertices(*mesh), 0);
        ASSERT_FALSE(countMeshEdges(*mesh).closed());
        EXPECT_EQ(splitPinchedVertices(*mesh), c.copies);
        ASSERT_EQ(mesh->numVertices, vertices + c.copies);
        // Closed, each fan with a vertex of its own, and every face kept
        // with its corners where they were.
        EXPECT_TRUE(countMeshEdges(*mesh).closed());
        EXPECT_EQ(support::pinchedVertices(*mesh), 0);
        ASSERT_EQ(mesh->numFaces, c.solid.faces.size());
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
            ASSERT_EQ(mesh->faces[f].numVertices, c.solid.faces[f].size());
            for (std::uint32_t k = 0; k < mesh->faces[f].numVertices; ++k) {
                const std::uint32_t now = mesh->faces[f].vertexIndices[k];
                const std::uint32_t was = c.solid.faces[f][k];
                EXPECT_TRUE(now == was || now >= vertices);
                EXPECT_EQ(mesh->vertices[now], c.solid.points[was]);
                EXPECT_EQ(mesh->worldVertices[now], c.solid.points[was]);
            }
        }
    }
}

TEST(PinchedVertices, AFaceNamingNoVertexLeavesTheMeshAsItIs)
{
    // Two cubes sharing an edge get copies of its ends, but a corner naming
    // a vertex past the mesh's makes it no mesh to repair.
    const support::DFMeshPtr mesh = support::dfMeshOf(support::cubesSharingAnEdge(), 1);
    const std::uint32_t vertices = mesh->numVertices;
    DFmeshFace& last = mesh->faces[mesh->numFaces - 1];
    last.vertexIndices[last.numVertices - 1] = vertices;
    std::vector<std::vector<std::uint32_t>> before;
    for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
        before.emplace_back(mesh->faces[f].vertexIndices, mesh->faces[f].vertexIndices + mesh->faces[f].numVertices);
    EXPECT_EQ(splitPinchedVertices(*mesh), 0u);
    EXPECT_EQ(mesh->numVertices, vertices);
    for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
        EXPECT_EQ(std::vector<std::uint32_t>(mesh->faces[f].vertexIndices,
                                             mesh->faces[f].vertexIndices + mesh->faces[f].numVertices),
                  before[f]);
}

namespace {

// A ring of `segments` prisms of `sides` sides round the z axis whose first
// cross-section is shrunk to one point: a closed surface, one shell, whose
// two ends meet at that point (a fan of 2 * sides corners each side).
support::Solid ringPinchedToAPoint(unsigned segments, unsigned sides)
{
    support::Solid s;
    s.points.push_back(MgcVector3(3, 0, 0));
    auto at = [&](unsigned section, unsigned j) { return section == 0 ? 0u : 1 + (section - 1) * sides + j % sides; };
    for (unsigned i = 1; i < segments; ++i) {
        const double turn = 6.283185307179586 * i / segments;
        const MgcVector3 centre(3 * std::cos(turn), 3 * std::sin(turn), 0);
        const MgcVector3 out(std::cos(turn), std::sin(turn), 0);
        for (unsigned j = 0; j < sides; ++j) {
            const double angle = 6.283185307179586 * j / sides;
            s.points.push_back(centre + out * std::cos(angle) + MgcVector3(0, 0, std::sin(angle)));
        }
    }
    for (unsigned i = 0; i < segments; ++i) {
        const unsigned next = (i + 1) % segments;
        for (unsigned j = 0; j < sides; ++j) {
            const std::uint32_t a = at(i, j), b = at(i, j + 1), c = at(next, j + 1), d = at(next, j);
            if (i == 0)
                s.faces.push_back({a, c, d});
            else if (next == 0)
                s.faces.push_back({a, b, c});
            else
                s.faces.push_back({a, b, c, d});
        }
    }
    return s;
}

}  // namespace

// Where the two ends of one shell meet at a vertex, the vertex is split
// whether its corners are few or many; the ring is then one surface.
TEST(PinchedVertices, ARingWhoseEndsMeetAtAVertexGetsACopyThere)
{
    struct Case {
        const char* name;
        support::Solid solid;
    };
    const Case cases[] = {
        {"3 sides, 6 corners at the point", ringPinchedToAPoint(8, 3)},
        {"4 sides, 8 corners at the point", ringPinchedToAPoint(8, 4)},
        {"5 sides, 10 corners at the point", ringPinchedToAPoint(8, 5)},
        {"12 sides, 24 corners at the point", ringPinchedToAPoint(10, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::DFMeshPtr mesh = support::dfMeshOf(c.solid, 1);
        const std::uint32_t vertices = mesh->numVertices;
        ASSERT_EQ(support::pinchedVertices(*mesh), 1);
        EXPECT_EQ(splitPinchedVertices(*mesh), 1u);
        ASSERT_EQ(mesh->numVertices, vertices + 1);
        EXPECT_EQ(support::pinchedVertices(*mesh), 0);
        // The point and its copy stand in one place, each used by one end.
        EXPECT_EQ(mesh->worldVertices[vertices], mesh->worldVertices[0]);
        std::uint32_t atPoint = 0, atCopy = 0;
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
            for (std::uint32_t k = 0; k < mesh->faces[f].numVertices; ++k) {
                atPoint += mesh->faces[f].vertexIndices[k] == 0 ? 1u : 0u;
                atCopy += mesh->faces[f].vertexIndices[k] == vertices ? 1u : 0u;
            }
        EXPECT_EQ(atPoint, atCopy);
        EXPECT_TRUE(countMeshEdges(*mesh).closed());
    }
}

// A point where the two ends of a ring of 50,000 sides meet has 100,000
// corners in two fans (the ends' triangles): the end met second gets a copy
// of the point, every other corner keeps its vertex, and the ring is one
// closed surface. (The fans at such a point are grouped in time near
// linear in its corners, the repair counting its corners itself or from
// counts made while the mesh was written.)
TEST(PinchedVertices, APointOfAHundredThousandCornersInTwoFansGetsACopyForOne)
{
    constexpr unsigned kSides = 50000;
    const support::Solid ring = ringPinchedToAPoint(3, kSides);
    ASSERT_EQ(ring.faces.size(), 3 * kSides);
    ASSERT_EQ(support::pinchedVertices(*support::dfMeshOf(ring, 1)), 1);
    for (const bool counted : {false, true}) {
        SCOPED_TRACE(counted ? "corners counted while writing" : "corners counted by the repair");
        const support::DFMeshPtr mesh = support::dfMeshOf(ring, 1);
        const std::uint32_t vertices = mesh->numVertices;
        unsigned copies = 0;
        if (counted) {
            VertexCornerCounts counts;
            counts.start(vertices);
            for (std::uint32_t f = 0; f < mesh->numFaces; ++f)
                for (std::uint32_t k = 0; k < mesh->faces[f].numVertices; ++k)
                    counts.add(mesh->faces[f].vertexIndices[k]);
            copies = splitPinchedVertices(*mesh, counts);
        } else {
            copies = splitPinchedVertices(*mesh);
        }
        EXPECT_EQ(copies, 1u);
        ASSERT_EQ(mesh->numVertices, vertices + 1);
        EXPECT_EQ(mesh->vertices[vertices], mesh->vertices[0]);
        EXPECT_EQ(mesh->worldVertices[vertices], mesh->worldVertices[0]);
        // Faces 0 .. kSides - 1 (the first end, met first) keep the point,
        // the last kSides (the other end) take the copy; nothing else moves.
        std::uint32_t atPoint = 0, atCopy = 0, moved = 0;
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
            ASSERT_EQ(mesh->faces[f].numVertices, ring.faces[f].size());
            for (std::uint32_t k = 0; k < mesh->faces[f].numVertices; ++k) {
                const std::uint32_t now = mesh->faces[f].vertexIndices[k];
                const std::uint32_t was = ring.faces[f][k];
                if (was == 0 && now == 0)
                    atPoint += f < kSides ? 1u : 0u;
                else if (was == 0 && now == vertices)
                    atCopy += f >= 2 * kSides ? 1u : 0u;
                else if (now != was)
                    ++moved;
            }
        }
        EXPECT_EQ(atPoint, kSides);
        EXPECT_EQ(atCopy, kSides);
        EXPECT_EQ(moved, 0u);
        EXPECT_EQ(support::pinchedVertices(*mesh), 0);
        EXPECT_TRUE(countMeshEdges(*mesh).closed());
    }
}

// A mesh of more vertices than the repair keeps room for between calls
// (2^17) is repaired as a small one: the pinched ring (24 corners at its
// point) beside a row of 16,500 small boxes, before and after the ring
// alone, so that a small mesh also follows a large one.
TEST(PinchedVertices, AMeshTooLargeForTheKeptRoomIsRepairedAlike)
{
    const support::Solid ring = ringPinchedToAPoint(10, 12);
    std::vector<support::Solid> parts = {ring};
    for (int i = 0; i < 16500; ++i)
        parts.push_back(support::box(MgcVector3(i, 10, 0), MgcVector3(i + 0.5, 10.5, 0.5)));
    const support::Solid large = support::join(parts);
    ASSERT_GT(large.points.size(), std::size_t{1} << 17);
    for (const support::Solid* solid : {&large, &ring, &large}) {
        SCOPED_TRACE(solid->points.size());
        const support::DFMeshPtr mesh = support::dfMeshOf(*solid, 1);
        const std::uint32_t vertices = mesh->numVertices;
        ASSERT_EQ(support::pinchedVertices(*mesh), 1);
        EXPECT_EQ(splitPinchedVertices(*mesh), 1u);
        ASSERT_EQ(mesh->numVertices, vertices + 1);
        EXPECT_EQ(support::pinchedVertices(*mesh), 0);
        EXPECT_EQ(mesh->worldVertices[vertices], mesh->worldVertices[0]);
        EXPECT_TRUE(countMeshEdges(*mesh).closed());
    }
}

namespace {

// The two repairs left the same vertices, positions and faces.
void compareRepairs(const ZYK_DFmesh& counted, const ZYK_DFmesh& counting)
{
    ASSERT_EQ(counted.numVertices, counting.numVertices);
    for (std::uint32_t v = 0; v < counted.numVertices; ++v) {
        EXPECT_EQ(counted.vertices[v], counting.vertices[v]);
        EXPECT_EQ(counted.worldVertices[v], counting.worldVertices[v]);
    }
    for (std::uint32_t f = 0; f < counted.numFaces; ++f)
        EXPECT_EQ(std::vector<std::uint32_t>(counted.faces[f].vertexIndices,
                                             counted.faces[f].vertexIndices + counted.faces[f].numVertices),
                  std::vector<std::uint32_t>(counting.faces[f].vertexIndices,
                                             counting.faces[f].vertexIndices + counting.faces[f].numVertices));
}

}  // namespace

TEST(PinchedVertices, CornersCountedWhileWritingGiveTheSameRepair)
{
    // The repair from corners counted by the writer of the mesh is the one
    // that counts them itself: the same copies, the same faces and positions,
    // with one count record reused from mesh to mesh.
    const support::Solid tall = bipyramid(12, MgcVector3(0, 0, 1), MgcVector3(0, 0, -1));
    struct Case {
        const char* name;
        support::Solid solid;
        bool cornerPastTheVertices;
    };
    const Case cases[] = {
        {"a cube", support::unitCube(), false},
        {"cubes sharing an edge", support::cubesSharingAnEdge(), false},
        {"cubes sharing a vertex", cubesSharingAVertex(), false},
        {"a 40-sided bipyramid", bipyramid(40, MgcVector3(0, 0, 2), MgcVector3(0, 0, -0.5)), false},
        {"bipyramids sharing an edge", weldedByPoints(tall, turnedAboutXZ(tall)), false},
        {"tetrahedra along a spine of three edges", tetrahedraAlongASpine(3), false},
        {"a tetrahedron on a ring edge of a 40-sided bipyramid", tetrahedronOnARingEdge(40), false},
        {"cubes sharing an edge, a corner past the vertices", support::cubesSharingAnEdge(), true},
    };
    VertexCornerCounts counts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::DFMeshPtr counting = support::dfMeshOf(c.solid, 1);
        const support::DFMeshPtr counted = support::dfMeshOf(c.solid, 1);
        for (ZYK_DFmesh* mesh : {counting.get(), counted.get()}) {
            if (c.cornerPastTheVertices) {
                DFmeshFace& last = mesh->faces[mesh->numFaces - 1];
                last.vertexIndices[last.numVertices - 1] = mesh->numVertices;
            }
        }
        counts.start(counted->numVertices);
        for (std::uint32_t f = 0; f < counted->numFaces; ++f)
            for (std::uint32_t k = 0; k < counted->faces[f].numVertices; ++k)
                counts.add(counted->faces[f].vertexIndices[k]);
        EXPECT_EQ(splitPinchedVertices(*counted, counts), splitPinchedVertices(*counting));
        compareRepairs(*counted, *counting);
    }
}

TEST(PinchedVertices, CountsNotOfTheMeshAreCountedAfresh)
{
    // Counts used up by an earlier repair, or started for another vertex
    // count, give the repair that counts the corners itself.
    const support::Solid tall = bipyramid(12, MgcVector3(0, 0, 1), MgcVector3(0, 0, -1));
    const support::Solid solids[] = {support::cubesSharingAnEdge(), cubesSharingAVertex(),
                                     weldedByPoints(tall, turnedAboutXZ(tall))};
    enum class Counts { UsedUp, FewerVertices, MoreVertices };
    for (const support::Solid& solid : solids) {
        for (const Counts kind : {Counts::UsedUp, Counts::FewerVertices, Counts::MoreVertices}) {
            SCOPED_TRACE(static_cast<int>(kind));
            const support::DFMeshPtr counting = support::dfMeshOf(solid, 1);
            const support::DFMeshPtr counted = support::dfMeshOf(solid, 1);
            const support::DFMeshPtr earlier = support::dfMeshOf(solid, 1);
            const std::uint32_t nV = counted->numVertices;
            VertexCornerCounts counts;
            counts.start(kind == Counts::FewerVertices ? nV - 2 : kind == Counts::MoreVertices ? nV + 7 : nV);
            for (std::uint32_t f = 0; f < counted->numFaces; ++f)
                for (std::uint32_t k = 0; k < counted->faces[f].numVertices; ++k)
                    counts.add(counted->faces[f].vertexIndices[k]);
            if (kind == Counts::UsedUp)
                splitPinchedVertices(*earlier, counts);
            EXPECT_EQ(splitPinchedVertices(*counted, counts), splitPinchedVertices(*counting));
            compareRepairs(*counted, *counting);
        }
    }
}

namespace {

// The solid with the corner at `vertex` of face `face` named twice in a
// row: the face keeps its shape, but runs once from the vertex to itself.
support::Solid withCornerDoubled(support::Solid s, std::size_t face, std::uint32_t vertex)
{
    std::vector<std::uint32_t>& corners = s.faces[face];
    corners.insert(std::find(corners.begin(), corners.end(), vertex), vertex);
    return s;
}

// Four faces on the edge 0-1, two each way, fanned at 0 as (0 1 2, 1 0 3)
// and (0 1 4, 1 0 5) but at 1 as (0 1 2, 1 0 5) and (1 0 3, 0 1 4): a
// surface closed as an index list whose crowded edge has no pairing that
// holds at both ends. Splitting both ends by their fans would open four
// edges. With `doubled`, points 2 to 5 each have two faces naming them twice
// in a row (the faces 0 2 3, 0 4 5 and 2 5 4 3 with those corners doubled).
support::Solid crossedAtAnEdge(bool doubled)
{
    support::Solid s;
    s.points = {MgcVector3(0, 0, 0),   MgcVector3(0, 0, 1),    MgcVector3(1, 0, 0.5),
                MgcVector3(0, 1, 0.5), MgcVector3(-1, 0, 0.5), MgcVector3(0, -1, 0.5)};
    s.faces = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 0, 5}, {0, 2, 3}, {0, 4, 5}, {1, 5, 2}, {1, 3, 4}, {2, 5, 4, 3}};
    if (doubled) {
        for (const std::uint32_t v : {2u, 3u})
            s = withCornerDoubled(s, 4, v);
        for (const std::uint32_t v : {4u, 5u})
            s = withCornerDoubled(s, 5, v);
        for (const std::uint32_t v : {2u, 3u, 4u, 5u})
            s = withCornerDoubled(s, 8, v);
    }
    return s;
}

std::vector<std::vector<std::uint32_t>> cornersOf(const ZYK_DFmesh& mesh)
{
    std::vector<std::vector<std::uint32_t>> corners;
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f)
        corners.emplace_back(mesh.faces[f].vertexIndices, mesh.faces[f].vertexIndices + mesh.faces[f].numVertices);
    return corners;
}

}  // namespace

// A face running from a vertex to itself (two equal corners in a row) is
// no edge: it neither counts as open nor crowds its vertex. A repair that
// would open edges is refused however many such runs it pairs up; one that
// opens none goes ahead beside them.
TEST(PinchedVertices, FacesRunningFromAVertexToItselfAreNoEdges)
{
    struct Case {
        const char* name;
        support::Solid solid;
        unsigned copies;
        int pinchedAfter;  // -1: as many as before
    };
    const support::Solid ring = ringPinchedToAPoint(8, 4);
    // Faces 0 .. 3 are the first end's at point 0, faces 28 .. 31 the
    // last end's.
    const support::Solid ringDoubled = withCornerDoubled(withCornerDoubled(ring, 1, 0), 30, 0);
    // Point 7 is the one the cubes share: faces 1, 3 and 5 of the first
    // cube and 6, 8 and 10 of the second have a corner there.
    const support::Solid cubes = cubesSharingAVertex();
    const support::Solid cubesDoubled = withCornerDoubled(withCornerDoubled(cubes, 1, 7), 6, 7);
    const Case cases[] = {
        // Refused alike with and without the doubled corners (splitting
        // the ends of the crossed edge pairs up the runs at points 2 to 5
        // as it opens four edges).
        {"an edge crossed at its ends", crossedAtAnEdge(false), 0, -1},
        {"the same, points beside it named twice in two faces each", crossedAtAnEdge(true), 0, -1},
        // Each end of the ring keeps its own run at the point.
        {"a ring pinched at a point, a face of each end naming it twice", ringDoubled, 1, 0},
        // Two shells keep the vertex they touch at, while the cubes on an
        // edge beside them get their copies.
        {"cubes sharing a vertex named twice by a face of each, beside cubes sharing an edge",
         support::join({cubesDoubled, support::cubesSharingAnEdge()}), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::DFMeshPtr mesh = support::dfMeshOf(c.solid, 1);
        const std::uint32_t vertices = mesh->numVertices;
        const MeshEdgeCounts edgesBefore = countMeshEdges(*mesh);
        ASSERT_EQ(edgesBefore.openEdges + edgesBefore.flippedEdges, 0u);
        const int pinchedBefore = support::pinchedVertices(*mesh);
        ASSERT_GT(pinchedBefore, 0);
        EXPECT_EQ(splitPinchedVertices(*mesh), c.copies);
        ASSERT_EQ(mesh->numVertices, vertices + c.copies);
        EXPECT_EQ(support::pinchedVertices(*mesh), c.pinchedAfter < 0 ? pinchedBefore : c.pinchedAfter);
        // No edge opened, none flipped; every corner kept its vertex or
        // took a copy of it.
        const MeshEdgeCounts edgesAfter = countMeshEdges(*mesh);
        EXPECT_EQ(edgesAfter.openEdges, 0u);
        EXPECT_EQ(edgesAfter.flippedEdges, 0u);
        EXPECT_LE(edgesAfter.nonManifoldEdges, edgesBefore.nonManifoldEdges);
        const auto after = cornersOf(*mesh);
        ASSERT_EQ(after.size(), c.solid.faces.size());
        for (std::size_t f = 0; f < after.size(); ++f) {
            ASSERT_EQ(after[f].size(), c.solid.faces[f].size());
            for (std::size_t k = 0; k < after[f].size(); ++k) {
                const std::uint32_t now = after[f][k], was = c.solid.faces[f][k];
                EXPECT_TRUE(now == was || now >= vertices);
                EXPECT_EQ(mesh->worldVertices[now], c.solid.points[was]);
            }
        }
    }
}
