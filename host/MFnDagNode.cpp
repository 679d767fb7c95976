/*
 * Reads and edits a node's place in the DAG: its parents, children, paths, instances, bounds and
 * local matrix. Attachment is either to a bare node or to one path, and m_hasPath tells which;
 * getPath falls back to looking up a path for the node. Weak parent and child links are passed
 * through live(), so counts and indices agree with each other. Parenting edits go through the
 * scene's graph and afterwards mark the world state below the moved child dirty.
 */
#include "host/MFnDagNode.h"

#include "host/MPlug.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/TransformNode.h"

#include <algorithm>

using zykhost::HostScene;
using zykhost::NodeRecord;

namespace {
bool isDag(const std::shared_ptr<NodeRecord>& r)
{
    return r && MFn::isKindOf(r->apiType(), MFn::kDagNode);
}

// Returns strong references to the linked nodes that still exist and are live, in link order. The
// result is a separate list, so a caller may change the links while walking it.
std::vector<std::shared_ptr<NodeRecord>> live(const std::vector<std::weak_ptr<NodeRecord>>& links)
{
    std::vector<std::shared_ptr<NodeRecord>> out;
    for (const auto& w : links)
        if (auto r = w.lock(); r && r->isLive())
            out.push_back(r);
    return out;
}
}  // namespace

MFnDagNode::MFnDagNode(const MObject& node, MStatus* status)
{
    setStatus(status, setObject(node));
}
MFnDagNode::MFnDagNode(const MDagPath& path, MStatus* status)
{
    setStatus(status, setObject(path));
}

MStatus MFnDagNode::setObject(const MObject& node)
{
    // Dropped before anything else, so that getPath cannot return the path of a node attached
    // earlier.
    m_hasPath = false;
    auto rec = node.as<NodeRecord>();
    if (!isDag(rec)) {
        m_node.reset();
        return MStatus(MS::kInvalidParameter, "object is not a DAG node");
    }
    return MFnDependencyNode::setObject(node);
}

MStatus MFnDagNode::setObject(const MDagPath& path)
{
    MStatus st;
    MObject n = path.node(&st);
    // A path of length zero is refused even when node() succeeds.
    if (!st || path.length() == 0) {
        m_node.reset();
        m_hasPath = false;
        return MStatus(MS::kInvalidParameter, "invalid DAG path");
    }
    st = setObject(n);
    // Stored only now because setObject(n) has just cleared m_hasPath. The path records which
    // instance is meant when the node has several.
    if (st) {
        m_path = path;
        m_hasPath = true;
    }
    return st;
}

MObject MFnDagNode::create(const MString& typeName, const MObject& parent, MStatus* status)
{
    return create(typeName, MString(), parent, status);
}

MObject MFnDagNode::create(const MString& typeName, const MString& name, const MObject& parent, MStatus* status)
{
    auto parentRec = parent.as<NodeRecord>();
    // A null parent is allowed and means none was asked for; a non-null one that is not a DAG node
    // is refused.
    if (!parent.isNull() && !isDag(parentRec)) {
        setStatus(status, MStatus(MS::kInvalidParameter, "the parent is not a DAG node"));
        return MObject();
    }
    auto rec = zykhost::createHostNode(typeName, name, parentRec, status);
    if (!rec)
        return MObject();
    setObject(rec->handle());
    // Having a parent without being given one shows that a transform was made along with the node.
    if (!parentRec && !rec->dagParents.empty())
        if (auto xf = rec->dagParents.front().lock())
            return xf->handle();
    return rec->handle();
}

MStatus MFnDagNode::getPath(MDagPath& path) const
{
    if (m_hasPath) {
        path = m_path;
        return MS::kSuccess;
    }
    MStatus st;
    auto rec = record(&st);
    if (!rec)
        return st;
    return MDagPath::getAPathTo(rec->handle(), path);
}

MDagPath MFnDagNode::dagPath(MStatus* status) const
{
    MDagPath p;
    setStatus(status, getPath(p));
    return p;
}

MString MFnDagNode::fullPathName(MStatus* status) const
{
    return dagPath(status).fullPathName();
}
MString MFnDagNode::partialPathName(MStatus* status) const
{
    return dagPath(status).partialPathName();
}

unsigned int MFnDagNode::parentCount(MStatus* status) const
{
    auto rec = record(status);
    return rec ? static_cast<unsigned int>(live(rec->dagParents).size()) : 0;
}

MObject MFnDagNode::parent(unsigned int index, MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return MObject();
    const auto ps = live(rec->dagParents);
    // A node without live parents sits under the world: parentCount gives 0 for it, yet parent(0)
    // succeeds with the world object and parent(1) fails.
    if (ps.empty() && index == 0)
        return MDagPath::worldObject();
    if (index >= ps.size()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no such parent"));
        return MObject();
    }
    return ps[index]->handle();
}

unsigned int MFnDagNode::childCount(MStatus* status) const
{
    auto rec = record(status);
    return rec ? static_cast<unsigned int>(live(rec->dagChildren).size()) : 0;
}

MObject MFnDagNode::child(unsigned int index, MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return MObject();
    const auto cs = live(rec->dagChildren);
    if (index >= cs.size()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no such child"));
        return MObject();
    }
    return cs[index]->handle();
}

