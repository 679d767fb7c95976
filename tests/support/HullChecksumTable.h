/*
 * Turns generated point sets into hulls and boils each resulting mesh down to one 64-bit number
 * that is compared with a stored one. A row of cases() names a point generator and a Build kind;
 * run() calls the generator, hands the points to the matching hull function and passes the mesh,
 * or null, to checksumOf. Randomness in the generators here comes from Sequence, whose state
 * advances on each draw, so adding, dropping or reordering a draw changes all later points of that
 * set and with them the stored value. The macro at the end wraps the loop over the rows in a test
 * and picks the expected column at compile time.
 */
#pragma once
// A fixed corpus of convex hulls and a checksum of every result, bit for
// bit: vertex coordinates, face corner lists in order, face normals. Each
// case holds the checksum each line must give (the older line chooses its
// points per face, so its hulls of point sets differ); both lines' geometry
// tests run the table. Rebuilding the hull faster must leave every result as
// it is.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/TestMeshes.h"

namespace hull_checksums {

using Mgc::MgcVector3;

// FNV-1a over the bytes of the values fed to it.
class Checksum {
public:
    // Bytes go in as they lie in memory, so the result depends on the byte order of the machine.
    // Nothing marks where one call ends and the next begins: two calls give the same hash as one
    // call over the joined bytes. That is why checksumOf feeds each count before the items it
    // counts.
    void add(const void* data, size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash_ ^= bytes[i];
            // The product wraps modulo 2^64, which unsigned arithmetic guarantees. The XOR has to
            // come before the multiplication; swapping the two lines gives plain FNV-1 and other
            // values for every row.
            hash_ *= 1099511628211ULL;
        }
    }
    // Integers of other types are converted to 32 bits on the way in, so four bytes are hashed
    // whatever the width of the mesh's own field.
    void add(uint32_t v) { add(&v, sizeof v); }
    void add(const MgcVector3& v)
    {
        // The copy into plain doubles keeps anything but the three coordinates out of the hash.
        // Bits are compared, not values: 0.0 and -0.0 are equal as numbers but give different
        // checksums.
        const double xyz[3] = {v.x, v.y, v.z};
        add(xyz, sizeof xyz);
    }
    uint64_t value() const { return hash_; }

private:
    // The FNV offset basis, which is also what value() returns if nothing was fed.
    uint64_t hash_ = 14695981039346656037ULL;
};

// A null mesh is a valid result with a checksum of its own, so a row can demand that no hull comes
// back. For a mesh the order is fixed: vertex count, vertices, face count, then for each face its
// corner count, corner indices and both normals. Two hulls of the same shape whose faces are
// listed in another order, or whose corner lists start elsewhere, therefore count as different.
inline uint64_t checksumOf(const ZYKmesh* m)
{
    Checksum c;
    if (m == nullptr) {
        c.add(0xdeadu);
        return c.value();
    }
    c.add(m->numVertices);
    for (uint32_t i = 0; i < m->numVertices; ++i)
        c.add(m->vertices[i]);
    c.add(m->numFaces);
    for (uint32_t f = 0; f < m->numFaces; ++f) {
        c.add(m->faces[f].numVertices);
        for (uint32_t k = 0; k < m->faces[f].numVertices; ++k)
            c.add(m->faces[f].vertexIndices[k]);
        c.add(m->faceNormals[f]);
        c.add(m->worldFaceNormals[f]);
    }
    return c.value();
}

// Works like the overload for ZYKmesh but also takes in the world vertices and the uv index of
// each corner, so the values of the two mesh types cannot be compared with each other. Null is the
// exception: it gives the same value in both, as the rows "flat" and "cuttable flat" show.
inline uint64_t checksumOf(const ZYK_DFmesh* m)
{
    Checksum c;
    if (m == nullptr) {
        c.add(0xdeadu);
        return c.value();
    }
    c.add(m->numVertices);
    for (uint32_t i = 0; i < m->numVertices; ++i) {
        c.add(m->vertices[i]);
        c.add(m->worldVertices[i]);
    }
    c.add(m->numFaces);
    for (uint32_t f = 0; f < m->numFaces; ++f) {
        const DFmeshFace& face = m->faces[f];
        c.add(face.numVertices);
        for (uint32_t k = 0; k < face.numVertices; ++k) {
            c.add(face.vertexIndices[k]);
            c.add(face.uvIndices[k]);
        }
        c.add(m->faceNormals[f]);
        c.add(m->worldFaceNormals[f]);
    }
    return c.value();
}

