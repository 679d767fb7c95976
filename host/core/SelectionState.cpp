/*
 * Returns copies of the active entries whose node is not null, in their order.
 */
#include "host/core/SelectionState.h"

namespace zykhost {

std::vector<SelectionItem> SelectionState::liveActive() const
{
    std::vector<SelectionItem> out;
    for (const SelectionItem& item : active)
        if (!item.node.isNull())
            out.push_back(item);
    return out;
}

}  // namespace zykhost
