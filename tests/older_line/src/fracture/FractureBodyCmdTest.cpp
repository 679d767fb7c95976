// The older line's "new_dFractureBody": "-check" lists the overlapping pairs
// and makes nothing, the time stays where it is, a pinned body only gets
// first-hit activation; and a whole run: a fracture body dropped on the
// ground breaks on impact.
#include "support/FractureCommandScene.h"

#include "engine/fracture/FractureBody.h"
#include "host/MAnimControl.h"

using namespace plugintest;

namespace {

// Builds fracture bodies through the new_dFractureBody script command and compares the returned
// array or string, then reads the outcome from the scene nodes and the engine bodies behind them.
// SetUp leaves a solver and an empty log. The two tests that need a ground clear that scene and
// make their own solver, so nothing from SetUp may be used in them afterwards. The last test also
// steps the time frame by frame, so a real run follows the build.
class OlderFractureBodyCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        solver = makeSolverByCommand(48.0, false, false);
        scene().clearLog();
    }
    static std::string engineName(const rigidBodyNode* body) { return body->engineBody()->info.getName(); }

    MObject solver;
};

}  // namespace

TEST_F(OlderFractureBodyCmdTest, CheckListsEachOverlappingPairAndMakesNothing)
{
    // Unit cubes 0.2 apart: every pair's boxes overlap (the world tests the
    // boxes at half their size).
    const std::vector<rigidBodyNode*> bodies =
        makeCubesByCommand({MVector(0, 5, 0), MVector(0.2, 5, 0), MVector(0.4, 5, 0)});
    bool ok = false;
    const std::vector<std::string> warnings = arrayResult("new_dFractureBody -chk true" + namesOf(bodies), &ok);
    EXPECT_TRUE(ok);
    const auto pair = [&](int a, int b) {
        return "WARNING: bodies " + engineName(bodies[size_t(a)]) + " " + engineName(bodies[size_t(b)]) + "\n";
    };
    // A pair is listed once, with the earlier argument first and the pairs in argument order.
    // Cubes 0 and 2 are 0.4 apart, which is still less than the 0.5 width of a half-size box.
    EXPECT_EQ(warnings, (std::vector<std::string>{pair(0, 1), pair(0, 2), pair(1, 2)}));
    EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 0u);
    for (const rigidBodyNode* body : bodies) {
        EXPECT_EQ(body->fractureNode, nullptr);
        EXPECT_FALSE(isLockedNode(*body));
    }
}

TEST_F(OlderFractureBodyCmdTest, CheckStopsAfterTheFirstBodyThatBringsTheCountToFifteen)
{
    // Seven overlapping cubes: 21 pairs; the first three bodies bring
    // 6 + 5 + 4 = 15.
    std::vector<MVector> centres;
    // The outermost centres are 0.05 * 6 = 0.3 apart, below the 0.5 box width, so all 21 pairs
    // would qualify without the limit.
    for (int i = 0; i < 7; ++i)
        centres.emplace_back(0.05 * i, 5, 0);
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand(centres);
    const std::vector<std::string> warnings = arrayResult("new_dFractureBody -chk true" + namesOf(bodies));
    ASSERT_EQ(warnings.size(), 15u);
    // The third body's last partner is the seventh, so the list ends with pair 2-6 and the bodies
    // after it are not started.
    EXPECT_EQ(warnings.back(), "WARNING: bodies " + engineName(bodies[2]) + " " + engineName(bodies[6]) + "\n");
    // Bodies whose half-size boxes are apart: nothing to report.
    const std::vector<rigidBodyNode*> apart = makeCubesByCommand({MVector(10, 5, 0), MVector(13, 5, 0)});
    bool ok = false;
    // The seven overlapping cubes are still in the scene, so an empty result also shows that only
    // the named bodies are compared.
    EXPECT_TRUE(arrayResult("new_dFractureBody -chk true" + namesOf(apart), &ok).empty());
    EXPECT_TRUE(ok);
}

