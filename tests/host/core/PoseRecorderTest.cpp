/*
 * Records the world poses of a small scene to CSV files and reads the files back to check their
 * rows. The fixture builds the hierarchy, a recorder is opened on a path with an optional root,
 * and every writeFrame call adds a row per transform. The recorder is destroyed before the file is
 * read, so that its output is complete by then.
 */
#include "host/HostTestNodes.h"

#include "host/MGlobal.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/PoseRecorder.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using zykhost::PoseRecorder;

namespace {

std::string poseTempPath(const char* name)
{
    return std::string(::testing::TempDir()) + std::to_string(static_cast<long>(getpid())) + "_" + name;
}

// Splits at every comma with no handling of quotes, which is enough for the plain names used here.
// An empty last cell would be dropped, so the tests check the row length before using the columns.
std::vector<std::vector<std::string>> readCsv(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace

class PoseRecorderTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
        // g at (0, 1, 0) holding a, which sits 1 along x, turned a quarter about +y.
        ASSERT_TRUE(MGlobal::executeCommand("polyCube -n a"));
        ASSERT_TRUE(MGlobal::executeCommand("group -n g a"));
        ASSERT_TRUE(MGlobal::executeCommand("move 1 0 0 a"));
        ASSERT_TRUE(MGlobal::executeCommand("rotate 0 90 0 a"));
        // The move is relative and applies to the group, so a keeps its local offset of 1 along x
        // and ends at (1, 1, 0) in the world.
        ASSERT_TRUE(MGlobal::executeCommand("move -r 0 1 0 g"));
        ASSERT_TRUE(MGlobal::executeCommand("polyCube -n b"));
    }
};

TEST_F(PoseRecorderTest, RowsGiveEveryTransformsWorldPoseInDagOrder)
{
    const std::string path = poseTempPath("poses.csv");
    std::unique_ptr<PoseRecorder> recorder;
    ASSERT_TRUE(PoseRecorder::open(path, "", false, recorder));
    ASSERT_TRUE(recorder->writeFrame(1));
    ASSERT_TRUE(recorder->writeFrame(2));
    recorder.reset();
    const auto rows = readCsv(path);
    // One header and two frames of three transforms: 1 + 2 * 3 = 7.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"frame", "time", "name", "x", "y", "z", "qw", "qx", "qy", "qz"}));
    const char* names[] = {"g", "a", "b", "g", "a", "b"};
    for (size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 10u);
        EXPECT_EQ(rows[r][2], names[r - 1]);
    }
    EXPECT_EQ(rows[1][0], "1");
    EXPECT_EQ(rows[4][0], "2");
    // The scene's current time (frame 1 at 24 frames per second) labels the rows.
    EXPECT_DOUBLE_EQ(std::stod(rows[1][1]), 1.0 / 24.0);
    const std::vector<double> a = {std::stod(rows[2][3]), std::stod(rows[2][4]), std::stod(rows[2][5]),
                                   std::stod(rows[2][6]), std::stod(rows[2][7]), std::stod(rows[2][8]),
                                   std::stod(rows[2][9])};
    const double h = std::sqrt(0.5);
    // The position adds the group's (0, 1, 0) to the local (1, 0, 0). A quarter turn about y is
    // the quaternion (cos 45°, 0, sin 45°, 0), and both nonzero parts are the square root of 0.5.
    const std::vector<double> expected = {1, 1, 0, h, 0, h, 0};
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(a[k], expected[k], 1e-12) << k;
    std::remove(path.c_str());
}

TEST_F(PoseRecorderTest, ARootLimitsTheRowsAndAppendingKeepsOneHeader)
{
    const std::string path = poseTempPath("below.csv");
    std::unique_ptr<PoseRecorder> recorder;
    ASSERT_TRUE(PoseRecorder::open(path, "g", false, recorder));
    ASSERT_TRUE(recorder->writeFrame(1));
    // Appending must not write a second header, and the full path |g has to select the same root
    // as the short name did.
    ASSERT_TRUE(PoseRecorder::open(path, "|g", true, recorder));
    ASSERT_TRUE(recorder->writeFrame(2));
    recorder.reset();
    const auto rows = readCsv(path);
    // The header and one row per frame: the root g gets no row of its own, and b lies outside it.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "frame");
    EXPECT_EQ(rows[1][2], "a");
    EXPECT_EQ(rows[2][2], "a");
    EXPECT_EQ(rows[2][0], "2");
    std::remove(path.c_str());
}

TEST_F(PoseRecorderTest, AMissingRootOrFileFailsClearly)
{
    const std::string path = poseTempPath("missing_root.csv");
    std::unique_ptr<PoseRecorder> recorder;
    // Opening does not look the root up, so a missing root is reported by the first frame written.
    ASSERT_TRUE(PoseRecorder::open(path, "nowhere", false, recorder));
    const MStatus st = recorder->writeFrame(1);
    EXPECT_FALSE(st);
    EXPECT_NE(st.description().str().find("'nowhere'"), std::string::npos) << st.description();
    std::remove(path.c_str());

    const MStatus open = PoseRecorder::open("/nonexistent/dir/p.csv", "", false, recorder);
    EXPECT_FALSE(open);
    EXPECT_NE(open.description().str().find("/nonexistent/dir/p.csv"), std::string::npos) << open.description();
}
