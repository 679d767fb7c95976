/*
 * Describes one route through the DAG as a list of nodes from the topmost one down to the path's
 * end. The world is not stored: a valid path with no nodes stands for it, while m_valid tells it
 * apart from an unset path. Because the scene can change after a path is made, most queries first
 * call isValid, which checks the stored nodes against the current parent links. Instance queries
 * rebuild the routes with collectPaths and compare them with the stored one.
 */
#include "host/MDagPath.h"

#include "host/MPlug.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/NodeRecord.h"
#include "host/core/TransformNode.h"

#include <algorithm>

using zykhost::NodeRecord;

namespace {

// Gives the world an object to be handled by. It is not a NodeRecord, so code that needs a record
// must treat the world separately.
class WorldObject : public zykhost::HostObject {
public:
    MFn::Type apiType() const override { return MFn::kWorld; }
};

bool isDagNode(const NodeRecord& n)
{
    return MFn::isKindOf(n.apiType(), MFn::kDagNode);
}

// Every path to `node`, parents in parent order, depth first.
void collectPaths(const std::shared_ptr<NodeRecord>& node, std::vector<std::vector<std::shared_ptr<NodeRecord>>>& out)
{
    std::vector<std::shared_ptr<NodeRecord>> parents;
    for (const auto& w : node->dagParents)
        if (auto p = w.lock(); p && p->isLive())
            parents.push_back(p);
    // No live parent means the node is a root, which ends the recursion with a path of one. For n
    // below A and B, both below R, the result is R A n, then R B n.
    if (parents.empty()) {
        out.push_back({node});
        return;
    }
    for (const auto& p : parents) {
        std::vector<std::vector<std::shared_ptr<NodeRecord>>> above;
        collectPaths(p, above);
        for (auto& path : above) {
            path.push_back(node);
            out.push_back(std::move(path));
        }
    }
}

// Compares by identity. An expired parent link locks to null and so cannot match.
bool linked(const NodeRecord& parent, const NodeRecord& child)
{
    return std::any_of(child.dagParents.begin(), child.dagParents.end(),
                       [&](const auto& w) { return w.lock().get() == &parent; });
}

const MStatus kInvalidPath(MS::kInvalidParameter, "invalid DAG path");

}  // namespace

MObject MDagPath::worldObject()
{
    // Built on first use and shared afterwards, so each call returns a handle to the same world
    // object.
    static const MObject world(std::make_shared<WorldObject>());
    return world;
}

MDagPath MDagPath::fromNodes(std::vector<std::shared_ptr<NodeRecord>> nodes)
{
    MDagPath p;
    p.m_nodes = std::move(nodes);
    p.m_valid = true;
    return p;
}

MStatus MDagPath::getAPathTo(const MObject& node, MDagPath& path)
{
    auto rec = node.as<NodeRecord>();
    // Must come before the record check, which would reject the world for not being a node.
    if (node.hostType() == MFn::kWorld) {
        path = fromNodes({});
        return MS::kSuccess;
    }
    if (!rec || !rec->isLive() || !isDagNode(*rec)) {
        path = MDagPath();
        return MStatus(MS::kInvalidParameter, "the object is not a DAG node in the scene");
    }
    std::vector<std::vector<std::shared_ptr<NodeRecord>>> all;
    collectPaths(rec, all);
    // collectPaths yields at least one path, so front() is valid. It follows the first live parent
    // at each level.
    path = fromNodes(all.front());
    return MS::kSuccess;
}

MStatus MDagPath::getAllPathsTo(const MObject& node, MDagPathArray& paths)
{
    // Cleared before the check, so a failed call leaves an empty array and not old paths.
    paths.clear();
    auto rec = node.as<NodeRecord>();
    if (!rec || !rec->isLive() || !isDagNode(*rec))
        return MStatus(MS::kInvalidParameter, "the object is not a DAG node in the scene");
    std::vector<std::vector<std::shared_ptr<NodeRecord>>> all;
    collectPaths(rec, all);
    for (auto& p : all)
        paths.append(fromNodes(std::move(p)));
    return MS::kSuccess;
}

