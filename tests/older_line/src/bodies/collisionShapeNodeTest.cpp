// The older line's collision-shape node: its attribute table and the five
// shape types without a cracker, and the message of a rebuild wired to a
// node that holds no rigid body.
#include "support/RigidBodyScene.h"

#include "host/MFnAttribute.h"
#include "host/MFnEnumAttribute.h"
#include "host/OutputCapture.h"

using namespace plugintest;

namespace {

class OlderCollisionShape : public PluginTestHost {
protected:
    MObject makeShape()
    {
        // The command returns the name of the new node, which is then looked up. The check is an
        // EXPECT because a gtest ASSERT can't be used in a function that returns a value.
        MString name;
        EXPECT_TRUE(MGlobal::executeCommand("createNode zykCollisionShape", name));
        return nodeNamed(name.asChar());
    }
};

}  // namespace

TEST_F(OlderCollisionShape, EveryAttributeAsTheOlderLineDeclaresIt)
{
    const MObject node = makeShape();
    struct Row {
        const char* longName;
        const char* shortName;
        MFn::Type kind;
        bool keyable, hidden, storable, connectable;
    };
    // Only the three settings are storable; the input, the output and the two hidden attributes
    // are not. `collisionShapeParam` is the only row that can't be connected.
    const Row rows[] = {
        {"type", "tp", MFn::kEnumAttribute, false, false, true, true},
        {"outCollisionShape", "oucs", MFn::kTypedAttribute, false, false, false, true},
        {"inShape", "insh", MFn::kTypedAttribute, false, false, false, true},
        {"animated(Mesh)", "ac", MFn::kNumericAttribute, false, false, true, true},
        {"flipCollisionSide(Mesh)", "fcs", MFn::kNumericAttribute, false, false, true, true},
        {"ca_collisionShape", "ccs", MFn::kNumericAttribute, false, true, false, true},
        {"collisionShapeParam", "cspm", MFn::kNumericAttribute, false, true, false, false},
    };
    const MFnDependencyNode fn(node);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.longName);
        const MObject attribute = fn.attribute(row.longName);
        // Stops the test here, because the checks below would otherwise read from an attribute
        // that doesn't exist.
        ASSERT_FALSE(attribute.isNull());
        const MFnAttribute a(attribute);
        EXPECT_EQ(a.shortName(), row.shortName);
        EXPECT_EQ(attribute.apiType(), row.kind);
        EXPECT_EQ(a.isKeyable(), row.keyable);
        EXPECT_EQ(a.isHidden(), row.hidden);
        EXPECT_EQ(a.isStorable(), row.storable);
        EXPECT_EQ(a.isConnectable(), row.connectable);
    }
    EXPECT_FALSE(MPlug(node, collisionShapeNode::animatedMesh).asBool());
    EXPECT_FALSE(MPlug(node, collisionShapeNode::flipCollisionSide).asBool());
}

TEST_F(OlderCollisionShape, ANewShapeIsAConvexHullOfFiveTypesWithoutACracker)
{
    const MObject node = makeShape();
    // 2 is the position of "Convex Hull" in the list below, so the default depends on the order of
    // the fields.
    EXPECT_EQ(userNodeOf<collisionShapeNode>(node)->getShapeType(), 2);
    const MFnEnumAttribute type(collisionShapeNode::type);
    const char* fields[] = {"None", "Capsule", "Convex Hull", "Mesh", "Auto"};
    // Checked in both directions, since scenes and scripts may hold either the number or the name.
    for (short value = 0; value < 5; ++value) {
        EXPECT_EQ(type.fieldName(value), fields[value]);
        EXPECT_EQ(type.fieldIndex(fields[value]), value);
    }
    MStatus st;
    // A failed lookup is reported through the status, so it is read after each call.
    type.fieldIndex("Cracker", &st);
    EXPECT_FALSE(st);
    type.fieldName(6, &st);
    EXPECT_FALSE(st);
}

TEST_F(OlderCollisionShape, ARebuildWiredToAnotherNodeTypeSaysSoAndStillBuilds)
{
    const MObject box = zykhost::TestMeshes::cube("box");
    const MObject other = zykhost::TestMeshes::cube("other");
    const MObject node = makeShape();
    run("connectAttr " + nameOf(meshBelow(box)) + ".worldMesh[0] " + nameOf(node) + ".inShape");
    // Wires the output to an ordinary mesh instead of a rigid body, which is what the message is
    // about.
    run("connectAttr " + nameOf(node) + ".outCollisionShape " + nameOf(meshBelow(other)) + ".inMesh");
    // Capturing starts after the wiring, so just the output of getMesh is compared, and it must be
    // exactly this one line. The shape is still built: the message is a notice and not a failure.
    OutputCapture capture;
    EXPECT_NE(userNodeOf<collisionShapeNode>(node)->getMesh(), nullptr);
    EXPECT_EQ(capture.out(), "CollisionShapeNode connected to a non-rigid node!\n");
}

TEST_F(OlderCollisionShape, ANewTypeMakesTheWiredRigidBodyAgainOfThatKind)
{
    MObject solver;
    makeSolver(&solver);
    RigidBodyScene s = makeCubeBody("box", MVector(0, 2, 0), solver);
    ASSERT_NE(s.body->hardBody(), nullptr);
    EXPECT_EQ(s.body->hardBody()->getType(), eHBodyType::HullBody);
    // Value 1 is "Capsule", where a new shape starts as 2, the convex hull that gave the HullBody
    // above.
    MPlug(s.collision, collisionShapeNode::type).setValue(1);
    s.body->refresh();
    // The body is fetched again after the refresh, because the change of type makes a new one and
    // a pointer kept from before must not be used.
    ASSERT_NE(s.body->hardBody(), nullptr);
    EXPECT_EQ(s.body->hardBody()->getType(), eHBodyType::CapsuleBody);
}
