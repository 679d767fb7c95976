// The older line's fracture body over time: which listed joints break at
// their frame (tested by the stress node's in-list flag; a joint that also
// breaks by force only stops breaking by frame), and a rewind without an
// unbreakable state.
#include "support/FractureBodyFixture.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MAnimControl.h"

using namespace plugintest;

namespace {

class OlderFractureBodyFramesTest : public FractureBodyFixture {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        prepareSolver();
    }
    void prepareSolver()
    {
        makeSolver(&solver);
        MPlug(solver, zykSolverNode::cacheActive).setValue(false);
    }
    // Three touching unit cubes along x: joints F1-F2 and F2-F3.
    FractureBodyNode* buildRow()
    {
        return buildFragments({MVector(0, 0.5, 0), MVector(1, 0.5, 0), MVector(2, 0.5, 0)});
    }
};

}  // namespace

TEST_F(OlderFractureBodyFramesTest, AListedJointBreaksAtItsFrameUnlessItAlsoBreaksByForce)
{
    struct Case {
        const char* name;
        bool byForce;
        double tolerance;
        int frame;
        bool clearListFlag;  // the node leaves the list's flag off, its joint keeps bit 2
        bool breaks;
        bool keepsFrameBit;
    };
    const Case cases[] = {
        {"before its frame", false, 50.0, 4, false, false, true},
        {"at its frame", false, 50.0, 5, false, true, true},
        {"past its frame", false, 50.0, 9, false, true, true},
        {"also by force", true, 50.0, 5, false, false, false},
        {"also by force with no tolerance", true, 0.5e-5, 5, false, false, false},
        {"not flagged in the list", false, 50.0, 5, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearScene();
        prepareSolver();
        ASSERT_NE(buildRow(), nullptr);
        SceneStress* s = stressNodeBetween(node, bodyOf(0), bodyOf(1));
        ASSERT_NE(s, nullptr);
        s->setBoolProperty("breakByForce", c.byForce);
        s->setDoubleProperty("forceStrenght", c.tolerance);
        s->setBoolProperty("breakByFrame", true);
        s->setIntProperty("frameToBreak", 5);
        if (c.clearListFlag)
            s->breakByFrameState = false;
        DynamicStress* joint = s->joint;

        fracture->splitBrokenParts(c.frame);
        EXPECT_EQ(joint->isActive(), !c.breaks);
        EXPECT_EQ(joint->isBreakableByFrame(), c.keepsFrameBit);
        EXPECT_EQ(activeWorld->containsBody(bodyOf(0)), c.breaks);
    }
}

TEST_F(OlderFractureBodyFramesTest, ARewindRestoresPassiveAndLeavesTheBreakableFlag)
{
    ASSERT_NE(buildRow(), nullptr);
    fracture->storeStartState(MAnimControl::currentTime());
    FractureBody* body = fracture->fractureBody;
    body->setUnBreakable();
    body->enableStatic();
    fracture->resetToStartState();
    EXPECT_FALSE(body->isStatic());
    EXPECT_FALSE(body->isBreakable());
    body->setBreakable();
    fracture->resetToStartState();
    EXPECT_TRUE(body->isBreakable());
}
