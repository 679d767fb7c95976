#pragma once

#include "host/MBoundingBox.h"
#include "host/MDGContext.h"
#include "host/MPxNode.h"
#include "host/core/MeshEdits.h"
#include "host/core/MeshGeometry.h"

#include <memory>
#include <utility>
#include <vector>

namespace zykhost {

// The host's polygon mesh shape.
//
// - "inMesh": history input. When connected, "outMesh" is a copy of it with
//   the vertex tweaks "pnts" added; otherwise "outMesh" is the shape's own
//   geometry (made by MFnMesh::create and edited through MFnMesh).
// - "worldMesh": one element per instance (per DAG path to the shape), each
//   the mesh with the world matrix of that path. Moving any ancestor
//   transform dirties it.
// - "intermediateObject": the shape is a hidden history stage.
//
// MFnMesh on a shape without history reads and edits the shape's geometry
// directly. On a shape with history the evaluated input is replaced on every
// evaluation, so edits live on the shape instead: point edits become vertex
// tweaks (object-space offsets in "pnts" added to the input's points), the
// other edits (blind data, normals, edge smoothing, UV and colour sets) are
// kept in `edits()` and laid over each new result after the tweaks. Either
// way an edit dirties "worldMesh" and what "outMesh" feeds.
class MeshShapeNode : public MPxNode {
public:
    static MObject inMesh, outMesh, worldMesh, pnts, intermediateObject;
    static void* creator();
    static MStatus initialize();

    MStatus compute(const MPlug& plug, MDataBlock& block) override;

    // The shape's current geometry, brought up to date with its history.
    std::shared_ptr<MeshGeometry> currentGeometry();
    // The geometry without evaluation (for edits that replace it).
    std::shared_ptr<MeshGeometry>& storedGeometry() { return m_geometry; }
    // Announce an edit made through MFnMesh.
    void geometryEdited();
    // True when "inMesh" is connected: the geometry comes from history.
    bool hasHistory() const;
    // Edits kept over the history's result (see above).
    MeshEdits& edits() { return m_edits; }
    // Moves vertices of a shape with history to object-space positions by
    // changing their tweaks: new tweak = old tweak + (target - present
    // position). Vertices that do not move keep their tweaks untouched.
    MStatus moveVerticesOverHistory(const std::vector<std::pair<int, MPoint>>& targets);
    MBoundingBox objectBoundingBox();

private:
    std::shared_ptr<MeshGeometry> fromHistory(MDataBlock& block);
    std::shared_ptr<MeshGeometry> m_geometry = std::make_shared<MeshGeometry>();
    MeshEdits m_edits;
};

// Geometry behind an object: mesh data itself, or a mesh shape's current
// geometry. Null for anything else.
std::shared_ptr<MeshGeometry> meshGeometryOf(const MObject& object, MeshShapeNode** shape = nullptr);

}  // namespace zykhost
