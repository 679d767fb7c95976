// A search for the places [from, until) of a numbered list finds exactly
// the bodies the walk of the grid finds there, in list order, however the
// numbered list orders the bodies: as the broad phase met them, backwards,
// shuffled, as met with a few bodies taken to the end in another order, or
// with bodies it does not know.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/collision/BroadPhase.h"
#include "engine/collision/NodeListPool.h"
#include "support/DetectScene.h"

using Mgc::MgcVector3;

namespace {

enum class Order { AsBuilt, Backwards, Shuffled, EveryOther, WithTail, WithStranger };

// How much of the numbered list the broad phase takes as in the order of
// its slots (BroadPhase::orderedCount).
enum class Ordered { Whole, AllButTheTail, None };

struct OrderCase {
    const char* name;
    Order order;
    Ordered ordered;
};

const OrderCase kOrderCases[] = {
    {"as built", Order::AsBuilt, Ordered::Whole},
    {"backwards", Order::Backwards, Ordered::Whole},
    {"shuffled", Order::Shuffled, Ordered::None},
    {"every other body", Order::EveryOther, Ordered::Whole},
    {"as built with a few bodies shuffled to the end", Order::WithTail, Ordered::AllButTheTail},
    {"with a body the broad phase does not know", Order::WithStranger, Ordered::None},
};

// Bodies the WithTail order takes to the end: every kTailStride-th.
constexpr size_t kTailStride = 12;

struct Range {
    int32_t from;
    int32_t until;
};

// Seeded unit cubes in a 10 x 5 x 10 m block, many touching each other
// and several grid cells, with the ground; two broad phases over them, one
// that keeps neighbour lists and one that walks the grid for every search.
struct Block {
    Block()
    {
        uint64_t state = 0x2545F4914F6CDD1Dull;
        auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return double(state >> 11) / double(uint64_t(1) << 53);
        };
        for (int i = 0; i < 150; ++i)
            cubes.push_back(scene.cube(MgcVector3(10.0 * next(), 0.5 + 5.0 * next(), 10.0 * next())));
        walking.keepsNeighbours = false;
        build();
    }

    void build()
    {
        const NodeList<HardBody*>* lists[] = {&scene.dynamicBodies, &scene.staticBodies};
        kept.build(lists, 2);
        walking.build(lists, 2);
    }

    // The bodies in the case's order (a stranger is a cube of no list the
    // broad phases were built over).
    std::vector<HardBody*> ordered(Order order)
    {
        std::vector<HardBody*> bodies;
        for (auto* node = scene.dynamicBodies.sentinel->next; node; node = node->next)
            bodies.push_back(node->value);
        bodies.push_back(scene.ground.get());
        switch (order) {
        case Order::AsBuilt: break;
        case Order::Backwards: std::reverse(bodies.begin(), bodies.end()); break;
        case Order::Shuffled:
            for (size_t i = 0; i < bodies.size(); ++i)
                std::swap(bodies[i], bodies[(i * 7919 + 13) % bodies.size()]);
            break;
        case Order::EveryOther: {
            std::vector<HardBody*> half;
            for (size_t i = 0; i < bodies.size(); i += 2)
                half.push_back(bodies[i]);
            bodies = half;
            break;
        }
        case Order::WithTail: {
            // As bodies woken since the build join the end of the list: the
            // rest keep the order of their slots, the tail does not.
            std::vector<HardBody*> kept;
            std::vector<HardBody*> tail;
            for (size_t i = 0; i < bodies.size(); ++i)
                (i % kTailStride == 5 ? tail : kept).push_back(bodies[i]);
            for (size_t i = 0; i < tail.size(); ++i)
                std::swap(tail[i], tail[(i * 7 + 3) % tail.size()]);
            tailLength = int32_t(tail.size());
            bodies = kept;
            bodies.insert(bodies.end(), tail.begin(), tail.end());
            break;
        }
        case Order::WithStranger:
            stranger = scene.cube(MgcVector3(20.0, 0.5, 20.0));
            removeNode(scene.dynamicBodies, scene.dynamicBodies.sentinel->next);  // the cube just made
            bodies.insert(bodies.begin() + std::ptrdiff_t(bodies.size() / 2), stranger);
            break;
        }
        return bodies;
    }

