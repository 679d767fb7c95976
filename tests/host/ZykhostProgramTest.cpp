// Runs the host program on small scripts.
#include "host/core/PngFile.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program is looked up three levels above the plug-in folder, so moving either one in the
// build tree breaks every run here.
const std::string kBuild = std::string(ZYK_TEST_PLUGIN_DIR) + "/../../..";

// status stays -1 unless the command ended by a normal exit, so a run that never got going cannot
// pass for exit code 0, 1 or 2.
struct HostRun {
    int status = -1;
    std::string out, err;
};

// Writes the script to a file, runs the program on it through the shell with both streams
// redirected to files, then reads those files back. The options go in unquoted, so the shell
// splits them into separate arguments.
HostRun runHost(const std::string& script, const std::string& options, const std::string& workDir = "")
{
    // In the test's own temporary folder (see tempPath), one set of files per run.
    static int runs = 0;
    // The number keeps a test's second run from overwriting the files of its first.
    const std::string tag = std::to_string(++runs);
    const std::string scriptPath = support::tempPath(tag + "_script.mel");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the program opens it.
    std::ofstream(scriptPath) << script;
    const std::string outPath = support::tempPath(tag + "_out.txt"), errPath = support::tempPath(tag + "_err.txt");
    // With a workDir the "cd" comes first, and "&&" stops the program from running in the wrong
    // folder if that fails. Relative paths to the program, script or output files would then be
    // resolved against workDir.
    const std::string cmd = (workDir.empty() ? std::string() : "cd \"" + workDir + "\" && ") + kBuild + "/zykhost " +
                            options + " " + scriptPath + " >" + outPath + " 2>" + errPath;
    HostRun r;
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, and WEXITSTATUS has a meaning only
    // when WIFEXITED holds.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream o, e;
    // Streaming an empty file's buffer sets the failbit on the stringstream, but str() still
    // returns the empty text, so a silent run reads as "".
    o << std::ifstream(outPath).rdbuf();
    e << std::ifstream(errPath).rdbuf();
    r.out = o.str();
    r.err = e.str();
    return r;
}

}  // namespace

TEST(ZykhostProgramTest, RunsAScriptWithThePluginAndPlaysFrames)
{
    std::string plugin = ZYK_TEST_PLUGIN_DIR;
    plugin += "/zyktestplugin.so";
    // Only the first command ends in a semicolon, so this also shows that a line end finishes a
    // command and that print takes a joined string. The range 1:10 includes both ends, hence ten
    // frames.
    const HostRun r = runHost("createNode zykTestScale -n scaler;\n"
                              "setAttr scaler.input 2\n"
                              "print \"made \" + \"it\\n\"\n"
                              "playbackOptions -min 1 -max 10\n",
                              "--plugin " + plugin + " --frames 1:10");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("made it\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": ok,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("10 frames played"), std::string::npos) << r.out;
}

