/*
 * Checks the commands that write files, renderImage for PNG pictures and recordPoses for a table
 * of poses. Each test gets an emptied temporary directory and a scene with a cube keyed to move
 * along x and a camera ten units away on z. A single picture is written at once, whereas a series
 * or a pose record is set up first and then filled frame by frame by play. Such an output stays in
 * force for later plays until it is ended, so the tests ask first, play next and then look at the
 * files.
 */
#include "host/HostTestNodes.h"

#include "host/MGlobal.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/PngFile.h"
#include "host/core/SceneRenderer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

using zykhost::PngFile;
using zykhost::RgbImage;

namespace {

bool fileExists(const std::string& path)
{
    // Tries to open the file for reading, so one that cannot be read counts as absent.
    return std::ifstream(path).good();
}

int lineCount(const std::string& path)
{
    std::ifstream in(path);
    int n = 0;
    // A last line without a line break is counted too, and a file that cannot be opened gives 0.
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

}  // namespace

class InterpreterOutputCommandsTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
        // The process id keeps test programs that run at the same time out of each other's
        // directory. Tests within one process share the name, so the directory is emptied before
        // use.
        dir = ::testing::TempDir() + "zyk_outputs_" + std::to_string(static_cast<long>(getpid()));
        std::system(("rm -rf \"" + dir + "\" && mkdir -p \"" + dir + "\"").c_str());
        ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box -w 2 -h 2 -d 2"));
        // The two keys put the box at x = 0 in frame 1 and at x = 4 in frame 5; the tests below
        // find this movement again in the pictures and the poses.
        ASSERT_TRUE(MGlobal::executeCommand("setKeyframe -t 1 -v 0 -at translateX box"));
        ASSERT_TRUE(MGlobal::executeCommand("setKeyframe -t 5 -v 4 -at translateX box"));
        ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n cam"));
        ASSERT_TRUE(MGlobal::executeCommand("createNode camera -n camShape -p cam"));
        ASSERT_TRUE(MGlobal::executeCommand("move 0 0 10 cam"));
        ASSERT_TRUE(MGlobal::executeCommand("playbackOptions -min 1 -max 5"));
    }
    void TearDown() override
    {
        std::system(("rm -rf \"" + dir + "\"").c_str());
        HostFixture::TearDown();
    }
    // The quotes belong to the command text and keep a path with blanks in it together as one
    // word.
    MString quoted(const std::string& name) const { return MString(("\"" + dir + "/" + name + "\"").c_str()); }
    std::string dir;
};

TEST_F(InterpreterOutputCommandsTest, RenderImageWritesAPictureOfTheAskedSize)
{
    MString result;
    ASSERT_TRUE(MGlobal::executeCommand("renderImage -w 64 -h 48 -c cam -f " + quoted("now.png"), result));
    EXPECT_EQ(result.str(), dir + "/now.png");
    RgbImage image;
    ASSERT_TRUE(PngFile::read(dir + "/now.png", image));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    // Holds copies of the three bytes of each pixel, so that the set compares colours and not
    // addresses.
    std::set<std::vector<std::uint8_t>> colours;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            colours.insert(std::vector<std::uint8_t>(image.at(x, y), image.at(x, y) + 3));
    EXPECT_GT(colours.size(), 1u) << "the cube shows on the background";
}