    DetectScene scene;
    std::vector<HardBody*> cubes;
    HardBody* stranger = nullptr;
    int32_t tailLength = 0;  // of the WithTail order
    BroadPhase kept;
    BroadPhase walking;
};

// A list of the bodies in the given order (push puts a body first).
void fill(NodeList<HardBody*>& list, const std::vector<HardBody*>& bodies)
{
    list.clear();
    for (auto b = bodies.rbegin(); b != bodies.rend(); ++b)
        list.push(*b);
}

// `list` made of the bodies in the given order and numbered by both broad
// phases.
void numberBoth(Block& block, NodeList<HardBody*>& list, const std::vector<HardBody*>& bodies)
{
    fill(list, bodies);
    block.kept.numberList(list);
    block.walking.numberList(list);
}

std::vector<int32_t> placesOf(const std::vector<BroadPhase::Near>& near)
{
    std::vector<int32_t> places;
    for (const BroadPhase::Near& n : near)
        places.push_back(n.order);
    return places;
}

// Every body searched for over the ranges, by both broad phases; returns
// how many searches found something.
int compareSearches(Block& block, const std::vector<HardBody*>& bodies, const char* name)
{
    const int32_t count = int32_t(bodies.size());
    const std::vector<Range> ranges = {{0, INT32_MAX},         {0, count / 3}, {count / 3, INT32_MAX},
                                       {count / 4, count / 2}, {-5, count},    {count, count + 9},
                                       {count / 2, count / 4}, {1, 2}};
    std::vector<BroadPhase::Near> fromKept;
    std::vector<BroadPhase::Near> fromWalk;
    int found = 0;
    for (int32_t i = 0; i < count; ++i) {
        HardBody* body = bodies[size_t(i)];
        if (!block.kept.narrows(body))
            continue;
        // The searches that follow read the kept list rather than walk.
        block.kept.keepNeighboursOf(body);
        const std::vector<Range> own = {{i + 1, INT32_MAX}, {0, i}, {i, i + 1}};
        for (const std::vector<Range>* set : {&ranges, &own}) {
            for (const Range& r : *set) {
                block.kept.searchInto(body, r.from, r.until, fromKept);
                block.walking.searchInto(body, r.from, r.until, fromWalk);
                EXPECT_EQ(placesOf(fromKept), placesOf(fromWalk))
                    << name << ", body " << i << ", places [" << r.from << ", " << r.until << ")";
                const std::vector<int32_t> places = placesOf(fromKept);
                EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << name << ", body " << i;
                for (const BroadPhase::Near& n : fromKept) {
                    EXPECT_TRUE(n.order >= r.from && n.order < r.until && n.order < count) << name << ", body " << i;
                    EXPECT_EQ(n.body, bodies[size_t(n.order)]) << name << ", body " << i;
                    EXPECT_NE(n.body, body) << name << ", body " << i;
                }
                found += fromKept.empty() ? 0 : 1;
            }
        }
    }
    return found;
}

}  // namespace

TEST(BroadPhaseSearchRange, FindsWhatTheGridWalkFindsInEveryRangeOfEveryOrder)
{
    for (const OrderCase& c : kOrderCases) {
        Block block;
        const std::vector<HardBody*> bodies = block.ordered(c.order);
        NodeList<HardBody*> list;
        numberBoth(block, list, bodies);
        EXPECT_EQ(block.kept.numberedWhole(), c.order != Order::WithStranger) << c.name;
        const int32_t count = int32_t(bodies.size());
        const int32_t ordered = c.ordered == Ordered::Whole           ? count
                                : c.ordered == Ordered::AllButTheTail ? count - block.tailLength
                                                                      : 0;
        EXPECT_EQ(block.kept.orderedCount(), ordered) << c.name;
        EXPECT_GT(compareSearches(block, bodies, c.name), 100) << c.name;
    }
}

