/*
 * Checks the line, ray and centroid queries on small inputs whose answers can be worked out by
 * hand. The queries hand back their parameters through reference arguments, so the checks on them
 * have to come before the next call that reuses the same variables. Exact comparison is kept for
 * results expected to be free of rounding, such as a parameter at an end point.
 */
#include "geometry/queries/Distance.h"

#include <gtest/gtest.h>

#include <cmath>

using Mgc::MgcVector3;

TEST(LineDistance, LinesSegmentsAndTrianglesFromLines)
{
    double u0, u1;
    EXPECT_NEAR(distanceSq_line2line(MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(5, 0, 2), MgcVector3(0, 1, 0),
                                     u0, u1),
                4.0, 1e-14);
    EXPECT_NEAR(u0, 5.0, 1e-14);
    EXPECT_NEAR(u1, 0.0, 1e-14);

    double u, t;
    // The segment starts 2 away in y and 1 in z and then leads further off, so its start is
    // nearest: 4 + 1 = 5.
    EXPECT_NEAR(
        distanceSq_line2seg(MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(3, 2, 1), MgcVector3(3, 5, 1), u, t),
        5.0, 1e-14);
    EXPECT_NEAR(u, 3.0, 1e-14);
    EXPECT_EQ(t, 0.0);

    const MgcVector3 tri[3] = {MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0)};
    double s;
    // The direction has length 2, so u is not a length: from z = 5 down to 0 takes u = 5 / 2.
    EXPECT_EQ(distanceSq_line2tri(MgcVector3(0.2, 0.3, 5), MgcVector3(0, 0, -2), tri, u, s, t), 0.0);
    EXPECT_NEAR(u, 2.5, 1e-14);
    EXPECT_NEAR(s, 0.2, 1e-14);
    EXPECT_NEAR(t, 0.3, 1e-14);

    // Missing beside edge e01: u stays the plane crossing.
    EXPECT_NEAR(distanceSq_line2tri(MgcVector3(0.5, -1, 5), MgcVector3(0, 0, -1), tri, u, s, t), 1.0, 1e-14);
    // The plane is crossed at (0.5, -1, 0), 1 away from (0.5, 0, 0) on the edge.
    EXPECT_NEAR(u, 5.0, 1e-14);
    EXPECT_NEAR(s, 0.5, 1e-14);
    EXPECT_EQ(t, 0.0);

    // Parallel to the plane, 1 above it: the edge candidates are 1 away.
    EXPECT_NEAR(distanceSq_line2tri(MgcVector3(-1, 0.25, 1), MgcVector3(1, 0, 0), tri, u, s, t), 1.0, 1e-14);
}

TEST(LineDistance, RayLineParameters)
{
    double u, w;
    ASSERT_TRUE(
        rayLineParameters(MgcVector3(0, 0, 0), MgcVector3(2, 0, 0), MgcVector3(3, -1, 1), MgcVector3(3, 4, 1), u, w));
    EXPECT_NEAR(u, 1.5, 1e-14);
    EXPECT_NEAR(w, 1.0, 1e-14);  // along the unit direction from a
    EXPECT_FALSE(rayLineParameters(MgcVector3(0, 0, 0), MgcVector3(-1, 0, 0), MgcVector3(3, -1, 1), MgcVector3(3, 4, 1),
                                   u, w));  // behind the ray
    EXPECT_FALSE(rayLineParameters(MgcVector3(0, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 1, 0), MgcVector3(5, 1, 0),
                                   u, w));  // parallel
}

TEST(CentroidDistance, TwoEquallyNearVerticesGiveTheirCommonDistance)
{
    // The centroid is (0, 1, 0), with squared distances 2, 2 and 4 to the vertices.
    const MgcVector3 tri[3] = {MgcVector3(-1, 0, 0), MgcVector3(1, 0, 0), MgcVector3(0, 3, 0)};
    MgcVector3 centroid;
    double distance = -1;
    double result = centroidNearestVertexDistance(tri, centroid, distance);
    EXPECT_NEAR(centroid.y, 1.0, 1e-15);
    EXPECT_NEAR(result, std::sqrt(2.0), 1e-15);
    EXPECT_EQ(result, distance);
}
