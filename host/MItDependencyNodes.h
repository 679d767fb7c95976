#pragma once

#include "host/MFn.h"
#include "host/MObject.h"
#include "host/MStatus.h"

#include <memory>
#include <vector>

namespace zykhost {
class NodeRecord;
}

// Walks the scene's nodes in creation order, keeping those of the filter
// type (MObject::hasFn). The walk covers the nodes present at construction
// or reset; nodes removed meanwhile are skipped.
class MItDependencyNodes {
public:
    explicit MItDependencyNodes(MFn::Type filter = MFn::kInvalid, MStatus* status = nullptr);

    bool isDone(MStatus* status = nullptr) const;
    MStatus next();
    MObject item(MStatus* status = nullptr) const;
    MObject thisNode(MStatus* status = nullptr) const { return item(status); }
    MStatus reset();
    MStatus reset(MFn::Type filter);

private:
    void skip();

    MFn::Type m_filter;
    std::vector<std::weak_ptr<zykhost::NodeRecord>> m_nodes;
    size_t m_at = 0;
};
