/*
 * Pins shared numeric constants to exact values and checks that Unitized returns a copy and leaves
 * its argument as it was.
 */
#include "geometry/math/Constants.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "geometry/math/MgcVector3.h"

// The shared constants keep the exact values that results depend on.
TEST(Constants, HoldTheirExactValues)
{
    EXPECT_EQ(zyk::kTolerance, 1e-5);
    EXPECT_EQ(zyk::kFloatMax, 3.4028234663852886e38);
    EXPECT_EQ(zyk::kFloatMax, static_cast<double>(FLT_MAX));
    EXPECT_EQ(zyk::kPi, std::acos(-1.0));
    // Widened from float, so it is not the double 1e-6.
    EXPECT_EQ(Mgc::MgcVector3::UNITIZE_TOLERANCE, static_cast<double>(1e-6f));
}

TEST(Constants, UnitizedCopiesLeaveShortVectorsAlone)
{
    const Mgc::MgcVector3 v(3.0, 0.0, 4.0);
    const Mgc::MgcVector3 u = Mgc::Unitized(v);
    EXPECT_DOUBLE_EQ(u.x, 0.6);
    EXPECT_EQ(u.y, 0.0);
    EXPECT_DOUBLE_EQ(u.z, 0.8);
    EXPECT_EQ(v, Mgc::MgcVector3(3.0, 0.0, 4.0));
    // Length 1e-7 is under UNITIZE_TOLERANCE, so the copy comes back undivided.
    const Mgc::MgcVector3 tiny(1e-7, 0.0, 0.0);
    EXPECT_EQ(Mgc::Unitized(tiny), tiny);
}
