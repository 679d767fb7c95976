#include "engine/fracture/FractureBody.h"

#include "engine/collision/BoxTree.h"
#include "engine/fracture/DynamicStress.h"

#include <gtest/gtest.h>

#include "support/BoxTestBody.h"
#include "support/Comparisons.h"
#include "support/FractureChain.h"
#include "support/FractureSplitState.h"
#include "support/HeapCounter.h"
#include "support/TestMath.h"
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Mgc::MgcVector3;

namespace {
using support::expectNear;

using Chain = support::FractureChain;

using SplitState = support::FractureSplitState;

using support::chainAboutToSplit;

}  // namespace

// Memory that runs out at any point of a split leaves the body, its
// fragments and its joints exactly as they were, and the split tried again
// gives the result of a split that never failed. Every allocation of the
// split is made to fail in turn, until the split needs fewer.
TEST(FractureBodySplit, SplitFailingAtAnyAllocationLeavesTheBodyAsItWas)
{
    std::unique_ptr<Chain> reference = chainAboutToSplit();
    ASSERT_TRUE(reference->body.splitConnectedGroups());
    ASSERT_EQ(reference->body.childFBodies.count, 2);
    ASSERT_EQ(reference->body.getNDisconectBodies(), 1u);
    const std::string split = SplitState(*reference).text;

    const long k = support::expectSplitUndoneAtEveryAllocation(chainAboutToSplit, split);
    // The split allocates (its record, the children and their tables), so
    // some allocations were failed.
    EXPECT_GT(k, 5);
    EXPECT_LT(k, 10000);
}

