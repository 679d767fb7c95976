// The reset of a fracture body after it broke and split: everything its
// lists carry (joint order, fragment order, each fragment's joint list, the
// mass-ratio table) is as it was when the start state was stored.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/bodies/PrivateHardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "support/FractureChain.h"
#include "support/FractureTestBlock.h"

namespace {

struct ListState {
    std::vector<DynamicStress*> joints;
    std::vector<HardBody*> fragments;
    std::vector<std::vector<DynamicStress*>> fragmentJoints;
    std::vector<double> ratios;
    std::vector<const HardBody*> ratioBodies;

    bool operator==(const ListState&) const = default;
};

ListState listStateOf(const FractureBody& body)
{
    ListState state;
    for (auto* node = body.activeJoints.sentinel->next; node; node = node->next)
        state.joints.push_back(node->value);
    for (auto* node = body.jointBodies.sentinel->next; node; node = node->next) {
        state.fragments.push_back(node->value);
        std::vector<DynamicStress*> own;
        for (auto* j = asFragment(node->value)->joints.sentinel->next; j; j = j->next)
            own.push_back(j->value);
        state.fragmentJoints.push_back(own);
    }
    for (int32_t i = 0; i < body.massRatioCount; ++i) {
        state.ratios.push_back(body.massRatios[i]);
        state.ratioBodies.push_back(body.massRatioBodies[i]);
    }
    return state;
}

}  // namespace

TEST(FractureBodyReset, ResetAfterASplitRestoresTheStartOrderOfJointsFragmentsAndRatios)
{
    // Cubes of different masses, so that the ratios tell the fragments apart.
    FractureTestBlock block(3, 2, 2, Mgc::MgcVector3(0, 0, 0), "block", [](int i) { return 1.0 + i; });
    block.body.storeInitialState(HardBody::StoreAll);
    const ListState start = listStateOf(block.body);
    ASSERT_GT(start.joints.size(), 4u);
    ASSERT_EQ(start.ratios.size(), block.cubes.size());

    // Every joint of the first fragment breaks: it falls off and the rest
    // becomes a child; then the parent's ratio table is rebuilt for the
    // fragments it still holds.
    HardBody* first = start.fragments.front();
    for (DynamicStress* j : start.joints) {
        if (j->getCNode() == first || j->getPNode() == first)
            block.body.deActivateJoint(j);
    }
    ASSERT_TRUE(block.body.splitConnectedGroups());
    ASSERT_TRUE(block.body.isSplitted());
    block.body.fillMassRatios();
    ASSERT_NE(listStateOf(block.body), start);

    block.body.applyInitialState();
    EXPECT_FALSE(block.body.isSplitted());
    const ListState reset = listStateOf(block.body);
    EXPECT_EQ(reset.joints, start.joints);
    EXPECT_EQ(reset.fragments, start.fragments);
    EXPECT_EQ(reset.fragmentJoints, start.fragmentJoints);
    EXPECT_EQ(reset.ratios, start.ratios);
    EXPECT_EQ(reset.ratioBodies, start.ratioBodies);
    for (const auto& cube : block.cubes) {
        EXPECT_EQ(cube->getParent(), &block.body);
        EXPECT_FALSE(cube->isInContact());
        EXPECT_EQ(cube->getCollisionState(), EMotionState::None);
    }
}

TEST(FractureBodyReset, JointsAddedAfterTheStartStateFollowTheStoredOnes)
{
    FractureTestBlock block(2, 2, 1, Mgc::MgcVector3(0, 0, 0));
    // The start state is stored with one joint missing; it comes back later.
    DynamicStress* late = block.body.getFirstActiveJoint();
    block.body.deActivateJoint(late);
    std::vector<DynamicStress*> stored;
    for (auto* node = block.body.activeJoints.sentinel->next; node; node = node->next)
        stored.push_back(node->value);
    block.body.storeInitialState(HardBody::StoreAll);
    block.body.activateJoint(late);
    block.body.applyInitialState();

    std::vector<DynamicStress*> joints;
    for (auto* node = block.body.activeJoints.sentinel->next; node; node = node->next)
        joints.push_back(node->value);
    stored.push_back(late);
    EXPECT_EQ(joints, stored);
}

// A fragment taken out of the fracture body after its start state was stored
// (the host detaches it) may be freed before the body is reset: the reset
// puts the fragments it still holds in their start order without looking at
// the freed one (run under the address sanitizer, a look is a use after
// free).
TEST(FractureBodyReset, AFragmentRemovedAndFreedAfterTheStartStateIsNotLookedAtOnReset)
{
    FractureTestBlock block(3, 1, 1, Mgc::MgcVector3(0, 0, 0), "row", [](int i) { return 1.0 + i; });
    block.body.storeInitialState(HardBody::StoreAll);
    const ListState start = listStateOf(block.body);
    ASSERT_EQ(start.fragments.size(), 3u);

    HardBody* last = block.cubes.back().get();
    block.body.removeJointBody(last);
    ASSERT_FALSE(block.body.hasJointBody(last));
    block.cubes.pop_back();  // frees it

    block.body.applyInitialState();
    const ListState reset = listStateOf(block.body);
    std::vector<HardBody*> kept;
    for (HardBody* f : start.fragments) {
        if (f != last)
            kept.push_back(f);
    }
    EXPECT_EQ(reset.fragments, kept);
    for (const auto& cube : block.cubes)
        EXPECT_EQ(cube->getParent(), &block.body);
}

