// The container's connection to a preview locator, its drawing and its
// release: the handles follow "numLoc", and a finished drag regenerates the
// preview (the older line connects, draws and releases its own way).
#include "host/GlRecorder.h"
#include "host/MFnDependencyNode.h"
#include "host/MPlug.h"
#include "src/shatter/ShatterLocatorManip.h"

MStatus ShatterLocatorManip::connectToDependNode(const MObject& node)
{
    if (node.isNull())
        return MS::kFailure;
    m_node = node;
    MFnDependencyNode fn(node);
    const MPlug centres = fn.findPlug("shatter_pos");
    const MPlug count = fn.findPlug("numLoc");
    m_shownHandles = count.isNull() ? 0 : count.asInt();

    return bindHandles(node, centres);
}

void ShatterLocatorManip::draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style,
                               M3dView::DisplayStatus status)
{
    view.beginGL();
    glPushAttrib(GL_CURRENT_BIT);
    MPxManipContainer::draw(view, path, style, status);
    glPopAttrib();
    view.endGL();
}

MStatus ShatterLocatorManip::doRelease()
{
    if (!m_node.isNull()) {
        const MPlug trigger = MFnDependencyNode(m_node).findPlug("ca_shatter_pos");
        if (!trigger.isNull())
            trigger.asBool();
    }
    return MPxManipContainer::doRelease();
}
