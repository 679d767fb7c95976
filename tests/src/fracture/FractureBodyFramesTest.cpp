// A fracture body over time, driven by the solver through the scene time: the
// start state taken at the first frame and given back at every rewind, the
// same run after a rewind, joints that break at a frame, the split parts
// moving on their own, stress nodes following their joints, release at the
// activation frame, breakability from the break frame, and the keyed motion
// of an animated group.
#include "support/FractureBodyFixture.h"

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MFnTransform.h"

#include <cfloat>
#include <limits>
#include <string>
#include <vector>

using namespace plugintest;

namespace {

class FractureBodyFramesTest : public FractureBodyFixture {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        prepareSolver();
    }
    // A solver whose every frame is simulated, none replayed, over the ground.
    void prepareSolver()
    {
        makeSolver(&solver);
        MPlug(solver, zykSolverNode::cacheActive).setValue(false);
        MPlug(solver, zykSolverNode::useGroundGrid).setValue(true);
    }

    // A row of n touching unit cubes F1, F2, ... along x at height y (below
    // the group when one is given), built into one fracture body: joints
    // F1-F2, F2-F3, ...
    FractureBodyNode* buildRow(int n, double y, const MObject& group = MObject())
    {
        std::vector<MVector> centres;
        std::vector<MObject> groups;
        for (int i = 0; i < n; ++i) {
            centres.emplace_back(i, y, 0);
            groups.push_back(group);
        }
        return buildFragments(centres, groups);
    }
    SceneStress* stressBetween(size_t a, size_t b) const { return stressNodeBetween(node, bodyOf(a), bodyOf(b)); }

    // Everything a frame leaves of the fracture body in the scene and the
    // engine: each fragment's transform, each engine body's pose and
    // velocity, each stress node's position.
    std::vector<double> frameState() const
    {
        std::vector<double> out;
        for (const RigidBodyScene& s : fragments) {
            const MMatrix m = MFnTransform(s.transform).transformationMatrix();
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c)
                    out.push_back(m(r, c));
            const RBDynamics& d = s.body->engineBody()->getDyn();
            for (int k = 0; k < 3; ++k) {
                out.push_back(d.position[k]);
                out.push_back(d.velocity[k]);
                out.push_back(d.angularVelocity[k]);
            }
            for (int k = 0; k < 4; ++k)
                out.push_back(d.orientation[k]);
        }
        for (SceneStress* s : stressNodesOf(node)) {
            float p[3];
            s->getPosition(p);
            out.insert(out.end(), p, p + 3);
        }
        return out;
    }
};

}  // namespace

TEST_F(FractureBodyFramesTest, ARewindGivesBackTheStartStateAndTheSameRunBitForBit)
{
    // Three cubes falling onto the ground, one joint breaking at frame 6: a
    // run with a split and impacts.
    ASSERT_NE(buildRow(3, 2.0), nullptr);
    SceneStress* breaking = stressBetween(0, 1);
    ASSERT_NE(breaking, nullptr);
    breaking->setBoolProperty("breakByForce", false);
    breaking->setBoolProperty("breakByFrame", true);
    breaking->setIntProperty("frameToBreak", 6);

    setTime(1.0);
    const std::vector<double> start = frameState();
    std::vector<std::vector<double>> first;
    for (int t = 2; t <= 40; ++t) {
        setTime(t);
        first.push_back(frameState());
    }
    EXPECT_FALSE(breaking->joint->isActive());
    EXPECT_NE(first.back(), start);

    // Changes made during the run that a rewind takes back.
    activeWorld->disableBody(fracture->fractureBody);
    fracture->fractureBody->enableStatic();

    setTime(1.0);
    EXPECT_EQ(frameState(), start);
    EXPECT_TRUE(breaking->joint->isActive());
    EXPECT_TRUE(breaking->joint->isBreakableByFrame());
    EXPECT_TRUE(activeWorld->containsBody(fracture->fractureBody));
    EXPECT_FALSE(fracture->fractureBody->isStatic());
    for (size_t i = 0; i < fragments.size(); ++i)
        EXPECT_EQ(bodyOf(i)->getParent(), fracture->fractureBody) << i;

    for (int t = 2; t <= 40; ++t) {
        setTime(t);
        ASSERT_EQ(frameState(), first[t - 2]) << "frame " << t;
    }
}

