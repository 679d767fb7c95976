/*
 * Checks how a world keeps track of its bodies: which list a body stands in, how indices order the
 * lists, how the counts follow and who deletes a body. Small helpers walk the linked lists, and
 * expectConsistent states the rules that many tests check again after changing something. Bodies
 * are mostly made on the heap: one still listed when the world is destroyed is deleted by the
 * world, while a removed one belongs to the test again. The last test mixes the operations at
 * random and checks the rules after every step.
 */
#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/world/PrivateWorld.h"
#include "support/WorldTestBody.h"

namespace {

using BodyList = PrivateWorld::BodyList;

// The largest finite float, written as a double. getBodyDistance returns it for a pair it does not
// measure, such as two plain test bodies.
const double NoDistance = 3.4028234663852886e38;

// Counts on after the first match, so a body linked twice shows up as 2. The first real node
// follows the sentinel, and a null next ends the list.
int occurrences(const BodyList& list, const HardBody* body)
{
    int n = 0;
    for (auto* node = list.sentinel->next; node; node = node->next)
        n += node->value == body ? 1 : 0;
    return n;
}

// Copies the pointers in list order, so a test can compare membership and order in one
// expectation.
std::vector<HardBody*> contents(const BodyList& list)
{
    std::vector<HardBody*> out;
    for (auto* node = list.sentinel->next; node; node = node->next)
        out.push_back(node->value);
    return out;
}

// Equal indices are allowed: 3, 5, 5, 9 passes and 3, 9, 5 does not. An empty list or a single
// body passes too, since the loop starts at the second entry.
bool ascending(const BodyList& list)
{
    auto bodies = contents(list);
    for (size_t i = 1; i < bodies.size(); ++i) {
        if (bodies[i]->info.index < bodies[i - 1]->info.index)
            return false;
    }
    return true;
}

// The bookkeeping rules: every held body is in exactly one of the dynamic,
// static and inactive lists, sleepers are also inactive, the ordered lists are
// ascending and the counts follow the lists.
void expectConsistent(const PrivateWorld& world, const std::vector<HardBody*>& held, bool flagsFollowLists = true)
{
    // The caller passes each body the world should hold exactly once and leaves crackers out,
    // because the size of held is compared with the counts below.
    const BodyList& dynamic = world.getDynamicBodies();
    const BodyList& fixed = world.getStaticBodies();
    const BodyList& inactive = world.getInactiveBodies();
    const BodyList& sleeping = world.getSleepingBodies();
    for (HardBody* body : held) {
        const int lists = occurrences(dynamic, body) + occurrences(fixed, body) + occurrences(inactive, body);
        ASSERT_EQ(lists, 1) << body->info.index;
        // A sleeping entry needs an inactive one beside it: a body with 1 sleeping and 0 inactive
        // entries fails, while a disabled body with 0 and 1 passes.
        ASSERT_LE(occurrences(sleeping, body), occurrences(inactive, body)) << body->info.index;
        // The host can flip the static flag without telling the world, so a caller that does this
        // passes false and just the list membership is checked.
        if (flagsFollowLists && occurrences(fixed, body) == 1) {
            ASSERT_TRUE(body->isStatic()) << body->info.index;
        }
    }
    for (HardBody* sleeper : contents(sleeping))
        ASSERT_EQ(occurrences(inactive, sleeper), 1);
    // The loop above gives each held body one entry, so a sum larger than held means that a list
    // still counts a body the test has given up.
    ASSERT_EQ(dynamic.count + fixed.count + inactive.count, static_cast<int>(held.size()));
    ASSERT_EQ(static_cast<int>(contents(dynamic).size()), dynamic.count);
    ASSERT_EQ(static_cast<int>(contents(sleeping).size()), sleeping.count);
    ASSERT_TRUE(ascending(dynamic));
    ASSERT_TRUE(ascending(fixed));
    ASSERT_EQ(world.getNumberOfStaticBodies(), fixed.count);
    // Sleepers count as dynamic although they stand in the inactive list; disabled bodies count
    // towards the total alone. With 3 moving, 2 asleep, 1 disabled and no static body, this gives
    // 5 dynamic and 6 in total.
    ASSERT_EQ(world.getNumberOfDynamicBodies(), dynamic.count + sleeping.count);
    ASSERT_EQ(world.getNumberOfBodies(), static_cast<int>(held.size()));
}

// The static flag is set before the body reaches a world, because addBody chooses the list by the
// flag it finds.
WorldTestBody* makeBody(bool isStatic = false, const char* name = "")
{
    auto* body = new WorldTestBody(name);
    if (isStatic)
        body->enableStatic();
    return body;
}

TEST(WorldLists, IndicesComeFromOneCounterThatGivenIndicesRaise)
{
    PrivateWorld world;
    WorldTestBody* a = makeBody();
    ASSERT_TRUE(world.addBody(a, 0));
    // The first index is read, not assumed, and the rest is relative to it. The given index c + 7
    // is kept and lifts the counter, so the next body without one gets c + 8 and not c + 1.
    const uint32_t c = a->info.index;
    WorldTestBody* b = makeBody();
    b->info.index = c + 7;
    WorldTestBody* d = makeBody();
    ASSERT_TRUE(world.addBody(b, 0));
    ASSERT_TRUE(world.addBody(d, 0));
    EXPECT_EQ(b->info.index, c + 7);
    EXPECT_EQ(d->info.index, c + 8);
    EXPECT_EQ(contents(world.getDynamicBodies()), (std::vector<HardBody*>{a, b, d}));
}

TEST(WorldLists, AnEqualIndexGoesBehindTheExistingOne)
{
    PrivateWorld world;
    WorldTestBody* probe = makeBody();
    world.addBody(probe, 0);
    // Starting above the probe's index keeps the probe at the front, whatever value the counter
    // had reached.
    const uint32_t base = probe->info.index + 1;
    WorldTestBody* three = makeBody();
    WorldTestBody* five = makeBody();
    WorldTestBody* nine = makeBody();
    WorldTestBody* otherFive = makeBody();
    three->info.index = base + 3;
    five->info.index = base + 5;
    nine->info.index = base + 9;
    otherFive->info.index = base + 5;
    // Relative to base the bodies arrive as 9, 3, 5, 5 and must end up as 3, 5, 5, 9. The later 5
    // lands behind the earlier one, so ties keep the order of arrival.
    for (WorldTestBody* body : {nine, three, five, otherFive})
        ASSERT_TRUE(world.addBody(body, 0));
    EXPECT_EQ(contents(world.getDynamicBodies()), (std::vector<HardBody*>{probe, three, five, otherFive, nine}));
}

TEST(WorldLists, NullBodiesAreRefused)
{
    PrivateWorld world;
    EXPECT_FALSE(world.addBody(nullptr, 0));
    EXPECT_FALSE(world.removeBody(nullptr, nullptr));
    EXPECT_FALSE(world.enableBody(nullptr));
    EXPECT_FALSE(world.disableBody(nullptr));
    EXPECT_FALSE(world.activateBody(nullptr));
    EXPECT_FALSE(world.containsBody(nullptr));
    // These calls return nothing to check. They have to come back from a null body, and the count
    // at the end shows that none was listed.
    world.setBodyStatic(nullptr, nullptr);
    world.setBodyDynamic(nullptr, nullptr);
    world.moveBody(nullptr, true);
    world.resetBody(nullptr, nullptr);
    EXPECT_FALSE(world.addJoint(nullptr, nullptr));
    EXPECT_FALSE(world.removeJoint(nullptr, nullptr));
    EXPECT_EQ(world.findBody(nullptr), nullptr);
    EXPECT_EQ(world.getNumberOfBodies(), 0);
}

TEST(WorldLists, ABodyOnAnotherLayerIsNotAdded)
{
    PrivateWorld world;
    // A body on the stack works here because the world does not take it in; the world's destructor
    // would delete a listed one.
    WorldTestBody body;
    body.setLayer(3);
    // A layer mismatch, 3 against 1, is skipped and still returns true. A caller who needs to know
    // whether the body went in has to ask containsBody.
    EXPECT_TRUE(world.addBody(&body, 1));
    EXPECT_FALSE(world.containsBody(&body));
    EXPECT_EQ(body.getLayer(), 3);
    EXPECT_EQ(world.getNumberOfBodies(), 0);
}

TEST(WorldLists, AddingABodyTwiceChangesNothing)
{
    PrivateWorld world;
    WorldTestBody* a = makeBody();
    WorldTestBody* s = makeBody(true);
    ASSERT_TRUE(world.addBody(a, 0));
    ASSERT_TRUE(world.addBody(s, 0));
    // Adding again returns true as well, so the result does not tell a new body from one already
    // held.
    ASSERT_TRUE(world.addBody(a, 0));
    ASSERT_TRUE(world.addBody(s, 0));
    expectConsistent(world, {a, s});
}

TEST(WorldLists, AddingAStaticBodyHeldAsDynamicMovesItAndStopsIt)
{
    PrivateWorld world;
    WorldTestBody* body = makeBody();
    ASSERT_TRUE(world.addBody(body, 0));
    body->setVelocity(Mgc::MgcVector3(1.0, 2.0, 3.0));
    body->setAngularVelocity(Mgc::MgcVector3(0.5, 0.0, 0.0));
    // Setting the flag does not move the body between lists. The second addBody finds it held as
    // dynamic and brings list, counts and motion in line with the flag.
    body->enableStatic();
    ASSERT_TRUE(world.addBody(body, 0));
    EXPECT_EQ(world.getStaticBodies().count, 1);
    EXPECT_EQ(world.getDynamicBodies().count, 0);
    EXPECT_EQ(world.getNumberOfStaticBodies(), 1);
    EXPECT_EQ(world.getNumberOfDynamicBodies(), 0);
    EXPECT_EQ(world.getNumberOfBodies(), 1);
    EXPECT_EQ(body->getDyn().velocity.SquaredLength(), 0.0);
    EXPECT_EQ(body->getDyn().angularVelocity.SquaredLength(), 0.0);
}

TEST(WorldLists, FindBodyPrefersDynamicThenInactiveThenStatic)
{
    PrivateWorld world;
    WorldTestBody* fixed = makeBody(true, "crate");
    WorldTestBody* moving = makeBody(false, "crate");
    WorldTestBody* parked = makeBody(false, "parked");
    world.addBody(fixed, 0);
    world.addBody(moving, 0);
    world.addBody(parked, 0);
    world.disableBody(parked);
    // The static crate was added first, so the result follows the order in which the lists are
    // searched and not the order of arrival.
    EXPECT_EQ(world.findBody("crate"), moving);
    EXPECT_EQ(world.findBody("parked"), parked);
    // Names have to match in full; a prefix finds nothing.
    EXPECT_EQ(world.findBody("crat"), nullptr);
    world.removeBody(moving, nullptr);
    EXPECT_EQ(world.findBody("crate"), fixed);
    // removeBody hands the body back without deleting it, so the test must free it.
    delete moving;
}

TEST(WorldLists, RemovingASleepingBodyUnlinksItFromTheSleepingList)
{
    PrivateWorld world;
    WorldTestBody* body = makeBody();
    world.addBody(body, 0);
    // This changes the body's own state. The world acts on it during the next integration, which
    // moves the body to the inactive and sleeping lists.
    body->deActivate();
    world.integrateBodies(0.001);
    ASSERT_EQ(world.getSleepingBodies().count, 1);
    ASSERT_TRUE(world.removeBody(body, nullptr));
    EXPECT_EQ(world.getSleepingBodies().count, 0);
    EXPECT_EQ(world.getInactiveBodies().count, 0);
    EXPECT_FALSE(world.containsBody(body));
    EXPECT_EQ(world.getNumberOfBodies(), 0);
    EXPECT_EQ(world.getNumberOfDynamicBodies(), 0);
    delete body;
    // Neither the step nor the rewind may meet the deleted body.
    world.step(0.01, nullptr);
    world.clear();
    EXPECT_EQ(world.getDynamicBodies().count, 0);
}

TEST(WorldLists, DisablingASleepingBodyKeepsItDisabledThroughClear)
{
    PrivateWorld world;
    WorldTestBody* body = makeBody();
    world.addBody(body, 0);
    body->deActivate();
    world.integrateBodies(0.001);
    // Disabling a sleeper drops its sleeping entry and keeps the inactive one. The body is then
    // parked on purpose and has to stay parked when clear rewinds the world.
    ASSERT_TRUE(world.disableBody(body));
    EXPECT_EQ(world.getSleepingBodies().count, 0);
    EXPECT_EQ(world.getInactiveBodies().count, 1);
    world.clear();
    EXPECT_EQ(world.getDynamicBodies().count, 0);
    EXPECT_EQ(world.getInactiveBodies().count, 1);
    EXPECT_FALSE(body->isActive());
    expectConsistent(world, {body});
}

TEST(WorldLists, EnablingADisabledStaticBodyLeavesTheInactiveList)
{
    PrivateWorld world;
    WorldTestBody* body = makeBody(true);
    world.addBody(body, 0);
    // The static flag survives while the body is parked, and enableBody brings it back to the
    // static list rather than the dynamic one.
    ASSERT_TRUE(world.disableBody(body));
    EXPECT_EQ(world.getStaticBodies().count, 0);
    EXPECT_EQ(world.getInactiveBodies().count, 1);
    ASSERT_TRUE(world.enableBody(body));
    EXPECT_EQ(world.getStaticBodies().count, 1);
    EXPECT_EQ(world.getInactiveBodies().count, 0);
    EXPECT_TRUE(body->isActive());
    expectConsistent(world, {body});
}

TEST(WorldLists, DisableEnableCyclesKeepTheCounts)
{
    PrivateWorld world;
    WorldTestBody* a = makeBody();
    WorldTestBody* s = makeBody(true);
    world.addBody(a, 0);
    world.addBody(s, 0);
    // Repeating the cycle lets a count that drifts by one per round show up, and both halves of
    // the round are checked.
    for (int i = 0; i < 5; ++i) {
        world.disableBody(a);
        world.disableBody(s);
        expectConsistent(world, {a, s});
        world.enableBody(a);
        world.enableBody(s);
        expectConsistent(world, {a, s});
    }
    EXPECT_EQ(world.getNumberOfBodies(), 2);
    EXPECT_EQ(world.getNumberOfStaticBodies(), 1);
    EXPECT_EQ(world.getNumberOfDynamicBodies(), 1);
}

TEST(WorldLists, DisablingABodyOutsideTheWorldHoldsItAsInactive)
{
    PrivateWorld world;
    WorldTestBody* body = makeBody();
    // Disabling takes in a body the world has not seen before. It gets an inactive entry and is
    // owned from then on, so the test does not delete it.
    ASSERT_TRUE(world.disableBody(body));
    EXPECT_TRUE(world.containsBody(body));
    EXPECT_FALSE(body->isActive());
    expectConsistent(world, {body});
    ASSERT_TRUE(world.enableBody(body));
    EXPECT_EQ(world.getDynamicBodies().count, 1);
    expectConsistent(world, {body});
}

TEST(WorldLists, ARemovedBodyIsNoLongerHeldWhateverItsLayer)
{
    PrivateWorld world;
    WorldTestBody* body = makeBody();
    world.addBody(body, 0);
    // The layer changes while the body is held. If removal depended on it, the list would keep a
    // pointer to the body deleted below.
    body->setLayer(2);
    ASSERT_TRUE(world.removeBody(body, nullptr));
    EXPECT_FALSE(world.containsBody(body));
    delete body;
    EXPECT_EQ(world.getNumberOfBodies(), 0);
}

TEST(WorldLists, StaticAndDynamicSwitchesKeepIndexAndCounts)
{
    PrivateWorld world;
    WorldTestBody* a = makeBody();
    WorldTestBody* b = makeBody();
    world.addBody(a, 0);
    world.addBody(b, 0);
    const uint32_t index = a->info.index;
    world.setBodyStatic(a, nullptr);
    EXPECT_TRUE(a->isStatic());
    EXPECT_EQ(a->info.index, index);
    EXPECT_EQ(contents(world.getStaticBodies()), (std::vector<HardBody*>{a}));
    expectConsistent(world, {a, b});
    // The kept index puts a back in front of b. A fresh index would have placed it behind.
    world.setBodyDynamic(a, nullptr);
    EXPECT_FALSE(a->isStatic());
    EXPECT_EQ(contents(world.getDynamicBodies()), (std::vector<HardBody*>{a, b}));
    expectConsistent(world, {a, b});
}

TEST(WorldLists, CrackersLiveInTheirOwnListWithoutIndexOrCounts)
{
    PrivateWorld world;
    auto* cracker = new WorldTestBody("cracker", eHBodyType::ZykCrackerBody);
    ASSERT_TRUE(world.addBody(cracker, 0));
    ASSERT_TRUE(world.addBody(cracker, 0));
    EXPECT_EQ(world.getCrackerBodies().count, 1);
    // A cracker draws no index from the counter and stays out of the counts and of containsBody. A
    // false from containsBody therefore does not prove that the world has no pointer to the body.
    EXPECT_EQ(cracker->info.index, 0xFFFFFFFFu);
    EXPECT_EQ(world.getNumberOfBodies(), 0);
    EXPECT_FALSE(world.containsBody(cracker));
    world.moveBody(cracker, true);
    world.moveBody(cracker, false);
    world.setBodyStatic(cracker, nullptr);
    EXPECT_EQ(world.getCrackerBodies().count, 1);
    EXPECT_EQ(world.getNumberOfBodies(), 0);
    // Unlike other bodies, a disabled cracker is not parked in the inactive list. The test's own
    // pointer is what brings it back through enableBody.
    ASSERT_TRUE(world.disableBody(cracker));
    EXPECT_EQ(world.getCrackerBodies().count, 0);
    EXPECT_EQ(world.getInactiveBodies().count, 0);
    ASSERT_TRUE(world.enableBody(cracker));
    EXPECT_EQ(world.getCrackerBodies().count, 1);
    EXPECT_EQ(world.getInactiveBodies().count, 0);
    ASSERT_TRUE(world.removeBody(cracker, nullptr));
    EXPECT_EQ(world.getCrackerBodies().count, 0);
    delete cracker;
}

TEST(WorldLists, RemovingAndDeletingGroupsOfBodies)
{
    const int before = WorldTestBody::deletions;
    {
        PrivateWorld world;
        WorldTestBody* a = makeBody();
        WorldTestBody* b = makeBody();
        WorldTestBody* s = makeBody(true);
        world.addBody(a, 0);
        world.addBody(b, 0);
        world.addBody(s, 0);
        b->deActivate();
        world.integrateBodies(0.001);
        // The sleeping b counts as dynamic, so the result is 2. Removing only unlinks, which is
        // why a and b can be added again; after deleteDynamicBodies their pointers are dead.
        EXPECT_EQ(world.removeDynamicBodies(), 2);
        expectConsistent(world, {s});
        world.addBody(a, 0);
        world.addBody(b, 0);
        EXPECT_EQ(world.deleteDynamicBodies(), 2);
        EXPECT_EQ(WorldTestBody::deletions, before + 2);
        expectConsistent(world, {s});
        // This unlinks s without deleting it, so s can go back in. deleteAllBodies then frees it
        // as the third deletion, and the destructor finds nothing left to delete.
        world.removeAllBodies();
        expectConsistent(world, {});
        world.addBody(s, 0);
        world.deleteAllBodies();
        EXPECT_EQ(WorldTestBody::deletions, before + 3);
        expectConsistent(world, {});
    }
    EXPECT_EQ(WorldTestBody::deletions, before + 3);
}

TEST(WorldLists, DestroyingTheWorldDeletesEveryListedBodyOnce)
{
    const int before = WorldTestBody::deletions;
    {
        PrivateWorld world;
        WorldTestBody* sleeper = makeBody();
        WorldTestBody* parked = makeBody();
        world.addBody(makeBody(), 0);
        world.addBody(makeBody(true), 0);
        world.addBody(sleeper, 0);
        world.addBody(parked, 0);
        world.addBody(new WorldTestBody("cracker", eHBodyType::ZykCrackerBody), 0);
        sleeper->deActivate();
        world.integrateBodies(0.001);
        world.disableBody(parked);
    }
    // One dynamic, one static, one sleeping, one disabled and one cracker body make five. The
    // sleeper stands in two lists, so freeing list by list without care would delete it twice.
    EXPECT_EQ(WorldTestBody::deletions, before + 5);
}

TEST(WorldLists, ObjectCountAndQueriesOfPlainBodies)
{
    PrivateWorld world;
    WorldTestBody* a = makeBody();
    WorldTestBody* b = makeBody(true);
    world.addBody(a, 0);
    world.addBody(b, 0);
    EXPECT_EQ(world.getNumberOfObjects(), 2);
    unsigned ids[4] = {1, 2, 3, 4};
    Mgc::MgcVector3 pa(5.0, 5.0, 5.0), pb;
    EXPECT_EQ(world.getBodyDistance(a, b, &ids[0], &ids[1], &ids[2], &ids[3], &pa, &pb), NoDistance);
    // For a pair that is not measured, the ids and points keep what the caller put in. Check the
    // distance before reading them.
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(pa.x, 5.0);
    EXPECT_EQ(world.getNumberOfObjects(), 2);
    world.checkWorld();
}

TEST(WorldLists, ActivatingAPlainBodyEnablesIt)
{
    PrivateWorld world;
    WorldTestBody* body = makeBody();
    world.addBody(body, 0);
    world.disableBody(body);
    ASSERT_TRUE(world.activateBody(body));
    EXPECT_EQ(world.getDynamicBodies().count, 1);
    EXPECT_EQ(world.getInactiveBodies().count, 0);
    EXPECT_TRUE(body->isActive());
    world.replaceSplitBodies();  // nothing split: nothing changes
    expectConsistent(world, {body});
}

TEST(WorldLists, ResettingAPlainBodyRestoresItsInitialState)
{
    PrivateWorld world;
    WorldTestBody* body = makeBody();
    world.addBody(body, 0);
    body->setPosition(Mgc::MgcVector3(1.0, 2.0, 3.0));
    // Stored after the move, so the reset returns to y = 2 and not to the place where the body was
    // added.
    body->storeInitialState(HardBody::StoreAll);
    for (int i = 0; i < 5; ++i)
        world.step(0.01, nullptr);
    // If the steps had left y at 2, the checks after the reset would pass even if it did nothing.
    ASSERT_NE(body->getDyn().position.y, 2.0);
    world.resetBody(body, nullptr);
    EXPECT_EQ(body->getDyn().position.y, 2.0);
    EXPECT_EQ(body->getDyn().velocity.y, 0.0);
    expectConsistent(world, {body});
}

TEST(WorldLists, TimerMeasuresProcessorTimeAndClearResetsIt)
{
    PrivateWorld world;
    world.startTimer();
    // The volatile variable keeps the compiler from dropping the loop, so there is work to
    // measure. The bounds are loose because the time depends on the machine.
    volatile double sink = 0.0;
    for (int i = 0; i < 100000; ++i)
        sink = sink + 1.0;
    world.stopTimer();
    EXPECT_GE(world.getElapsedTime(), 0.0);
    EXPECT_LT(world.getElapsedTime(), 60.0);
    world.clear();
    EXPECT_EQ(world.getElapsedTime(), 0.0);
}

TEST(WorldLists, BoxTestUsesHalfTheWorldBoxes)
{
    PrivateWorld world;
    WorldTestBody a, b;
    for (WorldTestBody* body : {&a, &b})
        body->info.extents = Mgc::MgcVector3(2.0, 2.0, 2.0);
    struct Case {
        double gap;  // distance of the centres along x
        bool overlap;
    };
    // Full boxes reach 1 from each centre; the test uses half of that.
    const Case cases[] = {{0.8, true}, {1.5, false}, {3.0, false}};
    for (const Case& c : cases) {
        b.setPosition(Mgc::MgcVector3(c.gap, 0.0, 0.0));
        // The boxes are computed again after b moves, so that they match the new centre before
        // they are compared.
        a.computeBbox();
        b.computeBbox();
        // Halved boxes reach 0.5 from each centre and overlap up to a gap of 1. So 0.8 overlaps,
        // 1.5 does not although the full boxes would, and 3.0 is apart by either measure.
        EXPECT_EQ(world.testBodyBoxes(&a, &b), c.overlap) << c.gap;
        // The halving must not write back to the body: its own box still reaches 1 after the test.
        EXPECT_EQ(a.getBbox().extents[0], 1.0);
    }
    EXPECT_FALSE(world.testBodyBoxes(&a, nullptr));
}

TEST(WorldLists, ThreadSettingStaysWithinTheWorkers)
{
    PrivateWorld world;
    EXPECT_EQ(world.getNumThreads(), 1);
    // Requests out of range are clamped and not refused: 1000 ends somewhere from 1 to 32, and -4
    // ends at 1.
    world.setNumThreads(1000);
    EXPECT_GE(world.getNumThreads(), 1);
    EXPECT_LE(world.getNumThreads(), 32);
    world.setNumThreads(-4);
    EXPECT_EQ(world.getNumThreads(), 1);
    world.useAllThreads();
    EXPECT_GE(world.getNumThreads(), 1);
    world.useSingleThread();
    EXPECT_EQ(world.getNumThreads(), 1);
    EXPECT_GE(world.getNumProcessors(), 1);
}

TEST(WorldLists, ConstraintCouplingIsAManagerFlag)
{
    PrivateWorld world;
    EXPECT_FALSE(world.isConstraintCouplingEnabled());
    world.enableConstraintCoupling();
    EXPECT_TRUE(world.isConstraintCouplingEnabled());
    world.disableConstraintCoupling();
    EXPECT_FALSE(world.isConstraintCouplingEnabled());
}

TEST(WorldLists, LongRandomSequenceKeepsTheBookkeeping)
{
    // The fixed seed makes a failure repeatable with the same standard library. Another library
    // may map the same numbers to other operations, since the distributions are not specified
    // exactly.
    std::mt19937 random(20261214);
    const int before = WorldTestBody::deletions;
    int created = 0;
    int released = 0;
    int mostAsleep = 0;
    int mostStatic = 0;
    int mostDisabled = 0;
    {
        // The world lives in an inner scope so that its destructor has run before the deletions
        // are compared.
        PrivateWorld world;
        std::vector<HardBody*> held;
        auto pick = [&]() -> HardBody* {
            // Needs at least one held body, since size() - 1 would wrap around at zero. The loop
            // below adds a body in that case and does not pick.
            return held[std::uniform_int_distribution<size_t>(0, held.size() - 1)(random)];
        };
        for (int step = 0; step < 4000; ++step) {
            const int op = std::uniform_int_distribution<int>(0, 12)(random);
            if (held.empty() || op == 0) {
                // One value in four makes the new body static.
                HardBody* body = makeBody(std::uniform_int_distribution<int>(0, 3)(random) == 0);
                ++created;
                ASSERT_TRUE(world.addBody(body, 0));
                held.push_back(body);
            } else {
                HardBody* body = pick();
                switch (op) {
                case 1:  // release
                    // The body leaves the world and held before it is deleted, because the check
                    // after the step reads the index of the bodies in held.
                    ASSERT_TRUE(world.removeBody(body, nullptr));
                    held.erase(std::find(held.begin(), held.end(), body));
                    delete body;
                    ++released;
                    break;
                case 2: world.setBodyStatic(body, nullptr); break;
                case 3: world.setBodyDynamic(body, nullptr); break;
                case 4: ASSERT_TRUE(world.disableBody(body)); break;
                case 5: ASSERT_TRUE(world.enableBody(body)); break;
                case 6:  // falls asleep at the next integration
                    // Bodies fall asleep out of the dynamic list, so one that is static, disabled
                    // or already asleep keeps its state here. The integration runs either way.
                    if (occurrences(world.getDynamicBodies(), body) == 1)
                        body->deActivate();
                    world.integrateBodies(0.001);
                    break;
                case 7:  // woken by a contact
                    if (occurrences(world.getSleepingBodies(), body) == 1)
                        body->activate();
                    world.integrateBodies(0.001);
                    break;
                case 8: world.moveBody(body, std::uniform_int_distribution<int>(0, 1)(random) == 0); break;
                case 9: ASSERT_TRUE(world.addBody(body, 0)); break;
                case 10: world.step(0.004, nullptr); break;
                case 11:  // the host changes the flag behind the world's back
                    // From here on flag and list may disagree, and later operations meet the body
                    // in that state. This is why the check after the step passes false for
                    // flagsFollowLists.
                    if (body->isStatic())
                        body->disableStatic();
                    else
                        body->enableStatic();
                    break;
                default:
                    // Operation 12 ends here. It clears the world when the step number divides by
                    // 7, as at step 14, and otherwise runs the collision pass, as at step 15.
                    if (step % 7 == 0)
                        world.clear();
                    else
                        world.manageCollisions(0.01);
                    break;
                }
            }
            expectConsistent(world, held, false);
            mostAsleep = std::max(mostAsleep, world.getSleepingBodies().count);
            mostStatic = std::max(mostStatic, world.getStaticBodies().count);
            // The inactive list holds sleepers and disabled bodies together, so the difference is
            // the disabled ones: 5 inactive with 2 asleep leaves 3.
            mostDisabled = std::max(mostDisabled, world.getInactiveBodies().count - world.getSleepingBodies().count);
            // A failed assertion in expectConsistent leaves that helper and not this test. Asking
            // here stops the run at the first broken step and reports which operation caused it.
            if (HasFatalFailure()) {
                ADD_FAILURE() << "after step " << step << " op " << op;
                return;
            }
        }
    }
    // The world deleted exactly the bodies it still held.
    EXPECT_EQ(WorldTestBody::deletions - before, created);
    // Bodies freed by the release case and bodies freed by the world add up to those created: with
    // 300 created and 120 released, the destructor accounts for 180. Without a release the
    // comparison would say nothing about removed bodies.
    EXPECT_GT(released, 0);
    // The sequence reached every kind of membership.
    EXPECT_GT(mostAsleep, 1);
    EXPECT_GT(mostStatic, 1);
    EXPECT_GT(mostDisabled, 1);
}

}  // namespace