// The numbering stamp wrapping after 2^32 numberings: an ordered numbering
// followed by one in another order, the stamp passing 0 between them, still
// gives the searches of the grid walk (the later numbering is not taken for
// an ordered one).
TEST(BroadPhaseSearchRange, FindsWhatTheGridWalkFindsWhenTheStampWraps)
{
    Block block;
    const std::vector<HardBody*> asBuilt = block.ordered(Order::AsBuilt);
    const std::vector<HardBody*> shuffled = block.ordered(Order::Shuffled);
    NodeList<HardBody*> list;
    block.kept.setNumberingStamp(UINT32_MAX - 1);
    numberBoth(block, list, asBuilt);
    EXPECT_EQ(block.kept.numberingStamp(), UINT32_MAX);
    numberBoth(block, list, shuffled);
    EXPECT_NE(block.kept.numberingStamp(), 0u);
    EXPECT_GT(compareSearches(block, shuffled, "shuffled after the wrap"), 100);
}

// Bodies moved after the numbering (new grid boxes, bodies joining the kept
// lists of others) and a new build with the lists in another order: the
// searches still find what the walk finds.
TEST(BroadPhaseSearchRange, FindsWhatTheGridWalkFindsAfterMovesAndAnotherBuild)
{
    for (const OrderCase& c : kOrderCases) {
        Block block;
        const std::vector<HardBody*> bodies = block.ordered(c.order);
        NodeList<HardBody*> list;
        numberBoth(block, list, bodies);
        for (size_t k = 0; k < block.cubes.size(); k += 5) {
            block.cubes[k]->translate(MgcVector3(0.6 - 0.3 * double(k % 4), 0.2, 1.1 - 0.5 * double(k % 3)));
            block.cubes[k]->updateCollisionData();
            block.kept.moved(block.cubes[k]);
            block.walking.moved(block.cubes[k]);
        }
        EXPECT_GT(compareSearches(block, bodies, c.name), 100) << c.name << ", moved";

        // The dynamic list backwards: the build meets the bodies in
        // another order than the one their slots were given in.
        std::vector<HardBody*> dynamic;
        for (auto* node = block.scene.dynamicBodies.sentinel->next; node; node = node->next)
            dynamic.push_back(node->value);
        fill(block.scene.dynamicBodies, std::vector<HardBody*>(dynamic.rbegin(), dynamic.rend()));
        block.build();
        block.kept.numberList(list);
        block.walking.numberList(list);
        EXPECT_GT(compareSearches(block, bodies, c.name), 100) << c.name << ", built again";
    }
}

// Searches from the first place through search(), which also takes the
// box of the numbered list's grid boxes, by both broad phases; returns how
// many found something.
int compareFullSearches(Block& block, const std::vector<HardBody*>& bodies, const char* name)
{
    int found = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (!block.kept.narrows(bodies[i]))
            continue;
        const std::vector<int32_t> kept = placesOf(block.kept.search(bodies[i], 0));
        EXPECT_EQ(kept, placesOf(block.walking.search(bodies[i], 0))) << name << ", body " << i;
        found += kept.empty() ? 0 : 1;
    }
    return found;
}

