/*
 * Checks that traceMessage takes printf-style arguments with a null or non-null channel and writes
 * nothing to stdout or stderr.
 */
#include "geometry/math/TraceMessage.h"

#include <gtest/gtest.h>

TEST(TraceMessage, PrintsNothing)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int channel = 0;
    traceMessage(&channel, "step %d of %s %f\n", 3, "world", 1.5);
    traceMessage(nullptr, "%s", "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