bool MDagPath::isValid(MStatus* status) const
{
    // The status tells whether the question could be answered, so it is success even when the
    // answer is false.
    setStatus(status, MS::kSuccess);
    if (!m_valid)
        return false;
    // Every node must still be live and still be a child of the one before it. Deleting or
    // reparenting a node in the middle therefore invalidates the path. The world path has no nodes
    // and passes.
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (!m_nodes[i]->isLive())
            return false;
        if (i > 0 && !linked(*m_nodes[i - 1], *m_nodes[i]))
            return false;
    }
    return true;
}

MObject MDagPath::node(MStatus* status) const
{
    if (!isValid()) {
        setStatus(status, kInvalidPath);
        return MObject();
    }
    setStatus(status, MS::kSuccess);
    return m_nodes.empty() ? worldObject() : m_nodes.back()->handle();
}

MObject MDagPath::transform(MStatus* status) const
{
    if (!isValid()) {
        setStatus(status, kInvalidPath);
        return MObject();
    }
    // Searches from the end upwards, so a path ending in a shape gives the nearest transform above
    // it and one ending in a transform gives that transform.
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
        if (MFn::isKindOf((*it)->apiType(), MFn::kTransform)) {
            setStatus(status, MS::kSuccess);
            return (*it)->handle();
        }
    setStatus(status, MStatus(MS::kInvalidParameter, "no transform on the path"));
    return MObject();
}

MFn::Type MDagPath::apiType(MStatus* status) const
{
    return node(status).apiType();
}

bool MDagPath::hasFn(MFn::Type type, MStatus* status) const
{
    return node(status).hasFn(type);
}

unsigned int MDagPath::length(MStatus* status) const
{
    // Looks only at m_valid, not at the scene, so the length of a path whose nodes have since been
    // removed can still be read.
    setStatus(status, m_valid ? MStatus(MS::kSuccess) : kInvalidPath);
    return static_cast<unsigned int>(m_nodes.size());
}

MStatus MDagPath::pop(unsigned int count)
{
    if (!m_valid)
        return kInvalidPath;
    // With two nodes, pop(2) leaves the world path, while pop(3) clears the path and makes it
    // invalid.
    if (count > m_nodes.size()) {
        // Past the world: nothing is left.
        m_nodes.clear();
        m_valid = false;
        return MStatus(MS::kInvalidParameter, "popped past the world");
    }
    m_nodes.resize(m_nodes.size() - count);
    return MS::kSuccess;
}

MStatus MDagPath::push(const MObject& child)
{
    auto rec = child.as<NodeRecord>();
    if (!isValid() || !rec || !rec->isLive())
        return kInvalidPath;
    // From the world only a root can be pushed. The DAG check is needed there because a plain
    // graph node has no DAG parents either; elsewhere the link to the path's end is enough.
    const bool ok = m_nodes.empty() ? rec->dagParents.empty() && isDagNode(*rec) : linked(*m_nodes.back(), *rec);
    if (!ok)
        return MStatus(MS::kInvalidParameter, "the object is not a child of the path's end");
    m_nodes.push_back(rec);
    return MS::kSuccess;
}

unsigned int MDagPath::childCount(MStatus* status) const
{
    if (!isValid()) {
        setStatus(status, kInvalidPath);
        return 0;
    }
    setStatus(status, MS::kSuccess);
    if (m_nodes.empty()) {
        return 0;
    }
    return static_cast<unsigned int>(m_nodes.back()->dagChildren.size());
}

MObject MDagPath::child(unsigned int index, MStatus* status) const
{
    if (!isValid() || m_nodes.empty() || index >= m_nodes.back()->dagChildren.size()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no such child"));
        return MObject();
    }
    setStatus(status, MS::kSuccess);
    // Children are weak links: an index in range whose node is gone gives a null object with a
    // success status.
    auto c = m_nodes.back()->dagChildren[index].lock();
    return c ? c->handle() : MObject();
}

