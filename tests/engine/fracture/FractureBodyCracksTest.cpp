#include "engine/fracture/FractureBody.h"

#include "engine/fracture/DynamicStress.h"

#include <gtest/gtest.h>

#include "support/BodyChecks.h"
#include "support/BoxTestBody.h"
#include "support/FractureChain.h"
#include "support/TestMath.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Mgc::MgcVector3;

namespace {
using support::sameBits;

constexpr double kNoTolerance = 3.4028234663852886e38;

// Six unit boxes in a row along x joined 0-1, 1-2, ..., 4-5, all breakable
// by force. The two joints of the struck box 2 are strong, the rest weak.
struct Row6 {
    std::vector<std::unique_ptr<BoxTestBody>> boxes;
    std::vector<DynamicStress*> joints;
    FractureBody body;

    Row6(double strong, double weak)
    {
        for (int i = 0; i < 6; ++i) {
            boxes.push_back(std::make_unique<BoxTestBody>(eHBodyType::HullBody, MgcVector3(1, 1, 1), 1.0));
            boxes.back()->init(MgcVector3(double(i), 0, 0), support::identity(), MgcVector3(1, 1, 1));
            body.addJointBody(boxes.back().get());
        }
        for (int i = 0; i < 5; ++i) {
            auto* j = new DynamicStress();
            j->attach(MgcVector3(i + 0.5, 0, 0), 1, boxes[i].get(), boxes[i + 1].get());
            j->setIndex(unsigned(i));
            j->enableBreakableByForce();
            j->set_break_tolerance(i == 1 || i == 2 ? strong : weak);
            joints.push_back(j);
            body.addJoint(j);
        }
    }
    ~Row6() { body.clearLists(); }

    // An impact on box k along x with speed v, propagated on thread index i.
    void strike(int k, double v, int i = 0)
    {
        body.clearMarksOfThread(i);
        boxes[k]->threadDyn[i].velocity += MgcVector3(v, 0, 0);
        body.propagateCracksOfThread(boxes[k].get(), i, kNoTolerance);
    }

    std::string broken() const
    {
        std::string out;
        for (size_t i = 0; i < joints.size(); ++i) {
            out += joints[i]->isActive() ? '-' : 'x';
        }
        return out;
    }
};

}  // namespace

TEST(FractureBodyCracks, PropagationTable)
{
    struct Case {
        const char* name;
        int type;
        int staticBox;  // -1: none
        double strong;
        double weak;
        const char* broken;
    };
    const Case cases[] = {
        {"continuous breaks on both sides", 0, -1, 5.0, 1.0, "x--x-"},
        {"any other type behaves as continuous", 7, -1, 5.0, 1.0, "x--x-"},
        {"local tests only the struck box's joints", 1, -1, 5.0, 1.0, "-----"},
        {"local still breaks weak joints of the struck box", 1, -1, 1.0, 1.0, "-xx--"},
        {"a static box stops the spreading", 0, 4, 5.0, 1.0, "x--x-"},
        {"huge tolerances break nothing", 0, -1, 1e30, 1e30, "-----"},
    };
    for (const Case& tc : cases) {
        Row6 row(tc.strong, tc.weak);
        if (tc.staticBox >= 0) {
            row.boxes[size_t(tc.staticBox)]->enableStatic();
        }
        row.body.setPropagationType(tc.type);
        std::vector<RBDynamics> live;
        for (auto& b : row.boxes) {
            live.push_back(b->dyn);
        }
        row.strike(2, 2.0);
        const std::string broken = row.broken();
        EXPECT_EQ(broken, tc.broken) << tc.name;
        EXPECT_EQ(row.body.pendingBreakCount, unsigned(std::count(broken.begin(), broken.end(), 'x'))) << tc.name;
        for (size_t i = 0; i < row.boxes.size(); ++i) {
            EXPECT_TRUE(sameBits(row.boxes[i]->dyn, live[i])) << tc.name << " box " << i;
        }
        if (tc.staticBox == 4) {
            EXPECT_FALSE(row.boxes[4]->isProcessedThread(0)) << tc.name;
            EXPECT_FALSE(row.boxes[5]->isProcessedThread(0)) << tc.name;
            EXPECT_FALSE(row.joints[4]->isProcessedThread(0)) << tc.name;
        }
        if (tc.type == 1) {
            EXPECT_FALSE(row.boxes[1]->isProcessedThread(0)) << tc.name;
        }
    }
}

TEST(FractureBodyCracks, SetPropagationTypeReachesEveryChild)
{
    FractureBody body;
    auto* child = new FractureBody();
    auto* grandchild = new FractureBody();
    body.childFBodies.push(child);
    child->childFBodies.push(grandchild);
    body.setPropagationType(7);
    EXPECT_EQ(body.getPropagationType(), 2);
    EXPECT_EQ(child->getPropagationType(), 2);
    EXPECT_EQ(grandchild->getPropagationType(), 2);
    body.setPropagationType(1);
    EXPECT_EQ(grandchild->getPropagationType(), 1);
    body.clearLists();
}

