#include <gtest/gtest.h>

#include <vector>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManagerEarlyRefreshes.h"
#include "geometry/math/MgcVector3.h"
#include "support/DetectScene.h"

namespace {
using Mgc::MgcVector3;

bool current(const HardBody* body)
{
    return body->isWorldModified();
}

// Three cubes whose world data are stale, refreshed ahead at their places
// as the threaded detection does before its tests.
struct RefreshedAhead {
    DetectScene scene;
    std::vector<HardBody*> bodies;
    CollisionManagerEarlyRefreshes early;

    RefreshedAhead()
    {
        for (double x : {0.0, 3.0, 6.0})
            bodies.push_back(scene.cube(MgcVector3(x, 2.0, 0.0)));
        refreshAll();
    }

    // The start of a detection: every body stale, then refreshed ahead.
    void refreshAll()
    {
        for (HardBody* body : bodies)
            body->disableWorldUpdate();
        early.prepareCandidatePlaces(bodies);
        size_t stale = 0;
        for (size_t i = 0; i < bodies.size(); ++i)
            stale += CollisionManagerEarlyRefreshes::refreshAtPlace(bodies[i], int32_t(i)) ? 1 : 0;
        early.notePlaced(stale);
    }

    ~RefreshedAhead() { early.clear(); }
};
}  // namespace

// A serial step sees the flags the serial detection would have: a body
// refreshed ahead and met since stays current, the others are stale in the
// step. What the step's own tests refresh counts as met; the rest are
// forgotten, stale, and a later step leaves them as they are.
TEST(CollisionManagerEarlyRefreshes, SerialStepSeesOnlyTheBodiesMetAsCurrent)
{
    RefreshedAhead r;
    HardBody* a = r.bodies[0];
    HardBody* b = r.bodies[1];
    HardBody* c = r.bodies[2];
    ASSERT_TRUE(current(a) && current(b) && current(c));
    EXPECT_TRUE(r.early.anyWaiting());
    r.early.met(a);
    r.early.serialStep([&] {
        EXPECT_TRUE(current(a));
        EXPECT_FALSE(current(b));
        EXPECT_FALSE(current(c));
        b->updateCollisionData();  // a test of the step meets b
        return 0;
    });
    EXPECT_FALSE(r.early.anyWaiting());
    EXPECT_TRUE(current(a));
    EXPECT_TRUE(current(b));
    EXPECT_FALSE(current(c));
    EXPECT_EQ(c->dealNode, -1);
    r.early.serialStep([&] {
        EXPECT_TRUE(current(a) && current(b));
        EXPECT_FALSE(current(c));
        return 0;
    });
    r.early.finish();
    EXPECT_TRUE(current(a) && current(b));
    EXPECT_FALSE(current(c));
    for (HardBody* body : r.bodies)
        EXPECT_EQ(body->dealNode, -1);
}

// A body forgotten by a serial step and refreshed again on the calling
// thread waits to be met at its new place: unmet, it is stale in the next
// step and forgotten again; met, it stays current.
TEST(CollisionManagerEarlyRefreshes, BodyRefreshedAgainWaitsToBeMetAgain)
{
    for (bool metAgain : {false, true}) {
        SCOPED_TRACE(metAgain ? "met again" : "not met again");
        RefreshedAhead r;
        HardBody* a = r.bodies[0];
        HardBody* c = r.bodies[2];
        r.early.met(a);
        r.early.serialStep([] { return 0; });
        ASSERT_EQ(c->dealNode, -1);
        ASSERT_FALSE(current(c));
        r.early.refresh(c);
        EXPECT_TRUE(current(c));
        EXPECT_GE(c->dealNode, 0);
        EXPECT_TRUE(r.early.anyWaiting());
        if (metAgain)
            r.early.met(c);
        r.early.serialStep([&] {
            EXPECT_EQ(current(c), metAgain);
            EXPECT_TRUE(current(a));
            return 0;
        });
        EXPECT_EQ(current(c), metAgain);
        EXPECT_EQ(c->dealNode >= 0, metAgain);
        r.early.finish();
        EXPECT_EQ(current(c), metAgain);
        EXPECT_EQ(c->dealNode, -1);
    }
}

// Each thread marks the bodies its tests meet apart from the others; a body
// met on any thread (the calling thread is index 0, the workers 1 to 31)
// stays current in the next serial step, and only that body.
TEST(CollisionManagerEarlyRefreshes, BodyMetOnAnyThreadCountsAsMet)
{
    for (int part : {0, 1, 7, HardBody::kThreadSlots - 1}) {
        SCOPED_TRACE(part);
        RefreshedAhead r;
        r.early.met(r.bodies[1], part);
        r.early.met(r.bodies[1], part);  // met again: no change
        r.early.serialStep([&] {
            EXPECT_FALSE(current(r.bodies[0]));
            EXPECT_TRUE(current(r.bodies[1]));
            EXPECT_FALSE(current(r.bodies[2]));
            return 0;
        });
        r.early.finish();
        EXPECT_FALSE(current(r.bodies[0]));
        EXPECT_TRUE(current(r.bodies[1]));
        EXPECT_FALSE(current(r.bodies[2]));
    }
}

// What the tests of one detection met says nothing of the next: over many
// detections in a row (more than the marks can tell apart without being
// cleared), each ends with only the bodies its own tests met current,
// whichever threads met them.
TEST(CollisionManagerEarlyRefreshes, MarksOfEarlierDetectionsAreForgotten)
{
    RefreshedAhead r;
    r.early.finish();
    for (int detection = 0; detection < 600; ++detection) {
        r.refreshAll();
        const size_t metBody = size_t(detection) % r.bodies.size();
        const bool metTwice = detection % 5 == 0;
        r.early.met(r.bodies[metBody], detection % HardBody::kThreadSlots);
        if (metTwice)
            r.early.met(r.bodies[(metBody + 1) % r.bodies.size()], (detection + 3) % HardBody::kThreadSlots);
        r.early.finish();
        for (size_t i = 0; i < r.bodies.size(); ++i) {
            const bool met = i == metBody || (metTwice && i == (metBody + 1) % r.bodies.size());
            ASSERT_EQ(current(r.bodies[i]), met) << "detection " << detection << " body " << i;
            ASSERT_EQ(r.bodies[i]->dealNode, -1);
        }
    }
}

// A body met on a worker whose pose then changes (a correction) and that the
// calling thread refreshes again is noted again at its place, not met by any
// thread: unmet in the next step, it is stale there.
TEST(CollisionManagerEarlyRefreshes, BodyNotedAgainAtItsPlaceForgetsEveryThreadsMark)
{
    RefreshedAhead r;
    HardBody* a = r.bodies[0];
    r.early.met(a, 5);
    r.early.met(a, 0);
    a->disableWorldUpdate();
    r.early.refresh(a);
    EXPECT_TRUE(current(a));
    EXPECT_EQ(a->dealNode, 0);
    r.early.serialStep([&] {
        EXPECT_FALSE(current(a));
        return 0;
    });
    EXPECT_FALSE(current(a));
    EXPECT_EQ(a->dealNode, -1);
    r.early.finish();
}
