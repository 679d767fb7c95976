/*
 * Calls the draw methods of the scene's plug-in locators and manipulators and counts what was
 * drawn. Both locator entry points share one pass over the graph's nodes. A null `draws` makes it
 * the plain viewport pass, while a vector switches on the visibility test and the recording of log
 * ranges. Manipulators are left to their own singleton.
 */
#include "host/core/DrawPass.h"

#include "host/GlRecorder.h"
#include "host/MDagPath.h"
#include "host/MPlug.h"
#include "host/MPxLocatorNode.h"
#include "host/core/HostScene.h"
#include "host/core/Manipulators.h"

namespace zykhost {

namespace {

int drawLocatorPass(M3dView::DisplayStyle style, std::vector<LocatorDraw>* draws)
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
        if (draws && !isPathVisible(path))
            continue;
        // The log's size before and after the draw brackets the locator's calls: 40 and then 46
        // gives [40, 46). A locator that records nothing gets an empty range and still counts.
        const size_t first = GlRecorder::log().size();
        locator->draw(view, path, style, M3dView::kDormant);
        if (draws)
            draws->push_back({path.inclusiveMatrix(), first, GlRecorder::log().size()});
        ++drawn;
    }
    return drawn;
}

}  // namespace

int drawLocators(M3dView::DisplayStyle style)
{
    return drawLocatorPass(style, nullptr);
}

int drawVisibleLocators(M3dView::DisplayStyle style, std::vector<LocatorDraw>& draws)
{
    return drawLocatorPass(style, &draws);
}

bool isPathVisible(const MDagPath& path)
{
    for (const auto& node : path.nodes()) {
        // A null node or one without the attribute hides nothing.
        const AttributeDef* visibility = node ? node->findAttribute("visibility") : nullptr;
        if (visibility && !MPlug(node, PlugKey{visibility, {}}).asBool())
            return false;
    }
    return true;
}

int drawManipulators(M3dView::DisplayStyle style)
{
    return Manipulators::instance().draw(style);
}

}  // namespace zykhost
