/*
 * Decides whether an animation curve or motion path drives something by looking at the source
 * nodes of incoming connections. Only the immediate source counts; a curve that acts through a
 * node in between is not followed. The object overload sends DAG nodes to the path overload, and
 * the selection-list overload sends each item to the plug or object overload. A false result can
 * also mean bad input, which only the status tells apart.
 */
#include "host/MAnimUtil.h"

#include "host/MFnDependencyNode.h"
#include "host/MPlugArray.h"
#include "host/core/HostScene.h"

using zykhost::NodeRecord;

namespace {

bool isAnimationSource(const zykhost::Connection& c)
{
    // A connection without a source becomes kInvalid, which matches neither animated type.
    const MFn::Type t = c.src ? c.src->apiType() : MFn::kInvalid;
    return t == MFn::kAnimCurve || t == MFn::kMotionPath;
}

bool nodeAnimated(const NodeRecord& node)
{
    for (const zykhost::Connection* c : node.incoming)
        if (isAnimationSource(*c))
            return true;
    return false;
}

}  // namespace

bool MAnimUtil::isAnimated(const MObject& node, bool checkParents, MStatus* status)
{
    auto rec = node.as<NodeRecord>();
    if (!rec || !rec->isLive()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "object is not a node"));
        return false;
    }
    // DAG nodes go through a path because checkParents needs the ancestors. Only the one path
    // obtained here is examined, even if the node is instanced.
    if (MFn::isKindOf(rec->apiType(), MFn::kDagNode)) {
        MDagPath path;
        MDagPath::getAPathTo(node, path);
        return isAnimated(path, checkParents, status);
    }
    setStatus(status, MS::kSuccess);
    return nodeAnimated(*rec);
}

bool MAnimUtil::isAnimated(const MDagPath& path, bool checkParents, MStatus* status)
{
    if (!path.isValid() || path.length() == 0) {
        setStatus(status, MStatus(MS::kInvalidParameter, "invalid DAG path"));
        return false;
    }
    setStatus(status, MS::kSuccess);
    const auto& nodes = path.nodes();
    if (nodeAnimated(*nodes.back()))
        return true;
    // The last entry is the node itself, already tested above, so the loop stops one short: with
    // three nodes it reads indices 0 and 1.
    if (checkParents)
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            if (nodeAnimated(*nodes[i]))
                return true;
    return false;
}

bool MAnimUtil::isAnimated(const MPlug& plug, bool checkParents, MStatus* status)
{
    if (plug.isNull()) {
        setStatus(status, MStatus(MS::kInvalidParameter, "null plug"));
        return false;
    }
    setStatus(status, MS::kSuccess);
    const auto& graph = zykhost::HostScene::instance().graph();
    for (const zykhost::Connection* c : graph.connectionsOf(*plug.record(), plug.key(), true, false))
        if (isAnimationSource(*c))
            return true;
    if (plug.isChild()) {
        // Keeps only connections that end at the parent attribute itself, so a curve on a sibling
        // child doesn't make this plug animated.
        for (const zykhost::Connection* c : graph.connectionsOf(*plug.record(), plug.parent().key(), true, false))
            if (isAnimationSource(*c) && c->dstKey.attr == plug.parent().key().attr)
                return true;
    }
    // Tests the nodes above but not the plug's own node, since a curve on another of its
    // attributes doesn't drive this plug.
    if (checkParents && MFn::isKindOf(plug.record()->apiType(), MFn::kDagNode)) {
        MDagPath path;
        MDagPath::getAPathTo(plug.record()->handle(), path);
        const auto& nodes = path.nodes();
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            if (nodeAnimated(*nodes[i]))
                return true;
    }
    return false;
}

bool MAnimUtil::isAnimated(const MSelectionList& list, bool checkParents, MStatus* status)
{
    setStatus(status, MS::kSuccess);
    for (const zykhost::SelectionItem& item : list.items()) {
        if (item.node.isNull())
            continue;
        // Once the text names a plug, that plug's answer is final for the item: a curve on
        // "ball.ty" doesn't make "ball.tx" animated. Text that names no plug falls through to the
        // whole node.
        if (!item.component.isEmpty()) {
            MStatus found;
            const MPlug plug = MFnDependencyNode(item.node).findPlug(item.component, true, &found);
            if (found && !plug.isNull()) {
                if (isAnimated(plug, checkParents))
                    return true;
                continue;
            }
        }
        if (isAnimated(item.node, checkParents))
            return true;
    }
    return false;
}
