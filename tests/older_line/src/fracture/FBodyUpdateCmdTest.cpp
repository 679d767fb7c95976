// The older line's "update_dFBody -staticFrags": the joints at the border of
// the selection keep their strengths, and the basic-fractures panel is
// refreshed only when the fracture body becomes passive.
#include "support/FractureCommandScene.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"

using namespace plugintest;

namespace {

class OlderFBodyUpdateCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolverByCommand(48.0, false, false);
        bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0), MVector(2, 5, 0)});
        ASSERT_EQ(stringResult("new_dFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
        node = nodeNamed("ZykFractureBody");
        fracture = userNodeOf<FractureBodyNode>(node);
        ASSERT_NE(fracture->fractureBody, nullptr);
        border = stressNodeBetween(node, bodies[0]->engineBody(), bodies[1]->engineBody());
        ASSERT_NE(border, nullptr);
        // The node's parameters reach the engine before the strength is set by
        // hand (a fragment's refresh would push any that were still pending).
        for (const char* trigger : {"ca_propStyle", "ca_randomThreshold", "ca_stressThreshold", "ca_secCracks",
                                    "ca_bounciness", "ca_enabled"})
            MFnDependencyNode(node).findPlug(trigger).asBool();
        border->setDoubleProperty("forceStrenght", 33.0);
        scene().flushIdle();
        scene().clearLog();
    }

    std::vector<rigidBodyNode*> bodies;
    MObject node;
    FractureBodyNode* fracture = nullptr;
    SceneStress* border = nullptr;
};

}  // namespace

TEST_F(OlderFBodyUpdateCmdTest, StaticFragmentsLeaveTheBorderStrengths)
{
    for (const bool makeStatic : {true, false}) {
        SCOPED_TRACE(makeStatic ? "static" : "dynamic");
        scene().flushIdle();
        ASSERT_TRUE(MGlobal::executeCommand(MString("update_dFBody -stf ") + (makeStatic ? "true " : "false ") +
                                            nameOf(*bodies[0])));
        EXPECT_EQ(MPlug(bodies[0]->thisMObject(), rigidBodyNode::passive).asInt(), makeStatic ? 1 : 0);
        EXPECT_EQ(border->getDoubleProperty("forceStrenght"), 33.0);
        EXPECT_EQ(border->joint->get_break_tolerance(), 33.0);
        // Only the first call pins the fracture body and refreshes the panel.
        EXPECT_EQ(idleQueued("updateZykBasicFracturesPanel"), makeStatic ? 1u : 0u);
    }
}

TEST_F(OlderFBodyUpdateCmdTest, AStaticFragmentPinsTheBodyWithFirstHit)
{
    ASSERT_TRUE(MGlobal::executeCommand("update_dFBody -stf true " + nameOf(*bodies[1])));
    EXPECT_TRUE(MPlug(node, FractureBodyNode::passive).asBool());
    EXPECT_EQ(MPlug(node, FractureBodyNode::firstHitActive).asInt(), 1);
    EXPECT_TRUE(fracture->fractureBody->isStatic());
}