// A list numbered again unchanged, after bodies moved: the numbering stands
// and the searches still find what the walk finds (the box of the list's
// grid boxes taken before the moves is let go). With another list numbered
// in between, or a new build, the list is numbered afresh.
TEST(BroadPhaseSearchRange, FindsWhatTheGridWalkFindsWhenAnUnchangedListIsNumberedAgain)
{
    for (const OrderCase& c : kOrderCases) {
        Block block;
        const std::vector<HardBody*> bodies = block.ordered(c.order);
        NodeList<HardBody*> list;
        numberBoth(block, list, bodies);
        EXPECT_GT(compareFullSearches(block, bodies, c.name), 10) << c.name;
        for (size_t k = 0; k < block.cubes.size(); k += 5) {
            block.cubes[k]->translate(MgcVector3(0.6 - 0.3 * double(k % 4), 0.2, 1.1 - 0.5 * double(k % 3)));
            block.cubes[k]->updateCollisionData();
            block.kept.moved(block.cubes[k]);
            block.walking.moved(block.cubes[k]);
        }
        const uint32_t stamp = block.kept.numberingStamp();
        block.kept.numberUnchangedList(list);
        EXPECT_EQ(block.kept.numberingStamp(), stamp) << c.name;
        block.walking.numberList(list);
        EXPECT_GT(compareFullSearches(block, bodies, c.name), 10) << c.name << ", numbered again";
        EXPECT_GT(compareSearches(block, bodies, c.name), 100) << c.name << ", numbered again";

        NodeList<HardBody*> other;
        fill(other, block.ordered(Order::Backwards));
        block.kept.numberList(other);
        block.kept.numberUnchangedList(list);
        block.walking.numberList(list);
        EXPECT_GT(compareSearches(block, bodies, c.name), 100) << c.name << ", another list between";

        block.build();
        block.kept.numberUnchangedList(list);
        block.walking.numberList(list);
        EXPECT_GT(compareFullSearches(block, bodies, c.name), 10) << c.name << ", built again";
        EXPECT_GT(compareSearches(block, bodies, c.name), 100) << c.name << ", built again";
    }
}

// A numbered list searched for by every body, while bodies move one at a
// time between the searches: each mover lands next to another body
// (numbered or not), so that numbered bodies come near bodies that were far
// from the whole list and the other way round. After every move the
// searches, from the first place and from behind the searched body's own,
// find what the grid walk finds. A short list (every sixth body) and a
// long one whose last few bodies are out of the order of their slots: the
// searches of both pass over the bodies that no kept list of the short
// list, or of the long one's tail, names.
struct MovingCase {
    const char* name;
    bool everySixth;     // else every body, a few shuffled to the end
    int foundBefore;     // searches that find something, at least
    int foundWhileMoving;
};

const MovingCase kMovingCases[] = {
    {"every sixth body", true, 20, 20 * 20},
    {"every body, a few shuffled to the end", false, 100, 100 * 20},
};

TEST(BroadPhaseSearchRange, ListsFindWhatTheGridWalkFindsWhileBodiesMove)
{
    for (const MovingCase& c : kMovingCases) {
        Block block;
        const std::vector<HardBody*> all = block.ordered(Order::AsBuilt);
        std::vector<HardBody*> numbered;
        if (c.everySixth) {
            for (size_t i = 0; i < all.size(); i += 6)
                numbered.push_back(all[i]);
        } else {
            numbered = block.ordered(Order::WithTail);
        }
        NodeList<HardBody*> list;
        numberBoth(block, list, numbered);
        if (!c.everySixth) {
            EXPECT_EQ(block.kept.orderedCount(), int32_t(numbered.size()) - block.tailLength) << c.name;
        }
        auto compare = [&block, &all, &numbered, &c](const std::string& stage) {
            int found = 0;
            for (size_t i = 0; i < all.size(); ++i) {
                HardBody* body = all[i];
                if (!block.kept.narrows(body))
                    continue;
                const auto at = std::find(numbered.begin(), numbered.end(), body);
                const int32_t behind = at == numbered.end() ? int32_t(numbered.size() / 2)
                                                            : int32_t(at - numbered.begin()) + 1;
                for (const int32_t from : {0, behind}) {
                    const std::vector<int32_t> places = placesOf(block.kept.search(body, from));
                    EXPECT_EQ(places, placesOf(block.walking.search(body, from)))
                        << c.name << ", " << stage << ", body " << i << ", from " << from;
                    found += places.empty() ? 0 : 1;
                }
            }
            return found;
        };
        EXPECT_GT(compare("before the moves"), c.foundBefore) << c.name;
        int found = 0;
        for (size_t k = 0; k < block.cubes.size(); k += 7) {
            HardBody* mover = block.cubes[k];
            const HardBody* target = block.cubes[(k * 13 + 5) % block.cubes.size()];
            mover->translate(target->getDyn().position + MgcVector3(0.9, 0.3, -0.4) - mover->getDyn().position);
            mover->updateCollisionData();
            block.kept.moved(mover);
            block.walking.moved(mover);
            found += compare("after moving cube " + std::to_string(k));
        }
        EXPECT_GT(found, c.foundWhileMoving) << c.name;
    }
}

