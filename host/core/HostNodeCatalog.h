#pragma once

#include "host/MFn.h"
#include "host/core/NodeType.h"

#include <vector>

namespace zykhost {

// One host node type: its name, id, MFn kind, creator and initializer.
struct HostNodeEntry {
    const char* name;
    unsigned int id;
    MFn::Type apiType;
    MCreatorFunction creator;
    MInitializeFunction initialize;
};

// Every node type of the host, in registration order.
const std::vector<HostNodeEntry>& hostNodeCatalog();

}  // namespace zykhost
