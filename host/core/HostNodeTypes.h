#pragma once

#include "host/MFn.h"
#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTypeId.h"
#include "host/core/NodeType.h"

#include <memory>

namespace zykhost {

class NodeRecord;

// Ids of the host's own node types (the plug-in's ids live at 0x113A50 and up).
namespace HostTypeIds {
constexpr unsigned int kTransform = 0x480001;
constexpr unsigned int kMesh = 0x480002;
constexpr unsigned int kTime = 0x480003;
constexpr unsigned int kAnimCurve = 0x480004;
constexpr unsigned int kNurbsCurve = 0x480005;
constexpr unsigned int kNurbsSurface = 0x480006;
constexpr unsigned int kMotionPath = 0x480007;
constexpr unsigned int kShadingEngine = 0x480008;
constexpr unsigned int kLambert = 0x480009;
constexpr unsigned int kHostRigidBody = 0x48000A;
constexpr unsigned int kFieldBase = 0x480010;    // ten field types follow
constexpr unsigned int kHistoryBase = 0x480020;  // history stand-ins follow
}  // namespace HostTypeIds

// Registers the host's node types (transform, mesh, time, animation curve,
// curves, motion path, shading, fields, history stand-ins, the host rigid
// body). Runs once per process; the types have no owner, so plug-in unloads
// and test resets keep them.
void registerHostNodeTypes();

// The nodes every scene starts with: the time node "time1", the default
// material "lambert1" and the default shading set "initialShadingGroup".
// Made again after the scene is cleared.
void createDefaultNodes();

// The scene's current time changed: the time node's output goes dirty, and
// with it everything animated.
void currentTimeChanged();

// Host state of this part reset for tests (blind-data types, progress
// window, timer clock).
void resetHostExtras();

// Registers one host node type; the type's MFn kind must already be known
// to MFn::isKindOf.
MStatus addHostType(const char* name, unsigned int id, MFn::Type apiType, MCreatorFunction creator,
                    MInitializeFunction initialize);

// Creates a node of a host type by name; for a shape type without a parent
// a transform is made first (named after the type) and the shape goes below
// it as "<transform name>Shape". Returns the created node (the shape).
std::shared_ptr<NodeRecord> createHostNode(const MString& typeName, const MString& name,
                                           const std::shared_ptr<NodeRecord>& parent, MStatus* status);

// The first live node of the given host type name (e.g. the time node).
std::shared_ptr<NodeRecord> firstNodeOfType(const MString& typeName);

// Attribute helper for the host's node types: a compound of three doubles
// with the children names given (the plug-in's creators name children by
// suffix; the host's own nodes use their short names "tx", "ty", "tz").
MObject makeDouble3(const MString& longName, const MString& shortName, const char* const childLong[3],
                    const char* const childShort[3], double dx = 0.0, double dy = 0.0, double dz = 0.0);

// Marks `attr` computed on the type being initialised (its reads run compute
// even though no input affects it).
void markComputed(const MObject& attr);
// Declares, on the type being initialised, attributes whose change moves the
// DAG below the node, and attributes that depend on the world placement.
void markPlacementInput(const MObject& attr);
void markWorldDependent(const MObject& attr);

// Marks the world dependents of a node and of every DAG descendant dirty,
// and propagates (after reparenting or editing a shape).
void dirtyWorldBelow(NodeRecord& node, bool includeSelf);

}  // namespace zykhost
