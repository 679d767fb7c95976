/*
 * Turns a path of node names joined by bars into a node record. The path is split into segments,
 * the last one is looked up in the graph's name table, and matchesUp then climbs from that node
 * through its parents to confirm the rest.
 */
#include "host/core/DagPathLookup.h"

#include "host/MFn.h"
#include "host/core/HostScene.h"
#include "host/core/PlugPath.h"

#include <string>
#include <vector>

namespace zykhost {

namespace {

bool isDag(const NodeRecord& n)
{
    return n.isLive() && MFn::isKindOf(n.apiType(), MFn::kDagNode);
}

// Whether `node` is segment `at` of the path and its parents match the
// segments before it; with `absolute` the first segment must be a root.
bool matchesUp(const NodeRecord& node, const std::vector<std::string>& segments, size_t at, bool absolute)
{
    if (!isDag(node) || node.name.str() != segments[at])
        return false;
    if (at == 0)
        return !absolute || node.dagParents.empty();
    // Tries every parent in turn, so one matching chain is enough. at drops by one per level,
    // which bounds the recursion by the number of segments.
    for (const auto& weak : node.dagParents)
        if (auto p = weak.lock(); p && matchesUp(*p, segments, at - 1, absolute))
            return true;
    return false;
}

}  // namespace

std::shared_ptr<NodeRecord> findNodeByDagPath(const MString& path)
{
    const std::string& text = path.str();
    if (text.find('|') == std::string::npos)
        return nullptr;
    const bool absolute = text[0] == '|';
    std::vector<std::string> segments;
    size_t start = absolute ? 1 : 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        segments.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        // An empty segment, as in "|", "a||b" or "a|", makes the whole path invalid.
        if (segments.back().empty())
            return nullptr;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    auto node = HostScene::instance().graph().findNode(MString(segments.back()));
    if (!node || !matchesUp(*node, segments, segments.size() - 1, absolute))
        return nullptr;
    return node;
}

void installDagPathResolver()
{
    setNodePathResolver(&findNodeByDagPath);
}

}  // namespace zykhost
