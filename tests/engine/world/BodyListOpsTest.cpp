#include "engine/world/BodyListOps.h"

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/HeapCounter.h"
#include "support/WorldTestBody.h"

namespace {

using BodyListOps::BodyList;
using BodyListOps::Node;

std::vector<HardBody*> readForward(const BodyList& list)
{
    std::vector<HardBody*> out;
    for (const Node* node = list.sentinel->next; node; node = node->next)
        out.push_back(node->value);
    return out;
}

// The list read from its last element (the sentinel's back link) to the
// front, then reversed: equal to the forward reading when every link holds.
std::vector<HardBody*> readBackward(const BodyList& list)
{
    std::vector<HardBody*> out;
    for (const Node* node = list.sentinel->prev; node != list.sentinel; node = node->prev)
        out.insert(out.begin(), node->value);
    return out;
}

// Where an arrival of the given index goes: after the last body whose index
// is less than or equal to its own, at the front when there is none.
void insertByRule(std::vector<HardBody*>& model, HardBody* body)
{
    size_t at = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        if (model[i]->info.index <= body->info.index)
            at = i + 1;
    }
    model.insert(model.begin() + long(at), body);
}

void eraseBody(std::vector<HardBody*>& model, const HardBody* body)
{
    for (size_t i = 0; i < model.size(); ++i) {
        if (model[i] == body) {
            model.erase(model.begin() + long(i));
            return;
        }
    }
}

void expectHolds(const BodyList& list, const std::vector<HardBody*>& model)
{
    EXPECT_EQ(readForward(list), model);
    EXPECT_EQ(readBackward(list), model);
    EXPECT_EQ(list.count, int(model.size()));
}

struct Bodies {
    explicit Bodies(int n, uint32_t seed)
    {
        std::mt19937 random(seed);
        for (int i = 0; i < n; ++i) {
            bodies.push_back(std::make_unique<WorldTestBody>());
            // Few distinct indices, so that equal ones meet.
            bodies.back()->info.index = uint32_t(random() % uint32_t(n / 3 + 1));
        }
    }
    HardBody* operator[](size_t i) const { return bodies[i].get(); }
    std::vector<std::unique_ptr<WorldTestBody>> bodies;
};

TEST(BodyListOps, InsertsInIndexOrderKeepingArrivalsOfEqualIndexInOrder)
{
    Bodies bodies(40, 7);
    BodyList list;
    std::vector<HardBody*> model;
    for (size_t i = 0; i < bodies.bodies.size(); ++i) {
        ASSERT_TRUE(BodyListOps::insertInIndexOrder(list, bodies[i]));
        insertByRule(model, bodies[i]);
        expectHolds(list, model);
    }
    EXPECT_TRUE(BodyListOps::isInIndexOrder(list));
}

// A list that is not in index order (front pushes) still takes a body after
// the last one of lower or equal index, as reading it from the front finds.
TEST(BodyListOps, InsertsAfterTheLastLowerOrEqualIndexInAnUnorderedList)
{
    Bodies bodies(30, 11);
    BodyList list;
    std::vector<HardBody*> model;
    for (size_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(BodyListOps::pushFront(list, bodies[i]));
        model.insert(model.begin(), bodies[i]);
        expectHolds(list, model);
    }
    for (size_t i = 20; i < 30; ++i) {
        ASSERT_TRUE(BodyListOps::insertInIndexOrder(list, bodies[i]));
        insertByRule(model, bodies[i]);
        expectHolds(list, model);
    }
}

