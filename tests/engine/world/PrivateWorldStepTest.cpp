/*
 * Drives a PrivateWorld through steps, collision passes, clears and resets, and checks both the
 * motion of its bodies and the lists that hold them. Each test builds its own world and hands it
 * heap-allocated bodies, then reads their dynamics, the pass lengths they recorded, and the
 * world's counts and lists. Flags set on a body, such as deActivate or disableStatic, reach the
 * lists only at the next step or clear, whereas disableBody acts at once, so the order of calls
 * matters. Lists are walked from sentinel->next, the first real node, to null.
 */
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "engine/world/PrivateWorld.h"
#include "support/WorldTestBody.h"

namespace {

// One 300th of a second. Pass lengths are compared with it by exact equality, so it must be the
// same double the world integrates with, not just a close value.
const double InternalStep = 0.0033333333333333335;

// The world deletes what it still lists; the tests hand bodies to it.
WorldTestBody* addDynamic(PrivateWorld& world, const char* name = "")
{
    auto* body = new WorldTestBody(name);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and so cannot be
    // used in a function that returns a pointer.
    EXPECT_TRUE(world.addBody(body, 0));
    // The pointer is only borrowed: it stays usable while the world lists the body and dangles
    // once the world is reset or destroyed.
    return body;
}

TEST(WorldStep, FreeFallFollowsTheStepStartTrapezoidRule)
{
    // Positions integrate with the average of the step-start velocity and the
    // current one, so after 1 s at 24 frames per second the fall is 4.904 m,
    // not the exact 5 m.
    PrivateWorld world;
    WorldTestBody* body = addDynamic(world);
    for (int frame = 0; frame < 24; ++frame) {
        ASSERT_TRUE(world.manageCollisions(1.0 / 24.0));
        ASSERT_TRUE(world.step(1.0 / 24.0, nullptr));
    }
    EXPECT_NEAR(body->getDyn().velocity.y, -10.0, 1e-9);
    // Each frame falls by its start velocity times 1/24, which sums to 10 * 276 / 576 = 4.79167 m.
    // Its 12.5 passes add 5 * (1 + ... + 12 + 12.5 * 0.5) / 300^2 = 5 * 84.25 / 90000 m, or
    // 0.11233 m over 24 frames. Together that is 4.904 m.
    EXPECT_NEAR(body->getDyn().position.y, -4.904, 1e-9);
    EXPECT_EQ(body->getDyn().position.x, 0.0);
    EXPECT_EQ(body->getDyn().velocity.z, 0.0);
}

TEST(WorldStep, PassCountsFollowTheFixedInternalStep)
{
    struct Case {
        double dt;
        int fullPasses;
        double remainder;  // 0 when there is no remainder pass
    };
    // About 12.5 passes. The remainder below is derived from this same quotient, so that it
    // carries the same rounding as the world's own and can be compared exactly.
    const double a24 = (1.0 / 24.0) / InternalStep;
    // 0.01 s is 3 whole passes with nothing left over, and 1/24 s is 12 passes and half of one.
    // 0.001 s and 0.002 s are shorter than one pass, so they run as a single pass of exactly the
    // given length.
    const Case cases[] = {
        {0.01, 3, 0.0},
        {1.0 / 24.0, 12, (a24 - 12.0) * InternalStep},
        {0.001, 0, 0.001},
        {0.002, 0, 0.002},
    };
    for (const Case& c : cases) {
        PrivateWorld world;
        WorldTestBody* body = addDynamic(world);
        // Starts at a value the step does not report, so the check for 0 proves that the step
        // wrote it.
        int result = 7;
        ASSERT_TRUE(world.step(c.dt, &result));
        EXPECT_EQ(result, 0);
        const int expected = c.fullPasses + (c.remainder != 0.0 ? 1 : 0);
        ASSERT_EQ(static_cast<int>(body->passLengths.size()), expected) << c.dt;
        for (int i = 0; i < c.fullPasses; ++i)
            EXPECT_EQ(body->passLengths[i], InternalStep) << c.dt;
        if (c.remainder != 0.0) {
            EXPECT_EQ(body->passLengths.back(), c.remainder) << c.dt;
            // The step length the world reports is that of the last pass, not the dt given by the
            // caller.
            EXPECT_EQ(world.getStepLength(), c.remainder) << c.dt;
        }
    }
}

TEST(WorldStep, TwentyFourthOfASecondEndsWithAboutHalfAPass)
{
    PrivateWorld world;
    WorldTestBody* body = addDynamic(world);
    ASSERT_TRUE(world.step(1.0 / 24.0, nullptr));
    ASSERT_EQ(body->passLengths.size(), 13u);
    // 12.5 - 12 = 0.5 of a pass. The tolerance absorbs the rounding of the division, which the
    // subtraction leaves in the small remainder.
    EXPECT_NEAR(body->passLengths.back() / InternalStep, 0.5, 1e-12);
}

TEST(WorldStep, AdvanceIsAStep)
{
    PrivateWorld world;
    WorldTestBody* body = addDynamic(world);
    int result = 7;
    // Same outcome as step with 0.01 s: three passes and a result of 0.
    EXPECT_TRUE(world.advance(0.01, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(body->passLengths.size(), 3u);
}

TEST(WorldStep, InvalidStepLengthsAreRefusedWithoutMoving)
{
    // NaN needs care because every ordered comparison with it is false, so a plain dt <= 0 test
    // lets it through. 1e300 is finite, but would ask for about 3e302 passes, far beyond any
    // integer count.
    const double bad[] = {
        0.0, -0.01, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300};
    for (double dt : bad) {
        PrivateWorld world;
        WorldTestBody* body = addDynamic(world);
        int result = 7;
        EXPECT_FALSE(world.step(dt, &result)) << dt;
        // The result is written even when the step is refused, so a caller never reads back its
        // old value.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(body->passLengths.empty()) << dt;
        EXPECT_EQ(body->getDyn().position.y, 0.0) << dt;
    }
}

TEST(WorldStep, WithoutGravityABodyKeepsItsVelocity)
{
    PrivateWorld world;
    world.disableGravity();
    WorldTestBody* body = addDynamic(world);
    body->setVelocity(Mgc::MgcVector3(1.0, 2.0, -3.0));
    for (int frame = 0; frame < 10; ++frame)
        world.step(0.01, nullptr);
    // Exact equality holds only if nothing touches the velocity, so this also rules out damping.
    // The positions get a tolerance because they are sums over many passes: 10 frames of 0.01 s at
    // 1 m/s give 0.1 m.
    EXPECT_EQ(body->getDyn().velocity.x, 1.0);
    EXPECT_EQ(body->getDyn().velocity.y, 2.0);
    EXPECT_EQ(body->getDyn().velocity.z, -3.0);
    EXPECT_NEAR(body->getDyn().position.x, 0.1, 1e-12);
    EXPECT_NEAR(body->getDyn().position.z, -0.3, 1e-12);
}

TEST(WorldStep, StaticAndInactiveBodiesDoNotMove)
{
    PrivateWorld world;
    auto* ground = new WorldTestBody("ground");
    ground->enableStatic();
    ASSERT_TRUE(world.addBody(ground, 0));
    WorldTestBody* parked = addDynamic(world, "parked");
    // Unlike the ground, this body is not static; it is kept still by being taken out of the
    // dynamic list.
    ASSERT_TRUE(world.disableBody(parked));
    world.step(0.1, nullptr);
    EXPECT_EQ(ground->getDyn().position.y, 0.0);
    EXPECT_EQ(parked->getDyn().position.y, 0.0);
    // An unchanged position could also come from integrating with zero velocity. Empty pass
    // records show that the bodies were not integrated at all.
    EXPECT_TRUE(ground->passLengths.empty());
    EXPECT_TRUE(parked->passLengths.empty());
}

TEST(WorldStep, ADeactivatedBodyFallsAsleepAndWakesInIndexOrder)
{
    PrivateWorld world;
    WorldTestBody* a = addDynamic(world, "a");
    WorldTestBody* b = addDynamic(world, "b");
    WorldTestBody* c = addDynamic(world, "c");
    ASSERT_EQ(world.getDynamicBodies().count, 3);

    // Only marks the body; the step that follows moves it from the dynamic list to the sleeping
    // one.
    b->deActivate();
    world.step(0.01, nullptr);
    EXPECT_EQ(world.getDynamicBodies().count, 2);
    EXPECT_EQ(world.getSleepingBodies().count, 1);
    // A sleeper is listed twice, in the sleeping list and in the inactive list, so both have to be
    // updated when it wakes.
    EXPECT_EQ(world.getInactiveBodies().count, 1);
    EXPECT_EQ(world.getSleepingBodies().sentinel->next->value, b);
    // Sleeping changes none of the counts.
    EXPECT_EQ(world.getNumberOfBodies(), 3);
    EXPECT_EQ(world.getNumberOfDynamicBodies(), 3);
    // Read after the step that put it to sleep, so the checks below hold wherever the body came to
    // rest.
    const double restingY = b->getDyn().position.y;

    world.step(0.01, nullptr);
    EXPECT_EQ(b->getDyn().position.y, restingY);

    b->activate();
    world.step(0.01, nullptr);
    EXPECT_EQ(world.getSleepingBodies().count, 0);
    EXPECT_EQ(world.getInactiveBodies().count, 0);
    ASSERT_EQ(world.getDynamicBodies().count, 3);
    // The woken body returns between its neighbours instead of at the end, which keeps the walk
    // order the same as if it had never slept.
    auto* first = world.getDynamicBodies().sentinel->next;
    EXPECT_EQ(first->value, a);
    EXPECT_EQ(first->next->value, b);
    EXPECT_EQ(first->next->next->value, c);
    // Woken before the walk, it is integrated in the same pass.
    EXPECT_LT(b->getDyn().position.y, restingY);
}

// Several sleepers woken in one step: each leaves the inactive list, which
// keeps the others (a sleeper and a disabled body) in their order, and the
// woken rejoin the dynamic list in index order.
TEST(WorldStep, SleepersWokenTogetherLeaveTheInactiveListAndRejoinInIndexOrder)
{
    PrivateWorld world;
    WorldTestBody* bodies[7];
    for (auto& body : bodies)
        body = addDynamic(world);
    for (int i : {1, 2, 4, 5})
        bodies[i]->deActivate();
    world.step(0.01, nullptr);
    // Disabled after the others fell asleep, so the inactive list holds four sleepers and one body
    // that no step may wake.
    ASSERT_TRUE(world.disableBody(bodies[6]));
    ASSERT_EQ(world.getSleepingBodies().count, 4);
    ASSERT_EQ(world.getInactiveBodies().count, 5);

    // Activated in the order 5, 1, 2, so the index order expected below cannot simply follow from
    // the order of these calls.
    for (int i : {5, 1, 2})
        bodies[i]->activate();
    world.step(0.01, nullptr);
    std::vector<const HardBody*> inactive;
    for (auto* node = world.getInactiveBodies().sentinel->next; node; node = node->next)
        inactive.push_back(node->value);
    // The disabled body comes first although it was added last: the latest arrival stands at the
    // front of the inactive list.
    EXPECT_EQ(inactive, (std::vector<const HardBody*>{bodies[6], bodies[4]}));
    ASSERT_EQ(world.getSleepingBodies().count, 1);
    EXPECT_EQ(world.getSleepingBodies().sentinel->next->value, bodies[4]);
    std::vector<const HardBody*> dynamic;
    for (auto* node = world.getDynamicBodies().sentinel->next; node; node = node->next)
        dynamic.push_back(node->value);
    EXPECT_EQ(dynamic, (std::vector<const HardBody*>{bodies[0], bodies[1], bodies[2], bodies[3], bodies[5]}));
    EXPECT_EQ(world.getNumberOfBodies(), 7);
}

TEST(WorldStep, ClearWakesSleepersRestoresIndexOrderAndKeepsDisabledBodies)
{
    PrivateWorld world;
    WorldTestBody* bodies[5];
    for (auto& body : bodies)
        body = addDynamic(world);
    bodies[1]->deActivate();
    bodies[3]->deActivate();
    world.step(0.01, nullptr);
    bodies[3]->activate();
    world.step(0.01, nullptr);  // 3 woke, 1 still sleeps
    ASSERT_EQ(world.getSleepingBodies().count, 1);
    ASSERT_TRUE(world.disableBody(bodies[4]));

    // Body 1 is asleep, body 3 has already woken and body 4 is disabled, so clear meets all three
    // cases at once.
    world.clear();
    const auto& dynamic = world.getDynamicBodies();
    ASSERT_EQ(dynamic.count, 4);
    const WorldTestBody* expected[] = {bodies[0], bodies[1], bodies[2], bodies[3]};
    int i = 0;
    for (auto* node = dynamic.sentinel->next; node; node = node->next, ++i) {
        EXPECT_EQ(node->value, expected[i]);
        EXPECT_TRUE(node->value->isActive());
    }
    EXPECT_EQ(world.getSleepingBodies().count, 0);
    ASSERT_EQ(world.getInactiveBodies().count, 1);
    EXPECT_EQ(world.getInactiveBodies().sentinel->next->value, bodies[4]);
    EXPECT_FALSE(bodies[4]->isActive());
    // Disabling takes a body out of the dynamic count, while sleeping does not. The disabled one
    // still counts among the world's bodies, hence 4 and 5.
    EXPECT_EQ(world.getNumberOfDynamicBodies(), 4);
    EXPECT_EQ(world.getNumberOfBodies(), 5);
}

TEST(WorldStep, ClearReturnsFirstHitBodiesToTheStaticList)
{
    PrivateWorld world;
    WorldTestBody* wall = addDynamic(world, "wall");
    // Set after the body joined the dynamic list and without making it static. It is clear that
    // moves the body to the static list and adjusts the static count.
    wall->enableFirstHit();
    WorldTestBody* ball = addDynamic(world, "ball");
    world.clear();
    EXPECT_EQ(world.getStaticBodies().count, 1);
    EXPECT_EQ(world.getStaticBodies().sentinel->next->value, wall);
    EXPECT_EQ(world.getDynamicBodies().count, 1);
    EXPECT_EQ(world.getDynamicBodies().sentinel->next->value, ball);
    EXPECT_EQ(world.getNumberOfStaticBodies(), 1);
    EXPECT_EQ(world.getNumberOfBodies(), 2);
}

TEST(WorldStep, FirstHitBodiesChangeListsWithTheirStaticFlag)
{
    PrivateWorld world;
    auto* wall = new WorldTestBody("wall");
    wall->enableFirstHit();
    wall->enableStatic();
    ASSERT_TRUE(world.addBody(wall, 0));
    ASSERT_EQ(world.getStaticBodies().count, 1);

    // A hit released it: the next step moves it to the dynamic list.
    wall->disableStatic();
    world.step(0.01, nullptr);
    EXPECT_EQ(world.getStaticBodies().count, 0);
    EXPECT_EQ(world.getDynamicBodies().count, 1);
    // The released body is integrated in the same step that changes its list, so it has already
    // fallen when the step returns.
    EXPECT_LT(wall->getDyn().position.y, 0.0);

    // Static again: back to the static list, at rest.
    wall->enableStatic();
    world.step(0.01, nullptr);
    EXPECT_EQ(world.getStaticBodies().count, 1);
    EXPECT_EQ(world.getDynamicBodies().count, 0);
    EXPECT_EQ(wall->getDyn().velocity.y, 0.0);
    EXPECT_EQ(world.getNumberOfBodies(), 1);
}

TEST(WorldStep, CollisionPassWithoutContactsSucceedsAndCountsPasses)
{
    PrivateWorld world;
    addDynamic(world);
    // The counter is shared by all worlds, so only its growth can be checked, not its value.
    const uint32_t before = PrivateWorld::getCollisionPassCount();
    EXPECT_TRUE(world.manageCollisions(0.01));
    EXPECT_EQ(PrivateWorld::getCollisionPassCount(), before + 1);
    EXPECT_EQ(world.getStepLength(), 0.01);
    world.enableDetectMode();
    // In detect mode the return value tells whether a contact was found, so false is no failure
    // here. The pass still counts.
    EXPECT_FALSE(world.manageCollisions(0.02));  // nothing found
    EXPECT_EQ(PrivateWorld::getCollisionPassCount(), before + 2);
}

TEST(WorldStep, CollisionPassKeepsOnlyTheRestingContactState)
{
    PrivateWorld world;
    WorldTestBody* kept = addDynamic(world);
    WorldTestBody* cleared = addDynamic(world);
    kept->setCollisionState(EMotionState::Kept);
    cleared->setCollisionState(EMotionState::InContact);
    kept->enableInContact();
    world.manageCollisions(0.01);
    EXPECT_EQ(kept->getCollisionState(), EMotionState::Kept);
    EXPECT_EQ(cleared->getCollisionState(), EMotionState::None);
    // The contact flag is dropped even for the body whose collision state survives the pass; the
    // two are kept separately.
    EXPECT_FALSE(kept->isInContact());
}

// Runs out of memory once, in the middle of a collision pass.
class FailingBody : public WorldTestBody {
public:
    bool failNext = false;
    bool failIntegration = false;
    void setPosition(const Mgc::MgcVector3& p) override
    {
        if (failNext) {
            // Reset before throwing, so that the recovery and the calls after it can use the body
            // normally. Left set, it would make the retry at the end of the test fail too.
            failNext = false;
            throw std::bad_alloc();
        }
        WorldTestBody::setPosition(p);
    }
    void integrateVelocities(double dt, bool damping) override
    {
        if (failIntegration) {
            failIntegration = false;
            throw std::bad_alloc();
        }
        WorldTestBody::integrateVelocities(dt, damping);
    }
};

TEST(WorldStep, RunningOutOfMemoryInACollisionPassClearsTheWorld)
{
    PrivateWorld world;
    WorldTestBody* first = addDynamic(world);
    auto* sleeper = new FailingBody();
    ASSERT_TRUE(world.addBody(sleeper, 0));
    sleeper->deActivate();
    world.step(0.01, nullptr);
    ASSERT_EQ(world.getSleepingBodies().count, 1);

    // The failure comes from the sleeper's own setPosition, so the pass breaks off while a body is
    // still on the sleeping and inactive lists.
    sleeper->failNext = true;
    EXPECT_FALSE(world.manageCollisions(0.01));
    // The rewind woke the sleeper and put the lists back in index order.
    EXPECT_EQ(world.getSleepingBodies().count, 0);
    EXPECT_EQ(world.getInactiveBodies().count, 0);
    ASSERT_EQ(world.getDynamicBodies().count, 2);
    EXPECT_EQ(world.getDynamicBodies().sentinel->next->value, first);
    EXPECT_TRUE(sleeper->isActive());
    EXPECT_TRUE(world.manageCollisions(0.01));
}

TEST(WorldStep, RunningOutOfMemoryInAStepClearsTheWorld)
{
    PrivateWorld world;
    auto* body = new FailingBody();
    ASSERT_TRUE(world.addBody(body, 0));
    WorldTestBody* sleeper = addDynamic(world);
    sleeper->deActivate();
    world.step(0.01, nullptr);
    ASSERT_EQ(world.getSleepingBodies().count, 1);
    body->failIntegration = true;
    int result = 7;
    // The bad_alloc thrown during integration does not reach the caller: it becomes a false return
    // with the result set to 0.
    EXPECT_FALSE(world.step(0.01, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(world.getSleepingBodies().count, 0);
    // Both the body that failed and the sleeper are back in the dynamic list, so the next step
    // starts from a consistent world.
    EXPECT_EQ(world.getDynamicBodies().count, 2);
    EXPECT_TRUE(world.step(0.01, nullptr));
}

TEST(WorldStep, ResetDeletesEveryBody)
{
    PrivateWorld world;
    // The deletion count is static and carries over from earlier tests, so the check is on its
    // increase: one dynamic and one static body make 2.
    const int before = WorldTestBody::deletions;
    addDynamic(world);
    auto* fixed = new WorldTestBody();
    fixed->enableStatic();
    world.addBody(fixed, 0);
    EXPECT_TRUE(world.reset());
    EXPECT_EQ(WorldTestBody::deletions, before + 2);
    EXPECT_EQ(world.getNumberOfBodies(), 0);
    EXPECT_EQ(world.getDynamicBodies().count, 0);
    EXPECT_EQ(world.getStaticBodies().count, 0);
}

TEST(WorldStep, MomentumAndEnergyOfTheDynamicBodies)
{
    PrivateWorld world;
    WorldTestBody* a = addDynamic(world);
    WorldTestBody* b = addDynamic(world);
    a->setVelocity(Mgc::MgcVector3(1.0, 0.0, 0.0));
    b->setVelocity(Mgc::MgcVector3(0.0, 0.0, 2.0));
    // Only this body is away from the origin. The other one has a zero lever arm and adds nothing
    // to the angular momentum.
    b->setPosition(Mgc::MgcVector3(0.0, 1.0, 0.0));
    const double energy = world.computeMomentum();
    EXPECT_EQ(energy, 5.0);  // m|v|^2 summed: 1 + 4
    EXPECT_EQ(world.GetEnergy(), 5.0);
    EXPECT_EQ(world.GetMomentumLineal().x, 1.0);
    EXPECT_EQ(world.GetMomentumLineal().z, 2.0);
    // m (x cross v) of b: (0,1,0) x (0,0,2) = (2,0,0)
    EXPECT_EQ(world.GetMomentumAngular().x, 2.0);
}

}  // namespace
