#include "host/core/DagPathLookup.h"

#include "host/MDagPath.h"
#include "host/MFn.h"
#include "host/core/HostScene.h"
#include "host/core/PlugPath.h"

#include <vector>

namespace zykhost {

namespace {

bool isDag(const std::shared_ptr<NodeRecord>& n)
{
    return n && n->isLive() && MFn::isKindOf(n->apiType(), MFn::kDagNode);
}

// Matches `rest` ("a|b|c") against the chain below `node`.
std::shared_ptr<NodeRecord> matchBelow(const std::shared_ptr<NodeRecord>& node, const std::string& rest)
{
    for (const auto& weak : node->dagChildren) {
        auto child = weak.lock();
        if (!isDag(child)) continue;
        const std::string& name = child->name.str();
        if (rest.compare(0, name.size(), name) != 0) continue;
        if (rest.size() == name.size()) return child;
        if (rest[name.size()] != '|') continue;
        if (auto found = matchBelow(child, rest.substr(name.size() + 1))) return found;
    }
    return nullptr;
}

bool special(const std::string& text) { return text.find_first_of(" \t;\"(),") != std::string::npos; }

} // namespace

std::shared_ptr<NodeRecord> findNodeByDagPath(const MString& path)
{
    const std::string& text = path.str();
    if (text.find('|') == std::string::npos) return nullptr;
    const bool absolute = text[0] == '|';
    const std::string rest = absolute ? text.substr(1) : text;
    if (rest.empty()) return nullptr;
    for (const auto& node : HostScene::instance().graph().nodes()) {
        if (!isDag(node)) continue;
        if (absolute && !node->dagParents.empty()) continue;
        const std::string& name = node->name.str();
        if (rest.compare(0, name.size(), name) != 0) continue;
        if (rest.size() == name.size()) return node;
        if (rest[name.size()] != '|') continue;
        if (auto found = matchBelow(node, rest.substr(name.size() + 1))) return found;
    }
    return nullptr;
}

size_t longestSpecialDagPathAt(const std::string& text, size_t pos,
                               bool (*boundary)(const std::string& text, size_t end))
{
    size_t best = 0;
    const auto& nodes = HostScene::instance().graph().nodes();
    // Most scenes have no such name at all: then no path needs building.
    bool any = false;
    for (const auto& node : nodes) any = any || (isDag(node) && special(node->name.str()));
    if (!any) return 0;
    for (const auto& node : nodes) {
        if (!isDag(node)) continue;
        MDagPathArray paths;
        if (!MDagPath::getAllPathsTo(node->handle(), paths)) continue;
        for (unsigned int i = 0; i < paths.length(); ++i) {
            const std::string full = paths[i].fullPathName().str();
            if (!special(full)) continue;
            // The full path and every partial path (the tail after each '|').
            std::vector<size_t> starts{0};
            for (size_t k = full.find('|'); k != std::string::npos; k = full.find('|', k + 1)) starts.push_back(k + 1);
            for (size_t from : starts) {
                const size_t length = full.size() - from;
                if (length <= best || !special(full.substr(from))) continue;
                if (text.compare(pos, length, full, from, length) == 0 && boundary(text, pos + length)) best = length;
            }
        }
    }
    return best;
}

void installDagPathResolver() { setNodePathResolver(&findNodeByDagPath); }

} // namespace zykhost