// Small portable generator, so the corpus is the same on every library.
class Sequence {
public:
    // The multiplier is odd, so different seeds lead to different starting states, and
    // neighbouring seeds start far apart. Seed 0 is allowed and starts at 3037000493.
    explicit Sequence(uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
    double next()  // in [0, 1)
    {
        // A linear congruential step modulo 2^64. The low bits of such a generator repeat after
        // short periods, so the result below is made from the high ones.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2^53.
        // The division is thus exact and the largest result is 1 - 2^-53, never 1.
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    // Takes one draw even when lo equals hi, so a jitter of zero leaves later draws where they
    // were.
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }
    // Truncation gives 0 to n - 1: for n = 6 a draw of 0.5 gives 3, and the largest draw still
    // gives 5.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() * n); }

private:
    uint64_t state_;
};

// A Fisher-Yates shuffle from the back: the last unplaced element changes places with one at or
// before it, itself included. An empty set or a single point is left alone without a draw.
inline void shuffle(std::vector<MgcVector3>& p, uint64_t seed)
{
    Sequence s(seed);
    for (size_t i = p.size(); i > 1; --i)
        std::swap(p[i - 1], p[s.below(static_cast<uint32_t>(i))]);
}

// Points filling the unit ball (few of them end on the hull).
inline std::vector<MgcVector3> ballPoints(uint32_t n, uint64_t seed)
{
    Sequence s(seed);
    std::vector<MgcVector3> p;
    // Draws triples in the cube and drops those outside the ball, so the result has exactly n
    // points but takes a varying number of draws. The ball fills about 52 percent of the cube,
    // which makes nearly two triples per point.
    while (p.size() < n) {
        const MgcVector3 q(s.between(-1, 1), s.between(-1, 1), s.between(-1, 1));
        if (q.SquaredLength() <= 1.0)
            p.push_back(q);
    }
    return p;
}

// A cube lattice of side points per edge, every corner twice, shuffled:
// coplanar points on every face, collinear ones on every edge, duplicates.
inline std::vector<MgcVector3> cubeLattice(int side, double size, uint64_t seed)
{
    // `side` must be at least 2, since side - 1 is the divisor. The products are doubles from the
    // left, so no integer division takes place, and in the rows used the last index lands exactly
    // on `size`: 2.0 * 11 / 11 is 2.0. The outer points therefore lie exactly in the face planes.
    std::vector<MgcVector3> p;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k)
                p.emplace_back(size * i / (side - 1), size * j / (side - 1), size * k / (side - 1));
    for (const MgcVector3& c : support::cubePoints(MgcVector3(), size))
        p.push_back(c);
    shuffle(p, seed);
    return p;
}

// A cube lattice with every point twice, each copy moved by up to `jitter`
// along every axis, shuffled: a point near a face sees hundreds of nearly
// coplanar triangles at once.
inline std::vector<MgcVector3> jitteredLattice(int side, double size, double jitter, uint64_t seed)
{
    Sequence s(seed);
    std::vector<MgcVector3> p;
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                for (int k = 0; k < side; ++k) {
                    // Each coordinate is drawn in its own statement, which fixes that x, y and z
                    // take their draws in this order. The second copy draws afresh, so the two
                    // copies of a point differ slightly.
                    const double x = size * i / (side - 1) + s.between(-jitter, jitter);
                    const double y = size * j / (side - 1) + s.between(-jitter, jitter);
                    const double z = size * k / (side - 1) + s.between(-jitter, jitter);
                    p.emplace_back(x, y, z);
                }
    // The seed is moved on by one so that the shuffle does not repeat the draws that made the
    // jitter.
    shuffle(p, seed + 1);
    return p;
}

// Random points on the six faces of a box, with its corners and some
// interior points: large flat faces of many corners.
inline std::vector<MgcVector3> boxSurfacePoints(uint32_t n, uint64_t seed)
{
    Sequence s(seed);
    std::vector<MgcVector3> p = support::boxPoints(1.0, 0.5, 2.0);
    while (p.size() < n) {
        MgcVector3 q(s.between(-1, 1), s.between(-0.5, 0.5), s.between(-2, 2));
        // The face is drawn after the point, and the point is then pushed flat onto it by
        // overwriting one coordinate. Every candidate takes four draws whichever face comes up.
        const uint32_t side = s.below(6);
        if (side == 0)
            q.x = -1.0;
        if (side == 1)
            q.x = 1.0;
        if (side == 2)
            q.y = -0.5;
        if (side == 3)
            q.y = 0.5;
        if (side == 4)
            q.z = -2.0;
        if (side == 5)
            q.z = 2.0;
        p.push_back(q);
        // The halved copy lies strictly inside the box. It is added after the size check of the
        // loop, so a multiple of five overshoots by one: n = 600 returns 601 points.
        if (p.size() % 5 == 0)
            p.push_back(q * 0.5);
    }
    return p;
}

