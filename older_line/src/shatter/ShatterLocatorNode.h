#pragma once
// The shatter preview locator "ShatterLocator" of the older line, class
// ShatterLocator (it takes the place of the newer line's
// ShatterLocatorNode): a shape under the transform of a mesh about to be
// shattered whose "shatter_pos" elements are the centres of the centres
// style. "zykShatterPreview" picks them, the manipulator container puts one
// handle on each element (up to 16), and the shatter reads them. The locator
// itself keeps no data and draws only a small marker: a point, the unit
// triangle in the XZ plane and a cross.

#include "host/MArrays.h"
#include "host/MBoundingBox.h"
#include "host/MPxLocatorNode.h"
#include "host/MTypeId.h"

class ShatterLocator : public MPxLocatorNode {
public:
    ShatterLocator() = default;
    ~ShatterLocator() override = default;

    static void* creator();
    static MStatus initialize();

    // "ca_shatter_pos" reads "shatter_pos" and drops the value; every plug
    // returns kUnknownParameter, and nothing is marked clean.
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status) override;
    bool isBounded() const override { return true; }
    // The box of shatterPositions().
    MBoundingBox boundingBox() const override;

    // The value read through the children of the "shatter_pos" array plug
    // (components that give nothing stay 0) followed by the unit triangle in
    // the XZ plane, its first corner repeated; always true.
    bool shatterPositions(MPointArray& points) const;

    static const char* const typeName;            // "ShatterLocator"
    static const char* const drawClassification;  // "drawdb/geometry/ShatterLocator"
    static const MTypeId id;                      // 0x113A86

    static MObject shatter_pos;
    static MObject ca_shatter_pos;
};

// Code that both lines share names the node type's class by the newer name.
using ShatterLocatorNode = ShatterLocator;
