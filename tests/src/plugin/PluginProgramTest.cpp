// The plug-in library loaded by the host: through the host's load command,
// and by the host program with a script that plays a simulation.
#include "support/PluginTestHost.h"
#include "support/TempFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace plugintest;

using support::tempPath;

namespace {

// Exercises the built library in two ways. The first test loads it into this process with the
// host's command and looks at the registries directly. The others, compiled only when
// ZYKHOST_PROGRAM is defined, write a script, start the host program on it through runHostProgram
// and search the captured text, since the scene of that other process is out of reach. The
// fixture's resets therefore matter only to the in-process test.
class PluginProgramTest : public ::testing::Test {
protected:
    void SetUp() override { scene().resetForTests(); }
    void TearDown() override { scene().resetForTests(); }
};

// Copies the whole stream buffer at once. A file that cannot be opened gives an empty string, not
// an error, so a run that wrote nothing shows up as a failed search in the tests.
std::string readFile(const std::string& path)
{
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

#ifdef ZYKHOST_PROGRAM
// What the host program printed running a script with the plug-in loaded.
struct ProgramRun {
    int exitStatus = -1;  // -1: it did not exit normally
    std::string output, errors;
};

// The options are appended straight after the script path, so they must begin with a space, as in
// " --frames 1:6". The command goes through the shell unquoted, which also performs the two
// redirections.
ProgramRun runHostProgram(const std::string& scriptText, const std::string& options = "")
{
    const std::string script = tempPath("script.mel"), out = tempPath("out.txt"), err = tempPath("err.txt");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the program opens it.
    std::ofstream(script) << scriptText;
    const std::string command = std::string(ZYKHOST_PROGRAM) + " --plugin " + ZYK_PLUGIN3_PATH + " " + script +
                                options + " >" + out + " 2>" + err;
    // Blocks until the program ends, so both output files are complete when they are read. The
    // value is a wait status, not an exit code: on Linux an exit code of 1 arrives as 256.
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.output = readFile(out);
    run.errors = readFile(err);
    std::remove(script.c_str());
    std::remove(out.c_str());
    std::remove(err.c_str());
    // WEXITSTATUS has a meaning only after a normal exit; otherwise the -1 stays and the tests'
    // comparison with 0 fails.
    if (WIFEXITED(raw))
        run.exitStatus = WEXITSTATUS(raw);
    return run;
}
#endif

}  // namespace

TEST_F(PluginProgramTest, TheLoadCommandLoadsAndUnloadsTheLibrary)
{
    // This fixture does not create the default nodes, unlike the one in PluginEntryTest.
    zykhost::createDefaultNodes();
    MStringArray loaded;
    ASSERT_TRUE(MGlobal::executeCommand(MString("loadPlugin ") + ZYK_PLUGIN3_PATH, loaded));
    ASSERT_EQ(loaded.length(), 1u);
    // The load command answers with the plug-in's name, not its path, and that name is what
    // unloadPlugin takes below.
    EXPECT_EQ(loaded[0], "zykplug3");
    EXPECT_NE(scene().types().find(MString("zykSolverNode")), nullptr);
    EXPECT_NE(scene().commands().find("zykSolver", false), nullptr);
    ASSERT_TRUE(MGlobal::executeCommand("unloadPlugin zykplug3"));
    EXPECT_EQ(scene().types().find(MString("zykSolverNode")), nullptr);
}

#ifdef ZYKHOST_PROGRAM
TEST_F(PluginProgramTest, TheHostProgramPlaysASimulationWithThePlugin)
{
    // The script wires time1 to the solver's inTime by hand, because createNode alone makes no
    // connection here. The frames option covers the same range, 1 to 6, as playbackOptions.
    const ProgramRun run = runHostProgram("createNode zykSolverNode;\n"
                                          "connectAttr time1.outTime zykSolverNode1.inTime;\n"
                                          "playbackOptions -min 1 -max 6;\n",
                                          " --frames 1:6");
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find(" simulation time 0::0::"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" ZYK bake cached mode is active "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(": ok,"), std::string::npos) << run.output;
}

TEST_F(PluginProgramTest, AScriptDropsACubeOnTheGroundThroughThePluginsCommands)
{
    // Nothing is passed for the frames: the script's own play command runs the simulation. The
    // xform query has to stay last, since the check below takes the final result line as the
    // cube's position.
    const ProgramRun run = runHostProgram("playbackOptions -min 1 -max 48;\n"
                                          "zykSolver;\n"
                                          "setAttr zykSolverNode1.useGroundGrid 1;\n"
                                          "zykSolver -repportCollisions true;\n"
                                          "polyCube;\n"
                                          "move 0 3 0 pCube1;\n"
                                          "new_ZYKBody -st 2 pCube1;\n"
                                          "play;\n"
                                          "queryZykBody -collisionList pCubeZykBody1;\n"
                                          "xform -q -ws -rp pCube1;\n");
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    const std::string& output = run.output;
    EXPECT_NE(output.find("// Result: zykSolverNode1 //"), std::string::npos) << output;
    EXPECT_NE(output.find("// Result: groundGrid //"), std::string::npos) << output;
    // The cube's centre rests half its edge above the ground.
    std::istringstream lines(output);
    std::string line, pivot;
    // rfind with position 0 tests for a prefix. Each match overwrites the one before, so the
    // earlier results, such as zykSolverNode1 and groundGrid, give way to the pivot.
    while (std::getline(lines, line))
        if (line.rfind("// Result: ", 0) == 0)
            pivot = line;
    double x = 1e9, y = 1e9, z = 1e9;
    // Three converted numbers are required. With no result line the text is empty and sscanf
    // returns EOF, which stops the test. The closing slashes are not part of the count.
    ASSERT_EQ(std::sscanf(pivot.c_str(), "// Result: %lf %lf %lf //", &x, &y, &z), 3) << pivot;
    EXPECT_NEAR(x, 0.0, 0.01);
    // Accepts 0.49 to 0.51. The cube was lifted to 3, so one that never fell or sank through the
    // ground fails.
    EXPECT_NEAR(y, 0.5, 0.01);
    EXPECT_NEAR(z, 0.0, 0.01);
}
#endif
