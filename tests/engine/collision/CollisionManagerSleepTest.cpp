/*
 * Checks how CollisionManager decides that a body is at rest, and how it then stops, puts to sleep
 * or wakes the bodies of its contact pairs. The scenes are made by hand: one helper gives a body
 * its earlier and current speeds, another lists a contact pair in the manager, so no collision
 * detection or world step runs. The first tests call isResting directly and pin down its counting;
 * the later ones run updateDeactivation over the listed pairs. The rest count lives in the body
 * and carries over from call to call, so a test's result depends on how many passes came before.
 */
#include <gtest/gtest.h>

#include "engine/collision/CollisionManager.h"
#include "support/WorldTestBody.h"

namespace {

using Mgc::MgcVector3;

// A body moving with the given speeds now and at the start of the world's
// step.
void setSpeeds(WorldTestBody& body, const MgcVector3& lastV, const MgcVector3& lastW, const MgcVector3& v,
               const MgcVector3& w)
{
    // The earlier speeds must be set and saved before the current ones. Saving after the second
    // pair of setters would make both states equal, and a test of growing speed would see no
    // growth.
    body.setVelocity(lastV);
    body.setAngularVelocity(lastW);
    body.saveDynamics();
    body.setVelocity(v);
    body.setAngularVelocity(w);
}

// A pair in contact with `contacts` contacts, listed in contactPairs (the
// manager gives it back to its pool when destroyed).
ContactPair* listPairWithoutPoints(CollisionManager& manager, HardBody* a, HardBody* b, uint32_t contacts)
{
    // Room for 0 points is requested while count is set by hand below, so the pair only suits code
    // that reads the number of contacts and not the points themselves.
    ContactPair* pair = manager.allocPair(0);
    pair->bodyA = a;
    pair->bodyB = b;
    pair->count = contacts;
    pair->state = 2;
    manager.contactPairs.push(pair);
    return pair;
}

const MgcVector3 still(0.0, 0.0, 0.0);

// The count rises by one with each calm test and the answer turns true once it reaches 5. It does
// not stop there: the sixth call still answers true and leaves 6.
TEST(CollisionManagerSleep, BodyCountsAsRestingFromItsFifthCalmTest)
{
    CollisionManager manager;
    WorldTestBody body;
    const MgcVector3 slow(0.1, 0.0, 0.0);
    setSpeeds(body, slow, still, slow, still);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(manager.isResting(&body, 1.0f)) << i;
        EXPECT_EQ(body.getsleepCount(), i);
    }
    EXPECT_TRUE(manager.isResting(&body, 1.0f));
    EXPECT_TRUE(manager.isResting(&body, 1.0f));
    EXPECT_EQ(body.getsleepCount(), 6);
}

// One call of isResting: lastV and lastW are the speeds at the start of the step, v and w the
// current ones, and countBefore is the rest count the body begins with.
struct RestCase {
    const char* what;
    MgcVector3 lastV, lastW, v, w;
    float threshold;
    int32_t countBefore;
    bool expected;
    int32_t countAfter;
};

TEST(CollisionManagerSleep, RestTestTable)
{
    const MgcVector3 x(1.0, 0.0, 0.0);
    // The rows cover three outcomes. A calm test adds one (4 becomes 5 and rests), a speed or spin
    // equal to the threshold sets the count to 0, and speed that grew during the step leaves it
    // alone. Growth from 0 to 0.01 keeps 3, while growth from 0 to 0.003 is tolerated and gives 4.
    const RestCase cases[] = {
        {"calm below threshold counts", x * 0.5, still, x * 0.5, still, 1.0f, 0, false, 1},
        {"fifth calm test rests", x * 0.5, still, x * 0.5, still, 1.0f, 4, true, 5},
        {"speed at the threshold resets", x, still, x, still, 1.0f, 3, false, 0},
        {"spin at the threshold resets", still, x, still, x, 1.0f, 3, false, 0},
        {"larger threshold lets it rest", x * 2.0, still, x * 2.0, still, 10.0f, 4, true, 5},
        {"grown speed keeps the count", still, still, x * 0.01, still, 1.0f, 3, false, 3},
        {"grown spin keeps the count", still, still, still, x * 0.01, 1.0f, 3, false, 3},
        {"growth just below tolerance counts", still, still, x * 0.003, still, 1.0f, 3, false, 4},
        {"slowing down counts", x * 0.9, still, x * 0.5, still, 1.0f, 2, false, 3},
    };
    for (const RestCase& c : cases) {
        CollisionManager manager;
        WorldTestBody body;
        setSpeeds(body, c.lastV, c.lastW, c.v, c.w);
        // Written directly, so that a row can start at 4 without four calm tests first.
        body.sleepCount = c.countBefore;
        EXPECT_EQ(manager.isResting(&body, c.threshold), c.expected) << c.what;
        EXPECT_EQ(body.getsleepCount(), c.countAfter) << c.what;
    }
}

