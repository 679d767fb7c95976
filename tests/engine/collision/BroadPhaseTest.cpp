// The broad phase: its searches, and detections with it that find exactly
// what testing every pair finds (the same pairs in the same order, the same
// contacts bit for bit, the same poses after every step) on many seeded
// scenes: random cells of touching and nearly touching cubes, the demo's
// piles, tower and fracture block, and mixed kinds with sleeping bodies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/BroadPhaseLattice.h"
#include "support/DetectScene.h"
#include "support/ShardFacts.h"
#include "support/SimSceneBuild.h"
#include "support/ThreadsScene.h"

using Mgc::MgcVector3;

namespace {

std::vector<HardBody*> bodiesOf(const std::vector<BroadPhase::Near>& near)
{
    std::vector<HardBody*> bodies;
    for (const BroadPhase::Near& n : near)
        bodies.push_back(n.body);
    return bodies;
}

// FNV-1a (Fowler, Noll and Vo), 64 bits, over the bytes of the values.
class RunLog {
public:
    template <class T>
    void add(const T& value)
    {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (unsigned char b : bytes) {
            hash ^= b;
            hash *= 1099511628211ull;
        }
    }
    void add(const MgcVector3& v)
    {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    // Ends one step's record.
    void endStep()
    {
        steps.push_back(hash);
        hash = 14695981039346656037ull;
    }

    std::vector<uint64_t> steps;

private:
    uint64_t hash = 14695981039346656037ull;
};

// The pairs in contact after a collision management, in list order: their
// bodies (by place in `bodies`, -1 for any other), stages and every
// contact; then every body's pose and velocities.
void logStep(RunLog& log, const CollisionManager& manager, const std::vector<HardBody*>& bodies)
{
    auto indexOf = [&](const HardBody* body) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            if (bodies[i] == body)
                return int(i);
        }
        return -1;
    };
    for (auto* node = manager.contactPairs.sentinel->next; node; node = node->next) {
        const ContactPair* pair = node->value;
        log.add(indexOf(pair->bodyA));
        log.add(indexOf(pair->bodyB));
        log.add(pair->bodyA->getContactStage());
        log.add(pair->bodyB->getContactStage());
        log.add(pair->count);
        for (uint32_t k = 0; k < pair->count && k < ContactPair::MaxContacts; ++k) {
            log.add(pair->localPointA[k]);
            log.add(pair->localPointB[k]);
            log.add(pair->normal[k]);
            log.add(pair->depth[k]);
        }
    }
    log.add(manager.crackerPairs.count);
    for (const HardBody* body : bodies) {
        const RBDynamics& d = body->getDyn();
        log.add(d.position);
        log.add(d.orientation.w);
        log.add(d.orientation.x);
        log.add(d.orientation.y);
        log.add(d.orientation.z);
        log.add(d.velocity);
        log.add(d.angularMomentum);
    }
    log.endStep();
}

void expectSameRuns(const RunLog& allPairs, const RunLog& broad, const char* what)
{
    ASSERT_EQ(allPairs.steps.size(), broad.steps.size()) << what;
    for (size_t i = 0; i < allPairs.steps.size(); ++i)
        ASSERT_EQ(allPairs.steps[i], broad.steps[i]) << what << ": first difference at step " << i;
}

CollisionManager& managerOf(PublicWorld* world)
{
    return *static_cast<PrivateWorld*>(world)->getCollisionManager();
}

// One of the demo's scenes run for `frames` frames at the engine's internal
// step, with or without the broad phase.
RunLog runSimScene(SceneKind kind, int count, uint32_t seed, int frames, bool allPairs)
{
    RunLog log;
    std::unique_ptr<SimScene> scene = support::buildSimScene(kind, count, seed);
    if (!scene)
        return log;
    CollisionManager& manager = managerOf(scene->world());
    manager.allPairsSearch = allPairs;
    RunSettings settings;
    settings.fps = 30.0;
    settings.substeps = 10;
    const double dt = substepLength(settings);
    for (int i = 0; i < frames * settings.substeps; ++i) {
        runSubstep(*scene->world(), dt);
        logStep(log, manager, scene->bodies());
    }
    return log;
}

}  // namespace

TEST(BroadPhase, SearchFindsTheNearBodiesOfTheNumberedListInItsOrder)
{
    DetectScene scene;
    HardBody* a = scene.cube(MgcVector3(0.0, 3.0, 0.0));
    HardBody* b = scene.cube(MgcVector3(0.9, 3.0, 0.0));
    HardBody* far = scene.cube(MgcVector3(20.0, 3.0, 0.0));
    HardBody* c = scene.cube(MgcVector3(0.0, 4.2, 0.0));
    NodeList<HardBody*>& list = scene.dynamicBodies;  // c, far, b, a (pushed to the front)
    BroadPhase broad;
    const NodeList<HardBody*>* lists[] = {&list, &scene.staticBodies};
    broad.build(lists, 2);
    broad.numberList(list);
    ASSERT_TRUE(broad.numberedWhole());
    ASSERT_TRUE(broad.narrows(a));
    EXPECT_FALSE(broad.narrows(scene.ground.get()));  // far wider than the cubes
    EXPECT_EQ(bodiesOf(broad.search(a, 0)), (std::vector<HardBody*>{c, b}));
    EXPECT_EQ(bodiesOf(broad.search(a, broad.orderOf(b))), (std::vector<HardBody*>{b}));
    EXPECT_TRUE(broad.search(far, 0).empty());

    // The ground, as wide as the world, meets every search of its list.
    broad.numberList(scene.staticBodies);
    EXPECT_EQ(bodiesOf(broad.search(far, 0)), (std::vector<HardBody*>{scene.ground.get()}));
    EXPECT_EQ(broad.orderOf(a), -1);
}

