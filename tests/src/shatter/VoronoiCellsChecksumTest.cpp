// The cells of the shatter road pinned bit for bit: a fixed corpus of
// sources (a cube with UVs, L and U solids, a pebble, two separate boxes in
// one mesh) and seed sets of every style is cut cell by cell as shatterMesh
// cuts it (seeds sorted by distance to the first, then every cell's seeds by
// distance to its own), and the shards are hashed: vertices, world vertices,
// UVs, normals, centre, faces in order with their corners, UV indices, flags
// (the cut-face mark among them), alive, part and shading labels, and the
// shard ids. The expected hashes were recorded from the road as it stood
// before it was made faster; any change to a shard changes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "examples/zyksim/OrganicMesh.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "src/shatter/VoronoiCells.h"
#include "support/SeedRequests.h"

namespace road_checksum {

using Mgc::MgcVector3;

struct Destroy {
    void operator()(ZYK_DFmesh* m) const { destroyDFMesh(&m); }
};
using Source = std::unique_ptr<ZYK_DFmesh, Destroy>;

// FNV-1a over the bytes of each value (doubles by their bit patterns).
class Fnv {
public:
    template <class T>
    void add(const T& value)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            m_hash ^= bytes[i];
            m_hash *= 1099511628211ull;
        }
    }
    void add(const MgcVector3& v)
    {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    std::uint64_t value() const { return m_hash; }

private:
    std::uint64_t m_hash = 14695981039346656037ull;
};

void hashShard(const ZYK_DFmesh& m, Fnv& h)
{
    h.add(m.shardId);
    h.add(m.numVertices);
    h.add(m.numUVs);
    h.add(m.numFaces);
    h.add(m.numUVSets);
    h.add(m.flags);
    for (std::uint32_t i = 0; i < m.numVertices; ++i) {
        h.add(m.vertices[i]);
        h.add(m.worldVertices[i]);
    }
    for (std::uint32_t i = 0; m.uvs != nullptr && i < m.numUVs; ++i)
        h.add(m.uvs[i]);
    h.add(m.center);
    h.add(m.worldCenter);
    for (std::uint32_t f = 0; f < m.numFaces; ++f) {
        const DFmeshFace& face = m.faces[f];
        h.add(face.numVertices);
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            h.add(face.vertexIndices[k]);
            h.add(face.uvIndices != nullptr ? face.uvIndices[k] : 0xFFFFFFFFu);
        }
        h.add(face.alive);
        h.add(face.flags);
        h.add(face.pieceId);
        h.add(face.shadingIndex);
        h.add(face.numUVSets);
        h.add(m.faceNormals[f]);
        h.add(m.worldFaceNormals[f]);
    }
}

// A cuttable source of the soup in world coordinates (placement identity),
// with Newell normals and, when asked, one UV per corner: the corner's
// position projected on the face's two widest axes, scaled per face so
// that faces differ.
Source sourceOf(const organic::PolygonSoup& soup, bool withUVs)
{
    std::uint32_t corners = 0;
    for (const auto& f : soup.faces)
        corners += static_cast<std::uint32_t>(f.size());
    Source mesh(allocateDFMesh(static_cast<unsigned>(soup.points.size()), withUVs ? corners : 0,
                               static_cast<unsigned>(soup.faces.size()), withUVs ? 1 : 0));
    for (std::size_t i = 0; i < soup.points.size(); ++i) {
        const auto& p = soup.points[i];
        mesh->vertices[i] = mesh->worldVertices[i] = MgcVector3(p[0], p[1], p[2]);
    }
    std::uint32_t uv = 0;
    for (std::size_t f = 0; f < soup.faces.size(); ++f) {
        const std::vector<int>& c = soup.faces[f];
        DFmeshFace& face = mesh->faces[f];
        face.resize(static_cast<unsigned>(c.size()), withUVs ? 1 : 0);
        face.alive = 1;
        face.shadingIndex = static_cast<std::uint8_t>(f % 3);
        MgcVector3 n;
        for (std::size_t k = 0; k < c.size(); ++k) {
            const MgcVector3& a = mesh->vertices[c[k]];
            const MgcVector3& b = mesh->vertices[c[(k + 1) % c.size()]];
            n += MgcVector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        }
        n.Unitize();
        for (std::size_t k = 0; k < c.size(); ++k) {
            face.vertexIndices[k] = static_cast<std::uint32_t>(c[k]);
            if (withUVs) {
                const MgcVector3& p = mesh->vertices[c[k]];
                const double s = 1.0 + 0.125 * static_cast<double>(f % 5);
                const bool alongX = std::fabs(n.x) > std::fabs(n.y) && std::fabs(n.x) > std::fabs(n.z);
                mesh->uvs[uv] = alongX ? MgcVector3(p.y * s, p.z * s, 0.0) : MgcVector3(p.x * s, p.y + p.z, 0.0);
                face.uvIndices[k] = uv++;
            }
        }
        face.numVertices = static_cast<std::uint32_t>(c.size());
        mesh->faceNormals[f] = mesh->worldFaceNormals[f] = n;
    }
    mesh->rotation = Mgc::MgcMatrix3::IDENTITY;
    mesh->scale = MgcVector3(1.0, 1.0, 1.0);
    return mesh;
}

