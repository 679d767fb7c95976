// The older line's "Detach_FBody": fragments leave where the time is, which
// stays.
#include "support/FractureCommandScene.h"

#include "engine/fracture/FractureBody.h"
#include "host/MAnimControl.h"

using namespace plugintest;

namespace {

class OlderFBodyDetachCmdTest : public PluginTestHost {};

}  // namespace

// Three touching cubes in a row have two joints. Taking off the end cube breaks one, so one active
// joint and one stress node remain.
TEST_F(OlderFBodyDetachCmdTest, DetachesWhereTheTimeIsAndLeavesItThere)
{
    makeSolverByCommand(48.0, false, false);
    const std::vector<rigidBodyNode*> bodies =
        makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0), MVector(2, 5, 0)});
    ASSERT_EQ(stringResult("new_dFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
    FractureBodyNode* source = fractureNodeNamed("ZykFractureBody");
    ASSERT_NE(source->fractureBody, nullptr);
    // Away from the first frame, so that a rewind by the command would show in the current time.
    setTime(5.0);
    scene().clearLog();

    ASSERT_TRUE(MGlobal::executeCommand("Detach_FBody " + nameOf(*bodies[2])));
    EXPECT_EQ(MAnimControl::currentTime(), MTime(5.0, MTime::kFilm));
    EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());
    EXPECT_EQ(bodies[2]->fractureNode, nullptr);
    // The fragment has to be released on both sides: its node no longer refers to a fracture node,
    // and the engine's fracture body no longer holds it.
    EXPECT_FALSE(source->fractureBody->hasJointBody(bodies[2]->engineBody()));
    EXPECT_EQ(source->fractureBody->getNActiveJoints(), 1);
    EXPECT_EQ(stressNodesOf(source->thisMObject()).size(), 1u);
}
