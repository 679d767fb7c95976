/*
 * Checks that one capture object collects text written through C stdio and C++ iostreams in
 * written order, keeping each stream apart.
 */
#include "host/OutputCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

TEST(OutputCaptureTest, CapturesBothStreamsFromStdioAndIostreams)
{
    OutputCapture capture;
    std::printf("maya error: x");
    std::cout << " while: y\n";
    std::fprintf(stderr, "field error\n");
    std::cerr << "more";
    EXPECT_EQ(capture.out(), "maya error: x while: y\n");
    EXPECT_EQ(capture.err(), "field error\nmore");
}
