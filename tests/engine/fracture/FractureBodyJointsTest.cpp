#include "engine/fracture/FractureBody.h"

#include "engine/fracture/DynamicStress.h"

#include <gtest/gtest.h>

#include "support/BoxTestBody.h"
#include "support/FractureChain.h"
#include "support/HeapCounter.h"
#include "support/TestMath.h"
#include <memory>
#include <vector>

using Mgc::MgcVector3;

namespace {

// A fracture body over n boxes in a row along x; the joints are made on
// request. Joints handed to the body are owned by it (clearLists frees them).
struct Row {
    std::vector<std::unique_ptr<BoxTestBody>> boxes;
    FractureBody body;

    explicit Row(int n)
    {
        for (int i = 0; i < n; ++i) {
            boxes.push_back(std::make_unique<BoxTestBody>(eHBodyType::HullBody, MgcVector3(1, 1, 1), 1.0 + i));
            boxes.back()->init(MgcVector3(double(i), 0, 0), support::identity(), MgcVector3(1, 1, 1));
            body.addJointBody(boxes.back().get());
        }
    }
    ~Row() { body.clearLists(); }

    DynamicStress* joint(int a, int b, unsigned index)
    {
        auto* j = new DynamicStress();
        j->attach((boxes[a]->dyn.position + boxes[b]->dyn.position) / 2.0, 1, boxes[a].get(), boxes[b].get());
        j->setIndex(index);
        return j;
    }

    std::vector<unsigned> activeIndices()
    {
        std::vector<unsigned> out;
        for (auto* node = body.activeJoints.sentinel->next; node; node = node->next) {
            out.push_back(node->value->getIndex());
        }
        return out;
    }
};

}  // namespace

TEST(FractureBodyJoints, NewBodyIsKindFiveAndWhole)
{
    FractureBody body;
    EXPECT_EQ(body.getType(), eHBodyType::FractureBody);
    EXPECT_EQ(body.getMaxCracks(), 8);
    EXPECT_EQ(body.getPropagationType(), 0);
    EXPECT_EQ(body.getTreeMesh(), nullptr);
    EXPECT_FALSE(body.isSplitReady());
    EXPECT_FALSE(body.isSplitted());
    EXPECT_TRUE(body.isBreakable());
    EXPECT_EQ(body.getFirstActiveJoint(), nullptr);
    EXPECT_EQ(body.getFirstBody(), nullptr);
    EXPECT_EQ(body.getNextBody(), nullptr);
    EXPECT_EQ(body.getFirstFBody(), nullptr);
    EXPECT_EQ(body.getTreeDepth(), 0u);
}

TEST(FractureBodyJoints, AddJointKeepsIndexOrderAndInsertionOrderOfEqualIndices)
{
    Row row(5);
    DynamicStress* first5 = row.joint(0, 1, 5);
    DynamicStress* second5 = row.joint(2, 3, 5);
    row.body.addJoint(first5);
    row.body.addJoint(row.joint(1, 2, 2));
    row.body.addJoint(second5);
    row.body.addJoint(row.joint(3, 4, 9));
    EXPECT_EQ(row.activeIndices(), (std::vector<unsigned>{2, 5, 5, 9}));
    auto* node = row.body.activeJoints.sentinel->next->next;
    EXPECT_EQ(node->value, first5);
    EXPECT_EQ(node->next->value, second5);
    EXPECT_EQ(row.body.getNJointBodies(), 5u);
    EXPECT_EQ(row.body.getNDisconectBodies(), 0u);
    for (auto& box : row.boxes) {
        EXPECT_EQ(box->getParent(), &row.body);
        EXPECT_TRUE(box->isJoined());
    }
    EXPECT_EQ(row.boxes[1]->jointCount, 2);
}

TEST(FractureBodyJoints, AddJointIgnoresMissingEndsAndDuplicates)
{
    Row row(2);
    DynamicStress loose;
    loose.attach(MgcVector3(0, 0, 0), 1, row.boxes[0].get(), nullptr);
    row.body.addJoint(&loose);
    row.body.addJoint(nullptr);
    EXPECT_EQ(row.body.getNActiveJoints(), 0u);
    DynamicStress* j = row.joint(0, 1, 0);
    row.body.addJoint(j);
    row.body.addJoint(j);
    EXPECT_EQ(row.body.getNActiveJoints(), 1u);
    EXPECT_EQ(row.boxes[0]->jointCount, 1);
    row.boxes[0]->clearJoints();  // `loose` is a stack joint: forget it first
}