// A prism of the polygon (counter-clockwise in xy) from z = 0 to z = depth,
// its top and bottom one face each.
organic::PolygonSoup prism(const std::vector<std::array<double, 2>>& loop, double depth)
{
    organic::PolygonSoup soup;
    const int n = static_cast<int>(loop.size());
    for (double z : {0.0, depth})
        for (const auto& p : loop)
            soup.points.push_back({p[0], p[1], z});
    std::vector<int> top, bottom;
    for (int i = 0; i < n; ++i) {
        top.push_back(i + n);
        bottom.push_back(n - 1 - i);
        soup.faces.push_back({i, (i + 1) % n, (i + 1) % n + n, i + n});
    }
    soup.faces.push_back(top);
    soup.faces.push_back(bottom);
    return soup;
}

organic::PolygonSoup cube(double lo, double hi)
{
    return prism({{{lo, lo}}, {{hi, lo}}, {{hi, hi}}, {{lo, hi}}}, hi - lo);
}

organic::PolygonSoup lSolid()
{
    return prism({{{0, 0}}, {{3, 0}}, {{3, 1}}, {{1, 1}}, {{1, 3}}, {{0, 3}}}, 1.0);
}

organic::PolygonSoup uSolid()
{
    return prism({{{0, 0}}, {{3, 0}}, {{3, 3}}, {{2, 3}}, {{2, 1}}, {{1, 1}}, {{1, 3}}, {{0, 3}}}, 1.0);
}

// The pebble with every coordinate on a grid of 1/1024: its trigonometry may
// round differently in an optimised and an unoptimised build, the grid
// points do not.
organic::PolygonSoup gridPebble()
{
    organic::PolygonSoup soup = organic::pebble(24, 13);
    for (auto& p : soup.points)
        for (double& c : p)
            c = std::round(c * 1024.0) / 1024.0;
    return soup;
}

// Two unit boxes apart, one mesh: a source of two separate parts.
organic::PolygonSoup twoBoxes()
{
    organic::PolygonSoup soup = cube(0.0, 1.0);
    const organic::PolygonSoup other = cube(1.5, 2.5);
    const int base = static_cast<int>(soup.points.size());
    for (auto p : other.points) {
        p[2] -= 1.5;
        soup.points.push_back(p);
    }
    for (auto f : other.faces) {
        for (int& v : f)
            v += base;
        soup.faces.push_back(f);
    }
    return soup;
}

