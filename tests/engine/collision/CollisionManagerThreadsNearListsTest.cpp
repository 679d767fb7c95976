// The pair lists of the threaded detection found from the other side
// (NearLists::findFromOthers): each owned body lists exactly the other
// bodies whose search among the owned ones finds it, in the others' order,
// and the busy bodies are those with a place to visit, costly first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "engine/collision/ThreadedNearLists.h"
#include "support/DetectScene.h"

using Mgc::MgcVector3;

namespace {

// Unit cubes at seeded places of a block: `owned` of them in one list (the
// ground among them at place `groundAt` when not -1), `others` in another
// (the ground last among them with groundAmongOthers), all known to one
// broad phase.
struct TwoLists {
    TwoLists(int ownedCount, int otherCount, int groundAt, bool groundAmongOthers, double spread)
    {
        uint64_t state = 0x2545F4914F6CDD1Dull;
        auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return double(state >> 11) / double(uint64_t(1) << 53);
        };
        auto place = [&] { return MgcVector3(spread * next(), 0.5 + 0.5 * spread * next(), spread * next()); };
        std::vector<HardBody*> ownedCubes;
        for (int i = 0; i < ownedCount; ++i)
            ownedCubes.push_back(scene.cube(place()));
        for (int i = 0; i < otherCount; ++i)
            others.push_back(scene.cube(place()));
        // The list pushes at its head: pushed from the last body down.
        if (groundAt >= 0)
            ownedCubes.insert(ownedCubes.begin() + groundAt, scene.ground.get());
        for (auto it = ownedCubes.rbegin(); it != ownedCubes.rend(); ++it)
            ownedList.push(*it);
        if (groundAmongOthers)
            others.push_back(scene.ground.get());
        for (auto it = others.rbegin(); it != others.rend(); ++it)
            otherList.push(*it);
        for (auto* node = ownedList.sentinel->next; node; node = node->next)
            owned.push_back(node->value);
        const NodeList<HardBody*>* lists[] = {&ownedList, &otherList};
        broad.build(lists, 2);
    }

    DetectScene scene;
    NodeList<HardBody*> ownedList;
    NodeList<HardBody*> otherList;
    std::vector<HardBody*> owned;
    std::vector<HardBody*> others;
    BroadPhase broad;
};

// The others each owned body meets as the serial loop finds them: each
// other searched for among the owned bodies (every owned body when the loop
// does not search for it), in the others' order.
std::vector<std::vector<int32_t>> serialLists(TwoLists& s)
{
    std::vector<std::vector<int32_t>> lists(s.owned.size());
    s.broad.numberList(s.ownedList);
    for (int32_t j = 0; j < int32_t(s.others.size()); ++j) {
        if (s.broad.searches(s.others[size_t(j)])) {
            for (const BroadPhase::Near& n : s.broad.search(s.others[size_t(j)], 0))
                lists[size_t(n.order)].push_back(j);
        } else {
            for (std::vector<int32_t>& list : lists)
                list.push_back(j);
        }
    }
    return lists;
}

struct ListsCase {
    const char* name;
    int owned;
    int others;
    int groundAt;  // place of the ground among the owned bodies, or -1
    bool groundAmongOthers;
    double spread;
};

}  // namespace

TEST(CollisionManagerThreadsNearLists, OwnedBodiesListTheOthersThatFindThemAndTheBusyComeCostlyFirst)
{
    const ListsCase cases[] = {
        {"long owned list, short other list", 240, 24, -1, false, 14.0},
        {"dense block", 200, 60, -1, false, 7.0},
        {"ground among the owned bodies", 180, 30, 77, false, 12.0},
        {"ground first of the owned bodies", 180, 30, 0, false, 12.0},
        {"ground among the others", 150, 20, -1, true, 12.0},
        {"short owned list, walked whole", 12, 10, -1, false, 4.0},
        {"no other near any owned body", 120, 8, -1, false, 60.0},
    };
    for (const ListsCase& c : cases) {
        SCOPED_TRACE(c.name);
        TwoLists s(c.owned, c.others, c.groundAt, c.groundAmongOthers, c.spread);
        const auto expected = serialLists(s);
        threadedDetection::NearLists near;
        // Twice: the lists' scratch kept from one finding to the next
        // changes nothing.
        for (int round = 0; round < 2; ++round) {
            near.findFromOthers(&s.broad, s.owned, s.ownedList, s.others);
            ASSERT_EQ(near.first.size(), s.owned.size());
            const int32_t every = int32_t(s.others.size());
            std::vector<char> isBusy(s.owned.size(), 0);
            for (const int32_t i : near.busy) {
                ASSERT_GE(i, 0);
                ASSERT_LT(size_t(i), s.owned.size());
                EXPECT_FALSE(isBusy[size_t(i)]) << "listed twice: " << i;
                isBusy[size_t(i)] = 1;
            }
            // What each owned body visits, with its cost in the hand-out.
            std::vector<int32_t> cost(s.owned.size(), 0);
            std::vector<BroadPhase::Near> found;
            for (int32_t i = 0; i < int32_t(s.owned.size()); ++i) {
                const bool unnarrowed = !s.broad.narrows(s.owned[size_t(i)]);
                std::vector<int32_t> visited;
                near.walk(i, 0, every, found, [&](int32_t j) {
                    visited.push_back(j);
                    return true;
                });
                if (unnarrowed && s.broad.searchesNumbered()) {
                    // Meets every other, whatever its searches find.
                    EXPECT_EQ(near.first[size_t(i)], -1) << "owned " << i;
                    EXPECT_EQ(int32_t(visited.size()), every) << "owned " << i;
                } else {
                    EXPECT_EQ(visited, expected[size_t(i)]) << "owned " << i;
                }
                if (near.first[size_t(i)] < 0)
                    cost[size_t(i)] = every + 1;
                else
                    cost[size_t(i)] = int32_t(visited.size());
                const bool expectBusy = near.first[size_t(i)] < 0 || !visited.empty();
                EXPECT_EQ(bool(isBusy[size_t(i)]), expectBusy) << "owned " << i;
            }
            // Costly first (those meeting every place above all), later
            // bodies first among equals; the unnumbered case lists every
            // body from the last down.
            std::vector<int32_t> order;
            for (int32_t i = int32_t(s.owned.size()) - 1; i >= 0; --i) {
                if (isBusy[size_t(i)])
                    order.push_back(i);
            }
            std::stable_sort(order.begin(), order.end(),
                             [&](int32_t x, int32_t y) { return cost[size_t(x)] > cost[size_t(y)]; });
            EXPECT_EQ(near.busy, order);
        }
    }
}
