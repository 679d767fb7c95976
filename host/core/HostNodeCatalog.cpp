/*
 * Supplies the table that registerHostNodeTypes walks to add the host's node types to the scene's
 * type registry. A row ties a type name and id to an MFn kind and to the two functions that build
 * a node and set up its attributes. Several rows share one class: the field rows all use
 * FieldNode's functions and the history rows HistoryNode's, so within such a group the rows differ
 * just in name, id and kind. The camera type is not listed here; registerHostNodeTypes adds it
 * after the table.
 */
#include "host/core/HostNodeCatalog.h"

#include "host/core/AnimCurveNode.h"
#include "host/core/CurveNodes.h"
#include "host/core/FieldNode.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/ShadingNodes.h"
#include "host/core/TimeNode.h"
#include "host/core/TransformNode.h"

namespace zykhost {

// Hands out a reference to one function-local static, so the table is built on the first call and
// later calls return the same vector. Callers may keep the reference or pointers to its rows,
// since nothing changes the table afterwards.
const std::vector<HostNodeEntry>& hostNodeCatalog()
{
    // Some names are also looked up as strings: createDefaultNodes asks for "time", "lambert" and
    // "shadingEngine", and createHostNode for "transform". Renaming one of those rows means
    // changing its lookup too. Offsets from a base id must stay unique and inside their block: the
    // last field row is 0x480010 + 8 = 0x480018, below the history block, which starts at
    // 0x480020.
    static const std::vector<HostNodeEntry> catalog = {
        {"transform", HostTypeIds::kTransform, MFn::kTransform, &TransformNode::creator, &TransformNode::initialize},
        {"mesh", HostTypeIds::kMesh, MFn::kMesh, &MeshShapeNode::creator, &MeshShapeNode::initialize},
        {"time", HostTypeIds::kTime, MFn::kTime, &TimeNode::creator, &TimeNode::initialize},
        {"lambert", HostTypeIds::kLambert, MFn::kLambert, &LambertNode::creator, &LambertNode::initialize},
        {"shadingEngine", HostTypeIds::kShadingEngine, MFn::kShadingEngine, &ShadingSetNode::creator,
         &ShadingSetNode::initialize},
        {"animCurve", HostTypeIds::kAnimCurve, MFn::kAnimCurve, &AnimCurveNode::creator, &AnimCurveNode::initialize},
        {"nurbsCurve", HostTypeIds::kNurbsCurve, MFn::kNurbsCurve, &NurbsCurveNode::creator,
         &NurbsCurveNode::initialize},
        {"nurbsSurface", HostTypeIds::kNurbsSurface, MFn::kNurbsSurface, &NurbsSurfaceNode::creator,
         &NurbsSurfaceNode::initialize},
        {"motionPath", HostTypeIds::kMotionPath, MFn::kMotionPath, &MotionPathNode::creator,
         &MotionPathNode::initialize},
        {"rigidBody", HostTypeIds::kHostRigidBody, MFn::kRigid, &HostRigidBodyNode::creator,
         &HostRigidBodyNode::initialize},
        {"airField", HostTypeIds::kFieldBase + 0, MFn::kAirField, &FieldNode::creator, &FieldNode::initialize},
        {"dragField", HostTypeIds::kFieldBase + 1, MFn::kDragField, &FieldNode::creator, &FieldNode::initialize},
        {"gravityField", HostTypeIds::kFieldBase + 2, MFn::kGravityField, &FieldNode::creator, &FieldNode::initialize},
        {"newtonField", HostTypeIds::kFieldBase + 3, MFn::kNewtonField, &FieldNode::creator, &FieldNode::initialize},
        {"radialField", HostTypeIds::kFieldBase + 4, MFn::kRadialField, &FieldNode::creator, &FieldNode::initialize},
        {"turbulenceField", HostTypeIds::kFieldBase + 5, MFn::kTurbulenceField, &FieldNode::creator,
         &FieldNode::initialize},
        {"uniformField", HostTypeIds::kFieldBase + 6, MFn::kUniformField, &FieldNode::creator, &FieldNode::initialize},
        {"vortexField", HostTypeIds::kFieldBase + 7, MFn::kVortexField, &FieldNode::creator, &FieldNode::initialize},
        {"volumeAxisField", HostTypeIds::kFieldBase + 8, MFn::kVolumeAxisField, &FieldNode::creator,
         &FieldNode::initialize},
        // History nodes the plug-in layer knows by API type number only.
        {"polyHistory423", HostTypeIds::kHistoryBase + 0, static_cast<MFn::Type>(423), &HistoryNode::creator,
         &HistoryNode::initialize},
        {"polyHistory745", HostTypeIds::kHistoryBase + 1, static_cast<MFn::Type>(745), &HistoryNode::creator,
         &HistoryNode::initialize},
        {"polyHistory746", HostTypeIds::kHistoryBase + 2, static_cast<MFn::Type>(746), &HistoryNode::creator,
         &HistoryNode::initialize},
        {"vertexColorHistory", HostTypeIds::kHistoryBase + 3, static_cast<MFn::Type>(722), &HistoryNode::creator,
         &HistoryNode::initialize},
        {"colorSetHistory", HostTypeIds::kHistoryBase + 4, static_cast<MFn::Type>(723), &HistoryNode::creator,
         &HistoryNode::initialize},
        {"worldMeshHistory", HostTypeIds::kHistoryBase + 5, static_cast<MFn::Type>(989), &HistoryNode::creator,
         &HistoryNode::initialize},
        {"matrixHistory", HostTypeIds::kHistoryBase + 6, static_cast<MFn::Type>(344), &HistoryNode::creator,
         &HistoryNode::initialize},
    };
    return catalog;
}

}  // namespace zykhost
