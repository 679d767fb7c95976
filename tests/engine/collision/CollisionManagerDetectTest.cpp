#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/GroundBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PrivateHardBody.h"
#include "engine/bodies/ZykCrackerBody.h"
#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/CollisionManagerNearTests.h"
#include "engine/threads/stdThreadsApi.h"
#include "engine/world/PrivateWorld.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/DetectScene.h"
#include "support/FractureTestBlock.h"
#include "support/PooledPairs.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include "support/ThreadsScene.h"
#include "support/WorldTestBody.h"

namespace {

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

constexpr double kQuarterPi = zyk::kHalfPi / 2.0;

// --- order of floating groups ------------------------------------------------------------

// A unit body moving at the given speed (twice its kinetic energy is speed²).
void moving(WorldTestBody& body, double speed, double y = 0.0)
{
    body.setVelocity(MgcVector3(speed, 0.0, 0.0));
    body.setPosition(MgcVector3(0.0, y, 0.0));
}

TEST(CollisionManagerDetect, MoreEnergeticBodyOfAFloatingPairIsItsRoot)
{
    CollisionManager manager;
    WorldTestBody slow("slow"), fast("fast");
    moving(slow, 1.0);
    moving(fast, 2.0);
    NodeList<ContactPair*> pairs, ordered;
    ContactPair* pair = support::makePair(manager, &slow, &fast);
    pairs.push(pair);
    int32_t stage = 1;
    manager.orderPairsByEnergy(pairs, ordered, stage);
    EXPECT_EQ(fast.getContactStage(), 1);
    EXPECT_EQ(slow.getContactStage(), 2);
    EXPECT_TRUE(fast.isInContact());
    EXPECT_TRUE(slow.isInContact());
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(pairs.count, 0);
    EXPECT_EQ(support::listed(ordered), std::vector<ContactPair*>{pair});
    manager.freePair(pair, 0);
}

TEST(CollisionManagerDetect, LowerBodyWinsATieOfEnergy)
{
    // Energies within 1e-5 of each other count as equal, whichever comes first.
    for (bool lowerFirst : {false, true}) {
        CollisionManager manager;
        WorldTestBody low("low"), high("high");
        moving(low, 1.0, 0.0);
        moving(high, 1.0 + 1e-7, 2.0);
        NodeList<ContactPair*> pairs, ordered;
        ContactPair* pair =
            lowerFirst ? support::makePair(manager, &low, &high) : support::makePair(manager, &high, &low);
        pairs.push(pair);
        int32_t stage = 3;
        manager.orderPairsByEnergy(pairs, ordered, stage);
        EXPECT_EQ(low.getContactStage(), 3) << lowerFirst;
        EXPECT_EQ(high.getContactStage(), 4) << lowerFirst;
        manager.freePair(pair, 0);
    }
}

TEST(CollisionManagerDetect, GroupsGrowFromTheirRootsInEnergyOrder)
{
    CollisionManager manager;
    WorldTestBody a("a"), b("b"), c("c"), d("d"), e("e");
    moving(a, 3.0);  // root of the first group
    moving(b, 1.0);
    moving(c, 0.5);
    moving(d, 2.0);  // root of the second group
    moving(e, 0.0);
    NodeList<ContactPair*> pairs, ordered;
    // Chain c - b - a and the separate pair d - e; pushed, so the list runs
    // de, bc, ab.
    ContactPair* ab = support::makePair(manager, &a, &b);
    ContactPair* bc = support::makePair(manager, &b, &c);
    ContactPair* de = support::makePair(manager, &e, &d);
    pairs.push(ab);
    pairs.push(bc);
    pairs.push(de);
    int32_t stage = 1;
    manager.orderPairsByEnergy(pairs, ordered, stage);
    EXPECT_EQ(a.getContactStage(), 1);
    EXPECT_EQ(b.getContactStage(), 2);
    EXPECT_EQ(c.getContactStage(), 3);
    // The second root starts at the running stage.
    EXPECT_EQ(d.getContactStage(), 3);
    EXPECT_EQ(e.getContactStage(), 4);
    EXPECT_EQ(stage, 4);
    // Pushed as they were reached: ab, bc, de.
    EXPECT_EQ(support::listed(ordered), (std::vector<ContactPair*>{de, bc, ab}));
    for (ContactPair* pair : {ab, bc, de})
        manager.freePair(pair, 0);
}

TEST(CollisionManagerDetect, OrderingRestagesBodiesFromScratch)
{
    CollisionManager manager;
    WorldTestBody a("a"), b("b");
    moving(a, 1.0);
    moving(b, 2.0);
    a.setContactStage(7);
    b.setContactStage(9);
    NodeList<ContactPair*> pairs, ordered;
    ContactPair* pair = support::makePair(manager, &a, &b);
    pairs.push(pair);
    int32_t stage = 2;
    manager.orderPairsByEnergy(pairs, ordered, stage);
    EXPECT_EQ(b.getContactStage(), 2);
    EXPECT_EQ(a.getContactStage(), 3);
    manager.freePair(pair, 0);
}

// What one pair test leaves in the manager, with the bodies named by their
// place in `bodies` (-1: another body or none).
struct PairTestTrace {
    int result = 0;
    int64_t tested = 0;
    int64_t testedOnWorkers = 0;
    int64_t allocations = 0;
    int poolCount = 0;
    int foundCount = 0;
    std::vector<double> numbers;  // of the pool's first record, then of the found pair
    std::vector<int64_t> whole;   // the same records' integers and bodies
};

void traceRecord(const ContactPair& pair, const std::vector<HardBody*>& bodies, PairTestTrace& trace)
{
    auto place = [&](const HardBody* body) {
        for (size_t i = 0; i < bodies.size(); ++i)
            if (bodies[i] == body)
                return int64_t(i);
        return int64_t(-1);
    };
    trace.whole.insert(trace.whole.end(),
                       {place(pair.bodyA), place(pair.bodyB), pair.state, pair.cachedVertexA, pair.cachedVertexB,
                        int64_t(pair.count), pair.constraints.count, pair.constraintCount, pair.constraintContacts,
                        pair.cachedNodeA != nullptr, pair.cachedNodeB != nullptr, pair.pooled});
    trace.numbers.insert(trace.numbers.end(),
                         {pair.cachedDirection.x, pair.cachedDirection.y, pair.cachedDirection.z, pair.energy});
    for (uint32_t i = 0; i < pair.count && i < ContactPair::MaxContacts; ++i)
        trace.numbers.insert(trace.numbers.end(),
                             {pair.localPointA[i].x, pair.localPointA[i].y, pair.localPointA[i].z, pair.normal[i].x,
                              pair.normal[i].y, pair.normal[i].z, pair.depth[i]});
}

// How tracePairTest makes its tests: whole (by testBodyPair on the calling
// thread, by testPooledPair on a worker's), by the steps a test is made of (a
// record from the pool, testPair, the record listed or given back), or all
// in one walk of testNearBodies over the bodies in test order (the calling
// thread only).
enum class PairTestWay { Whole, Parts, Walk };

// Two cubes and the ground; the first cube's test against the second or
// against the ground, by the pool of thread index `index`, made `way`.
// Before it, the first cube is tested the same way against a cube at each
// of `earlier`, and a record found is given back.
// The first `placed` bodies (the first cube, the other body, then the
// earlier cubes) have their world data brought to their poses beforehand,
// the others have theirs marked stale.
PairTestTrace tracePairTest(const MgcVector3& second, bool againstGround, bool bothStatic, PairTestWay way, int index,
                            const std::vector<MgcVector3>& earlier, size_t placed = 0,
                            const MgcMatrix3& secondRotation = support::identity())
{
    threadscene::ThreadControls controls;
    stdThreadsApi::overrideProcessorCount(index + 1);
    DetectScene scene;
    CollisionManager& manager = scene.manager;
    NodeList<ContactPair*>& pool = index == 0 ? manager.pairPool : manager.workerPairPools[index - 1];
    HardBody* a = scene.cube(MgcVector3(0.0, 0.499, 0.0));
    HardBody* b = againstGround ? scene.ground.get() : scene.cube(second, MgcVector3(0.0, 0.0, 0.0), secondRotation);
    if (bothStatic) {
        a->enableStatic();
        b->enableStatic();
        a->enableFirstHit();
    }
    std::vector<HardBody*> bodies = {a, b, scene.ground.get()};
    for (const MgcVector3& place : earlier)
        bodies.push_back(scene.cube(place));
    // The ground's own entry is left as it is; `placed` counts the others.
    constexpr size_t groundEntry = 2;
    size_t counted = 0;
    for (size_t k = 0; k < bodies.size(); ++k) {
        if (k == groundEntry)
            continue;
        HardBody* body = bodies[k];
        if (counted++ < placed) {
            body->updateCollisionData();
            EXPECT_NE(body->flags & HardBody::WorldUpdate, 0u);
        } else {
            body->disableWorldUpdate();
        }
    }
    // The pool's first record still holds a former pair's state.
    ContactPair* former = manager.allocPair(index);
    former->bodyA = b;
    former->bodyB = scene.ground.get();
    former->state = 2;
    former->cachedVertexA = 5;
    former->cachedDirection = MgcVector3(0.25, -1.0, 3.0);
    former->count = 2;
    former->energy = 7.0;
    former->constraintCount = 3;
    manager.freePair(former, index);

    manager.resetPairsTested();
    auto test = [&](HardBody* x, HardBody* y) {
        int result = 0;
        if (way == PairTestWay::Parts) {
            ContactPair* pair = manager.allocPair(index);
            result = manager.testPair(x, y, pair, index);
            if (result != 0) {
                manager.foundPairs.push(pair);
                ++manager.pairCount;
            } else {
                pair->state = 0;
                manager.freePair(pair, index);
            }
        } else if (index == 0) {
            result = manager.testBodyPair(x, y);
        } else if (ContactPair* pair = manager.testPooledPair(x, y, index)) {
            result = pair->state;
            manager.foundPairs.push(pair);
            ++manager.pairCount;
        }
        return result;
    };
    // A found pair's record goes back to the pool as it holds, as the
    // records of a step's contacts do.
    auto giveBackFound = [&] {
        ContactPair* found = manager.foundPairs.sentinel->next->value;
        manager.foundPairs.clear();
        manager.freePair(found, index);
    };
    PairTestTrace trace;
    if (way == PairTestWay::Walk) {
        NodeList<HardBody*> walked;
        walked.push(b);
        for (size_t i = earlier.size(); i-- > 0;)
            walked.push(bodies[3 + i]);
        manager.testNearBodies(
            a, walked.sentinel->next, [](HardBody*) { return true; },
            [&](HardBody* y) {
                if (y == b)
                    trace.result = manager.foundPairs.sentinel->next->value->state;
                else
                    giveBackFound();
            });
    } else {
        for (size_t i = 0; i < earlier.size(); ++i) {
            if (test(a, bodies[3 + i]) != 0)
                giveBackFound();
        }
        trace.result = test(a, b);
    }
    trace.tested = manager.getPairsTested();
    trace.testedOnWorkers = manager.getPairsTestedOnWorkers();
    trace.allocations = manager.getPairAllocations();
    trace.poolCount = pool.count;
    trace.foundCount = manager.foundPairs.count;
    traceRecord(*pool.sentinel->next->value, bodies, trace);
    if (manager.foundPairs.count > 0)
        traceRecord(*manager.foundPairs.sentinel->next->value, bodies, trace);
    for (HardBody* body : bodies) {
        trace.whole.push_back((body->flags & HardBody::WorldUpdate) != 0);
        trace.numbers.insert(trace.numbers.end(), {body->info.worldCentre.x, body->info.worldCentre.y,
                                                   body->info.worldCentre.z, body->dyn.position.y});
    }
    if (manager.foundPairs.count > 0) {
        ContactPair* found = manager.foundPairs.sentinel->next->value;
        manager.foundPairs.clear();
        manager.freePair(found, index);
    }
    manager.collectPairRecords();
    return trace;
}

// testBodyPair (and testPooledPair, on a worker's pool) decides pairs of
// hulls that the bounding tests tell apart without taking a record, and a
// walk of testNearBodies those whose spheres are apart without even that;
// whatever the pair, each leaves the manager as the test's steps do: result,
// tests counted (on the thread index), records allocated, the pool and its
// first record, the pair found and its contacts, the bodies' world data.
TEST(CollisionManagerDetect, PairTestLeavesWhatItsStepsLeave)
{
    struct Case {
        const char* name;
        MgcVector3 second;
        bool againstGround;
        bool bothStatic;
        bool found;
        std::vector<MgcVector3> earlier = {};
        double turnAboutZ = 0.0;  // of the second cube, in radians
    };
    // Cubes tested first: one the bounds tell apart, one touching the first
    // cube (its record comes back to the pool full of contacts).
    const MgcVector3 far(-3.0, 0.499, 0.0);
    const MgcVector3 touching(-1.0, 0.499, 0.0);
    // A cube whose sphere meets the first cube's and whose box does not.
    const MgcVector3 boxesApart(-1.2, 1.699, 0.0);
    const Case cases[] = {
        {"spheres apart", MgcVector3(3.0, 0.499, 0.0), false, false, false},
        {"spheres meet, boxes apart", MgcVector3(1.2, 1.699, 0.0), false, false, false},
        {"boxes meet, the centre line parts", MgcVector3(1.1, 1.599, 0.0), false, false, false, {}, kQuarterPi},
        {"a gap of 1e-3", MgcVector3(1.0 + 1e-3, 0.499, 0.3), false, false, false},
        {"faces touching", MgcVector3(1.0, 0.499, 0.0), false, false, true},
        {"overlapping", MgcVector3(0.9, 0.599, 0.2), false, false, true},
        {"resting on the ground", MgcVector3(), true, false, true},
        {"both static, overlapping", MgcVector3(0.9, 0.499, 0.0), false, true, true},
        {"apart after a pair told apart", MgcVector3(3.0, 0.499, 0.0), false, false, false, {far}},
        {"apart after two told apart", MgcVector3(1.2, 1.699, 0.0), false, false, false, {far, far}},
        {"apart after a found pair", MgcVector3(3.0, 0.499, 0.0), false, false, false, {far, touching}},
        {"apart after found and told apart pairs",
         MgcVector3(1.2, 1.699, 0.0),
         false,
         false,
         false,
         {far, touching, far}},
        {"a gap after a pair told apart", MgcVector3(1.0 + 1e-3, 0.499, 0.3), false, false, false, {far}},
        {"overlapping after a pair told apart", MgcVector3(0.9, 0.599, 0.2), false, false, true, {far}},
        {"the centre line parts after a pair told apart",
         MgcVector3(1.1, 1.599, 0.0),
         false,
         false,
         false,
         {far},
         kQuarterPi},
        {"on the ground after a pair told apart", MgcVector3(), true, false, true, {far, far}},
        {"apart after a pair the boxes part", MgcVector3(3.0, 0.499, 0.0), false, false, false, {boxesApart}},
        {"a gap after pairs the boxes part",
         MgcVector3(1.0 + 1e-3, 0.499, 0.3),
         false,
         false,
         false,
         {far, boxesApart, boxesApart}},
        {"overlapping after a pair the boxes part", MgcVector3(0.9, 0.599, 0.2), false, false, true, {far, boxesApart}},
        {"on the ground after a pair the boxes part", MgcVector3(), true, false, true, {boxesApart, far}},
    };
    // The calling thread's pool, and a worker's (as the threaded detection
    // tests on the workers); bodies whose world data are stale, current for
    // one body of the pair, for both, and for every body.
    for (int index : {0, 2})
        for (size_t placed : {size_t(0), size_t(1), size_t(2), size_t(6)})
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.name << ", thread index " << index << ", " << placed << " placed");
                MgcMatrix3 turn;
                turn.FromAxisAngle(MgcVector3(0.0, 0.0, 1.0), c.turnAboutZ);
                const PairTestTrace whole = tracePairTest(c.second, c.againstGround, c.bothStatic, PairTestWay::Whole,
                                                          index, c.earlier, placed, turn);
                const PairTestTrace parts = tracePairTest(c.second, c.againstGround, c.bothStatic, PairTestWay::Parts,
                                                          index, c.earlier, placed, turn);
                const int64_t tests = int64_t(c.earlier.size()) + 1;
                EXPECT_EQ(whole.result != 0, c.found);
                EXPECT_EQ(whole.tested, tests);
                EXPECT_EQ(whole.testedOnWorkers, index == 0 ? 0 : tests);
                auto expectSame = [&whole](const PairTestTrace& other) {
                    EXPECT_EQ(whole.result, other.result);
                    EXPECT_EQ(whole.tested, other.tested);
                    EXPECT_EQ(whole.testedOnWorkers, other.testedOnWorkers);
                    EXPECT_EQ(whole.allocations, other.allocations);
                    EXPECT_EQ(whole.poolCount, other.poolCount);
                    EXPECT_EQ(whole.foundCount, other.foundCount);
                    EXPECT_EQ(whole.whole, other.whole);
                    ASSERT_EQ(whole.numbers.size(), other.numbers.size());
                    for (size_t i = 0; i < whole.numbers.size(); ++i)
                        EXPECT_EQ(std::bit_cast<uint64_t>(whole.numbers[i]), std::bit_cast<uint64_t>(other.numbers[i]))
                            << "number " << i;
                };
                {
                    SCOPED_TRACE("by parts");
                    expectSame(parts);
                }
                if (index == 0) {
                    SCOPED_TRACE("in a walk");
                    expectSame(tracePairTest(c.second, c.againstGround, c.bothStatic, PairTestWay::Walk, index,
                                             c.earlier, placed, turn));
                }
            }
}

