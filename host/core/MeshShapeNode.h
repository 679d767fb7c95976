#pragma once

#include "host/MBoundingBox.h"
#include "host/MDGContext.h"
#include "host/MPxNode.h"
#include "host/core/MeshGeometry.h"

#include <memory>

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
// MFnMesh on the shape reads and edits the shape's geometry directly; an
// edit dirties "worldMesh" and what "outMesh" feeds. A later change of the
// history input replaces edited geometry (the input wins).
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
    MBoundingBox objectBoundingBox();

private:
    std::shared_ptr<MeshGeometry> fromHistory(MDataBlock& block);
    std::shared_ptr<MeshGeometry> m_geometry = std::make_shared<MeshGeometry>();
};

// Geometry behind an object: mesh data itself, or a mesh shape's current
// geometry. Null for anything else.
std::shared_ptr<MeshGeometry> meshGeometryOf(const MObject& object, MeshShapeNode** shape = nullptr);

} // namespace zykhost
