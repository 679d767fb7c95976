/*
 * Checks the CSV pose output in two ways: through a whole run, where the writer is handed to the
 * runner as its frame observer and the file is read back, and through single rows formatted
 * directly. The writer has to be opened before the run and closed before the file is read. The
 * helpers split the file into lines and fields, so that numbers can be compared with the bodies
 * they came from.
 */
#include "examples/zyksim/PoseWriter.h"

#include "engine/bodies/HardBody.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
using support::tempPath;

// A file that cannot be opened gives an empty list, which the caller's check of the line count
// then catches.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits at every comma and knows no quoting. An empty field in the middle is kept, but one after
// a final comma is lost: "a,b," gives two fields.
std::vector<std::string> splitCsv(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
// After a failed build the caller therefore gets a null pointer.
std::unique_ptr<SimScene> tower(int storeys)
{
    SceneSettings settings;
    settings.kind = SceneKind::Tower;
    settings.count = storeys;
    std::string error;
    auto scene = buildScene(settings, error);
    EXPECT_TRUE(scene) << error;
    return scene;
}

}  // namespace

TEST(PoseWriter, WritesTheHeaderThenOneRowPerBodyAndFrameFromFrameZero)
{
    auto scene = tower(3);
    const std::string path = tempPath("poses.csv");
    PoseWriter writer(scene->bodies());
    std::string error;
    ASSERT_TRUE(writer.open(path, error)) << error;
    RunSettings run;
    run.frames = 4;
    runScene(*scene, run, &writer);
    ASSERT_TRUE(writer.close(error)) << error;

    const std::vector<std::string> lines = readLines(path);
    // One header line, then frames 0 to 4 with three rows each: 16 lines.
    ASSERT_EQ(lines.size(), 1u + 5u * 3u);
    EXPECT_EQ(lines[0], kPoseHeader);
    for (size_t r = 1; r < lines.size(); ++r) {
        const std::vector<std::string> f = splitCsv(lines[r]);
        ASSERT_EQ(f.size(), 11u) << lines[r];
        const int frame = int((r - 1) / 3);
        const int body = int((r - 1) % 3);
        EXPECT_EQ(std::stoi(f[0]), frame);
        // The run keeps its default frame rate, which this line expects to be 24 per second.
        EXPECT_DOUBLE_EQ(std::stod(f[1]), frame / 24.0);
        EXPECT_EQ(std::stoi(f[2]), body);
        EXPECT_EQ(f[3], "storey" + std::to_string(body + 1));
    }
    // The last frame's rows read back as the bodies' exact poses.
    for (int b = 0; b < 3; ++b) {
        const std::vector<std::string> f = splitCsv(lines[lines.size() - 3 + size_t(b)]);
        const RBDynamics& d = scene->bodies()[size_t(b)]->getDyn();
        // Column order of fields 4 to 10: the position, then the orientation with w first.
        const double expected[7] = {d.position.x,    d.position.y,    d.position.z,   d.orientation.w,
                                    d.orientation.x, d.orientation.y, d.orientation.z};
        // Compared for exact equality, so the text must carry enough digits for each double to
        // survive the round trip.
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(std::strtod(f[size_t(4 + k)].c_str(), nullptr), expected[k]) << b << k;
    }
}

TEST(PoseWriter, StartRowsHoldTheStartPoses)
{
    auto scene = tower(2);
    // The second box rests on the first, so its centre is at height 1.5, and 1,0,0,0 is the
    // orientation of an unturned body. Whole values are expected without a decimal point.
    const std::string row = PoseWriter::formatRow(0, 0.0, 1, *scene->bodies()[1]);
    EXPECT_EQ(row, "0,0,1,storey2,0,1.5,0,1,0,0,0");
}

TEST(PoseWriter, UnwritablePathFailsWithAMessage)
{
    auto scene = tower(1);
    PoseWriter writer(scene->bodies());
    std::string error;
    EXPECT_FALSE(writer.open("/nonexistent-dir/poses.csv", error));
    EXPECT_NE(error.find("cannot write /nonexistent-dir/poses.csv"), std::string::npos) << error;
    // Nothing open: frames and close do nothing and succeed.
    writer.frameDone(1, 1.0);
    EXPECT_TRUE(writer.close(error));
}
