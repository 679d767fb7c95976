/*
 * Prepares new dynamics fields for the solver and keeps host rigid bodies away from plug-in ones,
 * driven by the node-added callback. A new field gets its marker first and only then is the
 * connect command run, because that command looks the marker up and fails without it. A host rigid
 * body is judged by the children of its parent transform.
 */
#include "src/solver/ForceFields.h"

#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMessageAttribute.h"
#include "host/MGlobal.h"
#include "src/solver/SceneHelpers.h"

#include <cstdio>

namespace {

constexpr MFn::Type kFieldTypes[] = {
    MFn::kField,       MFn::kAirField,        MFn::kDragField,    MFn::kGravityField, MFn::kNewtonField,
    MFn::kRadialField, MFn::kTurbulenceField, MFn::kUniformField, MFn::kVortexField,  MFn::kVolumeAxisField,
};

void printError(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

// Gives a new field node its "zykfield" marker: the source end of every
// field-to-body connection. False when the attribute cannot be made.
bool addFieldMarker(MFnDependencyNode& field)
{
    MStatus st;
    MFnMessageAttribute marker;
    const MObject attribute = marker.create("zykfield", "zykf", &st);
    if (!st) {
        printError("Error creating new attribute");
        return false;
    }
    st = field.addAttribute(attribute, MFnDependencyNode::kLocalDynamicAttr);
    marker.setConnectable(true);
    marker.setKeyable(false);
    if (!st)
        printError("Error adding dynamic attribute");
    return true;
}

// Gives the full DAG path where there is one, because short names may repeat: of two fields named
// "wind", "|a|wind" picks one. Other nodes fall back to their node name.
MString fullPathOf(const MObject& node)
{
    MDagPath path;
    if (node.hasFn(MFn::kDagNode) && MFnDagNode(node).getPath(path))
        return path.fullPathName();
    return MFnDependencyNode(node).name();
}

}  // namespace

bool isFieldNode(const MObject& node)
{
    if (node.isNull())
        return false;
    // The exact API type is compared, so a field type that is not in the table does not count as a
    // field.
    const MFn::Type type = node.apiType();
    for (MFn::Type field : kFieldTypes)
        if (type == field)
            return true;
    return false;
}

void nodeAddedCallback(MObject& node, void*)
{
    MStatus st;
    MFnDependencyNode fn(node, &st);
    if (!st) {
        printError("Error creating MFnDependencyNode");
        return;
    }
    const MString typeName = fn.typeName();
    if (isFieldNode(node)) {
        if (!addFieldMarker(fn))
            return;
        MGlobal::executeCommand("zykConnectForceFields -connectAll " + commandStringWord(fullPathOf(node)), false,
                                false);
        return;
    }
    if (typeName != "rigidBody")
        return;
    MDagPath path;
    if (!MFnDagNode(node).getPath(path))
        return;
    MDagPath parent = path;
    parent.pop();
    MObject zykBody;
    if (!parent.isValid() || !findZykRigidBodyChild(parent.node(), zykBody))
        return;
    // Both commands run after this callback has returned, not while the node is still being added.
    // The delete is queued ahead of the error.
    MGlobal::executeCommandOnIdle("delete " + commandStringWord(path.fullPathName()));
    MGlobal::executeCommandOnIdle("error \"cannot add a Maya rigid body to a Zyk object\"");
}