// --- whole detections ----------------------------------------------------------------------

TEST(CollisionManagerDetect, BoxOnGroundIsOnePairAtStageOne)
{
    for (bool coupling : {false, true}) {
        DetectScene scene;
        scene.manager.constraintCoupling = coupling;
        HardBody* box = scene.cube(MgcVector3(0.0, 0.499, 0.0));
        EXPECT_TRUE(scene.detect()) << coupling;
        ASSERT_EQ(scene.manager.contactPairs.count, 1) << coupling;
        const ContactPair* pair = scene.manager.contactPairs.sentinel->next->value;
        EXPECT_EQ(pair->bodyA, box);
        EXPECT_EQ(pair->bodyB, scene.ground.get());
        EXPECT_GE(pair->count, 3u);
        EXPECT_EQ(box->getContactStage(), 1);
        EXPECT_EQ(scene.ground->getContactStage(), 0);
        EXPECT_TRUE(box->isInContact());
        EXPECT_EQ(scene.manager.pairCount, 1);
        EXPECT_EQ(scene.manager.foundPairs.count, 0);
        EXPECT_EQ(scene.manager.newPairs.count, 0);
        EXPECT_EQ(scene.manager.usedConstraints.count, 0);
        if (coupling) {
            EXPECT_EQ(pair->stamp, 0);
        }
    }
}

