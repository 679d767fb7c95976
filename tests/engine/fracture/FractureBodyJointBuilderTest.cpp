#include "engine/fracture/FractureBody.h"

#include "engine/bodies/BodyFactory.h"
#include "engine/bodies/CapsuleBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/fracture/DynamicStress.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/ZYKmesh.h"

#include <gtest/gtest.h>

#include "support/BoxTestBody.h"
#include "support/FractureChain.h"
#include "support/FractureSplitState.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Mgc::MgcVector3;

namespace {

// Unit hull cubes at the given centres, named F1, F2, ..., added to a
// fracture body. The body frees the joints it builds.
struct Cubes {
    std::vector<std::unique_ptr<HullBody>> cubes;
    FractureBody body;

    explicit Cubes(const std::vector<MgcVector3>& centres)
    {
        for (size_t i = 0; i < centres.size(); ++i) {
            // The factory fits the mesh where it lies; init puts the body frame there.
            std::unique_ptr<ZYKmesh> cube(support::makeCube(centres[i]));
            cubes.emplace_back(createHullBody(cube.get()));
            HullBody* b = cubes.back().get();
            b->setMass(1.0f);
            b->init(centres[i], support::identity(), MgcVector3(1, 1, 1));
            b->info.setName(("F" + std::to_string(i + 1)).c_str());
            body.addJointBody(b);
        }
    }
    ~Cubes() { body.clearLists(); }

    bool joined(int a, int b) { return body.findBodyJoint(cubes[size_t(a)].get(), cubes[size_t(b)].get()) != nullptr; }
};

}  // namespace

TEST(FractureBodyJointBuilder, TouchingCubesGetOneNamedJointAtTheirMidpoint)
{
    Cubes pair({MgcVector3(0, 0, 0), MgcVector3(1.05, 0, 0)});
    ASSERT_TRUE(pair.body.buildJoints(0.1, false, false));
    ASSERT_EQ(pair.body.getNActiveJoints(), 1u);
    DynamicStress* j = pair.body.getFirstActiveJoint();
    const std::string name = j->getName();
    EXPECT_TRUE(name == "str_F1_F2" || name == "str_F2_F1") << name;
    EXPECT_DOUBLE_EQ(j->get_break_tolerance(), 1.0);
    EXPECT_TRUE(j->isActive());
    EXPECT_FALSE(j->isBreakableByForce());
    const MgcVector3 p = j->getWorldPosition();
    EXPECT_NEAR(p.x, 0.525, 1e-12);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
    EXPECT_EQ(pair.body.getNJointBodies(), 2u);
    EXPECT_EQ(pair.body.getNDisconectBodies(), 0u);
    EXPECT_EQ(pair.cubes[0]->getParent(), &pair.body);

    // A second build starts from scratch and numbers on.
    const unsigned firstIndex = j->getIndex();
    ASSERT_TRUE(pair.body.buildJoints(0.1, false, false));
    ASSERT_EQ(pair.body.getNActiveJoints(), 1u);
    EXPECT_EQ(pair.body.getFirstActiveJoint()->getIndex(), firstIndex + 1);
    EXPECT_EQ(pair.body.getNJointBodies(), 2u);
}

TEST(FractureBodyJointBuilder, DistantCubesGetNoJoint)
{
    Cubes pair({MgcVector3(0, 0, 0), MgcVector3(2.0, 0, 0)});
    ASSERT_TRUE(pair.body.buildJoints(0.1, false, false));
    EXPECT_EQ(pair.body.getNActiveJoints(), 0u);
    EXPECT_EQ(pair.body.getNDisconectBodies(), 2u);
}

TEST(FractureBodyJointBuilder, StaticPairsAreJoinedOnlyWhenAllowed)
{
    Cubes pair({MgcVector3(0, 0, 0), MgcVector3(1.0, 0, 0)});
    pair.cubes[0]->enableStatic();
    pair.cubes[1]->enableStatic();
    ASSERT_TRUE(pair.body.buildJoints(0.1, false, false));
    EXPECT_EQ(pair.body.getNActiveJoints(), 0u);
    ASSERT_TRUE(pair.body.buildJoints(0.1, false, true));
    EXPECT_EQ(pair.body.getNActiveJoints(), 1u);
}