// A joint taken out (a stress node disconnected) and handed back is held
// again, ends and all, and the body owns it once: clearLists (~Row) frees it
// a single time, where a second delete is a double free.
TEST(FractureBodyJoints, AJointRemovedAndAddedAgainIsHeldAgainAndFreedOnce)
{
    Row row(3);
    DynamicStress* j = row.joint(0, 1, 0);
    row.body.addJoint(j);
    row.body.addJoint(row.joint(1, 2, 1));
    row.body.removeJoint(j);
    EXPECT_FALSE(row.body.hasJointBody(row.boxes[0].get()));
    row.body.addJoint(j);
    EXPECT_EQ(row.activeIndices(), (std::vector<unsigned>{0, 1}));
    EXPECT_TRUE(j->isActive());
    EXPECT_TRUE(row.body.hasJointBody(row.boxes[0].get()));
    EXPECT_EQ(row.boxes[0]->getParent(), &row.body);
    EXPECT_FALSE(row.body.removedJoints.contains(j));
}

TEST(FractureBodyJoints, AddedBodiesWaitDisconnectedUntilAJointAttachesThem)
{
    Row row(3);
    row.body.addJointBody(row.boxes[0].get());  // once only
    EXPECT_EQ(row.body.getNDisconectBodies(), 3u);
    row.body.addJoint(row.joint(0, 1, 0));
    EXPECT_EQ(row.body.getNDisconectBodies(), 1u);
    EXPECT_EQ(row.body.getNJointBodies(), 2u);
    EXPECT_TRUE(row.body.hasJointBody(row.boxes[0].get()));
    EXPECT_FALSE(row.body.hasJointBody(row.boxes[2].get()));
}

// A fragment of the body, or of one of the parts it split into, is not a
// body waiting to be joined: listed loose as well it would enter the world a
// second time as a body of its own. A fragment of another fracture body is
// taken, as a body moving over from that one.
TEST(FractureBodyJoints, AddJointBodyIgnoresFragmentsOfThisBodyAndOfItsParts)
{
    support::FractureChain chain(4, {{0, 1}, {1, 2}, {2, 3}});
    chain.body.addJointBody(chain.boxes[1].get());
    EXPECT_EQ(chain.body.getNDisconectBodies(), 0u);
    EXPECT_TRUE(chain.body.hasJointBody(chain.boxes[1].get()));

    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.deActivateJoint(chain.joints[0]);
    ASSERT_TRUE(chain.body.splitConnectedGroups());
    FractureBody* child = chain.child(0);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->hasJointBody(chain.boxes[2].get()));
    ASSERT_EQ(chain.body.getNDisconectBodies(), 1u);  // box 0
    chain.body.addJointBody(chain.boxes[2].get());
    chain.body.addJointBody(chain.boxes[0].get());  // already loose: once
    EXPECT_EQ(chain.body.getNDisconectBodies(), 1u);
    EXPECT_FALSE(chain.body.disconnectedBodies.contains(chain.boxes[2].get()));
    EXPECT_EQ(chain.boxes[2]->getParent(), child);

    FractureBody other;
    other.addJointBody(chain.boxes[2].get());
    EXPECT_TRUE(other.disconnectedBodies.contains(chain.boxes[2].get()));
    EXPECT_EQ(chain.boxes[2]->getParent(), child);
}

