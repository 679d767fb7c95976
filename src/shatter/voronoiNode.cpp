#include "src/shatter/voronoiNode.h"

#include "host/MFnNumericAttribute.h"
#include "host/MPlug.h"
#include "src/plugin/NodeAttributes.h"

const MTypeId voronoiNode::id(0x113A84);
MObject voronoiNode::index;
int32_t voronoiNode::indexCounter = 0;

void* voronoiNode::creator() { return new voronoiNode; }

MStatus voronoiNode::initialize()
{
    MStatus st;
    MFnNumericAttribute n;
    index = n.create("index", "idx", MFnNumericData::kInt, -1.0, &st);
    return addNodeAttribute(n, index, st, kAttrNotKeyable | kAttrNotConnectable | kAttrHidden | kAttrStorable,
                            "creating ia_index attribute", "adding ia_index attribute");
}

int voronoiNode::getIndex() const { return MPlug(thisMObject(), index).asInt(); }

void voronoiNode::assignNextIndex()
{
    ++indexCounter;
    MPlug(thisMObject(), index).setValue(static_cast<int>(indexCounter));
}

void voronoiNode::setIndexCounter(int value) { indexCounter = value; }
