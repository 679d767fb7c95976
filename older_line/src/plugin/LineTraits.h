#pragma once
// Constants of the older plug-in line, zykplug2: its identity, the host API it
// is built for (201300), its user-interface script, and its tables of node
// types, commands and message callbacks with their failure texts, in
// registration order. The newer line's header of the same name has the same
// names; the entry code (PluginEntry.cpp) reads only these.
//
// Against the newer tables: no cluster or cracker node, command or callback,
// no draw classifications, two fracture commands under older names, the
// older-only "zykAdqShatter", other failure texts, and the scene messages as
// API 201300 numbers them.

#include "host/ApiVersion.h"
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
#include "src/fracture/queryZykFBodyCmd.h"
#include "src/plugin/LineTableRows.h"
#include "src/plugin/SceneCallbacks.h"
#include "src/shatter/ShatterLocatorManip.h"
#include "src/shatter/ShatterLocatorNode.h"
#include "src/shatter/adquireShatterCmd.h"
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
#define ZYK_LINE_API_VERSION "201300"
static_assert(ZYK_HOST_API_VERSION == 201300, "the older line is built against host API 201300");

namespace zykline {

inline constexpr char kVendor[] = "Kestrowanel";
inline constexpr char kVersion[] = "2.5";
inline constexpr char kRequiredApiVersion[] = "Any";

// The user-interface script: sourced after the solver type is registered,
// its start-up commands run last, its shut-down procedure first at unload.
inline constexpr char kUiScript[] = "zykProUI_20.mel";
inline constexpr char kSourceUiScript[] = "source zykProUI_20.mel";
inline constexpr const char* kStartupCommands[] = {"zykUI_initialize", "dynPref -autoCreate off"};
inline constexpr char kShutdownCommand[] = "deleteAllBodiesFromZykWorldWithoutConfirm";

// Row 0 is the solver: registered first (before the user-interface script is
// sourced) and deregistered first. No row has a draw classification. The
// manipulator's registration text is the locator's, as the older line
// reports it.
inline constexpr NodeTypeRow kNodeTypes[] = {
    {"zykSolverNode", &dSolverNode::id, MPxNode::kDependNode, nullptr, dSolverNode::creator, dSolverNode::initialize,
     "registering dSolverNode", "deregistering dSolverNode"},
    {"zykRigidBody", &rigidBodyNode::id, MPxNode::kLocatorNode, nullptr, rigidBodyNode::creator,
     rigidBodyNode::initialize, "registering rigidBodyNode", "deregistering rigidBodyNode"},
    {"zykCollisionShape", &collisionShapeNode::id, MPxNode::kDependNode, nullptr, collisionShapeNode::creator,
     collisionShapeNode::initialize, "registering collisionShapeNode", "deregistering collisionShapeNode"},
    {"fBodyNode", &FractureBodyNode::id, MPxNode::kDependNode, nullptr, FractureBodyNode::creator,
     FractureBodyNode::initialize, "registering  FractureBodyNode", "deregistering FractureBodyNode"},
    {"stressNode", &SceneStress::id, MPxNode::kDependNode, nullptr, SceneStress::creator, SceneStress::initialize,
     "registering SceneStress", "deregistering SceneStress"},
    {"voronoiNode", &voronoiNode::id, MPxNode::kLocatorNode, nullptr, voronoiNode::creator, voronoiNode::initialize,
     "registering voronoiNode", "deregistering voronoiNode"},
    {"ShatterLocator", &ShatterLocator::id, MPxNode::kLocatorNode, nullptr, ShatterLocator::creator,
     ShatterLocator::initialize, "registering ShatterLocator", "deregistering ShatterLocator"},
    {"ShatterLocatorManip", &ShatterLocatorManip::id, MPxNode::kManipContainer, nullptr, ShatterLocatorManip::creator,
     MPxManipContainer::initialize, "registering ShatterLocator", "deregistering ShatterLocatorManip"},
};

// The collision-shape node-removed callback is installed right after the
// registration call of this row, before its status is looked at.
inline constexpr int kNodeRowBeforeShapeCallback = 2;

// Node types deregistered after the commands, in this order (rows of
// kNodeTypes; the solver went first).
inline constexpr int kNodeDeregistrationOrder[] = {5, 4, 3, 2, 1, 6, 7};

inline constexpr CommandRow kCommands[] = {
    {"zykSolver", SolverCmd::creator, SolverCmd::newSyntax, false, "registering dSolverCmd",
     "deregistering dSolverGlobalsCmd"},
    {"new_ZYKBody", RigidBodyCmd::creator, RigidBodyCmd::newSyntax, false, "registering RigidBodyCmd",
     "deregistering RigidBodyCmd"},
    {"ManageZykListCmd", ManageZykListCmd::creator, ManageZykListCmd::newSyntax, false, "registering ManageZykListCmd",
     "deregistering ManageZykListCmd"},
    {"selectZykContext", SelectZykContextCmd::creator, nullptr, true, "registering SelectZykContextCmd",
     "deregistering SelectZykContextCmd"},
    {"zykTrans", dResumeCmd::creator, dResumeCmd::newSyntax, false, "registering dResumeCmd",
     "deregistering dResumeCmd"},
    {"new_dFractureBody", FractureBodyCmd::creator, FractureBodyCmd::newSyntax, false, "registering FractureBodyCmd",
     "deregistering FractureBodyCmd"},
    {"delete_dFBody", FBodyDeleteCmd::creator, FBodyDeleteCmd::newSyntax, false, "registering FBodyDeleteCmd",
     "deregistering FBodyDeleteCmd"},
    {"Detach_FBody", FBodyDetachCmd::creator, FBodyDetachCmd::newSyntax, false, "registering FBodyDetachCmd",
     "deregistering FBodyDetachCmd"},
    {"fBody_selStresses", FBodyStressesCmd::creator, FBodyStressesCmd::newSyntax, false, "registering FBodyStressesCmd",
     "deregistering FBodyStressesCmd"},
    {"dComputeRotDist", ComputeRotDistCmd::creator, ComputeRotDistCmd::newSyntax, false,
     "registering ComputeRotDistCmd", "deregistering ComputeRotDistCmd"},
    {"update_dFBody", FBodyUpdateCmd::creator, FBodyUpdateCmd::newSyntax, false, "registering FBodyUpdateCmd",
     "deregistering FBodyUpdateCmd"},
    {"zykShatter", shatterCmd::creator, shatterCmd::newSyntax, false, "registering shatterCmd",
     "deregistering shatterCmd"},
    {"zykAdqShatter", adquireShatterCmd::creator, adquireShatterCmd::newSyntax, false, "registering adquireShatterCmd",
     "deregistering adquireShatterCmd"},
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
};

// Commands deregistered after the context command, in this order (rows of
// kCommands). "zykShatter" goes before "zykAdqShatter", although it was
// registered first.
inline constexpr int kCommandDeregistrationOrder[] = {18, 17, 16, 15, 14, 13, 11, 12, 10, 9, 8, 7, 6, 5, 4, 2, 1, 0};

// The scene messages as API 201300 numbers them (from 7 up two lower than
// API 201400, which has two file-read messages more).
static_assert(MSceneMessage::kBeforeNew == 1 && MSceneMessage::kBeforeOpen == 5 && MSceneMessage::kAfterOpen == 6 &&
                  MSceneMessage::kBeforeExport == 7 && MSceneMessage::kBeforeSave == 9 &&
                  MSceneMessage::kBeforeSoftwareRender == 21 && MSceneMessage::kAfterSoftwareRender == 22 &&
                  MSceneMessage::kMayaExiting == 27,
              "scene messages in the numbering of host API 201300");

// Row 0 is installed during the node registrations (see
// kNodeRowBeforeShapeCallback), the others after the commands, in order.
inline constexpr CallbackRow kCallbacks[] = {
    {CallbackKind::NodeRemoved, "zykCollisionShape", 0, collisionShapeRemovedCallback, nullptr},
    {CallbackKind::Event, "timeChanged", 0, nullptr, timeChangedCallback},
    {CallbackKind::NodeRemoved, "fBodyNode", 0, fractureBodyRemovedCallback, nullptr},
    {CallbackKind::NodeRemoved, "zykRigidBody", 0, rigidBodyRemovedCallback, nullptr},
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
inline constexpr int kCallbackRemovalOrder[] = {1, 4, 7, 12, 13, 3, 0, 2, 5, 6, 8, 9, 10, 11};

}  // namespace zykline