TEST(CollisionManagerDetect, StackIsStagedFromTheGroundUpAndListedGroundFirst)
{
    for (bool coupling : {false, true}) {
        DetectScene scene;
        scene.manager.constraintCoupling = coupling;
        HardBody* top = scene.cube(MgcVector3(0.0, 2.497, 0.0));
        HardBody* bottom = scene.cube(MgcVector3(0.0, 0.499, 0.0));
        HardBody* middle = scene.cube(MgcVector3(0.0, 1.498, 0.0));
        EXPECT_TRUE(scene.detect());
        EXPECT_EQ(bottom->getContactStage(), 1) << coupling;
        EXPECT_EQ(middle->getContactStage(), 2) << coupling;
        EXPECT_EQ(top->getContactStage(), 3) << coupling;
        const auto pairs = scene.contactBodies();
        ASSERT_EQ(pairs.size(), 3u) << coupling;
        EXPECT_EQ(pairs[0], std::make_pair(bottom, static_cast<HardBody*>(scene.ground.get())));
        EXPECT_EQ(pairs[1], std::make_pair(bottom, middle));
        EXPECT_EQ(pairs[2], std::make_pair(middle, top));
    }
}

TEST(CollisionManagerDetect, BoxesMeetingInMidAirAreOrderedByEnergy)
{
    DetectScene scene;
    scene.manager.constraintCoupling = true;
    HardBody* slow = scene.cube(MgcVector3(0.0, 5.0, 0.0), MgcVector3(0.5, 0.0, 0.0));
    HardBody* fast = scene.cube(MgcVector3(0.999, 5.0, 0.0), MgcVector3(-2.0, 0.0, 0.0));
    EXPECT_TRUE(scene.detect());
    ASSERT_EQ(scene.manager.contactPairs.count, 1);
    EXPECT_EQ(fast->getContactStage(), 1);
    EXPECT_EQ(slow->getContactStage(), 2);
}

