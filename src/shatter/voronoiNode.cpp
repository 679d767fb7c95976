/*
 * Keeps the seeds of a shatter in two places: the point set in memory and the "voroPoints"
 * attribute. setVoroPoints writes both, numVoroPoints and voroPoint read the attribute, and
 * worldPoints reads the point set, so the two can give different counts. initialize fills the
 * static attribute handles that these methods use to build their plugs, and so has to run before
 * any of them.
 */
#include "src/shatter/voronoiNode.h"

#include <iostream>

#include "host/MDagPath.h"
#include "host/MDataBlock.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnTypedAttribute.h"
#include "host/MPlug.h"
#include "src/shatter/TriggerAttribute.h"

MObject voronoiNode::inShape;
MObject voronoiNode::voroPoints;
MObject voronoiNode::ca_voroPoints;
MObject voronoiNode::ca_shape;

voronoiNode::voronoiNode() = default;

voronoiNode::~voronoiNode()
{
    m_pointSet.points.setLength(0);
    m_pointSet.previousPoints.setLength(0);
    destroyLocatorMembers(m_pointSet);
}

void* voronoiNode::creator()
{
    return new voronoiNode;
}

MStatus voronoiNode::initialize()
{
    MStatus st;
    MFnTypedAttribute typed;
    inShape = typed.create("inShape", "insh", MFnData::kMesh, MObject::kNullObj, &st);
    if (!reportInitializeStep(st, "creating inShape attribute"))
        return st;
    // The mesh arrives through a connection, so it is not written into the scene file.
    typed.setStorable(false);
    typed.setHidden(false);
    if (!reportInitializeStep(st = addAttribute(inShape), "adding inShape attribute"))
        return st;

    if (!(st = addJaggyAndIndexAttributes()))
        return st;

    MFnNumericAttribute numeric;
    voroPoints = numeric.create("voroPoints", "vop", MFnNumericData::k3Float, 0.0);
    numeric.setArray(true);
    numeric.setKeyable(false);
    st = addAttribute(voroPoints);
    if (!st) {
        st.perror("Unable to add \"ia_voroPoints\" attribute");
        return st;
    }

    ca_voroPoints = createTriggerAttribute(numeric, "ca_voroPoints", "cavo");
    st = addAttribute(ca_voroPoints);
    if (!st) {
        st.perror("Unable to add \"ca_voroPoints\" attribute");
        return st;
    }

    ca_shape = createTriggerAttribute(numeric, "ca_shape", "csha");
    st = addAttribute(ca_shape);
    if (!st) {
        st.perror("Unable to add \"ca_shape\" attribute");
        return st;
    }

    // Both attributes of a pair must already be added to the node. This dependency makes a change
    // of "voroPoints" mark "ca_voroPoints" dirty, which the read at the end of setVoroPoints
    // relies on.
    attributeAffects(voroPoints, ca_voroPoints);
    return attributeAffects(inShape, ca_shape);
}

MStatus voronoiNode::compute(const MPlug& plug, MDataBlock& block)
{
    if (plug == ca_voroPoints) {
        block.inputValue(voroPoints);
        block.setClean(plug);
    }
    return MS::kUnknownParameter;
}

MMatrix voronoiNode::exclusiveMatrix() const
{
    MDagPath path;
    // A node without a DAG path gets the identity, so its points pass through unchanged.
    if (!MDagPath::getAPathTo(thisMObject(), path))
        return MMatrix();
    return path.exclusiveMatrix();
}

void voronoiNode::setVoroPoints(const Mgc::MgcVector3* points, unsigned int count)
{
    // Only the point set is emptied. After 5 seeds and then 3, worldPoints gives 3 points while
    // numVoroPoints still gives 5; null `points` empties the set and writes no element.
    m_pointSet.points.clear();
    if (points == nullptr)
        count = 0;
    const MPlug array(thisMObject(), voroPoints);
    for (unsigned int i = 0; i < count; ++i) {
        const MPlug element = array.elementByLogicalIndex(i);
        element.child(0).setValue(static_cast<float>(points[i].x));
        element.child(1).setValue(static_cast<float>(points[i].y));
        element.child(2).setValue(static_cast<float>(points[i].z));
        m_pointSet.points.append(MPoint(points[i].x, points[i].y, points[i].z));
    }
    // The value is dropped; reading the plug is what makes the node evaluate "ca_voroPoints".
    MPlug(thisMObject(), ca_voroPoints).asBool();
}

void voronoiNode::appendPreviousPoints(const Mgc::MgcVector3* points, unsigned int count)
{
    if (points == nullptr)
        return;
    for (unsigned int i = 0; i < count; ++i)
        m_pointSet.previousPoints.append(MPoint(points[i].x, points[i].y, points[i].z));
}

unsigned int voronoiNode::numVoroPoints() const
{
    return MPlug(thisMObject(), voroPoints).numElements();
}

MPoint voronoiNode::voroPoint(unsigned int physicalIndex, bool world) const
{
    MPoint p;
    const MPlug array(thisMObject(), voroPoints);
    // Physical indices count existing elements without gaps, while setVoroPoints writes by logical
    // index. With logical elements 0, 1 and 4, physical index 2 is element 4.
    if (physicalIndex < array.numElements()) {
        const MPlug element = array.elementByPhysicalIndex(physicalIndex);
        p = MPoint(element.child(0).asDouble(), element.child(1).asDouble(), element.child(2).asDouble());
    }
    // This also applies to a missing element: under a parent moved by (2, 0, 0) it gives (2, 0,
    // 0), not the origin.
    if (world)
        p = p * exclusiveMatrix();
    return p;
}

void voronoiNode::worldPoints(MPointArray& out, bool world) const
{
    // Fetched once for all points. `out` is not cleared, so the points follow whatever it already
    // holds.
    const MMatrix m = world ? exclusiveMatrix() : MMatrix();
    for (unsigned int i = 0; i < m_pointSet.points.length(); ++i)
        out.append(world ? m_pointSet.points[i] * m : m_pointSet.points[i]);
}