// A pyramid over a regular polygon of `sides` corners, points around its
// rim too: a base of more than 32 corners, fanned.
inline std::vector<MgcVector3> pyramid(uint32_t sides)
{
    // Takes no random draws: the rim comes in order around the polygon at z exactly 0 and the apex
    // is last, giving sides + 1 points.
    std::vector<MgcVector3> p;
    for (uint32_t i = 0; i < sides; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / sides;
        p.emplace_back(std::cos(a), std::sin(a), 0.0);
    }
    p.emplace_back(0.0, 0.0, 1.5);
    return p;
}

// Sphere points pushed off their sphere by up to `jitter`, scaled and moved.
inline std::vector<MgcVector3> fuzzySphere(uint32_t n, uint32_t seed, double jitter, double scale,
                                           const MgcVector3& centre)
{
    std::vector<MgcVector3> p = support::randomSpherePoints(n, seed);
    // Each point is scaled along its own direction before the move to `centre`. For unit points, a
    // scale of 10 and a jitter of 1e-3 put the distances from the centre between 9.99 and 10.01.
    Sequence s(seed + 100);
    for (MgcVector3& q : p)
        q = centre + q * (scale * (1.0 + s.between(-jitter, jitter)));
    return p;
}

// Every z is exactly 0.25, so the set encloses no volume. The rows that use it expect the checksum
// of a null mesh.
inline std::vector<MgcVector3> flatSet(uint32_t n, uint64_t seed)
{
    Sequence s(seed);
    std::vector<MgcVector3> p;
    for (uint32_t i = 0; i < n; ++i)
        p.emplace_back(s.between(-1, 1), s.between(-1, 1), 0.25);
    return p;
}

inline std::vector<MgcVector3> lineSet(uint32_t n, uint64_t seed)
{
    Sequence s(seed);
    std::vector<MgcVector3> p;
    for (uint32_t i = 0; i < n; ++i) {
        // One draw serves all three coordinates. Doubling and negating a double are exact, so the
        // points lie on one line through the origin without rounding error.
        const double t = s.between(-1, 1);
        p.emplace_back(t, 2.0 * t, -t);
    }
    return p;
}

// Points near the faces of a cube: within and just beyond the 1e-5 of the
// front test, so the tolerances decide which points join.
inline std::vector<MgcVector3> nearlyCoplanar(uint32_t n, uint64_t seed)
{
    Sequence s(seed);
    std::vector<MgcVector3> p = support::boxPoints(1.0, 1.0, 1.0);
    while (p.size() < n) {
        MgcVector3 q(s.between(-1, 1), s.between(-1, 1), s.between(-1, 1));
        // Drawn before the switch, so each candidate takes the same five draws. The sign of the
        // chosen coordinate picks the nearer of two opposite faces: x = -0.3 with off = 1.00001
        // becomes -1.00001, just outside the cube.
        const double off = 1.0 + s.between(-2e-5, 2e-5);
        switch (s.below(3)) {
        case 0: q.x = q.x < 0 ? -off : off; break;
        case 1: q.y = q.y < 0 ? -off : off; break;
        default: q.z = q.z < 0 ? -off : off; break;
        }
        p.push_back(q);
    }
    return p;
}

// A mesh record holding the points as its vertices (one face, unused).
inline support::MeshPtr vertexMesh(const std::vector<MgcVector3>& points)
{
    const int n = static_cast<int>(points.size());
    support::MeshPtr m(allocateMesh(n, 1));
    for (int i = 0; i < n; ++i)
        m->vertices[i] = points[i];
    return m;
}

inline support::DFMeshPtr vertexDFMesh(const std::vector<MgcVector3>& points)
{
    const unsigned n = static_cast<unsigned>(points.size());
    support::DFMeshPtr m(allocateDFMesh(n, 0, 1, 1));
    // Object and world vertices get the same values, so the sample does not depend on which of the
    // two arrays is read.
    for (unsigned i = 0; i < n; ++i)
        m->vertices[i] = m->worldVertices[i] = points[i];
    return m;
}

// Selects both the hull function and the kind of input it gets; a new value needs its own branch
// in run().
enum class Build { Hull, CuttableHull, SampleOfMesh, SampleOfCuttableMesh };

