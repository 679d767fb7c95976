// What the shatter history node is alike in both lines: its identity, the
// jagginess settings and the shatter index with their attributes, and the
// drawing (none) and fixed bounding box.
#include <iostream>

#include "host/MFnNumericAttribute.h"
#include "host/MPlug.h"
#include "src/shatter/JagginessGeometry.h"
#include "src/shatter/voronoiNode.h"

const char* const voronoiNode::typeName = "voronoiNode";
const char* const voronoiNode::drawClassification = "drawdb/geometry/voronoiPoints";
// Binary scene files identify the node type by this number; with another value, saved history
// nodes would no longer be recognised.
const MTypeId voronoiNode::id(0x113A84);

MObject voronoiNode::jaggyLength;
MObject voronoiNode::jaggyStrenght;
MObject voronoiNode::index;

std::int32_t voronoiNode::s_shatterIndex = 0;

// Hands the status back unchanged, so a caller can report a step and test it in one expression.
// Success prints nothing.
MStatus voronoiNode::reportInitializeStep(const MStatus& status, const char* step)
{
    if (!status)
        std::cout << "maya error: " << status.errorString() << " while: " << step << std::endl;
    return status;
}

MStatus voronoiNode::addJaggyAndIndexAttributes()
{
    MStatus st;
    // One function set serves all three attributes. Its setters act on the attribute created last,
    // so each block finishes its settings before the next create.
    MFnNumericAttribute numeric;
    jaggyLength = numeric.create("jaggyLength", "jle", MFnNumericData::kFloat, 0.0, &st);
    if (!reportInitializeStep(st, "creating jaggyLength attribute"))
        return st;
    numeric.setHidden(true);
    numeric.setKeyable(false);
    numeric.setMin(0.0);
    numeric.setMax(kMostJaggySetting);
    if (!reportInitializeStep(st = addAttribute(jaggyLength), "adding jaggyLength attribute"))
        return st;

    jaggyStrenght = numeric.create("jaggyStrenght", "jst", MFnNumericData::kFloat, 0.0, &st);
    if (!reportInitializeStep(st, "creating jaggyStrenght attribute"))
        return st;
    numeric.setHidden(true);
    numeric.setKeyable(false);
    numeric.setMin(0.0);
    numeric.setMax(kMostJaggySetting);
    if (!reportInitializeStep(st = addAttribute(jaggyStrenght), "adding jaggyStrenghtattribute"))
        return st;

    // The default -1 marks a node that was given no index; counting from the initial 0,
    // assignNextIndex hands out 1 first.
    index = numeric.create("index", "idx", MFnNumericData::kInt, -1.0, &st);
    if (!reportInitializeStep(st, "creating ia_index attribute"))
        return st;
    numeric.setKeyable(false);
    // The index can't be driven by a connection, so assignNextIndex's value isn't overridden from
    // another node.
    numeric.setConnectable(false);
    numeric.setHidden(true);
    numeric.setStorable(true);
    return reportInitializeStep(addAttribute(index), "adding ia_index attribute");
}

void voronoiNode::draw(M3dView&, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus) {}

MBoundingBox voronoiNode::boundingBox() const
{
    return MBoundingBox(MPoint(-1.0, -1.0, -1.0), MPoint(1.0, 1.0, 1.0));
}

int voronoiNode::getIndex() const
{
    return MPlug(thisMObject(), index).asInt();
}

void voronoiNode::assignNextIndex()
{
    // Raised before use, so the counter holds the last index given out: at 7, this node gets 8 and
    // the counter stays at 8.
    ++s_shatterIndex;
    MPlug(thisMObject(), index).setValue(static_cast<int>(s_shatterIndex));
}

void voronoiNode::setIndexCounter(std::int32_t value)
{
    // Expects the last index in use, not the next free one: after 7, the next node gets 8.
    s_shatterIndex = value;
}

std::int32_t voronoiNode::indexCounter()
{
    return s_shatterIndex;
}