TEST_F(OlderFractureBodyCmdTest, BuildsWhereTheTimeIsAndLeavesItThere)
{
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    // Idle commands queued while the cubes were made are run off here, so the panel update counted
    // at the end comes from the build.
    scene().flushIdle();
    setTime(10.0);
    scene().clearLog();
    EXPECT_EQ(stringResult("new_dFractureBody -dTh 0.05 -n wall" + namesOf(bodies)), "wall");
    EXPECT_EQ(MAnimControl::currentTime(), MTime(10.0, MTime::kFilm));
    EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());
    FractureBodyNode* fracture = fractureNodeNamed("wall");
    ASSERT_NE(fracture, nullptr);
    ASSERT_NE(fracture->fractureBody, nullptr);
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 1);
    EXPECT_EQ(idleQueued("updateZykManagePanel"), 1u);
}

TEST_F(OlderFractureBodyCmdTest, ABodyOnTheGroundGetsFirstHitOnly)
{
    scene().clearScene();
    solver = makeSolverByCommand(48.0, true, false);
    // Unit cubes centred at 0.5 have their lowest face at height 0, so they touch the ground from
    // the start.
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 0.5, 0), MVector(1, 0.5, 0)});
    ASSERT_EQ(stringResult("new_dFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
    const MObject node = nodeNamed("ZykFractureBody");
    FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(node);
    ASSERT_NE(fracture->fractureBody, nullptr);
    EXPECT_EQ(MPlug(node, FractureBodyNode::firstHitActive).asInt(), 1);
    EXPECT_FALSE(MPlug(node, FractureBodyNode::passive).asBool());
    EXPECT_FALSE(fracture->fractureBody->isStatic());
}

TEST_F(OlderFractureBodyCmdTest, AFractureBodyDroppedOnTheGroundBreaksOnImpact)
{
    scene().clearScene();
    solver = makeSolverByCommand(48.0, true, true);
    MPlug(solver, zykSolverNode::cacheActive).setValue(false);
    // Four cubes in a square, their lowest face 2 above the ground.
    const std::vector<rigidBodyNode*> bodies =
        makeCubesByCommand({MVector(0, 2.5, 0), MVector(1, 2.5, 0), MVector(0, 3.5, 0), MVector(1, 3.5, 0)});
    ASSERT_EQ(stringResult("new_dFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
    const MObject node = nodeNamed("ZykFractureBody");
    FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(node);
    ASSERT_NE(fracture->fractureBody, nullptr);
    const int joints = fracture->fractureBody->getNActiveJoints();
    // The square has four face contacts (0-1, 0-2, 1-3, 2-3). Diagonal neighbours may add joints,
    // hence a lower bound.
    ASSERT_GE(joints, 4);
    // Weak joints: the landing breaks them.
    MPlug(node, FractureBodyNode::stressThreshold).setValue(1.0);
    // Reading the trigger makes the node compute and hand the new threshold on; setting the input
    // alone does not do that.
    MPlug(node, FractureBodyNode::ca_stressThreshold).asBool();

    setTime(1.0);
    const Mgc::MgcVector3 start = fracture->fractureBody->getDyn().position;
    // Falling whole for the first frames.
    for (int frame = 2; frame <= 10; ++frame)
        setTime(frame);
    // By frame 10 the body must have dropped more than 0.5 with its joints intact, so the losses
    // found later belong to the landing and not to the fall.
    EXPECT_LT(fracture->fractureBody->getDyn().position.y, start.y - 0.5);
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), joints);
    for (int frame = 11; frame <= 30; ++frame)
        setTime(frame);
    const std::vector<std::string> broken = arrayResult("fBody_selStresses -glb ZykFractureBody");
    EXPECT_FALSE(broken.empty());
    // The engine body may be gone once the pieces have come apart; that counts as no joints left.
    EXPECT_LT(fracture->fractureBody ? fracture->fractureBody->getNActiveJoints() : 0, joints);

    ASSERT_TRUE(MGlobal::executeCommand("delete_dFBody ZykFractureBody"));
    // Deleting the fracture body must clear the back pointer in the rigid bodies, which live on
    // after it.
    for (const rigidBodyNode* body : bodies)
        EXPECT_EQ(body->fractureNode, nullptr);
}
