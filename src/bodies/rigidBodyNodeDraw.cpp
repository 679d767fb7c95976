// The rigid-body locator's draw: the body's wireframe (rigidBodyNodeWireframe.cpp)
// and the colour of a fragment: by its cluster's selection when a cluster
// holds it, else by its own or its fracture body's selection and its state.

#include "src/bodies/rigidBodyNode.h"

#include "src/drawing/BodyWireframe.h"

void rigidBodyNode::draw(M3dView& view, const MDagPath&, M3dView::DisplayStyle style, M3dView::DisplayStatus)
{
    drawBody(view, style);
}

const float* rigidBodyNode::fragmentWireColour(bool selected, bool isStatic) const
{
    if (const MObject cluster = connectedCluster(); !cluster.isNull())
        return boolAttribute(cluster, "selected") ? kOrangeWire : kBrownWire;
    if (selected)
        return isStatic ? kCyanWire : kOrangeWire;
    return isStatic ? kBlueWire : kBrownWire;
}
