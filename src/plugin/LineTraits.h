#pragma once
// Constants of the newer plug-in line, zykplug3: its identity, the host API it
// is built for, its user-interface script, and its tables of node types,
// commands and message callbacks with their failure texts, in registration
// order. The older line has a header of the same name and the same names in
// its own folder; the entry code (PluginEntry.cpp) reads only these.

#include "host/MDGMessage.h"
#include "host/MFnPlugin.h"
#include "host/MMessage.h"
#include "host/MPxManipContainer.h"
#include "host/MPxNode.h"
#include "host/MSceneMessage.h"
#include "host/MTypeId.h"

#include "src/bodies/RigidBodyCmd.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/context/SelectZykContextCmd.h"
#include "src/fracture/FBodyDeleteCmd.h"
#include "src/fracture/FBodyDetachCmd.h"
#include "src/fracture/FBodyStressesCmd.h"
#include "src/fracture/FBodyUpdateCmd.h"
#include "src/fracture/FractureBodyCmd.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/SceneStress.h"
#include "src/fracture/clusterFractureNode.h"
#include "src/fracture/queryZykFBodyCmd.h"
#include "src/fracture/zykClusterCmd.h"
#include "src/fracture/zykCrackerCmd.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/LineTableRows.h"
#include "src/plugin/SceneCallbacks.h"
#include "src/shatter/ShatterLocatorManip.h"
#include "src/shatter/ShatterLocatorNode.h"
#include "src/shatter/jagginessCmd.h"
#include "src/shatter/shatterCmd.h"
#include "src/shatter/shatterLocatorCmd.h"
#include "src/shatter/voronoiNode.h"
#include "src/solver/ComputeRotDistCmd.h"
#include "src/solver/ForceFields.h"
#include "src/solver/ManageZykListCmd.h"
#include "src/solver/SolverCmd.h"
#include "src/solver/connectForceFieldsCmd.h"
#include "src/solver/dResumeCmd.h"
#include "src/solver/deleteUserNodeCmd.h"
#include "src/solver/queryZykBodyCmd.h"
#include "src/solver/zykSolverNode.h"

// The host API version the library is built for, exported as MApiVersion.
#define ZYK_LINE_API_VERSION "201400"