// The road of one source, as shatterMesh runs it; the hash of every shard
// made (and a mark for every dropped cell), in cell order.
std::uint64_t shatterHash(ZYK_DFmesh* source, std::vector<MgcVector3> seeds, unsigned* shards)
{
    seeds.resize(removeDuplicateSeeds(seeds.data(), static_cast<unsigned>(seeds.size())));
    const unsigned count = static_cast<unsigned>(seeds.size());
    Fnv h;
    h.add(count);
    *shards = 0;
    if (count < 2)
        return h.value();
    const bool byPieces = meshHasPieces(source);
    sortByDistanceTo(seeds.data(), count, seeds[0]);
    std::vector<MgcVector3> order = seeds;
    for (unsigned k = 0; k < count; ++k) {
        ZYK_DFmesh* cell = copyDFMesh(source);
        sortByDistanceTo(order.data(), count, seeds[k]);
        if (cell != nullptr && cutVoronoiCell(cell, order.data(), count, byPieces)) {
            CellShards made = shardsOfCell(cell, k + 1);
            for (ZYK_DFmesh* part : made.shards)
                hashShard(*part, h);
            *shards += static_cast<unsigned>(made.shards.size());
            releaseCellShards(made);
        } else {
            h.add(0xDEADu);
        }
        destroyDFMesh(&cell);
    }
    return h.value();
}

// Seeds on a grid of n per side inside [lo, hi]^3 at the quarter points, so
// that bisecting planes pass through vertices and along edges of earlier
// cuts.
std::vector<MgcVector3> gridSeeds(int n, double lo, double hi)
{
    std::vector<MgcVector3> seeds;
    const double step = (hi - lo) / n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                seeds.emplace_back(lo + (i + 0.5) * step, lo + (j + 0.5) * step, lo + (k + 0.5) * step);
    return seeds;
}

struct ChecksumCase {
    const char* name;
    std::uint64_t expected;
    unsigned expectedShards;
};

class ShatterRoadChecksum : public ::testing::Test {
protected:
    void check(const ChecksumCase& c, ZYK_DFmesh* source, const std::vector<MgcVector3>& seeds)
    {
        ASSERT_NE(source, nullptr);
        ASSERT_GE(seeds.size(), 2u) << c.name;
        unsigned shards = 0;
        const std::uint64_t hash = shatterHash(source, seeds, &shards);
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(hash));
        EXPECT_EQ(hash, c.expected) << c.name << " gives " << text << " with " << shards << " shards";
        EXPECT_EQ(shards, c.expectedShards) << c.name;
    }
};

support::SeedPlaces placesAt(const MgcVector3& pivot, std::uint32_t seed)
{
    support::SeedPlaces places;
    places.pivot = pivot;
    places.seed = seed;
    places.centres = {pivot, pivot + MgcVector3(0.2, 0.1, -0.1)};
    places.path = {pivot - MgcVector3(0.4, 0.3, 0.2), pivot, pivot + MgcVector3(0.4, 0.1, 0.3)};
    return places;
}

TEST_F(ShatterRoadChecksum, CubeWithUVsEveryStyle)
{
    Source cubeMesh = sourceOf(cube(-0.5, 0.5), true);
    const ChecksumCase cases[] = {
        {"uniform 2", 0xae5ea7c8311d6234ull, 2},    {"uniform 8", 0xeeb9b541ff7ded6aull, 8},
        {"uniform 27", 0x0040adee2030be7cull, 27},  {"uniform 64", 0x2a7a7922f9b8024bull, 64},
        {"gaussian 24", 0x875e24068586a576ull, 24}, {"rings 30", 0x417fd81650b41c6aull, 28},
        {"slab 16", 0x101a518ac8c7c3baull, 16},     {"path 20", 0xdd58200a28e479caull, 20},
    };
    const int styles[] = {kSeedStyleUniform,  kSeedStyleUniform, kSeedStyleUniform, kSeedStyleUniform,
                          kSeedStyleGaussian, kSeedStyleRings,   kSeedStyleSlab,    kSeedStylePath};
    const unsigned counts[] = {2, 8, 27, 64, 24, 30, 16, 20};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto seeds =
            support::seedsOfStyle(cubeMesh.get(), styles[i], counts[i], placesAt(MgcVector3(0.05, -0.02, 0.01), 11));
        check(cases[i], cubeMesh.get(), seeds);
    }
}