// The example scene of the host program, run with the test plug-in loaded
// by the script: a keyed cube, ten frames played, the result exported.
TEST(ZykhostProgramTest, BuildsKeysPlaysAndExportsACube)
{
    // The repository root is this source file's path cut before "/tests/host/", so
    // "/r/tests/host/X.cpp" gives "/r". The program runs in another folder, so the path compiled
    // into __FILE__ has to be absolute for the example to be found.
    const std::string source = __FILE__;
    const std::string repo = source.substr(0, source.rfind("/tests/host/"));
    std::string plugin = ZYK_TEST_PLUGIN_DIR;
    plugin += "/zyktestplugin.so";
    const std::string dir = support::tempPath("keyed_cube");
    // The folder must exist before runHost changes into it, and results of an earlier run must go,
    // or they could satisfy the checks below. The quotes close before the "*" so that the shell
    // still expands it.
    std::system(("mkdir -p \"" + dir + "\" && rm -f \"" + dir + "/keyed_cube.\"*").c_str());
    // The scaler node is created after loadPlugin because its type comes from the plug-in. The run
    // happens in dir, where the checks below look for the exported files.
    const HostRun r = runHost("loadPlugin \"" + plugin +
                                  "\"\n"
                                  "createNode zykTestScale -n scaler\n"
                                  "source \"" +
                                  repo + "/examples/zykhost/keyed_cube.mel\"\n",
                              "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("exported keyed_cube.obj"), std::string::npos) << r.out;
    std::ifstream obj(dir + "/keyed_cube.obj");
    ASSERT_TRUE(obj) << "no OBJ written";
    int vertices = 0, faces = 0;
    // The limits start beyond any coordinate of the cube, so the first vertex replaces both of
    // them.
    double low = 1e300, high = -1e300;
    for (std::string line; std::getline(obj, line);) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        // The whole first word is compared, so lines such as "vn" or "vt" are not counted as
        // vertices. A blank line leaves the tag empty and is skipped.
        if (tag == "f")
            ++faces;
        if (tag != "v")
            continue;
        double x = 0.0;
        words >> x;
        low = std::min(low, x);
        high = std::max(high, x);
        ++vertices;
    }
    EXPECT_EQ(vertices, 8);
    EXPECT_EQ(faces, 6);
    // At frame 10 the key puts the cube's centre at x = 9; it is 2 wide.
    EXPECT_DOUBLE_EQ(low, 8.0);
    EXPECT_DOUBLE_EQ(high, 10.0);
    // The picture of the last frame and the poses of the ten frames played.
    zykhost::RgbImage image;
    ASSERT_TRUE(zykhost::PngFile::read(dir + "/keyed_cube.png", image));
    EXPECT_EQ(image.width, 400);
    EXPECT_EQ(image.height, 300);
    std::ifstream poses(dir + "/keyed_cube.csv");
    int rows = 0;
    std::string last;
    // The loop step counts every line, the header included, while last ends up holding the final
    // row for box. The expected total is 1 + 2 * 10 = 21.
    for (std::string line; std::getline(poses, line); ++rows)
        if (line.find(",box,") != std::string::npos)
            last = line;
    EXPECT_EQ(rows, 21) << "a header, then box and cam at ten frames";
    // rfind with position 0 can match only at the start of the text, so this asks whether the row
    // begins with frame 10.
    EXPECT_EQ(last.rfind("10,", 0), 0u) << last;
    EXPECT_NE(last.find(",box,9,0,0,"), std::string::npos) << last;
}

