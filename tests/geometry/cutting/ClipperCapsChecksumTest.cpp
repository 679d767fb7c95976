// The caps of cuts through a large organic solid pinned bit for bit: a
// 4,608-triangle bumpy sphere (UVs on every corner) is cut with caps by single
// planes and by sequences of planes whose later cuts cross the earlier caps,
// and every result is hashed: vertices, UVs, faces in order with their
// corners, UV indices, flags (the cap mark among them) and alive bits. The
// expected values were recorded from the capping as it first stood; making
// the capping faster must leave them as they are. The cut parts are also
// checked to be closed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "examples/zyksim/OrganicMesh.h"
#include "geometry/cutting/Clipper.h"
#include "support/CutSupport.h"
#include "support/HullChecksumTable.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

namespace {

using Mgc::MgcVector3;

// A bumpy sphere with the pebble's topology (slices x stacks latitude-
// longitude triangles, outward), one UV set. Its points are made with +, *,
// / and square roots only, so that the solid does not depend on how a build
// rounds trigonometry: rings at evenly spaced heights, each ring's points
// from the outline of a square pushed out onto the circle, the radius
// displaced by three lobes around the axis and a twist along it.
support::DFMeshPtr bumpyPebble(int slices, int stacks, double scale = 1.0, unsigned uvSets = 1)
{
    const organic::PolygonSoup soup = organic::pebble(slices, stacks);
    std::vector<MgcVector3> points;
    auto place = [&points, scale](double x, double y, double z) {
        const double r = 1.0 + 0.18 * (x * x * x - 3.0 * x * y * y) + 0.1 * z * (x * x - y * y) + 0.06 * y * z;
        points.emplace_back(x * r * scale, y * r * scale, z * r * scale);
    };
    place(0.0, 0.0, 1.0);  // north pole, vertex 0
    for (int r = 1; r < stacks; ++r) {
        const double z = 1.0 - 2.0 * r / stacks;
        const double rho = std::sqrt(1.0 - z * z);
        for (int s = 0; s < slices; ++s) {
            const double q = 8.0 * s / slices;  // around the square's outline
            const int side = static_cast<int>(q / 2.0);
            const double t = q - 2.0 * side - 1.0;
            const double sx[4] = {1.0, -t, -1.0, t}, sy[4] = {t, 1.0, -t, -1.0};
            const double length = std::sqrt(sx[side] * sx[side] + sy[side] * sy[side]);
            place(rho * sx[side] / length, rho * sy[side] / length, z);
        }
    }
    place(0.0, 0.0, -1.0);  // south pole
    support::FaceList faces;
    for (const auto& f : soup.faces)
        faces.push_back(std::vector<uint32_t>(f.begin(), f.end()));
    return support::dfMeshOf(points, faces, uvSets);
}

std::uint64_t checksumOf(const ZYK_DFmesh& m, int result)
{
    hull_checksums::Checksum c;
    c.add(static_cast<std::uint32_t>(result));
    c.add(m.numVertices);
    for (std::uint32_t i = 0; i < m.numVertices; ++i)
        c.add(m.vertices[i]);
    c.add(m.numUVs);
    for (std::uint32_t i = 0; m.uvs != nullptr && i < m.numUVs; ++i)
        c.add(m.uvs[i]);
    c.add(m.numFaces);
    for (std::uint32_t f = 0; f < m.numFaces; ++f) {
        const DFmeshFace& face = m.faces[f];
        c.add(face.numVertices);
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            c.add(face.vertexIndices[k]);
            c.add(face.uvIndices != nullptr ? face.uvIndices[k] : 0xFFFFFFFFu);
        }
        c.add(static_cast<std::uint32_t>(face.flags));
        c.add(static_cast<std::uint32_t>(face.alive));
    }
    return c.value();
}

struct Plane {
    MgcVector3 normal;
    MgcVector3 point;
};

struct RecordedCut {
    std::string name;
    std::vector<Plane> planes;  // cut one after another, caps every time
    std::uint64_t checksum;
    // Whether the result is closed: false where a section is closed
    // neither by the cap of its loops nor by the cap made afresh from its
    // boundary (the cap of its loops is then kept).
    bool closed = true;
};

// Each case cuts a copy of the source by its planes in turn and hashes the
// result after every cut.
void expectCasesAsRecorded(const ZYK_DFmesh& source, const std::vector<RecordedCut>& cases)
{
    for (const RecordedCut& test : cases) {
        SCOPED_TRACE(test.name);
        support::DFMeshPtr mesh(copyDFMesh(&source));
        int result = 0;
        hull_checksums::Checksum all;
        for (const Plane& plane : test.planes) {
            // As the cut driver cuts: in the Clipper's working scale, the
            // result brought back to world units for the next cut.
            result = support::cutAndUnscaleDF(mesh.get(), plane.normal, plane.point);
            ASSERT_EQ(result, kClipCut);
            all.add(checksumOf(*mesh, result));
        }
        EXPECT_EQ(support::isClosed(*mesh), test.closed);
        EXPECT_EQ(all.value(), test.checksum) << std::hex << "0x" << all.value();
    }
}