TEST_F(ShatterRoadChecksum, CubeWithGridSeedsThroughVerticesAndEdges)
{
    Source cubeMesh = sourceOf(cube(0.0, 1.0), true);
    check({"grid 2", 0x1a88c218f0408154ull, 8}, cubeMesh.get(), gridSeeds(2, 0.0, 1.0));
    check({"grid 3", 0x23c9db817e970f37ull, 27}, cubeMesh.get(), gridSeeds(3, 0.0, 1.0));
    // Seeds outside the mesh too, and far away.
    std::vector<MgcVector3> spread = gridSeeds(2, -0.5, 1.5);
    spread.emplace_back(40.0, 0.5, 0.5);
    spread.emplace_back(0.5, 0.5, 0.5);
    check({"grid outside", 0x9db78a157613aa78ull, 9}, cubeMesh.get(), spread);
}

TEST_F(ShatterRoadChecksum, NonConvexSolids)
{
    Source l = sourceOf(lSolid(), true);
    Source u = sourceOf(uSolid(), false);
    const MgcVector3 lPivot(1.0, 1.0, 0.5), uPivot(1.5, 1.5, 0.5);
    check({"L uniform 12", 0x18e3f01a0f30f74eull, 12}, l.get(),
          support::seedsOfStyle(l.get(), kSeedStyleUniform, 12, placesAt(lPivot, 5)));
    check({"L rings 18", 0x2790f9e5e958bb04ull, 21}, l.get(),
          support::seedsOfStyle(l.get(), kSeedStyleRings, 18, placesAt(lPivot, 6)));
    check({"U uniform 15", 0x20311c6cce1aa8d7ull, 18}, u.get(),
          support::seedsOfStyle(u.get(), kSeedStyleUniform, 15, placesAt(uPivot, 7)));
    check({"U gaussian 10", 0xd947dba6d86b6d4aull, 10}, u.get(),
          support::seedsOfStyle(u.get(), kSeedStyleGaussian, 10, placesAt(uPivot, 8)));
    // Seeds on either side of the U's gap: cells that fall apart.
    check({"U across the gap", 0x2a82710190ac10bcull, 3}, u.get(),
          {MgcVector3(0.5, 2.5, 0.5), MgcVector3(2.5, 2.5, 0.5), MgcVector3(1.5, 0.5, 0.5), MgcVector3(1.5, 6.0, 0.5)});
}

TEST_F(ShatterRoadChecksum, PebbleUniform)
{
    Source stone = sourceOf(gridPebble(), true);
    check({"pebble uniform 20", 0xfe0e96b65c277521ull, 20}, stone.get(),
          support::seedsOfStyle(stone.get(), kSeedStyleUniform, 20, placesAt(MgcVector3(), 9)));
}

TEST_F(ShatterRoadChecksum, PebbleSlabAndTwoPartSource)
{
    Source stone = sourceOf(gridPebble(), true);
    check({"pebble slab 12", 0xf423834916822edcull, 12}, stone.get(),
          support::seedsOfStyle(stone.get(), kSeedStyleSlab, 12, placesAt(MgcVector3(0.1, 0.0, 0.0), 10)));
    Source pair = sourceOf(twoBoxes(), false);
    ASSERT_TRUE(meshHasPieces(pair.get()));
    check({"two boxes uniform 10", 0x4044e7ac4b3135d2ull, 10}, pair.get(),
          support::seedsOfStyle(pair.get(), kSeedStyleUniform, 10, placesAt(MgcVector3(1.0, 1.0, 0.5), 12)));
}

// The same source moved and scaled: every coordinate times `scale`, plus
// `offset`.
Source placed(const organic::PolygonSoup& soup, double scale, const MgcVector3& offset)
{
    organic::PolygonSoup moved = soup;
    for (auto& p : moved.points) {
        p[0] = p[0] * scale + offset.x;
        p[1] = p[1] * scale + offset.y;
        p[2] = p[2] * scale + offset.z;
    }
    return sourceOf(moved, true);
}

bool sameBits(const MgcVector3& a, const MgcVector3& b)
{
    return std::memcmp(&a.x, &b.x, sizeof(double)) == 0 && std::memcmp(&a.y, &b.y, sizeof(double)) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof(double)) == 0;
}

