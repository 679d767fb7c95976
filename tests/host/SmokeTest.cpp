/*
 * Checks that a default-constructed MStatus tests as true, the success value.
 */
#include "host/MStatus.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { EXPECT_TRUE(MStatus()); }
