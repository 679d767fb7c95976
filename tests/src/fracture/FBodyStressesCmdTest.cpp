// "fBody_selStresses": the joints of one fragment, among several and leaving
// them; the joints broken last, each reported once; resetting strengths and
// scaling them by mass; the refusals.
#include "support/FractureCommandScene.h"

#include "engine/fracture/FractureBody.h"
#include "src/fracture/FBodyStressesCmd.h"

#include <memory>

using namespace plugintest;

namespace {

// Asks the stress command for the joints of chosen fragments and checks the names it returns, then
// the options that act on a whole fracture body. SetUp builds four cubes in a row, so the joints
// are 0-1, 1-2 and 2-3, and the expected names are read from the stress nodes and not written out.
// The tests also read the command's success flag, because an empty list is a valid answer and not
// a sign of failure.
class FBodyStressesCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolverByCommand(48.0, false, false);
        // A chain: first-second, second-third, third-fourth.
        bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0), MVector(2, 5, 0), MVector(3, 5, 0)});
        ASSERT_EQ(stringResult("zykFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
        node = nodeNamed("ZykFractureBody");
        fracture = userNodeOf<FractureBodyNode>(node);
        ASSERT_NE(fracture->fractureBody, nullptr);
        scene().clearLog();
    }

    // A missing stress node or joint gives "(none)", so it shows up as a wrong name in a
    // comparison instead of a null pointer being followed.
    std::string jointName(size_t i, size_t j) const
    {
        SceneStress* s = stressNodeBetween(node, bodies[i]->engineBody(), bodies[j]->engineBody());
        return s && s->joint ? s->joint->getName() : std::string("(none)");
    }
    MString firstThree() const { return namesOf({bodies[0], bodies[1], bodies[2]}); }

    std::vector<rigidBodyNode*> bodies;
    MObject node;
    FractureBodyNode* fracture = nullptr;
};

}  // namespace

TEST_F(FBodyStressesCmdTest, ListsTheJointsAmongOrLeavingTheSelectedFragmentsByType)
{
    // With the first three cubes selected, 0-1 and 1-2 lie among them and 2-3 leads out to the
    // fourth. Type 2 matches nothing, yet the command still succeeds.
    const struct {
        unsigned type;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {jointName(0, 1), jointName(1, 2)}},
        {1, {jointName(2, 3)}},
        {2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        bool ok = false;
        EXPECT_EQ(arrayResult(MString("fBody_selStresses -t ") + c.type + firstThree(), &ok), c.expected);
        EXPECT_TRUE(ok);
    }
    // Without -type: the joints among them.
    EXPECT_EQ(arrayResult("fBody_selStresses" + firstThree()), cases[0].expected);
}

// With a single fragment selected, each of its joints leads to a cube outside the selection, so
// type 1 lists both. The order is left open.
TEST_F(FBodyStressesCmdTest, OneFragmentListsAllItsJoints)
{
    const std::vector<std::string> listed = arrayResult("fBody_selStresses -t 1 " + nameOf(*bodies[1]));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(contains(listed, jointName(0, 1)));
    EXPECT_TRUE(contains(listed, jointName(1, 2)));
}

TEST_F(FBodyStressesCmdTest, TheJointsBrokenLastAreListedOnce)
{
    SceneStress* s = stressNodeBetween(node, bodies[1]->engineBody(), bodies[2]->engineBody());
    ASSERT_NE(s, nullptr);
    // Puts the joint into the list of broken ones by hand, so no simulation has to break it.
    ASSERT_TRUE(fracture->fractureBody->brokenJoints.push(s->joint));
    EXPECT_EQ(arrayResult("fBody_selStresses -glb ZykFractureBody"), (std::vector<std::string>{jointName(1, 2)}));
    bool ok = false;
    // The first query emptied the list, so the second returns nothing but still succeeds.
    EXPECT_TRUE(arrayResult("fBody_selStresses -glb ZykFractureBody", &ok).empty());
    EXPECT_TRUE(ok);
}

TEST_F(FBodyStressesCmdTest, ResetAllPutsTheStrengthsBackAndSetToMassKeepsEqualMasses)
{
    SceneStress* s = stressNodeBetween(node, bodies[0]->engineBody(), bodies[1]->engineBody());
    ASSERT_NE(s, nullptr);
    // Changes both the strength and the enabled flag, so the reset has something to put back.
    s->setDoubleProperty("forceStrenght", 3.0);
    s->setBoolProperty("enabled", false);
    bool ok = false;
    EXPECT_TRUE(arrayResult("fBody_selStresses -ra ZykFractureBody", &ok).empty());
    EXPECT_TRUE(ok);
    // The reset has to restore the threshold exactly, while the strength scaled by mass is
    // computed and gets a small tolerance below.
    EXPECT_EQ(s->getDoubleProperty("forceStrenght"), fracture->getStressThreshold());
    EXPECT_TRUE(s->getBoolProperty("enabled"));

    // Equal cubes: every strength is the average, so none changes.
    EXPECT_TRUE(arrayResult("fBody_selStresses -stm ZykFractureBody", &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_NEAR(s->getDoubleProperty("forceStrenght"), fracture->getStressThreshold(), 1e-9);
}

TEST_F(FBodyStressesCmdTest, RefusalsAndTheirTexts)
{
    const std::vector<rigidBodyNode*> loose = makeCubesByCommand({MVector(8, 5, 0)});
    // The three options need a fracture body and refuse a fragment; the plain listing needs
    // fragments and refuses the fracture body. In the last case a loose cube comes first, and the
    // fragment after it does not save the command.
    const struct {
        MString command;
        const char* error;
    } cases[] = {
        {"fBody_selStresses -ra " + nameOf(*bodies[0]), "not fracture body selected"},
        {"fBody_selStresses -stm " + nameOf(*bodies[0]), "not fracture body selected"},
        {"fBody_selStresses -glb " + nameOf(*bodies[0]), "not fracture body selected"},
        {"fBody_selStresses ZykFractureBody", "invalid selection"},
        {"fBody_selStresses " + nameOf(*loose[0]) + " " + nameOf(*bodies[0]), "invalid selection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.asChar());
        // Keeps the text of an earlier case from satisfying a later one, since several cases
        // expect the same message.
        scene().clearLog();
        EXPECT_FALSE(MGlobal::executeCommand(c.command));
        EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), c.error));
    }
    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(FBodyStressesCmd::creator()));
    EXPECT_FALSE(command->isUndoable());
    scene().clearLog();
    EXPECT_FALSE(command->doIt(MArgList()));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "invalid selection"));
}
