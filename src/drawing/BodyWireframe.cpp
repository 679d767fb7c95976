/*
 * Brackets a body's drawing in nested GL state: the outer pair saves and restores the attributes,
 * the inner pair the model-view matrix. The polygon modes and colour set inside last until
 * endBodyDraw pops the attributes.
 */
#include "src/drawing/BodyWireframe.h"

#include "host/MConditionMessage.h"
#include "src/drawing/GlDrawing.h"

bool isWireframeStyle(M3dView::DisplayStyle style)
{
    return style == M3dView::kWireFrame;
}

bool hostPlayingBackOrBusy()
{
    return MConditionMessage::getConditionState("playingBack") || MConditionMessage::getConditionState("busy");
}

void beginBodyDraw(M3dView& view)
{
    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
}

void endBodyDraw(M3dView& view)
{
    glPopAttrib();
    view.endGL();
}

void beginBodyWireframe(const float colour[4])
{
    pushMatrix(kIdentityMatrix);
    setBackPolygonMode(1);
    setFrontPolygonMode(1);
    setColor(colour);
}

void endBodyWireframe()
{
    popMatrix();
}