MStatus MDagPath::extendToShape()
{
    if (!isValid() || m_nodes.empty())
        return kInvalidPath;
    // A reference into m_nodes, so it must not be used after the push_back at the end.
    const auto& end = m_nodes.back();
    if (MFn::isKindOf(end->apiType(), MFn::kShape))
        return MS::kSuccess;
    std::shared_ptr<NodeRecord> shape;
    int found = 0;
    for (const auto& w : end->dagChildren) {
        auto c = w.lock();
        if (!c || !c->isLive() || !MFn::isKindOf(c->apiType(), MFn::kShape))
            continue;
        // Shapes flagged as intermediate are not counted, so a transform with one of these and one
        // ordinary shape still extends to the ordinary one.
        if (const auto* io = c->findAttribute("intermediateObject")) {
            MPlug plug(c, zykhost::PlugKey{io, {}});
            if (plug.asBool())
                continue;
        }
        shape = c;
        ++found;
    }
    // The choice must be unique. With no candidate or several, the path is left unchanged.
    if (found != 1)
        return MStatus(MS::kFailure,
                       found == 0 ? "no shape below the transform" : "several shapes below the transform");
    m_nodes.push_back(shape);
    return MS::kSuccess;
}

MMatrix MDagPath::inclusiveMatrix(const MDGContext& ctx) const
{
    // Multiplies from the end up to the root: for R A n the product is n * A * R. Points are
    // multiplied from the left, so the node's own matrix applies first. This overload does not
    // check validity.
    MMatrix m;
    for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
        m = m * zykhost::localMatrixOf((*it)->handle(), ctx);
    return m;
}

MMatrix MDagPath::exclusiveMatrix(const MDGContext& ctx) const
{
    if (m_nodes.empty())
        return MMatrix();
    // Works on a copy without the end node, which gives the parent's inclusive matrix.
    MDagPath up = *this;
    up.m_nodes.pop_back();
    return up.inclusiveMatrix(ctx);
}

MMatrix MDagPath::inclusiveMatrix(MStatus* status) const
{
    if (!isValid()) {
        setStatus(status, kInvalidPath);
        return MMatrix();
    }
    setStatus(status, MS::kSuccess);
    return inclusiveMatrix(MDGContext::fsNormal);
}

MMatrix MDagPath::exclusiveMatrix(MStatus* status) const
{
    if (!isValid()) {
        setStatus(status, kInvalidPath);
        return MMatrix();
    }
    setStatus(status, MS::kSuccess);
    return exclusiveMatrix(MDGContext::fsNormal);
}

unsigned int MDagPath::instanceNumber(MStatus* status) const
{
    if (!isValid() || m_nodes.empty()) {
        setStatus(status, kInvalidPath);
        return 0;
    }
    // The number is this path's position among the current paths to its end node, in the order
    // getAllPathsTo lists them. For n below A and B, the path through B is 1. Adding or removing
    // parents can shift it.
    std::vector<std::vector<std::shared_ptr<NodeRecord>>> all;
    collectPaths(m_nodes.back(), all);
    setStatus(status, MS::kSuccess);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == m_nodes)
            return static_cast<unsigned int>(i);
    return 0;
}

bool MDagPath::isInstanced(MStatus* status) const
{
    if (!isValid() || m_nodes.empty()) {
        setStatus(status, kInvalidPath);
        return false;
    }
    std::vector<std::vector<std::shared_ptr<NodeRecord>>> all;
    collectPaths(m_nodes.back(), all);
    setStatus(status, MS::kSuccess);
    // Counts whole paths, so a node with a single parent is instanced too when something above it
    // has several.
    return all.size() > 1;
}

MString MDagPath::fullPathName(MStatus* status) const
{
    if (!isValid()) {
        setStatus(status, kInvalidPath);
        return MString();
    }
    setStatus(status, MS::kSuccess);
    MString out;
    // Each name gets a leading bar: R and A give "|R|A", and the world gives an empty string.
    for (const auto& n : m_nodes)
        out += "|" + n->name;
    return out;
}

MString MDagPath::partialPathName(MStatus* status) const
{
    if (!isValid() || m_nodes.empty()) {
        setStatus(status, kInvalidPath);
        return MString();
    }
    setStatus(status, MS::kSuccess);
    return m_nodes.back()->name;
}

bool MDagPath::operator==(const MDagPath& o) const
{
    // Compares the node records by identity and in order, so two instances of one node differ. The
    // scene is not consulted.
    return m_valid == o.m_valid && m_nodes == o.m_nodes;
}