// The geometry of two cells is the same bit for bit (part labels aside).
void expectSameCell(const ZYK_DFmesh& a, const ZYK_DFmesh& b, const std::string& what)
{
    ASSERT_EQ(a.numVertices, b.numVertices) << what;
    ASSERT_EQ(a.numFaces, b.numFaces) << what;
    ASSERT_EQ(a.numUVs, b.numUVs) << what;
    for (std::uint32_t i = 0; i < a.numVertices; ++i) {
        ASSERT_TRUE(sameBits(a.worldVertices[i], b.worldVertices[i])) << what << " vertex " << i;
        ASSERT_TRUE(sameBits(a.vertices[i], b.vertices[i])) << what << " vertex " << i;
    }
    for (std::uint32_t i = 0; i < a.numUVs; ++i)
        ASSERT_TRUE(sameBits(a.uvs[i], b.uvs[i])) << what << " uv " << i;
    for (std::uint32_t f = 0; f < a.numFaces; ++f) {
        const DFmeshFace& fa = a.faces[f];
        const DFmeshFace& fb = b.faces[f];
        ASSERT_EQ(fa.numVertices, fb.numVertices) << what << " face " << f;
        for (std::uint32_t k = 0; k < fa.numVertices; ++k) {
            ASSERT_EQ(fa.vertexIndices[k], fb.vertexIndices[k]) << what << " face " << f;
            ASSERT_EQ(fa.uvIndices[k], fb.uvIndices[k]) << what << " face " << f;
        }
        ASSERT_EQ(fa.flags, fb.flags) << what << " face " << f;
        ASSERT_EQ(fa.alive, fb.alive) << what << " face " << f;
        ASSERT_TRUE(sameBits(a.worldFaceNormals[f], b.worldFaceNormals[f])) << what << " face " << f;
    }
}

// The cell cut by every bisecting plane in order, none passed over: the road
// as it ran before planes were passed over. Counts the cuts made.
bool cutByEveryPlane(ZYK_DFmesh* cell, const MgcVector3* order, unsigned count, std::uint64_t& cuts)
{
    for (unsigned i = 1; i < count; ++i) {
        const MgcVector3 normal = order[0] - order[i];
        if (normal.SquaredLength() < kShortestBisectorNormal * kShortestBisectorNormal)
            continue;
        ++cuts;
        if (cutMeshByPlane(cell, normal, (order[0] + order[i]) * 0.5, false) < 0)
            return false;
    }
    return true;
}

// Planes that cannot reach a cell are passed over; the cells are those cut
// by every plane, bit for bit, at any scale and far from the origin.
TEST(PlanesPassedOver, CellsEqualThoseCutByEveryPlane)
{
    struct Placement {
        const char* name;
        double scale;
        MgcVector3 offset;
    };
    const Placement placements[] = {{"unit", 1.0, MgcVector3()},
                                    {"2 mm", 2e-3, MgcVector3()},
                                    {"10 km", 1e4, MgcVector3(-3e3, 0.0, 2e3)},
                                    {"far from the origin", 1.0, MgcVector3(1e6, -2e6, 5e5)},
                                    {"small and far", 1e-2, MgcVector3(3e4, 3e4, -3e4)}};
    const organic::PolygonSoup solids[] = {cube(-0.5, 0.5), lSolid()};
    for (const Placement& at : placements) {
        for (const organic::PolygonSoup& solid : solids) {
            Source source = placed(solid, at.scale, at.offset);
            ASSERT_NE(source, nullptr);
            // Seeds spread over the solid's box and a little beyond it.
            std::mt19937 random(21);
            std::uniform_real_distribution<double> unit(-0.2, 3.2);
            std::vector<MgcVector3> seeds;
            for (int i = 0; i < 30; ++i) {
                const double u = unit(random), v = unit(random), w = unit(random);
                seeds.push_back(MgcVector3(u * at.scale, v * at.scale, w * 0.4 * at.scale) + at.offset);
            }
            seeds.resize(removeDuplicateSeeds(seeds.data(), static_cast<unsigned>(seeds.size())));
            const unsigned count = static_cast<unsigned>(seeds.size());
            ASSERT_GE(count, 2u) << at.name;
            sortByDistanceTo(seeds.data(), count, seeds[0]);
            std::vector<MgcVector3> order = seeds;
            VoronoiCellCounts passing;
            std::uint64_t everyCuts = 0;
            for (unsigned k = 0; k < count; ++k) {
                sortByDistanceTo(order.data(), count, seeds[k]);
                Source a(copyDFMesh(source.get()));
                Source b(copyDFMesh(source.get()));
                const bool madeA = cutVoronoiCell(a.get(), order.data(), count, false, &passing);
                const bool madeB = cutByEveryPlane(b.get(), order.data(), count, everyCuts);
                ASSERT_EQ(madeA, madeB) << at.name << " cell " << k;
                if (madeA)
                    expectSameCell(*a, *b, std::string(at.name) + " cell " + std::to_string(k));
            }
            EXPECT_GT(passing.unreached, 0u) << at.name;
            EXPECT_LE(passing.cuts + passing.unreached, everyCuts) << at.name;
        }
    }
}

