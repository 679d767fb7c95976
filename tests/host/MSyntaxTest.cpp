/*
 * Checks how a command's syntax stores flags and object limits, and how an argument list converts
 * its words and reports those it cannot convert.
 */
#include "host/MSyntax.h"
#include "host/MArgList.h"

#include <gtest/gtest.h>

TEST(MSyntaxTest, KeepsFlagsAndObjectRules)
{
    MSyntax s;
    EXPECT_TRUE(s.addFlag("-m", "-mass", MSyntax::kDouble));
    EXPECT_TRUE(s.addFlag("-a", "-active", MSyntax::kBoolean));
    EXPECT_TRUE(s.addFlag("-q", "-quiet"));
    EXPECT_FALSE(s.addFlag("-m", "-more", MSyntax::kDouble)) << "short name taken";
    EXPECT_TRUE(s.setObjectType(MSyntax::kSelectionList, 1));
    s.useSelectionAsDefault(false);
    s.enableQuery(false);
    s.enableEdit(false);
    // A flag is found by its short or its long name.
    ASSERT_NE(s.findFlag("-mass"), nullptr);
    EXPECT_EQ(s.findFlag("-m")->args.size(), 1u);
    EXPECT_TRUE(s.findFlag("-quiet")->args.empty());
    EXPECT_EQ(s.minObjects(), 1u);
    // A minimum of 3 above a maximum of 1 is refused.
    EXPECT_FALSE(s.setObjectType(MSyntax::kSelectionList, 3, 1));
}

TEST(MArgListTest, ConvertsWordsAndReportsBadOnes)
{
    MArgList args;
    args.addArg(MString("on"));
    args.addArg(7);
    args.addArg(2.5);
    args.addArg(MString("word"));
    MStatus st;
    EXPECT_TRUE(args.asBool(0, &st));
    EXPECT_EQ(args.asInt(1), 7);
    EXPECT_DOUBLE_EQ(args.asDouble(2), 2.5);
    // st holds success from the earlier call, so the failure must be written by this one.
    args.asInt(3, &st);
    EXPECT_FALSE(st);
    // Index 9 lies past the four words.
    args.asString(9, &st);
    EXPECT_FALSE(st);
}
