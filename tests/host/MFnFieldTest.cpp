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
} // namespace

TEST_F(MFnFieldTest, ForceFormulasPerFieldType)
{
    const MVector p(3, 0, 4), v(1, -2, 0.5);
    const double mass = 2.0;
    struct Case {
        const char* type;
        MVector expected;
    };
    // Magnitude 3, direction (0, 0, 2) (normalised to +Z), field at (0, 0, 0).
    const Case cases[] = {
        {"uniformField", MVector(0, 0, 3)},
        {"airField", MVector(0, 0, 3)},
        {"turbulenceField", MVector(0, 0, 3)},
        {"vortexField", MVector(0, 0, 3)},
        {"volumeAxisField", MVector(0, 0, 3)},
        {"gravityField", MVector(0, 0, 6)},
        {"dragField", MVector(-3, 6, -1.5)},
        {"radialField", MVector(3 * 0.6, 0, 3 * 0.8)},
        {"newtonField", MVector(-0.6, 0, -0.8) * (3 * 2.0 / 25.0)},
    };
    for (const Case& c : cases) {
        MFnField fn;
        fn.MFnDagNode::create(c.type);
        ASSERT_TRUE(fn.object().hasFn(MFn::kField)) << c.type;
        fn.setObject(fn.object());
        fn.setMagnitude(3.0);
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
    int fields = 0;
    for (MItDag it(MItDag::kDepthFirst, MFn::kField); !it.isDone(); it.next()) ++fields;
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
    EXPECT_FALSE(fn.getForceAtPoint(pos, vel, masses, forces));
    ASSERT_EQ(forces.length(), 2u);
    EXPECT_TRUE(forces[1].isEquivalent(MVector(1, 0, 0), 1e-12)); // mass 1 assumed
}