// Moves between lists, removals and re-sorting in a seeded mix: both lists
// read the same forwards and backwards after every operation, hold exactly
// the bodies put in them, and match the order the rules give.
TEST(BodyListOps, SeededMovesKeepBothListsLinkedAndInTheirOrder)
{
    Bodies bodies(60, 3);
    BodyList awake;
    BodyList asleep;
    std::vector<HardBody*> awakeModel;
    std::vector<HardBody*> asleepModel;
    for (size_t i = 0; i < bodies.bodies.size(); ++i) {
        ASSERT_TRUE(BodyListOps::insertInIndexOrder(awake, bodies[i]));
        insertByRule(awakeModel, bodies[i]);
    }
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        HardBody* body = bodies[random() % bodies.bodies.size()];
        const bool isAwake = BodyListOps::contains(awake, body);
        ASSERT_NE(isAwake, BodyListOps::contains(asleep, body));
        switch (random() % 4) {
        case 0:
        case 1:
            if (isAwake) {
                BodyListOps::moveToFront(awake, BodyListOps::find(awake, body), asleep);
                eraseBody(awakeModel, body);
                asleepModel.insert(asleepModel.begin(), body);
            } else {
                BodyListOps::moveInIndexOrder(asleep, BodyListOps::find(asleep, body), awake);
                eraseBody(asleepModel, body);
                insertByRule(awakeModel, body);
            }
            break;
        case 2:
            // Out and straight back in: the node comes from the pool.
            if (isAwake) {
                ASSERT_TRUE(BodyListOps::remove(awake, body));
                eraseBody(awakeModel, body);
                ASSERT_TRUE(BodyListOps::insertInIndexOrder(awake, body));
                insertByRule(awakeModel, body);
            } else {
                ASSERT_TRUE(BodyListOps::remove(asleep, body));
                eraseBody(asleepModel, body);
                ASSERT_TRUE(BodyListOps::pushFront(asleep, body));
                asleepModel.insert(asleepModel.begin(), body);
            }
            break;
        default: {
            BodyListOps::sortByIndex(asleep);
            std::vector<HardBody*> sorted;
            for (HardBody* b : asleepModel)
                insertByRule(sorted, b);
            asleepModel = sorted;
            break;
        }
        }
        expectHolds(awake, awakeModel);
        expectHolds(asleep, asleepModel);
        ASSERT_FALSE(HasFailure()) << "round " << round;
    }
    EXPECT_TRUE(BodyListOps::isInIndexOrder(awake));
}

TEST(BodyListOps, RemovingTheLastBodiesLeavesTheBackLinkOnTheSentinel)
{
    Bodies bodies(3, 1);
    BodyList list;
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(BodyListOps::insertInIndexOrder(list, bodies[i]));
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(BodyListOps::remove(list, bodies[i]));
    EXPECT_FALSE(BodyListOps::remove(list, bodies[0]));
    EXPECT_EQ(list.sentinel->prev, list.sentinel);
    EXPECT_EQ(list.count, 0);
    ASSERT_TRUE(BodyListOps::insertInIndexOrder(list, bodies[1]));
    expectHolds(list, {bodies[1]});
}

std::vector<const Node*> nodesOf(const BodyList& list)
{
    std::vector<const Node*> out;
    for (const Node* node = list.sentinel->next; node; node = node->next)
        out.push_back(node);
    return out;
}

