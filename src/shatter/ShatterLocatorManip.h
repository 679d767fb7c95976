#pragma once
// The manipulator container of the shatter preview ("ShatterLocatorManip"):
// five free-point handles, each bound to one element of the preview
// locator's "shatter_pos", so that dragging a handle moves that centre. The
// first "numLoc" handles are shown (the count read when the container is
// connected). When a drag ends the container pulls the locator's
// "ca_shatter_pos", which regenerates the preview points around the moved
// centres; a release without a change pulls a clean plug and regenerates
// nothing.
//
// The host's manipulator tool finds the container by name: the locator's
// node type name "ShatterLocator" followed by "Manip".

#include "host/MDagPath.h"
#include "host/MObject.h"
#include "host/MPlug.h"
#include "host/MPxManipContainer.h"
#include "host/MTypeId.h"
#include "src/shatter/ShatterLineTraits.h"

class ShatterLocatorManip : public MPxManipContainer {
public:
    ShatterLocatorManip();
    ~ShatterLocatorManip() override;

    static void* creator();

    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status) override;
    // Binds handle i to element i of "shatter_pos" and places it there for
    // i below "numLoc"; hides the others. A null node fails (kFailure) and
    // binds nothing. Returns the status of ending the adding of handles.
    MStatus connectToDependNode(const MObject& node) override;
    // Adds the five handles ("pointManip", point "freePoint").
    MStatus createChildren() override;
    // Reads "ca_shatter_pos" of the connected locator (the read makes it
    // regenerate when a centre moved), then the host's own release.
    MStatus doRelease() override;

    static const char* const typeName;  // "ShatterLocatorManip"
    static const MTypeId id;            // 0x113A88
    // Handles of the container: at most this many centres can be dragged.
    static constexpr unsigned int kHandleCount = shatterline::kPreviewHandleCount;

private:
    // Binds handle i to element i of the centres and places it there for i
    // below m_shownHandles, hides the others, then ends the adding of
    // handles and connects the container to the node; the status of the
    // ending.
    MStatus bindHandles(const MObject& node, const MPlug& centres);

    MObject m_node;
    MDagPath m_handles[kHandleCount];
    int m_shownHandles = 0;  // handles shown: the count read at connection
};
