#pragma once

#include "host/MString.h"
#include "host/core/NodeRecord.h"

#include <memory>

namespace zykhost {

// DAG paths in command words: "|group1|pCube1" (from the world) and partial
// paths "group1|pCube1". The last segment is looked up by name, then the
// chain of parents is checked against the segments before it (any parent of
// an instanced node will do). Null when no chain matches.
std::shared_ptr<NodeRecord> findNodeByDagPath(const MString& path);

// Installs findNodeByDagPath as the resolver of node names in plug paths
// and command words (setNodePathResolver).
void installDagPathResolver();

}  // namespace zykhost
