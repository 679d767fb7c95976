/*
 * Implements a locator node that holds centre positions as an attribute and draws a marker from
 * them. Registration runs initialize once to create the input and a trigger output that depends on
 * it. Both draw and boundingBox take their points from shatterPositions, which reads the plug
 * afresh on each call, so the picture and its box follow the same stored value.
 */
#include "src/shatter/ShatterLocatorNode.h"

#include "host/MDataBlock.h"
#include "host/MFnNumericAttribute.h"
#include "host/MPlug.h"
#include "host/MPxManipContainer.h"
#include "src/drawing/GlDrawing.h"
#include "src/shatter/ShatterCentres.h"
#include "src/shatter/TriggerAttribute.h"

const char* const ShatterLocator::typeName = "ShatterLocator";
const char* const ShatterLocator::drawClassification = "drawdb/geometry/ShatterLocator";
const MTypeId ShatterLocator::id(0x113A86);

MObject ShatterLocator::shatter_pos;
MObject ShatterLocator::ca_shatter_pos;

namespace {

// The marker's cross: half a unit each way along X and Z.
constexpr float kCross[4][3] = {{-0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, -0.5f}, {0.0f, 0.0f, 0.5f}};

void vertex(const MPoint& p)
{
    glVertex3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

}  // namespace

void* ShatterLocator::creator()
{
    return new ShatterLocator;
}

MStatus ShatterLocator::initialize()
{
    MFnNumericAttribute numeric;
    shatter_pos = numeric.create("shatter_pos", "shp", MFnNumericData::k3Double, 0.0);
    numeric.setDefault(0.5f, 0.5f, 1.0f);
    MStatus st = addAttribute(shatter_pos);
    numeric.setKeyable(false);
    numeric.setArray(true);
    if (!st) {
        st.perror("Unable to add \"ia_shatterPositions\" attribute");
        return st;
    }

    ca_shatter_pos = createTriggerAttribute(numeric, "ca_shatter_pos", "cashp");
    st = addAttribute(ca_shatter_pos);
    if (!st) {
        st.perror("Unable to add \"ca_shatterPositions\" attribute");
        return st;
    }

    // Both attributes must already be on the node here; from now on a change to shatter_pos
    // dirties the trigger, so a request for it reaches compute.
    attributeAffects(shatter_pos, ca_shatter_pos);
    // Registers the type id so that the host can attach a manipulator container to nodes of this
    // type.
    MPxManipContainer::addToManipConnectTable(id);
    return MS::kSuccess;
}

MStatus ShatterLocator::compute(const MPlug& plug, MDataBlock& block)
{
    // Asking for the input makes the host evaluate whatever feeds shatter_pos.
    if (plug == ca_shatter_pos)
        block.inputValue(shatter_pos).asDouble3();
    return MS::kUnknownParameter;
}

void ShatterLocator::draw(M3dView& view, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus)
{
    view.beginGL();
    // Saves the current colour, so that nothing drawn here tints what the host draws next.
    glPushAttrib(GL_CURRENT_BIT);
    MPointArray points;
    shatterPositions(points);
    const float marked[3] = {static_cast<float>(points[0].x), static_cast<float>(points[0].y),
                             static_cast<float>(points[0].z)};
    drawPoint(marked);
    glBegin(GL_LINE_STRIP);
    // Entry 0 is the point drawn above, so the strip starts at 1: entries 1 to 4 give three
    // segments, and the repeated corner closes the triangle.
    for (unsigned int i = 1; i < points.length(); ++i)
        vertex(points[i]);
    glEnd();
    drawLine(kCross[0], kCross[1]);
    drawLine(kCross[2], kCross[3]);
    glPopAttrib();
    view.endGL();
}

bool ShatterLocator::shatterPositions(MPointArray& points) const
{
    shatterMarkerPoints(MPlug(thisMObject(), shatter_pos), points);
    return true;
}

MBoundingBox ShatterLocator::boundingBox() const
{
    MPointArray points;
    shatterPositions(points);
    // The stored position is among the points, so the box grows as it moves away from the
    // triangle.
    return boundingBoxOf(points);
}
