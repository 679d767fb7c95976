#pragma once

#include "host/MStatus.h"
#include "host/core/NodeRecord.h"

#include <memory>
#include <vector>

namespace zykhost {

// Construction history of mesh shapes: the nodes upstream of a shape's
// "inMesh" (history nodes and the intermediate shape that holds the
// original geometry).

// Puts a history node in front of a mesh shape: the node's `inputName`
// takes what fed "inMesh" before (or, for a shape without history, a new
// intermediate shape "<shape>Orig" below the same transform holding the
// shape's present geometry), and the node's `outputName` feeds "inMesh".
MStatus insertMeshHistory(const std::shared_ptr<NodeRecord>& shape, const std::shared_ptr<NodeRecord>& historyNode,
                          const char* inputName, const char* outputName);

// `delete -ch` of the meshes at or below a node: each mesh with history
// keeps its present geometry (vertex tweaks and the edits kept over the
// history included, then cleared) as its own, and the history nodes and
// intermediate shapes that fed it are deleted. Nodes without mesh history
// are left alone.
MStatus deleteMeshHistory(const std::shared_ptr<NodeRecord>& node);

// Whether the shape's "inMesh" is fed.
bool hasMeshHistory(const std::shared_ptr<NodeRecord>& shape);

}  // namespace zykhost