// After a split the host takes a fragment out of the fracture body (it is
// detached, or its node deleted): the child holding it drops the fragment
// and its joints. Those joints stay out at the reset, and so does the
// fragment, which the host may have freed (under the address sanitizer a
// joint brought back would re-attach the freed fragment).
TEST(FractureBodyReset, JointsAChildRemovedStayOutOnReset)
{
    support::FractureChain chain(4, {{0, 1}, {1, 2}, {2, 3}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    ASSERT_TRUE(chain.storeAndSplitAt(0));
    FractureBody* child = chain.child(0);
    ASSERT_NE(child, nullptr);
    HardBody* last = chain.boxes[3].get();
    ASSERT_TRUE(child->hasJointBody(last));

    chain.body.removeJointBody(last);
    ASSERT_FALSE(child->hasJointBody(last));
    ASSERT_TRUE(child->removedJoints.contains(chain.joints[2]));
    chain.boxes.pop_back();  // frees it

    chain.body.applyInitialState();
    std::vector<DynamicStress*> active;
    for (auto* node = chain.body.activeJoints.sentinel->next; node; node = node->next)
        active.push_back(node->value);
    EXPECT_EQ(active, (std::vector<DynamicStress*>{chain.joints[0], chain.joints[1]}));
    EXPECT_FALSE(chain.body.hasJointBody(last));
    EXPECT_EQ(chain.body.getNJointBodies(), 3u);
    EXPECT_EQ(chain.body.getNDisconectBodies(), 0u);
    EXPECT_EQ(chain.body.childFBodies.count, 0);
    // The body still owns the joint and frees it once with its lists.
    EXPECT_TRUE(chain.body.removedJoints.contains(chain.joints[2]));
    EXPECT_FALSE(chain.body.releasedJoints.contains(chain.joints[2]));
    EXPECT_EQ(chain.boxes[2]->jointCount, 1);
    for (const auto& box : chain.boxes)
        EXPECT_EQ(box->getParent(), &chain.body);
}

// A fragment or a joint taken out twice is taken out once: the body keeps
// each removed joint once and frees it once (a second free shows under the
// address sanitizer), whether the body is reset first or not.
TEST(FractureBodyReset, AFragmentAndAJointRemovedTwiceAreHeldAndFreedOnce)
{
    for (bool reset : {false, true}) {
        support::FractureChain chain(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
        ASSERT_TRUE(chain.body.initFromJointBodies());
        ASSERT_TRUE(chain.storeAndSplitAt(0));
        for (int k = 0; k < 2; ++k) {
            chain.body.removeJointBody(chain.boxes[4].get());
            chain.body.removeJoint(chain.joints[1]);
        }
        if (reset)
            chain.body.applyInitialState();
        for (DynamicStress* j : {chain.joints[1], chain.joints[3]}) {
            int held = 0;
            for (const FractureBody::JointList* list : {&chain.body.activeJoints, &chain.body.deactivatedJoints,
                                                        &chain.body.releasedJoints, &chain.body.removedJoints}) {
                for (auto* node = list->sentinel->next; node; node = node->next)
                    held += node->value == j ? 1 : 0;
            }
            EXPECT_EQ(held, 1) << reset << " joint " << j->getIndex();
            EXPECT_TRUE(chain.body.removedJoints.contains(j)) << reset << " joint " << j->getIndex();
        }
        EXPECT_FALSE(chain.boxes[4]->isJoined()) << reset;
        EXPECT_EQ(chain.boxes[4]->getParent(), nullptr) << reset;
        if (reset) {
            // Boxes 0 and 1 (joint 0) and 2 and 3 (joint 2) come back; box 4 does not.
            EXPECT_EQ(chain.body.getNActiveJoints(), 2u);
            EXPECT_EQ(chain.body.getNJointBodies(), 4u);
            EXPECT_FALSE(chain.body.hasJointBody(chain.boxes[4].get()));
        }
    }
}

// A fragment the host takes out after a split, wherever it is then (loose,
// in a part, or in a body the split kept whole), is an end of a joint the
// split released. That joint leaves with it: the reset would take the joint
// back and re-attach the fragment, which the host may have freed (a use
// after free under the address sanitizer).
TEST(FractureBodyReset, AFragmentRemovedAfterASplitStaysOutWithItsReleasedJoints)
{
    struct Case {
        const char* what;
        int boxes;
        std::vector<std::pair<int, int>> links;
        int broken;
        int removed;
        unsigned activeAfterReset;
    };
    const std::vector<Case> cases = {
        {"loose", 3, {{0, 1}, {1, 2}}, 0, 0, 1},
        {"in a part", 3, {{0, 1}, {1, 2}}, 0, 1, 0},
        {"kept whole", 3, {{0, 1}, {1, 2}, {2, 0}}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        support::FractureChain chain(c.boxes, c.links);
        ASSERT_TRUE(chain.body.initFromJointBodies()) << c.what;
        ASSERT_TRUE(chain.storeAndSplitAt(size_t(c.broken))) << c.what;
        HardBody* gone = chain.boxes[size_t(c.removed)].get();
        chain.body.removeJointBody(gone);
        chain.boxes[size_t(c.removed)].reset();  // frees it

        chain.body.applyInitialState();
        EXPECT_FALSE(chain.body.hasJointBody(gone)) << c.what;
        EXPECT_EQ(chain.body.getNActiveJoints(), c.activeAfterReset) << c.what;
        for (auto* node = chain.body.activeJoints.sentinel->next; node; node = node->next) {
            EXPECT_NE(node->value->getCNode(), gone) << c.what;
            EXPECT_NE(node->value->getPNode(), gone) << c.what;
        }
        for (const auto& box : chain.boxes) {
            if (box && chain.body.hasJointBody(box.get())) {
                EXPECT_EQ(box->getParent(), &chain.body) << c.what;
            }
        }
    }
}