// What a detection leaves that the corrections of its queued pairs write:
// every cube's pose, and each pair in contact's bodies, depths and weights.
struct CorrectedScene {
    std::vector<double> numbers;
    std::vector<size_t> bodies;  // places among the cubes (the ground: their count)
    int64_t writtenAhead = 0;
    int64_t redone = 0;
};

// With workers, the corrections of the queued pairs are worked out on them
// before the loop that makes them in order, and written only where nothing
// has moved their bodies since: the detection leaves every bit the serial
// one leaves, whether the queued pairs share only the ground (cubes sunk
// into it) or also a moving body (cubes sunk into two cubes below, which
// the first of their two corrections moves).
TEST(CollisionManagerDetect, CorrectionsWorkedOutOnWorkersLeaveWhatTheLoopLeaves)
{
    struct Layout {
        const char* name;
        int bottoms;
        bool bridges;
    };
    const Layout layouts[] = {{"sunk cubes", 12, false}, {"bridging cubes", 10, true}};
    for (const Layout& layout : layouts) {
        auto detect = [&](int threads) {
            threadscene::ThreadControls controls;
            stdThreadsApi::overrideProcessorCount(8);
            DetectScene scene;
            scene.manager.constraintCoupling = true;
            for (int i = 0; i < layout.bottoms; ++i) {
                const double x = 1.05 * i;
                scene.cube(MgcVector3(x, 0.49 - 0.001 * i, 0.0));
                if (layout.bridges && i + 1 < layout.bottoms)
                    scene.cube(MgcVector3(x + 0.525, 1.48 + 0.0005 * i, 0.0));
            }
            EXPECT_TRUE(scene.detectThreaded(threads)) << layout.name;
            CorrectedScene out;
            for (const auto& cube : scene.cubes) {
                const RBDynamics& dyn = cube->getDyn();
                out.numbers.insert(out.numbers.end(), {dyn.position.x, dyn.position.y, dyn.position.z});
                out.numbers.insert(out.numbers.end(), {dyn.orientation.W(), dyn.orientation.X(), dyn.orientation.Y(),
                                                       dyn.orientation.Z()});
            }
            scene.recordContactPairs(out.bodies, out.numbers);
            out.writtenAhead = scene.manager.correctionsWrittenAhead;
            out.redone = scene.manager.correctionsRedone;
            return out;
        };
        const CorrectedScene serial = detect(1);
        const CorrectedScene shared = detect(8);
        EXPECT_EQ(serial.writtenAhead, 0) << layout.name;
        EXPECT_EQ(serial.redone, 0) << layout.name;
        EXPECT_GE(shared.writtenAhead, layout.bottoms) << layout.name;
        if (layout.bridges) {
            EXPECT_GT(shared.redone, 0) << layout.name;
        } else {
            EXPECT_EQ(shared.redone, 0) << layout.name;
        }
        EXPECT_EQ(shared.bodies, serial.bodies) << layout.name;
        ASSERT_EQ(shared.numbers.size(), serial.numbers.size()) << layout.name;
        for (size_t i = 0; i < serial.numbers.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(shared.numbers[i]), std::bit_cast<uint64_t>(serial.numbers[i]))
                << layout.name << " number " << i;
    }
}