TEST_F(FractureBodyFramesTest, StressNodesFollowTheirJointsAndARewindReplaysTheLastSettings)
{
    ASSERT_NE(buildRow(2, 3.0), nullptr);
    SceneStress* stress = stressNodesOf(node).at(0);
    setTime(1.0);
    float before[3];
    stress->getPosition(before);
    for (int t = 2; t <= 6; ++t)
        setTime(t);

    // Moved down with the falling body, onto the joint's midpoint.
    float during[3];
    stress->getPosition(during);
    EXPECT_LT(during[1], before[1]);
    const Mgc::MgcVector3 mid = stress->joint->getWorldPosition();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(during[k], static_cast<float>(mid[k]));

    // A rewind replays the strength last written and the torsion of the
    // snapshot.
    stress->setBoolProperty("torsion", false);
    stress->setDoubleProperty("forceStrenght", 77.0);
    setTime(1.0);
    float after[3];
    stress->getPosition(after);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(after[k], before[k]);
    EXPECT_TRUE(stress->getBoolProperty("torsion"));
    EXPECT_TRUE(stress->joint->isTorsionEnabled());
    EXPECT_EQ(stress->getDoubleProperty("forceStrenght"), 77.0);
    EXPECT_EQ(stress->joint->get_break_tolerance(), 77.0);
}

