/*
 * Checks that engineConstant() returns exactly 2.0f for the older line.
 */
#include <gtest/gtest.h>

#include "engine/world/EngineFacade.h"

TEST(OlderEngineConstant, IsTwo)
{
    EXPECT_EQ(engineConstant(), 2.0f);
}
