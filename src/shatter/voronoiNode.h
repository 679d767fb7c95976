#pragma once
// The shatter history node "voronoiNode": a locator that every shatter of a
// mesh leaves behind, grouped with the shards. It records the seed points
// the mesh was cut with, the style and settings of the cut and the cut
// material (in its point set, not saved with the scene), the seeds again as
// the saved attribute "voroPoints", a running shatter index, and the
// jagginess settings of its shards. Its "inShape" is connected from the
// source mesh's "worldMesh". It draws nothing.

#include <cstdint>

#include "geometry/math/MgcVector3.h"
#include "host/MBoundingBox.h"
#include "host/MPxLocatorNode.h"
#include "host/MTypeId.h"
#include "src/shatter/ShatterPointSet.h"

class voronoiNode : public MPxLocatorNode {
public:
    voronoiNode();
    ~voronoiNode() override;

    static void* creator();
    static MStatus initialize();

    // For "ca_voroPoints": reads "voroPoints" and marks the plug clean.
    // Returns kUnknownParameter for every plug, the handled one included,
    // and writes no value.
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status) override;
    bool isBounded() const override { return false; }
    // The fixed box from (-1, -1, -1) to (1, 1, 1).
    MBoundingBox boundingBox() const override;

    // Replaces the point set's points by `count` points (world space) and
    // writes them into elements 0 .. count-1 of "voroPoints" (floats);
    // elements beyond stay. Pulls "ca_voroPoints" at the end.
    void setVoroPoints(const Mgc::MgcVector3* points, unsigned int count);
    // Appends to the point set's previous points; no attribute changes.
    void appendPreviousPoints(const Mgc::MgcVector3* points, unsigned int count);
    // Number of elements of "voroPoints".
    unsigned int numVoroPoints() const;
    // Element `physicalIndex` of "voroPoints" (0 for a missing element); with
    // `world`, taken through the node's exclusive matrix.
    MPoint voroPoint(unsigned int physicalIndex, bool world) const;
    // Appends the point set's points, through the node's exclusive matrix
    // with `world`. Reads the point set, not the attribute.
    void worldPoints(MPointArray& out, bool world) const;
    int getIndex() const;
    // Raises the shatter index by one and writes it into "index".
    void assignNextIndex();
    MString cutMaterialName() const { return m_pointSet.cutMaterialName; }

    ShatterPointSet& pointSet() { return m_pointSet; }
    const ShatterPointSet& pointSet() const { return m_pointSet; }

    // The process-wide shatter index: 0 at load; the scene callback after a
    // file is opened continues it after the largest saved index.
    static void setIndexCounter(std::int32_t value);
    static std::int32_t indexCounter();

    static const char* const typeName;            // "voronoiNode"
    static const char* const drawClassification;  // "drawdb/geometry/voronoiPoints"
    static const MTypeId id;                      // 0x113A84

    static MObject inShape;
    static MObject jaggyLength;
    static MObject jaggyStrenght;
    static MObject index;
    static MObject voroPoints;
    static MObject ca_voroPoints;
    static MObject ca_shape;

private:
    // The jagginess settings and the index, with their failure reports;
    // both lines' nodes have them.
    static MStatus addJaggyAndIndexAttributes();
    // Prints "maya error: <status> while: <step>" for a failed step.
    static MStatus reportInitializeStep(const MStatus& status, const char* step);
    MMatrix exclusiveMatrix() const;

    ShatterPointSet m_pointSet;
    static std::int32_t s_shatterIndex;
};