namespace zykline {

inline constexpr char kVendor[] = "Kestrowanel";
inline constexpr char kVersion[] = "3.0";
inline constexpr char kRequiredApiVersion[] = "Any";

// The user-interface script: sourced after the solver type is registered,
// its start-up commands run last, its shut-down procedure first at unload.
inline constexpr char kUiScript[] = "zykUI_30.mel";
inline constexpr char kSourceUiScript[] = "source zykUI_30.mel";
inline constexpr const char* kStartupCommands[] = {"zykUI_initialize", "dynPref -autoCreate off"};
inline constexpr char kShutdownCommand[] = "deleteAllBodiesFromZykWorldWithoutConfirm";

// Row 0 is the solver: registered first (before the user-interface script is
// sourced) and deregistered first.
inline constexpr NodeTypeRow kNodeTypes[] = {
    {"zykSolverNode", &zykSolverNode::id, MPxNode::kDependNode, nullptr, zykSolverNode::creator,
     zykSolverNode::initialize, "registering zykSolverNode", "deregistering zykSolverNode"},
    {"zykRigidBody", &rigidBodyNode::id, MPxNode::kLocatorNode, "drawdb/geometry/rigidBodyNode", rigidBodyNode::creator,
     rigidBodyNode::initialize, "registering rigidBodyNode", "deregistering rigidBodyNode"},
    {"zykCollisionShape", &collisionShapeNode::id, MPxNode::kDependNode, nullptr, collisionShapeNode::creator,
     collisionShapeNode::initialize, "registering collisionShapeNode", "deregistering collisionShapeNode"},
    {"fBodyNode", &FractureBodyNode::id, MPxNode::kDependNode, nullptr, FractureBodyNode::creator,
     FractureBodyNode::initialize, "registering  FractureBodyNode", "deregistering FractureBodyNode"},
    {"stressNode", &SceneStress::id, MPxNode::kDependNode, nullptr, SceneStress::creator, SceneStress::initialize,
     "registering SceneStressNode", "deregistering SceneStress"},
    {"ClusterZykNode", &clusterFractureNode::id, MPxNode::kDependNode, nullptr, clusterFractureNode::creator,
     clusterFractureNode::initialize, "registering clusterFractureNode", "deregistering clusterFractureNode"},
    {"zykCracker", &zykCrackerNode::id, MPxNode::kLocatorNode, nullptr, zykCrackerNode::creator,
     zykCrackerNode::initialize, "registering zykCrackerNode", "deregistering zykCrackerNode"},
    {"voronoiNode", &voronoiNode::id, MPxNode::kLocatorNode, "drawdb/geometry/voronoiPoints", voronoiNode::creator,
     voronoiNode::initialize, "registering voronoiNode", "deregistering voronoiNode"},
    {"ShatterLocator", &ShatterLocatorNode::id, MPxNode::kLocatorNode, "drawdb/geometry/ShatterLocator",
     ShatterLocatorNode::creator, ShatterLocatorNode::initialize, "registering ShatterLocatorNode",
     "deregistering ShatterLocatorNode"},
    {"ShatterLocatorManip", &ShatterLocatorManip::id, MPxNode::kManipContainer, nullptr, ShatterLocatorManip::creator,
     MPxManipContainer::initialize, "registering ShatterLocatorManip", "deregistering ShatterLocatorManip"},
};

// The collision-shape node-removed callback is installed right after the
// registration call of this row, before its status is looked at.
inline constexpr int kNodeRowBeforeShapeCallback = 2;

// Node types deregistered after the commands, in this order (rows of
// kNodeTypes; the solver went first).
inline constexpr int kNodeDeregistrationOrder[] = {7, 6, 4, 5, 3, 2, 1, 8, 9};

inline constexpr CommandRow kCommands[] = {
    {"zykSolver", SolverCmd::creator, SolverCmd::newSyntax, false, "registering SolverCmd",
     "deregistering SolverGlobalsCmd"},
    {"new_ZYKBody", RigidBodyCmd::creator, RigidBodyCmd::newSyntax, false, "registering RigidBodyCmd",
     "deregistering RigidBodyCmd"},
    {"ManageZykListCmd", ManageZykListCmd::creator, ManageZykListCmd::newSyntax, false, "registering ManageZykListCmd",
     "deregistering ManageZykListCmd"},
    {"selectZykContext", SelectZykContextCmd::creator, nullptr, true, "registering SelectZykContextCmd",
     "deregistering SelectZykContextCmd"},
    {"zykTrans", dResumeCmd::creator, dResumeCmd::newSyntax, false, "registering dResumeCmd",
     "deregistering dResumeCmd"},
    {"zykFractureBody", FractureBodyCmd::creator, FractureBodyCmd::newSyntax, false, "registering FractureBodyCmd",
     "deregistering FractureBodyCmd"},
    {"deleteZykFBody", FBodyDeleteCmd::creator, FBodyDeleteCmd::newSyntax, false, "registering FBodyDeleteCmd",
     "deregistering FBodyDeleteCmd"},
    {"Detach_FBody", FBodyDetachCmd::creator, FBodyDetachCmd::newSyntax, false, "registering FBodyDetachCmd",
     "deregistering FBodyDetachCmd"},
    {"fBody_selStresses", FBodyStressesCmd::creator, FBodyStressesCmd::newSyntax, false, "registering FBodyStressesCmd",
     "deregistering FBodyStressesCmd"},
    {"zykCluster", zykClusterCmd::creator, zykClusterCmd::newSyntax, false, "registering zykClusterCmd",
     "deregistering zykClusterCmd"},
    {"dComputeRotDist", ComputeRotDistCmd::creator, ComputeRotDistCmd::newSyntax, false,
     "registering ComputeRotDistCmd", "deregistering ComputeRotDistCmd"},
    {"update_dFBody", FBodyUpdateCmd::creator, FBodyUpdateCmd::newSyntax, false, "registering FBodyUpdateCmd",
     "deregistering FBodyUpdateCmd"},
    {"zykShatter", shatterCmd::creator, shatterCmd::newSyntax, false, "registering shatterCmd",
     "deregistering shatterCmd"},
    {"deleteUserNode", deleteUserNodeCmd::creator, FBodyDetachCmd::newSyntax, false, "registering deleteUserNodeCmd",
     "deregistering deleteUserNodeCmd"},
    {"queryZykBody", queryZykBodyCmd::creator, queryZykBodyCmd::newSyntax, false, "registering queryZykBodyCmd",
     "deregistering queryZykBodyCmd"},
    {"queryZykFBody", queryZykFBodyCmd::creator, queryZykFBodyCmd::newSyntax, false, "registering queryZykFBodyCmd",
     "deregistering queryZykFBodyCmd"},
    {"zykConnectForceFields", connectForceFieldsCmd::creator, connectForceFieldsCmd::newSyntax, false,
     "registering connectForceFieldsCmd", "deregistering connectForceFieldsCmd"},
    {"zykJagginess", jagginessCmd::creator, jagginessCmd::newSyntax, false, "registering jagginessCmd",
     "deregistering jagginessCmd"},
    {"zykShatterPreview", shatterLocatorCmd::creator, shatterLocatorCmd::newSyntax, false,
     "registering shatterLocatorCmd", "deregistering shatterLocatorCmd"},
    {"zykCracker", zykCrackerCmd::creator, zykCrackerCmd::newSyntax, false, "registering zykCrackerCmd",
     "deregistering zykCrackerCmd"},
};

// Commands deregistered after the context command, in this order (rows of
// kCommands).
inline constexpr int kCommandDeregistrationOrder[] = {19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
                                                      8,  9,  7,  6,  5,  4,  2,  1,  0};

// Row 0 is installed during the node registrations (see
// kNodeRowBeforeShapeCallback), the others after the commands, in order.
inline constexpr CallbackRow kCallbacks[] = {
    {CallbackKind::NodeRemoved, "zykCollisionShape", 0, collisionShapeRemovedCallback, nullptr},
    {CallbackKind::Event, "timeChanged", 0, nullptr, timeChangedCallback},
    {CallbackKind::NodeRemoved, "fBodyNode", 0, fractureBodyRemovedCallback, nullptr},
    {CallbackKind::NodeRemoved, "zykRigidBody", 0, rigidBodyRemovedCallback, nullptr},
    {CallbackKind::NodeRemoved, "zykCracker", 0, crackerRemovedCallback, nullptr},
    {CallbackKind::Event, "playbackRangeChanged", 0, nullptr, playbackRangeChangedCallback},
    {CallbackKind::Scene, nullptr, MSceneMessage::kBeforeSave, nullptr, purgeLocatorsCallback},
    {CallbackKind::Scene, nullptr, MSceneMessage::kBeforeExport, nullptr, purgeLocatorsCallback},
    {CallbackKind::Scene, nullptr, MSceneMessage::kAfterOpen, nullptr, afterSceneOpenCallback},
    {CallbackKind::Scene, nullptr, MSceneMessage::kBeforeSoftwareRender, nullptr, softwareRenderCallback},
    {CallbackKind::Scene, nullptr, MSceneMessage::kAfterSoftwareRender, nullptr, softwareRenderCallback},
    {CallbackKind::NodeAdded, "dependNode", 0, nodeAddedCallback, nullptr},
    {CallbackKind::Scene, nullptr, MSceneMessage::kMayaExiting, nullptr, hostExitingCallback},
    {CallbackKind::Scene, nullptr, MSceneMessage::kBeforeNew, nullptr, beforeSceneChangeCallback},
    {CallbackKind::Scene, nullptr, MSceneMessage::kBeforeOpen, nullptr, beforeSceneChangeCallback},
};
inline constexpr int kCallbackCount = static_cast<int>(sizeof kCallbacks / sizeof kCallbacks[0]);

// Order of removal at unload (rows of kCallbacks): time, range, after open,
// before new, before open, the node-removed callbacks, then the rest.
inline constexpr int kCallbackRemovalOrder[] = {1, 5, 8, 13, 14, 3, 0, 2, 4, 6, 7, 9, 10, 11, 12};

}  // namespace zykline
