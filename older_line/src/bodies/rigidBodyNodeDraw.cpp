// The rigid-body locator's draw: every draw first re-evaluates the node's
// triggers (a dirty `ca_rigidBody` makes the body), also in the wireframe
// display style, which draws nothing; then the body's wireframe
// (rigidBodyNodeWireframe.cpp). A fragment is coloured by its own or its
// fracture body's selection and its state (the older line has no clusters).

#include "src/bodies/rigidBodyNode.h"

#include "src/drawing/BodyWireframe.h"

void rigidBodyNode::draw(M3dView& view, const MDagPath&, M3dView::DisplayStyle style, M3dView::DisplayStatus)
{
    refresh();
    drawBody(view, style);
}

const float* rigidBodyNode::fragmentWireColour(bool selected, bool isStatic) const
{
    if (selected)
        return isStatic ? kCyanWire : kOrangeWire;
    return isStatic ? kBlueWire : kBrownWire;
}
