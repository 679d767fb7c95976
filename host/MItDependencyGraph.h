#pragma once

#include "host/MFn.h"
#include "host/MObject.h"
#include "host/MPlug.h"
#include "host/MStatus.h"

#include <memory>
#include <vector>

namespace zykhost {
class NodeRecord;
}

// Walks the graph along connections from a root node: downstream (to the
// nodes its outputs feed) or upstream, depth or breadth first, each node
// once (node level). The root comes first. The filter selects the nodes
// returned; the walk goes on through the others. The order of neighbours is
// connection order.
class MItDependencyGraph {
public:
    enum Direction { kDownstream = 0, kUpstream = 1 };
    enum Traversal { kDepthFirst = 0, kBreadthFirst = 1 };
    enum Level { kNodeLevel = 0, kPlugLevel = 1 };

    MItDependencyGraph(const MObject& root, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kNodeLevel, MStatus* status = nullptr);
    MItDependencyGraph(const MPlug& root, MFn::Type filter = MFn::kInvalid, Direction direction = kDownstream,
                       Traversal traversal = kDepthFirst, Level level = kNodeLevel, MStatus* status = nullptr);

    bool isDone() const { return m_at >= m_order.size(); }
    MStatus next();
    MObject currentItem(MStatus* status = nullptr) const;
    MObject thisNode(MStatus* status = nullptr) const { return currentItem(status); }
    MObject rootNode() const;
    MStatus reset();
    // Stops a depth-first walk below the current node (no effect breadth first).
    MStatus prune();

private:
    void build(const std::shared_ptr<zykhost::NodeRecord>& root);
    void settle();

    MFn::Type m_filter;
    Direction m_direction;
    Traversal m_traversal;
    std::weak_ptr<zykhost::NodeRecord> m_root;
    std::vector<std::weak_ptr<zykhost::NodeRecord>> m_order;
    std::vector<int> m_depth;
    size_t m_at = 0;
};
