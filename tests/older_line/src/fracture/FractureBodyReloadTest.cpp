// The older line's fracture body after its scene is opened again: the engine
// body and its joints come back, and the node's parameters are pushed once
// more, which derives every stress node's values again (what single stress
// nodes held before saving does not survive).
#include "support/FractureBodyFixture.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"

using namespace plugintest;

namespace {

class OlderFractureBodyReloadTest : public FractureBodyFixture {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
        MPlug(solver, zykSolverNode::cacheActive).setValue(false);
        // F1 and F2 side by side, F3 on both: three joints.
        ASSERT_NE(buildFragments({MVector(0, 3, 0), MVector(1, 3, 0), MVector(0.5, 4, 0)}), nullptr);
    }
    FractureBodyNode* saveAndOpen() { return FractureBodyFixture::saveAndOpen("older-fracture-reload.scene"); }
};

}  // namespace

TEST_F(OlderFractureBodyReloadTest, OpeningDerivesEveryStressNodeAgain)
{
    std::vector<double> derived;
    for (SceneStress* stress : stressNodesOf(node))
        derived.push_back(stress->getDoubleProperty("forceStrenght"));
    ASSERT_EQ(derived.size(), 3u);
    for (SceneStress* stress : stressNodesOf(node)) {
        stress->setDoubleProperty("forceStrenght", 77.0);
        stress->setDoubleProperty("breakEnergy", 2.0);
        stress->setBoolProperty("torsion", false);
        stress->setBoolProperty("breakByForce", false);
    }

    ASSERT_NE(saveAndOpen(), nullptr);
    FractureBody* body = fracture->fractureBody;
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getNActiveJoints(), 3);
    EXPECT_TRUE(activeWorld->containsBody(body));
    // The rebuild neither counts the stress nodes nor holds the counter.
    EXPECT_EQ(fracture->stressCounter, 0u);
    EXPECT_EQ(body->secImpactsCount, 5);
    EXPECT_TRUE(body->isSecImpacts());

    const std::vector<SceneStress*> stresses = stressNodesOf(node);
    ASSERT_EQ(stresses.size(), 3u);
    for (size_t i = 0; i < stresses.size(); ++i) {
        SCOPED_TRACE(i);
        SceneStress* stress = stresses[i];
        ASSERT_NE(stress->joint, nullptr);
        EXPECT_EQ(stress->getDoubleProperty("forceStrenght"), derived[i]);
        EXPECT_EQ(stress->joint->get_break_tolerance(), derived[i]);
        // The mass rule (on by default) puts the joint settings back.
        EXPECT_EQ(stress->getDoubleProperty("breakEnergy"), 0.0);
        EXPECT_TRUE(stress->getBoolProperty("torsion"));
        EXPECT_TRUE(stress->getBoolProperty("breakByForce"));
        EXPECT_TRUE(stress->joint->isBreakableByForce());
    }
}
