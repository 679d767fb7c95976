/*
 * Defines the attributes and compute of the dependency node that the host tests share, and the
 * fixture that registers it. initialize creates the attributes and declares which input dirties
 * which output; compute then fills one requested output at a time and marks it clean. The fixture
 * resets the scene around each test, so node types, nodes and the destroyed counter start afresh.
 */
#include "HostTestNodes.h"

#include "host/MFnEnumAttribute.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MFnUnitAttribute.h"

MObject SumNode::a, SumNode::b, SumNode::sum, SumNode::counter, SumNode::mode, SumNode::trigger, SumNode::atTime,
    SumNode::self, SumNode::links, SumNode::targets, SumNode::point, SumNode::pointSum, SumNode::label,
    SumNode::limited, SumNode::unhandled;
MTypeId SumNode::id(0x7E001);
MTypeId PlainLocator::id(0x7E002);
int SumNode::destroyed = 0;

SumNode::~SumNode()
{
    // Static, so a test can still read it after the node is gone.
    ++destroyed;
}

MStatus SumNode::initialize()
{
    MFnNumericAttribute n;
    a = n.create("inputA", "a", MFnNumericData::kDouble, 0.0);
    b = n.create("inputB", "b", MFnNumericData::kDouble, 0.0);
    sum = n.create("sum", "s", MFnNumericData::kDouble, 0.0);
    counter = n.create("counter", "cnt", MFnNumericData::kInt, 0);
    self = n.create("self", "sf", MFnNumericData::kDouble, 0.0);
    limited = n.create("limited", "lim", MFnNumericData::kShort, 5);
    // The function set acts on the attribute it created last, so the limits must follow the
    // creation of limited directly. The same holds for the default of point and the flags of
    // trigger.
    n.setMin(0.0);
    n.setMax(10.0);
    pointSum = n.create("pointSum", "ps", MFnNumericData::kDouble, 0.0);
    unhandled = n.create("unhandled", "uh", MFnNumericData::kDouble, 4.0);
    point = n.createPoint("point", "pt");
    n.setDefault(0.0, -9.81, 0.0);
    trigger = n.create("trigger", "trg", MFnNumericData::kBoolean, false);
    n.setHidden(true);
    n.setConnectable(false);
    n.setStorable(false);
    MFnEnumAttribute e;
    mode = e.create("mode", "md", 0);
    e.addField("None", 0);
    e.addField("Capsule", 1);
    MFnUnitAttribute u;
    atTime = u.create("atTime", "at", MFnUnitAttribute::kTime, 0.0);
    MFnMessageAttribute m;
    links = m.create("links", "lks");
    m.setArray(true);
    targets = m.create("targets", "tgs");
    MFnTypedAttribute t;
    label = t.create("label", "lb", MFnData::kString);
    for (const MObject* attr : {&a, &b, &sum, &counter, &self, &limited, &pointSum, &point, &trigger, &mode, &atTime,
                                &links, &targets, &label, &unhandled}) {
        // Stops at the first attribute that is refused, before the affects relations below refer
        // to it.
        const MStatus st = addAttribute(*attr);
        if (!st)
            return st;
    }
    // These relations are what makes an output dirty when an input changes; without one, the
    // output would keep its old value after the change.
    attributeAffects(a, sum);
    attributeAffects(b, sum);
    attributeAffects(mode, trigger);
    attributeAffects(a, atTime);
    attributeAffects(a, self);
    attributeAffects(point, pointSum);
    attributeAffects(b, unhandled);
    return MS::kSuccess;
}

MStatus SumNode::compute(const MPlug& plug, MDataBlock& block)
{
    if (plug == sum) {
        block.outputValue(sum).set(block.inputValue(a).asDouble() + block.inputValue(b).asDouble());
        // The counter goes up inside the branch for sum, so a read of sum answered from a clean
        // value leaves it alone.
        MDataHandle c = block.outputValue(counter);
        c.set(c.asInt() + 1);
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == trigger) {
        block.outputValue(trigger).set(true);
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == atTime) {
        // Takes the time from the block's context, not from the current time. At film frame 3 with
        // a = 2 the result is frame 6.
        const double t = block.context().getTime().as(MTime::kFilm);
        block.outputValue(atTime).set(MTime(t * block.inputValue(a).asDouble(), MTime::kFilm));
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == self) {
        // Reading the plug being computed answers the stored value.
        double again = 0.0;
        // This read must not start another compute of the same plug, or it would recurse without
        // end. From a stored 0 the result is 1, and the next compute gives 2.
        MPlug(thisMObject(), self).getValue(again);
        block.outputValue(self).set(again + 1.0);
        block.setClean(plug);
        return MS::kSuccess;
    }
    if (plug == pointSum) {
        const float3& p = block.inputValue(point).asFloat3();
        // Widens the floats before adding. The default y of -9.81 has been rounded to float, so
        // the sum differs slightly from the double -9.81.
        block.outputValue(pointSum).set(double(p[0]) + double(p[1]) + double(p[2]));
        block.setClean(plug);
        return MS::kSuccess;
    }
    // Reached for unhandled, whose compute is refused on purpose.
    return MS::kUnknownParameter;
}

void HostFixture::SetUp()
{
    scene().resetForTests();
    // Cleared after the reset, so nodes destroyed by the reset do not count towards this test.
    SumNode::destroyed = 0;
    m_plugin = scene().plugins().createInProcess("hostTests");
    MFnPlugin fn(m_plugin, "tests", "1.0", "Any");
    ASSERT_TRUE(fn.registerNode("sumNode", SumNode::id, SumNode::creator, SumNode::initialize));
    ASSERT_TRUE(fn.registerNode("plainLocator", PlainLocator::id, PlainLocator::creator, PlainLocator::initialize,
                                MPxNode::kLocatorNode));
}

void HostFixture::TearDown()
{
    scene().resetForTests();
    m_plugin = MObject();
}

MObject HostFixture::make(const MString& type, const MString& name)
{
    MFnDependencyNode fn;
    MStatus st;
    MObject node = fn.create(type, name, &st);
    // A failure is reported but does not stop the test, so the caller still receives the object.
    EXPECT_TRUE(st) << st.errorString();
    return node;
}
