#include "src/drawing/CapsuleWireframe.h"

#include "host/MVector.h"
#include "src/drawing/GlDrawing.h"

namespace {

void toFloats(const MVector& v, float (&out)[3])
{
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

void drawOffsetLine(const MVector& p1, const MVector& p2, const MVector& offset)
{
    float a[3], b[3];
    toFloats(p1 + offset, a);
    toFloats(p2 + offset, b);
    drawLine(a, b);
}

// The end cap at `end`: a full circle and two half circles of the radius.
void drawEndCap(const MVector& end, float radius, int firstHalfAxis, int secondHalfAxis)
{
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = kIdentityMatrix[i];
    matrix[12] = static_cast<float>(end.x);
    matrix[13] = static_cast<float>(end.y);
    matrix[14] = static_cast<float>(end.z);
    pushMatrix(matrix);
    drawAxisCircle(kCircleAxisYZ, radius);
    drawAxisHalfCircle(firstHalfAxis, radius);
    drawAxisHalfCircle(secondHalfAxis, radius);
    popMatrix();
}

}  // namespace

void drawCapsuleWireframe(const ZYKcapsule& capsule, const MMatrix& bodyToLocator)
{
    // The body's origin and axis in the locator's space: the axis as a
    // direction (no translation), the origin as the matrix's translation row.
    const MVector centre(bodyToLocator(3, 0), bodyToLocator(3, 1), bodyToLocator(3, 2));
    const MVector axis = MVector(capsule.axis.x, capsule.axis.y, capsule.axis.z) * bodyToLocator;
    const MVector halfSegment = axis * (capsule.length / 2.0);
    const MVector p1 = centre - halfSegment;
    const MVector p2 = centre + halfSegment;
    const double r = capsule.radius;

    drawOffsetLine(p1, p2, MVector(0.0, r, 0.0));
    drawOffsetLine(p1, p2, MVector(0.0, -r, 0.0));
    drawOffsetLine(p1, p2, MVector(r, 0.0, 0.0));
    drawOffsetLine(p1, p2, MVector(-r, 0.0, 0.0));

    const float radius = static_cast<float>(r);
    drawEndCap(p1, radius, kCircleAxisXZ, kCircleAxisXY);
    drawEndCap(p2, radius, kSecondHalfXZ, kSecondHalfXY);
}
