/*
 * Ties the preview's drag handles to the locator's centres. createChildren must run before
 * bindHandles, which uses the handle paths it stored and the count left in m_shownHandles; a
 * dragged handle then moves its centre through the connected plug.
 */
#include "src/shatter/ShatterLocatorManip.h"

#include "host/MFnFreePointTriadManip.h"
#include "host/MPoint.h"

const char* const ShatterLocatorManip::typeName = "ShatterLocatorManip";
const MTypeId ShatterLocatorManip::id(0x113A88);

ShatterLocatorManip::ShatterLocatorManip() = default;

ShatterLocatorManip::~ShatterLocatorManip()
{
    m_node = MObject();
    for (MDagPath& handle : m_handles)
        handle = MDagPath();
}

void* ShatterLocatorManip::creator()
{
    return new ShatterLocatorManip;
}

MStatus ShatterLocatorManip::createChildren()
{
    for (MDagPath& handle : m_handles)
        handle = addFreePointTriadManip("pointManip", "freePoint");
    return MS::kSuccess;
}

MStatus ShatterLocatorManip::bindHandles(const MObject& node, const MPlug& centres)
{
    // With m_shownHandles at 2, handles 0 and 1 are bound and shown and 2 to 4 are hidden. A null
    // centres plug hides all five.
    for (unsigned int i = 0; i < kHandleCount; ++i) {
        MFnFreePointTriadManip handle(m_handles[i]);
        if (static_cast<int>(i) < m_shownHandles && !centres.isNull()) {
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
