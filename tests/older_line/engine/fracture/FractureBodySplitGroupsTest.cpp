// The older line's split: every fragment ends in exactly one place, a body
// that did not come apart keeps its fragments and joints, the last group
// becomes a child only when something came apart, every child of a static
// body that is not first-hit is static, and the body is initialised again
// from what it still holds.
#include "engine/fracture/FractureBody.h"

#include "engine/fracture/DynamicStress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/Comparisons.h"
#include "support/FractureChain.h"
#include "support/FractureSplitState.h"

using Mgc::MgcVector3;
using support::FractureChain;

namespace {

// Walks the links from the node after the sentinel until null. A body linked twice counts twice,
// so a duplicate entry fails the one-place check instead of hiding behind a yes-or-no answer.
int countIn(const FractureBody::BodyList& list, const HardBody* b)
{
    int n = 0;
    for (auto* node = list.sentinel->next; node; node = node->next) {
        n += node->value == b ? 1 : 0;
    }
    return n;
}

// Counts by walking the links, not by reading a stored count, so the result can serve as an
// independent check on a body's jointCount.
int listed(const FractureBody::JointList& list)
{
    int n = 0;
    for (auto* node = list.sentinel->next; node; node = node->next) {
        ++n;
    }
    return n;
}

// Every box of the chain lies in exactly one of the body's fragments, one
// (grand)child's fragments or the body's loose bodies, with the matching
// parent, and each fragment's own joints are active joints of its holder.
void expectEachFragmentInOnePlace(FractureChain& chain, const std::string& what)
{
    // The vector grows while the loop below reads it: children are appended behind their parent,
    // so grandchildren at any depth are reached. The loop must go by index, as push_back may move
    // the storage and would leave iterators dangling.
    std::vector<FractureBody*> holders{&chain.body};
    for (size_t k = 0; k < holders.size(); ++k) {
        for (auto* node = holders[k]->childFBodies.sentinel->next; node; node = node->next) {
            holders.push_back(node->value);
        }
    }
    for (size_t i = 0; i < chain.boxes.size(); ++i) {
        const BoxTestBody* box = chain.boxes[i].get();
        const std::string name = what + ", box " + std::to_string(i);
        // The sum starts with the top body's loose list and then adds hits from the holders, so a
        // fragment that is both loose and held gives 2, and a lost one gives 0.
        int places = countIn(chain.body.disconnectedBodies, box);
        const FractureBody* holder = nullptr;
        for (FractureBody* h : holders) {
            const int here = countIn(h->jointBodies, box);
            places += here;
            if (here > 0) {
                holder = h;
            }
        }
        // Loose bodies of children are their own business; only the top
        // body's list counts as loose here.
        for (size_t k = 1; k < holders.size(); ++k) {
            // Starting at 1 skips the top body, whose loose list is already in the sum. A box
            // found here still has no holder.
            places += countIn(holders[k]->disconnectedBodies, box);
        }
        EXPECT_EQ(places, 1) << name;
        // For a loose box holder stays null, so this also demands that its parent was cleared.
        EXPECT_EQ(box->getParent(), holder) << name;
        EXPECT_EQ(box->jointCount, listed(box->joints)) << name;
        for (auto* node = box->joints.sentinel->next; node; node = node->next) {
            EXPECT_TRUE(node->value->isActive()) << name;
            // Without a holder this fails for any joint at all, so a loose box must have an empty
            // joint list.
            EXPECT_TRUE(holder && holder->activeJoints.contains(node->value)) << name;
        }
    }
}

}  // namespace