bool MFnDagNode::hasParent(const MObject& node) const
{
    auto rec = record(nullptr);
    auto other = node.as<NodeRecord>();
    if (!rec || !other)
        return false;
    for (const auto& p : live(rec->dagParents))
        if (p == other)
            return true;
    return false;
}

bool MFnDagNode::hasChild(const MObject& node) const
{
    auto rec = record(nullptr);
    auto other = node.as<NodeRecord>();
    if (!rec || !other)
        return false;
    for (const auto& c : live(rec->dagChildren))
        if (c == other)
            return true;
    return false;
}

bool MFnDagNode::isChildOf(const MObject& node) const
{
    return hasParent(node);
}
bool MFnDagNode::isParentOf(const MObject& node) const
{
    return hasChild(node);
}

MStatus MFnDagNode::addChild(const MObject& child, unsigned int index, bool keepExistingParent)
{
    MStatus st;
    auto rec = record(&st);
    if (!rec)
        return st;
    auto c = child.as<NodeRecord>();
    if (!isDag(c) || !c->isLive())
        return MStatus(MS::kInvalidParameter, "the child is not a DAG node in the scene");
    // Also keeps a child from being linked twice to the same parent when keepExistingParent is
    // set.
    if (hasChild(child))
        return MStatus(MS::kInvalidParameter, "already a child of this node");
    auto& graph = HostScene::instance().graph();
    // Parenting below itself is refused before anything changes.
    for (NodeRecord* p = rec.get(); p;) {
        // The climb starts at this node, so adding it to itself is refused too. With a above b
        // above c, adding a to c climbs c, b, a and stops there.
        if (p == c.get())
            return MStatus(MS::kInvalidParameter, "a node cannot be parented below itself");
        p = p->dagParents.empty() ? nullptr : p->dagParents.front().lock().get();
    }
    if (!keepExistingParent)
        for (const auto& p : live(c->dagParents))
            graph.removeChild(p, c);
    // kNextPos is a 32-bit 0xFFFFFFFF; where size_t is wider it would pass as an ordinary
    // position, so it is translated to SIZE_MAX.
    st = graph.addChild(rec, c, index == kNextPos ? SIZE_MAX : index);
    if (!st)
        return st;
    // A new parent changes the world placement of the child and of what hangs below it, so results
    // worked out under the old parent must not be reused.
    zykhost::dirtyWorldBelow(*c, true);
    return MS::kSuccess;
}

MStatus MFnDagNode::removeChild(const MObject& child)
{
    MStatus st;
    auto rec = record(&st);
    if (!rec)
        return st;
    auto c = child.as<NodeRecord>();
    if (!c || !hasChild(child))
        return MStatus(MS::kInvalidParameter, "not a child of this node");
    st = HostScene::instance().graph().removeChild(rec, c);
    if (!st)
        return st;
    zykhost::dirtyWorldBelow(*c, true);
    return MS::kSuccess;
}

bool MFnDagNode::isIntermediateObject(MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return false;
    const auto* a = rec->findAttribute("intermediateObject");
    // A node without this attribute counts as not intermediate, and the status stays successful.
    return a && MPlug(rec, zykhost::PlugKey{a, {}}).asBool();
}

MStatus MFnDagNode::setIntermediateObject(bool on)
{
    MStatus st;
    auto rec = record(&st);
    if (!rec)
        return st;
    const auto* a = rec->findAttribute("intermediateObject");
    if (!a)
        return MStatus(MS::kInvalidParameter, "the node has no intermediate-object flag");
    return MPlug(rec, zykhost::PlugKey{a, {}}).setValue(on);
}

unsigned int MFnDagNode::instanceCount(bool indirect, MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return 0;
    // A node directly under the world has no live parents but still one path, hence the minimum of
    // 1. For a shape below one transform that itself has two parents, the direct count is 1 and
    // the indirect count is 2.
    if (!indirect)
        return static_cast<unsigned int>(std::max<size_t>(1, live(rec->dagParents).size()));
    MDagPathArray paths;
    MDagPath::getAllPathsTo(rec->handle(), paths);
    return paths.length();
}

bool MFnDagNode::isInstanced(bool indirect, MStatus* status) const
{
    return instanceCount(indirect, status) > 1;
}

// Works recursively: a mesh answers from its geometry, while another node gathers its children's
// boxes. A node that is no mesh and has no children returns the default box.
MBoundingBox MFnDagNode::boundingBox(MStatus* status) const
{
    auto rec = record(status);
    MBoundingBox box;
    if (!rec)
        return box;
    if (auto* mesh = dynamic_cast<zykhost::MeshShapeNode*>(rec->user))
        return mesh->objectBoundingBox();
    for (const auto& c : live(rec->dagChildren)) {
        MFnDagNode fn(c->handle());
        MBoundingBox childBox = fn.boundingBox();
        if (childBox.isEmpty())
            continue;
        // A child box spanning -1 to 1 in x, moved by 5, adds 4 to 6 here. Deeper levels already
        // had their own matrices applied in the recursive call.
        childBox.transformUsing(zykhost::localMatrixOf(c->handle()));
        box.expand(childBox);
    }
    return box;
}

// Uses the node alone, so the result does not depend on which path is attached.
MMatrix MFnDagNode::transformationMatrix(MStatus* status) const
{
    auto rec = record(status);
    return rec ? zykhost::localMatrixOf(rec->handle()) : MMatrix();
}
