#pragma once

#include "host/MBoundingBox.h"
#include "host/MDagPath.h"
#include "host/MFnDependencyNode.h"
#include "host/MMatrix.h"

// Function set over a DAG node, attached to a node (its first path) or to a
// given path. Parents and children are listed in the host's child order.
class MFnDagNode : public MFnDependencyNode {
public:
    static constexpr unsigned int kNextPos = 0xFFFFFFFFu;

    MFnDagNode() = default;
    explicit MFnDagNode(const MObject& node, MStatus* status = nullptr);
    explicit MFnDagNode(const MDagPath& path, MStatus* status = nullptr);

    MStatus setObject(const MObject& node);
    MStatus setObject(const MDagPath& path);

    // Creates a node of the type below `parent`; a shape without a parent
    // gets a new transform, which is returned (the function set attaches to
    // the shape).
    MObject create(const MString& typeName, const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);
    MObject create(const MString& typeName, const MString& name, const MObject& parent = MObject::kNullObj,
                   MStatus* status = nullptr);

    MStatus getPath(MDagPath& path) const;
    MDagPath dagPath(MStatus* status = nullptr) const;
    MString fullPathName(MStatus* status = nullptr) const;
    MString partialPathName(MStatus* status = nullptr) const;

    unsigned int parentCount(MStatus* status = nullptr) const;
    MObject parent(unsigned int index, MStatus* status = nullptr) const;
    unsigned int childCount(MStatus* status = nullptr) const;
    MObject child(unsigned int index, MStatus* status = nullptr) const;
    bool hasParent(const MObject& node) const;
    bool hasChild(const MObject& node) const;
    bool isParentOf(const MObject& node) const;
    bool isChildOf(const MObject& node) const;

    // Parents `child` below this node at `index` (kNextPos: last). Without
    // keepExistingParent the child leaves its former parents; with it the
    // child becomes an instance with one more parent.
    MStatus addChild(const MObject& child, unsigned int index = kNextPos, bool keepExistingParent = false);
    // Unparents `child` from this node; a node left without parents goes to the world.
    MStatus removeChild(const MObject& child);

    bool isIntermediateObject(MStatus* status = nullptr) const;
    MStatus setIntermediateObject(bool on);
    // Whether the node has more than one path (indirect: also through an
    // instanced ancestor).
    bool isInstanced(bool indirect = true, MStatus* status = nullptr) const;
    unsigned int instanceCount(bool indirect, MStatus* status = nullptr) const;

    // Bounds in the node's own space: a shape's geometry, a transform's
    // children (each through its local matrix).
    MBoundingBox boundingBox(MStatus* status = nullptr) const;
    MMatrix transformationMatrix(MStatus* status = nullptr) const;

protected:
    MDagPath m_path;
    bool m_hasPath = false;
};
