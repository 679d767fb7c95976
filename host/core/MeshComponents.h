#pragma once

#include "host/MStatus.h"
#include "host/MString.h"
#include "host/core/NodeRecord.h"

#include <memory>
#include <vector>

namespace zykhost {

// Object and component words of the host's mesh commands:
//   "pCube1"              a node (a transform stands for its mesh shape)
//   "pCube1.f[3]"         one face; "pCube1.f[2:5]" faces 2 to 5
//   "pCube1.vtx[0:7]"     vertices
// The node part is found by name or DAG path and is taken whole (it may
// hold dots, blanks and semicolons); only the last component suffix counts.
struct MeshWord {
    enum class Kind { Whole, Face, Vertex };
    std::shared_ptr<NodeRecord> node;   // the node the word names
    std::shared_ptr<NodeRecord> shape;  // its mesh shape (null when none)
    Kind kind = Kind::Whole;
    std::vector<int> indices;  // ascending as written; checked against the mesh
};

// Parses a word; fails with a message naming the word for an unknown node,
// a bad index text, an index outside the mesh, or a component of a node
// that is no mesh.
MStatus parseMeshWord(const MString& word, MeshWord& out);

// The mesh shape a node stands for: the node itself when it is a mesh,
// else the first mesh child below it that is not an intermediate object.
std::shared_ptr<NodeRecord> meshShapeOf(const std::shared_ptr<NodeRecord>& node);

// Every non-intermediate mesh shape at or below a node, in DAG order.
std::vector<std::shared_ptr<NodeRecord>> meshShapesBelow(const std::shared_ptr<NodeRecord>& node);

// The transform a DAG node stands for: itself when it is a transform, else
// its first parent when that is one; null otherwise.
std::shared_ptr<NodeRecord> transformOf(const std::shared_ptr<NodeRecord>& node);

bool isIntermediateShape(const std::shared_ptr<NodeRecord>& node);

}  // namespace zykhost
