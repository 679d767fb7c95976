#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/HullBody.h"
#include "engine/bodies/PhantomBody.h"
#include "engine/collision/BoxTree.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/BodyListOps.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PrivateWorld.h"

#include <gtest/gtest.h>

#include "support/Comparisons.h"
#include "support/FractureTestBlock.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include <cmath>
#include <memory>
#include <vector>

namespace {
using support::expectNear;

using Mgc::MgcVector3;

// The factories take the mesh in world space and init moves it into body space.
std::unique_ptr<HullBody> unitCubeHullAt(const MgcVector3& position)
{
    std::unique_ptr<ZYKmesh> cube(support::makeCube(position));
    std::unique_ptr<HullBody> body(createHullBody(cube.get()));
    body->setMass(1.0f);
    body->init(position, support::identity(), MgcVector3(1, 1, 1));
    body->updateCollisionData();
    return body;
}

TEST(PrivateWorldKinds, BodyDistanceOfTwoHullCubesIsTheSquaredGapBetweenFacingFaces)
{
    PrivateWorld world;
    auto a = unitCubeHullAt(MgcVector3(0, 0, 0));
    auto b = unitCubeHullAt(MgcVector3(1.5, 0, 0));  // facing faces 0.5 apart
    unsigned ids[4] = {0, 0, 0, 0};
    MgcVector3 pa, pb;
    const double d = world.getBodyDistance(a.get(), b.get(), &ids[0], &ids[1], &ids[2], &ids[3], &pa, &pb);
    EXPECT_NEAR(d, 0.25, 1e-12);
    EXPECT_NEAR(pb.x - pa.x, 0.5, 1e-12);
}

TEST(PrivateWorldKinds, BodyDistanceOfOtherKindsIsTheLargestSingleValue)
{
    PrivateWorld world;
    auto a = unitCubeHullAt(MgcVector3(0, 0, 0));
    std::unique_ptr<ZYKmesh> cube(support::makeCube());
    std::unique_ptr<PhantomBody> box(createPhantomBody(cube.get()));
    unsigned ids[4] = {7, 7, 7, 7};
    EXPECT_EQ(world.getBodyDistance(a.get(), box.get(), &ids[0], &ids[1], &ids[2], &ids[3], nullptr, nullptr),
              3.4028234663852886e38);
    EXPECT_EQ(ids[0], 7u);
}

// A world that holds a fracture block; the world is emptied (not deleted
// from) before the block goes.
struct BlockWorld {
    FractureTestBlock block;
    PrivateWorld world;

    BlockWorld(
        int nx, int ny, int nz, const FractureTestBlock::MassOf& massOf = [](int) { return 1.0; })
        : block(nx, ny, nz, MgcVector3(0, 0, 0), "block", massOf)
    {}
    ~BlockWorld() { world.removeAllBodies(); }