TEST(FractureBodyCracks, FrameBreakableJointsAreSkippedByThePerThreadTest)
{
    Row6 row(1.0, 1.0);
    row.joints[1]->enableBreakableByFrame();
    row.body.setPropagationType(1);
    row.strike(2, 2.0);
    EXPECT_EQ(row.broken(), "--x--");
}

TEST(FractureBodyCracks, CracksBeyondTheLimitStayLocal)
{
    Row6 row(5.0, 1.0);
    row.body.setMaxCracks(0);
    row.strike(2, 2.0);  // crackCount 1 > 0: only the struck box's joints
    EXPECT_EQ(row.broken(), "-----");
    EXPECT_EQ(row.body.getCrackCount(), 1);
    row.body.resetCrackCount();
    row.body.setMaxCracks(8);
    row.strike(2, 2.0);
    EXPECT_EQ(row.broken(), "x--x-");
}

TEST(FractureBodyCracks, SingleThreadPropagationUsesProcessedBits)
{
    Row6 row(5.0, 1.0);
    row.body.clearProcessed();
    row.boxes[2]->threadDyn[0].velocity += MgcVector3(2.0, 0, 0);
    row.body.propagateCrack(row.boxes[2].get(), kNoTolerance);
    EXPECT_EQ(row.broken(), "x--x-");
    EXPECT_TRUE(row.joints[4]->isProcessed());
    EXPECT_TRUE(row.boxes[5]->isProcessed());
    // After removing the broken joints the body splits in three.
    row.body.removeDeactivatedJointsFromActiveList();
    EXPECT_TRUE(row.body.isSplitReady());
    row.body.splitConnectedGroups();
    EXPECT_EQ(row.body.getNDisconectBodies(), 1u);  // box 0
    EXPECT_EQ(row.body.childFBodies.count, 2);
}

TEST(FractureBodyCracks, BreakJointPropagatesFromBothEndsAndRestoresLiveState)
{
    Row6 row(1.0, 1.0);
    row.boxes[3]->setVelocity(MgcVector3(3.0, 0, 0));
    const RBDynamics live = row.boxes[3]->dyn;
    row.body.breakJoint(row.joints[2]);
    EXPECT_TRUE(sameBits(row.boxes[3]->dyn, live));
    EXPECT_FALSE(row.joints[2]->isActive());
}

