// Every hull of the fixed corpus comes out bit for bit as recorded.
#include "geometry/mesh/ConvexHull3DBuilder.h"
#include "support/HullChecksumTable.h"

HULL_CHECKSUM_TABLE_TEST(ConvexHull3DChecksum, EveryCorpusHullIsBitIdentical)

// The point choice tests the pending points of a tree leaf against a step's
// new faces four at a time with vector instructions where the processor has
// them; its portable form, one point and one face at a time, gives every
// corpus hull bit for bit as recorded too.
TEST(ConvexHull3DChecksum, PortableLeafTestsGiveEveryCorpusHullBitIdentically)
{
    const bool was = convex_hull::vectorLeafTestsEnabled;
    convex_hull::vectorLeafTestsEnabled = false;
    for (const hull_checksums::Case& c : hull_checksums::cases()) {
        const uint64_t expected = hull_checksums::kOlderLine ? c.older : c.newer;
        EXPECT_EQ(hull_checksums::run(c), expected) << c.name;
    }
    convex_hull::vectorLeafTestsEnabled = was;
}

namespace {

// A 20 x 20 lattice on the paraboloid z = i*i + j*j, every point 11 times,
// shuffled: many pending points share the highest score (the duplicates,
// and points mirrored across the lattice's diagonals), so the hull depends
// on which of the tied points is chosen.
std::vector<Mgc::MgcVector3> paraboloidLattice(uint64_t seed)
{
    std::vector<Mgc::MgcVector3> p;
    for (int copy = 0; copy < 11; ++copy)
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j)
                p.emplace_back(i, j, i * i + j * j);
    hull_checksums::shuffle(p, seed);
    return p;
}

// 6,000 points in 27 clusters on a 3 x 3 x 3 grid of the given spacing,
// each coordinate jittered by up to 1e-7 of it, shuffled: a set far wider
// than 100, whose tolerances grow with its extent.
std::vector<Mgc::MgcVector3> tightClusters(double spacing, uint64_t seed)
{
    hull_checksums::Sequence s(seed);
    std::vector<Mgc::MgcVector3> p;
    for (int i = 0; i < 6000; ++i) {
        const int c = i % 27;
        const Mgc::MgcVector3 at(c % 3 + s.between(-1e-7, 1e-7), c / 3 % 3 + s.between(-1e-7, 1e-7),
                                 c / 9 + s.between(-1e-7, 1e-7));
        p.push_back(at * spacing);
    }
    hull_checksums::shuffle(p, seed);
    return p;
}


// Points on the side of a cylinder and on its two end disks: the ends
// merge into polygons of many corners, the side into long strips.
std::vector<Mgc::MgcVector3> cylinderWithEnds(uint32_t n, uint64_t seed)
{
    hull_checksums::Sequence s(seed);
    std::vector<Mgc::MgcVector3> p;
    while (p.size() < n) {
        const double a = s.between(0.0, 6.283185307179586);
        const uint32_t where = s.below(3);
        if (where == 0) {
            p.emplace_back(std::cos(a), std::sin(a), s.between(-1.0, 1.0));
        } else {
            const double r = std::sqrt(s.next());
            p.emplace_back(r * std::cos(a), r * std::sin(a), where == 1 ? -1.0 : 1.0);
        }
    }
    return p;
}

// A lattice on each of the eight faces of an octahedron (corners included
// on every face, so shared edges carry points of both faces), shuffled:
// every face comes out as many coplanar triangles merged pass after pass.
std::vector<Mgc::MgcVector3> octahedronFaceLattice(int steps, uint64_t seed)
{
    std::vector<Mgc::MgcVector3> p;
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sy = -1; sy <= 1; sy += 2)
            for (int sz = -1; sz <= 1; sz += 2)
                for (int i = 0; i <= steps; ++i)
                    for (int j = 0; i + j <= steps; ++j) {
                        const double u = static_cast<double>(i) / steps, v = static_cast<double>(j) / steps;
                        p.emplace_back(sx * u, sy * v, sz * (1.0 - u - v));
                    }
    hull_checksums::shuffle(p, seed);
    return p;
}

// A square lattice lying within 1e-9 of a plane, a few points below it
// and one far above it, shuffled: the apex sees hundreds of nearly
// coplanar triangles at once.
std::vector<Mgc::MgcVector3> latticeUnderApex(int side, uint64_t seed)
{
    hull_checksums::Sequence s(seed);
    std::vector<Mgc::MgcVector3> p;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            p.emplace_back(static_cast<double>(i) / (side - 1), static_cast<double>(j) / (side - 1),
                           s.between(-1e-9, 1e-9));
    for (int k = 0; k < 5; ++k)
        p.emplace_back(s.between(0.2, 0.8), s.between(0.2, 0.8), -0.25);
    p.emplace_back(0.5, 0.5, 3.0);
    hull_checksums::shuffle(p, seed + 1);
    return p;
}

}  // namespace

