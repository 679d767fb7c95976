// Runs the host program on small scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

const std::string kBuild = std::string(ZYK_TEST_PLUGIN_DIR) + "/../../..";

struct HostRun {
    int status = -1;
    std::string out, err;
};

HostRun runHost(const std::string& script, const std::string& options)
{
    // Tests may run in parallel processes: files named after the test.
    const std::string dir = ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    static int runs = 0;
    const std::string tag = std::to_string(++runs);
    const std::string scriptPath = dir + tag + "_script.mel";
    std::ofstream(scriptPath) << script;
    const std::string outPath = dir + tag + "_out.txt", errPath = dir + tag + "_err.txt";
    const std::string cmd = kBuild + "/zykhost " + options + " " + scriptPath + " >" + outPath + " 2>" + errPath;
    HostRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream o, e;
    o << std::ifstream(outPath).rdbuf();
    e << std::ifstream(errPath).rdbuf();
    r.out = o.str();
    r.err = e.str();
    return r;
}

} // namespace

TEST(ZykhostProgramTest, RunsAScriptWithThePluginAndPlaysFrames)
{
    std::string plugin = ZYK_TEST_PLUGIN_DIR;
    plugin += "/zyktestplugin.so";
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

TEST(ZykhostProgramTest, AScriptErrorExitsNonZeroWithLineAndMessage)
{
    const HostRun r = runHost("print \"fine\\n\"\n\nsetAttr nothing.here 1\nprint \"never\"\n", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No object matches name"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("never"), std::string::npos);
    EXPECT_NE(r.out.find(": failed,"), std::string::npos) << r.out;
}

TEST(ZykhostProgramTest, BadUsageExitsWithTwo)
{
    EXPECT_EQ(runHost("", "--frames 5:1").status, 2);
    EXPECT_EQ(runHost("", "--plugin /nonexistent/zyk.so").status, 2);
}
