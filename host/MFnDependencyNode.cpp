/*
 * Gives access to one node of the scene: its type, name, attributes, plugs, lock and connections.
 * The attached node is the shared state, set by setObject or create. The other methods get it
 * through record(), which checks that it is alive and writes the status; a problem found later
 * overwrites that status. Attributes come from two lists, the type's static ones and the node's
 * own dynamic ones, and only the latter can be added or removed here.
 */
#include "host/MFnDependencyNode.h"

#include "host/MPlugArray.h"
#include "host/core/HostScene.h"

#include <algorithm>

using zykhost::AttributeDef;
using zykhost::HostScene;
using zykhost::NodeRecord;
using zykhost::PlugKey;

namespace {
const MStatus kNoNode(MS::kInvalidParameter, "no node attached");
}

MFnDependencyNode::MFnDependencyNode(const MObject& node, MStatus* status)
{
    setStatus(status, setObject(node));
}

MStatus MFnDependencyNode::setObject(const MObject& node)
{
    auto rec = node.as<NodeRecord>();
    if (!rec || !rec->isAlive()) {
        // A failed call detaches the set, so later calls report an error rather than act on the
        // former node.
        m_node.reset();
        return MStatus(MS::kInvalidParameter, "object is not a node");
    }
    m_node = rec;
    return MS::kSuccess;
}

// Returns a strong reference, so the record cannot be destroyed while the caller uses it. The node
// may have died since it was attached, so that is checked on each call.
std::shared_ptr<NodeRecord> MFnDependencyNode::record(MStatus* status) const
{
    if (!m_node || !m_node->isAlive()) {
        setStatus(status, kNoNode);
        return nullptr;
    }
    setStatus(status, MS::kSuccess);
    return m_node;
}

MObject MFnDependencyNode::object(MStatus* status) const
{
    auto rec = record(status);
    return rec ? rec->handle() : MObject();
}

MObject MFnDependencyNode::create(const MTypeId& typeId, const MString& name, MStatus* status)
{
    auto& scene = HostScene::instance();
    auto rec = scene.graph().createNode(scene.types().find(typeId), name, nullptr, status);
    // Replaced even when creation fails, which leaves the set unattached.
    m_node = rec;
    return rec ? rec->handle() : MObject();
}

MObject MFnDependencyNode::create(const MString& typeName, const MString& name, MStatus* status)
{
    auto& scene = HostScene::instance();
    auto rec = scene.graph().createNode(scene.types().find(typeName), name, nullptr, status);
    m_node = rec;
    return rec ? rec->handle() : MObject();
}

MTypeId MFnDependencyNode::typeId(MStatus* status) const
{
    auto rec = record(status);
    return rec && rec->type ? rec->type->id : MTypeId();
}

MString MFnDependencyNode::typeName(MStatus* status) const
{
    auto rec = record(status);
    return rec && rec->type ? rec->type->name : MString();
}

MString MFnDependencyNode::name(MStatus* status) const
{
    auto rec = record(status);
    return rec ? rec->name : MString();
}

// The second parameter has no effect. On failure the current name is returned, so the result alone
// does not show that the rename was refused.
MString MFnDependencyNode::setName(const MString& name, bool, MStatus* status)
{
    auto rec = record(status);
    if (!rec)
        return MString();
    MString given;
    const MStatus st = HostScene::instance().graph().rename(*rec, name, &given);
    setStatus(status, st);
    return st ? given : rec->name;
}

MPlug MFnDependencyNode::findPlug(const MString& attributeName, bool, MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return MPlug();
    const AttributeDef* a = rec->findAttribute(attributeName);
    if (!a) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no attribute " + attributeName + " on " + rec->name));
        return MPlug();
    }
    return MPlug(rec, PlugKey{a, {}});
}

MPlug MFnDependencyNode::findPlug(const MObject& attribute, bool, MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return MPlug();
    auto a = attribute.as<AttributeDef>();
    // Membership is checked because the handle may stand for an attribute that this node does not
    // have.
    if (!a || !rec->hasAttribute(a.get())) {
        setStatus(status, MStatus(MS::kInvalidParameter, "the attribute does not belong to " + rec->name));
        return MPlug();
    }
    return MPlug(rec, PlugKey{a.get(), {}});
}

MObject MFnDependencyNode::attribute(const MString& attributeName, MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return MObject();
    const AttributeDef* a = rec->findAttribute(attributeName);
    if (!a) {
        setStatus(status, MStatus(MS::kInvalidParameter, "no attribute " + attributeName));
        return MObject();
    }
    return a->handle();
}

unsigned int MFnDependencyNode::attributeCount(MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return 0;
    // A record without a type counts only its dynamic attributes.
    return static_cast<unsigned int>((rec->type ? rec->type->attributes.size() : 0) + rec->dynamicAttributes.size());
}

MObject MFnDependencyNode::attribute(unsigned int index, MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return MObject();
    const size_t nStatic = rec->type ? rec->type->attributes.size() : 0;
    // Static attributes are tried first, so the subtraction below cannot wrap. With 3 static and 2
    // dynamic ones, index 4 gives dynamic entry 1, and index 5 fails since 5 - 3 is not below 2.
    if (index < nStatic)
        return MObject(rec->type->attributes[index]);
    if (index - nStatic < rec->dynamicAttributes.size())
        return MObject(rec->dynamicAttributes[index - nStatic]);
    setStatus(status, MStatus(MS::kInvalidParameter, "attribute index out of range"));
    return MObject();
}