TEST(FractureBodyCracks, RemovingTheOnlyJointReleasesBothFragmentsAndUnlinksTheJoint)
{
    BoxTestBody a;
    BoxTestBody b;
    a.init(MgcVector3(0, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    b.init(MgcVector3(1, 0, 0), support::identity(), MgcVector3(1, 1, 1));
    FractureBody body;
    auto* j = new DynamicStress();
    j->attach(MgcVector3(0.5, 0, 0), 1, &a, &b);
    body.addJoint(j);
    body.removeJoint(j);
    EXPECT_EQ(body.getNActiveJoints(), 0u);
    EXPECT_EQ(body.getNJointBodies(), 0u);
    for (BoxTestBody* f : {&a, &b}) {
        EXPECT_EQ(f->joints.count, 0);
        EXPECT_EQ(f->jointCount, 0);
        EXPECT_FALSE(f->isJoined());
        EXPECT_EQ(f->getParent(), nullptr);
        EXPECT_FALSE(f->isActive());
    }
    EXPECT_FALSE(j->isActive());
    EXPECT_EQ(j->getCNode(), &b);  // the record is left as it was
    body.clearLists();             // and freed with the body's other joints
}

TEST(FractureBodyCracks, RemovedJointIsNeverWalkedAgainFromTheSurvivingEnd)
{
    Row6 row(5.0, 1.0);
    row.body.removeJoint(row.joints[1]);  // 1-2: both ends keep other joints
    EXPECT_EQ(row.boxes[1]->jointCount, 1);
    EXPECT_EQ(row.boxes[2]->jointCount, 1);
    EXPECT_TRUE(row.body.hasJointBody(row.boxes[1].get()));
    row.body.removeJointBody(row.boxes[0].get());  // takes joint 0-1 with it
    EXPECT_FALSE(row.body.hasJointBody(row.boxes[0].get()));
    EXPECT_FALSE(row.body.hasJointBody(row.boxes[1].get()));  // left without joints
    EXPECT_EQ(row.body.getNActiveJoints(), 3u);
    // The crack now cannot reach boxes 0 and 1 through the removed joints.
    row.body.setPropagationType(0);
    row.strike(2, 2.0);
    EXPECT_FALSE(row.boxes[1]->isProcessedThread(0));
    EXPECT_FALSE(row.boxes[0]->isProcessedThread(0));
}

// After a split the host takes out, through the fracture body it built, a
// joint that one of the parts holds. The part drops it too: left there with
// its active bit cleared it would count as broken at the part's next split,
// and the fragment it leaves without joints would go on moving with the part
// while the world takes it as a body of its own.
TEST(FractureBodyCracks, RemovingAJointAPartHoldsTakesItOutOfThatPart)
{
    support::FractureChain chain(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    ASSERT_TRUE(chain.body.initFromJointBodies());
    chain.body.deActivateJoint(chain.joints[0]);
    ASSERT_TRUE(chain.body.splitConnectedGroups());
    FractureBody* child = chain.child(0);
    ASSERT_NE(child, nullptr);
    // The part splits once more: joint 3 (boxes 3-4) lies in a grandchild.
    ASSERT_TRUE(chain.body.deActivateJoint(chain.joints[2]));
    chain.body.splitByExternalBrokenJoints();
    ASSERT_EQ(child->childFBodies.count, 2);

    for (int k : {1, 3}) {
        DynamicStress* j = chain.joints[size_t(k)];
        HardBody* first = chain.boxes[size_t(k)].get();
        HardBody* second = chain.boxes[size_t(k) + 1].get();
        FractureBody* part = first->getParent();
        ASSERT_NE(part, nullptr) << k;
        ASSERT_TRUE(part->activeJoints.contains(j)) << k;

        chain.body.removeJoint(j);
        EXPECT_FALSE(part->activeJoints.contains(j)) << k;
        EXPECT_FALSE(part->deactivatedJoints.contains(j)) << k;
        EXPECT_FALSE(chain.body.releasedJoints.contains(j)) << k;
        EXPECT_TRUE(chain.body.removedJoints.contains(j)) << k;
        part->removeDeactivatedJointsFromActiveList();
        EXPECT_FALSE(part->isSplitReady()) << k;
        // Both ends were held by this joint alone.
        for (HardBody* end : {first, second}) {
            EXPECT_FALSE(part->hasJointBody(end)) << k;
            EXPECT_FALSE(end->isJoined()) << k;
            EXPECT_EQ(end->getParent(), nullptr) << k;
        }
    }
}

TEST(FractureBodyCracks, DeactivatingAllJointsOfAFragment)
{
    Row6 row(5.0, 1.0);
    row.body.deActivateBodyJoints(row.boxes[2].get());
    EXPECT_EQ(row.broken(), "-xx--");
    EXPECT_EQ(row.body.pendingBreakCount, 2u);
}

TEST(FractureBodyCracks, ToleranceToolsWorkOnOpenJointsOnly)
{
    Row6 row(6.0, 2.0);  // box 2 holds joints 1 (6) and 2 (6); box 1 holds 0 (2) and 1 (6)
    BoxTestBody* b1 = row.boxes[1].get();
    EXPECT_DOUBLE_EQ(row.body.meanOpenJointTolerance(b1), 4.0);

    // A processed joint and a broken one are not open.
    row.joints[1]->enableProcessed();
    EXPECT_DOUBLE_EQ(row.body.meanOpenJointTolerance(b1), 2.0);
    row.joints[0]->deActivate();
    EXPECT_EQ(row.body.meanOpenJointTolerance(b1), 0.0);  // none open: 0, not 0/0
    EXPECT_EQ(row.body.meanOpenJointTolerance(nullptr), 0.0);
    row.joints[0]->activate();
    row.joints[1]->disableProcessed();

    row.body.setOpenJointTolerances(row.boxes[3].get(), 9.0, false);
    EXPECT_EQ(row.joints[2]->get_break_tolerance(), 9.0);
    EXPECT_EQ(row.joints[3]->get_break_tolerance(), 9.0);
    EXPECT_FALSE(row.joints[2]->isProcessed());
    row.body.setOpenJointTolerances(row.boxes[3].get(), 1.0, true);
    EXPECT_TRUE(row.joints[2]->isProcessed());
    // Processed joints keep their value from then on.
    row.body.setOpenJointTolerances(row.boxes[3].get(), 5.0, true);
    EXPECT_EQ(row.joints[3]->get_break_tolerance(), 1.0);

    row.body.clearProcessed();
    row.body.equaliseOpenJointTolerances(b1);  // joints 0 (2) and 1 (6)
    EXPECT_EQ(row.joints[0]->get_break_tolerance(), 4.0);
    EXPECT_EQ(row.joints[1]->get_break_tolerance(), 4.0);
    EXPECT_TRUE(row.joints[0]->isProcessed());
    EXPECT_TRUE(b1->isProcessed());
    // Nothing broke.
    EXPECT_EQ(row.broken(), "-----");
    EXPECT_FALSE(row.body.isSplitReady());
}

TEST(FractureBodyCracks, BreakingLastOpenJointsWalksTheJointGraph)
{
    Row6 row(1.0, 1.0);
    row.boxes[5]->enableStatic();  // the walk stops at a static fragment
    row.body.clearProcessed();
    row.body.breakLastOpenJoints(row.boxes[0].get());
    // The walk goes on through broken joints too, so every moving box is
    // reached once.
    EXPECT_TRUE(row.boxes[0]->isProcessed());
    EXPECT_FALSE(row.joints[0]->isActive());
    EXPECT_TRUE(row.body.isSplitReady());
    for (DynamicStress* j : row.joints) {
        EXPECT_TRUE(j->isProcessed() || !j->isActive());
    }
    EXPECT_FALSE(row.boxes[5]->isProcessed());
    // Each box finds only its right-hand joint still open, so each breaks it.
    EXPECT_EQ(row.broken(), "xxxxx");
    EXPECT_EQ(row.body.pendingBreakCount, 5u);
}
