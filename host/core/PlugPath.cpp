/*
 * Turns a text such as "node.parent[2].child" into a plug. The node part is found first by trying
 * shorter and shorter prefixes that end before a dot. The rest is then walked segment by segment,
 * the first looked up on the node and later ones among the previous attribute's children. Every
 * failure returns before the caller's plug is assigned.
 */
#include "host/core/PlugPath.h"

#include "host/core/HostScene.h"

namespace zykhost {

namespace {
NodePathResolver g_resolver = nullptr;

// Parses "name" or "name[index]".
bool splitIndex(const std::string& segment, std::string& name, int& index)
{
    // -1 tells the caller that the segment has no brackets.
    index = -1;
    const size_t open = segment.find('[');
    if (open == std::string::npos) {
        name = segment;
        return !name.empty();
    }
    if (segment.back() != ']' || open == 0)
        return false;
    name = segment.substr(0, open);
    const std::string digits = segment.substr(open + 1, segment.size() - open - 2);
    // Nine digits at most keep std::stoi within int. "a[12]" gives "12", while "a[1][2]" gives
    // "1][2" and is refused.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
        return false;
    index = std::stoi(digits);
    return true;
}
}  // namespace

void setNodePathResolver(NodePathResolver resolver)
{
    g_resolver = resolver;
}

std::shared_ptr<NodeRecord> findNodeByPath(const MString& name)
{
    if (auto node = HostScene::instance().graph().findNode(name))
        return node;
    // A plain node name wins over whatever the resolver would find.
    return g_resolver ? g_resolver(name) : nullptr;
}

MStatus findPlugByPath(const MString& path, MPlug& plug)
{
    const std::string& text = path.str();
    // The longest node name followed by a dot.
    std::shared_ptr<NodeRecord> node;
    // For "a.b.c" this tries "a.b", then "a". A dot at position 0 ends the search, which also
    // keeps dot - 1 from wrapping.
    size_t dot = text.rfind('.');
    while (dot != std::string::npos && dot > 0) {
        node = findNodeByPath(MString(text.substr(0, dot)));
        if (node)
            break;
        dot = text.rfind('.', dot - 1);
    }
    if (!node)
        return MStatus(MS::kInvalidParameter, "No object matches name: " + path);
    PlugKey key;
    const AttributeDef* previous = nullptr;
    size_t start = dot + 1;
    // With <=, a trailing dot as in "node." still yields one empty segment, which splitIndex
    // refuses.
    while (start <= text.size()) {
        size_t end = text.find('.', start);
        if (end == std::string::npos)
            end = text.size();
        std::string name;
        int index = -1;
        if (!splitIndex(text.substr(start, end - start), name, index))
            return MStatus(MS::kInvalidParameter, "No attribute matches " + path);
        const AttributeDef* attr = nullptr;
        if (previous) {
            for (const auto& child : previous->children)
                if (child->matchesName(MString(name)))
                    attr = child.get();
        } else {
            attr = node->findAttribute(MString(name));
        }
        if (!attr)
            return MStatus(MS::kInvalidParameter, "No attribute '" + MString(name) + "' in " + path);
        if (index >= 0) {
            if (!attr->array)
                return MStatus(MS::kInvalidParameter, MString(name) + " is not an array in " + path);
            // Only written indices are stored, in path order: "n.parent[2].child" gives the
            // indices {2} with child as the attribute.
            key.indices.push_back(static_cast<unsigned int>(index));
        }
        key.attr = attr;
        previous = attr;
        start = end + 1;
    }
    plug = MPlug(node, key);
    return MS::kSuccess;
}

}  // namespace zykhost