TEST(FractureBodySplit, BrokenEndOfAChainGoesLooseAndTheRestBecomesAChild)
{
    Chain chain(3, {{0, 1}, {1, 2}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.setVelocity(MgcVector3(1.0, -2.0, 0.5));
    chain.body.setAngularVelocity(MgcVector3(0.3, 0.2, -0.4));
    const double mass = chain.body.getMass();
    const MgcVector3 momentum = chain.body.dyn.velocity * mass;

    ASSERT_TRUE(chain.body.deActivateJoint(chain.joints[0]));
    ASSERT_TRUE(chain.body.splitConnectedGroups());

    ASSERT_EQ(chain.body.getNDisconectBodies(), 1u);
    EXPECT_EQ(chain.body.getFirstDisconectBody(), chain.boxes[0].get());
    ASSERT_EQ(chain.body.childFBodies.count, 1);
    FractureBody* child = chain.child(0);
    EXPECT_STREQ(child->info.name, "wall_1");
    EXPECT_EQ(child->getNJointBodies(), 2u);
    EXPECT_TRUE(child->hasJointBody(chain.boxes[1].get()));
    EXPECT_TRUE(child->hasJointBody(chain.boxes[2].get()));
    EXPECT_EQ(chain.boxes[1]->getParent(), child);
    EXPECT_EQ(chain.boxes[0]->getParent(), nullptr);
    EXPECT_FALSE(chain.boxes[0]->isJoined());
    EXPECT_FALSE(chain.body.isActive());
    EXPECT_TRUE(chain.body.isSplitted());
    EXPECT_FALSE(chain.body.isSplitReady());
    EXPECT_EQ(chain.body.brokenJointCount, 1);
    EXPECT_EQ(chain.body.getNJointBodies(), 0u);

    EXPECT_NEAR(child->getMass() + chain.boxes[0]->getMass(), mass, 1e-12);
    expectNear(chain.momentum(), momentum, 1e-9, "momentum");
}

// The host breaks a joint at its frame as a crack: the joint is deactivated,
// its force released on both ends and the crack spread from them, which
// breaks further joints in place (active bit cleared, still listed as
// active); then the body splits. A joint the crack broke breaks like the
// deactivated one: it is reported broken, no child holds it, and every box
// ends in exactly one place.
TEST(FractureBodySplit, JointsACrackBrokeBeforeTheSplitBreakWithTheDeactivatedOne)
{
    Chain chain(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    for (DynamicStress* j : chain.joints) {
        j->enableBreakableByForce();
        j->set_break_tolerance(0.2);
        j->setBreakEnergy(3.0);
    }
    FractureBody& body = chain.body;
    DynamicStress* first = chain.joints[1];
    ASSERT_TRUE(body.deActivateJoint(first));
    body.clearProcessed();
    first->applyImpulses(first->computeForce(), -1.0, 0);
    body.propagateCrack(first->getCNode(), 3.4028234663852886e38);
    body.propagateCrack(first->getPNode(), 3.4028234663852886e38);
    std::vector<DynamicStress*> cracked;
    for (auto* node = body.activeJoints.sentinel->next; node; node = node->next) {
        if (!node->value->isActive())
            cracked.push_back(node->value);
    }
    ASSERT_FALSE(cracked.empty()) << "the crack must break a joint beyond the first";

    ASSERT_TRUE(body.splitConnectedGroups());
    for (DynamicStress* j : cracked) {
        EXPECT_FALSE(j->isActive()) << j->getIndex();
        EXPECT_TRUE(body.brokenJoints.contains(j)) << j->getIndex();
        for (auto* node = body.childFBodies.sentinel->next; node; node = node->next)
            EXPECT_FALSE(node->value->activeJoints.contains(j)) << j->getIndex();
    }
    EXPECT_EQ(body.brokenJointCount, int(cracked.size()) + 1);
    for (size_t i = 0; i < chain.boxes.size(); ++i) {
        const HardBody* box = chain.boxes[i].get();
        int places = body.disconnectedBodies.contains(const_cast<HardBody*>(box)) ? 1 : 0;
        for (auto* node = body.childFBodies.sentinel->next; node; node = node->next)
            places += node->value->hasJointBody(box) ? 1 : 0;
        EXPECT_EQ(places, 1) << "box " << i;
    }
}

TEST(FractureBodySplit, RingWithOneBrokenJointStaysWhole)
{
    Chain chain(3, {{0, 1}, {1, 2}, {2, 0}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    ASSERT_TRUE(chain.body.deActivateJoint(chain.joints[0]));
    ASSERT_TRUE(chain.body.splitConnectedGroups());
    EXPECT_FALSE(chain.body.isSplitted());
    EXPECT_EQ(chain.body.getNActiveJoints(), 2u);
    EXPECT_EQ(chain.body.pendingBreakCount, 0u);
    EXPECT_EQ(chain.body.releasedJoints.count, 1);
    EXPECT_EQ(chain.body.brokenJoints.count, 1);
    EXPECT_EQ(chain.body.getNJointBodies(), 3u);
    EXPECT_TRUE(chain.body.isActive());
    // Nothing deactivated: nothing to split.
    EXPECT_FALSE(chain.body.splitConnectedGroups());
}

TEST(FractureBodySplit, TwoGroupsBecomeTwoChildrenNumberedInCollectionOrder)
{
    Chain chain(4, {{0, 1}, {1, 2}, {2, 3}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    ASSERT_TRUE(chain.body.deActivateJoint(chain.joints[1]));
    ASSERT_TRUE(chain.body.splitConnectedGroups());
    ASSERT_EQ(chain.body.childFBodies.count, 2);
    EXPECT_EQ(chain.body.splitCount, 2);
    EXPECT_EQ(chain.body.getNDisconectBodies(), 0u);
    // Children are pushed at the front: the last one made comes first.
    FractureBody* second = chain.child(0);
    FractureBody* first = chain.child(1);
    EXPECT_STREQ(first->info.name, "wall_1");
    EXPECT_STREQ(second->info.name, "wall_2");
    // The first remaining active joint (index 0, boxes 0 and 1) forms the first group.
    EXPECT_TRUE(first->hasJointBody(chain.boxes[0].get()));
    EXPECT_TRUE(second->hasJointBody(chain.boxes[3].get()));
    EXPECT_FALSE(chain.body.isActive());
}

TEST(FractureBodySplit, ChildNamesFallBackNearTheLengthLimit)
{
    // Names that still fit take the parent's name and "_1"; longer ones fall
    // back to "splitted".
    struct Case {
        size_t parentLength;
        bool keepsParentName;
    };
    const Case cases[] = {{4, true}, {253, true}, {254, false}, {255, false}};
    for (const Case& tc : cases) {
        const std::string name(tc.parentLength, 'n');
        const std::string expected = tc.keepsParentName ? name + "_1" : std::string("splitted");
        Chain chain(3, {{0, 1}, {1, 2}}, name.c_str());
        ASSERT_TRUE(chain.body.initFromJointBodies());
        chain.body.deActivateJoint(chain.joints[0]);
        chain.body.splitConnectedGroups();
        ASSERT_NE(chain.child(0), nullptr);
        EXPECT_EQ(std::string(chain.child(0)->info.name), expected) << tc.parentLength;
    }
}

TEST(FractureBodySplit, BreakEnergyPushesThePiecesApartConservingMomentum)
{
    for (double e : {0.5, 2.0}) {
        Chain chain(3, {{0, 1}, {1, 2}});
        ASSERT_TRUE(chain.body.initFromJointBodies());
        chain.body.setVelocity(MgcVector3(0.2, 0.0, -1.0));
        const MgcVector3 momentum = chain.body.dyn.velocity * chain.body.getMass();
        chain.joints[0]->setBreakEnergy(e);
        chain.body.deActivateJoint(chain.joints[0]);
        chain.body.splitConnectedGroups();
        expectNear(chain.momentum(), momentum, 1e-9, "momentum");
        // The loose piece moves away from the child.
        const MgcVector3 apart = chain.boxes[0]->dyn.velocity - chain.child(0)->dyn.velocity;
        EXPECT_LT(apart.Dot(chain.boxes[1]->dyn.position - chain.boxes[0]->dyn.position), 0.0) << e;
    }
}

// Each broken joint with break energy pushes the two parts holding its
// ends, equally and oppositely, whatever else ends at them: however many
// pushing joints a part has, and in whatever order they broke, the parts
// leave with the momentum the body had. A joint with both ends in one child
// pushes it both ways, so not at all.
TEST(FractureBodySplit, PartsWithSeveralPushingJointsKeepTheBodysMomentum)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> links;
        std::vector<int> broken;  // link numbers, in the order they break
        unsigned loose;
        int children;
    };
    const Case cases[] = {
        {"a loose box between two broken joints", {{0, 1}, {1, 2}, {2, 3}}, {0, 1}, 2, 1},
        {"every joint broken", {{0, 1}, {1, 2}, {2, 3}}, {0, 1, 2}, 4, 0},
        {"every joint broken, last first", {{0, 1}, {1, 2}, {2, 3}}, {2, 1, 0}, 4, 0},
        {"a broken joint inside a child, broken last", {{0, 1}, {1, 2}, {2, 0}, {2, 3}}, {3, 0}, 1, 1},
        {"a broken joint inside a child, broken first", {{0, 1}, {1, 2}, {2, 0}, {2, 3}}, {0, 3}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chain chain(4, c.links);
        ASSERT_TRUE(chain.body.initFromJointBodies());
        chain.body.setVelocity(MgcVector3(0.3, -0.5, 0.2));
        chain.body.setAngularVelocity(MgcVector3(0.2, -0.1, 0.4));
        const MgcVector3 momentum = chain.body.dyn.velocity * chain.body.getMass();
        for (DynamicStress* j : chain.joints)
            j->setBreakEnergy(1.5);
        for (int k : c.broken)
            chain.body.deActivateJoint(chain.joints[size_t(k)]);
        ASSERT_TRUE(chain.body.splitConnectedGroups());
        EXPECT_EQ(chain.body.getNDisconectBodies(), c.loose);
        EXPECT_EQ(chain.body.childFBodies.count, c.children);
        expectNear(chain.momentum(), momentum, 1e-9, "momentum");
    }
}

TEST(FractureBodySplit, HeaviestChildOfAStaticBodyStaysStatic)
{
    Chain chain(5, {{0, 1}, {1, 2}, {3, 4}, {2, 3}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.enableStatic();
    chain.body.deActivateJoint(chain.joints[3]);
    chain.body.splitConnectedGroups();
    ASSERT_EQ(chain.body.childFBodies.count, 2);
    FractureBody* light = nullptr;
    FractureBody* heavy = nullptr;
    for (int k = 0; k < 2; ++k) {
        FractureBody* c = chain.child(k);
        (c->hasJointBody(chain.boxes[4].get()) ? heavy : light) = c;
    }
    ASSERT_NE(heavy, nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_GT(heavy->getMass(), light->getMass());  // 4 + 5 against 1 + 2 + 3
    EXPECT_TRUE(heavy->isStatic());
    EXPECT_FALSE(light->isStatic());
}

// A body that is static only because some of its fragments are static is
// held in place by those fragments alone: after a split the parts holding a
// static fragment stay in place (each is static from its own fragments) and
// every other part falls, the heaviest one too.
TEST(FractureBodySplit, OnlyPartsHoldingStaticFragmentsStayInPlace)
{
    struct Case {
        const char* what;
        int boxes;
        std::vector<std::pair<int, int>> links;
        int broken;
        int children;
    };
    const std::vector<Case> cases = {
        // {0, 1, 2} (moving mass 5) and the heavier {3, 4} (mass 9).
        {"two children", 5, {{0, 1}, {1, 2}, {3, 4}, {2, 3}}, 3, 2},
        // The static box goes loose; {1, 2} is the only child.
        {"a loose static box", 3, {{0, 1}, {1, 2}}, 0, 1},
    };
    for (const Case& c : cases) {
        Chain chain(c.boxes, c.links);
        chain.boxes[0]->enableStatic();
        ASSERT_TRUE(chain.body.initFromJointBodies()) << c.what;
        ASSERT_TRUE(chain.body.isStatic()) << c.what;
        ASSERT_FALSE(chain.body.isFirstHit(false)) << c.what;
        chain.body.deActivateJoint(chain.joints[size_t(c.broken)]);
        ASSERT_TRUE(chain.body.splitConnectedGroups()) << c.what;
        ASSERT_EQ(chain.body.childFBodies.count, c.children) << c.what;
        EXPECT_TRUE(chain.boxes[0]->isStatic()) << c.what;
        for (auto* node = chain.body.childFBodies.sentinel->next; node; node = node->next) {
            const FractureBody* part = node->value;
            EXPECT_EQ(part->isStatic(), part->hasJointBody(chain.boxes[0].get())) << c.what << " " << part->info.name;
        }
    }
}

// A reset puts the body back as it started, so the same breaks split it
// again into the same parts, bit for bit, and a part that split in turn does
// so again too.
TEST(FractureBodySplit, SplitAfterAResetGivesTheSamePartsAgain)
{
    Chain chain(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.setVelocity(MgcVector3(0.4, -1.0, 0.2));
    chain.body.setAngularVelocity(MgcVector3(0.1, 0.3, -0.2));
    chain.body.storeInitialState(HardBody::StoreAll);
    for (DynamicStress* j : chain.joints)
        j->setBreakEnergy(0.5);
    auto splitTwice = [&chain] {
        chain.body.deActivateJoint(chain.joints[0]);
        chain.body.deActivateJoint(chain.joints[3]);
        EXPECT_TRUE(chain.body.splitConnectedGroups());
        EXPECT_TRUE(chain.body.deActivateJoint(chain.joints[1]));  // held by a part
        chain.body.splitByExternalBrokenJoints();
        return SplitState(chain).text;
    };
    const std::string first = splitTwice();
    ASSERT_EQ(chain.body.childFBodies.count, 2);
    chain.body.applyInitialState();
    EXPECT_FALSE(chain.body.isSplitted());
    EXPECT_EQ(chain.body.getNActiveJoints(), 5u);
    EXPECT_EQ(splitTwice(), first);
}

TEST(FractureBodySplit, ResetAfterASplitMakesTheBodyWholeAgain)
{
    Chain chain(4, {{0, 1}, {1, 2}, {2, 3}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.storeInitialState(HardBody::StoreAll);
    const RBDynamics start = chain.body.dyn;
    chain.body.deActivateJoint(chain.joints[1]);
    chain.body.splitConnectedGroups();
    ASSERT_TRUE(chain.body.isSplitted());
    chain.body.applyInitialState();
    EXPECT_EQ(chain.body.childFBodies.count, 0);
    EXPECT_EQ(chain.body.getNActiveJoints(), 3u);
    EXPECT_EQ(chain.body.getNJointBodies(), 4u);
    EXPECT_EQ(chain.body.getNDisconectBodies(), 0u);
    EXPECT_EQ(chain.body.splitCount, 0);
    for (DynamicStress* j : chain.joints) {
        EXPECT_TRUE(j->isActive());
    }
    for (auto& b : chain.boxes) {
        EXPECT_EQ(b->getParent(), &chain.body);
        EXPECT_TRUE(b->isJoined());
    }
    EXPECT_EQ(chain.body.dyn.position, start.position);
}

TEST(FractureBodySplit, SplitByExternalBrokenJointsAlsoSplitsChildren)
{
    Chain chain(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.deActivateJoint(chain.joints[0]);
    chain.body.splitByExternalBrokenJoints();
    ASSERT_EQ(chain.body.childFBodies.count, 1);
    FractureBody* child = chain.child(0);
    EXPECT_EQ(child->getNJointBodies(), 4u);
    // A joint now held by the child breaks: the top body finds it there.
    ASSERT_TRUE(chain.body.deActivateJoint(chain.joints[3]));
    EXPECT_EQ(child->pendingBreakCount, 1u);
    chain.body.splitByExternalBrokenJoints();
    EXPECT_EQ(child->getNDisconectBodies(), 1u);
    EXPECT_EQ(child->childFBodies.count, 1);
    chain.body.gatherBrokenJoints();
    EXPECT_EQ(chain.body.brokenJointCount, 2);
}

TEST(FractureBodySplit, SecondaryCracksCapJointsByTreeHalves)
{
    // Eight boxes in a row: the tree halves are boxes 0..3 and 4..7.
    Chain chain(8, {{0, 1}, {3, 4}, {6, 7}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.boxes[7]->enableStatic();
    chain.body.setGlobalStressThreshold(100.0);
    chain.joints[0]->set_break_tolerance(50.0);
    chain.joints[1]->set_break_tolerance(500.0);
    chain.joints[2]->set_break_tolerance(500.0);
    chain.body.applySecondaryCracks();
    ASSERT_NE(chain.body.getTreeMesh(), nullptr);
    ASSERT_GT(chain.body.getTreeDepth(), 0u);
    EXPECT_NE(chain.boxes[3]->info.bodyId, chain.boxes[4]->info.bodyId);
    EXPECT_DOUBLE_EQ(chain.joints[0]->get_break_tolerance(), 50.0);
    EXPECT_DOUBLE_EQ(chain.joints[1]->get_break_tolerance(), 1.0);
    EXPECT_DOUBLE_EQ(chain.joints[2]->get_break_tolerance(), 0.0);
    // With a tree the body no longer asks for secondary cracks.
    chain.body.setSecImpactsParams(0, 1.0);
    EXPECT_FALSE(chain.body.checkSecImpactsCond());
}

TEST(FractureBodySplit, OverloadedJointsBreakAndSplitTheBody)
{
    Chain chain(3, {{0, 1}, {1, 2}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    for (DynamicStress* j : chain.joints) {
        j->enableBreakableByForce();
        j->set_break_tolerance(1.0);
    }
    chain.joints[1]->applyExternalForce(MgcVector3(0.5, 0, 0));  // 0.25: holds
    chain.joints[0]->applyExternalForce(MgcVector3(2.0, 0, 0));  // 4: breaks
    chain.body.breakOverloadedJoints();
    EXPECT_FALSE(chain.joints[0]->isActive());
    EXPECT_TRUE(chain.joints[1]->isActive());
    EXPECT_EQ(chain.body.getNDisconectBodies(), 1u);
    EXPECT_EQ(chain.body.childFBodies.count, 1);
}