TEST_F(InterpreterOutputCommandsTest, RenderImageRefusesBadWordsClearly)
{
    struct Case {
        std::string command;
        const char* says;
    };
    // A series needs '#' in its file name to tell the frames apart, and takes a list such as "2,4"
    // but not 1:2. Its directory is checked when the series is asked for, before any frame is
    // played.
    const Case cases[] = {
        {"renderImage -w 10 -h 10", "a file name (-f) is needed"},
        {"renderImage -w 0 -f " + quoted("a.png").str(), "picture size"},
        {"renderImage -aov 200 -f " + quoted("a.png").str(), "angle of view"},
        {"renderImage -c nothing -f " + quoted("a.png").str(), "no camera named 'nothing'"},
        {"renderImage -f \"/nonexistent/dir/a.png\"", "cannot write the PNG file '/nonexistent/dir/a.png'"},
        {"renderImage -fr \"1,2\" -f " + quoted("a.png").str(), "needs '#'"},
        {"renderImage -fr 1:2 -f " + quoted("a.#.png").str(), "the frames \"1:2\""},
        {"renderImage -fr 1 -f \"/nonexistent/dir/a.#.png\"", "no directory '/nonexistent/dir/'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Empties the log for each case, so that the last error is known to come from this
        // command.
        scene().clearLog();
        EXPECT_FALSE(MGlobal::executeCommand(MString(c.command.c_str())));
        const auto errors = scene().logTexts(zykhost::LogEntry::Kind::Error);
        ASSERT_FALSE(errors.empty());
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // test for the prefix.
        EXPECT_EQ(errors.back().str().rfind("renderImage: ", 0), 0u) << errors.back();
        EXPECT_NE(errors.back().str().find(c.says), std::string::npos) << errors.back();
    }
    // Several of the refused commands named a.png, and none of them may have written it.
    EXPECT_FALSE(fileExists(dir + "/a.png"));
}

TEST_F(InterpreterOutputCommandsTest, SeriesWriteTheChosenFramesWhilePlaying)
{
    ASSERT_TRUE(MGlobal::executeCommand("renderImage -w 32 -h 24 -fr \"2,4\" -f " + quoted("s.##.png")));
    ASSERT_TRUE(MGlobal::executeCommand("play"));
    // The playback range 1 to 5 comes from SetUp. The two '#' signs give a number of two digits,
    // so frame 2 is s.02.png.
    for (int f = 1; f <= 5; ++f)
        EXPECT_EQ(fileExists(dir + "/s.0" + std::to_string(f) + ".png"), f == 2 || f == 4) << f;
    // At frame 4 the cube has moved right by three units: its picture differs from frame 2's.
    RgbImage two, four;
    ASSERT_TRUE(PngFile::read(dir + "/s.02.png", two));
    ASSERT_TRUE(PngFile::read(dir + "/s.04.png", four));
    EXPECT_NE(two.pixels, four.pixels);

    // The file is taken away first, so that finding it after the second play would prove the
    // series was still running.
    std::remove((dir + "/s.02.png").c_str());
    ASSERT_TRUE(MGlobal::executeCommand("renderImage -cl"));
    ASSERT_TRUE(MGlobal::executeCommand("play"));
    EXPECT_FALSE(fileExists(dir + "/s.02.png")) << "no series after -cl";
}

TEST_F(InterpreterOutputCommandsTest, RecordPosesAppendsEachPlayedFrame)
{
    const std::string path = dir + "/poses.csv";
    MString result;
    ASSERT_TRUE(MGlobal::executeCommand("recordPoses -f " + quoted("poses.csv"), result));
    EXPECT_EQ(result.str(), path);
    ASSERT_TRUE(MGlobal::executeCommand("play -min 1 -max 5"));
    // A header, then box and cam at each of five frames.
    EXPECT_EQ(lineCount(path), 11);
    std::ifstream in(path);
    std::string line, last;
    // Frames are appended in the order played, so the last match is the box at frame 5.
    while (std::getline(in, line))
        if (line.find(",box,") != std::string::npos)
            last = line;
    EXPECT_EQ(last.rfind("5,", 0), 0u) << last;
    EXPECT_NE(last.find(",box,4,0,0,1,0,0,0"), std::string::npos) << "the key's value at frame 5\n" << last;

    ASSERT_TRUE(MGlobal::executeCommand("recordPoses -st"));
    ASSERT_TRUE(MGlobal::executeCommand("play"));
    // The count is the same as before the second play, which also shows that stopping does not
    // empty the file.
    EXPECT_EQ(lineCount(path), 11) << "nothing after -st";
    EXPECT_FALSE(MGlobal::executeCommand("recordPoses -f \"/nonexistent/dir/p.csv\""));
}

TEST_F(InterpreterOutputCommandsTest, AnOutputThatFailsStopsPlaybackWithItsReason)
{
    EXPECT_FALSE(MGlobal::executeCommand("renderImage -w 8 -h 8 -fr all -f " + quoted("gone/p.#.png")))
        << "the directory must exist when asked";
    // The directory exists when the series is asked for and is gone when it plays. That gets past
    // the check at the start and makes the writing of the first frame fail.
    std::system(("mkdir -p \"" + dir + "/gone\"").c_str());
    ASSERT_TRUE(MGlobal::executeCommand("renderImage -w 8 -h 8 -fr all -f " + quoted("gone/p.#.png")));
    std::system(("rm -rf \"" + dir + "/gone\"").c_str());
    scene().clearLog();
    EXPECT_FALSE(MGlobal::executeCommand("play"));
    const auto errors = scene().logTexts(zykhost::LogEntry::Kind::Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().str().find("play: frame 1: cannot write the PNG file"), std::string::npos) << errors.back();
    EXPECT_EQ(scene().currentTime().as(MTime::uiUnit()), 1.0) << "playback stopped at the failing frame";
    MStatus st;
    // The playingBack condition has to be switched off on the failing path too, or the scene would
    // still count as playing after the error.
    EXPECT_FALSE(scene().messages().conditionState("playingBack", &st));
}