TEST(FractureBodyJointBuilder, ContactModeJoinsARowOnlyWhereCubesTouch)
{
    Cubes row({MgcVector3(0, 0, 0), MgcVector3(1.0, 0, 0), MgcVector3(2.0, 0, 0)});
    ASSERT_TRUE(row.body.buildJoints(0.01, false, false));
    EXPECT_EQ(row.body.getNActiveJoints(), 2u);
    EXPECT_TRUE(row.joined(0, 1));
    EXPECT_TRUE(row.joined(1, 2));
    EXPECT_FALSE(row.joined(0, 2));
}

TEST(FractureBodyJointBuilder, TreeModeJoinsNearestCentresEvenWithoutContact)
{
    Cubes row({MgcVector3(0, 0, 0), MgcVector3(1.5, 0, 0), MgcVector3(3.0, 0, 0)});
    BoxTestBody noMesh;  // no collision mesh: stays disconnected
    noMesh.init(MgcVector3(0, 3, 0), support::identity(), MgcVector3(1, 1, 1));
    row.body.addJointBody(&noMesh);
    ASSERT_TRUE(row.body.buildJoints(0.0, true, false));
    EXPECT_EQ(row.body.getNActiveJoints(), 2u);
    EXPECT_TRUE(row.joined(0, 1));
    EXPECT_TRUE(row.joined(1, 2));
    EXPECT_EQ(row.body.getNJointBodies(), 3u);
    EXPECT_EQ(row.body.getNDisconectBodies(), 1u);
    // The joint of the first pair lies between the cubes' closest faces.
    bool middleFound = false;
    for (DynamicStress* j = row.body.getFirstActiveJoint(); j; j = row.body.getNextActiveJoint()) {
        const double x = j->getWorldPosition().x;
        middleFound = middleFound || std::abs(x - 0.75) < 1e-9 || std::abs(x - 2.25) < 1e-9;
    }
    EXPECT_TRUE(middleFound);
    row.body.removeDisconectBodies();
}

TEST(FractureBodyJointBuilder, TreeModeWithoutAQualifyingPairFails)
{
    Cubes one({MgcVector3(0, 0, 0)});
    EXPECT_FALSE(one.body.buildJointsTree(0.0));
    EXPECT_EQ(one.body.getNActiveJoints(), 0u);
}

TEST(FractureBodyJointBuilder, ConnectBodyJoinsOnlyCloseFragments)
{
    Cubes row({MgcVector3(0, 0, 0), MgcVector3(1.0, 0, 0), MgcVector3(5.0, 0, 0)});
    ASSERT_TRUE(row.body.buildJoints(0.01, false, false));
    ASSERT_EQ(row.body.getNActiveJoints(), 1u);
    EXPECT_FALSE(row.body.connectBody(row.cubes[2].get(), 0.5));
    EXPECT_EQ(row.body.getNActiveJoints(), 1u);
    row.cubes[2]->setPosition(MgcVector3(2.0, 0, 0));
    row.cubes[2]->updateCollisionData();
    EXPECT_TRUE(row.body.connectBody(row.cubes[2].get(), 0.5));
    EXPECT_TRUE(row.joined(2, 1));
    EXPECT_EQ(row.body.getNActiveJoints(), 2u);
    EXPECT_EQ(row.body.getNDisconectBodies(), 0u);
}

TEST(FractureBodyJointBuilder, ReconnectJoinsLooseBodiesOfTheSameGroup)
{
    Cubes row({MgcVector3(0, 0, 0), MgcVector3(1.0, 0, 0), MgcVector3(3.0, 0, 0), MgcVector3(6.0, 0, 0)});
    ASSERT_TRUE(row.body.buildJoints(0.01, false, false));
    ASSERT_EQ(row.body.getNDisconectBodies(), 2u);
    row.cubes[2]->setGroupID(7);  // another group: stays loose
    row.body.reconnectDisconnectedBodies();
    EXPECT_EQ(row.body.getNDisconectBodies(), 1u);
    EXPECT_TRUE(row.body.hasJointBody(row.cubes[3].get()));
    EXPECT_FALSE(row.body.hasJointBody(row.cubes[2].get()));
}