// The bodies of one corner of the block are numbered, alone or as the tail
// of the whole list, and then move one by one across the block, each next
// to a body far from every numbered one: the searches for the bodies they
// come near find them there, as the grid walk does.
TEST(BroadPhaseSearchRange, NumberedBodiesMovingAwayFromTheOthersAreFoundWhereTheyNowAre)
{
    for (const bool asTail : {false, true}) {
        const char* name = asTail ? "the corner as the tail of every body" : "the corner alone";
        Block block;
        const std::vector<HardBody*> all = block.ordered(Order::AsBuilt);
        // The twelve cubes nearest the corner at the lowest x and z, and the
        // twelve farthest from it.
        std::vector<HardBody*> byCorner = block.cubes;
        auto cornerDistance = [](const HardBody* b) { return b->getDyn().position.x + b->getDyn().position.z; };
        std::sort(byCorner.begin(), byCorner.end(),
                  [&](const HardBody* a, const HardBody* b) { return cornerDistance(a) < cornerDistance(b); });
        const std::vector<HardBody*> corner(byCorner.begin(), byCorner.begin() + 12);
        const std::vector<HardBody*> far(byCorner.end() - 12, byCorner.end());
        // The corner's bodies in list order, and the others.
        std::vector<HardBody*> cornerListed;
        std::vector<HardBody*> numbered;
        for (HardBody* b : all)
            (std::find(corner.begin(), corner.end(), b) != corner.end() ? cornerListed : numbered).push_back(b);
        if (asTail) {
            // The corner's bodies at the end, backwards.
            numbered.insert(numbered.end(), cornerListed.rbegin(), cornerListed.rend());
        } else {
            numbered = cornerListed;
        }
        NodeList<HardBody*> list;
        numberBoth(block, list, numbered);
        if (asTail) {
            EXPECT_EQ(block.kept.orderedCount(), int32_t(all.size()) - 12) << name;
        }
        auto compare = [&](const std::string& stage) {
            int found = 0;
            for (size_t i = 0; i < all.size(); ++i) {
                HardBody* body = all[i];
                if (!block.kept.narrows(body))
                    continue;
                const std::vector<int32_t> places = placesOf(block.kept.search(body, 0));
                EXPECT_EQ(places, placesOf(block.walking.search(body, 0))) << name << ", " << stage << ", body " << i;
                found += places.empty() ? 0 : 1;
            }
            return found;
        };
        compare("before the moves");
        int farFound = 0;
        for (size_t k = 0; k < corner.size(); ++k) {
            HardBody* mover = corner[k];
            mover->translate(far[k]->getDyn().position + MgcVector3(0.8, 0.2, 0.3) - mover->getDyn().position);
            mover->updateCollisionData();
            block.kept.moved(mover);
            block.walking.moved(mover);
            compare("after moving corner cube " + std::to_string(k));
            // The far body finds the one that came next to it.
            const int32_t moverPlace = int32_t(std::find(numbered.begin(), numbered.end(), mover) - numbered.begin());
            for (const BroadPhase::Near& n : block.kept.search(far[k], 0))
                farFound += n.order == moverPlace ? 1 : 0;
        }
        EXPECT_EQ(farFound, int32_t(corner.size())) << name;
    }
}