// With workers, the detection leaves the constraint records of its queued
// pairs that the serial one leaves (each record's body, contacts and every
// number, in the order of the record lists, and which pairs hold which),
// and every cube's flags and stage. The bridging cubes each touch two cubes
// below, so that two records of one body are merged. A second detection of
// the same scene finds the records of the first one free, so that its
// records are built while the workers work out the corrections; when the
// bridging cubes come only after the first detection, the second one
// needs more records than the first one made, and only its first records
// are built beside the workers, the others after them.
TEST(CollisionManagerDetect, ThreadedDetectionLeavesTheSerialConstraintRecords)
{
    struct Records {
        std::vector<double> numbers;
        std::vector<int64_t> facts;  // places, counts, flags and stages
    };
    struct Case {
        bool bridges;
        int detections;
        bool bridgesLater;
    };
    const Case cases[] = {{false, 1, false}, {true, 1, false}, {false, 2, false}, {true, 2, false}, {true, 2, true}};
    for (const Case& c : cases) {
        const bool bridges = c.bridges;
        const int detections = c.detections;
        auto detect = [&](int threads) {
            threadscene::ThreadControls controls;
            stdThreadsApi::overrideProcessorCount(8);
            DetectScene scene;
            scene.manager.constraintCoupling = true;
            auto bridge = [&](int i) { scene.cube(MgcVector3(1.05 * i + 0.525, 1.48 + 0.0005 * i, 0.0)); };
            for (int i = 0; i < 10; ++i) {
                scene.cube(MgcVector3(1.05 * i, 0.49 - 0.001 * i, 0.0));
                if (bridges && !c.bridgesLater && i + 1 < 10)
                    bridge(i);
            }
            for (int d = 0; d < detections; ++d) {
                EXPECT_TRUE(scene.detectThreaded(threads));
                for (int i = 0; bridges && c.bridgesLater && d == 0 && i + 1 < 10; ++i)
                    bridge(i);
            }
            auto place = [&](const HardBody* body) -> int64_t {
                for (size_t k = 0; k < scene.cubes.size(); ++k) {
                    if (scene.cubes[k].get() == body)
                        return int64_t(k);
                }
                return body == scene.ground.get() ? -1 : -2;
            };
            Records out;
            std::vector<const ContactConstraint*> order;
            for (const NodeList<ContactConstraint*>* list :
                 {&scene.manager.usedConstraints, &scene.manager.freeConstraints}) {
                out.facts.push_back(list->count);
                for (auto* node = list->sentinel->next; node; node = node->next) {
                    const ContactConstraint* record = node->value;
                    order.push_back(record);
                    out.facts.insert(out.facts.end(), {place(record->body), int64_t(record->count)});
                    for (uint32_t k = 0; k < record->count && k < ContactConstraint::MaxContacts; ++k) {
                        out.facts.push_back(place(record->supports[k]));
                        for (const MgcVector3& v : {record->worldPoints[k], record->normals[k],
                                                    record->supportLocalPoints[k], record->ownLocalPoints[k]})
                            out.numbers.insert(out.numbers.end(), {v.x, v.y, v.z});
                    }
                }
            }
            for (auto* node = scene.manager.contactPairs.sentinel->next; node; node = node->next) {
                out.facts.push_back(node->value->constraintCount);
                for (auto* c = node->value->constraints.sentinel->next; c; c = c->next)
                    out.facts.push_back(std::find(order.begin(), order.end(), c->value) - order.begin());
            }
            for (const auto& cube : scene.cubes)
                out.facts.insert(out.facts.end(), {int64_t(cube->getFlags()), cube->getContactStage()});
            return out;
        };
        const Records serial = detect(1);
        for (int threads : {2, 8}) {
            SCOPED_TRACE(testing::Message() << (bridges ? "bridging cubes" : "sunk cubes") << ", " << detections
                                            << " detections, " << threads << " threads"
                                            << (c.bridgesLater ? ", bridges after the first" : ""));
            const Records shared = detect(threads);
            EXPECT_EQ(shared.facts, serial.facts);
            ASSERT_EQ(shared.numbers.size(), serial.numbers.size());
            for (size_t i = 0; i < serial.numbers.size(); ++i)
                EXPECT_EQ(std::bit_cast<uint64_t>(shared.numbers[i]), std::bit_cast<uint64_t>(serial.numbers[i]))
                    << "number " << i;
        }
        EXPECT_GT(serial.numbers.size(), 0u);
    }
}