namespace {

// A unit cube centred on c and turned by `angle` about the z axis.
std::unique_ptr<HullBody> turnedCube(const MgcVector3& c, double angle, const char* name)
{
    Mgc::MgcMatrix3 R;
    R.FromAxisAngle(MgcVector3(0, 0, 1), angle);
    std::vector<MgcVector3> v;
    for (int i = 0; i < 8; ++i) {
        const MgcVector3 corner((i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5);
        v.push_back(R * corner + c);
    }
    // Corner i has bit 0 for x, bit 1 for y, bit 2 for z; quads counter-clockwise from outside.
    std::unique_ptr<ZYKmesh> mesh(
        support::makeMesh(v, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {1, 3, 7, 5}, {0, 4, 6, 2}}));
    std::unique_ptr<HullBody> body(createHullBody(mesh.get()));
    body->setMass(1.0f);
    body->init(c, R, MgcVector3(1, 1, 1));
    body->updateCollisionData();
    body->info.setName(name);
    return body;
}

}  // namespace

// A cube turned by 45 degrees with one vertical edge on the other's +x face:
// no two faces are opposite, so only the vertex test of jagged fragments sees
// the contact.
TEST(FractureBodyJointBuilder, JaggedFragmentsAreJoinedByTheirClosestVertices)
{
    for (bool jagged : {false, true}) {
        auto a = turnedCube(MgcVector3(0, 0, 0), 0.0, "A");
        auto b = turnedCube(MgcVector3(0.5 + std::sqrt(0.5), 0, 0), 0.25 * zyk::kPi, "B");
        if (jagged) {
            b->enableJagginess();
        }
        FractureBody body;
        body.addJointBody(a.get());
        body.addJointBody(b.get());
        ASSERT_TRUE(body.buildJoints(0.1, false, false));
        EXPECT_EQ(body.getNActiveJoints(), jagged ? 1u : 0u) << (jagged ? "jagged" : "smooth");
        if (jagged) {
            ASSERT_NE(body.getFirstActiveJoint(), nullptr);
            const std::string name = body.getFirstActiveJoint()->getName();
            EXPECT_TRUE(name == "str_A_B" || name == "str_B_A") << name;
        }
        body.removeDisconectBodies();
        body.clearLists();
    }
}

TEST(FractureBodyJointBuilder, CapsuleFragmentStaysLooseInBothModes)
{
    for (bool treeMode : {false, true}) {
        Cubes row({MgcVector3(0, 0, 0), MgcVector3(1.0, 0, 0)});
        std::unique_ptr<ZYKmesh> rod(support::makeBox(MgcVector3(1.5, -0.25, -0.25), MgcVector3(3.5, 0.25, 0.25)));
        std::unique_ptr<CapsuleBody> capsule(createCapsuleBody(rod.get()));
        ASSERT_NE(capsule, nullptr);
        capsule->setMass(1.0f);
        capsule->init(MgcVector3(2.5, 0, 0), support::identity(), MgcVector3(1, 1, 1));
        row.body.addJointBody(capsule.get());
        ASSERT_TRUE(row.body.buildJoints(0.05, treeMode, false)) << treeMode;
        EXPECT_EQ(row.body.getNActiveJoints(), 1u) << treeMode;
        EXPECT_TRUE(row.joined(0, 1));
        EXPECT_EQ(row.body.getNJointBodies(), 2u);
        ASSERT_EQ(row.body.getNDisconectBodies(), 1u);
        EXPECT_EQ(row.body.getFirstDisconectBody(), capsule.get());
        EXPECT_FALSE(row.body.connectBody(capsule.get(), 10.0));
        EXPECT_EQ(row.body.joinFragments(capsule.get(), row.cubes[1].get()), nullptr);
        row.body.removeDisconectBodies();
    }
}