TEST_F(FractureBodyFramesTest, AJointBreaksAtItsFrameUnlessItAlsoBreaksByForce)
{
    struct Case {
        const char* name;
        bool byForce;
        double tolerance;
        int frame;
        bool breaks;
        bool keepsFrameBit;
    };
    const Case cases[] = {
        {"before its frame", false, 50.0, 4, false, true},
        {"at its frame", false, 50.0, 5, true, true},
        {"timeline started past it", false, 50.0, 9, true, true},
        {"also by force", true, 50.0, 5, false, false},
        {"by force at the tolerance limit", true, 1e-5, 5, false, false},
        {"by force below the tolerance limit", true, 0.5e-5, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearScene();
        prepareSolver();
        ASSERT_NE(buildRow(3, 0.5), nullptr);
        SceneStress* s = stressBetween(0, 1);
        SceneStress* other = stressBetween(1, 2);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(other, nullptr);
        s->setBoolProperty("breakByForce", c.byForce);
        s->setDoubleProperty("forceStrenght", c.tolerance);
        s->setBoolProperty("breakByFrame", true);
        s->setIntProperty("frameToBreak", 5);
        DynamicStress* joint = s->joint;

        fracture->splitBrokenParts(c.frame);
        EXPECT_EQ(joint->isActive(), !c.breaks);
        EXPECT_EQ(joint->isBreakableByFrame(), c.keepsFrameBit);
        EXPECT_TRUE(other->joint->isActive());
        // The entry stays listed whatever happened to its joint.
        ASSERT_EQ(fracture->frameBreakStresses.size(), 1u);
        // Split: F1 is a body of the world on its own, F2 and F3 stay joined.
        EXPECT_EQ(activeWorld->containsBody(bodyOf(0)), c.breaks);
        EXPECT_EQ(bodyOf(0)->getParent() == nullptr, c.breaks);
        EXPECT_EQ(bodyOf(1)->getParent() == bodyOf(2)->getParent(), true);

        // Later frames leave a broken or re-set joint alone.
        if (c.breaks || !c.keepsFrameBit) {
            fracture->splitBrokenParts(c.frame + 1);
            EXPECT_EQ(joint->isActive(), !c.breaks);
        }
    }
}

TEST_F(FractureBodyFramesTest, ABreakByForceSettingMadeBeforeTheStartFrameHoldsAfterEveryRewind)
{
    ASSERT_NE(buildRow(2, 4.0), nullptr);
    SceneStress* s = stressNodesOf(node).at(0);
    s->setBoolProperty("breakByForce", false);
    for (int pass = 0; pass < 2; ++pass) {
        setTime(1.0);
        EXPECT_FALSE(s->getBoolProperty("breakByForce"));
        EXPECT_FALSE(s->joint->isBreakableByForce()) << pass;
        setTime(2.0);
    }
    s->setBoolProperty("breakByForce", true);
    setTime(1.0);
    EXPECT_TRUE(s->joint->isBreakableByForce());
}

TEST_F(FractureBodyFramesTest, NothingSplitsInAFrameWithoutABreak)
{
    ASSERT_NE(buildRow(3, 0.5), nullptr);
    // A joint broken by the engine, not by frame: it is the listed joints
    // breaking that splits the body.
    fracture->fractureBody->deActivateJoint(stressBetween(0, 1)->joint);
    fracture->splitBrokenParts(100);
    EXPECT_FALSE(activeWorld->containsBody(bodyOf(0)));
    EXPECT_EQ(bodyOf(0)->getParent(), fracture->fractureBody);

    SceneStress* s = stressBetween(1, 2);
    s->setBoolProperty("breakByForce", false);
    s->setBoolProperty("breakByFrame", true);
    s->setIntProperty("frameToBreak", 3);
    fracture->splitBrokenParts(3);
    EXPECT_TRUE(activeWorld->containsBody(bodyOf(0)));
    EXPECT_TRUE(activeWorld->containsBody(bodyOf(2)));
}

TEST_F(FractureBodyFramesTest, ABreakWithEnergyReleasesTheJointForceAndOneWithoutDoesNot)
{
    for (double energy : {0.0, 1e-5, 2.0}) {
        SCOPED_TRACE(energy);
        scene().clearScene();
        prepareSolver();
        ASSERT_NE(buildRow(2, 0.5), nullptr);
        SceneStress* s = stressNodesOf(node).at(0);
        s->setBoolProperty("breakByForce", false);
        s->setDoubleProperty("breakEnergy", energy);
        s->setBoolProperty("breakByFrame", true);
        s->setIntProperty("frameToBreak", 1);
        const Mgc::MgcVector3 v0 = bodyOf(0)->getDyn().velocity;
        const Mgc::MgcVector3 v1 = bodyOf(1)->getDyn().velocity;
        fracture->splitBrokenParts(1);
        EXPECT_FALSE(s->joint->isActive());
        EXPECT_TRUE(activeWorld->containsBody(bodyOf(0)));
        EXPECT_TRUE(activeWorld->containsBody(bodyOf(1)));
        if (energy <= 1e-5) {
            // No counter-impulse: the fragments move on as they were.
            EXPECT_EQ(bodyOf(0)->getDyn().velocity, v0);
            EXPECT_EQ(bodyOf(1)->getDyn().velocity, v1);
        } else {
            // Equal and opposite impulses on two equal masses.
            const Mgc::MgcVector3 sum = bodyOf(0)->getDyn().velocity + bodyOf(1)->getDyn().velocity;
            EXPECT_LT((sum - (v0 + v1)).Length(), 1e-9);
        }
    }
}

TEST_F(FractureBodyFramesTest, AfterTheSplitEachFragmentMovesOnItsOwnInTheScene)
{
    ASSERT_NE(buildRow(2, 4.0), nullptr);
    // A spin makes the joined pair turn as one; once split, the fragments fly
    // apart along their own paths.
    MPlug spin(node, FractureBodyNode::initialSpin);
    spin.child(2).setValue(3.0f);
    pullTrigger(MPlug(node, FractureBodyNode::ca_initialSpin));
    SceneStress* s = stressNodesOf(node).at(0);
    s->setBoolProperty("breakByForce", false);
    s->setBoolProperty("breakByFrame", true);
    s->setIntProperty("frameToBreak", 4);

    setTime(1.0);
    for (int t = 2; t <= 3; ++t)
        setTime(t);
    const double joinedGap = (bodyOf(0)->getDyn().position - bodyOf(1)->getDyn().position).Length();
    EXPECT_NEAR(joinedGap, 1.0, 1e-9);
    setTime(4.0);
    EXPECT_FALSE(s->joint->isActive());
    for (int t = 5; t <= 12; ++t)
        setTime(t);
    const double apartGap = (bodyOf(0)->getDyn().position - bodyOf(1)->getDyn().position).Length();
    EXPECT_GT(apartGap, 1.0 + 1e-3);
    // Each transform carries its own body: the fragment's centre in the
    // scene is its engine body's position.
    for (size_t i = 0; i < fragments.size(); ++i) {
        SCOPED_TRACE(i);
        const MMatrix m = MFnTransform(fragments[i].transform).transformationMatrix();
        const Mgc::MgcVector3 p = bodyOf(i)->getDyn().position;
        EXPECT_NEAR(m(3, 0), p.x, 1e-5);
        EXPECT_NEAR(m(3, 1), p.y, 1e-5);
    }
}

TEST_F(FractureBodyFramesTest, APassiveBodyIsReleasedAtItsActivationFrame)
{
    ASSERT_NE(buildRow(2, 4.0), nullptr);
    MPlug(node, FractureBodyNode::passive).setValue(true);
    MPlug(node, FractureBodyNode::firstHitActive).setValue(short(2));
    MPlug(node, FractureBodyNode::actFrame).setValue(4);
    FractureBody* body = fracture->fractureBody;

    setTime(1.0);
    EXPECT_TRUE(body->isStatic());
    const double y0 = body->getDyn().position.y;
    for (int t = 2; t <= 3; ++t) {
        setTime(t);
        EXPECT_TRUE(body->isStatic()) << t;
        EXPECT_EQ(body->getDyn().position.y, y0) << t;
    }
    setTime(4.0);  // still where it was, now free
    EXPECT_FALSE(body->isStatic());
    EXPECT_EQ(body->getDyn().position.y, y0);
    setTime(5.0);
    EXPECT_LT(body->getDyn().position.y, y0);

    // The rewind makes it passive again.
    setTime(1.0);
    EXPECT_TRUE(body->isStatic());
    EXPECT_EQ(body->getDyn().position.y, y0);
}

TEST_F(FractureBodyFramesTest, AnUnbreakableBodyBecomesBreakableAtItsBreakFrame)
{
    ASSERT_NE(buildRow(2, 4.0), nullptr);
    MPlug(node, FractureBodyNode::unbreakable).setValue(true);
    MPlug(node, FractureBodyNode::breakFrame).setValue(3);
    FractureBody* body = fracture->fractureBody;
    setTime(1.0);
    EXPECT_FALSE(body->isBreakable());
    setTime(2.0);
    EXPECT_FALSE(body->isBreakable());
    setTime(3.0);
    EXPECT_TRUE(body->isBreakable());
    setTime(1.0);
    EXPECT_FALSE(body->isBreakable());
}

// Frame numbers beyond the integers are counted as they are: such a frame is
// past every break frame a node can hold.
TEST_F(FractureBodyFramesTest, FramesBeyondTheIntegersArePastEveryBreakFrame)
{
    struct Case {
        const char* first;  // of the playback range, as the command is given it
        const char* last;
        double firstFrame;
        int startFrame;
        int breakFrame;
    };
    const Case cases[] = {
        // The start frame held below the range: every frame is stepped.
        {"1e12", "1.00000000001e12", 1e12, std::numeric_limits<int>::max(), 3},
        // The frame after the start begins the run; the first step is at 2^31.
        {"2147483646", "2147483656", 2147483646.0, 2147483646, std::numeric_limits<int>::max()},
    };
    ASSERT_NE(buildRow(2, 4.0), nullptr);
    FractureBody* body = fracture->fractureBody;
    MPlug(node, FractureBodyNode::unbreakable).setValue(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const std::string range = std::string("playbackOptions -min ") + c.first + " -max " + c.last;
        ASSERT_TRUE(MGlobal::executeCommand(MString(range.c_str())));
        MPlug(solver, zykSolverNode::startFrame).setValue(c.startFrame);
        MPlug(node, FractureBodyNode::breakFrame).setValue(c.breakFrame);
        setTime(c.firstFrame);
        EXPECT_FALSE(body->isBreakable());
        setTime(c.firstFrame + 1.0);
        setTime(c.firstFrame + 2.0);
        EXPECT_TRUE(body->isBreakable());
    }
}

TEST_F(FractureBodyFramesTest, APassiveBodyFollowsItsKeyedShatterGroup)
{
    const MObject group = makeShatterGroup("shatterA", 1);
    run("setKeyframe -t 1 -v 0 -at translateX shatterA");
    run("setKeyframe -t 24 -v 4.6 -at translateX shatterA");
    ASSERT_NE(buildRow(2, 4.0, group), nullptr);
    EXPECT_TRUE(fracture->animatedGroup);
    MPlug(node, FractureBodyNode::passive).setValue(true);
    FractureBody* body = fracture->fractureBody;

    setTime(1.0);
    setTime(2.0);
    const double x2 = body->getDyn().position.x;
    const double y2 = body->getDyn().position.y;
    const MPlug tx = MFnDependencyNode(group).findPlug("translateX");
    for (int t = 3; t <= 10; ++t) {
        SCOPED_TRACE(t);
        const float before = tx.asFloat(MDGContext(MTime(t - 1.0, MTime::kFilm)));
        setTime(t);
        const float now = tx.asFloat();
        EXPECT_NEAR(body->getDyn().velocity.x, static_cast<double>(now - before) * 24.0, 1e-6);
        EXPECT_EQ(body->getDyn().velocity.y, 0.0);
        EXPECT_TRUE(body->isStatic());
    }
    // Carried along with the group, not falling.
    const double moved = tx.asFloat() - tx.asFloat(MDGContext(MTime(2.0, MTime::kFilm)));
    EXPECT_NEAR(body->getDyn().position.x - x2, moved, 1e-5);
    EXPECT_NEAR(body->getDyn().position.y, y2, 1e-12);
}

TEST_F(FractureBodyFramesTest, TheGroupTransformReturnsToItsRestPositionAtTheRewind)
{
    const MObject group = makeShatterGroup("shatterA", 1);
    ASSERT_NE(buildRow(2, 4.0, group), nullptr);
    setTime(1.0);
    setTime(2.0);
    run("move -r 3 0 0 shatterA");
    EXPECT_EQ(MFnTransform(group).getTranslation(MSpace::kTransform).x, 3.0);
    setTime(1.0);
    EXPECT_EQ(MFnTransform(group).getTranslation(MSpace::kTransform).x, 0.0);
}

TEST_F(FractureBodyFramesTest, TheStartStateLocksTheFragmentsAgainAfterStoringTheirRest)
{
    ASSERT_NE(buildRow(2, 4.0), nullptr);
    setTime(1.0);
    for (const RigidBodyScene& s : fragments) {
        EXPECT_TRUE(MFnDependencyNode(s.rigid).isLocked());
        EXPECT_TRUE(MFnDependencyNode(s.rigid).findPlug("mass").isLocked());
    }
    EXPECT_TRUE(fracture->startEnabled);
    EXPECT_FALSE(fracture->startPassive);
}

TEST_F(FractureBodyFramesTest, SplitIfActiveSplitsOnlyAnActiveBody)
{
    ASSERT_NE(buildRow(3, 4.0), nullptr);
    FractureBody* body = fracture->fractureBody;
    body->deActivateJoint(stressBetween(0, 1)->joint);
    activeWorld->disableBody(body);
    fracture->splitIfActive();
    EXPECT_EQ(bodyOf(0)->getParent(), body);

    activeWorld->enableBody(body);
    ASSERT_TRUE(body->isActive());
    fracture->splitIfActive();
    EXPECT_EQ(bodyOf(0)->getParent(), nullptr);
}

TEST_F(FractureBodyFramesTest, WithoutAnEngineBodyTheFrameEventsDoNothing)
{
    ASSERT_NE(buildRow(2, 4.0), nullptr);
    fracture->releaseFractureBody();
    ASSERT_EQ(fracture->fractureBody, nullptr);
    fracture->storeStartState(MTime(1.0, MTime::kFilm));
    fracture->resetToStartState();
    fracture->splitIfActive();
    fracture->splitBrokenParts(10);
    fracture->updateStressPositions();
    fracture->applyKeyedMotion(1.0 / 24.0, MTime(1.0, MTime::kFilm), MTime(2.0, MTime::kFilm));
    fracture->disableStaticParts();
    EXPECT_FALSE(fracture->setAnimSource());
    fracture->rebuildAfterLoad();
    EXPECT_EQ(fracture->fractureBody, nullptr);
}

TEST_F(FractureBodyFramesTest, ReleasingTheFragmentsOfASplitBodyTakesThemOutOfItsChildBody)
{
    // F1 leaves; F2 and F3 stay joined in a child fracture body.
    ASSERT_NE(buildRow(3, 4.0), nullptr);
    SceneStress* s = stressBetween(0, 1);
    s->setBoolProperty("breakByForce", false);
    s->setBoolProperty("breakByFrame", true);
    s->setIntProperty("frameToBreak", 1);
    fracture->splitBrokenParts(1);
    HardBody* second = bodyOf(1);
    FractureBody* child = second->getParent();
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child, fracture->fractureBody);

    // What removing a fragment's node does to its engine body.
    fragments[1].body->releaseHardBody();
    EXPECT_FALSE(child->hasJointBody(second));
    fragments[2].body->releaseHardBody();
    EXPECT_EQ(child->getNJointBodies(), 0u);
    scene().clearScene();
}