namespace {
#if defined(__x86_64__) || defined(__i386__)
// visitNear with the box tests on four lanes, built for processors with AVX.
template <class Visit>
[[gnu::target("avx"), gnu::flatten]] void visitNearWide(BroadPhase& broad, int32_t searcher, int32_t from, Visit& visit)
{
    broad.visitNear<true>(searcher, from, visit);
}
#endif

// What a walk's visits do: every so many visits one moves a cube next to
// the visited body (and tells the broad phase), so that it takes a new grid
// box near the searched body and joins the kept lists there, and others
// report that something may have changed without moving anything.
struct VisitPlan {
    int visits = 0;
    int moves = 0;
    // True when the visit changed nothing.
    bool act(Block& block, std::vector<int32_t>& seen, const BroadPhase::Near& n)
    {
        seen.push_back(n.order);
        const int k = visits++;
        if (k % 11 == 3) {
            HardBody* mover = block.cubes[size_t(k * 7) % block.cubes.size()];
            mover->translate(n.body->getDyn().position + MgcVector3(0.6, 0.3, -0.4) - mover->getDyn().position);
            mover->updateCollisionData();
            block.kept.moved(mover);
            ++moves;
            return false;
        }
        return k % 5 != 1;
    }
};
}  // namespace

// The walk that visits the results as it reads the kept lists
// (BroadPhase::visitNear) visits the bodies searchNear visits, in the same
// order, while visits move bodies (the walk then searches again behind the
// visited body) or say that they may have changed something without moving
// one (the walk goes on where it stood): two blocks alike, one walked each
// way, every body searched for from behind its own place, in every order of
// the numbered list that the loops search, with the box tests of either
// build.
TEST(BroadPhaseSearchRange, WalksVisitingAsTheyReadVisitWhatTheSearchesVisit)
{
    for (const OrderCase& c : kOrderCases) {
        if (c.order == Order::WithStranger)
            continue;  // not searched: the loops walk that list whole
        for (const bool wide : {false, true}) {
#if defined(__x86_64__) || defined(__i386__)
            if (wide && !BroadPhase::wideWalks())
                continue;
#else
            if (wide)
                continue;
#endif
            Block walked;
            Block searched;
            // The cubes alone: the loops that walk as they read number lists
            // of bodies in the grid (a body outside it, as the ground, takes
            // the search's own path).
            auto cubesOf = [](Block& block, Order order) {
                std::vector<HardBody*> bodies = block.ordered(order);
                bodies.erase(std::remove(bodies.begin(), bodies.end(), block.scene.ground.get()), bodies.end());
                return bodies;
            };
            const std::vector<HardBody*> walkedBodies = cubesOf(walked, c.order);
            const std::vector<HardBody*> searchedBodies = cubesOf(searched, c.order);
            NodeList<HardBody*> walkedList;
            NodeList<HardBody*> searchedList;
            fill(walkedList, walkedBodies);
            fill(searchedList, searchedBodies);
            walked.kept.numberList(walkedList);
            searched.kept.numberList(searchedList);
            ASSERT_TRUE(walked.kept.searchesNumbered()) << c.name;
            VisitPlan walkPlan;
            VisitPlan searchPlan;
            for (size_t i = 0; i < walkedBodies.size(); ++i) {
                const int32_t walker = walked.kept.searcher(walkedBodies[i]);
                const int32_t searcher = searched.kept.searcher(searchedBodies[i]);
                ASSERT_EQ(walker, searcher) << c.name << ", body " << i;
                if (walker < 0)
                    continue;
                std::vector<int32_t> walkSeen;
                std::vector<int32_t> searchSeen;
                auto walkVisit = [&](const BroadPhase::Near& n) { return walkPlan.act(walked, walkSeen, n); };
#if defined(__x86_64__) || defined(__i386__)
                if (wide)
                    visitNearWide(walked.kept, walker, int32_t(i) + 1, walkVisit);
                else
#endif
                    walked.kept.visitNear<false>(walker, int32_t(i) + 1, walkVisit);
                searchNear(searched.kept, searcher, int32_t(i) + 1, INT32_MAX,
                           [&](const BroadPhase::Near& n) { searchPlan.act(searched, searchSeen, n); });
                EXPECT_EQ(walkSeen, searchSeen) << c.name << (wide ? ", four lanes" : "") << ", body " << i;
            }
            EXPECT_GT(walkPlan.visits, 150) << c.name;
            EXPECT_GT(walkPlan.moves, 12) << c.name;
            EXPECT_EQ(walkPlan.visits, searchPlan.visits) << c.name;
        }
    }
}