TEST(ZykhostProgramTest, AScriptErrorExitsNonZeroWithLineAndMessage)
{
    const HostRun r = runHost("print \"fine\\n\"\n\nsetAttr nothing.here 1\nprint \"never\"\n", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No object matches name"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("never"), std::string::npos);
    EXPECT_NE(r.out.find(": failed,"), std::string::npos) << r.out;
}

// Status 2 tells a refused command line from status 1, a script that failed. A reversed frame
// range and a plug-in that cannot be loaded both fall under it.
TEST(ZykhostProgramTest, BadUsageExitsWithTwo)
{
    EXPECT_EQ(runHost("", "--frames 5:1").status, 2);
    EXPECT_EQ(runHost("", "--plugin /nonexistent/zyk.so").status, 2);
}

namespace {
// Each search resumes one character after the last match began, so overlapping matches count too:
// "aa" occurs twice in "aaa".
size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
}  // namespace

TEST(ZykhostProgramTest, HelpPrintsUsage)
{
    // Asking for help is not a usage error: the text goes to standard output and the status is 0.
    for (const char* option : {"--help", "-h"}) {
        const HostRun r = runHost("", option);
        EXPECT_EQ(r.status, 0) << option;
        for (const char* part : {"usage: zykhost", "--plugin PATH", "--script-path DIR", "--frames A:B"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
}

// As the host's script window does, a command that gives a result prints it.
TEST(ZykhostProgramTest, QueriesPrintTheirResults)
{
    const HostRun r = runHost("polyCube -n box\n"
                              "setAttr box.tx 2\n"
                              "getAttr box.tx\n"
                              "ls -type transform\n"
                              "xform -q -ws -t box\n"
                              "polyEvaluate -f box\n"
                              "print \"done\\n\"\n",
                              "");
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected lines follow the script: polyCube names its transform and its shape, tx reads
    // back as 2, the world position is 2 0 0, and a cube has 6 faces.
    for (const char* part : {"// Result: box boxShape //\n", "// Result: 2 //\n", "// Result: box //\n",
                             "// Result: 2 0 0 //\n", "// Result: 6 //\n", "done\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    // Seven commands run, and the two without a result leave five result lines.
    EXPECT_EQ(count(r.out, "// Result:"), 5u) << "setAttr and print give no result\n" << r.out;
    EXPECT_NE(r.out.find(": ok, 7 commands, 0 frames played, 0 errors, 0 warnings"), std::string::npos) << r.out;
}

// The summary counts the commands run (those run inside procedures too)
// and the frames actually played.
TEST(ZykhostProgramTest, SummaryCountsCommandsAndFramesTruly)
{
    // The four commands are the call of two, the two prints inside it and playbackOptions;
    // defining the procedure does not count. Frames 3 to 7 make five, although the playback range
    // holds ten.
    const HostRun r = runHost("global proc two() { print \"a\"; print \"b\"; }\n"
                              "two\n"
                              "playbackOptions -min 1 -max 10\n",
                              "--frames 3:7");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(": ok, 4 commands, 5 frames played,"), std::string::npos) << r.out;
}

// The failing setAttr still counts as a command that ran, hence 2 commands beside 1 error.
// Counting the matches, instead of just finding one, catches a message reported twice.
TEST(ZykhostProgramTest, EachErrorPrintsOnceWithItsLine)
{
    const HostRun r = runHost("print \"fine\\n\"\nsetAttr nothing.here 1\n", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.err, "No object matches name"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "line 2"), 1u) << r.err;
    EXPECT_NE(r.out.find(": failed, 2 commands, 0 frames played, 1 errors"), std::string::npos) << r.out;
}

TEST(ZykhostProgramTest, ALexerErrorGivesOneLineNumber)
{
    const HostRun r = runHost("print \"ok\\n\"\nprint \"open\n\n", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count(r.err, "line "), 1u) << r.err;
    EXPECT_NE(r.err.find("line 2: unterminated string"), std::string::npos) << r.err;
    EXPECT_EQ(count(r.err, "unterminated string"), 1u) << r.err;
    EXPECT_EQ(r.out.find("ok"), std::string::npos) << "nothing runs from a script that cannot be read";
}

// Scripts are found along the script path the host program is given.
TEST(ZykhostProgramTest, ScriptPathOptionLetsSourceFindScripts)
{
    const std::string dir = support::tempPath("scripts");
    std::system(("mkdir -p \"" + dir + "\"").c_str());
    std::ofstream(dir + "/helper.mel") << "global proc helper(int $n) { print (\"helped \" + $n + \"\\n\"); }\n";
    // The script names helper.mel without a folder, so the given path must supply it. The last run
    // repeats the source command without the option to prove that the file is not found some other
    // way.
    const HostRun r = runHost("source helper.mel\nhelper 3\n", "--script-path " + dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("helped 3\n"), std::string::npos) << r.out;
    EXPECT_EQ(runHost("source helper.mel\n", "").status, 1) << "not found without the path";
}

// Pictures and poses of the frames played, written while playing.
TEST(ZykhostProgramTest, WritesPicturesAndPosesOfPlayedFrames)
{
    const std::string dir = support::tempPath("outputs");
    // The folder is removed and not made again, so the files can appear only if the program
    // creates the missing folders itself.
    std::system(("rm -rf \"" + dir + "\"").c_str());
    const HostRun r = runHost("polyCube -n box\n"
                              "createNode transform -n cam\n"
                              "createNode camera -n camShape -p cam\n"
                              "move 0 0 6 cam\n"
                              "playbackOptions -min 1 -max 3\n",
                              "--frames 1:3 --png 2,3:" + dir + "/pictures --png-size 40x30 --camera cam --poses " +
                                  dir + "/poses.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 pictures written"), std::string::npos) << r.out;
    for (int f = 1; f <= 3; ++f) {
        zykhost::RgbImage image;
        // The three zeros are written out, which fits the four-digit names only while f has one
        // digit.
        const std::string path = dir + "/pictures/frame_000" + std::to_string(f) + ".png";
        // Frame 1 is played but not chosen by "2,3", so reading its picture must fail.
        EXPECT_EQ(bool(zykhost::PngFile::read(path, image)), f >= 2) << path;
        if (f >= 2) {
            EXPECT_EQ(image.width, 40);
            EXPECT_EQ(image.height, 30);
        }
    }
    std::ifstream poses(dir + "/poses.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(poses, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 7u) << "a header, then box and cam at three frames";
    EXPECT_EQ(lines[0], "frame,time,name,x,y,z,qw,qx,qy,qz");
    // This is the row of cam at frame 3: time 3 / 24 = 0.125 seconds, the position set by move,
    // and a rotation of none with qw first.
    EXPECT_EQ(lines[6].rfind("3,0.125,cam,0,0,6,1,0,0,0", 0), 0u) << lines[6];
    std::system(("rm -rf \"" + dir + "\"").c_str());
}

TEST(ZykhostProgramTest, BadOutputOptionsExitWithTwo)
{
    const std::string file = support::tempPath("plain");
    // A plain file stands where the last case wants its picture folder, so that folder cannot be
    // made.
    std::ofstream(file) << "x";
    // Each case starts the program (slow in the sanitizer build): one per kind of refusal.
    for (const std::string& options :
         {std::string("--png out"), std::string("--png x:out"), std::string("--png 1:out --png-size 0x5"),
          std::string("--poses /nonexistent/dir/p.csv"), "--png 1:" + file}) {
        const HostRun r = runHost("print \"never\"\n", options);
        EXPECT_EQ(r.status, 2) << options;
        EXPECT_NE(r.err.find("zykhost: "), std::string::npos) << options;
        // The script's print must not appear: bad output options are refused before any command
        // runs.
        EXPECT_EQ(r.out.find("never"), std::string::npos) << options;
    }
    std::remove(file.c_str());
}

TEST(ZykhostProgramTest, ObjOptionWritesTheMeshesAsTheyStandAfterTheRun)
{
    const std::string obj = support::tempPath("run.obj");
    // The cube spans -1 to 1 around its centre and the key at frame 10 moves it by 9, so a corner
    // lands at x = 9 + 1 = 10. A file written from the first frame would have x = 1 there.
    const HostRun r = runHost("polyCube -n box -w 2 -h 2 -d 2;\n"
                              "setKeyframe -t 1 -v 0 -at translateX box;\n"
                              "setKeyframe -t 10 -v 9 -at translateX box;\n"
                              "playbackOptions -min 1 -max 10;\n",
                              "--frames 1:10 --obj " + obj);
    ASSERT_EQ(r.status, 0) << r.err;
    std::stringstream text;
    text << std::ifstream(obj).rdbuf();
    EXPECT_NE(text.str().find("o box\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("v 10 -1 -1\n"), std::string::npos) << "the cube at frame 10\n" << text.str();
    std::remove(obj.c_str());
    // Swaps the last four characters, so "run.obj" becomes "run.mtl", to clear a material file
    // beside the mesh. std::remove merely reports failure if there is none.
    std::remove((obj.substr(0, obj.size() - 4) + ".mtl").c_str());

    // An unwritable mesh path gives status 1, unlike the unwritable poses path above, which is
    // refused with 2.
    const HostRun bad = runHost("polyCube -n box;\n", "--obj /nonexistent_dir_zykhost/x.obj");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("--obj: "), std::string::npos) << bad.err;
}
