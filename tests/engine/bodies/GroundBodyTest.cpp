/*
 * Tests the factory for the static ground slab, a box hull that is wide across and thin along the
 * up vector. The world vertices are projected onto an axis to measure where the slab lies, for
 * unit, zero and over-long up vectors.
 */
#include "engine/bodies/GroundBody.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/bodies/HullBody.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

// Smallest and largest world coordinate along `axis` of the body's hull.
void extentAlong(HullBody& body, const MgcVector3& axis, double& lo, double& hi)
{
    const ZYKmesh* m = body.getWorldMesh();
    // The start values lie outside the coordinates used here, so the first vertex replaces both; a
    // mesh with no vertices would leave lo above hi.
    lo = 1e300;
    hi = -1e300;
    for (uint32_t i = 0; i < m->numVertices; ++i) {
        const double d = m->worldVertices[i].Dot(axis);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
}

}  // namespace

TEST(GroundBodyTest, SlabTopLiesAtZeroForEachUpAxis)
{
    for (const MgcVector3 upAxis : {MgcVector3(0, 1, 0), MgcVector3(0, 0, 1)}) {
        // createGroundBody can write to the vector it is given, so a copy is passed and upAxis
        // stays fixed for measuring.
        MgcVector3 up = upAxis;
        // The centre lies half a unit below the origin and the half thickness is 0.5, so the slab
        // spans -1 to 0.
        std::unique_ptr<HullBody> ground(createGroundBody(up * -0.5, up, 0.5f));
        ASSERT_NE(ground, nullptr);
        EXPECT_EQ(ground->getType(), eHBodyType::HullBody);
        EXPECT_TRUE(ground->isStatic());
        EXPECT_EQ(ground->getRestitutionCoeff(), 1.0);
        EXPECT_EQ(ground->getFrictionCoeff(), 0.0);
        double lo = 0.0;
        double hi = 0.0;
        extentAlong(*ground, upAxis, lo, hi);
        EXPECT_NEAR(hi, 0.0, 1e-9);
        EXPECT_NEAR(lo, -1.0, 1e-9);
        const MgcVector3 across = upAxis.y != 0.0 ? MgcVector3(1, 0, 0) : MgcVector3(0, 1, 0);
        extentAlong(*ground, across, lo, hi);
        EXPECT_NEAR(hi, 500.0, 1e-9);
        EXPECT_NEAR(lo, -500.0, 1e-9);
        EXPECT_EQ(ground->getWorldMesh()->numVertices, 8u);
        EXPECT_EQ(ground->computeEnergy(), kHardBodyMaxEnergy);
    }
}

TEST(GroundBodyTest, ZeroUpVectorIsReplacedByY)
{
    MgcVector3 up(0, 0, 0);
    std::unique_ptr<HullBody> ground(createGroundBody(MgcVector3(0, -0.5, 0), up, 0.5f));
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(up.x, 0.0);
    EXPECT_EQ(up.y, 1.0);
    EXPECT_EQ(up.z, 0.0);
    double lo = 0.0;
    double hi = 0.0;
    extentAlong(*ground, MgcVector3(0, 1, 0), lo, hi);
    EXPECT_NEAR(hi, 0.0, 1e-9);
}

TEST(GroundBodyTest, LongUpVectorStillGivesAUnitSlab)
{
    MgcVector3 up(0, 4, 0);
    std::unique_ptr<HullBody> ground(createGroundBody(MgcVector3(0, -0.5, 0), up, 0.5f));
    ASSERT_NE(ground, nullptr);
    double lo = 0.0;
    double hi = 0.0;
    extentAlong(*ground, MgcVector3(0, 1, 0), lo, hi);
    EXPECT_NEAR(hi - lo, 1.0, 1e-9);
    // The caller's vector keeps its length of 4 although the slab is built from a unit direction;
    // the zero vector, in contrast, is overwritten.
    EXPECT_EQ(up.y, 4.0);
}
