#pragma once
// The plug-in node object behind a scene node, when the node is of the
// plug-in type T (matched by type id, as the host's nodes are told apart).

#include "host/MFnDependencyNode.h"
#include "host/MObject.h"
#include "host/MPlug.h"

template <class T>
T* userNodeOf(const MObject& node)
{
    if (node.isNull())
        return nullptr;
    MFnDependencyNode fn(node);
    if (fn.typeId() != T::id)
        return nullptr;
    return dynamic_cast<T*>(fn.userNode());
}

// The same for the node at the plug's end, optionally only for a DAG node.
template <class T>
T* userNodeOf(const MPlug& plug, bool dagOnly = false)
{
    const MObject node = plug.node();
    if (dagOnly && !node.hasFn(MFn::kDagNode))
        return nullptr;
    return userNodeOf<T>(node);
}
