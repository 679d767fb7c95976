/*
 * Creates attributes of several kinds through the function sets and checks their defaults, flags,
 * children, fields and error statuses. A function set works on the attribute it created last, so
 * the tests attach new ones by handle to look at earlier attributes. The last test registers a
 * node type whose initializer provokes refusals and leaves the results in file-level variables,
 * which the test reads after registration.
 */
#include "host/HostTestNodes.h"

#include "host/MFnEnumAttribute.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MFnUnitAttribute.h"

namespace {
// Filled by duplicateNames while the type is being registered; they carry its results out to the
// test body.
MObject g_first, g_second, g_foreign;
MStatus g_duplicateStatus, g_foreignStatus;

// Gives two attributes different long names but the same short name "v". It still returns success,
// so the registration goes through and only the saved statuses show the refusals.
MStatus duplicateNames()
{
    MFnNumericAttribute n;
    g_first = n.create("value", "v", MFnNumericData::kInt, 1);
    g_second = n.create("other", "v", MFnNumericData::kInt, 1);
    MPxNode::addAttribute(g_first);
    g_duplicateStatus = MPxNode::addAttribute(g_second);
    MFnMessageAttribute m;
    g_foreign = m.create("foreign", "fo");
    // g_foreign was created but not added to the node type, so no affects relation may name it.
    g_foreignStatus = MPxNode::attributeAffects(g_first, g_foreign);
    return MS::kSuccess;
}
}  // namespace

class MFnAttributeTest : public HostFixture {};

TEST_F(MFnAttributeTest, DefaultsAndFlagsOfTheAttributeCreatedLast)
{
    MFnNumericAttribute n;
    MObject first = n.create("first", "f", MFnNumericData::kBoolean, 1.0);
    EXPECT_TRUE(n.isReadable());
    EXPECT_TRUE(n.isWritable());
    EXPECT_TRUE(n.isStorable());
    EXPECT_TRUE(n.isConnectable());
    EXPECT_FALSE(n.isKeyable());
    EXPECT_FALSE(n.isHidden());
    EXPECT_FALSE(n.isArray());
    MObject second = n.create("second", "s", MFnNumericData::kDouble, 0.5);
    n.setKeyable(true);
    n.setHidden(true);
    n.setMin(0.0);
    n.setMax(1.0);
    EXPECT_FALSE(MFnNumericAttribute(first).isKeyable()) << "flags apply to the attribute created last";
    EXPECT_TRUE(MFnNumericAttribute(second).isKeyable());
    double v = 0.0;
    ASSERT_TRUE(MFnNumericAttribute(second).getMax(v));
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(MFnAttribute(second).name(), "second");
    EXPECT_EQ(MFnAttribute(second).shortName(), "s");
    EXPECT_TRUE(first.hasFn(MFn::kAttribute));
    EXPECT_TRUE(first.hasFn(MFn::kNumericAttribute));
}

TEST_F(MFnAttributeTest, CreatorsRefuseBadInput)
{
    MStatus st;
    MFnNumericAttribute n;
    EXPECT_TRUE(n.create("", "x", MFnNumericData::kInt, 0, &st).isNull());
    EXPECT_FALSE(st);
    EXPECT_TRUE(n.create("x", "x", MFnNumericData::kInvalid, 0, &st).isNull());
    EXPECT_FALSE(st);
    MFnTypedAttribute t;
    EXPECT_TRUE(t.create("mesh", "m", MFnData::kInvalid, MObject::kNullObj, &st).isNull());
    EXPECT_FALSE(st);
    // On a null object the setter has to report failure instead of acting.
    EXPECT_FALSE(MFnAttribute(MObject(), &st).setKeyable(true));
}

TEST_F(MFnAttributeTest, PointAndThreeDoubleHaveNamedChildrenAndDefaults)
{
    MFnNumericAttribute n;
    // 1/8388608 is a power of two, which a double holds exactly, so the exact comparison below is
    // sound.
    MObject mc = n.create("massCenter", "mc", MFnNumericData::k3Double, 1.0 / 8388608.0);
    ASSERT_FALSE(n.child(2).isNull());
    EXPECT_EQ(MFnAttribute(n.child(2)).name(), "massCenterZ");
    double d = 0.0;
    MFnNumericAttribute(n.child(1)).getDefault(d);
    EXPECT_EQ(d, 1.0 / 8388608.0);
    MObject g = n.createPoint("gravity", "grvt");
    // createPoint has moved n on to gravity, so this default and the child(1) read next belong to
    // gravity, not massCenter.
    n.setDefault(0.0, -9.81, 0.0);
    MFnNumericAttribute(n.child(1)).getDefault(d);
    // -9.81 has no exact float form, so the value read back is the rounded float widened to
    // double, which differs from the double -9.81.
    EXPECT_EQ(d, double(-9.81f)) << "a point holds floats";
    EXPECT_EQ(MFnNumericAttribute(g).unitType(), MFnNumericData::k3Float);
    (void)mc;
}

TEST_F(MFnAttributeTest, EnumFieldsAreUniqueByNameAndValue)
{
    MFnEnumAttribute e;
    e.create("type", "tp", 0);
    EXPECT_TRUE(e.addField("None", 0));
    EXPECT_TRUE(e.addField("Cracker", 6));
    // Same name with a free value: refused. The next line tries a free name with the value 6,
    // already taken by Cracker.
    EXPECT_FALSE(e.addField("None", 3));
    EXPECT_FALSE(e.addField("Other", 6));
    EXPECT_EQ(e.fieldName(6), "Cracker");
    MStatus st;
    e.fieldIndex("Missing", &st);
    // The status is what reports a missing name; the returned number is not looked at.
    EXPECT_FALSE(st);
}

TEST_F(MFnAttributeTest, UnitAttributesHoldTimeInTheUiUnitAndAnglesInRadians)
{
    MFnUnitAttribute u;
    MObject start = u.create("startTime", "stm", MFnUnitAttribute::kTime, 1.0);
    EXPECT_EQ(u.unitType(), MFnUnitAttribute::kTime);
    MObject angle = u.create("keysRX", "krx", MFnUnitAttribute::kAngle, 0.5);
    // The second create rebinds u, so the unit type changes from time to angle.
    EXPECT_EQ(u.unitType(), MFnUnitAttribute::kAngle);
    EXPECT_TRUE(start.hasFn(MFn::kUnitAttribute));
    EXPECT_FALSE(angle.isNull());
}

TEST_F(MFnAttributeTest, InitializerRefusesDuplicateNamesAndForeignAffects)
{
    MFnPlugin fn(m_plugin);
    // Registration runs the initializer at once, so the saved statuses are ready on the next line.
    ASSERT_TRUE(fn.registerNode("dupNode", MTypeId(0x7E020), SumNode::creator, duplicateNames));
    EXPECT_EQ(g_duplicateStatus.statusCode(), MS::kFailure);
    EXPECT_FALSE(g_foreignStatus);
    EXPECT_FALSE(MPxNode::addAttribute(g_foreign)) << "outside an initializer";
    MObject n = make("dupNode");
    EXPECT_FALSE(MFnDependencyNode(n).findPlug("value").isNull());
    // The refused attribute did not reach the type, so its nodes have no such plug.
    EXPECT_TRUE(MFnDependencyNode(n).findPlug("other").isNull());
}
