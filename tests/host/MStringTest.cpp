/*
 * Checks the string, status and array types by value, with most of the weight on edges: null text,
 * reversed ranges, empty fields and indexes past the end.
 */
#include "host/MString.h"
#include "host/MArrays.h"
#include "host/MStatus.h"

#include <gtest/gtest.h>

TEST(MStringTest, ConcatenatesComparesAndSplits)
{
    MString s("maya error: ");
    s += MStatus(MS::kFailure).errorString();
    s += " while: ";
    s += "registering zykSolverNode";
    EXPECT_EQ(s, "maya error: failure while: registering zykSolverNode");
    EXPECT_EQ(MString("ab") + "cd" + 3, "abcd3");
    // Both ends are included: positions 1 to 3 of "hello" are "ell". An end before the start gives
    // an empty string.
    EXPECT_EQ(MString("hello").substring(1, 3), "ell");
    EXPECT_EQ(MString("hello").substring(4, 2), "");
    MStringArray parts;
    // The empty field between the two bars is dropped, which leaves three parts and puts "c" at
    // index 2.
    MString("a|b||c").split('|', parts);
    ASSERT_EQ(parts.length(), 3u);
    EXPECT_EQ(parts[2], "c");
    EXPECT_TRUE(MString("-12").isInt());
    EXPECT_FALSE(MString("1x").isDouble());
    EXPECT_EQ(MString(nullptr).length(), 0u);
}

TEST(MStatusTest, CodesTruthAndText)
{
    EXPECT_EQ(static_cast<int>(MS::kFailure), 1);
    EXPECT_EQ(static_cast<int>(MS::kUnknownParameter), 5);
    EXPECT_TRUE(MStatus());
    EXPECT_FALSE(MStatus(MS::kFailure));
    EXPECT_EQ(MStatus(MS::kUnknownParameter), MS::kUnknownParameter);
    EXPECT_NE(MStatus(MS::kFailure, "id taken").errorString().str().find("id taken"), std::string::npos);
}

TEST(HostArrayTest, GrowsAndRefusesOutOfRange)
{
    MIntArray a;
    a.append(1);
    a.append(2);
    // Growing fills the new places with zero.
    a.setLength(4);
    EXPECT_EQ(a.length(), 4u);
    EXPECT_EQ(a[3], 0);
    EXPECT_FALSE(a.remove(9));
    EXPECT_THROW(a[9], std::out_of_range);
    // The value comes first and the index second.
    a.insert(7, 0);
    EXPECT_EQ(a[0], 7);
}