TEST(CollisionManagerSleep, BodyRestingOnStaticBodyIsStoppedAndPutToSleep)
{
    CollisionManager manager;
    WorldTestBody box("box"), ground("ground");
    ground.enableStatic();
    // Slow enough to count as calm, yet not zero in speed or spin, so the checks for zero below
    // show that falling asleep really stops the body.
    const MgcVector3 creep(0.01, 0.0, 0.0);
    setSpeeds(box, creep, creep, creep, creep);
    listPairWithoutPoints(manager, &box, &ground, 4);
    for (int i = 1; i <= 4; ++i) {
        manager.updateDeactivation();
        EXPECT_TRUE(box.isActive()) << i;
    }
    // The fifth pass brings the count to 5. Only the box is put to sleep; the static ground stays
    // active.
    manager.updateDeactivation();
    EXPECT_FALSE(box.isActive());
    EXPECT_EQ(box.getDyn().velocity, still);
    EXPECT_EQ(box.getDyn().angularVelocity, still);
    EXPECT_TRUE(ground.isActive());
}

TEST(CollisionManagerSleep, PairsWithFewerThanThreeContactsChangeNothing)
{
    for (uint32_t contacts : {0u, 1u, 2u}) {
        CollisionManager manager;
        WorldTestBody box("box"), ground("ground"), mover("mover"), sleeper("sleeper");
        ground.enableStatic();
        sleeper.deActivate();
        const MgcVector3 fast(3.0, 0.0, 0.0);
        setSpeeds(mover, fast, still, fast, still);
        listPairWithoutPoints(manager, &box, &ground, contacts);
        listPairWithoutPoints(manager, &mover, &sleeper, contacts);
        // Already past five, so the box would sleep in the first pass if its pair were considered.
        // The unchanged 10 afterwards shows that the rest test is not even run for it.
        box.sleepCount = 10;
        for (int i = 0; i < 10; ++i)
            manager.updateDeactivation();
        EXPECT_TRUE(box.isActive()) << contacts;
        EXPECT_EQ(box.getsleepCount(), 10) << contacts;
        EXPECT_FALSE(sleeper.isActive()) << contacts;
    }
}

TEST(CollisionManagerSleep, MovingBodyWakesTheSleeperItTouches)
{
    // Either order of the pair's bodies.
    for (bool sleeperFirst : {false, true}) {
        CollisionManager manager;
        WorldTestBody mover("mover"), sleeper("sleeper");
        sleeper.deActivate();
        const MgcVector3 fast(0.0, -2.0, 0.0);
        setSpeeds(mover, fast, still, fast, still);
        if (sleeperFirst)
            listPairWithoutPoints(manager, &sleeper, &mover, 3);
        else
            listPairWithoutPoints(manager, &mover, &sleeper, 3);
        manager.updateDeactivation();
        EXPECT_TRUE(sleeper.isActive()) << sleeperFirst;
        EXPECT_TRUE(mover.isActive()) << sleeperFirst;
        // Once both are active the pair changes nothing.
        mover.setVelocity(still);
        // Saving again makes the start speed zero too, so the mover is now calm. Ten passes take
        // it beyond five tests, yet with both bodies active neither falls asleep.
        mover.saveDynamics();
        for (int i = 0; i < 10; ++i)
            manager.updateDeactivation();
        EXPECT_TRUE(sleeper.isActive()) << sleeperFirst;
        EXPECT_TRUE(mover.isActive()) << sleeperFirst;
    }
}