// The lowest bit of the value's representation flipped.
void flipLowBit(double& v)
{
    v = std::bit_cast<double>(std::bit_cast<uint64_t>(v) ^ uint64_t(1));
}

// A correction worked out ahead is written only while both its bodies hold
// every bit it read: a change of one bit of any field read, on either body,
// makes its readings fail (the sign of a zero and a NaN's payload too); a
// flag it does not read, or the same bits written again, leave them holding.
TEST(CollisionManagerDetect, ReadingsOfACorrectionAheadHoldOnlyWhileEveryReadBitStays)
{
    using Change = void (*)(HardBody&);
    struct Case {
        const char* name;
        Change before;  // on the body before its reading (may be null)
        Change change;  // on the body after its reading (may be null)
        bool holds;
    };
    const Case cases[] = {
        {"unchanged", nullptr, nullptr, true},
        {"same position written again", nullptr, [](HardBody& b) { b.dyn.position = MgcVector3(b.dyn.position); },
         true},
        {"flag not read", nullptr, [](HardBody& b) { b.flags ^= HardBody::InContact; }, true},
        {"one bit of position", nullptr, [](HardBody& b) { flipLowBit(b.dyn.position.y); }, false},
        {"one bit of rotation", nullptr, [](HardBody& b) { flipLowBit(b.dyn.rotation(0, 1)); }, false},
        {"one bit of invWorldInertia", nullptr, [](HardBody& b) { flipLowBit(b.dyn.invWorldInertia(2, 2)); }, false},
        {"one bit of invMass", nullptr, [](HardBody& b) { flipLowBit(b.dyn.invMass); }, false},
        {"contactStage", nullptr, [](HardBody& b) { ++b.contactStage; }, false},
        {"Static bit", nullptr, [](HardBody& b) { b.flags ^= HardBody::Static; }, false},
        {"Active bit", nullptr, [](HardBody& b) { b.flags ^= HardBody::Active; }, false},
        {"+0.0 to -0.0", [](HardBody& b) { b.dyn.position.z = 0.0; }, [](HardBody& b) { b.dyn.position.z = -0.0; },
         false},
        {"NaN payload", [](HardBody& b) { b.dyn.invMass = std::bit_cast<double>(uint64_t(0x7ff8000000000001)); },
         [](HardBody& b) { b.dyn.invMass = std::bit_cast<double>(uint64_t(0x7ff8000000000002)); }, false},
    };
    for (const Case& c : cases) {
        for (int side = 0; side < 2; ++side) {
            DetectScene scene;
            HardBody* bodies[2] = {scene.cube(MgcVector3(0.0, 0.5, 0.0)), scene.cube(MgcVector3(0.0, 1.5, 0.0))};
            HardBody& changed = *bodies[side];
            if (c.before)
                c.before(changed);
            ContactPair pair;
            pair.bodyA = bodies[0];
            pair.bodyB = bodies[1];
            CollisionManager::CorrectionAhead worked;
            worked.pair = &pair;
            CollisionManager::takeReadings(worked);
            EXPECT_TRUE(CollisionManager::readingsHold(worked)) << c.name << " side " << side;
            if (c.change)
                c.change(changed);
            EXPECT_EQ(CollisionManager::readingsHold(worked), c.holds) << c.name << " side " << side;
        }
    }
}

TEST(CollisionManagerDetect, NothingTouchingFindsNothing)
{
    DetectScene scene;
    scene.cube(MgcVector3(0.0, 3.0, 0.0));
    scene.cube(MgcVector3(3.0, 3.0, 0.0));
    EXPECT_FALSE(scene.detect());
    EXPECT_EQ(scene.manager.contactPairs.count, 0);
    EXPECT_EQ(scene.manager.pairCount, 0);
}

TEST(CollisionManagerDetect, CountsEveryCandidatePairTestedNotOnlyThoseKept)
{
    // n cubes in the air apart from each other and one on the ground.
    // Testing every pair: each active cube meets the ground (n + 1 tests),
    // the n in the air then meet each other (n (n - 1) / 2 tests); the cube
    // on the ground, reached in the first pass, meets the n (n tests). The
    // broad phase leaves out the pairs of cubes far apart (once there are
    // more than it walks whole), but not the ground, which is wider than its
    // grid. Only the ground pair is kept either way.
    const int64_t n = 2 * BroadPhase::ShortList;
    const struct {
        bool allPairs;
        int64_t tested;
    } cases[] = {{true, n + 1 + n * (n - 1) / 2 + n}, {false, n + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allPairs ? "every pair" : "broad phase");
        DetectScene scene;
        scene.manager.allPairsSearch = c.allPairs;
        scene.cube(MgcVector3(0.0, 0.499, 0.0));
        for (int64_t i = 0; i < n; ++i)
            scene.cube(MgcVector3(5.0 * double(i % 8) - 17.5, 3.0, 5.0 * double(i / 8) + 0.5));
        EXPECT_TRUE(scene.detect());
        EXPECT_EQ(scene.manager.contactPairs.count, 1);
        EXPECT_EQ(scene.manager.getPairsTested(), c.tested);
        // The next detection counts afresh, as does the next collision pass.
        EXPECT_TRUE(scene.detect());
        EXPECT_EQ(scene.manager.getPairsTested(), c.tested);
        scene.manager.pairCount = scene.manager.contactPairs.count;
        scene.manager.releasePairs();
        EXPECT_EQ(scene.manager.getPairsTested(), 0);
    }
}

