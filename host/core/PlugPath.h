#pragma once

#include "host/MPlug.h"
#include "host/MStatus.h"
#include "host/MString.h"

namespace zykhost {

class NodeRecord;

// Finds the plug that a text names: "node.attr", "node.attr[3]",
// "node.parent[2].child". The node part is the longest node name that is
// followed by a dot (names may hold dots, blanks and semicolons); attribute
// names are long or short names.
MStatus findPlugByPath(const MString& path, MPlug& plug);

// Finds a node by name (and, when the DAG part of the host registers a
// resolver, by DAG path); null when none.
std::shared_ptr<NodeRecord> findNodeByPath(const MString& name);

// The DAG part of the host installs the path resolver ("|a|b" and partial
// paths); without one only node names are known.
using NodePathResolver = std::shared_ptr<NodeRecord> (*)(const MString& name);
void setNodePathResolver(NodePathResolver resolver);

}  // namespace zykhost