// The numbering tells the places of the bodies the grid does not narrow
// (wider than the grid takes, or too far out), in order, as narrows() does
// body by body.
TEST(BroadPhase, NumberingListsThePlacesOfTheBodiesItDoesNotNarrow)
{
    DetectScene scene;
    HardBody* a = scene.cube(MgcVector3(0.0, 3.0, 0.0));
    HardBody* b = scene.cube(MgcVector3(0.9, 3.0, 0.0));
    HardBody* farOut = scene.cube(MgcVector3(5.0, 3.0, 0.0));
    farOut->translate(MgcVector3(1e20, 0.0, 0.0));
    // More cubes, so that the cells are as wide as a cube.
    scene.cube(MgcVector3(3.0, 3.0, 0.0));
    scene.cube(MgcVector3(6.0, 3.0, 0.0));
    NodeList<HardBody*> mixed;
    for (HardBody* body : std::initializer_list<HardBody*>{a, scene.ground.get(), b, farOut})
        mixed.push(body);  // farOut, b, ground, a
    BroadPhase broad;
    const NodeList<HardBody*>* lists[] = {&mixed, &scene.dynamicBodies};
    broad.build(lists, 2);
    auto unnarrowedOneByOne = [&broad](const NodeList<HardBody*>& list) {
        std::vector<int32_t> places;
        int32_t place = 0;
        for (const NodeList<HardBody*>::Node* node = list.sentinel->next; node; node = node->next, ++place) {
            if (!broad.narrows(node->value))
                places.push_back(place);
        }
        return places;
    };
    broad.numberList(mixed);
    ASSERT_TRUE(broad.numberedWhole());
    EXPECT_EQ(broad.unnarrowedPlaces(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(broad.unnarrowedPlaces(), unnarrowedOneByOne(mixed));

    // A body moved out of the grid's reach is not narrowed from then on.
    b->translate(MgcVector3(0.0, 1e20, 0.0));
    broad.moved(b);
    broad.numberList(mixed);
    EXPECT_EQ(broad.unnarrowedPlaces(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(broad.unnarrowedPlaces(), unnarrowedOneByOne(mixed));

    // Back into the grid, then out of it again: listed once.
    b->translate(MgcVector3(0.0, -1e20, 0.0));
    broad.moved(b);
    EXPECT_EQ(broad.unnarrowedPlaces(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(broad.unnarrowedPlaces(), unnarrowedOneByOne(mixed));
    b->translate(MgcVector3(0.0, 1e20, 0.0));
    broad.moved(b);
    EXPECT_EQ(broad.unnarrowedPlaces(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(broad.unnarrowedPlaces(), unnarrowedOneByOne(mixed));

    // Another list, numbered afresh: two cubes, farOut, b, a.
    broad.numberList(scene.dynamicBodies);
    EXPECT_EQ(broad.unnarrowedPlaces(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(broad.unnarrowedPlaces(), unnarrowedOneByOne(scene.dynamicBodies));
}

// A list numbered gives each body its place in the list, whatever its
// order against the build's lists: the same order, what is left of it as
// bodies leave, reversed, mixed with bodies of other lists and with bodies
// the build did not list; after clear no body has a place. needsNeighbours
// answers as the lists found tell, asked in any order.
TEST(BroadPhase, NumberingGivesEveryBodyItsPlaceInAnyOrder)
{
    DetectScene scene;
    for (int i = 0; i < 40; ++i)
        scene.cube(MgcVector3(1.1 * (i % 8), 0.6 + 1.1 * (i / 8), 0.0));
    HardBody* unlisted = scene.cube(MgcVector3(0.0, 9.0, 0.0));
    std::vector<HardBody*> cubes;
    for (auto* node = scene.dynamicBodies.sentinel->next; node; node = node->next) {
        if (node->value != unlisted)
            cubes.push_back(node->value);
    }
    NodeList<HardBody*> built;
    for (auto it = cubes.rbegin(); it != cubes.rend(); ++it)
        built.push(*it);  // cubes in order
    BroadPhase broad;
    const NodeList<HardBody*>* lists[] = {&scene.staticBodies, &built};
    broad.build(lists, 2);

    auto expectPlaces = [&broad, unlisted](const std::vector<HardBody*>& order, const char* what) {
        NodeList<HardBody*> list;
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            list.push(*it);
        broad.numberList(list);
        bool whole = true;
        for (size_t i = 0; i < order.size(); ++i) {
            whole = whole && order[i] != unlisted;
            EXPECT_EQ(broad.orderOf(order[i]), order[i] == unlisted ? -1 : int32_t(i)) << what << ", place " << i;
        }
        EXPECT_EQ(broad.numberedWhole(), whole) << what;
    };
    expectPlaces(cubes, "the build's order");
    std::vector<HardBody*> left;
    for (size_t i = 0; i < cubes.size(); ++i) {
        if (i % 3 != 1 && (i < 10 || i > 20))
            left.push_back(cubes[i]);
    }
    expectPlaces(left, "bodies left out");
    expectPlaces(std::vector<HardBody*>(cubes.rbegin(), cubes.rend()), "reversed");
    std::vector<HardBody*> mixed = {scene.ground.get(), cubes[5], unlisted, cubes[4], cubes[6], cubes[7]};
    mixed.insert(mixed.end(), cubes.begin(), cubes.begin() + 4);
    expectPlaces(mixed, "mixed");
    expectPlaces(cubes, "the build's order again");
    for (const std::vector<HardBody*>* order : {&cubes, &mixed}) {
        size_t cursor = 0;
        for (HardBody* body : *order)
            EXPECT_FALSE(broad.needsNeighbours(body, cursor));
    }
    // A cube out of the grid box it had at the build gets its list made
    // at once by moved.
    cubes[3]->translate(MgcVector3(0.0, 0.0, 0.3));
    broad.moved(cubes[3]);
    size_t cursor = 0;
    for (HardBody* body : cubes)
        EXPECT_FALSE(broad.needsNeighbours(body, cursor));

    broad.clear();
    broad.numberList(built);
    EXPECT_FALSE(broad.numberedWhole());
    cursor = 0;
    for (HardBody* body : cubes) {
        EXPECT_EQ(broad.orderOf(body), -1);
        EXPECT_FALSE(broad.needsNeighbours(body, cursor));
    }
}

// Whether a body needs a kept list does not depend on the cursor the
// caller keeps: a walk in the build's order, a reversed one, one that
// starts past the end and one that skips bodies all answer as
// findNeighbours does. Cubes around the middle of a lattice move out of
// their grid boxes and join the middle cube's list until it drops it.
TEST(BroadPhase, NeedsNeighboursAnswersTheSameWhateverTheCursor)
{
    DetectScene scene;
    const std::vector<HardBody*> bodies = support::addCubeLattice(scene);
    BroadPhase broad;
    const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
    broad.build(lists, 1);
    HardBody* middle = bodies[size_t(2 * 18 + 1 * 6 + 2)];
    for (HardBody* body : bodies) {
        if (support::moveAroundLatticeMiddle(body, middle))
            broad.moved(body);
    }

    std::vector<int32_t> list;
    std::vector<bool> expected;
    for (HardBody* body : bodies)
        expected.push_back(broad.findNeighbours(body, list));
    ASSERT_TRUE(expected[size_t(2 * 18 + 1 * 6 + 2)]) << "the middle cube dropped its list";

    struct Walk {
        const char* name;
        size_t cursor;
        bool reversed;
        size_t stride;
    };
    const Walk walks[] = {
        {"the build's order", 0, false, 1},
        {"reversed", 0, true, 1},
        {"from past the end", SIZE_MAX, false, 1},
        {"every third body", 0, false, 3},
    };
    for (const Walk& walk : walks) {
        size_t cursor = walk.cursor;
        for (size_t n = 0; n < bodies.size(); n += walk.stride) {
            const size_t i = walk.reversed ? bodies.size() - 1 - n : n;
            EXPECT_EQ(broad.needsNeighbours(bodies[i], cursor), bool(expected[i])) << walk.name << ", body " << i;
        }
    }
}

// The loops' look-ups answer as searcher and orderOf do, whatever the
// order the bodies are asked in: the build's, each body twice, reversed,
// every third body, every body but the first and then the first, with the
// ground (never searched for, never numbered) among them.
TEST(BroadPhase, LoopLookUpsAnswerAsLookUpsInAnyOrder)
{
    DetectScene scene;
    const std::vector<HardBody*> bodies = support::addCubeLattice(scene);
    BroadPhase broad;
    const NodeList<HardBody*>* lists[] = {&scene.staticBodies, &scene.dynamicBodies};
    broad.build(lists, 2);
    broad.numberList(scene.dynamicBodies);
    ASSERT_TRUE(broad.searchesNumbered());
    HardBody* ground = scene.ground.get();

    std::vector<HardBody*> twice;
    std::vector<HardBody*> thirds;
    for (size_t i = 0; i < bodies.size(); ++i) {
        twice.insert(twice.end(), {bodies[i], bodies[i]});
        if (i % 3 == 0)
            thirds.push_back(bodies[i]);
    }
    std::vector<HardBody*> firstLast(bodies.begin() + 1, bodies.end());
    firstLast.push_back(bodies.front());
    std::vector<HardBody*> withGround = {bodies[4], ground, bodies[5], bodies[6], ground, ground, bodies[7]};
    struct Walk {
        const char* name;
        std::vector<HardBody*> order;
    };
    const Walk walks[] = {
        {"the build's order", bodies},
        {"each body twice", twice},
        {"reversed", std::vector<HardBody*>(bodies.rbegin(), bodies.rend())},
        {"every third body", thirds},
        {"the first body last", firstLast},
        {"with the ground", withGround},
    };
    for (const Walk& walk : walks) {
        for (size_t i = 0; i < walk.order.size(); ++i) {
            HardBody* body = walk.order[i];
            EXPECT_EQ(broad.loopSearcher(body), broad.searcher(body)) << walk.name << ", ask " << i;
            EXPECT_EQ(broad.loopOrderOf(body), broad.orderOf(body)) << walk.name << ", ask " << i;
        }
    }
    EXPECT_LT(broad.loopSearcher(ground), 0);
    EXPECT_LT(broad.loopOrderOf(ground), 0);
}

// The numbered list is searched while it is known whole and longer than
// a short list: not after a build or clear until the next numbering, nor
// for a short list or one with a body the build did not list.
TEST(BroadPhase, NumberedListIsSearchedWhenWholeAndLong)
{
    DetectScene scene;
    support::addCubeLattice(scene);
    NodeList<HardBody*> few;
    int32_t count = 0;
    for (auto* node = scene.dynamicBodies.sentinel->next; node && count < BroadPhase::ShortList; node = node->next) {
        few.push(node->value);
        ++count;
    }
    BroadPhase broad;
    const NodeList<HardBody*>* lists[] = {&scene.staticBodies, &scene.dynamicBodies};
    EXPECT_FALSE(broad.searchesNumbered()) << "nothing built";
    broad.build(lists, 2);
    EXPECT_FALSE(broad.searchesNumbered()) << "built, nothing numbered";
    broad.numberList(scene.dynamicBodies);
    EXPECT_TRUE(broad.searchesNumbered()) << "the cubes";
    broad.numberList(few);
    EXPECT_FALSE(broad.searchesNumbered()) << "a short list";
    broad.numberUnchangedList(scene.dynamicBodies);
    EXPECT_TRUE(broad.searchesNumbered()) << "the cubes again";
    broad.build(lists, 2);
    EXPECT_FALSE(broad.searchesNumbered()) << "built again";
    broad.numberUnchangedList(scene.dynamicBodies);
    EXPECT_TRUE(broad.searchesNumbered()) << "the cubes after the build";
    scene.cube(MgcVector3(20.0, 0.6, 0.0));  // listed by no build
    broad.numberList(scene.dynamicBodies);
    EXPECT_FALSE(broad.searchesNumbered()) << "a body not built";
    broad.build(lists, 2);
    broad.numberList(scene.dynamicBodies);
    EXPECT_TRUE(broad.searchesNumbered()) << "that body built";
    broad.clear();
    EXPECT_FALSE(broad.searchesNumbered()) << "cleared";
    broad.numberList(scene.dynamicBodies);
    EXPECT_FALSE(broad.searchesNumbered()) << "numbered after clear";
}

TEST(BroadPhase, MovedBodiesAreFoundWhereTheyNowAre)
{
    DetectScene scene;
    HardBody* a = scene.cube(MgcVector3(0.0, 3.0, 0.0));
    HardBody* b = scene.cube(MgcVector3(10.0, 3.0, 0.0));
    BroadPhase broad;
    const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
    broad.build(lists, 1);
    broad.numberList(scene.dynamicBodies);
    EXPECT_TRUE(broad.search(a, 0).empty());

    const uint64_t before = broad.version();
    b->translate(MgcVector3(-9.5, 0.0, 0.0));
    broad.moved(b);
    EXPECT_NE(broad.version(), before);
    EXPECT_EQ(bodiesOf(broad.search(a, 0)), (std::vector<HardBody*>{b}));
    // Telling it again of a body that did not move changes nothing.
    const uint64_t after = broad.version();
    broad.moved(b);
    EXPECT_EQ(broad.version(), after);
}

// A body that others come next to one by one, each announced by `moved`,
// finds every one of them at once, as a broad phase built afresh on the
// same poses does: its kept list takes the first few in as additions and is
// then made again by a walk of the grid.
TEST(BroadPhase, ABodyCrowdedOneByOneFindsEveryNewcomer)
{
    DetectScene scene;
    HardBody* a = scene.cube(MgcVector3(0.0, 3.0, 0.0));
    std::vector<HardBody*> others;
    for (int i = 0; i < 12; ++i)
        others.push_back(scene.cube(MgcVector3(30.0 + 3.0 * i, 3.0, 0.0)));
    BroadPhase kept;
    const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
    kept.build(lists, 1);
    kept.numberList(scene.dynamicBodies);
    ASSERT_TRUE(kept.narrows(a));
    kept.keepNeighboursOf(a);
    EXPECT_TRUE(kept.search(a, 0).empty());
    for (size_t i = 0; i < others.size(); ++i) {
        // On a ring of 1.5 m around a, each newcomer in a direction of its own.
        const double angle = 2.0 * 3.141592653589793 * double(i) / double(others.size());
        HardBody* b = others[i];
        const MgcVector3 target(1.5 * std::cos(angle), 3.0, 1.5 * std::sin(angle));
        b->translate(target - b->getDyn().position);
        b->updateCollisionData();
        kept.moved(b);
        BroadPhase fresh;
        fresh.build(lists, 1);
        fresh.numberList(scene.dynamicBodies);
        const std::vector<HardBody*> expected = bodiesOf(fresh.search(a, 0));
        EXPECT_EQ(expected.size(), i + 1) << "newcomer " << i;
        EXPECT_EQ(bodiesOf(kept.search(a, 0)), expected) << "newcomer " << i;
    }
}

// The count of dropped lists rises exactly when a kept list is dropped: a
// body that stays where it is and sees others come next to it one by one
// keeps its list while the count stays the same, and needs a new one after
// the count rose for it.
TEST(BroadPhase, ListsDroppedForTooManyNewcomersAreCounted)
{
    DetectScene scene;
    HardBody* a = scene.cube(MgcVector3(0.0, 3.0, 0.0));
    std::vector<HardBody*> others;
    for (int i = 0; i < 12; ++i)
        others.push_back(scene.cube(MgcVector3(30.0 + 3.0 * i, 3.0, 0.0)));
    BroadPhase broad;
    const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
    broad.build(lists, 1);
    broad.numberList(scene.dynamicBodies);
    broad.keepNeighboursOf(a);
    std::vector<int32_t> list;
    ASSERT_FALSE(broad.findNeighbours(a, list));
    int drops = 0;
    for (size_t i = 0; i < others.size(); ++i) {
        const double angle = 2.0 * 3.141592653589793 * double(i) / double(others.size());
        HardBody* b = others[i];
        b->translate(MgcVector3(1.5 * std::cos(angle), 3.0, 1.5 * std::sin(angle)) - b->getDyn().position);
        b->updateCollisionData();
        const uint64_t before = broad.droppedLists();
        broad.moved(b);
        const bool needs = broad.findNeighbours(a, list);
        if (broad.droppedLists() == before) {
            EXPECT_FALSE(needs) << "newcomer " << i;
            continue;
        }
        EXPECT_GT(broad.droppedLists(), before) << "newcomer " << i;
        if (needs) {
            ++drops;
            // A search makes the list again.
            broad.search(a, 0);
            EXPECT_FALSE(broad.findNeighbours(a, list)) << "newcomer " << i;
        }
    }
    // Twelve newcomers overflow a's list at least once.
    EXPECT_GT(drops, 0);
}

// Bodies that a kept list names already are no newcomers: neighbours that
// leave their grid boxes again and again, staying near the body, never
// drop its list, and its searches find what a fresh broad phase finds.
TEST(BroadPhase, NeighboursMovingAboutKeepTheListThatNamesThem)
{
    DetectScene scene;
    HardBody* a = scene.cube(MgcVector3(0.0, 3.0, 0.0));
    std::vector<HardBody*> others;
    for (int i = 0; i < 8; ++i) {
        const double angle = 2.0 * 3.141592653589793 * double(i) / 8.0;
        others.push_back(scene.cube(MgcVector3(1.5 * std::cos(angle), 3.0, 1.5 * std::sin(angle))));
    }
    BroadPhase kept;
    const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
    kept.build(lists, 1);
    kept.numberList(scene.dynamicBodies);
    ASSERT_TRUE(kept.narrows(a));
    kept.keepNeighboursOf(a);
    std::vector<int32_t> list;
    ASSERT_FALSE(kept.findNeighbours(a, list));
    // Each round every neighbour steps 0.6 m along y, up and then down
    // again: out of its grid box each time, never out of reach of a.
    for (int round = 0; round < 6; ++round) {
        const double step = round % 2 == 0 ? 0.6 : -0.6;
        for (HardBody* b : others) {
            b->translate(MgcVector3(0.0, step, 0.0));
            b->updateCollisionData();
            kept.moved(b);
        }
        EXPECT_EQ(kept.droppedLists(), 0u) << "round " << round;
        EXPECT_FALSE(kept.findNeighbours(a, list)) << "round " << round;
        BroadPhase fresh;
        fresh.build(lists, 1);
        fresh.numberList(scene.dynamicBodies);
        const std::vector<HardBody*> expected = bodiesOf(fresh.search(a, 0));
        EXPECT_EQ(expected.size(), others.size()) << "round " << round;
        EXPECT_EQ(bodiesOf(kept.search(a, 0)), expected) << "round " << round;
    }
}

// A cube that wanders far from a lattice, through cells no body had (the
// cell table grows on the way), and back through the lattice while the
// lattice's cubes leave their grid boxes too, is found only where it now
// is: by the kept lists, by walks of the grid without them, and as a broad
// phase built afresh on the same poses finds it.
TEST(BroadPhase, AWandererIsFoundOnlyWhereItNowIs)
{
    DetectScene scene;
    const std::vector<HardBody*> lattice = support::addCubeLattice(scene);
    HardBody* wanderer = scene.cube(MgcVector3(2.75, 4.5, 2.75));
    std::vector<HardBody*> bodies = lattice;
    bodies.push_back(wanderer);
    const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
    BroadPhase kept;
    BroadPhase walked;
    walked.keepsNeighbours = false;
    kept.build(lists, 1);
    walked.build(lists, 1);
    auto expectFoundAsAfresh = [&](const char* when, int step) {
        BroadPhase fresh;
        fresh.build(lists, 1);
        fresh.numberList(scene.dynamicBodies);
        kept.numberList(scene.dynamicBodies);
        walked.numberList(scene.dynamicBodies);
        for (HardBody* body : bodies) {
            const std::vector<HardBody*> expected = bodiesOf(fresh.search(body, 0));
            ASSERT_EQ(bodiesOf(kept.search(body, 0)), expected) << when << ", step " << step;
            ASSERT_EQ(bodiesOf(walked.search(body, 0)), expected) << when << ", step " << step;
        }
    };
    auto move = [&](HardBody* body, const MgcVector3& step) {
        body->translate(step);
        body->updateCollisionData();
        kept.moved(body);
        walked.moved(body);
    };
    // Out along a line of new cells, more than a cell a step (the cell
    // table, sized for the lattice, grows on the way), and back the same
    // way, through the cells it left.
    const int steps = 80;
    for (int step = 0; step < 2 * steps; ++step) {
        const double way = step < steps ? 1.0 : -1.0;
        move(wanderer, MgcVector3(1.9 * way, 0.0, 1.3 * way));
        if (step % 10 == 0 || step >= 2 * steps - 3)
            expectFoundAsAfresh(step < steps ? "going out" : "coming back", step);
    }
    // Down into the lattice's middle layer and across it; the lattice's
    // cubes near its middle step out of their grid boxes.
    move(wanderer, MgcVector3(0.0, -2.2, 0.0));
    expectFoundAsAfresh("back", 0);
    for (int step = 0; step < 8; ++step) {
        move(wanderer, MgcVector3(step % 2 == 0 ? 0.55 : -0.3, 0.0, 0.45));
        for (HardBody* body : lattice) {
            if (support::moveAroundLatticeMiddle(body, wanderer)) {
                body->updateCollisionData();
                kept.moved(body);
                walked.moved(body);
            }
        }
        expectFoundAsAfresh("crossing the lattice", step);
    }
    EXPECT_FALSE(bodiesOf(kept.search(wanderer, 0)).empty());
}

// A body pacing to and fro across the cells, by steps short and long, spans
// more cells and fewer in turn; it takes cells again and again with the
// same grid entries, and every search finds it only where it now is.
TEST(BroadPhase, ABodyPacingAcrossCellsIsFoundOnlyWhereItNowIs)
{
    struct Pace {
        const char* what;
        MgcVector3 step;
        int steps;
    };
    const Pace paces[] = {
        {"short steps along x", MgcVector3(0.35, 0.0, 0.0), 12},
        {"steps of about a cell, aslant", MgcVector3(0.9, 0.0, 0.7), 5},
        {"long steps through the middle layer", MgcVector3(1.7, 0.0, 0.4), 3},
    };
    for (const Pace& pace : paces) {
        DetectScene scene;
        const std::vector<HardBody*> lattice = support::addCubeLattice(scene);
        HardBody* pacer = scene.cube(MgcVector3(0.55, 1.7, 2.2));
        std::vector<HardBody*> bodies = lattice;
        bodies.push_back(pacer);
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies};
        BroadPhase kept;
        kept.build(lists, 1);
        for (int round = 0; round < 4; ++round) {
            for (int step = 0; step < 2 * pace.steps; ++step) {
                pacer->translate(step < pace.steps ? pace.step : -pace.step);
                pacer->updateCollisionData();
                kept.moved(pacer);
                BroadPhase fresh;
                fresh.build(lists, 1);
                fresh.numberList(scene.dynamicBodies);
                kept.numberList(scene.dynamicBodies);
                for (HardBody* body : bodies) {
                    ASSERT_EQ(bodiesOf(kept.search(body, 0)), bodiesOf(fresh.search(body, 0)))
                        << pace.what << ", round " << round << ", step " << step;
                }
            }
            // Between rounds, a build finds the pacer back where it started.
            kept.build(lists, 1);
        }
        kept.numberList(scene.dynamicBodies);
        EXPECT_FALSE(bodiesOf(kept.search(pacer, 0)).empty()) << pace.what;
    }
}

// A broad phase kept from one detection to the next (its grid, its lists of
// meeting boxes) finds what one built afresh on the same poses finds: while
// bodies move by a hair, across cells or far away, during a detection
// (announced by `moved`) and between detections (found by the next build),
// and while bodies leave the lists and come back.
TEST(BroadPhase, AKeptBroadPhaseFindsWhatAFreshOneFinds)
{
    // Fewer seeds where the sanitizers slow every search down.
    const unsigned seeds = support::kSlowTestBuild ? 1 : 6;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> place(-2.5, 2.5);
        std::uniform_real_distribution<double> nudge(-0.01, 0.01);
        DetectScene scene;
        std::vector<HardBody*> cubes;
        for (int i = 0; i < 60; ++i)
            cubes.push_back(scene.cube(MgcVector3(place(random), 3.0 + place(random), place(random))));
        auto move = [&](HardBody* body, int kind) {
            MgcVector3 step(nudge(random), nudge(random), nudge(random));
            if (kind % 5 == 1)
                step = MgcVector3(place(random), 0.0, place(random)) * 0.4;  // across cells
            if (kind % 13 == 2)
                step = MgcVector3(40.0, 0.0, 0.0);  // away from every body
            body->translate(step);
            body->updateCollisionData();
        };
        // The detection's lists: some cubes in a list of their own, which
        // cubes leave and join between detections.
        NodeList<HardBody*> restingCubes;
        BroadPhase kept;
        BroadPhase walked;
        walked.keepsNeighbours = false;
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies, &restingCubes};
        auto expectSameSearches = [&](const char* when) {
            BroadPhase fresh;
            fresh.build(lists, 3);
            for (const NodeList<HardBody*>* list : lists) {
                fresh.numberList(*list);
                kept.numberList(*list);
                walked.numberList(*list);
                ASSERT_EQ(kept.numberedWhole(), fresh.numberedWhole());
                for (HardBody* x : cubes) {
                    for (int32_t from : {0, 7, 31}) {
                        const std::vector<HardBody*> expected = bodiesOf(fresh.search(x, from));
                        ASSERT_EQ(bodiesOf(kept.search(x, from)), expected) << when << ", seed " << seed;
                        const std::vector<BroadPhase::Near>& near = walked.search(x, from);
                        ASSERT_EQ(bodiesOf(near), expected) << when << ", seed " << seed;
                        // In list order, each body once (the walk meets a
                        // body once in every cell the two share).
                        for (size_t i = 1; i < near.size(); ++i)
                            ASSERT_LT(near[i - 1].order, near[i].order) << when << ", seed " << seed;
                    }
                }
            }
        };
        for (int detection = 0; detection < 4; ++detection) {
            kept.build(lists, 3);
            walked.build(lists, 3);
            expectSameSearches("after the build");
            for (int step = 0; step < 30; ++step) {
                HardBody* body = cubes[size_t(random() % cubes.size())];
                move(body, step);
                kept.moved(body);
                walked.moved(body);
                expectSameSearches("after a move");
            }
            // Between detections: unannounced moves, a new cube, cubes that
            // leave the lists and come back.
            for (int step = 0; step < 20; ++step)
                move(cubes[size_t(random() % cubes.size())], step);
            cubes.push_back(scene.cube(MgcVector3(place(random), 3.0, place(random))));
            if (detection % 2 == 0) {
                for (int i = 0; i < 5; ++i)
                    restingCubes.push(cubes[size_t(random() % cubes.size())]);
            } else {
                restingCubes.clear();
            }
        }
    }
}

TEST(BroadPhase, BodiesItDoesNotKnowMakeTheLoopTestEveryBody)
{
    DetectScene scene;
    HardBody* a = scene.cube(MgcVector3(0.0, 3.0, 0.0));
    const int count = 2 * BroadPhase::ShortList;
    for (int i = 1; i < count; ++i)
        scene.cube(MgcVector3(30.0 * i, 3.0, 0.0));
    BroadPhase broad;
    // Every body known: only the searched body itself is near it.
    const NodeList<HardBody*>* all[] = {&scene.staticBodies, &scene.dynamicBodies};
    broad.build(all, 2);
    broad.numberList(scene.dynamicBodies);
    int visited = 0;
    forEachNearBody(&broad, a, scene.dynamicBodies.sentinel->next, [&](HardBody*) { ++visited; });
    EXPECT_EQ(visited, 0);
    // The cubes unknown: every one is visited.
    const NodeList<HardBody*>* lists[] = {&scene.staticBodies};
    broad.build(lists, 1);
    broad.numberList(scene.dynamicBodies);
    EXPECT_FALSE(broad.numberedWhole());
    visited = 0;
    forEachNearBody(&broad, a, scene.dynamicBodies.sentinel->next, [&](HardBody*) { ++visited; });
    EXPECT_EQ(visited, count);
}

// The number searcher() gives finds through searchFrom what search finds
// for the body; it is -1 where the loops walk the list whole.
TEST(BroadPhase, SearcherFindsWhatTheBodysSearchFinds)
{
    DetectScene scene;
    std::vector<HardBody*> cubes;
    const int count = 2 * BroadPhase::ShortList;
    for (int i = 0; i < count; ++i)
        cubes.push_back(scene.cube(MgcVector3(0.9 * (i % 8), 3.0 + 1.1 * (i / 8), 0.3 * (i % 3))));
    BroadPhase broad;
    const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
    broad.build(lists, 2);
    broad.numberList(scene.dynamicBodies);
    EXPECT_EQ(broad.searcher(scene.ground.get()), -1);  // not narrowed
    for (HardBody* x : cubes) {
        const int32_t searcher = broad.searcher(x);
        ASSERT_GE(searcher, 0);
        EXPECT_TRUE(broad.searches(x));
        for (int32_t from : {0, 7, count / 2, count - 1, count}) {
            const std::vector<HardBody*> expected = bodiesOf(broad.search(x, from));
            EXPECT_EQ(bodiesOf(broad.searchFrom(searcher, from)), expected) << from;
        }
    }
    EXPECT_FALSE(broad.search(cubes[9], 0).empty());

    // A short list is walked whole: no searcher.
    DetectScene few;
    HardBody* lone = few.cube(MgcVector3(0.0, 3.0, 0.0));
    const NodeList<HardBody*>* fewLists[] = {&few.dynamicBodies, &few.staticBodies};
    broad.build(fewLists, 2);
    broad.numberList(few.dynamicBodies);
    EXPECT_EQ(broad.searcher(lone), -1);
    EXPECT_FALSE(broad.searches(lone));
    EXPECT_EQ(broad.searcher(cubes[0]), -1);  // not in this build
}

// Single detections of fresh scenes: cubes touching, sunk into each other
// or a hair apart, with and without constraint coupling.
TEST(BroadPhase, DetectionsOfRandomCellsFindWhatTestingEveryPairFinds)
{
    // Fewer seeds where the sanitizers slow every pair test down.
    const unsigned seeds = support::kSlowTestBuild ? 2 : 40;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        const bool coupling = seed % 4 != 0;
        threadscene::Scene every(coupling);
        threadscene::buildRandomCells(every, seed);
        every.manager().allPairsSearch = true;
        const auto expected = every.detectOnce(1);
        ASSERT_GT(expected.size(), 0u) << "seed " << seed;
        const int64_t everyTested = every.manager().getPairsTested();

        threadscene::Scene broad(coupling);
        threadscene::buildRandomCells(broad, seed);
        EXPECT_EQ(broad.detectOnce(1), expected) << "seed " << seed;
        EXPECT_EQ(broad.order, every.order) << "seed " << seed;
        EXPECT_LT(broad.manager().getPairsTested(), everyTested / 10) << "seed " << seed;
    }
}

TEST(BroadPhase, RandomCellsRunTheSameFramesWithAndWithoutIt)
{
    const std::vector<unsigned> seeds =
        support::kSlowTestBuild ? std::vector<unsigned>{3u} : std::vector<unsigned>{3u, 8u, 21u};
    for (unsigned seed : seeds) {
        for (bool coupling : {true, false}) {
            RunLog logs[2];
            for (bool allPairs : {true, false}) {
                threadscene::Scene scene(coupling);
                threadscene::buildRandomCells(scene, seed);
                scene.manager().allPairsSearch = allPairs;
                scene.start();
                for (int frame = 0; frame < (support::kSlowTestBuild ? 6 : 12); ++frame) {
                    scene.world->manageCollisions(threadscene::FrameLength);
                    logStep(logs[allPairs ? 0 : 1], scene.manager(), scene.bodies);
                    scene.world->step(threadscene::FrameLength, nullptr);
                }
            }
            expectSameRuns(logs[0], logs[1], coupling ? "coupling" : "no coupling");
        }
    }
}

TEST(BroadPhase, DemoScenesRunTheSameStepsWithAndWithoutIt)
{
    const struct {
        SceneKind kind;
        int count;
        uint32_t seed;
        int frames;
    } cases[] = {
        {SceneKind::Pile, 27, 1, 30}, {SceneKind::Pile, 40, 7, 24},     {SceneKind::Pile, 64, 11, 18},
        {SceneKind::Tower, 8, 1, 30}, {SceneKind::Fracture, 20, 1, 24},
    };
    for (const auto& c : cases) {
        if (support::kSlowTestBuild && c.count == 64)
            continue;
        const int frames = support::kSlowTestBuild ? c.frames / 3 : c.frames;
        SCOPED_TRACE(std::string(sceneKindName(c.kind)) + " " + std::to_string(c.count) + " seed " +
                     std::to_string(c.seed));
        const RunLog every = runSimScene(c.kind, c.count, c.seed, frames, true);
        const RunLog broad = runSimScene(c.kind, c.count, c.seed, frames, false);
        ASSERT_FALSE(every.steps.empty());
        expectSameRuns(every, broad, sceneKindName(c.kind));
    }
}

// Hull cubes, capsule bars and triangle-mesh cubes dropped together, with
// sleeping on: resting, sleeping, woken and static bodies meet all kinds.
TEST(BroadPhase, MixedKindsWithSleepersRunTheSameWithAndWithoutIt)
{
    const std::vector<unsigned> seeds =
        support::kSlowTestBuild ? std::vector<unsigned>{5u} : std::vector<unsigned>{5u, 6u};
    for (unsigned seed : seeds) {
        RunLog logs[2];
        for (bool allPairs : {true, false}) {
            threadscene::Scene scene(true);
            scene.world->enableBodyDeactivation();
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> across(-2.5, 2.5);
            std::uniform_real_distribution<double> height(0.6, 5.0);
            for (int i = 0; i < 24; ++i) {
                const MgcVector3 at(across(random), height(random), across(random));
                if (i % 6 == 1)
                    scene.addCapsule(at);
                else if (i % 6 == 4)
                    scene.addMeshCube(at);
                else
                    scene.addCube(at);
            }
            scene.manager().allPairsSearch = allPairs;
            scene.start();
            for (int frame = 0; frame < 72; ++frame) {
                scene.world->manageCollisions(threadscene::FrameLength);
                logStep(logs[allPairs ? 0 : 1], scene.manager(), scene.bodies);
                scene.world->step(threadscene::FrameLength, nullptr);
            }
        }
        expectSameRuns(logs[0], logs[1], "mixed kinds");
    }
}