// A short numbered list (the cubes of one corner of the block and the
// ground, as the resting bodies that every moving body searches) searched
// for by every cube: where the search's start that visits only the body
// outside the grid (BroadPhase::visitOutsideGridOnly) answers, it visits
// what the search visits, and where it leaves the search to be made, from
// the place it gives, the search visits the rest; while visits move cubes
// (the corner's among them, which widen the numbering's box) or say that
// they may have changed something without moving one.
TEST(BroadPhaseSearchRange, SearchesAnsweredOutsideTheGridVisitWhatTheSearchesVisit)
{
    Block walked;
    Block searched;
    // The 34 cubes nearest the corner at the lowest x and z, then the
    // ground: longer than a list walked whole, short beside the slots.
    auto numbered = [](Block& block) {
        std::vector<HardBody*> byCorner = block.cubes;
        auto cornerDistance = [](const HardBody* b) { return b->getDyn().position.x + b->getDyn().position.z; };
        std::stable_sort(byCorner.begin(), byCorner.end(),
                         [&](const HardBody* a, const HardBody* b) { return cornerDistance(a) < cornerDistance(b); });
        std::vector<HardBody*> bodies(byCorner.begin(), byCorner.begin() + 34);
        bodies.push_back(block.scene.ground.get());
        return bodies;
    };
    NodeList<HardBody*> walkedList;
    NodeList<HardBody*> searchedList;
    fill(walkedList, numbered(walked));
    fill(searchedList, numbered(searched));
    walked.kept.numberList(walkedList);
    searched.kept.numberList(searchedList);
    ASSERT_TRUE(walked.kept.searchesNumbered());
    const std::vector<HardBody*> walkers = walked.ordered(Order::AsBuilt);
    const std::vector<HardBody*> searchers = searched.ordered(Order::AsBuilt);
    const int32_t groundPlace = 34;
    VisitPlan walkPlan;
    VisitPlan searchPlan;
    int answered = 0;
    int groundVisitsAnswered = 0;
    for (size_t i = 0; i < walkers.size(); ++i) {
        const int32_t walker = walked.kept.searcher(walkers[i]);
        const int32_t searcher = searched.kept.searcher(searchers[i]);
        ASSERT_EQ(walker, searcher) << "body " << i;
        if (walker < 0)
            continue;
        std::vector<int32_t> walkSeen;
        std::vector<int32_t> searchSeen;
        auto walkVisit = [&](const BroadPhase::Near& n) { return walkPlan.act(walked, walkSeen, n); };
        int32_t from = 0;
        if (walked.kept.visitOutsideGridOnly(walker, from, walkVisit)) {
            ++answered;
            groundVisitsAnswered += int(std::count(walkSeen.begin(), walkSeen.end(), groundPlace));
        } else {
            searchNear(walked.kept, walker, from, INT32_MAX, [&](const BroadPhase::Near& n) { walkVisit(n); });
        }
        searchNear(searched.kept, searcher, 0, INT32_MAX,
                   [&](const BroadPhase::Near& n) { searchPlan.act(searched, searchSeen, n); });
        EXPECT_EQ(walkSeen, searchSeen) << "body " << i;
    }
    EXPECT_GT(answered, 20);
    EXPECT_GT(groundVisitsAnswered, 5);
    EXPECT_GT(walkPlan.moves, 3);
    EXPECT_EQ(walkPlan.visits, searchPlan.visits);
}
