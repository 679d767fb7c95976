/*
 * Checks the force each field type gives for known positions, velocities and masses. Each case
 * creates a field through the DAG base class, attaches the field function set to the new shape,
 * sets magnitude and direction, and evaluates one sample. The remaining tests cover sample arrays
 * that are too short and fields placed below a moved group, where the world position of the field
 * counts.
 */
#include "host/MFnField.h"
#include "host/MFnTransform.h"
#include "host/MItDag.h"
#include "host/core/HostScene.h"

#include <gtest/gtest.h>

namespace {
class MFnFieldTest : public ::testing::Test {
protected:
    void SetUp() override { zykhost::HostScene::instance().resetForTests(); }
};
}  // namespace

TEST_F(MFnFieldTest, ForceFormulasPerFieldType)
{
    // p is 5 units from the origin, along (0.6, 0, 0.8). With magnitude 3 and mass 2, gravity
    // gives 3 * 2 = 6, drag gives -3 * v = (-3, 6, -1.5), and newton pulls towards the origin with
    // 3 * 2 / 25 = 0.24.
    const MVector p(3, 0, 4), v(1, -2, 0.5);
    const double mass = 2.0;
    struct Case {
        const char* type;
        int apiType;
        MVector expected;
    };
    // Magnitude 3, direction (0, 0, 2) (normalised to +Z), field at (0, 0, 0).
    const Case cases[] = {
        {"uniformField", 263, MVector(0, 0, 3)},
        {"airField", 257, MVector(0, 0, 3)},
        {"turbulenceField", 262, MVector(0, 0, 3)},
        {"vortexField", 264, MVector(0, 0, 3)},
        {"volumeAxisField", 786, MVector(0, 0, 3)},
        {"gravityField", 259, MVector(0, 0, 6)},
        {"dragField", 258, MVector(-3, 6, -1.5)},
        {"radialField", 261, MVector(3 * 0.6, 0, 3 * 0.8)},
        {"newtonField", 260, MVector(-0.6, 0, -0.8) * (3 * 2.0 / 25.0)},
    };
    for (const Case& c : cases) {
        MFnField fn;
        fn.MFnDagNode::create(c.type);
        ASSERT_TRUE(fn.object().hasFn(MFn::kField)) << c.type;
        EXPECT_EQ(static_cast<int>(fn.object().apiType()), c.apiType) << c.type;
        fn.setObject(fn.object());
        fn.setMagnitude(3.0);
        // The length 2 must not enter the result: uniformField gives 3, not 6.
        fn.setDirection(MVector(0, 0, 2));
        MVectorArray pos, vel, forces;
        MDoubleArray masses;
        pos.append(p);
        vel.append(v);
        masses.append(mass);
        ASSERT_TRUE(fn.getForceAtPoint(pos, vel, masses, forces, 1.0 / 24.0)) << c.type;
        ASSERT_EQ(forces.length(), 1u);
        EXPECT_TRUE(forces[0].isEquivalent(c.expected, 1e-12)) << c.type;
    }
    // The loop leaves its fields in the scene, one for each of the nine types, and the kField
    // filter must match them all.
    int fields = 0;
    for (MItDag it(MItDag::kDepthFirst, MFn::kField); !it.isDone(); it.next())
        ++fields;
    EXPECT_EQ(fields, 9);
}

TEST_F(MFnFieldTest, ShortSampleArraysStillGiveOneForcePerPosition)
{
    MFnField fn;
    fn.MFnDagNode::create("gravityField");
    fn.setObject(fn.object());
    MVectorArray pos, vel, forces;
    MDoubleArray masses;
    pos.append(MVector(0, 0, 0));
    pos.append(MVector(1, 0, 0));
    masses.append(2.0);
    // There are two positions but one mass and no velocities. The call reports failure yet still
    // fills one force per position.
    EXPECT_FALSE(fn.getForceAtPoint(pos, vel, masses, forces));
    ASSERT_EQ(forces.length(), 2u);
    // Magnitude and direction are left at their defaults, which give a unit pull along +X for mass
    // 1.
    EXPECT_TRUE(forces[1].isEquivalent(MVector(1, 0, 0), 1e-12));  // mass 1 assumed
}

TEST_F(MFnFieldTest, RadialAndNewtonForcesUseTheFieldsWorldPosition)
{
    // The field's transform sits below a moved group: c = (1, 2, 3) + (0, 0, 2).
    MFnDagNode groupFn;
    const MObject group = groupFn.create("transform", "group1");
    MFnTransform(group).setTranslation(MVector(1, 2, 3), MSpace::kTransform);
    struct Case {
        const char* type;
        MVector at;
        MVector expected;
    };
    // Magnitude 2, mass 3; c = (1, 2, 5).
    const Case cases[] = {
        {"radialField", MVector(1, 2, 9), MVector(0, 0, 2)},
        {"radialField", MVector(1, 2, 5), MVector(0, 0, 0)},                    // at the centre
        {"newtonField", MVector(1, 6, 5), MVector(0, -1, 0) * (2 * 3.0 / 16)},  // 1/r^2
        {"newtonField", MVector(1.5, 2, 5), MVector(-1, 0, 0) * (2 * 3.0)},     // r < 1: clamped
        {"uniformField", MVector(-7, 0, 0), MVector(2, 0, 0)},                  // position plays no part
    };
    // For the newton cases, (1, 6, 5) is 4 units from c, so the pull is 2 * 3 / 16 = 0.375. (1.5,
    // 2, 5) is 0.5 away, where 1/r^2 would be 4, but the clamp holds it at 1 and the pull is 6,
    // not 24. At the centre a radial field has no direction to push in, so the force is zero.
    for (const Case& c : cases) {
        MFnField fn;
        const MObject xf = fn.MFnDagNode::create(c.type);
        // create returned the field's transform, so the whole field moves below the group.
        ASSERT_TRUE(groupFn.addChild(xf));
        // Set after the parenting, as an offset within the group: (1, 2, 3) + (0, 0, 2) gives c.
        MFnTransform(xf).setTranslation(MVector(0, 0, 2), MSpace::kTransform);
        fn.setObject(fn.object());
        fn.setMagnitude(2.0);
        fn.setDirection(MVector(1, 0, 0));
        MVectorArray pos, vel, forces;
        MDoubleArray masses;
        pos.append(c.at);
        vel.append(MVector(0, 0, 0));
        masses.append(3.0);
        ASSERT_TRUE(fn.getForceAtPoint(pos, vel, masses, forces)) << c.type;
        ASSERT_EQ(forces.length(), 1u);
        EXPECT_TRUE(forces[0].isEquivalent(c.expected, 1e-12))
            << c.type << " at " << c.at.x << ", " << c.at.y << ", " << c.at.z << ": " << forces[0].x << ", "
            << forces[0].y << ", " << forces[0].z;
    }
}
