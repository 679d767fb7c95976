// Cuts of non-convex solids, solids with holes and with cavities, through
// faces, edges and vertices, once or several times: every piece is a closed
// surface (every edge shared by exactly two faces, Euler characteristic 2 per
// shell, no face without area) of the exact volume.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/cutting/CutDriver.h"
#include "geometry/mesh/MeshConnectedParts.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "support/ShardFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

using support::ConvexSolid;
using support::PartedSolid;
using support::Solid;
using Plane = std::pair<MgcVector3, MgcVector3>;  // normal, point

// The solids, each with its convex parts (disjoint insides) or cavities.
struct Fixture {
    std::string name;
    Solid solid;
    PartedSolid parts;
    bool byPieces;
    // Its pieces may go round a hole: a tube, or a cube whose cavity two
    // cuts open on two sides.
    bool ring = false;
};

ConvexSolid boxPart(const MgcVector3& lo, const MgcVector3& hi)
{
    return ConvexSolid::of(support::box(lo, hi));
}

Fixture lFixture()
{
    return {"L prism",
            support::lPrism(),
            {{{boxPart({0, 0, 0}, {2, 1, 1}), 1.0}, {boxPart({0, 1, 0}, {1, 2, 1}), 1.0}}},
            false};
}

Fixture uFixture()
{
    Solid u = support::prism({{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {2, 2, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
                             0.0, 1.0);
    return {"U prism",
            u,
            {{{boxPart({0, 0, 0}, {3, 1, 1}), 1.0},
              {boxPart({0, 1, 0}, {1, 2, 1}), 1.0},
              {boxPart({2, 1, 0}, {3, 2, 1}), 1.0}}},
            false};
}

Fixture combFixture()
{
    Solid comb = support::prism({{0, 0, 0},
                                 {5, 0, 0},
                                 {5, 2, 0},
                                 {4, 2, 0},
                                 {4, 0.7, 0},
                                 {3, 0.7, 0},
                                 {3, 2, 0},
                                 {2, 2, 0},
                                 {2, 0.7, 0},
                                 {1, 0.7, 0},
                                 {1, 2, 0},
                                 {0, 2, 0}},
                                0.0, 1.0);
    return {"comb prism",
            comb,
            {{{boxPart({0, 0, 0}, {5, 0.7, 1}), 1.0},
              {boxPart({0, 0.7, 0}, {1, 2, 1}), 1.0},
              {boxPart({2, 0.7, 0}, {3, 2, 1}), 1.0},
              {boxPart({4, 0.7, 0}, {5, 2, 1}), 1.0}}},
            false};
}

// The square 4 x 4 with the unit square hole from (hx, hy), over z in
// [0, 1]: one shell of genus one.
Fixture tubeFixture(double hx, double hy)
{
    Solid s;
    uint32_t outer[2][4], inner[2][4];
    const double ox[4] = {0, 4, 4, 0}, oy[4] = {0, 0, 4, 4};
    const double ix[4] = {hx, hx + 1, hx + 1, hx}, iy[4] = {hy, hy, hy + 1, hy + 1};
    for (int z = 0; z < 2; ++z)
        for (int k = 0; k < 4; ++k) {
            outer[z][k] = static_cast<uint32_t>(s.points.size());
            s.points.emplace_back(ox[k], oy[k], z);
            inner[z][k] = static_cast<uint32_t>(s.points.size());
            s.points.emplace_back(ix[k], iy[k], z);
        }
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        s.faces.push_back({outer[0][k], outer[0][n], outer[1][n], outer[1][k]});
        s.faces.push_back({inner[0][n], inner[0][k], inner[1][k], inner[1][n]});
        s.faces.push_back({outer[1][k], outer[1][n], inner[1][n], inner[1][k]});
        s.faces.push_back({outer[0][n], outer[0][k], inner[0][k], inner[0][n]});
    }
    return {"tube",
            s,
            {{{boxPart({0, 0, 0}, {4, hy, 1}), 1.0},
              {boxPart({0, hy + 1, 0}, {4, 4, 1}), 1.0},
              {boxPart({0, hy, 0}, {hx, hy + 1, 1}), 1.0},
              {boxPart({hx + 1, hy, 0}, {4, hy + 1, 1}), 1.0}}},
            false,
            true};
}

// A cube of edge 4 with a unit cube cavity from (1, 1, 1): two shells, the
// inner one wound inwards.
Fixture cavityFixture()
{
    const Solid outer = support::box({0, 0, 0}, {4, 4, 4});
    const Solid inner = support::reversed(support::box({1, 1, 1}, {2, 2, 2}));
    return {"cube with a cavity",
            support::join({outer, inner}),
            {{{boxPart({0, 0, 0}, {4, 4, 4}), 1.0}, {boxPart({1, 1, 1}, {2, 2, 2}), -1.0}}},
            true,
            true};
}

// The pieces of a cut result as the shatter makes shards of it.
std::vector<support::DFMeshPtr> piecesOf(const ZYK_DFmesh& mesh)
{
    std::vector<support::DFMeshPtr> out;
    support::DFMeshPtr whole(copyDFMesh(&mesh));
    ZYK_DFmesh** parts = nullptr;
    const int n = splitMeshPieces(whole.get(), &parts);
    if (n > 1 && parts != nullptr) {
        for (int i = 0; i < whole->numPieces; ++i)
            if (parts[i] != nullptr)
                out.emplace_back(parts[i]);
        delete[] parts;
        return out;
    }
    if (parts != nullptr) {
        for (int i = 0; i < whole->numPieces; ++i)
            destroyDFMesh(&parts[i]);
        delete[] parts;
    }
    out.push_back(std::move(whole));
    return out;
}

// Every piece closed, each shell of Euler characteristic 2 (or, for a
// piece that may still go round the hole of a tube, that of a ring), no
// face without area; returns the summed volume.
double checkPieces(const ZYK_DFmesh& mesh, const std::string& what, bool ringsAllowed)
{
    double total = 0.0;
    for (const auto& piece : piecesOf(mesh)) {
        const support::ShardFacts f = support::shardFacts(*piece);
        EXPECT_TRUE(f.closed) << what;
        EXPECT_TRUE(ringsAllowed ? f.eulerEven : f.euler2) << what;
        EXPECT_EQ(f.zeroAreaFaces, 0) << what;
        EXPECT_GT(f.volume, 0.0) << what;
        total += f.volume;
    }
    return total;
}

struct CutCase {
    const char* name;
    Fixture fixture;
    std::vector<Plane> planes;
};

std::vector<CutCase> cutCases()
{
    const MgcVector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    return {
        // The second plane crosses the first cap, whose corners then lie on
        // a straight line in the second.
        {"L, twice, the second across the first cap",
         lFixture(),
         {{{0.8, 0.9, 0.8}, {1.5, 0.8, 0.4}}, {{0, -0.8, -1.7}, {1.7, 1.6, 0.5}}}},
        // The first plane passes the inner corner (1, 1, 0) exactly.
        {"L, through its inner corner, then again",
         lFixture(),
         {{{-0.2, -0.9, 0.7}, {0.7, 1.3, 0.3}}, {{-0.3, -1.4, 0.1}, {0.6, 1.8, 0.8}}}},
        {"L, along its inner edge, both arms kept", lFixture(), {{{1, 1, 0}, {1, 1, 0.5}}}},
        {"L, along its inner edge, the corner kept", lFixture(), {{{-1, -1, 0}, {1, 1, 0.5}}}},
        {"L, through an outer corner", lFixture(), {{{0.3, -0.7, 0.4}, {2, 0, 0}}}},
        {"U, in the plane of an inner face", uFixture(), {{x, {1, 1.5, 0.5}}}},
        {"U, across both arms", uFixture(), {{{0.1, 1, 0.05}, {1.5, 1.5, 0.5}}}},
        {"comb, three times",
         combFixture(),
         {{{0.2, 1, 0.3}, {2.5, 1.2, 0.5}}, {{1, 0.1, 0}, {1.5, 1, 0.5}}, {{-0.3, 0.2, 1}, {3, 1, 0.4}}}},
        {"comb, through the tips of its teeth", combFixture(), {{{0, -1, 0.2}, {0, 2, 1}}}},
        {"cube with a cavity, across the cavity along x", cavityFixture(), {{x, {1.5, 1.5, 1.5}}}},
        {"cube with a cavity, across the cavity along z", cavityFixture(), {{z, {1.5, 1.5, 1.5}}}},
        {"cube with a cavity, slanted through it twice",
         cavityFixture(),
         {{{1, 0.4, 0.2}, {1.6, 1.5, 1.5}}, {{0.1, -1, 0.3}, {1.5, 1.7, 1.2}}}},
        // The section is the 4 x 4 ring around a hole near its side.
        {"tube with a hole near its side, across its axis", tubeFixture(2.9, 0.4), {{z, {2, 2, 0.5}}}},
        {"tube, along its axis through the hole", tubeFixture(1.5, 1.5), {{y, {2, 2.2, 0.5}}}},
        {"tube, along its axis through a corner of the hole", tubeFixture(1.5, 1.5), {{{1, 1, 0}, {1.5, 1.5, 0.5}}}},
    };
}

}  // namespace

TEST(CutDriverSoundness, EveryPieceIsClosedAndExact)
{
    for (const CutCase& c : cutCases()) {
        support::DFMeshPtr mesh = support::dfMeshOf(c.fixture.solid);
        int result = kCutKeptWhole;
        for (const auto& [n, p] : c.planes) {
            result = cutMeshByPlane(mesh.get(), n, p, c.fixture.byPieces);
            if (result < 0)
                break;
        }
        const double exact = c.fixture.parts.volumeAfter(c.planes);
        if (result < 0) {
            EXPECT_NEAR(exact, 0.0, 1e-12) << c.name;
            continue;
        }
        EXPECT_NE(result, kCutKeptWhole) << c.name;
        const double total = checkPieces(*mesh, c.name, c.fixture.ring);
        EXPECT_NEAR(total, exact, 1e-9 * exact) << c.name;
    }
}

// The cap of a section with a hole covers the ring once: 16 - 1 on each
// side of the tube, wherever the hole lies.
TEST(CutDriverSoundness, CapOfARingCoversItOnce)
{
    for (const Fixture& tube : {tubeFixture(1.5, 1.5), tubeFixture(2.9, 0.4), tubeFixture(0.05, 2.9)}) {
        support::DFMeshPtr mesh = support::dfMeshOf(tube.solid);
        ASSERT_EQ(cutMeshByPlane(mesh.get(), MgcVector3(0, 0, 1), MgcVector3(0, 0, 0.5), false), kCutMade);
        double capArea = 0.0;
        for (uint32_t f = 0; f < mesh->numFaces; ++f)
            if (mesh->faces[f].flags & kFaceFlagCap)
                capArea += 0.5 * support::newellVector(support::facePoints(*mesh, f)).Length();
        EXPECT_NEAR(capArea, 15.0, 1e-9);
        EXPECT_TRUE(support::isClosed(*mesh));
    }
}

// Random sequences of one to four planes, some through corners of the
// solid: both sides of every cut are closed, and their volumes add up to
// the volume before the cut. Up to the cutter's resolution: split points
// of one cut within sqrt(1e-5) working units of each other are one vertex
// (working units bring the mesh's first half extent to 80), so a plane that
// passes a corner a little above it moves the other side by up to that
// much: about 1e-6 of the volume at worst.
constexpr double kVolumeResolution = 1e-5;

TEST(CutDriverSoundness, RandomCutSequencesKeepEveryPieceClosed)
{
    const std::vector<Fixture> fixtures = {lFixture(), uFixture(), combFixture(), tubeFixture(2.9, 0.4),
                                           cavityFixture()};
    const int sequences = support::kSlowTestBuild ? 60 : 600;
    std::mt19937 rng(20240);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    int cuts = 0;
    for (const Fixture& fixture : fixtures) {
        support::DFMeshPtr source = support::dfMeshOf(fixture.solid);
        const double sourceVolume = support::volume(*source);
        for (int seq = 0; seq < sequences; ++seq) {
            support::DFMeshPtr mesh(copyDFMesh(source.get()));
            const int length = 1 + seq % 4;
            for (int step = 0; step < length; ++step) {
                MgcVector3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
                for (uint32_t i = 0; i < mesh->numVertices; ++i) {
                    const MgcVector3& q = mesh->worldVertices[i];
                    lo = MgcVector3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
                    hi = MgcVector3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
                }
                const MgcVector3 n(gauss(rng), gauss(rng), gauss(rng));
                MgcVector3 p(lo.x + (hi.x - lo.x) * unit(rng), lo.y + (hi.y - lo.y) * unit(rng),
                             lo.z + (hi.z - lo.z) * unit(rng));
                const uint32_t at = static_cast<uint32_t>(rng() % source->numVertices);
                if (unit(rng) < 0.3)
                    p = source->worldVertices[at];  // through a corner of the solid
                const std::string what =
                    fixture.name + ", sequence " + std::to_string(seq) + ", cut " + std::to_string(step);
                const double before = support::volume(*mesh);
                support::DFMeshPtr other(copyDFMesh(mesh.get()));
                const int kept = cutMeshByPlane(mesh.get(), n, p, fixture.byPieces);
                const int removed = cutMeshByPlane(other.get(), -n, p, fixture.byPieces);
                ++cuts;
                double sum = 0.0;
                if (kept >= 0)
                    sum += checkPieces(*mesh, what, fixture.ring);
                if (removed >= 0)
                    sum += checkPieces(*other, what + " (other side)", fixture.ring);
                ASSERT_NEAR(sum, before, kVolumeResolution * sourceVolume) << what;
                if (kept < 0 || ::testing::Test::HasFailure())
                    break;
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_GT(cuts, 4 * sequences);
}
