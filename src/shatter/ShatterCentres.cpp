/*
 * Copies centre points to and from an array plug, and builds the marker's points and the box
 * around a list of points.
 */
#include "src/shatter/ShatterCentres.h"

#include <cmath>

void writeShatterCentre(const MPlug& centres, unsigned int index, const Mgc::MgcVector3& p)
{
    // A logical index stays with its element even when the array has gaps.
    const MPlug element = centres.elementByLogicalIndex(index);
    element.child(0).setValue(p.x);
    element.child(1).setValue(p.y);
    element.child(2).setValue(p.z);
}

Mgc::MgcVector3 readShatterCentre(const MPlug& centres, unsigned int index)
{
    const MPlug element = centres.elementByLogicalIndex(index);
    return Mgc::MgcVector3(element.child(0).asDouble(), element.child(1).asDouble(), element.child(2).asDouble());
}

void shatterMarkerPoints(const MPlug& centres, MPointArray& points)
{
    MPoint p;
    for (unsigned int k = 0; k < 3; ++k) {
        double value = 0.0;
        if (centres.child(k).getValue(value))
            p[k] = value;
    }
    points.clear();
    // The plug's own point and four corners make five, so the array grows once.
    points.setSizeIncrement(5);
    points.append(p);
    // At k = 3 the angle is a full turn, which closes the outline: (1, 0, 0), about (-0.5, 0,
    // 0.87), (-0.5, 0, -0.87), and back.
    const double third = 2.0 * M_PI / 3.0;
    for (int k = 0; k <= 3; ++k)
        points.append(MPoint(std::cos(third * k), 0.0, std::sin(third * k)));
}

MBoundingBox boundingBoxOf(const MPointArray& points)
{
    MBoundingBox box;
    for (unsigned int i = 0; i < points.length(); ++i)
        box.expand(points[i]);
    return box;
}