// Only a body that moves wakes a sleeper: a calm one that has not yet
// counted to five leaves it asleep (otherwise the body above the lowest
// sleeper of a stack wakes it as soon as it falls asleep), and a moving one
// wakes it whatever its count.
TEST(CollisionManagerSleep, OnlyAMovingBodyWakesTheSleeperItTouches)
{
    struct Case {
        const char* what;
        MgcVector3 v;
        int32_t countBefore;
        bool sleeperWakes;
        int32_t countAfter;
    };
    // In the last row the count is one short of resting, so a calm test would have given 5. Moving
    // at 1.5 sets it to 0 instead and wakes the sleeper.
    const Case cases[] = {
        {"calm, first test", still, 0, false, 1},
        {"calm, fourth test", MgcVector3(0.0, 0.0, 0.5), 2, false, 3},
        {"moving, counted four times", MgcVector3(0.0, -1.5, 0.0), 4, true, 0},
    };
    for (const Case& c : cases) {
        CollisionManager manager;
        WorldTestBody body("body"), sleeper("sleeper");
        sleeper.deActivate();
        setSpeeds(body, c.v, still, c.v, still);
        body.sleepCount = c.countBefore;
        listPairWithoutPoints(manager, &body, &sleeper, 4);
        manager.updateDeactivation();
        EXPECT_EQ(sleeper.isActive(), c.sleeperWakes) << c.what;
        EXPECT_TRUE(body.isActive()) << c.what;
        EXPECT_EQ(body.getsleepCount(), c.countAfter) << c.what;
    }
}

TEST(CollisionManagerSleep, CalmBodyOnSleeperIsStoppedInTheSamePass)
{
    for (bool sleeperFirst : {false, true}) {
        CollisionManager manager;
        WorldTestBody calm("calm"), sleeper("sleeper");
        sleeper.deActivate();
        const MgcVector3 creep(0.0, 0.0, 0.2);
        setSpeeds(calm, creep, still, creep, still);
        // This pass supplies the fifth calm test, so a sleeping partner serves as support just as
        // a static one does, and it is not woken.
        calm.sleepCount = 4;
        if (sleeperFirst)
            listPairWithoutPoints(manager, &sleeper, &calm, 3);
        else
            listPairWithoutPoints(manager, &calm, &sleeper, 3);
        manager.updateDeactivation();
        EXPECT_FALSE(calm.isActive()) << sleeperFirst;
        EXPECT_FALSE(sleeper.isActive()) << sleeperFirst;
        EXPECT_EQ(calm.getDyn().velocity, still) << sleeperFirst;
        // One rest test per body and pass.
        EXPECT_EQ(calm.getsleepCount(), 5) << sleeperFirst;
    }
}

// Two active bodies count their rest (so that a stack sleeps as a whole)
// but neither puts the other to sleep; two sleepers are left alone.
TEST(CollisionManagerSleep, TwoActiveBodiesOrTwoSleepersStayAsTheyAre)
{
    CollisionManager manager;
    WorldTestBody a("a"), b("b"), c("c"), d("d");
    c.deActivate();
    d.deActivate();
    listPairWithoutPoints(manager, &a, &b, 4);
    listPairWithoutPoints(manager, &c, &d, 4);
    // Twice the passes needed to rest: both counts reach 10, but an active partner gives no
    // support to fall asleep on.
    for (int i = 0; i < 10; ++i)
        manager.updateDeactivation();
    EXPECT_TRUE(a.isActive());
    EXPECT_TRUE(b.isActive());
    EXPECT_FALSE(c.isActive());
    EXPECT_FALSE(d.isActive());
    EXPECT_EQ(a.getsleepCount(), 10);
    EXPECT_EQ(b.getsleepCount(), 10);
}

// Counting once per pair would give 2 after the first pass and put the box to sleep in the third;
// counted once per pass, it sleeps in the fifth.
TEST(CollisionManagerSleep, BodyInSeveralPairsCountsOncePerPass)
{
    CollisionManager manager;
    WorldTestBody box("box"), left("left"), right("right");
    left.enableStatic();
    right.enableStatic();
    listPairWithoutPoints(manager, &box, &left, 3);
    listPairWithoutPoints(manager, &box, &right, 3);
    manager.updateDeactivation();
    EXPECT_EQ(box.getsleepCount(), 1);
    // Starts at 2 because one pass has already run above.
    for (int i = 2; i <= 4; ++i)
        manager.updateDeactivation();
    EXPECT_TRUE(box.isActive());
    manager.updateDeactivation();
    EXPECT_FALSE(box.isActive());
    EXPECT_EQ(box.getsleepCount(), 5);
}

}  // namespace
