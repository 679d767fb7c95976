// Every hull of the fixed corpus comes out bit for bit as recorded.
#include "support/HullChecksumTable.h"

HULL_CHECKSUM_TABLE_TEST(ConvexHull3DChecksum, EveryCorpusHullIsBitIdentical)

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