TEST(OlderFractureSplit, EveryFragmentEndsInExactlyOnePlace)
{
    using Links = std::vector<std::pair<int, int>>;
    // broken holds indices into links, which are also the joint indices. The last three numbers
    // are the expected child bodies, loose fragments and fragments still held by the body itself.
    struct Case {
        const char* name;
        int boxes;
        Links links;
        std::vector<int> broken;
        int children;
        int loose;
        int kept;
    };
    // In the chain of 5, breaking joints 1 and 3 leaves {0,1}, {2,3} and {4}: two groups become
    // children and the single box goes loose. In the ring of 3, losing joint 0 still leaves the
    // path 1-2-0, so all three boxes stay and there is no child.
    const Case cases[] = {
        {"chain of 3, end joint", 3, {{0, 1}, {1, 2}}, {0}, 1, 1, 0},
        {"chain of 3, other end joint", 3, {{0, 1}, {1, 2}}, {1}, 1, 1, 0},
        {"chain of 4, middle joint", 4, {{0, 1}, {1, 2}, {2, 3}}, {1}, 2, 0, 0},
        {"chain of 5, two joints", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {1, 3}, 2, 1, 0},
        {"chain of 3, every joint", 3, {{0, 1}, {1, 2}}, {0, 1}, 0, 3, 0},
        {"ring of 3, one joint", 3, {{0, 1}, {1, 2}, {2, 0}}, {0}, 0, 0, 3},
        {"ring of 4, opposite joints", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {0, 2}, 2, 0, 0},
        {"star, one arm", 4, {{0, 1}, {0, 2}, {0, 3}}, {0}, 1, 1, 0},
        {"star, two arms", 4, {{0, 1}, {0, 2}, {0, 3}}, {0, 2}, 1, 2, 0},
    };
    for (const Case& c : cases) {
        FractureChain chain(c.boxes, c.links);
        ASSERT_TRUE(chain.body.initFromJointBodies()) << c.name;
        for (int k : c.broken) {
            ASSERT_TRUE(chain.body.deActivateJoint(chain.joints[size_t(k)])) << c.name;
        }
        // True is expected for the ring of 3 as well, which stays whole: the result does not tell
        // whether the body came apart.
        EXPECT_TRUE(chain.body.splitConnectedGroups()) << c.name;
        EXPECT_EQ(chain.body.childFBodies.count, c.children) << c.name;
        EXPECT_EQ(int(chain.body.getNDisconectBodies()), c.loose) << c.name;
        EXPECT_EQ(int(chain.body.getNJointBodies()), c.kept) << c.name;
        EXPECT_EQ(chain.body.brokenJointCount, int(c.broken.size())) << c.name;
        EXPECT_EQ(chain.body.pendingBreakCount, 0u) << c.name;
        EXPECT_EQ(chain.body.deactivatedJoints.count, 0) << c.name;
        expectEachFragmentInOnePlace(chain, c.name);
    }
}