TEST(FractureBodyJointBuilder, NearestBodyIsJoinedWhenCloseEnoughOrForced)
{
    Cubes row({MgcVector3(0, 0, 0), MgcVector3(1.0, 0, 0), MgcVector3(2.5, 0, 0), MgcVector3(3.5, 3.0, 0)});
    ASSERT_TRUE(row.body.buildJoints(0.01, false, false));
    ASSERT_EQ(row.body.getNActiveJoints(), 1u);  // F1-F2; F3 and F4 are loose

    // F3 is 0.5 from F2 (squared gap 0.25) and farther from F1.
    EXPECT_EQ(row.body.connectToNearestBody(row.cubes[2].get(), 0.2, false), nullptr);
    DynamicStress* j = row.body.connectToNearestBody(row.cubes[2].get(), 0.3, false);
    ASSERT_NE(j, nullptr);
    EXPECT_STREQ(j->getName(), "str_F3_F2");
    EXPECT_EQ(j->getIndex(), 1u);  // the active-joint count before it
    EXPECT_NEAR(j->getWorldPosition().x, 1.75, 1e-9);
    EXPECT_TRUE(row.joined(2, 1));
    EXPECT_TRUE(row.body.hasJointBody(row.cubes[2].get()));

    // F4 faces nothing within reach, but a forced join takes its nearest.
    EXPECT_EQ(row.body.connectToNearestBody(row.cubes[3].get(), 0.3, false), nullptr);
    ASSERT_NE(row.body.connectToNearestBody(row.cubes[3].get(), 0.3, true), nullptr);
    EXPECT_TRUE(row.body.hasJointBody(row.cubes[3].get()));
    EXPECT_EQ(row.body.getNActiveJoints(), 3u);
    EXPECT_EQ(row.body.getNDisconectBodies(), 0u);
}

TEST(FractureBodyJointBuilder, JoinFragmentsAddsOneUnnamedJointOfToleranceZero)
{
    Cubes row({MgcVector3(0, 0, 0), MgcVector3(1.0, 0, 0), MgcVector3(2.2, 0, 0)});
    ASSERT_TRUE(row.body.buildJoints(0.01, false, false));
    DynamicStress* j = row.body.joinFragments(row.cubes[1].get(), row.cubes[2].get());
    ASSERT_NE(j, nullptr);
    EXPECT_STREQ(j->getName(), "");
    EXPECT_EQ(j->get_break_tolerance(), 0.0);
    EXPECT_TRUE(j->isActive());
    EXPECT_NEAR(j->getWorldPosition().x, 1.6, 1e-9);  // midway across the 0.2 gap
    EXPECT_TRUE(row.body.hasJointBody(row.cubes[2].get()));
    // Joined fragments are not joined twice.
    EXPECT_EQ(row.body.joinFragments(row.cubes[2].get(), row.cubes[1].get()), nullptr);
    EXPECT_EQ(row.body.joinFragments(row.cubes[0].get(), row.cubes[1].get()), nullptr);
    EXPECT_EQ(row.body.getNActiveJoints(), 2u);
}

// A body that has split is replaced in the world by its loose fragments and
// child bodies. Building its joints anew would delete the children (and the
// joints the world and the children still hold) and leave their fragments in
// no list of the body: the builders refuse such a body and change nothing.
// A split that kept the body whole leaves no parts, so the body may be built
// again.
TEST(FractureBodyJointBuilder, BuildersRefuseABodyThatHoldsSplitParts)
{
    struct Case {
        const char* what;
        int boxes;
        std::vector<std::pair<int, int>> links;
        std::vector<int> broken;
        bool holdsParts;
    };
    const std::vector<Case> cases = {
        {"loose boxes only", 2, {{0, 1}}, {0}, true},
        {"a loose box and a child", 4, {{0, 1}, {1, 2}, {2, 3}}, {0}, true},
        {"two children", 4, {{0, 1}, {1, 2}, {2, 3}}, {1}, true},
        {"kept whole", 3, {{0, 1}, {1, 2}, {2, 0}}, {0}, false},
    };
    for (const Case& c : cases) {
        support::FractureChain chain(c.boxes, c.links);
        ASSERT_TRUE(chain.body.initFromJointBodies()) << c.what;
        for (int k : c.broken)
            chain.body.deActivateJoint(chain.joints[size_t(k)]);
        ASSERT_TRUE(chain.body.splitConnectedGroups()) << c.what;
        ASSERT_EQ(chain.body.isSplitted(), c.holdsParts) << c.what;
        if (!c.holdsParts) {
            EXPECT_TRUE(chain.body.buildJoints(0.01, false, false)) << c.what;
            continue;
        }
        const std::string split = support::FractureSplitState(chain).text;
        // Stops at the first build taken: the state below would then name freed joints.
        ASSERT_FALSE(chain.body.buildJoints(0.01, false, false)) << c.what;
        ASSERT_FALSE(chain.body.buildJoints(0.01, true, false)) << c.what;
        ASSERT_FALSE(chain.body.buildJointsTree(0.01)) << c.what;
        EXPECT_EQ(support::FractureSplitState(chain).text, split) << c.what;
    }
}
