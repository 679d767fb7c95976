// The order of the threaded resolution: each pair waits for exactly the last
// earlier pair of each body it may change, pairs of one level share no such
// body, and threads running the schedule together never resolve two pairs of
// one body at once nor out of the list's order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/collision/ContactConstraint.h"
#include "engine/collision/ContactPair.h"
#include "engine/collision/ResolutionSchedule.h"
#include "support/HeapCounter.h"
#include "support/ThreadsScene.h"

namespace {
using namespace threadscene;

// Seeded pair lists over a few cubes, the ground (static: no resolution
// changes it), a static cube that its first hit releases, and constraint
// records carried by cubes.
class RandomPairs {
public:
    RandomPairs(Scene& scene, int cubes)
    {
        for (int i = 0; i < cubes; ++i)
            bodies.push_back(scene.addCube(MgcVector3(3.0 * i, 0.5, 0.0)));
        released = scene.addCube(MgcVector3(0.0, 5.0, 5.0));
        released->enableStatic();
        released->enableFirstHit();
        bodies.push_back(released);
        bodies.push_back(scene.ground);
        for (HardBody* body : bodies) {
            if (body == scene.ground)
                continue;
            auto record = std::make_unique<ContactConstraint>();
            record->body = body;
            records.push_back(std::move(record));
        }
        ground = scene.ground;
    }