bool MFnDependencyNode::hasAttribute(const MString& name, MStatus* status) const
{
    auto rec = record(status);
    return rec && rec->findAttribute(name) != nullptr;
}

MPxNode* MFnDependencyNode::userNode(MStatus* status) const
{
    auto rec = record(status);
    if (!rec)
        return nullptr;
    // Null comes with kFailure here, while an unattached set gives null with kInvalidParameter.
    if (!rec->user)
        setStatus(status, MStatus(MS::kFailure, "the node has no user object"));
    return rec->user;
}

// False also stands for no attached node, so check the status where the difference matters.
bool MFnDependencyNode::isLocked(MStatus* status) const
{
    auto rec = record(status);
    return rec && rec->locked;
}

MStatus MFnDependencyNode::setLocked(bool locked)
{
    MStatus st;
    auto rec = record(&st);
    if (!rec)
        return st;
    HostScene::instance().graph().setNodeLocked(*rec, locked);
    return MS::kSuccess;
}

MStatus MFnDependencyNode::getConnections(MPlugArray& plugs) const
{
    // Cleared before the node check, so a failed call leaves no old plugs behind.
    plugs.clear();
    MStatus st;
    auto rec = record(&st);
    if (!rec)
        return st;
    std::vector<PlugKey> seen;
    // Walks the connections of the whole scene, so the cost grows with the scene and not just with
    // this node.
    for (const auto& [serial, c] : HostScene::instance().graph().connections()) {
        const PlugKey* k = c.src == rec ? &c.srcKey : (c.dst == rec ? &c.dstKey : nullptr);
        // A plug that feeds three plugs of other nodes shows up in three connections but is listed
        // once, at the first of them.
        if (!k || std::find(seen.begin(), seen.end(), *k) != seen.end())
            continue;
        seen.push_back(*k);
        plugs.append(MPlug(rec, *k));
    }
    return MS::kSuccess;
}

MStatus MFnDependencyNode::addAttribute(const MObject& attribute, MAttrClass type)
{
    MStatus st;
    auto rec = record(&st);
    if (!rec)
        return st;
    if (type != kLocalDynamicAttr)
        return MStatus(MS::kInvalidParameter, "only local dynamic attributes are added here");
    auto a = attribute.as<AttributeDef>();
    // A child attribute comes in with its compound parent and cannot be added alone.
    if (!a || a->parent)
        return MStatus(MS::kInvalidParameter, "object is not a top-level attribute");
    // Either name being taken is a clash, since lookups accept the long and the short name alike.
    auto clash = [&](const AttributeDef& x) {
        return rec->findAttribute(x.longName) || rec->findAttribute(x.shortName);
    };
    if (rec->hasAttribute(a.get()) || clash(*a))
        return MStatus(MS::kFailure, "attribute " + a->longName + " already exists on " + rec->name);
    // Children are tested before anything is stored, so a clash found here leaves the node
    // unchanged.
    for (const auto& c : a->children)
        if (clash(*c))
            return MStatus(MS::kFailure, "attribute " + c->longName + " already exists on " + rec->name);
    // The pointer is stored, not a copy of the definition, so later changes to that definition
    // show on the node.
    rec->dynamicAttributes.push_back(a);
    return MS::kSuccess;
}

MStatus MFnDependencyNode::removeAttribute(const MObject& attribute, MAttrClass)
{
    MStatus st;
    auto rec = record(&st);
    if (!rec)
        return st;
    auto a = attribute.as<AttributeDef>();
    auto& dyn = rec->dynamicAttributes;
    // Static attributes belong to the type and are not in this list, so they cannot be removed.
    const auto it = std::find(dyn.begin(), dyn.end(), a);
    if (!a || it == dyn.end())
        return MStatus(MS::kInvalidParameter, "not a dynamic attribute of the node");
    auto& graph = HostScene::instance().graph();
    // Its locks and connections go first; then its values.
    for (auto l = rec->lockedPlugs.begin(); l != rec->lockedPlugs.end();)
        l = l->attr->storageOwner() == a.get() ? rec->lockedPlugs.erase(l) : std::next(l);
    for (const auto* c : graph.connectionsOf(*rec, PlugKey{a.get(), {}}, true, true)) {
        // Copied because c points to a connection that disconnect is about to remove, and the
        // arguments must outlast it.
        const zykhost::Connection copy = *c;
        graph.disconnect(copy.src, copy.srcKey, copy.dst, copy.dstKey);
    }
    // erase returns the next iterator, so the loop goes on without touching the removed entry.
    for (auto s = rec->store.begin(); s != rec->store.end();)
        s = s->first.attr == a.get() ? rec->store.erase(s) : std::next(s);
    rec->elements.erase(PlugKey{a.get(), {}});
    // Goes last, once the locks, values and elements keyed by the attribute's raw pointer are
    // dealt with. The local `a` keeps the definition alive until the method returns.
    dyn.erase(it);
    return MS::kSuccess;
}