// Cutting every cell of a source from fresh copies with one SourceCopyReach
// gives the cells and counts of cutting each with its own checks: for
// sources whose planes may be passed over, one cut part by part, and one the
// cutter refuses (a corner naming no vertex).
TEST(SourceCopyReach, CellsOfFreshCopiesEqualThoseCheckedOneByOne)
{
    struct Case {
        const char* name;
        Source source;
        bool usable;
    };
    std::vector<Case> cases;
    cases.push_back({"pebble", sourceOf(gridPebble(), true), true});
    cases.push_back({"L", placed(lSolid(), 1e-2, MgcVector3(3e4, 3e4, -3e4)), true});
    cases.push_back({"two boxes", sourceOf(twoBoxes(), false), false});
    cases.push_back({"bad corner", sourceOf(cube(0.0, 1.0), true), false});
    cases.back().source->faces[3].vertexIndices[1] = 99;
    for (Case& c : cases) {
        ZYK_DFmesh* source = c.source.get();
        ASSERT_NE(source, nullptr) << c.name;
        const bool byPieces = meshHasPieces(source);
        // Seeds spread over the source's box and a little beyond it.
        MgcVector3 lo = source->worldVertices[0], hi = lo;
        for (std::uint32_t v = 1; v < source->numVertices; ++v) {
            const MgcVector3& p = source->worldVertices[v];
            lo = MgcVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = MgcVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        std::mt19937 random(3);
        std::uniform_real_distribution<double> unit(-0.2, 1.2);
        std::vector<MgcVector3> seeds;
        for (int i = 0; i < 24; ++i)
            seeds.emplace_back(lo.x + unit(random) * (hi.x - lo.x), lo.y + unit(random) * (hi.y - lo.y),
                               lo.z + unit(random) * (hi.z - lo.z));
        seeds.resize(removeDuplicateSeeds(seeds.data(), static_cast<unsigned>(seeds.size())));
        const unsigned count = static_cast<unsigned>(seeds.size());
        ASSERT_GE(count, 2u) << c.name;
        sortByDistanceTo(seeds.data(), count, seeds[0]);
        std::vector<MgcVector3> order = seeds;
        SourceCopyReach copies;
        VoronoiCellCounts shared, own;
        for (unsigned k = 0; k < count; ++k) {
            sortByDistanceTo(order.data(), count, seeds[k]);
            Source a(copyDFMesh(source));
            Source b(copyDFMesh(source));
            const bool madeA = cutVoronoiCell(a.get(), order.data(), count, byPieces, &shared, &copies);
            const bool madeB = cutVoronoiCell(b.get(), order.data(), count, byPieces, &own);
            ASSERT_EQ(madeA, madeB) << c.name << " cell " << k;
            if (madeA)
                expectSameCell(*a, *b, std::string(c.name) + " cell " + std::to_string(k));
        }
        EXPECT_TRUE(copies.known) << c.name;
        EXPECT_EQ(copies.usable, c.usable) << c.name;
        EXPECT_EQ(shared.cuts, own.cuts) << c.name;
        EXPECT_EQ(shared.unreached, own.unreached) << c.name;
        EXPECT_EQ(shared.unchanged, own.unchanged) << c.name;
        EXPECT_EQ(shared.skipped, own.skipped) << c.name;
        if (c.usable) {
            EXPECT_GT(shared.unreached, 0u) << c.name;
        }
    }
}

}  // namespace road_checksum
