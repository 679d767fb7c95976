/*
 * Looks at the cutter halfway, after crossing faces have been re-formed, where a full cut would
 * show only the written-back mesh. Staged runs the stages in order and leaves the clipper's faces,
 * edges and vertices open to the tests. They then compare face outlines through sameCycle,
 * whatever corner a face starts at, and inspect the chords, which are the edges added after
 * numBaseEdges. One test runs the whole cut instead, to see which face attributes reach the mesh.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/cutting/Clipper.h"
#include "support/CutSupport.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// Runs the stages up to the re-forming of crossing faces.
struct Staged {
    // Declared before the wrapper, which is given its raw pointer, so that the mesh is destroyed
    // after it.
    support::DFMeshPtr mesh;
    BVDFmesh wrapper;
    Clipper* clipper = nullptr;
    int classified = 0;

    Staged(support::DFMeshPtr m, const MgcVector3& n, const MgcVector3& worldPoint) : mesh(std::move(m))
    {
        // The clipper pointer can be read only after initClipper. The argument m has been moved
        // from by now, so the body uses the member mesh.
        wrapper.init(mesh.get(), 0);
        wrapper.initClipper();
        clipper = wrapper.clipper;
        // The plane point is brought into the clipper's working scale, as its vertices are; the
        // normal is a direction and needs no scaling. The result is stored because the later
        // stages run whatever it says.
        classified = clipper->classifyVertices(mesh.get(), n, worldPoint * clipper->workingScale);
        clipper->reset();
        clipper->markRemoved(mesh.get());
        clipper->splitAtPlane(n, mesh->worldFaceNormals);
    }

    std::vector<MgcVector3> corners(unsigned f) const
    {
        std::vector<MgcVector3> p;
        const DFmeshFace& face = clipper->faces[f];
        for (unsigned k = 0; k < face.numVertices; ++k) {
            // Divided by the working scale so that tests can state corners in the units of the
            // mesh they built.
            p.push_back(clipper->vertices[face.vertexIndices[k]] / clipper->workingScale);
        }
        return p;
    }
};

// True when b is a rotation of a (same cyclic order).
bool sameCycle(const std::vector<MgcVector3>& a, const std::vector<MgcVector3>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    // Tries each starting corner of b in turn: p, q, r against r, p, q matches at shift 1. A
    // reversed outline of three or more distinct corners matches at no shift, so winding is
    // checked too. The limit 1e-20 is a squared distance, that is 1e-10 in length.
    for (size_t shift = 0; shift < a.size(); ++shift) {
        bool all = true;
        for (size_t k = 0; k < a.size() && all; ++k) {
            all = (a[k] - b[(k + shift) % b.size()]).SquaredLength() < 1e-20;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

support::DFMeshPtr uShape()
{
    // U in z = 0 (counter-clockwise about +z), arms up to y = 2.
    support::DFMeshPtr m =
        support::dfMeshOf({{0, 0, 0}, {3, 0, 0}, {3, 2, 0}, {2, 2, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
                          {{0, 1, 2, 3, 4, 5, 6, 7}});
    m->faces[0].flags = kFaceFlagHostCutFace;
    // Too large for 8 bits on purpose of the write-back test: the cutter's faces keep 300, while
    // the written mesh holds 300 - 256 = 44.
    m->faces[0].pieceId = 300;
    m->faces[0].shadingIndex = 7;
    return m;
}

}  // namespace

TEST(ClipperReform, SquareCrossedOnceKeepsAboveCornersAndSplitPointsInOrder)
{
    Staged s(support::dfMeshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}), MgcVector3(1, 0, 0),
             MgcVector3(0.5, 0, 0));
    ASSERT_EQ(s.classified, kClipCut);
    EXPECT_EQ(s.clipper->numFaces, 1u);
    // The plane x = 0.5 cuts the bottom side at (0.5, 0) and the top side at (0.5, 1), and the two
    // corners at x = 1 stay between them.
    EXPECT_TRUE(sameCycle(s.corners(0), {{0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5, 1, 0}}));
    // One chord joining the two split points.
    ASSERT_EQ(s.clipper->numEdges, s.clipper->numBaseEdges + 1);
    const connect_edge& chord = s.clipper->edges[s.clipper->numBaseEdges];
    EXPECT_EQ(chord.face0, 0u);
    EXPECT_EQ(chord.face1, kNoFace);
    // The square's own vertices are 0 to 3, so an index of 4 or more means a split point.
    EXPECT_GE(chord.vertex0, 4u);
    EXPECT_GE(chord.vertex1, 4u);
    EXPECT_NE(chord.vertex0, chord.vertex1);
}

TEST(ClipperReform, SquareWhoseDeadEdgesWrapTheListGetsChordAppended)
{
    // Corners 0 and 3 below: the dead edges are the last (3 -> 0) and the
    // first (0 -> 1) of the list.
    Staged s(support::dfMeshOf({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}), MgcVector3(1, 0, 0),
             MgcVector3(0.5, 0, 0));
    ASSERT_EQ(s.clipper->faces[0].numVertices, 4u);
    EXPECT_TRUE(sameCycle(s.corners(0), {{1, 0, 0}, {1, 1, 0}, {0.5, 1, 0}, {0.5, 0, 0}}));
}

TEST(ClipperReform, UShapedFaceBecomesTwoFacesWithTheSourceAttributes)
{
    Staged s(uShape(), MgcVector3(0, 1, 0), MgcVector3(0, 1.5, 0));
    ASSERT_EQ(s.classified, kClipCut);
    Clipper& c = *s.clipper;
    ASSERT_EQ(c.numFaces, 2u);  // one arm stays in face 0, the other is appended
    EXPECT_EQ(c.firstCapFace, 2u);
    // The line y = 1.5 meets the arms at x = 0, 1, 2 and 3, and these four split points pair into
    // two chords, one for each arm.
    EXPECT_EQ(c.numEdges - c.numBaseEdges, 2u);
    for (unsigned f = 0; f < 2; ++f) {
        const DFmeshFace& face = c.faces[f];
        EXPECT_EQ(face.alive, 1);
        EXPECT_EQ(face.numVertices, 4u);
        EXPECT_EQ(face.normal, MgcVector3(0, 0, 1));
        EXPECT_EQ(face.flags & kFaceFlagHostCutFace, kFaceFlagHostCutFace);
        EXPECT_EQ(face.pieceId, 300);
        EXPECT_EQ(face.shadingIndex, 7);
    }
    // Either arm may be the one that stays in face 0, so the test first finds out which it was and
    // fixes only the shapes.
    const bool leftFirst = s.corners(0)[0].x < 1.5;
    const std::vector<MgcVector3> left = {{0, 1.5, 0}, {1, 1.5, 0}, {1, 2, 0}, {0, 2, 0}};
    const std::vector<MgcVector3> right = {{2, 1.5, 0}, {3, 1.5, 0}, {3, 2, 0}, {2, 2, 0}};
    EXPECT_TRUE(sameCycle(s.corners(0), leftFirst ? left : right));
    EXPECT_TRUE(sameCycle(s.corners(1), leftFirst ? right : left));
}

TEST(ClipperReform, UShapedFaceWrittenBackKeepsNormalFlagsAndShading)
{
    support::DFMeshPtr mesh = uShape();
    double s = 0;
    ASSERT_EQ(support::cutDF(mesh.get(), MgcVector3(0, 1, 0), MgcVector3(0, 1.5, 0), 0, &s), kClipCut);
    ASSERT_EQ(mesh->numFaces, 2u);
    for (unsigned f = 0; f < 2; ++f) {
        EXPECT_EQ(mesh->worldFaceNormals[f], MgcVector3(0, 0, 1));
        EXPECT_EQ(mesh->faces[f].flags, kFaceFlagHostCutFace);
        EXPECT_EQ(mesh->faces[f].pieceId, 300 % 256);  // low 8 bits of the first source face's label
        EXPECT_EQ(mesh->faces[f].shadingIndex, 7);
        // Each remaining arm is 1 wide and 0.5 high. The Newell vector is twice the area, hence
        // the half, and the mesh is still in working scale, so the area is divided by s squared.
        EXPECT_NEAR(0.5 * support::newellVector(support::facePoints(*mesh, f)).z / (s * s), 0.5, 1e-12);
    }
    // Four source corners at y = 2 and four split points at y = 1.5; the corners below the plane
    // are gone.
    EXPECT_EQ(mesh->numVertices, 8u);
}

TEST(ClipperReform, FaceTouchingThePlaneAtItsFirstCornerIsLeftUnchanged)
{
    // Triangle 0 (on the plane) - 1 - 2 above, and a triangle 0 - 3 - 1 that
    // reaches below so that the cut happens.
    support::DFMeshPtr mesh =
        support::dfMeshOf({{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 0}, {2, -1, 0}}, {{0, 1, 2}, {0, 3, 4, 1}});
    Staged s(std::move(mesh), MgcVector3(0, 1, 0), MgcVector3(0, 0, 0));
    ASSERT_EQ(s.classified, kClipCut);
    const DFmeshFace& touching = s.clipper->faces[0];
    // The face carries the crossing flag although no corner lies below the plane, so the
    // re-forming step does meet it and has to leave its outline alone.
    EXPECT_NE(touching.flags & kFaceFlagCrossing, 0);
    EXPECT_EQ(touching.alive, 1);
    EXPECT_TRUE(sameCycle(s.corners(0), {{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}}));
}

TEST(ClipperReform, FaceLyingInThePlaneIsRemoved)
{
    // A square in the plane y = 0 plus a face rising above it.
    support::DFMeshPtr mesh = support::dfMeshOf({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, -1, 0}, {1, 1, 0}},
                                                {{0, 1, 2, 3}, {4, 1, 5}});
    Staged s(std::move(mesh), MgcVector3(0, 1, 0), MgcVector3(0, 0, 0));
    ASSERT_EQ(s.classified, kClipCut);
    // All four corners of face 0 have y = 0. The second face runs from y = -1 to y = 1, which is
    // what makes the whole mesh count as cut.
    EXPECT_EQ(s.clipper->faces[0].alive, 0);
}

TEST(ClipperReform, ChordEndsPairInOrderAlongTheCutLine)
{
    // A W-like face crossing y = 0.5 six times gives three chords whose ends
    // follow each other along the line.
    std::vector<MgcVector3> pts = {{0, 0, 0}, {5, 0, 0}, {5, 1, 0},   {4, 1, 0},   {4, 0.2, 0}, {3, 0.2, 0},
                                   {3, 1, 0}, {2, 1, 0}, {2, 0.2, 0}, {1, 0.2, 0}, {1, 1, 0},   {0, 1, 0}};
    std::vector<unsigned> face;
    for (unsigned i = 0; i < pts.size(); ++i) {
        face.push_back(i);
    }
    Staged s(support::dfMeshOf(pts, {face}), MgcVector3(0, 1, 0), MgcVector3(0, 0.5, 0));
    Clipper& c = *s.clipper;
    // The outline meets the line at x = 0, 1, 2, 3, 4 and 5. Taken in order these pair as 0-1, 2-3
    // and 4-5, and each pair closes one tooth as a face of its own.
    ASSERT_EQ(c.numEdges - c.numBaseEdges, 3u);
    EXPECT_EQ(c.numFaces, 3u);
    for (unsigned i = c.numBaseEdges; i < c.numEdges; ++i) {
        const connect_edge& chord = c.edges[i];
        const double x0 = c.vertices[chord.vertex0].x / c.workingScale;
        const double x1 = c.vertices[chord.vertex1].x / c.workingScale;
        // Pairing ends that are not neighbours, such as 0 with 3, would give a longer chord.
        EXPECT_NEAR(std::abs(x1 - x0), 1.0, 1e-12);  // each chord spans one tooth
    }
}
