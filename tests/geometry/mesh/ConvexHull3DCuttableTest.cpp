// The cuttable-record hull on point sets its per-face point choice folds
// over itself: it still finishes, with a sound hull.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "support/MeshFacts.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

// A slab 1e-5 thick (the hull's own tolerance) that made the per-face
// choice fold the surface over itself: every step then saw and made more
// faces than the last, and the build ran for over ten seconds on these 400
// points (far longer on a few thousand) to a surface of tens of thousands
// of faces. It now gives the hull convexHull3D gives, bit for bit.
TEST(ConvexHull3DCuttable, NearlyFlatSlabGivesTheClosedConvexHullOfThePlainForm)
{
    const uint32_t count = 400;
    const std::vector<MgcVector3> points = support::slabPoints(count, 88, 1e-5);
    support::DFMeshPtr d(convexHull3DDF(points.data(), count));
    ASSERT_NE(d, nullptr);
    support::MeshPtr plain(convexHull3D(points.data(), count));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(support::isClosed(*d));
    EXPECT_TRUE(support::isConvex(*d, 1e-5));
    // A point the build passes over as within 1e-5 of a face may end up a
    // little farther above a face made after it: about twice the tolerance
    // is the bound.
    EXPECT_LE(support::worstHeightAbove(*d, points), 2e-5);
    EXPECT_GT(support::volume(*d), 0.0);
    ASSERT_EQ(d->numVertices, plain->numVertices);
    for (uint32_t i = 0; i < d->numVertices; ++i)
        EXPECT_EQ(d->vertices[i], plain->vertices[i]);
    ASSERT_EQ(d->numFaces, plain->numFaces);
    for (uint32_t f = 0; f < d->numFaces; ++f) {
        ASSERT_EQ(d->faces[f].numVertices, plain->faces[f].numVertices);
        for (uint32_t k = 0; k < d->faces[f].numVertices; ++k)
            EXPECT_EQ(d->faces[f].vertexIndices[k], plain->faces[f].vertexIndices[k]);
        EXPECT_EQ(d->faceNormals[f], plain->faceNormals[f]);
    }
}
