// "ManageZykListCmd": bodies taken out of the world stop moving and come back
// when put in again; the solver is looked up by its first name only.
#include "support/CommandScene.h"

#include "host/MFnTransform.h"

using namespace plugintest;

namespace {

class ManageZykListCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolverByCommand();
        body = makeCubeByCommand(10.0);
        ASSERT_NE(body, nullptr);
        ASSERT_NE(body->engineBody(), nullptr);
    }
    double height() const { return MFnTransform(nodeNamed("pCube1")).rotatePivot(MSpace::kWorld).y; }

    rigidBodyNode* body = nullptr;
};

}  // namespace

TEST_F(ManageZykListCmdTest, ABodyTakenOutOfTheWorldStopsMovingAndComesBack)
{
    for (int t = 1; t <= 6; ++t)
        setTime(t);
    const double falling = height();
    EXPECT_LT(falling, 10.0);

    ASSERT_TRUE(MGlobal::executeCommand("ManageZykListCmd -add false pCubeZykBody1"));
    EXPECT_FALSE(activeWorld->containsBody(body->engineBody()));
    EXPECT_FALSE(MPlug(body->thisMObject(), rigidBodyNode::enabled).asBool());
    for (int t = 7; t <= 10; ++t)
        setTime(t);
    EXPECT_EQ(height(), falling);

    ASSERT_TRUE(MGlobal::executeCommand("ManageZykListCmd -additems true pCubeZykBody1"));
    EXPECT_TRUE(activeWorld->containsBody(body->engineBody()));
    setTime(11.0);
    EXPECT_LT(height(), falling);
}

TEST_F(ManageZykListCmdTest, WithoutTheFlagBodiesAreTakenOutAndOtherObjectsIgnored)
{
    ASSERT_TRUE(MGlobal::executeCommand("ManageZykListCmd pCube1 zykSolverNode1 pCubeZykBody1"));
    EXPECT_FALSE(activeWorld->containsBody(body->engineBody()));
    // Only the plug-in's rigid-body locators count: the transform alone does nothing.
    ASSERT_TRUE(MGlobal::executeCommand("ManageZykListCmd -add true pCube1"));
    EXPECT_FALSE(activeWorld->containsBody(body->engineBody()));
}

TEST_F(ManageZykListCmdTest, ASolverUnderAnotherNameIsNotFound)
{
    const struct {
        const char* name;
        const char* rename;  // the solver's new name
        const char* other;   // a node of another type made under the first name, or null
    } cases[] = {
        {"renamed solver", "mySolver", nullptr},
        {"another node under the solver's first name", "mySolver", "transform"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(MString("rename zykSolverNode1 ") + c.rename);
        if (c.other)
            run(MString("createNode ") + c.other + " -n zykSolverNode1");
        scene().clearLog();
        EXPECT_FALSE(MGlobal::executeCommand("ManageZykListCmd -add false pCubeZykBody1"));
        EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "no ZYK solver found"));
        EXPECT_TRUE(activeWorld->containsBody(body->engineBody()));
        if (c.other)
            run("delete zykSolverNode1");
        run(MString("rename ") + c.rename + " zykSolverNode1");
    }
}