TEST(OlderFractureSplit, AChildSplitsAgainWithEveryFragmentInOnePlace)
{
    FractureChain chain(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    // Breaking joint 0 frees box 0 and puts boxes 1 to 4 in the one child. Joint 2 then links
    // boxes 2 and 3 inside that child, so the second split gives {1,2} and {3,4}.
    chain.body.deActivateJoint(chain.joints[0]);
    ASSERT_TRUE(chain.body.splitConnectedGroups());
    ASSERT_EQ(chain.body.childFBodies.count, 1);
    FractureBody* child = chain.child(0);
    ASSERT_TRUE(chain.body.deActivateJoint(chain.joints[2]));  // found in the child
    // The joint was deactivated through the top body, but the split is called on the child, which
    // holds the joint.
    EXPECT_TRUE(child->splitConnectedGroups());
    EXPECT_EQ(child->childFBodies.count, 2);
    EXPECT_EQ(child->getNJointBodies(), 0u);
    // Both groups moved on to grandchildren, so the child stays in the tree as an empty, inactive
    // body.
    EXPECT_FALSE(child->isActive());
    expectEachFragmentInOnePlace(chain, "second split");
}

TEST(OlderFractureSplit, ABodyThatDidNotComeApartKeepsItsFragmentsAndJoints)
{
    // The third link closes the ring: with joint 0 gone, boxes 0 and 1 are still connected through
    // box 2.
    FractureChain chain(3, {{0, 1}, {1, 2}, {2, 0}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    const double mass = chain.body.getMass();
    ASSERT_TRUE(chain.body.deActivateJoint(chain.joints[0]));
    ASSERT_TRUE(chain.body.splitConnectedGroups());

    EXPECT_FALSE(chain.body.isSplitted());
    EXPECT_TRUE(chain.body.isActive());
    ASSERT_EQ(chain.body.getNActiveJoints(), 2u);
    // Back in index order.
    EXPECT_EQ(chain.body.getFirstActiveJoint(), chain.joints[1]);
    // Continues the walk that getFirstActiveJoint began, so the two calls must stay in this order.
    EXPECT_EQ(chain.body.getNextActiveJoint(), chain.joints[2]);
    // Joint 1 links boxes 1 and 2, and joint 2 links boxes 2 and 0, so box 2 keeps two joints and
    // the others one.
    EXPECT_EQ(chain.boxes[0]->jointCount, 1);
    EXPECT_EQ(chain.boxes[1]->jointCount, 1);
    EXPECT_EQ(chain.boxes[2]->jointCount, 2);
    for (auto& box : chain.boxes) {
        EXPECT_EQ(box->getParent(), &chain.body);
        EXPECT_TRUE(box->isJoined());
    }
    EXPECT_EQ(chain.body.brokenJointCount, 1);
    EXPECT_EQ(chain.body.releasedJoints.count, 1);
    // Initialised again from the same fragments.
    EXPECT_NEAR(chain.body.getMass(), mass, 1e-12);
    // Nothing deactivated since: nothing to split.
    EXPECT_FALSE(chain.body.splitConnectedGroups());
}

TEST(OlderFractureSplit, AllJointsBrokenReleasesEveryFragmentWithTheReleaseVelocity)
{
    FractureChain chain(4, {{0, 1}, {1, 2}, {2, 3}});
    // A static fragment lets the test tell the release velocity given to moving boxes from the
    // velocity a static one must keep.
    chain.boxes[3]->enableStatic();
    ASSERT_TRUE(chain.body.initFromJointBodies());
    const MgcVector3 v(0.4, -1.0, 0.2);
    const MgcVector3 w(0.1, 0.3, -0.2);
    chain.body.setVelocity(v);
    chain.body.setAngularVelocity(w);
    // Read before the split, because the expected velocities are measured about the centre of the
    // body while it was still whole.
    const MgcVector3 centre = chain.body.dyn.position;
    const MgcVector3 staticVelocity = chain.boxes[3]->dyn.velocity;
    for (DynamicStress* j : chain.joints) {
        ASSERT_TRUE(chain.body.deActivateJoint(j));
    }
    ASSERT_TRUE(chain.body.splitConnectedGroups());

    EXPECT_EQ(chain.body.getNDisconectBodies(), 4u);
    EXPECT_EQ(chain.body.getNJointBodies(), 0u);
    EXPECT_EQ(chain.body.childFBodies.count, 0);
    EXPECT_FALSE(chain.body.isActive());
    EXPECT_EQ(chain.body.brokenJointCount, 3);
    for (int i = 0; i < 3; ++i) {
        const HardBody& b = *chain.boxes[size_t(i)];
        EXPECT_EQ(b.getParent(), nullptr) << i;
        // The velocity of a point on a rigid body: the body's own velocity plus the spin crossed
        // with the offset from its centre. Boxes further from the centre therefore leave at
        // different velocities, though with the same spin.
        support::expectNear(b.dyn.velocity, v + w.Cross(b.dyn.position - centre), 1e-12, "release velocity");
        support::expectNear(b.dyn.angularVelocity, w, 1e-12, "release spin");
    }
    EXPECT_EQ(chain.boxes[3]->dyn.velocity, staticVelocity);
    EXPECT_EQ(chain.boxes[3]->getParent(), nullptr);
}

TEST(OlderFractureSplit, BreakEnergyPushesTheFragmentsApartConservingMomentum)
{
    FractureChain chain(3, {{0, 1}, {1, 2}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.setVelocity(MgcVector3(0.2, 0.0, -1.0));
    // Taken before the break as the reference: the energy may change the pieces' relative motion
    // but not their total momentum.
    const MgcVector3 momentum = chain.body.dyn.velocity * chain.body.getMass();
    chain.joints[0]->setBreakEnergy(2.0);
    chain.body.deActivateJoint(chain.joints[0]);
    ASSERT_TRUE(chain.body.splitConnectedGroups());
    ASSERT_NE(chain.child(0), nullptr);
    support::expectNear(chain.momentum(), momentum, 1e-9, "momentum");
    // Box 0 is loose and the child holds boxes 1 and 2. The dot product takes box 0's velocity
    // relative to the child along the direction towards box 1, so a negative value means they are
    // separating.
    const MgcVector3 apart = chain.boxes[0]->dyn.velocity - chain.child(0)->dyn.velocity;
    EXPECT_LT(apart.Dot(chain.boxes[1]->dyn.position - chain.boxes[0]->dyn.position), 0.0);
}

TEST(OlderFractureSplit, ChildrenAreNamedAfterTheParentInTheOrderTheyAreMade)
{
    FractureChain chain(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    // Joints 1 and 3 cut the chain into {0,1}, {2,3} and {4,5}, three pairs that all become
    // children.
    chain.body.deActivateJoint(chain.joints[1]);
    chain.body.deActivateJoint(chain.joints[3]);
    ASSERT_TRUE(chain.body.splitConnectedGroups());
    ASSERT_EQ(chain.body.childFBodies.count, 3);
    EXPECT_EQ(chain.body.splitCount, 3);
    // Pushed at the front: the last one made comes first.
    EXPECT_STREQ(chain.child(2)->info.name, "wall_1");
    EXPECT_STREQ(chain.child(1)->info.name, "wall_2");
    EXPECT_STREQ(chain.child(0)->info.name, "wall_3");
    // Ties the names to the groups: wall_1, at index 2, holds box 0, and wall_3, at index 0, holds
    // box 5, so the children were made from the low end of the chain upwards.
    EXPECT_TRUE(chain.child(2)->hasJointBody(chain.boxes[0].get()));
    EXPECT_TRUE(chain.child(0)->hasJointBody(chain.boxes[5].get()));
}

TEST(OlderFractureSplit, EveryChildOfAStaticBodyThatIsNotFirstHitIsStatic)
{
    // Both settings run on the same chain and breaks, so the first-hit flag alone accounts for a
    // difference in the children.
    for (bool firstHit : {false, true}) {
        FractureChain chain(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
        ASSERT_TRUE(chain.body.initFromJointBodies());
        chain.body.enableStatic();
        if (firstHit) {
            chain.body.enableFirstHit();
        } else {
            // Cleared explicitly, so this case does not depend on the flag's default.
            chain.body.disableFirstHit();
        }
        chain.body.deActivateJoint(chain.joints[1]);
        chain.body.deActivateJoint(chain.joints[3]);
        ASSERT_TRUE(chain.body.splitConnectedGroups());
        ASSERT_EQ(chain.body.childFBodies.count, 3);
        for (int k = 0; k < 3; ++k) {
            // A static parent with first-hit set gives moving children; without it they are
            // static. The check below expects no first-hit on the child in either case.
            EXPECT_EQ(chain.child(k)->isStatic(), !firstHit) << k;
            EXPECT_FALSE(chain.child(k)->isFirstHit(false)) << k;
        }
    }
}

TEST(OlderFractureSplit, AChildKeepsThePivotItsInitialisationGaveIt)
{
    FractureChain chain(3, {{0, 1}, {1, 2}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.deActivateJoint(chain.joints[0]);
    ASSERT_TRUE(chain.body.splitConnectedGroups());
    FractureBody* child = chain.child(0);
    ASSERT_NE(child, nullptr);
    // Compared exactly, without a tolerance, so even a slight later change to the child's pivot
    // shows up.
    EXPECT_EQ(child->getMatrixPivotCm(), support::identity());
    EXPECT_EQ(child->getTransPivotCm(), MgcVector3(0, 0, 0));
}

// Memory that runs out at any point of the older split (the children, their
// tables, the lists, the body's own initialisation) leaves the body, its
// fragments and its joints exactly as they were, and the split tried again
// gives the result of a split that never failed.
TEST(OlderFractureSplit, SplitFailingAtAnyAllocationLeavesTheBodyAsItWas)
{
    // A split that runs without failure supplies the expected final state as text. The two checks
    // on it make sure the scene produces both children and a loose fragment, so both paths are
    // exercised.
    std::unique_ptr<FractureChain> reference = support::chainAboutToSplit();
    ASSERT_TRUE(reference->body.splitConnectedGroups());
    ASSERT_EQ(reference->body.childFBodies.count, 2);
    ASSERT_EQ(reference->body.getNDisconectBodies(), 1u);
    const std::string split = support::FractureSplitState(*reference).text;

    // The chain builder is passed as a function, not as a finished chain, so the helper can build
    // chains of its own.
    const long k = support::expectSplitUndoneAtEveryAllocation(support::chainAboutToSplit, split);
    EXPECT_GT(k, 5);
    EXPECT_LT(k, 10000);
}
