#include "src/shatter/ShatterLocatorManip.h"

#include "host/GlRecorder.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnFreePointTriadManip.h"
#include "host/MPlug.h"
#include "host/MPoint.h"

const char* const ShatterLocatorManip::typeName = "ShatterLocatorManip";
const MTypeId ShatterLocatorManip::id(0x113A88);

ShatterLocatorManip::ShatterLocatorManip() = default;

ShatterLocatorManip::~ShatterLocatorManip()
{
    m_node = MObject();
    for (MDagPath& handle : m_handles) handle = MDagPath();
}

void* ShatterLocatorManip::creator() { return new ShatterLocatorManip; }

MStatus ShatterLocatorManip::createChildren()
{
    for (MDagPath& handle : m_handles) handle = addFreePointTriadManip("pointManip", "freePoint");
    return MS::kSuccess;
}

MStatus ShatterLocatorManip::connectToDependNode(const MObject& node)
{
    if (node.isNull()) return MS::kFailure;
    m_node = node;
    MFnDependencyNode fn(node);
    const MPlug centres = fn.findPlug("shatter_pos");
    const MPlug count = fn.findPlug("numLoc");
    m_numLoc = count.isNull() ? 0 : count.asInt();

    for (unsigned int i = 0; i < kHandleCount; ++i) {
        MFnFreePointTriadManip handle(m_handles[i]);
        if (static_cast<int>(i) < m_numLoc && !centres.isNull()) {
            const MPlug element = centres.elementByLogicalIndex(i);
            const MPoint at(element.child(0).asDouble(), element.child(1).asDouble(), element.child(2).asDouble());
            handle.connectToPointPlug(element);
            handle.setPoint(at);
            handle.setVisible(true);
        } else {
            handle.setVisible(false);
        }
    }
    const MStatus finished = finishAddingManips();
    MPxManipContainer::connectToDependNode(node);
    return finished;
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
        if (!trigger.isNull()) trigger.asBool();
    }
    return MPxManipContainer::doRelease();
}
