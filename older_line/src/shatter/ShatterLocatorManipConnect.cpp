// The older container's connection to a preview locator and its drawing:
// one handle per element of "shatter_pos" (up to 16), the label "Edit
// Shatter Centers" above the locator, and the host's own release (a
// finished drag regenerates nothing).
#include "host/GlRecorder.h"
#include "host/MDagPath.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnTransform.h"
#include "host/MPlug.h"
#include "src/shatter/ShatterLocatorManip.h"

namespace {

// The label stands this far above the locator's transform, in the
// locator's own up direction.
const MVector kLabelOffset(0.0, 0.1, 0.0);

}  // namespace

MStatus ShatterLocatorManip::connectToDependNode(const MObject& node)
{
    if (node.isNull())
        return MS::kFailure;
    m_node = node;
    const MPlug centres = MFnDependencyNode(node).findPlug("shatter_pos");
    // The elements present decide which handles show, not a count of centres.
    m_shownHandles = centres.isNull() ? 0 : static_cast<int>(centres.numElements());
    return bindHandles(node, centres);
}

void ShatterLocatorManip::draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style,
                               M3dView::DisplayStatus status)
{
    view.beginGL();
    glPushAttrib(GL_CURRENT_BIT);
    MPxManipContainer::draw(view, path, style, status);
    MDagPath locator;
    if (!m_node.isNull() && MDagPath::getAPathTo(m_node, locator)) {
        MDagPath transform = locator;
        transform.pop();
        const MVector at = MFnTransform(transform).translation(MSpace::kWorld);
        const MVector up = kLabelOffset * locator.inclusiveMatrix();
        view.setDrawColor(MColor(0.0f, 1.0f, 0.0f, 1.0f));
        view.drawText("Edit Shatter Centers", MPoint(at + up), M3dView::kLeft);
    }
    glPopAttrib();
    view.endGL();
}

MStatus ShatterLocatorManip::doRelease()
{
    return MPxManipContainer::doRelease();
}