    // `count` pairs in list order, each with up to two records.
    void make(std::mt19937& random, int count)
    {
        pairs.clear();
        for (ContactPair* pair : order) {
            pair->constraints.clear();
        }
        order.clear();
        owned.clear();
        std::uniform_int_distribution<size_t> pick(0, bodies.size() - 1);
        std::uniform_int_distribution<size_t> pickRecord(0, records.size() - 1);
        std::uniform_int_distribution<int> recordCount(0, 4);
        for (int p = 0; p < count; ++p) {
            auto pair = std::make_unique<ContactPair>();
            pair->bodyA = bodies[pick(random)];
            do
                pair->bodyB = bodies[pick(random)];
            while (pair->bodyB == pair->bodyA);
            for (int r = recordCount(random); r > 2; --r)
                pair->constraints.push(records[pickRecord(random)].get());
            order.push_back(pair.get());
            owned.push_back(std::move(pair));
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            pairs.push(*it);
    }

    // The bodies a resolution of the pair may change, as the test sees them.
    std::set<HardBody*> keysOf(const ContactPair* pair) const
    {
        std::set<HardBody*> keys;
        for (HardBody* body : {pair->bodyA, pair->bodyB}) {
            if (body != ground)
                keys.insert(body);
        }
        for (auto* node = pair->constraints.sentinel->next; node; node = node->next)
            keys.insert(node->value->body);
        return keys;
    }

    std::vector<HardBody*> bodies;
    HardBody* released = nullptr;
    HardBody* ground = nullptr;
    std::vector<std::unique_ptr<ContactConstraint>> records;
    std::vector<std::unique_ptr<ContactPair>> owned;
    std::vector<ContactPair*> order;  // list order
    NodeList<ContactPair*> pairs;
};

bool share(const std::set<HardBody*>& a, const std::set<HardBody*>& b)
{
    return std::any_of(a.begin(), a.end(), [&](HardBody* body) { return b.count(body) != 0; });
}

}  // namespace

TEST(ResolutionSchedule, EachPairWaitsForTheLastEarlierPairOfEachOfItsBodiesOnly)
{
    ThreadControls controls;
    Scene scene;
    RandomPairs table(scene, 9);
    std::mt19937 random(5);
    ResolutionSchedule schedule;
    for (int round = 0; round < 60; ++round) {
        const int count = round % 15 == 0 ? round / 15 : 5 + (round * 7) % 60;
        table.make(random, count);
        schedule.build(table.pairs);
        ASSERT_EQ(schedule.size(), count) << round;

        std::map<const ContactPair*, int32_t> slotOf;
        for (int32_t i = 0; i < schedule.size(); ++i)
            slotOf[schedule.pairAt(i)] = i;
        ASSERT_EQ(slotOf.size(), size_t(count)) << "every pair once, round " << round;

        int32_t levels = 0;
        int32_t widest = 0;
        std::map<int32_t, int32_t> perLevel;
        for (int32_t i = 0; i < schedule.size(); ++i) {
            const int32_t level = schedule.levelAt(i);
            levels = std::max(levels, level + 1);
            widest = std::max(widest, ++perLevel[level]);
            if (i > 0) {
                ASSERT_LE(schedule.levelAt(i - 1), level) << "level order, round " << round;
            }
        }
        EXPECT_EQ(schedule.levels(), levels) << round;
        EXPECT_EQ(schedule.widestLevel(), widest) << round;

        for (size_t k = 0; k < table.order.size(); ++k) {
            const ContactPair* pair = table.order[k];
            const int32_t slot = slotOf.at(pair);
            const std::set<HardBody*> keys = table.keysOf(pair);
            // Expected: the last earlier pair of each body.
            std::set<int32_t> expected;
            for (HardBody* key : keys) {
                for (size_t j = k; j-- > 0;) {
                    if (table.keysOf(table.order[j]).count(key)) {
                        expected.insert(slotOf.at(table.order[j]));
                        break;
                    }
                }
            }
            const std::vector<int32_t> waits(schedule.waitsBegin(slot), schedule.waitsEnd(slot));
            EXPECT_EQ(std::set<int32_t>(waits.begin(), waits.end()), expected) << "round " << round << " pair " << k;
            EXPECT_EQ(waits.size(), expected.size()) << "no wait twice, round " << round;
            int32_t level = 0;
            for (int32_t w : waits)
                level = std::max(level, schedule.levelAt(w) + 1);
            EXPECT_EQ(schedule.levelAt(slot), level) << "round " << round << " pair " << k;
            // Pairs of one level in list order and sharing no body.
            for (size_t j = 0; j < k; ++j) {
                const int32_t other = slotOf.at(table.order[j]);
                if (schedule.levelAt(other) != schedule.levelAt(slot))
                    continue;
                EXPECT_LT(other, slot) << "round " << round;
                EXPECT_FALSE(share(table.keysOf(table.order[j]), keys)) << "round " << round;
            }
        }
    }
}

// Threads running one schedule together: no two pairs of one body at the
// same time, the pairs of each body in list order, every pair exactly once.
// A resolution that throws stops every thread without a hang.
TEST(ResolutionSchedule, ThreadsResolveEachBodysPairsOneAtATimeInListOrder)
{
    ThreadControls controls;
    Scene scene;
    RandomPairs table(scene, 12);
    std::mt19937 random(17);
    ResolutionSchedule schedule;
    schedule.resetCounts();
    constexpr int kThreads = 4;
    for (int round = 0; round < 40; ++round) {
        table.make(random, 20 + round * 5);
        schedule.build(table.pairs);
        std::map<const ContactPair*, size_t> position;
        for (size_t k = 0; k < table.order.size(); ++k)
            position[table.order[k]] = k;
        std::map<HardBody*, std::unique_ptr<std::atomic<int>>> busy;
        std::map<HardBody*, std::unique_ptr<std::atomic<long>>> lastOfBody;
        for (HardBody* body : table.bodies) {
            busy[body] = std::make_unique<std::atomic<int>>(0);
            lastOfBody[body] = std::make_unique<std::atomic<long>>(-1);
        }
        std::atomic<int> overlaps{0};
        std::atomic<int> outOfOrder{0};
        std::atomic<int> resolved{0};
        const bool failing = round % 4 == 3;
        const size_t failAt = table.order.size() / 2;
        auto resolve = [&](ContactPair* pair) -> unsigned {
            const std::set<HardBody*> keys = table.keysOf(pair);
            for (HardBody* key : keys) {
                if (busy.at(key)->fetch_add(1) != 0)
                    ++overlaps;
            }
            const long at = long(position.at(pair));
            if (failing && size_t(at) == failAt) {
                for (HardBody* key : keys)
                    busy.at(key)->fetch_sub(1);
                throw std::runtime_error("resolution failed");
            }
            std::this_thread::yield();
            for (HardBody* key : keys) {
                if (lastOfBody.at(key)->exchange(at) > at)
                    ++outOfOrder;
                busy.at(key)->fetch_sub(1);
            }
            ++resolved;
            return 1u << (at % 8);
        };
        std::atomic<unsigned> bits{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t]() {
                try {
                    bits |= schedule.run(t, resolve);
                } catch (const std::runtime_error&) {
                    ++failures;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(overlaps.load(), 0) << round;
        EXPECT_EQ(outOfOrder.load(), 0) << round;
        if (failing) {
            EXPECT_EQ(failures.load(), 1) << round;
            EXPECT_LT(resolved.load(), int(table.order.size())) << round;
        } else {
            EXPECT_EQ(failures.load(), 0) << round;
            EXPECT_EQ(resolved.load(), int(table.order.size())) << round;
            EXPECT_EQ(bits.load(), 0xFFu) << round;
        }
    }
    int64_t counted = 0;
    for (int t = 0; t < kThreads; ++t)
        counted += schedule.resolvedBy(t);
    EXPECT_GT(counted, 0);
}

// A pair whose body is missing or static on both sides waits for nothing
// and holds up nothing.
TEST(ResolutionSchedule, PairsOfUnchangeableBodiesWaitForNothing)
{
    ThreadControls controls;
    Scene scene;
    HardBody* cube = scene.addCube(MgcVector3(0.0, 0.5, 0.0));
    HardBody* wall = scene.addCube(MgcVector3(5.0, 0.5, 0.0));
    wall->enableStatic();
    ContactPair first, onStatics, missing, last;
    first.bodyA = cube;
    first.bodyB = scene.ground;
    onStatics.bodyA = wall;
    onStatics.bodyB = scene.ground;
    missing.bodyA = nullptr;
    missing.bodyB = cube;
    last.bodyA = cube;
    last.bodyB = wall;
    NodeList<ContactPair*> pairs;
    for (ContactPair* pair : {&last, &missing, &onStatics, &first})
        pairs.push(pair);
    ResolutionSchedule schedule;
    schedule.build(pairs);
    ASSERT_EQ(schedule.size(), 4);
    EXPECT_EQ(schedule.levels(), 2);
    // Level 0 in list order: first, the pair on statics, the pair missing a body.
    EXPECT_EQ(schedule.pairAt(0), &first);
    EXPECT_EQ(schedule.pairAt(1), &onStatics);
    EXPECT_EQ(schedule.pairAt(2), &missing);
    EXPECT_EQ(schedule.pairAt(3), &last);
    ASSERT_EQ(schedule.waitsEnd(3) - schedule.waitsBegin(3), 1);
    EXPECT_EQ(*schedule.waitsBegin(3), 0);
    unsigned seen = 0;
    EXPECT_EQ(schedule.run(0, [&](ContactPair*) { return ++seen; }), 1u | 2u | 3u | 4u);
    EXPECT_EQ(seen, 4u);

    NodeList<ContactPair*> none;
    schedule.build(none);
    EXPECT_EQ(schedule.size(), 0);
    EXPECT_EQ(schedule.levels(), 0);
    EXPECT_EQ(schedule.run(0, [](ContactPair*) { return 1u; }), 0u);
}

// Within a level the costly pairs are claimed first, so that a thread that
// takes one late does not hold up the end of the run: by contact count, a
// pair between two moving bodies counting three times; pairs of equal cost
// keep the list order. The levels and waits do not change.
TEST(ResolutionSchedule, CostlyPairsOfALevelComeFirst)
{
    ThreadControls controls;
    Scene scene;
    std::vector<HardBody*> cubes;
    for (int i = 0; i < 8; ++i)
        cubes.push_back(scene.addCube(MgcVector3(3.0 * i, 0.5, 0.0)));
    struct Case {
        int a;
        int b;  // -1: the ground
        uint32_t contacts;
    };
    // List order; cost: 2, 3 x 2 = 6, 4, 0, 3 x 2 = 6; then a pair of the
    // first two cubes (level 1 behind both).
    const Case cases[] = {{0, -1, 2}, {1, 2, 2}, {3, -1, 4}, {4, -1, 0}, {5, 6, 2}, {0, 1, 8}};
    ContactPair pairs[std::size(cases)];
    NodeList<ContactPair*> list;
    for (size_t k = std::size(cases); k-- > 0;) {
        pairs[k].bodyA = cubes[size_t(cases[k].a)];
        pairs[k].bodyB = cases[k].b < 0 ? scene.ground : cubes[size_t(cases[k].b)];
        pairs[k].count = cases[k].contacts;
        list.push(&pairs[k]);
    }
    ResolutionSchedule schedule;
    schedule.build(list);
    ASSERT_EQ(schedule.size(), 6);
    EXPECT_EQ(schedule.levels(), 2);
    const ContactPair* expected[] = {&pairs[1], &pairs[4], &pairs[2], &pairs[0], &pairs[3], &pairs[5]};
    for (int32_t i = 0; i < schedule.size(); ++i)
        EXPECT_EQ(schedule.pairAt(i), expected[i]) << "place " << i;
    // The last pair waits for the pairs of its two cubes, wherever they are.
    std::set<const ContactPair*> waited;
    for (const int32_t* w = schedule.waitsBegin(5); w != schedule.waitsEnd(5); ++w)
        waited.insert(schedule.pairAt(*w));
    EXPECT_EQ(waited, (std::set<const ContactPair*>{&pairs[0], &pairs[1]}));
    unsigned seen = 0;
    schedule.run(0, [&](ContactPair*) {
        ++seen;
        return 0u;
    });
    EXPECT_EQ(seen, 6u);
}

// A build that runs out of memory throws and leaves a schedule that builds
// and runs the next list whole: every allocation of a build of a longer list
// failed in turn.
TEST(ResolutionSchedule, ABuildOutOfMemoryLeavesASoundSchedule)
{
    ThreadControls controls;
    Scene scene;
    RandomPairs table(scene, 9);
    std::mt19937 random(17);
    for (long k = 1;; ++k) {
        ResolutionSchedule schedule;
        table.make(random, 4);
        schedule.build(table.pairs);
        table.make(random, 50);
        heapcounter::failAllocationNumber(k);
        bool threw = false;
        try {
            schedule.build(table.pairs);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool failed = heapcounter::stopFailing();
        EXPECT_EQ(threw, failed) << "allocation " << k;
        if (!failed)
            break;
        schedule.build(table.pairs);
        ASSERT_EQ(schedule.size(), 50);
        unsigned seen = 0;
        schedule.run(0, [&](ContactPair*) {
            ++seen;
            return 0u;
        });
        EXPECT_EQ(seen, 50u) << "allocation " << k;
    }
}

// A schedule is run again without a build exactly when a build would give
// its levels and waits: the same pairs in the same order, the same bodies a
// resolution may change, and no constraint record naming a further body
// (then or now). Each change below alone calls for a build; run again, the
// schedule resolves every pair once more.
TEST(ResolutionSchedule, ARunAgainNeedsTheSameDependencies)
{
    ThreadControls controls;
    Scene scene;
    std::vector<HardBody*> cubes;
    for (int i = 0; i < 4; ++i)
        cubes.push_back(scene.addCube(MgcVector3(3.0 * i, 0.5, 0.0)));
    ContactConstraint ownRecord;
    ownRecord.body = cubes[0];
    ContactConstraint thirdRecord;
    thirdRecord.body = cubes[3];
    struct Case {
        const char* change;
        bool alike;
        // Changes the pairs (list order: pairs[0], pairs[1], pairs[2]) after
        // the build; `list` is rebuilt from `order` afterwards.
        void (*apply)(std::vector<ContactPair*>& order, std::vector<HardBody*>& cubes, ContactConstraint& own,
                      ContactConstraint& third);
        // Before the build.
        void (*before)(std::vector<ContactPair*>& order, ContactConstraint& own, ContactConstraint& third);
    };
    const Case cases[] = {
        {"nothing", true, [](auto&, auto&, auto&, auto&) {}, [](auto&, auto&, auto&) {}},
        {"a record of the pair's own body", true,
         [](auto& order, auto&, auto& own, auto&) { order[0]->constraints.push(&own); }, [](auto&, auto&, auto&) {}},
        {"records of own bodies dropped", true, [](auto& order, auto&, auto&, auto&) { order[0]->constraints.clear(); },
         [](auto& order, auto& own, auto&) { order[0]->constraints.push(&own); }},
        {"a record of a further body", false,
         [](auto& order, auto&, auto&, auto& third) { order[0]->constraints.push(&third); },
         [](auto&, auto&, auto&) {}},
        {"a further body's record dropped", false,
         [](auto& order, auto&, auto&, auto&) { order[0]->constraints.clear(); },
         [](auto& order, auto&, auto& third) { order[0]->constraints.push(&third); }},
        {"a body made static", false, [](auto&, auto& cubes, auto&, auto&) { cubes[1]->enableStatic(); },
         [](auto&, auto&, auto&) {}},
        {"a pair's body replaced", false, [](auto& order, auto& cubes, auto&, auto&) { order[1]->bodyB = cubes[3]; },
         [](auto&, auto&, auto&) {}},
        {"two pairs swapped", false, [](auto& order, auto&, auto&, auto&) { std::swap(order[0], order[1]); },
         [](auto&, auto&, auto&) {}},
        {"a pair left out", false, [](auto& order, auto&, auto&, auto&) { order.pop_back(); },
         [](auto&, auto&, auto&) {}},
        {"a pair added", false, [](auto& order, auto&, auto&, auto&) { order.push_back(order[0]); },
         [](auto&, auto&, auto&) {}},
    };
    for (const Case& c : cases) {
        for (HardBody* cube : cubes)
            cube->disableStatic();
        ContactPair pairs[3];
        pairs[0].bodyA = cubes[0];
        pairs[0].bodyB = scene.ground;
        pairs[1].bodyA = cubes[1];
        pairs[1].bodyB = cubes[0];
        pairs[2].bodyA = cubes[2];
        pairs[2].bodyB = cubes[1];
        std::vector<ContactPair*> order = {&pairs[0], &pairs[1], &pairs[2]};
        c.before(order, ownRecord, thirdRecord);
        NodeList<ContactPair*> list;
        auto fill = [&] {
            list.clear();
            for (auto it = order.rbegin(); it != order.rend(); ++it)
                list.push(*it);
        };
        fill();
        ResolutionSchedule schedule;
        schedule.build(list);
        EXPECT_EQ(schedule.run(0, [](ContactPair*) { return 1u; }), 1u) << c.change;
        c.apply(order, cubes, ownRecord, thirdRecord);
        fill();
        EXPECT_EQ(schedule.dependsAlike(list), c.alike) << c.change;
        if (!c.alike) {
            for (ContactPair& pair : pairs)
                pair.constraints.clear();
            continue;
        }
        // Run again, the schedule gives what a new build gives.
        ResolutionSchedule fresh;
        fresh.build(list);
        ASSERT_EQ(schedule.size(), fresh.size()) << c.change;
        EXPECT_EQ(schedule.levels(), fresh.levels()) << c.change;
        EXPECT_EQ(schedule.widestLevel(), fresh.widestLevel()) << c.change;
        for (int32_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(schedule.pairAt(i), fresh.pairAt(i)) << c.change;
            EXPECT_EQ(std::vector<int32_t>(schedule.waitsBegin(i), schedule.waitsEnd(i)),
                      std::vector<int32_t>(fresh.waitsBegin(i), fresh.waitsEnd(i)))
                << c.change;
        }
        const int64_t rearmed = schedule.rearmedRuns();
        schedule.rearm();
        EXPECT_EQ(schedule.rearmedRuns(), rearmed + 1) << c.change;
        std::vector<ContactPair*> resolved;
        schedule.run(0, [&](ContactPair* pair) {
            resolved.push_back(pair);
            return 0u;
        });
        EXPECT_EQ(resolved.size(), order.size()) << c.change;
        for (ContactPair& pair : pairs)
            pair.constraints.clear();
    }
}

// A build that runs out of memory leaves nothing to run again: the next
// list is built whatever it holds.
TEST(ResolutionSchedule, NothingIsRunAgainAfterABuildRanOutOfMemory)
{
    ThreadControls controls;
    Scene scene;
    RandomPairs table(scene, 9);
    std::mt19937 random(23);
    for (long k = 1;; ++k) {
        ResolutionSchedule schedule;
        table.make(random, 4);
        for (ContactPair* pair : table.order)
            pair->constraints.clear();
        schedule.build(table.pairs);
        ASSERT_TRUE(schedule.dependsAlike(table.pairs));
        table.make(random, 50);
        heapcounter::failAllocationNumber(k);
        bool threw = false;
        try {
            schedule.build(table.pairs);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool failed = heapcounter::stopFailing();
        if (!failed)
            break;
        EXPECT_TRUE(threw) << "allocation " << k;
        EXPECT_FALSE(schedule.dependsAlike(table.pairs)) << "allocation " << k;
    }
}