TEST(CollisionManagerDetect, RestingBodyTouchedByAnActiveOneIsWoken)
{
    DetectScene scene;
    HardBody* sleeper = scene.sleepingCube(MgcVector3(0.0, 0.5, 0.0));
    HardBody* falling = scene.cube(MgcVector3(0.0, 1.499, 0.0), MgcVector3(0.0, -1.0, 0.0));
    EXPECT_TRUE(scene.detect());
    EXPECT_TRUE(sleeper->isActive());
    // The woken sleeper rests on the ground as a moving cube would, one
    // stage above it, and the falling cube one stage above the sleeper.
    EXPECT_EQ(sleeper->getContactStage(), 1);
    EXPECT_EQ(falling->getContactStage(), 2);
    // The falling cube's pair wakes the sleeper, and the sleeper's pair
    // with the ground it rests on is tested in the same detection, the
    // sleeper carrying its contacts: two pairs.
    ASSERT_EQ(scene.manager.contactPairs.count, 2);
    const ContactPair* struck = nullptr;
    const ContactPair* resting = nullptr;
    for (auto* node = scene.manager.contactPairs.sentinel->next; node; node = node->next) {
        if (node->value->bodyB == sleeper)
            struck = node->value;
        if (node->value->bodyA == sleeper)
            resting = node->value;
    }
    ASSERT_NE(struck, nullptr);
    EXPECT_EQ(struck->bodyA, falling);
    ASSERT_NE(resting, nullptr);
    EXPECT_TRUE(resting->bodyB->isStatic());
    scene.manager.pairCount = 2;
    scene.manager.releasePairs();
}

TEST(CollisionManagerDetect, StrikeOnAWokenSleeperCarriesTheSleepersGroundContacts)
{
    // With constraint coupling on, the sleeper's pair with the ground is
    // corrected ahead of the falling cube's pair and builds the sleeper's
    // record, which the falling cube's pair carries into the impact pass,
    // as it would if the sleeper had been awake on the ground.
    DetectScene scene;
    scene.manager.constraintCoupling = true;
    HardBody* sleeper = scene.sleepingCube(MgcVector3(0.0, 0.5, 0.0));
    HardBody* falling = scene.cube(MgcVector3(0.0, 1.499, 0.0), MgcVector3(0.0, -1.0, 0.0));
    EXPECT_TRUE(scene.detect());
    EXPECT_EQ(sleeper->getContactStage(), 1);
    EXPECT_EQ(falling->getContactStage(), 2);
    ASSERT_EQ(scene.manager.contactPairs.count, 2);
    // The ground pair comes first, as the pair of a lower stage does.
    const ContactPair* resting = scene.manager.contactPairs.sentinel->next->value;
    const ContactPair* struck = scene.manager.contactPairs.sentinel->next->next->value;
    EXPECT_EQ(resting->bodyA, sleeper);
    EXPECT_TRUE(resting->bodyB->isStatic());
    EXPECT_EQ(resting->constraintCount, 0);
    EXPECT_EQ(struck->bodyA, falling);
    EXPECT_EQ(struck->bodyB, sleeper);
    ASSERT_EQ(struck->constraintCount, 1);
    const ContactConstraint* record = struck->constraints.sentinel->next->value;
    EXPECT_EQ(record->body, sleeper);
    EXPECT_EQ(record->count, resting->count);
    scene.manager.pairCount = 2;
    scene.manager.releasePairs();
}

// Resting bodies (static and sleeping) are tested against each other only
// when one of them has moved: a static cube the host has moved into a
// sleeper is tested against it and the pair is found; when nothing has
// moved, no resting pair is tested at all. Every case through the serial
// detection and the threaded one, the world data of the resting bodies
// brought to their poses or not.
TEST(CollisionManagerDetect, RestingBodiesAreTestedAgainstEachOtherOnlyOnceOneHasMoved)
{
    struct Case {
        const char* name;
        bool moved;
        int threads;
        bool worldDataCurrent;
    };
    const Case cases[] = {{"still, serial", false, 1, false},      {"still, threaded", false, 4, false},
                          {"still, current data", false, 1, true}, {"moved, serial", true, 1, false},
                          {"moved, threaded", true, 4, false},     {"moved, current data", true, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threadscene::ThreadControls controls;
        stdThreadsApi::overrideProcessorCount(8);
        DetectScene scene;
        // A static cube beside the sleeper, moved (or not) into it since its
        // last saved state.
        const MgcVector3 apart(1.2, 0.5, 0.0);
        const MgcVector3 into(0.999, 0.5, 0.0);
        HullBody* fixed = scene.savedStaticCube(apart);
        if (c.moved)
            fixed->setPosition(into);
        HardBody* sleeper = scene.sleepingCube(MgcVector3(0.0, 0.5, 0.0));
        if (c.worldDataCurrent) {
            for (HardBody* body : {static_cast<HardBody*>(fixed), sleeper, static_cast<HardBody*>(scene.ground.get())})
                body->updateCollisionData();
        }
        scene.manager.pairCount = 0;
        scene.manager.releasePairs();
        const bool found = c.threads == 1 ? scene.detect() : scene.detectThreaded(c.threads);
        EXPECT_EQ(found, c.moved);
        if (c.moved) {
            ASSERT_EQ(scene.manager.contactPairs.count, 1);
            const ContactPair* pair = scene.manager.contactPairs.sentinel->next->value;
            EXPECT_TRUE((pair->bodyA == fixed && pair->bodyB == sleeper) ||
                        (pair->bodyA == sleeper && pair->bodyB == fixed));
            EXPECT_GE(scene.manager.getPairsTested(), 1);
        } else {
            EXPECT_EQ(scene.manager.contactPairs.count, 0);
            EXPECT_EQ(scene.manager.getPairsTested(), 0);
        }
        scene.manager.pairCount = scene.manager.contactPairs.count;
        scene.manager.releasePairs();
    }
}

TEST(CollisionManagerDetect, FractureBodyTouchingTheGroundIsReachedAsAWhole)
{
    // A column of two fragments whose lower one sinks into the ground.
    FractureTestBlock column(1, 2, 1, MgcVector3(-0.5, -0.001, -0.5));
    DetectScene scene;
    scene.manager.constraintCoupling = true;
    scene.dynamicBodies.push(&column.body);
    HardBody* lower = column.cubes[0].get();
    HardBody* upper = column.cubes[1].get();
    EXPECT_TRUE(scene.detect());
    // The upper fragment joins the front with the lower one's stage and is
    // never tested against its own fracture body's fragments.
    EXPECT_EQ(lower->getContactStage(), 1);
    EXPECT_EQ(upper->getContactStage(), 1);
    EXPECT_EQ(column.body.getContactStage(), -1);
    const auto pairs = scene.contactBodies();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0], std::make_pair(lower, static_cast<HardBody*>(scene.ground.get())));
}

