// "dComputeRotDist": two XYZ Euler rotations in radians compared within a
// tolerance.
#include "support/PluginTestHost.h"

using namespace plugintest;

namespace {

class ComputeRotDistCmdTest : public PluginTestHost {};

}  // namespace

TEST_F(ComputeRotDistCmdTest, ComparesTwoRotationsWithinTheTolerance)
{
    const struct {
        const char* args;
        int equivalent;
    } cases[] = {
        {"", 1},  // two zero rotations, tolerance 0
        {"-rx 0.5 -ry 0.25 -rz -1 -rx2 0.5 -ry2 0.25 -rz2 -1", 1},
        {"-rotX 0.5 -rotX2 0.5001", 0},
        {"-rotX 0.5 -rotX2 0.5001 -tolerance 0.001", 1},
        {"-rz 3.14159 -rz2 -3.14159 -tol 0.01", 0},  // angles, not turns: compared as given
        {"-ry2 1e-12", 0},
        {"-ry2 1e-12 -tol 1e-9", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        int result = -1;
        ASSERT_TRUE(MGlobal::executeCommand(MString("dComputeRotDist ") + c.args, result));
        EXPECT_EQ(result, c.equivalent);
    }
}