// A joint handed to a body that split (the host connects a stress node again
// after taking it out) waits for the reset with the joints the split
// released: attached at once, its ends would be fragments of the split body
// and of the part that holds them, both.
TEST(FractureBodyJoints, AJointAddedToASplitBodyWaitsForTheReset)
{
    support::FractureChain chain(4, {{0, 1}, {1, 2}, {2, 3}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    ASSERT_TRUE(chain.storeAndSplitAt(0));
    FractureBody* child = chain.child(0);
    ASSERT_NE(child, nullptr);
    DynamicStress* j = chain.joints[1];
    chain.body.removeJoint(j);
    ASSERT_TRUE(child->hasJointBody(chain.boxes[2].get()));

    EXPECT_TRUE(chain.body.addJoint(j));
    EXPECT_TRUE(chain.body.releasedJoints.contains(j));
    EXPECT_FALSE(chain.body.activeJoints.contains(j));
    EXPECT_FALSE(chain.body.removedJoints.contains(j));
    EXPECT_FALSE(child->holdsJoint(j));
    EXPECT_EQ(chain.body.getNJointBodies(), 0u);
    EXPECT_EQ(chain.boxes[2]->getParent(), child);
    EXPECT_EQ(chain.boxes[2]->jointCount, 1);
    EXPECT_EQ(chain.boxes[1]->getParent(), nullptr);

    chain.body.applyInitialState();
    EXPECT_EQ(chain.body.activeJoints.count, 3);
    EXPECT_EQ(chain.body.getNJointBodies(), 4u);
    EXPECT_EQ(chain.boxes[1]->jointCount, 2);
    for (const auto& box : chain.boxes)
        EXPECT_EQ(box->getParent(), &chain.body);
}

TEST(FractureBodyJoints, CollectJointBodiesGathersEndsFromAnyList)
{
    Row row(3);
    FractureBody::JointList mine;
    mine.push(row.joint(0, 1, 0));
    mine.push(row.joint(1, 2, 1));
    row.body.collectJointBodies(mine);
    EXPECT_EQ(row.body.getNJointBodies(), 3u);
    EXPECT_EQ(row.body.getNDisconectBodies(), 0u);
    EXPECT_EQ(row.body.getNActiveJoints(), 0u);
    EXPECT_EQ(row.boxes[1]->jointCount, 2);
    EXPECT_EQ(row.boxes[2]->getParent(), &row.body);
    // Hand the joints to the body so that it frees them.
    for (auto* node = mine.sentinel->next; node; node = node->next) {
        row.body.addJoint(node->value);
    }
    EXPECT_EQ(row.body.getNActiveJoints(), 2u);
}

TEST(FractureBodyJoints, DeactivateThenActivateRestoresCountAndMovesJointToFront)
{
    Row row(4);
    DynamicStress* j1 = row.joint(0, 1, 1);
    row.body.addJoint(j1);
    row.body.addJoint(row.joint(1, 2, 2));
    row.body.addJoint(row.joint(2, 3, 3));
    DynamicStress* j2 = row.body.activeJoints.sentinel->next->next->value;
    ASSERT_TRUE(row.body.deActivateJoint(j2));
    EXPECT_FALSE(j2->isActive());
    EXPECT_EQ(row.body.pendingBreakCount, 1u);
    EXPECT_TRUE(row.body.isSplitReady());
    EXPECT_EQ(row.activeIndices(), (std::vector<unsigned>{1, 3}));
    EXPECT_FALSE(row.body.deActivateJoint(j2));  // not active any more, no child has it

    EXPECT_TRUE(row.body.activateJoint(j2));
    EXPECT_TRUE(j2->isActive());
    EXPECT_EQ(row.body.pendingBreakCount, 0u);
    EXPECT_EQ(row.activeIndices(), (std::vector<unsigned>{2, 1, 3}));
    EXPECT_FALSE(row.body.activateJoint(j1));  // not deactivated: nothing happens
    EXPECT_EQ(row.body.getNActiveJoints(), 3u);
}

TEST(FractureBodyJoints, DeactivateFindsJointsOfGrandchildren)
{
    Row row(2);
    auto* child = new FractureBody();
    auto* grandchild = new FractureBody();
    row.body.childFBodies.push(child);
    child->childFBodies.push(grandchild);
    DynamicStress* j = row.joint(0, 1, 0);
    grandchild->addJoint(j);
    row.body.releasedJoints.push(j);  // the top body owns every joint

    EXPECT_TRUE(row.body.deActivateJoint(j));
    EXPECT_EQ(grandchild->pendingBreakCount, 1u);
    EXPECT_EQ(child->pendingBreakCount, 0u);
    EXPECT_EQ(row.body.pendingBreakCount, 0u);
    grandchild->deactivatedJoints.clear();  // held by the top body's released list
}

TEST(FractureBodyJoints, RemoveDeactivatedJointsMovesJointsWithClearedBit)
{
    Row row(4);
    row.body.addJoint(row.joint(0, 1, 1));
    row.body.addJoint(row.joint(1, 2, 2));
    row.body.addJoint(row.joint(2, 3, 3));
    // Crack propagation clears the bit and leaves the joints in the list.
    row.body.activeJoints.sentinel->next->value->deActivate();
    row.body.activeJoints.sentinel->prev->value->deActivate();
    row.body.removeDeactivatedJointsFromActiveList();
    EXPECT_EQ(row.activeIndices(), (std::vector<unsigned>{2}));
    EXPECT_EQ(row.body.deactivatedJoints.count, 2);
    EXPECT_EQ(row.body.pendingBreakCount, 2u);
}

// A joint is always in one of the body's lists (they own it): when no node
// can be had for the broken list, breaking it leaves it where it was.
TEST(FractureBodyJoints, JointThatCannotBeListedAsBrokenStaysActive)
{
    Row row(3);
    row.body.addJoint(row.joint(0, 1, 1));
    DynamicStress* j = row.joint(1, 2, 2);
    row.body.addJoint(j);
    heapcounter::failAllocationNumber(1);
    const bool broken = row.body.deActivateJoint(j);
    ASSERT_TRUE(heapcounter::stopFailing());
    EXPECT_FALSE(broken);
    EXPECT_TRUE(j->isActive());
    EXPECT_EQ(row.activeIndices(), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(row.body.pendingBreakCount, 0u);

    // Cleared by crack propagation: the move waits for a node.
    j->deActivate();
    heapcounter::failAllocationNumber(1);
    row.body.removeDeactivatedJointsFromActiveList();
    ASSERT_TRUE(heapcounter::stopFailing());
    EXPECT_EQ(row.activeIndices(), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(row.body.deactivatedJoints.count, 0);
    EXPECT_TRUE(row.body.isSplitReady());  // so the move is tried again
    row.body.removeDeactivatedJointsFromActiveList();
    EXPECT_EQ(row.activeIndices(), (std::vector<unsigned>{1}));
    EXPECT_EQ(row.body.deactivatedJoints.count, 1);
}

TEST(FractureBodyJoints, GatherBrokenJointsMovesReportsUpToTheTop)
{
    Row row(4);
    auto* child = new FractureBody();
    auto* grandchild = new FractureBody();
    row.body.childFBodies.push(child);
    child->childFBodies.push(grandchild);
    DynamicStress* a = row.joint(0, 1, 0);
    DynamicStress* b = row.joint(1, 2, 1);
    DynamicStress* c = row.joint(2, 3, 2);
    for (DynamicStress* j : {a, b, c}) {
        row.body.releasedJoints.push(j);
    }
    child->brokenJoints.push(a);
    child->brokenJointCount = 1;
    grandchild->brokenJoints.push(b);
    grandchild->brokenJoints.push(c);
    grandchild->brokenJointCount = 2;

    row.body.gatherBrokenJoints();
    EXPECT_EQ(row.body.brokenJointCount, 3);
    EXPECT_EQ(row.body.brokenJoints.count, 3);
    EXPECT_EQ(child->brokenJoints.count, 0);
    EXPECT_EQ(child->brokenJointCount, 0);
    EXPECT_EQ(grandchild->brokenJoints.count, 0);
    std::vector<DynamicStress*> seen;
    for (DynamicStress* j = row.body.getFirstOffJoint(); j; j = row.body.getNextOffJoint()) {
        seen.push_back(j);
    }
    EXPECT_EQ(seen.size(), 3u);
    row.body.ClearBrokenJointsList();
    EXPECT_EQ(row.body.brokenJointCount, 0);
    EXPECT_EQ(row.body.getFirstOffJoint(), nullptr);
}

TEST(FractureBodyJoints, BodyIteratorsShareOneCursor)
{
    Row row(4);
    row.body.addJoint(row.joint(0, 1, 0));
    row.body.addJoint(row.joint(1, 2, 1));
    HardBody* first = row.body.getFirstBody();
    ASSERT_NE(first, nullptr);
    HardBody* second = row.body.getNextDisconectBody();
    EXPECT_EQ(second, row.body.jointBodies.sentinel->next->next->value);
    EXPECT_NE(row.body.getNextBody(), nullptr);
    EXPECT_EQ(row.body.getNextBody(), nullptr);
    EXPECT_EQ(row.body.getNextBody(), nullptr);
    EXPECT_EQ(row.body.getFirstDisconectBody(), row.boxes[3].get());
    EXPECT_EQ(row.body.getNextDisconectBody(), nullptr);

    unsigned count = 0;
    for (DynamicStress* j = row.body.getFirstActiveJoint(); j; j = row.body.getNextActiveJoint()) {
        ++count;
    }
    EXPECT_EQ(count, 2u);

    HardBody* fragment = row.boxes[1].get();
    count = 0;
    for (DynamicStress* j = row.body.getFirstBodyJoint(fragment); j; j = row.body.getNextBodyJoint(fragment)) {
        ++count;
    }
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(row.body.findBodyJoint(fragment, row.boxes[2].get())->getIndex(), 1u);
    EXPECT_EQ(row.body.findJoint(row.boxes[0].get())->getIndex(), 0u);
    EXPECT_EQ(row.body.findJoint(row.boxes[3].get()), nullptr);
}

TEST(FractureBodyJoints, SecondaryImpactConditionTruncatesThePercentage)
{
    struct Case {
        double mass;
        bool expected;
    };
    for (const Case& tc : {Case{2.0, true}, Case{1.99, false}}) {
        FractureBody body;
        body.dyn.invMass = 1.0 / tc.mass;
        body.setSecImpactsParams(5, 40.0);
        EXPECT_EQ(body.checkSecImpactsCond(), tc.expected) << tc.mass;
    }
}

TEST(FractureBodyJoints, FlagMembersSetTheirBits)
{
    FractureBody body;
    body.setUnBreakable();
    EXPECT_FALSE(body.isBreakable());
    EXPECT_NE(body.getFlags() & 0x200u, 0u);
    body.setBreakable();
    EXPECT_TRUE(body.isBreakable());
    body.enableSecImpacts();
    EXPECT_TRUE(body.isSecImpacts());
    EXPECT_NE(body.getFlags() & 0x80u, 0u);
    body.disableSecImpacts();
    EXPECT_FALSE(body.isSecImpacts());
    body.enableFirstHit();
    EXPECT_TRUE(body.isFirstHit(true));
}

TEST(FractureBodyJoints, ValidateDisconnectedGroupsComparesGroupIds)
{
    Row row(3);
    EXPECT_FALSE(FractureBody().validateDisconnectBodiesGroups());
    row.body.addJoint(row.joint(0, 1, 0));
    row.boxes[0]->setGroupID(1);
    row.boxes[1]->setGroupID(1);
    row.boxes[2]->setGroupID(2);
    EXPECT_FALSE(row.body.validateDisconnectBodiesGroups());
    row.boxes[2]->setGroupID(1);
    EXPECT_TRUE(row.body.validateDisconnectBodiesGroups());
}

TEST(FractureBodyJoints, ClearListsDetachesFragmentsAndFreesJointsAndChildren)
{
    Row row(3);
    row.body.addJoint(row.joint(0, 1, 0));
    DynamicStress* j = row.joint(1, 2, 1);
    row.body.addJoint(j);
    row.body.deActivateJoint(j);
    auto* child = new FractureBody();
    child->childFBodies.push(new FractureBody());  // grandchildren are freed too
    row.body.childFBodies.push(child);
    row.body.clearLists();
    EXPECT_EQ(row.body.getNActiveJoints(), 0u);
    EXPECT_EQ(row.body.deactivatedJoints.count, 0);
    EXPECT_EQ(row.body.childFBodies.count, 0);
    EXPECT_EQ(row.body.pendingBreakCount, 0u);
    EXPECT_EQ(row.body.getNJointBodies(), 3u);  // bodies stay listed
    for (auto& box : row.boxes) {
        EXPECT_FALSE(box->isJoined());
        EXPECT_EQ(box->jointCount, 0);
        EXPECT_EQ(box->getParent(), nullptr);
    }
}

// The fragments of the child bodies, and of their children, list joints
// that clearLists frees: they are detached too, or their joint lists would
// point at freed joints (walked the next time the host hands them to a
// fracture body or the world tests them for contact).
TEST(FractureBodyJoints, ClearListsDetachesTheFragmentsOfChildrenAndGrandchildren)
{
    support::FractureChain chain(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.deActivateJoint(chain.joints[0]);
    ASSERT_TRUE(chain.body.splitConnectedGroups());
    FractureBody* child = chain.child(0);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(chain.body.deActivateJoint(chain.joints[2]));
    chain.body.splitByExternalBrokenJoints();
    ASSERT_EQ(child->childFBodies.count, 2);
    for (size_t i = 1; i < chain.boxes.size(); ++i)
        ASSERT_TRUE(chain.boxes[i]->isJoined()) << i;

    chain.body.clearLists();
    EXPECT_EQ(chain.body.childFBodies.count, 0);
    for (size_t i = 0; i < chain.boxes.size(); ++i) {
        BoxTestBody& box = *chain.boxes[i];
        EXPECT_FALSE(box.isJoined()) << i;
        EXPECT_EQ(box.jointCount, 0) << i;
        EXPECT_EQ(box.joints.count, 0) << i;
        EXPECT_EQ(box.getParent(), nullptr) << i;
        EXPECT_FALSE(box.hasActiveJoint()) << i;
    }
}

TEST(FractureBodyJoints, DestructorUnhooksFragmentsButKeepsJointsForTheOwner)
{
    BoxTestBody a;
    BoxTestBody b;
    a.init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    b.init(MgcVector3(1, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    auto joint = std::make_unique<DynamicStress>();
    joint->attach(MgcVector3(0.5, 0, 0), 1, &a, &b);
    {
        FractureBody body;
        body.addJoint(joint.get());
        EXPECT_EQ(a.getParent(), &body);
    }
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(b.getParent(), nullptr);
    a.clearJoints();
    b.clearJoints();
}