// The places (in `nodes`) of the pooled nodes, in the pool's order.
std::vector<long> pooledPlaces(const BodyList& list, const std::vector<const Node*>& nodes)
{
    std::vector<long> out;
    for (const Node* node = list.freeList; node; node = node->next)
        out.push_back(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
    return out;
}

// Batches with repeated bodies and bodies not listed, against one remove()
// per body on a copy of the same list: the same bodies left in the same order,
// and the freed nodes reused in the same order.
TEST(BodyListOps, RemovingABatchIsRemovingEachBodyInTurn)
{
    Bodies bodies(24, 9);
    std::mt19937 random(13);
    BodyListOps::RemovalBatch batch;
    for (int round = 0; round < 50; ++round) {
        BodyList together;
        BodyList oneByOne;
        for (int i = 0; i < 30; ++i) {
            // Some bodies twice, some not at all.
            HardBody* body = bodies[random() % 20];
            ASSERT_TRUE(BodyListOps::pushFront(together, body));
            ASSERT_TRUE(BodyListOps::pushFront(oneByOne, body));
        }
        batch.bodies.clear();
        const size_t n = random() % 12;
        for (size_t i = 0; i < n; ++i)
            batch.bodies.push_back(bodies[random() % 24]);
        const std::vector<HardBody*> asked = batch.bodies;
        const std::vector<const Node*> placesTogether = nodesOf(together);
        const std::vector<const Node*> placesOneByOne = nodesOf(oneByOne);

        BodyListOps::removeEach(together, batch);
        for (HardBody* body : asked)
            BodyListOps::remove(oneByOne, body);
        expectHolds(together, readForward(oneByOne));
        EXPECT_EQ(batch.bodies, asked);

        // The pools hand the freed nodes out again in the same order.
        EXPECT_EQ(pooledPlaces(together, placesTogether), pooledPlaces(oneByOne, placesOneByOne));
        ASSERT_FALSE(HasFailure()) << "round " << round;
    }
}

// Batches of 0 to 15 detached nodes linked into a list in index order, in an
// unordered list (front pushes) and an ascending one, with equal indices
// among the list's bodies, the batch's and across both: the list is the
// one linkInIndexOrder gives for each node in turn, and reads the same both
// ways.
TEST(BodyListOps, LinkingABatchInIndexOrderIsLinkingEachNodeInTurn)
{
    Bodies bodies(60, 17);
    std::mt19937 random(19);
    BodyListOps::LinkBatch batch;
    for (int round = 0; round < 200; ++round) {
        const bool ascending = round % 2 == 1;
        std::vector<size_t> order(bodies.bodies.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        const size_t listed = random() % 40;
        const size_t joining = random() % 16;
        BodyList together;
        BodyList oneByOne;
        for (size_t k = 0; k < listed; ++k) {
            HardBody* body = bodies[order[k]];
            if (ascending) {
                ASSERT_TRUE(BodyListOps::insertInIndexOrder(together, body));
                ASSERT_TRUE(BodyListOps::insertInIndexOrder(oneByOne, body));
            } else {
                ASSERT_TRUE(BodyListOps::pushFront(together, body));
                ASSERT_TRUE(BodyListOps::pushFront(oneByOne, body));
            }
        }
        // The joining nodes come detached from lists of their own.
        BodyList fromTogether;
        BodyList fromOneByOne;
        batch.nodes.clear();
        std::vector<Node*> single;
        for (size_t k = listed; k < listed + joining; ++k) {
            ASSERT_TRUE(BodyListOps::pushFront(fromTogether, bodies[order[k]]));
            ASSERT_TRUE(BodyListOps::pushFront(fromOneByOne, bodies[order[k]]));
            batch.nodes.push_back(BodyListOps::detach(fromTogether, fromTogether.sentinel->next));
            single.push_back(BodyListOps::detach(fromOneByOne, fromOneByOne.sentinel->next));
        }
        const std::vector<Node*> asked = batch.nodes;

        BodyListOps::linkEachInIndexOrder(together, batch);
        for (Node* node : single)
            BodyListOps::linkInIndexOrder(oneByOne, node);
        expectHolds(together, readForward(oneByOne));
        EXPECT_EQ(batch.nodes, asked);
        if (ascending) {
            EXPECT_TRUE(BodyListOps::isInIndexOrder(together));
        }
        ASSERT_FALSE(HasFailure()) << "round " << round;
    }
}

}  // namespace

// An empty pool is refilled in one go: a run of adds allocates once per
// kNodeBatch adds. The refill is best effort: an add whose own node the heap
// refuses fails and leaves the list as it was, an add whose refill the heap
// refuses still succeeds, and each list stays linked through it all.
TEST(BodyListOps, AddsTakeTheirNodesFromBatchesAndOnlyTheirOwnNodeCanFailThem)
{
    const Bodies bodies(3 * BodyListOps::kNodeBatch, 11);
    BodyList list;
    std::vector<HardBody*> model;
    model.reserve(size_t(2 * BodyListOps::kNodeBatch));
    heapcounter::startCounting();
    for (int i = 0; i < 2 * BodyListOps::kNodeBatch; ++i) {
        ASSERT_TRUE(BodyListOps::insertInIndexOrder(list, bodies[size_t(i)])) << i;
        insertByRule(model, bodies[size_t(i)]);
    }
    EXPECT_EQ(heapcounter::stopCounting(), 2 * BodyListOps::kNodeBatch);
    expectHolds(list, model);

    struct Case {
        const char* name;
        long failing;  // the allocation of the add that fails
        bool added;
    };
    const Case cases[] = {
        {"the add's own node", 1, false},
        {"the first pooled node", 2, true},
        {"the last pooled node", BodyListOps::kNodeBatch, true},
    };
    size_t next = size_t(2 * BodyListOps::kNodeBatch);
    for (const Case& c : cases) {
        BodyList fresh;
        std::vector<HardBody*> freshModel;
        heapcounter::failAllocationNumber(c.failing);
        const bool added = BodyListOps::pushFront(fresh, bodies[next]);
        EXPECT_TRUE(heapcounter::stopFailing()) << c.name;
        EXPECT_EQ(added, c.added) << c.name;
        if (added)
            freshModel.push_back(bodies[next]);
        expectHolds(fresh, freshModel);
        // The adds after it take what the refill pooled, then refill again.
        for (int k = 0; k < BodyListOps::kNodeBatch; ++k) {
            ASSERT_TRUE(BodyListOps::pushFront(fresh, bodies[next + 1 + size_t(k)])) << c.name << ", add " << k;
            freshModel.insert(freshModel.begin(), bodies[next + 1 + size_t(k)]);
        }
        expectHolds(fresh, freshModel);
    }
}