// `points` is a function, so a set is generated only when its row runs. The expected values stand
// newer first, then older; where both are equal, as for "box surface 2600", the two lines must
// agree.
struct Case {
    std::string name;
    Build build;
    std::function<std::vector<MgcVector3>()> points;
    uint64_t newer;
    uint64_t older;
};

// Builds everything anew from the row, so a second call repeats the first. The smart pointers take
// over the raw results, and a null result goes on to checksumOf like any other.
inline uint64_t run(const Case& c)
{
    const std::vector<MgcVector3> p = c.points();
    const uint32_t n = static_cast<uint32_t>(p.size());
    switch (c.build) {
    case Build::Hull: {
        support::MeshPtr h(convexHull3D(p.data(), n));
        return checksumOf(h.get());
    }
    case Build::CuttableHull: {
        support::DFMeshPtr h(convexHull3DDF(p.data(), n));
        return checksumOf(h.get());
    }
    case Build::SampleOfMesh: {
        support::MeshPtr m = vertexMesh(p);
        // The rows have fewer, exactly and more than 512 vertices: 100, 512 and 2000 or more.
        support::MeshPtr h(hullOfVertexSample(m.get(), 512));
        return checksumOf(h.get());
    }
    case Build::SampleOfCuttableMesh: {
        support::DFMeshPtr m = vertexDFMesh(p);
        // The source is cuttable but the hull is a plain mesh, so the shorter checksum applies.
        support::MeshPtr h(hullOfVertexSample(m.get(), 512));
        return checksumOf(h.get());
    }
    }
    return 0;
}

#ifdef ZYK_OLDER_LINE
constexpr bool kOlderLine = true;
#else
constexpr bool kOlderLine = false;
#endif

