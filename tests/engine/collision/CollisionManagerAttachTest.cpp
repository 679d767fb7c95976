// The constraint records queued pairs take before their correction, with
// fragment records anywhere in the list (before, among and after the
// ordinary records the pairs find), and the records a build merges when many
// pairs share bodies.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactConstraint.h"
#include "support/ContactScene.h"
#include "support/PooledPairs.h"
#include "support/WorldTestBody.h"

using Mgc::MgcVector3;

namespace {

// Records of usedConstraints as a pair walking the list from the front
// takes them: every record of a fragment of a fracture body the pair
// touches, and the first record of either of its bodies, where it stops.
std::vector<ContactConstraint*> recordsTakenBy(const ContactPair* pair, const std::vector<ContactConstraint*>& records)
{
    std::vector<ContactConstraint*> taken;
    for (ContactConstraint* record : records) {
        const HardBody* body = record->body;
        if (!body)
            continue;
        if (const FractureBody* owner = body->getParent()) {
            if (owner == pair->bodyA->getParent() || owner == pair->bodyB->getParent())
                taken.push_back(record);
        } else if (body == pair->bodyA || body == pair->bodyB) {
            taken.push_back(record);
            break;
        }
    }
    return taken;
}

std::vector<ContactConstraint*> listedRecords(const NodeList<ContactConstraint*>& list)
{
    std::vector<ContactConstraint*> out;
    for (auto* node = list.sentinel->next; node; node = node->next)
        out.push_back(node->value);
    return out;
}

struct AttachCase {
    const char* name;
    // Record bodies from the front of the list: "o0" .. "o5" ordinary
    // bodies, "a0", "a1" fragments of one fracture body, "b0" of another,
    // "-" no body.
    std::vector<std::string> records;
};

void PrintTo(const AttachCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordsOfQueuedPairs : public testing::TestWithParam<AttachCase> {};

TEST_P(RecordsOfQueuedPairs, EachPairTakesWhatAWalkOfTheListFromTheFrontTakes)
{
    CollisionManager manager;
    manager.clear();
    manager.pairStamp = 3;
    std::vector<std::unique_ptr<WorldTestBody>> ordinary;
    for (int i = 0; i < 6; ++i) {
        ordinary.push_back(std::make_unique<WorldTestBody>("ordinary"));
        ordinary.back()->enableInContact();
    }
    contactscene::CubeRow rowA(MgcVector3(0, 0.5, 0), 2);
    contactscene::CubeRow rowB(MgcVector3(0, 0.5, 4), 2);
    for (contactscene::CubeRow* row : {&rowA, &rowB}) {
        for (auto& cube : row->cubes)
            cube->enableInContact();
    }
    auto bodyNamed = [&](const std::string& name) -> HardBody* {
        if (name == "-")
            return nullptr;
        const size_t k = size_t(name[1] - '0');
        if (name[0] == 'o')
            return ordinary[k].get();
        return (name[0] == 'a' ? rowA : rowB).cubes[k].get();
    };

    std::vector<ContactConstraint*> records;
    for (const std::string& name : GetParam().records) {
        ContactConstraint* record = manager.allocContactConstraint();
        ASSERT_NE(record, nullptr);
        record->body = bodyNamed(name);
        record->stamp = -1;
        records.push_back(record);
    }
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        ASSERT_TRUE(manager.usedConstraints.push(*it));

    // In list order: pairs of ordinary bodies, of a fragment and an ordinary
    // body, of two fragments, and one pair whose bodies have no record.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"o0", "o1"}, {"o2", "o3"}, {"a0", "o4"}, {"o5", "b0"}, {"a1", "o0"},
        {"o4", "o5"}, {"o3", "a0"}, {"b1", "a1"}, {"o2", "o1"}, {"b0", "o3"}};
    std::vector<ContactPair*> queued;
    for (const auto& [a, b] : pairs)
        queued.push_back(support::makePair(manager, bodyNamed(a), bodyNamed(b), 1));
    for (auto it = queued.rbegin(); it != queued.rend(); ++it)
        ASSERT_TRUE(manager.newPairs.push(*it));

    manager.attachConstraints();

    std::vector<ContactConstraint*> stamped;
    for (ContactPair* pair : queued) {
        std::vector<ContactConstraint*> expected = recordsTakenBy(pair, records);
        stamped.insert(stamped.end(), expected.begin(), expected.end());
        // The pair's list puts the last record taken first.
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(listedRecords(pair->constraints), expected) << pair->bodyA->info.name;
        EXPECT_EQ(pair->constraintCount, int(expected.size()));
    }
    for (ContactConstraint* record : records) {
        const bool taken = std::find(stamped.begin(), stamped.end(), record) != stamped.end();
        EXPECT_EQ(record->stamp, taken ? 3 : -1);
    }
    // The list of records is left as it was.
    EXPECT_EQ(listedRecords(manager.usedConstraints), records);

    for (ContactPair* pair : queued) {
        pair->constraints.clear();
        manager.freePair(pair, 0);
    }
    manager.newPairs.clear();
}

INSTANTIATE_TEST_SUITE_P(Layouts, RecordsOfQueuedPairs,
                         testing::Values(AttachCase{"NoFragments", {"o1", "o3", "-", "o0", "o4", "o2", "o5", "o1"}},
                                         AttachCase{"FragmentFirst", {"a1", "o1", "o0", "b0", "o3", "o4", "a0"}},
                                         AttachCase{"FragmentsAfterSomeRecordsAreFound",
                                                    {"o0", "o1", "o2", "o3", "a0", "o4", "b1", "o5", "a1"}},
                                         AttachCase{"FragmentsOnly", {"a0", "b0", "a1"}},
                                         AttachCase{"SomeBodiesWithoutRecords", {"-", "o5", "-", "o2"}},
                                         AttachCase{"NoRecords", {}}),
                         [](const testing::TestParamInfo<AttachCase>& info) { return std::string(info.param.name); });

// Pairs of many bodies on a static ground, bodies recurring: the build keeps
// one record per body holding the contacts of all its pairs, and the list
// holds them by the last pair of each body, the latest first.
TEST(CollisionManagerDetect, BuildKeepsOneRecordPerBodyOrderedByItsLastPair)
{
    CollisionManager manager;
    manager.clear();
    WorldTestBody ground("ground");
    ground.enableStatic();
    std::vector<std::unique_ptr<WorldTestBody>> boxes;
    for (int i = 0; i < 5; ++i) {
        boxes.push_back(std::make_unique<WorldTestBody>("box"));
        boxes.back()->setContactStage(1);
    }
    // Box numbers of the pairs in list order, with their contact counts.
    const int order[][2] = {{0, 1}, {1, 2}, {0, 3}, {2, 1}, {1, 2}, {0, 1}, {3, 4}, {2, 2}, {0, 2}};
    std::vector<ContactPair*> queued;
    for (const auto& [box, contacts] : order)
        queued.push_back(support::makePair(manager, boxes[size_t(box)].get(), &ground, uint32_t(contacts)));
    for (auto it = queued.rbegin(); it != queued.rend(); ++it)
        ASSERT_TRUE(manager.newPairs.push(*it));

    EXPECT_EQ(manager.buildContactConstraints(), 4);
    EXPECT_EQ(manager.constraintsInUse, 4);
    EXPECT_EQ(manager.freeConstraints.count, CollisionManager::EmbeddedConstraintCount - 4);
    // Last pairs: box 0 (ninth), box 2 (eighth), box 3 (seventh), box 1 (sixth).
    const std::vector<ContactConstraint*> kept = listedRecords(manager.usedConstraints);
    ASSERT_EQ(kept.size(), 4u);
    const int expectedBodies[] = {0, 2, 3, 1};
    const uint32_t expectedCounts[] = {1 + 3 + 1 + 2, 1 + 2, 4, 2 + 2};
    for (size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(kept[k]->body, boxes[size_t(expectedBodies[k])].get()) << k;
        EXPECT_EQ(kept[k]->count, expectedCounts[k]) << k;
    }
    EXPECT_FALSE(boxes[4]->isInContact());
    for (int box : {0, 1, 2, 3})
        EXPECT_TRUE(boxes[size_t(box)]->isInContact());

    manager.newPairs.clear();
    for (ContactPair* pair : queued)
        manager.freePair(pair, 0);
}

}  // namespace
