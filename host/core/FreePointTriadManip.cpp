/*
 * Holds the position of a triad handle, writes it through to a bound point plug when the handle
 * moves, and records the GL calls that show it. Without a bound plug, a move changes only the
 * handle.
 */
#include "host/core/FreePointTriadManip.h"

#include "host/GlRecorder.h"

namespace zykhost {

std::shared_ptr<NodeType> FreePointTriadManip::nodeType()
{
    static const std::shared_ptr<NodeType> type = [] {
        auto t = std::make_shared<NodeType>();
        t->name = "freePointTriadManip";
        t->apiType = MFn::kFreePointTriadManip;
        return t;
    }();
    return type;
}

MStatus FreePointTriadManip::connectToPointPlug(const MPlug& plug)
{
    if (plug.isNull())
        return MStatus(MS::kInvalidParameter, "no plug to connect the manipulator to");
    if (!plug.isCompound() || plug.numChildren() != 3)
        return MStatus(MS::kInvalidParameter, "plug " + plug.name() + " is not a point (three numbers)");
    // Set only after both checks, so a refused plug leaves the earlier binding in place. The
    // handle's position is not taken from the plug here.
    pointPlug = plug;
    return MS::kSuccess;
}

MStatus FreePointTriadManip::moveTo(const MPoint& to)
{
    point = to;
    if (pointPlug.isNull())
        return MS::kSuccess;
    const double xyz[3] = {to.x, to.y, to.z};
    for (unsigned int i = 0; i < 3; ++i) {
        // Stops at the first failure: if y is refused, x is already written, z is not, and the
        // handle has still moved.
        const MStatus st = pointPlug.child(i).setValue(xyz[i]);
        if (!st)
            return st;
    }
    return MS::kSuccess;
}

void FreePointTriadManip::draw() const
{
    const float p[3] = {float(point.x), float(point.y), float(point.z)};
    glBegin(GL_POINTS);
    glVertex3fv(p);
    glEnd();
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        glVertex3fv(p);
        float q[3] = {p[0], p[1], p[2]};
        // From (2, 0, 0) the lines end at (3, 0, 0), (2, 1, 0) and (2, 0, 1).
        q[axis] += 1.0f;
        glVertex3fv(q);
    }
    glEnd();
}

}  // namespace zykhost