    bool listed(const PrivateWorld::BodyList& list, const HardBody* body) const
    {
        return BodyListOps::contains(list, body);
    }
};

TEST(PrivateWorldKinds, FractureBodyStandsInTheWorldForItsFragments)
{
    BlockWorld scene(3, 1, 1);
    // Fragments that were in the world leave it when their fracture body enters.
    for (auto& cube : scene.block.cubes)
        ASSERT_TRUE(scene.world.addBody(cube.get(), 0));
    ASSERT_TRUE(scene.world.addBody(&scene.block.body, 0));
    EXPECT_EQ(scene.world.getDynamicBodies().count, 1);
    EXPECT_TRUE(scene.listed(scene.world.getDynamicBodies(), &scene.block.body));
    EXPECT_EQ(scene.world.getNumberOfBodies(), 1);
    EXPECT_EQ(scene.world.getNumberOfObjects(), 3);  // counted as its fragments

    // Leaving, it gives its fragments back as single bodies.
    ASSERT_TRUE(scene.world.removeBody(&scene.block.body, nullptr));
    EXPECT_EQ(scene.world.getDynamicBodies().count, 3);
    for (auto& cube : scene.block.cubes)
        EXPECT_TRUE(scene.world.containsBody(cube.get()));
    EXPECT_FALSE(scene.world.containsBody(&scene.block.body));
}

// A compound block of masses 1..8 launched with a velocity and a spin moves as
// one rigid body through two seconds of world frames: every distance between
// fragments and every relative orientation stays as it was.
TEST(PrivateWorldKinds, FractureBodyStaysRigidThroughTwoSecondsOfWorldFrames)
{
    BlockWorld scene(2, 2, 2, [](int i) { return double(i + 1); });
    FractureBody& body = scene.block.body;
    ASSERT_TRUE(scene.world.addBody(&body, 0));
    body.setVelocity(MgcVector3(1.0, 2.0, -0.5));
    body.setAngularVelocity(MgcVector3(0.7, -1.3, 2.1));

    const auto& cubes = scene.block.cubes;
    const size_t n = cubes.size();
    auto distances = [&] {
        std::vector<double> d;
        for (size_t i = 0; i < n; ++i)
            for (size_t k = i + 1; k < n; ++k)
                d.push_back((cubes[i]->dyn.position - cubes[k]->dyn.position).Length());
        return d;
    };
    auto relativeRotations = [&] {
        std::vector<Mgc::MgcMatrix3> r;
        for (size_t i = 0; i < n; ++i)
            for (size_t k = i + 1; k < n; ++k)
                r.push_back(cubes[i]->dyn.rotation.TransposeTimes(cubes[k]->dyn.rotation));
        return r;
    };
    const std::vector<double> d0 = distances();
    const std::vector<Mgc::MgcMatrix3> r0 = relativeRotations();
    const MgcVector3 start = body.dyn.position;
    const Mgc::MgcMatrix3 startRotation = body.dyn.rotation;

    const double dt = 1.0 / 24.0;
    for (int frame = 0; frame < 48; ++frame) {
        ASSERT_TRUE(scene.world.manageCollisions(dt));
        int out = -1;
        ASSERT_TRUE(scene.world.step(dt, &out));
    }
    // It moved and turned as a whole, and is still one body in the world.
    EXPECT_GT((body.dyn.position - start).Length(), 1.0);
    const Mgc::MgcMatrix3 turn = body.dyn.rotation.TransposeTimes(startRotation);
    EXPECT_LT(turn(0, 0) + turn(1, 1) + turn(2, 2), 2.5);  // turned by more than 0.7 rad
    EXPECT_EQ(scene.world.getDynamicBodies().count, 1);
    const std::vector<double> d1 = distances();
    const std::vector<Mgc::MgcMatrix3> r1 = relativeRotations();
    for (size_t i = 0; i < d0.size(); ++i) {
        EXPECT_NEAR(d1[i], d0[i], 1e-9);
        expectNear(r1[i], r0[i], 1e-9, "relative orientation");
    }
}

TEST(PrivateWorldKinds, SplitFractureBodyIsReplacedByItsPieces)
{
    BlockWorld scene(3, 1, 1);
    FractureBody& body = scene.block.body;
    ASSERT_TRUE(scene.world.addBody(&body, 0));
    const int objects = scene.world.getNumberOfObjects();

    // Break the joint between the first two cubes: c000 falls off, the other
    // two become a child fracture body.
    HardBody* first = scene.block.cubes[0].get();
    DynamicStress* joint = body.findBodyJoint(first, scene.block.cubes[1].get());
    ASSERT_NE(joint, nullptr);
    ASSERT_TRUE(body.deActivateJoint(joint));
    ASSERT_TRUE(body.splitConnectedGroups());
    ASSERT_TRUE(body.isSplitted());
    ASSERT_EQ(body.childFBodies.count, 1);
    FractureBody* child = body.childFBodies.sentinel->next->value;

    scene.world.replaceSplitBodies();
    const auto& dynamic = scene.world.getDynamicBodies();
    EXPECT_EQ(dynamic.count, 2);
    EXPECT_TRUE(scene.listed(dynamic, first));
    EXPECT_TRUE(scene.listed(dynamic, child));
    EXPECT_FALSE(scene.listed(dynamic, &body));
    EXPECT_TRUE(scene.listed(scene.world.getInactiveBodies(), &body));
    EXPECT_FALSE(body.isActive());
    EXPECT_TRUE(child->isActive());
    EXPECT_EQ(scene.world.getNumberOfObjects(), objects);
    // The count of objects the world holds: the parked body, the loose cube
    // and the child standing for two.
    EXPECT_EQ(scene.world.getNumberOfBodies(), 3);

    // A rewind leaves the split body to the host; its pieces stay.
    scene.world.clear();
    EXPECT_FALSE(scene.world.containsBody(&body));
    EXPECT_TRUE(scene.world.containsBody(first));
    EXPECT_TRUE(scene.world.containsBody(child));
}

// However a fracture body first enters the world's lists (added, or moved
// in by the host while the world held it nowhere, to either list), its
// split is found and replaced; a world that never held one replaces nothing
// and keeps its counts.
TEST(PrivateWorldKinds, SplitIsReplacedWhicheverWayTheFractureBodyWasListed)
{
    enum class Entry { Added, MovedDynamic, MovedStatic };
    for (const Entry entry : {Entry::Added, Entry::MovedDynamic, Entry::MovedStatic}) {
        BlockWorld scene(2, 1, 1);
        FractureBody& body = scene.block.body;
        std::unique_ptr<HullBody> box = unitCubeHullAt(MgcVector3(10, 0, 0));
        ASSERT_TRUE(scene.world.addBody(box.get(), 0));
        scene.world.replaceSplitBodies();
        EXPECT_EQ(scene.world.getNumberOfBodies(), 1);
        switch (entry) {
        case Entry::Added: ASSERT_TRUE(scene.world.addBody(&body, 0)); break;
        case Entry::MovedDynamic: scene.world.moveBody(&body, true); break;
        case Entry::MovedStatic: scene.world.moveBody(&body, false); break;
        }
        const PrivateWorld::BodyList& list =
            entry == Entry::MovedStatic ? scene.world.getStaticBodies() : scene.world.getDynamicBodies();
        ASSERT_TRUE(scene.listed(list, &body)) << int(entry);
        HardBody* first = scene.block.cubes[0].get();
        ASSERT_TRUE(body.deActivateJoint(body.findBodyJoint(first, scene.block.cubes[1].get())));
        ASSERT_TRUE(body.splitConnectedGroups());
        ASSERT_TRUE(body.isSplitted());

        scene.world.replaceSplitBodies();
        EXPECT_FALSE(scene.listed(list, &body)) << int(entry);
        EXPECT_TRUE(scene.listed(scene.world.getInactiveBodies(), &body)) << int(entry);
        EXPECT_TRUE(scene.world.containsBody(first)) << int(entry);
        EXPECT_TRUE(scene.world.containsBody(scene.block.cubes[1].get())) << int(entry);
        scene.world.removeBody(box.get(), nullptr);
    }
}

TEST(PrivateWorldKinds, ChildThatIsItselfSplitIsReplacedInTheSameCall)
{
    BlockWorld scene(4, 1, 1);
    FractureBody& body = scene.block.body;
    ASSERT_TRUE(scene.world.addBody(&body, 0));
    auto& c = scene.block.cubes;
    ASSERT_TRUE(body.deActivateJoint(body.findBodyJoint(c[0].get(), c[1].get())));
    ASSERT_TRUE(body.splitConnectedGroups());
    FractureBody* child = body.childFBodies.sentinel->next->value;
    ASSERT_TRUE(child->deActivateJoint(child->findBodyJoint(c[2].get(), c[3].get())));
    ASSERT_TRUE(child->splitConnectedGroups());
    ASSERT_TRUE(child->isSplitted());

    scene.world.replaceSplitBodies();
    const auto& dynamic = scene.world.getDynamicBodies();
    EXPECT_TRUE(scene.listed(dynamic, c[0].get()));
    EXPECT_TRUE(scene.listed(dynamic, c[3].get()));
    EXPECT_FALSE(scene.listed(dynamic, child));
    EXPECT_FALSE(scene.listed(dynamic, &body));
    // c1 and c2 hold together in the grandchild.
    ASSERT_EQ(child->childFBodies.count, 1);
    EXPECT_TRUE(scene.listed(dynamic, child->childFBodies.sentinel->next->value));
    EXPECT_EQ(dynamic.count, 3);
    // The split child never entered the world: only its pieces did.
    EXPECT_FALSE(scene.world.containsBody(child));
}

TEST(PrivateWorldKinds, StaticFragmentLosesForceBreakingOnlyBetweenStaticEnds)
{
    BlockWorld scene(3, 1, 1);
    FractureBody& body = scene.block.body;
    auto& c = scene.block.cubes;
    DynamicStress* j01 = body.findBodyJoint(c[0].get(), c[1].get());
    DynamicStress* j12 = body.findBodyJoint(c[1].get(), c[2].get());
    ASSERT_NE(j01, nullptr);
    ASSERT_NE(j12, nullptr);
    const double mass = body.getMass();

    c[0]->enableStatic();
    scene.world.setBodyStatic(c[1].get(), &body);
    EXPECT_FALSE(j01->isBreakableByForce());  // both ends static
    EXPECT_TRUE(j12->isBreakableByForce());
    // The owner was derived again from its fragments: two static ones now.
    EXPECT_TRUE(body.isStatic());
    EXPECT_NE(body.getMass(), mass);

    scene.world.setBodyDynamic(c[1].get(), &body);
    EXPECT_TRUE(j01->isBreakableByForce());
    EXPECT_TRUE(j12->isBreakableByForce());
}

TEST(PrivateWorldKinds, JointsComeAndGoThroughTheWorld)
{
    BlockWorld scene(3, 1, 1);
    FractureBody& body = scene.block.body;
    auto& c = scene.block.cubes;
    ASSERT_TRUE(scene.world.addBody(&body, 0));
    DynamicStress* j01 = body.findBodyJoint(c[0].get(), c[1].get());
    ASSERT_NE(j01, nullptr);

    EXPECT_FALSE(scene.world.removeJoint(j01, nullptr));
    ASSERT_TRUE(scene.world.removeJoint(j01, &body));
    // c0 had no other joint: it leaves the fracture body and enters the world.
    EXPECT_FALSE(body.hasJointBody(c[0].get()));
    EXPECT_TRUE(scene.world.containsBody(c[0].get()));
    EXPECT_FALSE(scene.world.containsBody(c[1].get()));
    EXPECT_EQ(body.getNActiveJoints(), 1u);

    // A joint added through the world joins the owner's joints.
    auto* again = new DynamicStress();
    again->attach(MgcVector3(1.0, 0.5, 0.5), 1, c[0].get(), c[1].get());
    EXPECT_FALSE(scene.world.addJoint(again, nullptr));
    ASSERT_TRUE(scene.world.addJoint(again, &body));
    EXPECT_EQ(body.getNActiveJoints(), 2u);
    EXPECT_TRUE(body.hasJointBody(c[0].get()));
    EXPECT_EQ(c[0]->getParent(), &body);
}

// After a split, a joint the owner gives up may end at a fragment that a part
// still holds through its other joints: that fragment stays the part's, only
// an end left without joints enters the world as a body of its own.
TEST(PrivateWorldKinds, AJointRemovedAfterASplitLeavesThePartsFragmentsWithIt)
{
    BlockWorld scene(4, 1, 1);
    FractureBody& body = scene.block.body;
    auto& c = scene.block.cubes;
    ASSERT_TRUE(scene.world.addBody(&body, 0));
    DynamicStress* j01 = body.findBodyJoint(c[0].get(), c[1].get());
    DynamicStress* j23 = body.findBodyJoint(c[2].get(), c[3].get());
    ASSERT_NE(j01, nullptr);
    ASSERT_NE(j23, nullptr);
    ASSERT_TRUE(body.deActivateJoint(j01));
    ASSERT_TRUE(body.splitConnectedGroups());
    scene.world.replaceSplitBodies();
    ASSERT_EQ(body.childFBodies.count, 1);
    FractureBody* part = body.childFBodies.sentinel->next->value;
    ASSERT_TRUE(scene.world.containsBody(part));
    ASSERT_EQ(c[2]->getParent(), part);

    ASSERT_TRUE(scene.world.removeJoint(j23, &body));
    // c2 keeps its joint to c1 in the part, which still moves it.
    EXPECT_EQ(c[2]->getParent(), part);
    EXPECT_TRUE(part->hasJointBody(c[2].get()));
    EXPECT_FALSE(scene.world.containsBody(c[2].get()));
    // c3 has no joint left: it is a body of its own now.
    EXPECT_FALSE(part->hasJointBody(c[3].get()));
    EXPECT_TRUE(scene.world.containsBody(c[3].get()));
}

TEST(PrivateWorldKinds, ResettingAFractureBodyBringsItBackWhole)
{
    BlockWorld scene(2, 1, 1);
    FractureBody& body = scene.block.body;
    body.storeInitialState(HardBody::StoreAll);
    ASSERT_TRUE(scene.world.addBody(&body, 0));
    const MgcVector3 start = body.dyn.position;
    body.setVelocity(MgcVector3(0.0, 0.0, 3.0));
    for (int frame = 0; frame < 5; ++frame) {
        scene.world.manageCollisions(0.04);
        scene.world.step(0.04, nullptr);
    }
    ASSERT_GT((body.dyn.position - start).Length(), 0.1);
    scene.world.resetBody(&body, nullptr);
    EXPECT_EQ(body.dyn.position, start);
    EXPECT_TRUE(scene.listed(scene.world.getDynamicBodies(), &body));
    EXPECT_FALSE(scene.world.containsBody(scene.block.cubes[0].get()));
}

TEST(PrivateWorldKinds, TreeLeavesListTheBoxesOfALevel)
{
    FractureTestBlock block(4, 3, 1, MgcVector3(0, 0, 0));
    BVbox** boxes = nullptr;
    EXPECT_EQ(getTreeLeaves(&block.body, &boxes, -1), 0);  // no tree yet
    EXPECT_EQ(getTreeLeaves(nullptr, &boxes, -1), 0);
    ASSERT_TRUE(block.body.buildTreeMesh());
    const Binary_Tree<BVbox>* tree = block.body.getTreeMesh();
    ASSERT_NE(tree, nullptr);
    ASSERT_GT(tree->leafCount, 1u);

    const int leaves = getTreeLeaves(&block.body, &boxes, -1);
    EXPECT_EQ(leaves, int(tree->leafCount));
    ASSERT_NE(boxes, nullptr);
    // Every fragment's centre lies in one of the leaves' boxes.
    for (auto& cube : block.cubes) {
        bool inside = false;
        for (int k = 0; k < leaves; ++k) {
            const ZYKbox* box = boxes[k]->getBox();
            const MgcVector3 d = cube->dyn.position - box->center;
            bool in = true;
            for (int a = 0; a < 3; ++a)
                in = in && std::fabs(d.Dot(box->axes.GetColumn(a))) <= box->extents[a] + 1e-9;
            inside = inside || in;
        }
        EXPECT_TRUE(inside) << cube->info.name;
    }
    // Level 0 is the root alone; the deepest level lists every leaf.
    EXPECT_EQ(getTreeLeaves(&block.body, &boxes, 0), 1);
    EXPECT_EQ(boxes[0], &tree->root->worldBox);
    EXPECT_EQ(getTreeLeaves(&block.body, &boxes, int(tree->depth)), leaves);
}

}  // namespace
