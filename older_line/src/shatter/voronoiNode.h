#pragma once
// The shatter history node "voronoiNode" of the older line: a locator that
// every shatter of a mesh leaves behind, grouped with the shards. It keeps
// the seeds of the shatter in its own space and the shatter's style, ring
// count, noise and cut material as plain members, for as long as the scene
// stays open: none of them is an attribute, and the node has no input from
// the source mesh. Its attributes are the jagginess settings of its shards
// and the running shatter index. It draws nothing.

#include <cstdint>

#include "geometry/math/MgcVector3.h"
#include "host/MArrays.h"
#include "host/MBoundingBox.h"
#include "host/MPxLocatorNode.h"
#include "host/MString.h"
#include "host/MTypeId.h"

class voronoiNode : public MPxLocatorNode {
public:
    voronoiNode();
    ~voronoiNode() override;

    static void* creator();
    // "jaggyLength", "jaggyStrenght" and "index", stopping at the first
    // failing step with its report.
    static MStatus initialize();

    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style, M3dView::DisplayStatus status) override;
    bool isBounded() const override { return false; }
    // The fixed box from (-1, -1, -1) to (1, 1, 1).
    MBoundingBox boundingBox() const override;

    // Appends `count` world-space points, taken into the node's own space
    // (the inverse of its exclusive matrix), to the points; a null table
    // does nothing.
    void setWorldPoints(const Mgc::MgcVector3* points, unsigned int count);
    int getIndex() const;
    // Raises the shatter index by one and writes it into "index".
    void assignNextIndex();

    // The process-wide shatter index: 0 at load; the scene callback after a
    // file is opened continues it after the largest saved index.
    static void setIndexCounter(std::int32_t value);
    static std::int32_t indexCounter();

    static const char* const typeName;            // "voronoiNode"
    static const char* const drawClassification;  // "drawdb/geometry/voronoiPoints"
    static const MTypeId id;                      // 0x113A84

    static MObject jaggyLength;
    static MObject jaggyStrenght;
    static MObject index;

    // What the shatter command records (not saved with the scene).
    MPointArray points;       // the seeds, in the node's own space (w = 1)
    std::int32_t style = 0;   // "-shatterStyle" minus 1
    std::int32_t numRings;    // ring count used (radial style); unset until written
    double noise;             // noise used (radial style); unset until written
    MString cutMaterialName;  // "-cutMatName" of the shatter

private:
    static MStatus addJaggyAndIndexAttributes();
    static MStatus reportInitializeStep(const MStatus& status, const char* step);

    static std::int32_t s_shatterIndex;
};
