/*
 * Checks how frame lists are parsed and matched, and how a frame number is put into a file name.
 */
#include "host/core/FrameSelection.h"

#include <gtest/gtest.h>

using zykhost::FrameSelection;

TEST(FrameSelectionTest, ListsRangesAndStepsChooseTheirFrames)
{
    struct Case {
        const char* text;
        std::vector<double> in, out;
    };
    // A step counts from the start of its range, so 1-100/10 gives 1, 11 and so on to 91, but not
    // 100. A minus sign may also open a number, as in -10--8. Matching allows a tiny rounding
    // error: 7.0000001 counts as 7, but 7.01 does not.
    const Case cases[] = {
        {"1,24,48", {1, 24, 48}, {2, 23, 47, 49, 24.5}},
        {"10-20", {10, 15, 20}, {9, 21}},
        {"1-100/10", {1, 11, 91}, {10, 100, 101}},
        {"-5,-10--8", {-5, -10, -9, -8}, {-7, 5}},
        {"all", {-3, 0, 1.5, 1e6}, {}},
        {"7", {7, 7.0000001}, {7.01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FrameSelection frames;
        ASSERT_TRUE(FrameSelection::parse(c.text, frames));
        for (double f : c.in)
            EXPECT_TRUE(frames.contains(f)) << f;
        for (double f : c.out)
            EXPECT_FALSE(frames.contains(f)) << f;
    }
}

TEST(FrameSelectionTest, MalformedTextsAreRefused)
{
    for (const char* text :
         {"", ",", "1,", "a", "1-", "5-1", "1-10/0", "1-10/", "1.5", "1 2", "1-2-3", "ALL", "1-1000000000"}) {
        FrameSelection frames;
        const MStatus st = FrameSelection::parse(text, frames);
        EXPECT_FALSE(st) << text;
        EXPECT_NE(st.description().str().find("frames"), std::string::npos);
    }
}

// The run of hashes sets a minimum width, sign included: four give -003 for -3, while 120 stays
// whole under a single hash.
TEST(FrameSelectionTest, FileNamesPadTheFrameToTheHashRun)
{
    EXPECT_EQ(zykhost::frameFileName("shot.####.png", 12), "shot.0012.png");
    EXPECT_EQ(zykhost::frameFileName("f_#.png", 120), "f_120.png");
    EXPECT_EQ(zykhost::frameFileName("a#/b##.png", 3), "a3/b03.png");
    EXPECT_EQ(zykhost::frameFileName("shot.####.png", 12.5), "shot.12.5.png");
    EXPECT_EQ(zykhost::frameFileName("shot.####.png", -3), "shot.-003.png");
}
