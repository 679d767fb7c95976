// The broad phase's search for several threads at once finds what the
// ordinary search finds, in the same order, also while other threads search.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "engine/collision/CollisionManager.h"
#include "support/DetectScene.h"

using Mgc::MgcVector3;

namespace {

std::vector<HardBody*> nearBodies(const std::vector<BroadPhase::Near>& near)
{
    std::vector<HardBody*> bodies;
    for (const BroadPhase::Near& n : near)
        bodies.push_back(n.body);
    return bodies;
}

// Unit cubes at seeded places of a 12 x 6 x 12 m block, many of them
// overlapping several grid cells and each other, and the ground (wider than
// the grid holds), all in one numbered list.
struct CubeCloud {
    explicit CubeCloud(int count)
    {
        uint64_t state = 0x9E3779B97F4A7C15ull;
        auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return double(state >> 11) / double(uint64_t(1) << 53);
        };
        for (int i = 0; i < count; ++i)
            scene.cube(MgcVector3(12.0 * next(), 0.5 + 6.0 * next(), 12.0 * next()));
        for (auto* node = scene.dynamicBodies.sentinel->next; node; node = node->next)
            all.push(node->value);
        all.push(scene.ground.get());
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
        broad.build(lists, 2);
        broad.numberList(all);
        // Searched for: the bodies the broad phase narrows (not the ground).
        for (auto* node = all.sentinel->next; node; node = node->next) {
            if (broad.narrows(node->value))
                bodies.push_back(node->value);
        }
    }

    DetectScene scene;
    NodeList<HardBody*> all;
    std::vector<HardBody*> bodies;  // searched for
    BroadPhase broad;
};

// What the ordinary search finds for every body, from the given places.
std::vector<std::vector<HardBody*>> searchAll(CubeCloud& cloud, const std::vector<int32_t>& froms)
{
    std::vector<std::vector<HardBody*>> found;
    for (HardBody* body : cloud.bodies) {
        for (int32_t from : froms)
            found.push_back(nearBodies(cloud.broad.search(body, from)));
    }
    return found;
}

}  // namespace

TEST(BroadPhaseSharedSearch, FindsWhatTheSearchFindsFromEveryPlace)
{
    CubeCloud cloud(160);
    ASSERT_TRUE(cloud.broad.numberedWhole());
    ASSERT_EQ(cloud.bodies.size(), 160u);
    const std::vector<int32_t> froms = {0, 1, 40, 100, 159, 160, 161};
    const auto expected = searchAll(cloud, froms);
    size_t i = 0;
    size_t nonEmpty = 0;
    std::vector<BroadPhase::Near> out;
    for (size_t k = 0; k < cloud.bodies.size(); ++k) {
        for (int32_t from : froms) {
            cloud.broad.searchInto(cloud.bodies[k], from, out);
            EXPECT_EQ(nearBodies(out), expected[i]) << "body " << k << " from " << from;
            nonEmpty += out.empty() ? 0 : 1;
            ++i;
        }
    }
    EXPECT_GT(nonEmpty, expected.size() / 2);

    // Bodies moved (some off the grid's old cells) are found where they are.
    for (size_t k = 0; k < cloud.bodies.size(); k += 7) {
        cloud.bodies[k]->translate(MgcVector3(0.7, 0.0, -1.3));
        cloud.broad.moved(cloud.bodies[k]);
    }
    const auto moved = searchAll(cloud, {0});
    for (size_t k = 0; k < cloud.bodies.size(); ++k) {
        cloud.broad.searchInto(cloud.bodies[k], 0, out);
        EXPECT_EQ(nearBodies(out), moved[k]) << "moved, body " << k;
    }
}

// Several threads search at once (the broad phase is only read) and each
// finds what a lone search finds.
TEST(BroadPhaseSharedSearch, ThreadsSearchingAtOnceFindWhatALoneSearchFinds)
{
    CubeCloud cloud(200);
    const auto expected = searchAll(cloud, {0});
    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<BroadPhase::Near> out;
            for (int round = 0; round < 3; ++round) {
                for (size_t k = 0; k < cloud.bodies.size(); ++k) {
                    const size_t b = (k + size_t(t) * 37) % cloud.bodies.size();
                    cloud.broad.searchInto(cloud.bodies[b], 0, out);
                    if (nearBodies(out) != expected[b])
                        ++mismatches[size_t(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

// Kept neighbour lists made ahead for the shared searches (keepNeighboursOf,
// for bodies that moved out of their lists' boxes and for others) change
// nothing that the searches find.
TEST(BroadPhaseSharedSearch, ListsKeptAheadChangeNoSearchResult)
{
    CubeCloud cloud(160);
    for (size_t k = 0; k < cloud.bodies.size(); k += 3) {
        cloud.bodies[k]->translate(MgcVector3(0.9 * double(k % 5) - 1.8, 0.3, 2.1 - 0.7 * double(k % 7)));
        cloud.broad.moved(cloud.bodies[k]);
    }
    const std::vector<int32_t> froms = {0, 1, 80, 159};
    std::vector<std::vector<HardBody*>> before;
    std::vector<BroadPhase::Near> out;
    for (HardBody* body : cloud.bodies) {
        for (int32_t from : froms) {
            cloud.broad.searchInto(body, from, out);
            before.push_back(nearBodies(out));
        }
    }
    for (size_t k = 0; k < cloud.bodies.size(); k += 2) {
        cloud.broad.keepNeighboursOf(cloud.bodies[k]);
        cloud.broad.keepNeighboursOf(cloud.bodies[k]);
    }
    cloud.broad.keepNeighboursOf(cloud.scene.ground.get());
    size_t i = 0;
    for (size_t k = 0; k < cloud.bodies.size(); ++k) {
        for (int32_t from : froms) {
            cloud.broad.searchInto(cloud.bodies[k], from, out);
            EXPECT_EQ(nearBodies(out), before[i]) << "body " << k << " from " << from;
            ++i;
        }
    }
    // And what the ordinary search finds.
    const auto expected = searchAll(cloud, froms);
    EXPECT_EQ(expected, before);
}
