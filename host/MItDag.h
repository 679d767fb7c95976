#pragma once

#include "host/MDagPath.h"
#include "host/MFn.h"
#include "host/MObject.h"
#include "host/MStatus.h"

#include <vector>

// Walks the DAG from the world: nodes without a parent in creation order,
// each followed by its children in child order (depth first), or level by
// level (breadth first). An instanced node is met once per path. With a
// filter only nodes of that kind (MFn::isKindOf) are given.
class MItDag {
public:
    enum TraversalType { kInvalidType = 0, kDepthFirst = 1, kBreadthFirst = 2 };

    explicit MItDag(TraversalType type = kDepthFirst, MFn::Type filter = MFn::kInvalid, MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MStatus reset();
    MObject item(MStatus* status = nullptr) const;
    MObject currentItem(MStatus* status = nullptr) const { return item(status); }
    MStatus getPath(MDagPath& path) const;
    MString fullPathName(MStatus* status = nullptr) const;
    // Depth of the current node (0 for a node directly below the world).
    unsigned int depth(MStatus* status = nullptr) const;

private:
    void build();

    TraversalType m_type;
    MFn::Type m_filter;
    std::vector<MDagPath> m_paths;
    size_t m_index = 0;
};