TEST(ClipperCapsChecksum, CapsOfCutsThroughALargeSolidAreAsRecorded)
{
    const support::DFMeshPtr source = bumpyPebble(48, 49);
    ASSERT_EQ(source->numFaces, 4608u);
    const std::vector<RecordedCut> cases = {
        {"through the middle", {{{0.3, 1.0, 0.2}, {0.0, 0.1, 0.0}}}, 0x9c4159768305dec8ULL},
        {"near the rim", {{{1.0, 0.0, 0.0}, {0.9, 0.0, 0.0}}}, 0x7b16e53e7c11062dULL},
        {"across the equator", {{{0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}}}, 0xe19ad21bdb8112faULL},
        {"a wedge: two cuts through one line",
         {{{1.0, 0.25, 0.0}, {0.0, 0.0, 0.0}}, {{-1.0, 0.5, 0.125}, {0.0, 0.0, 0.0}}},
         0xe6bcd92fad7c67bbULL},
        {"a cell: four cuts, each across the caps before it",
         {{{0.0, 1.0, 0.0}, {0.0, -0.3, 0.0}},
          {{0.0, -1.0, 0.0}, {0.0, 0.4, 0.0}},
          {{0.7, 0.0, 0.7}, {-0.2, 0.0, -0.2}},
          {{-1.0, 0.1, 0.3}, {0.5, 0.0, 0.1}}},
         0x9d1e3b0162080c6ULL},
        // Cells whose later cuts cross earlier caps so that the cap of a
        // loop drops flat triangles: in the first, a triangulation holding
        // such a drop finds no diagonal and caps its loop by ear clipping;
        // in the second, a plane passes through vertices of the solid, and
        // a face kept whole runs an edge of the section between its corners
        // on the plane (the section's boundary must take that edge, or no
        // cap closes the section).
        {"a cell: four cuts, one loop capped by ear clipping after a drop",
         {{{-0.875, -0.625, 0.25}, {-0.125, -0.125, 0.125}},
          {{0.625, -0.75, -0.75}, {-0.625, -0.125, 0.5}},
          {{1.0, -0.5, 0.25}, {-0.625, -0.25, 0.25}},
          {{-0.875, -1.0, 0.75}, {-0.125, -0.125, 0.125}}},
         0xff13c29ed152d48eULL},
        {"a cell: four cuts, a face kept whole running an edge of the section",
         {{{0.25, 0.0, -0.375}, {-0.25, 0.125, 0.25}},
          {{-0.375, -1.0, 0.25}, {0.0, 0.5, -0.125}},
          {{0.5, -0.625, -0.75}, {-0.25, 0.375, 0.25}},
          {{0.0, -0.25, 0.0}, {-0.125, 0.375, 0.0}}},
         0x5837e35a5703b1beULL},
    };
    expectCasesAsRecorded(*source, cases);
}

// A cell whose first cap is given up after a drop, so that its last section
// is capped afresh from the boundary. The ear clipping of that boundary once
// took a long triangle too thin to pass as a cap face, the fresh cap failed
// and the first one was kept, leaving the cell open; such triangles are no
// ears now, and the fresh cap closes the cell. The solid is 1e5 across, with
// three UV sets.
TEST(ClipperCapsChecksum, CapsOfALargeScaledSolidCloseACellWhoseFirstCapIsGivenUp)
{
    const support::DFMeshPtr source = bumpyPebble(48, 49, 1e5, 3);
    const std::vector<RecordedCut> cases = {
        {"a cell: five cuts",
         {{{1.0, 0.0, 0.0}, {-37500.0, -31250.0, 12500.0}},
          {{0.75, -0.375, -0.75}, {6250.0, 18750.0, -12500.0}},
          {{0.75, 0.625, -0.875}, {25000.0, 37500.0, 31250.0}},
          {{0.75, 0.0, -0.75}, {18750.0, -18750.0, -18750.0}},
          {{0.125, 0.875, 0.75}, {37500.0, 0.0, 31250.0}}},
         0x9f6fcecb04ae1f0aULL},
    };
    expectCasesAsRecorded(*source, cases);
}

// Finer solids give cap loops of hundreds of corners, whose triangulation
// looks at many loop edges per diagonal.
TEST(ClipperCapsChecksum, CapsOfCutsThroughAFineSolidAreAsRecorded)
{
    const support::DFMeshPtr source = bumpyPebble(96, 97);
    ASSERT_EQ(source->numFaces, 18432u);
    const std::vector<RecordedCut> cases = {
        {"through the middle", {{{0.3, 1.0, 0.2}, {0.0, 0.1, 0.0}}}, 0xd6c4bf9b073638deULL},
        {"across the equator", {{{0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}}}, 0xc963afdb89c01611ULL},
        {"a cell: three cuts, each across the caps before it",
         {{{0.0, 1.0, 0.0}, {0.0, -0.3, 0.0}},
          {{0.7, 0.0, 0.7}, {-0.2, 0.0, -0.2}},
          {{-1.0, 0.1, 0.3}, {0.5, 0.0, 0.1}}},
         0x98078b154a66aa07ULL},
    };
    expectCasesAsRecorded(*source, cases);
}

}  // namespace
