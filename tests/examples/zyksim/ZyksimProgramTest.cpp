// Runs the zyksim program itself: exit status, messages and files.
#include <gtest/gtest.h>

#include "support/TempFiles.h"
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using support::tempPath;

// The -1 default is an exit code that no test accepts, so a run that never finished normally
// cannot pass for a result.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

ProgramRun runZyksim(const std::string& options)
{
    const std::string outPath = tempPath("stdout.txt"), errPath = tempPath("stderr.txt");
    std::string cmd = ZYKSIM_PROGRAM;
    // The options go to the shell unquoted, so one string can carry several of them, but a path
    // containing a space would be split in two.
    cmd += " " + options + " >" + outPath + " 2>" + errPath;
    ProgramRun r;
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so the code has to be unpacked; a
    // shell that did not exit normally leaves -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream o, e;
    // Inserting an empty file sets failbit on the stringstream, yet str() still gives an empty
    // string, which the checks for silent output rely on.
    o << std::ifstream(outPath).rdbuf();
    e << std::ifstream(errPath).rdbuf();
    r.out = o.str();
    r.err = e.str();
    return r;
}

}  // namespace

TEST(ZyksimProgram, RunsASceneAndWritesPosesTheFinalFrameAndASummary)
{
    const std::string csv = tempPath("poses.csv"), obj = tempPath("final.obj");
    const ProgramRun r = runZyksim("--scene tower --count 3 --frames 5 --csv " + csv + " --obj " + obj);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Five frames at 24 fps make 5 / 24 = 0.208 s. Lines whose values depend on the machine or the
    // solver are matched by label only.
    for (const char* line :
         {"scene            tower", "frames           5 at 24 fps, 5 substeps per frame", "bodies           3",
          "contacts ", "broken joints    0 of 0", "simulated time   0.208 s", "wall time ", "speed "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    std::ifstream poses(csv);
    int lines = 0;
    for (std::string line; std::getline(poses, line);)
        ++lines;
    // That is 19 lines: one on its own, then three bodies at six moments, one more than the frames
    // run.
    EXPECT_EQ(lines, 1 + 6 * 3);
    std::ifstream final(obj);
    std::stringstream text;
    text << final.rdbuf();
    // The newline in the pattern stops a longer name such as storey30 from matching.
    EXPECT_NE(text.str().find("o storey3\n"), std::string::npos);
}

TEST(ZyksimProgram, HelpPrintsUsageAndSucceeds)
{
    const ProgramRun r = runZyksim("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: zyksim"), std::string::npos) << r.out;
}

TEST(ZyksimProgram, BadOptionsFailWithAMessageAndUsage)
{
    struct Case {
        const char* options;
        const char* message;
    };
    const Case cases[] = {{"--scene castle", "zyksim: unknown scene 'castle'"},
                          {"--frames lots", "zyksim: --frames needs a whole number"},
                          {"--substeps -2", "zyksim: --substeps needs a whole number"},
                          {"--bogus 1", "zyksim: unknown option '--bogus'"}};
    for (const Case& c : cases) {
        const ProgramRun r = runZyksim(c.options);
        EXPECT_EQ(r.status, 2) << c.options;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: zyksim"), std::string::npos) << r.err;
        // Usage goes to stderr here, whereas --help prints it to stdout.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(ZyksimProgram, UnwritableOutputsFailBeforeTheRun)
{
    for (const char* option : {"--csv", "--obj"}) {
        const ProgramRun r = runZyksim(std::string(option) + " /nonexistent-dir/out.file --frames 1");
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_NE(r.err.find("zyksim: cannot write /nonexistent-dir/out.file"), std::string::npos) << r.err;
        // The summary's first label must be absent, so a failure reported only after the summary
        // would be caught.
        EXPECT_EQ(r.out.find("scene "), std::string::npos) << r.out;
    }
}