TEST(CollisionManagerDetect, CrackerPairsNeedACrackerAndNeverTakePlainStaticBodies)
{
    DetectScene scene;
    HardBody* box = scene.cube(MgcVector3(0.0, 3.0, 0.0));
    std::unique_ptr<ZYKmesh> mesh(support::placedCube(MgcVector3(0.0, 0.0, 0.0), support::identity()));
    std::unique_ptr<ZykCrackerBody> cracker(createCrackerBody(mesh.get()));
    ASSERT_NE(cracker, nullptr);
    cracker->setMass(1.0f);
    cracker->init(MgcVector3(0.0, 0.0, 0.0), support::identity(), MgcVector3(1.0, 1.0, 1.0));
    CollisionManager::BodyList crackers;

    // Without crackers nothing is searched and nothing cleared.
    EXPECT_EQ(scene.manager.detectCrackerContacts(crackers, scene.dynamicBodies, scene.staticBodies), 0);

    // The cracker sits in the ground, far from the box.
    crackers.push(cracker.get());
    EXPECT_EQ(scene.manager.detectCrackerContacts(crackers, scene.dynamicBodies, scene.staticBodies), 0);
    EXPECT_EQ(scene.manager.crackerPairs.count, 0);

    // Moved into the box: one pair, the struck body first.
    cracker->setPosition(MgcVector3(0.0, 2.6, 0.0));
    cracker->updateCollisionData();
    EXPECT_EQ(scene.manager.detectCrackerContacts(crackers, scene.dynamicBodies, scene.staticBodies), 1);
    ASSERT_EQ(scene.manager.crackerPairs.count, 1);
    EXPECT_EQ(scene.manager.crackerPairs.sentinel->next->value->bodyA, box);
    EXPECT_EQ(scene.manager.crackerPairs.sentinel->next->value->bodyB, cracker.get());
    scene.manager.releasePairs();
    EXPECT_EQ(scene.manager.crackerPairs.count, 0);
}

}  // namespace

// The plain detection: an active body against the bodies of a second list
// that have moved. A hit bounces the pair at its first contact on the state
// copies of thread index 0 (restitution 1), corrects the overlap and lists
// the pair in contactPairs; a body that has not moved is never tested.
TEST(CollisionManagerDetect, SimpleDetectionBouncesActiveBodiesOffMovedOnes)
{
    struct Case {
        const char* name;
        bool lowerMoved;
        bool upperActive;
        bool hit;
    };
    const Case cases[] = {{"both moving", true, true, true},
                          {"lower one still", false, true, false},
                          {"upper one asleep", true, false, false}};
    for (const Case& c : cases) {
        DetectScene scene;
        HardBody* upper = scene.cube(MgcVector3(0.0, 1.49, 0.0), MgcVector3(0.0, -1.0, 0.0));
        HardBody* lower = scene.cube(MgcVector3(0.0, 0.5, 0.0));
        if (c.lowerMoved) {
            lower->setPosition(MgcVector3(0.01, 0.5, 0.0));
            lower->updateCollisionData();
        }
        if (!c.upperActive)
            upper->deActivate();
        auto* upperCopies = dynamic_cast<PrivateHardBody*>(upper);
        auto* lowerCopies = dynamic_cast<PrivateHardBody*>(lower);
        ASSERT_NE(upperCopies, nullptr);
        ASSERT_NE(lowerCopies, nullptr);
        upperCopies->threadDyn[0] = upper->getDyn();
        lowerCopies->threadDyn[0] = lower->getDyn();
        CollisionManager::BodyList active, moving;
        active.push(upper);
        moving.push(lower);
        moving.push(scene.ground.get());  // static: never moves, never tested

        EXPECT_EQ(scene.manager.detectCollisionsSimple(active, moving), c.hit) << c.name;
        EXPECT_EQ(scene.manager.foundPairs.count, 0) << c.name;
        if (!c.hit) {
            EXPECT_EQ(scene.manager.contactPairs.count, 0) << c.name;
            EXPECT_EQ(upperCopies->threadDyn[0].velocity.y, -1.0) << c.name;
            continue;
        }
        const auto pairs = scene.contactBodies();
        ASSERT_EQ(pairs.size(), 1u) << c.name;
        EXPECT_EQ(pairs[0], std::make_pair(upper, lower)) << c.name;
        // The copies bounced apart with momentum kept; the live motion did not change.
        EXPECT_GT(upperCopies->threadDyn[0].velocity.y, -1.0) << c.name;
        EXPECT_LT(lowerCopies->threadDyn[0].velocity.y, 0.0) << c.name;
        EXPECT_NEAR(upperCopies->threadDyn[0].velocity.y + lowerCopies->threadDyn[0].velocity.y, -1.0, 1e-12);
        EXPECT_EQ(upper->getDyn().velocity.y, -1.0) << c.name;
        // The 1 cm overlap was corrected.
        EXPECT_GE(upper->getDyn().position.y - lower->getDyn().position.y, 1.0 - 1e-6) << c.name;
    }
}
