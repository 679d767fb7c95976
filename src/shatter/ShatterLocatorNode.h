#pragma once
// The shatter preview locator "ShatterLocator": a shape under the transform
// of a mesh about to be shattered that shows the seed points the shatter
// will use (cyan), the seeds of the mesh's previous shatter (blue) and the
// label "Fragmo Preview Mode". The user-interface script places and removes
// it; the preview command fills it; the manipulator container drags its
// centres ("shatter_pos", elements 0 to 4; "numLoc" of them get a handle)
// and pulls "ca_shatter_pos" when a drag ends, which regenerates the
// preview points from the sibling mesh with seed 1; the shatter command takes
// its points as seeds.
//
// The point set (points in the locator's own space) is not an attribute and
// is not saved with the scene.

#include "geometry/math/MgcVector3.h"
#include "geometry/shatter/ShatterParams.h"
#include "host/MBoundingBox.h"
#include "host/MDagPath.h"
#include "host/MPxLocatorNode.h"
#include "host/MTypeId.h"
#include "src/shatter/ShatterPointSet.h"

class ShatterLocatorNode : public MPxLocatorNode {
public:
    ShatterLocatorNode();
    ~ShatterLocatorNode() override;

    static void* creator();
    static MStatus initialize();

    // "ca_shatter_pos": regenerates the preview points; "ca_numloc": nothing.
    // Both are marked clean; every plug returns kUnknownParameter and no
    // value is written.
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status) override;
    bool isBounded() const override { return true; }
    // The box of shatterPositions().
    MBoundingBox boundingBox() const override;

    // Appends `count` world-space points, taken into the locator's own space
    // (the inverse of its exclusive matrix), to the preview points; callers
    // empty them first. A null table does nothing.
    void setPoints(const Mgc::MgcVector3* points, unsigned int count);
    // The same for the previous points, which are emptied first.
    void setPreviousPoints(const Mgc::MgcVector3* points, unsigned int count);
    // Replaces the preview points by the points a seed generation made into
    // `table` (world space): as many as it produced, at most `wanted`, none
    // when it failed. A missing point is not padded with the origin, where
    // it would become a seed of its own.
    void setGeneratedPoints(const Mgc::MgcVector3* table, unsigned int wanted, const zyk_shatter_params& request,
                            bool made);
    // Regenerates the preview points from the first mesh beside the locator
    // with the point set's settings, the centres in "shatter_pos", "numLoc"
    // centres and seed 1; as many points as there were, or fewer when the
    // generator makes fewer (only points it made are kept). kFailure, with
    // nothing changed, when there is no mesh or it cannot be read.
    MStatus recomputePoints(MDataBlock& block);
    // The value read through the children of the "shatter_pos" array plug
    // (components that give nothing stay 0) followed by the unit triangle in
    // the XZ plane, its first corner repeated; always true.
    bool shatterPositions(MPointArray& points) const;

    ShatterPointSet& pointSet() { return m_pointSet; }
    const ShatterPointSet& pointSet() const { return m_pointSet; }

    static const char* const typeName;            // "ShatterLocator"
    static const char* const drawClassification;  // "drawdb/geometry/ShatterLocator"
    static const MTypeId id;                      // 0x113A86

    static MObject shatter_pos;
    static MObject numLoc;
    static MObject ca_shatter_pos;
    static MObject ca_numloc;

private:
    MMatrix exclusiveMatrix() const;

    ShatterPointSet m_pointSet;
};

// The point set of the first "ShatterLocator" child of the transform, its
// matrix set to the transform's world matrix (the exclusive matrix of the
// locator's path); null when there is none.
ShatterPointSet* findShatterLocatorPoints(const MDagPath& transform);