// clang-format off
inline std::vector<Case> cases()
{
    using support::randomSpherePoints;
    const MgcVector3 o(0, 0, 0);
    // The value 0xe4797bc4a451842 is the checksum of a null mesh, so "flat", "collinear",
    // "coincident" and "cuttable flat" demand that no hull is made. "three collinear" has another
    // value: three points must give a mesh even when they lie on one line. The one lambda that
    // captures does so by value, because it is called after this function has returned and `o` is
    // gone.
    return {
        {"sphere 5", Build::Hull, [] { return randomSpherePoints(5, 1); }, 0x9a9e2a46233b717ULL, 0x9a9e2a46233b717ULL},
        {"sphere 64", Build::Hull, [] { return randomSpherePoints(64, 2); }, 0x9b378f7c6fde87cbULL, 0xb181d365b2bb0d41ULL},
        {"sphere 512", Build::Hull, [] { return randomSpherePoints(512, 3); }, 0x250b361a913c2e76ULL, 0xcfe15cfeb66a3f26ULL},
        {"sphere 3000", Build::Hull, [] { return randomSpherePoints(3000, 4); }, 0x4fed7ae24122d54aULL, 0x51258c19feb4c26ULL},
        {"fuzzy sphere 800 far away", Build::Hull, [] { return fuzzySphere(800, 5, 1e-3, 10.0, MgcVector3(100, -50, 20)); }, 0x1a54bea0ee05415cULL, 0xdbd60739191884d3ULL},
        {"fuzzy sphere 300 of 3 mm", Build::Hull, [] { return fuzzySphere(300, 6, 1e-2, 0.003, MgcVector3(0.1, 0.2, 0.3)); }, 0x880c221e872fad9cULL, 0xa555878b67e2b2a7ULL},
        {"ball 20000", Build::Hull, [] { return ballPoints(20000, 7); }, 0x8a98a6e3146b7d91ULL, 0xb5e6194a14309909ULL},
        {"ball 2500", Build::Hull, [] { return ballPoints(2500, 8); }, 0x9f336b6aaf83a203ULL, 0x125fda5b2463d596ULL},
        {"cube lattice 5", Build::Hull, [] { return cubeLattice(5, 1.0, 9); }, 0xc4b1055200e9fedfULL, 0x1ae7dc7c454cd16bULL},
        {"cube lattice 12", Build::Hull, [] { return cubeLattice(12, 2.0, 10); }, 0x54657f86e23c2d0bULL, 0x3f78de78d692efbfULL},
        {"jittered lattice 16, every point twice", Build::Hull, [] { return jitteredLattice(16, 1.0, 1e-5, 31); }, 0x26ce6287e7806220ULL, 0xf3b085d7e548d725ULL},
        {"cube corners", Build::Hull, [] { return support::cubePoints(); }, 0x2b8639f18fafbfa7ULL, 0x2b8639f18fafbfa7ULL},
        {"box surface 600", Build::Hull, [] { return boxSurfacePoints(600, 11); }, 0x83c0bb7f951283bbULL, 0x74b23e8ac2f05b27ULL},
        {"box surface 2600", Build::Hull, [] { return boxSurfacePoints(2600, 12); }, 0x2a1f68018c622abbULL, 0x2a1f68018c622abbULL},
        {"nearly coplanar 500", Build::Hull, [] { return nearlyCoplanar(500, 13); }, 0xd4499a6b0ee6eacULL, 0xa0762c6144b6792bULL},
        {"pyramid 40", Build::Hull, [] { return pyramid(40); }, 0xbb07c27a6a2e506ULL, 0x71fb96568926c039ULL},
        {"pyramid 90", Build::Hull, [] { return pyramid(90); }, 0xd3de4c4aeadb74eaULL, 0xd4f7ecd8398db289ULL},
        {"flat", Build::Hull, [] { return flatSet(100, 14); }, 0xe4797bc4a451842ULL, 0xe4797bc4a451842ULL},
        {"collinear", Build::Hull, [] { return lineSet(50, 15); }, 0xe4797bc4a451842ULL, 0xe4797bc4a451842ULL},
        {"three collinear", Build::Hull, [] { return lineSet(3, 16); }, 0xa5a3d02b92b333b8ULL, 0xa5a3d02b92b333b8ULL},
        {"three points", Build::Hull, [] { return randomSpherePoints(3, 17); }, 0x407d2cd0b73754cbULL, 0x407d2cd0b73754cbULL},
        {"coincident", Build::Hull, [] { return std::vector<MgcVector3>(6, MgcVector3(1, 2, 3)); }, 0xe4797bc4a451842ULL, 0xe4797bc4a451842ULL},
        {"cuttable sphere 200", Build::CuttableHull, [] { return randomSpherePoints(200, 18); }, 0x882eb00ade931e4fULL, 0x882eb00ade931e4fULL},
        {"cuttable cube lattice 5", Build::CuttableHull, [] { return cubeLattice(5, 1.0, 19); }, 0xce5edd344f447d0bULL, 0xce5edd344f447d0bULL},
        {"cuttable box surface 300", Build::CuttableHull, [] { return boxSurfacePoints(300, 20); }, 0xbb103f1b57c22d9bULL, 0xbb103f1b57c22d9bULL},
        {"cuttable ball 1000", Build::CuttableHull, [] { return ballPoints(1000, 21); }, 0x2e1d3cc1c2fc7d2ULL, 0x2e1d3cc1c2fc7d2ULL},
        {"cuttable flat", Build::CuttableHull, [] { return flatSet(40, 22); }, 0xe4797bc4a451842ULL, 0xe4797bc4a451842ULL},
        {"sample of 512 sphere vertices", Build::SampleOfMesh, [] { return randomSpherePoints(512, 23); }, 0x45cd23606a158f13ULL, 0x71d95e701ee4fa7bULL},
        {"sample of 4000 sphere vertices", Build::SampleOfMesh, [] { return randomSpherePoints(4000, 24); }, 0xc71407960759707cULL, 0x56005779cc8a02f4ULL},
        {"sample of 3000 box vertices", Build::SampleOfMesh, [] { return boxSurfacePoints(3000, 25); }, 0xf9b896c283b45a82ULL, 0x95a77a2584530d0dULL},
        {"sample of 2000 cuttable sphere vertices", Build::SampleOfCuttableMesh, [=] { return fuzzySphere(2000, 26, 1e-3, 2.0, o); }, 0xa53f0c205884536fULL, 0x98123e0377db223dULL},
        {"sample of 100 cuttable vertices", Build::SampleOfCuttableMesh, [] { return ballPoints(100, 27); }, 0x89cd16a744ca7e09ULL, 0x21eef5b9faf40500ULL},
    };
}
// clang-format on

}  // namespace hull_checksums

// EXPECT_EQ lets the loop go on, so one run reports every row that differs. The message is
// evaluated only on failure; it then builds the hull a second time and prints the value found in
// hex, in the form the table uses.
#define HULL_CHECKSUM_TABLE_TEST(Suite, Name)                                                                          \
    TEST(Suite, Name)                                                                                                  \
    {                                                                                                                  \
        for (const hull_checksums::Case& c : hull_checksums::cases()) {                                                \
            const uint64_t expected = hull_checksums::kOlderLine ? c.older : c.newer;                                  \
            EXPECT_EQ(hull_checksums::run(c), expected) << c.name << " 0x" << std::hex << hull_checksums::run(c);      \
        }                                                                                                              \
    }
