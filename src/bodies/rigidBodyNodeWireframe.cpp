// The rigid-body locator's viewport drawing: the body's collision shape as a
// wireframe in the locator's space, coloured by the body's state (static or
// not), its selection and, for a fragment, its fracture body's selection (the
// colour of a fragment is the line's own, rigidBodyNodeDraw.cpp).
//
// Nothing is drawn in the wireframe display style, while the host plays
// back or is busy, for a fragment whose fracture body shows its stress
// colours (the fragment meshes show them instead), or, when only selected
// bodies are shown, for a body that is not selected (a fragment also counts
// as selected when its fracture body is).

#include "src/bodies/rigidBodyNode.h"

#include "engine/bodies/HardBody.h"
#include "host/MFnDependencyNode.h"
#include "host/MPlug.h"
#include "src/drawing/BodyWireframe.h"
#include "src/drawing/CapsuleWireframe.h"
#include "src/drawing/MeshWireframe.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/solver/zykSolverNode.h"

bool rigidBodyNode::boolAttribute(const MObject& node, const char* name)
{
    const MPlug plug = MFnDependencyNode(node).findPlug(name);
    return !plug.isNull() && plug.asBool();
}

void rigidBodyNode::drawBody(M3dView& view, M3dView::DisplayStyle style)
{
    if (isWireframeStyle(style))
        return;
    const bool sel = isSelected();
    bool fractureSelected = false;
    if (fractureNode) {
        if (boolAttribute(fractureNode->thisMObject(), "displayStressses"))
            return;
        fractureSelected = fractureNode->isSelectedInScene();
        if (displaySelectedOnly && !sel && !fractureSelected)
            return;
    } else if (displaySelectedOnly && !sel) {
        return;
    }
    if (hostPlayingBackOrBusy())
        return;

    beginBodyDraw(view);
    if (body) {
        const bool isStatic = body->isStatic();
        const float* colour = nullptr;
        if (!fractureNode)
            colour = sel ? (isStatic ? kCyanWire : kGreenWire) : (isStatic ? kBlueWire : kDarkGreenWire);
        else
            colour = fragmentWireColour(fractureSelected || sel, isStatic);
        const MMatrix bodyToLocator = offsetMatrix.inverse();
        beginBodyWireframe(colour);
        switch (body->getType()) {
        case eHBodyType::CapsuleBody: drawCapsuleWireframe(body->getCapsule(false), bodyToLocator); break;
        case eHBodyType::HullBody:
        case eHBodyType::TriMeshBody:
            if (const ZYKmesh* mesh = body->getWorldMesh())
                drawMeshWireframe(*mesh, bodyToLocator);
            break;
        default: break;
        }
        endBodyWireframe();
    }
    endBodyDraw(view);
}