// Sets of some thousands of points, where the point choice numbers the
// pending points by place in space: ties of equal scores (a lattice's
// coplanar and duplicate points, through both choice rules, and the many
// equal highest scores of the paraboloid lattice) go to the same points as
// before. The points of radius 1e60 are too large to be numbered: they show
// that the path without the numbering gives the same hull. Each hull comes
// out bit for bit as recorded.
TEST(ConvexHull3DChecksum, LargeSetsHullBitIdentically)
{
    using hull_checksums::Build;
    using hull_checksums::Case;
    // clang-format off
    const std::vector<Case> cases = {
        {"cube lattice 17", Build::Hull, [] { return hull_checksums::cubeLattice(17, 2.0, 31); }, 0x3f82338bd1aeed17ULL, 0},
        {"cuttable cube lattice 17", Build::CuttableHull, [] { return hull_checksums::cubeLattice(17, 2.0, 32); }, 0x7a50ee3734fdcb0bULL, 0},
        {"cuttable ball 6000", Build::CuttableHull, [] { return hull_checksums::ballPoints(6000, 33); }, 0xd3c10d8445500700ULL, 0},
        {"sphere 5000", Build::Hull, [] { return support::randomSpherePoints(5000, 34); }, 0xfd99fc062094405eULL, 0},
        {"sphere 5000 of radius 1e60", Build::Hull, [] {
             std::vector<Mgc::MgcVector3> p = support::randomSpherePoints(5000, 35);
             for (Mgc::MgcVector3& q : p)
                 q = q * 1e60;
             return p;
         }, 0x4d023cfda50da31bULL, 0},
        {"paraboloid lattice 20 x 20, 11 times", Build::Hull, [] { return paraboloidLattice(36); }, 0xd1060698149bb3bfULL, 0},
        {"cuttable paraboloid lattice 20 x 20, 11 times", Build::CuttableHull, [] { return paraboloidLattice(37); }, 0xc3863773efe4c7fdULL, 0},
        {"27 tight clusters 1e10 apart", Build::Hull, [] { return tightClusters(1e10, 38); }, 0x5348a464edca72aaULL, 0},
        {"cuttable 27 tight clusters 1e30 apart", Build::CuttableHull, [] { return tightClusters(1e30, 39); }, 0x891a7e351e0ad55ULL, 0},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(hull_checksums::run(c), c.newer) << c.name << " 0x" << std::hex << hull_checksums::run(c);
}

// Sets whose faces merge pass after pass (an octahedron's faces, a
// cylinder's ends and side) and a set where one point sees hundreds of
// nearly coplanar triangles at once (its horizon found among them, their
// inner edges taken down): the merge reads each edge's faces from the
// triangles' sides until its first merge and searches for them after, and
// the point's addition finds each inner edge through its face. Each hull
// comes out bit for bit as recorded, through every entry point.
TEST(ConvexHull3DChecksum, MergedAndWideVisibleSetsHullBitIdentically)
{
    using hull_checksums::Build;
    using hull_checksums::Case;
    // clang-format off
    const std::vector<Case> cases = {
        {"cylinder with ends 3000", Build::Hull, [] { return cylinderWithEnds(3000, 41); }, 0x7227e2212474500dULL, 0},
        {"cuttable cylinder with ends 3000", Build::CuttableHull, [] { return cylinderWithEnds(3000, 42); }, 0x318965f0a8b38f2fULL, 0},
        {"sample of cylinder with ends 3000", Build::SampleOfMesh, [] { return cylinderWithEnds(3000, 43); }, 0x90c2e0dead485ef1ULL, 0},
        {"octahedron face lattice 12", Build::Hull, [] { return octahedronFaceLattice(12, 44); }, 0xf0865b5b05fdf25bULL, 0},
        {"cuttable octahedron face lattice 12", Build::CuttableHull, [] { return octahedronFaceLattice(12, 45); }, 0x83fed6f165ce593bULL, 0},
        {"lattice 30 x 30 under an apex", Build::Hull, [] { return latticeUnderApex(30, 46); }, 0x16e43a70c683732fULL, 0},
        {"cuttable lattice 30 x 30 under an apex", Build::CuttableHull, [] { return latticeUnderApex(30, 47); }, 0x436d09c012ac0a19ULL, 0},
        {"sample of lattice 30 x 30 under an apex", Build::SampleOfCuttableMesh, [] { return latticeUnderApex(30, 48); }, 0xc9cdac4383026a5dULL, 0},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(hull_checksums::run(c), c.newer) << c.name << " 0x" << std::hex << hull_checksums::run(c);

    // The octahedron's faces merge whole: six corners, eight triangles.
    const std::vector<Mgc::MgcVector3> octahedron = octahedronFaceLattice(12, 44);
    support::MeshPtr hull(convexHull3D(octahedron.data(), static_cast<uint32_t>(octahedron.size())));
    ASSERT_NE(hull.get(), nullptr);
    EXPECT_EQ(hull->numVertices, 6u);
    EXPECT_EQ(hull->numFaces, 8u);
}
