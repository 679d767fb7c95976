/*
 * Turns words of mesh commands into a node, its mesh shape and a list of checked component
 * indices. A word is first looked up as a whole node path, and only when that fails is a face or
 * vertex suffix split off and its index text read. The shape helpers walk the DAG links of a node
 * record, which are weak pointers and must be locked before use.
 */
#include "host/core/MeshComponents.h"

#include "host/MFn.h"
#include "host/MPlug.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/PlugPath.h"

#include <string>

namespace zykhost {

namespace {

// Largest index text accepted (nine digits keep it inside an int).
bool readIndex(const std::string& text, int& out)
{
    // Signs, blanks and empty text are refused too, so std::stoi below cannot throw. "007" reads
    // as 7.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoi(text);
    return true;
}

}  // namespace

bool isIntermediateShape(const std::shared_ptr<NodeRecord>& node)
{
    const AttributeDef* a = node ? node->findAttribute("intermediateObject") : nullptr;
    return a && MPlug(node, PlugKey{a, {}}).asBool();
}

std::shared_ptr<NodeRecord> meshShapeOf(const std::shared_ptr<NodeRecord>& node)
{
    if (!node || !node->isLive())
        return nullptr;
    if (node->apiType() == MFn::kMesh)
        return node;
    // Only direct children are searched. An expired link locks to null and is skipped.
    for (const auto& weak : node->dagChildren) {
        auto c = weak.lock();
        if (c && c->isLive() && c->apiType() == MFn::kMesh && !isIntermediateShape(c))
            return c;
    }
    return nullptr;
}

std::vector<std::shared_ptr<NodeRecord>> meshShapesBelow(const std::shared_ptr<NodeRecord>& node)
{
    std::vector<std::shared_ptr<NodeRecord>> out;
    if (!node || !node->isLive())
        return out;
    if (node->apiType() == MFn::kMesh) {
        if (!isIntermediateShape(node))
            out.push_back(node);
        return out;
    }
    // An expired link passes null down and adds an empty list. A mesh ends the descent, and a
    // shape reached by two paths is listed twice.
    for (const auto& weak : node->dagChildren) {
        auto below = meshShapesBelow(weak.lock());
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

std::shared_ptr<NodeRecord> transformOf(const std::shared_ptr<NodeRecord>& node)
{
    if (!node || !node->isLive())
        return nullptr;
    if (node->apiType() == MFn::kTransform)
        return node;
    if (node->dagParents.empty())
        return nullptr;
    auto p = node->dagParents.front().lock();
    return p && p->apiType() == MFn::kTransform ? p : nullptr;
}

MStatus parseMeshWord(const MString& word, MeshWord& out)
{
    // Reset first, so a failed parse leaves an empty word and not the result of an earlier one.
    out = MeshWord();
    const std::string& text = word.str();
    // A whole node first: names may end in anything, "[3]" included.
    if (auto node = findNodeByPath(word)) {
        out.node = node;
        // Success with a null shape is possible here, when the node stands for no mesh; callers
        // must test it.
        out.shape = meshShapeOf(node);
        return MS::kSuccess;
    }
    // The suffix that starts furthest right wins: "a.f[1].vtx[2]" is vertex 2 of a node called
    // "a.f[1]".
    size_t at = std::string::npos;
    MeshWord::Kind kind = MeshWord::Kind::Whole;
    for (const auto& [suffix, k] : {std::pair<const char*, MeshWord::Kind>{".f[", MeshWord::Kind::Face},
                                    std::pair<const char*, MeshWord::Kind>{".vtx[", MeshWord::Kind::Vertex}}) {
        const size_t p = text.rfind(suffix);
        if (p != std::string::npos && (at == std::string::npos || p > at)) {
            at = p;
            kind = k;
        }
    }
    if (at == std::string::npos || at == 0 || text.back() != ']')
        return MStatus(MS::kInvalidParameter, "No object matches name: " + word);
    const size_t open = text.find('[', at);
    // In "pCube1.f[2:5]" the bracket is at 8 and the size is 13, so three characters from 9 give
    // "2:5".
    const std::string range = text.substr(open + 1, text.size() - open - 2);
    auto node = findNodeByPath(MString(text.substr(0, at)));
    if (!node)
        return MStatus(MS::kInvalidParameter, "No object matches name: " + word);
    auto shape = meshShapeOf(node);
    if (!shape)
        return MStatus(MS::kInvalidParameter, MString(text.substr(0, at)) + " is not a mesh");
    int first = 0, last = 0;
    const size_t colon = range.find(':');
    if (colon == std::string::npos) {
        if (!readIndex(range, first))
            return MStatus(MS::kInvalidParameter, "bad component index in " + word);
        // The order test runs last, when both ends are read. "5:2" fails it; a second colon fails
        // as a non-digit.
        last = first;
    } else if (!readIndex(range.substr(0, colon), first) || !readIndex(range.substr(colon + 1), last) || last < first) {
        return MStatus(MS::kInvalidParameter, "bad component range in " + word);
    }
    auto geometry = meshGeometryOf(shape->handle());
    // Without geometry the count is 0, so the test below refuses any index. Testing the last index
    // is enough, as the first is not larger.
    const int count = !geometry ? 0 : kind == MeshWord::Kind::Face ? geometry->numPolygons() : geometry->numVertices();
    if (last >= count)
        return MStatus(MS::kInvalidParameter, "component index out of range in " + word);
    out.node = node;
    out.shape = shape;
    out.kind = kind;
    for (int i = first; i <= last; ++i)
        out.indices.push_back(i);
    return MS::kSuccess;
}

}  // namespace zykhost
