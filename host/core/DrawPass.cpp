#include "host/core/DrawPass.h"

#include "host/MDagPath.h"
#include "host/MPxLocatorNode.h"
#include "host/core/HostScene.h"
#include "host/core/Manipulators.h"

namespace zykhost {

int drawLocators(M3dView::DisplayStyle style)
{
    M3dView view = M3dView::active3dView();
    int drawn = 0;
    // A copy: a draw may delete nodes (it queues deletes in practice).
    const auto nodes = HostScene::instance().graph().nodes();
    for (const auto& node : nodes) {
        if (!node->isLive() || !MFn::isKindOf(node->apiType(), MFn::kPluginLocatorNode))
            continue;
        auto* locator = dynamic_cast<MPxLocatorNode*>(node->user);
        if (!locator)
            continue;
        MDagPath path;
        if (!MDagPath::getAPathTo(node->handle(), path))
            continue;
        locator->draw(view, path, style, M3dView::kDormant);
        ++drawn;
    }
    return drawn;
}

int drawManipulators(M3dView::DisplayStyle style)
{
    return Manipulators::instance().draw(style);
}

}  // namespace zykhost
