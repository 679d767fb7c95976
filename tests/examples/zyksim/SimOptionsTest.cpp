/*
 * Feeds argument lists to the command line parser and checks the returned status together with the
 * options it filled in or the error text it left. The lists hold only the arguments, without a
 * program name in front. Each case starts from fresh options, so nothing read in one case can hide
 * a fault in the next.
 */
#include "examples/zyksim/SimOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ParseStatus parse(const std::vector<std::string>& args, SimOptions& options, std::string& error)
{
    return parseSimOptions(args, options, error);
}

}  // namespace

TEST(SimOptions, DefaultsRunThePileAtTwentyFourFramesPerSecond)
{
    SimOptions options;
    std::string error;
    // An empty argument list is a valid run. The defaults checked below amount to 120 / 24 = 5
    // simulated seconds.
    ASSERT_EQ(parse({}, options, error), ParseStatus::Run);
    EXPECT_EQ(options.scene, SceneKind::Pile);
    EXPECT_EQ(options.count, 20);
    EXPECT_EQ(options.frames, 120);
    EXPECT_DOUBLE_EQ(options.fps, 24.0);
    EXPECT_EQ(options.substeps, 5);
    EXPECT_TRUE(options.csvPath.empty());
    EXPECT_TRUE(options.objPath.empty());
}

TEST(SimOptions, EveryOptionIsRead)
{
    SimOptions options;
    std::string error;
    // The count, frames, rate and substeps all differ from their defaults, so an option that is
    // accepted but not stored would show. The seed is the largest value that fits in 32 bits.
    ASSERT_EQ(parse({"--scene", "pile", "--count", "1000", "--frames", "48", "--fps", "30", "--substeps", "10",
                     "--seed", "4294967295", "--csv", "a.csv", "--obj", "b.obj"},
                    options, error),
              ParseStatus::Run)
        << error;
    EXPECT_EQ(options.count, 1000);
    EXPECT_EQ(options.frames, 48);
    EXPECT_DOUBLE_EQ(options.fps, 30.0);
    EXPECT_EQ(options.substeps, 10);
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_EQ(options.csvPath, "a.csv");
    EXPECT_EQ(options.objPath, "b.obj");
}

TEST(SimOptions, TowerHasTenStoreysUnlessCounted)
{
    struct Case {
        std::vector<std::string> args;
        int count;
    };
    // The last two cases swap the order of the options: the tower's own default must not replace a
    // count that was given before the scene was named.
    const Case cases[] = {{{"--scene", "tower"}, 10},
                          {{"--scene", "tower", "--count", "4"}, 4},
                          {{"--count", "4", "--scene", "tower"}, 4}};
    for (const Case& c : cases) {
        SimOptions options;
        std::string error;
        ASSERT_EQ(parse(c.args, options, error), ParseStatus::Run) << error;
        EXPECT_EQ(options.scene, SceneKind::Tower);
        EXPECT_EQ(options.count, c.count);
    }
}

TEST(SimOptions, HelpIsRecognised)
{
    // Help must be reported even when valid options were read before it.
    for (const char* flag : {"--help", "-h"}) {
        SimOptions options;
        std::string error;
        EXPECT_EQ(parse({"--frames", "3", flag}, options, error), ParseStatus::Help);
    }
    EXPECT_NE(std::string(simUsage()).find("--scene pile|tower|fracture"), std::string::npos);
}

TEST(SimOptions, BadArgumentsFailWithAMessageNamingTheProblem)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each message is only a part of the expected text, so the wording around it may change.
    // Several values sit just past a limit: 4294967296 is one more than the largest seed. The
    // twenty nines do not fit in 64 bits, so overflow has to be noticed during conversion, and
    // "nan" and "inf" are refused although common number parsers accept them. The last case is
    // valid option by option and fails only as a combination.
    const Case cases[] = {
        {{"--scene", "wall"}, "unknown scene 'wall'"},
        {{"--scene"}, "--scene needs a value"},
        {{"--count", "0"}, "--count needs a whole number from 1"},
        {{"--count", "12abc"}, "not '12abc'"},
        {{"--count", "100001"}, "--count needs"},
        {{"--count", "99999999999999999999"}, "--count needs"},
        {{"--frames", "-1"}, "--frames needs"},
        {{"--frames", "2.5"}, "--frames needs"},
        {{"--fps", "0"}, "--fps needs"},
        {{"--fps", "nan"}, "--fps needs"},
        {{"--fps", "inf"}, "--fps needs"},
        {{"--fps", ""}, "--fps needs"},
        {{"--substeps", "0"}, "--substeps needs"},
        {{"--seed", "-1"}, "--seed needs"},
        {{"--seed", "4294967296"}, "--seed needs"},
        {{"--csv", ""}, "--csv needs a path"},
        {{"--obj"}, "--obj needs a value"},
        {{"--fast"}, "unknown option '--fast'"},
        {{"pile"}, "unexpected argument 'pile'"},
        {{"--scene", "fracture", "--count", "5"}, "--count applies to the pile and the tower only"},
    };
    for (const Case& c : cases) {
        SimOptions options;
        std::string error;
        EXPECT_EQ(parse(c.args, options, error), ParseStatus::Error) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}
