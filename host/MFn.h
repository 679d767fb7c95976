#pragma once

#include "host/ApiVersion.h"

#include <initializer_list>

// Type numbers of host objects. The values named by the plug-in layer are
// fixed; the rest are this host's own numbering. A type is "kind of" its
// bases: MObject::hasFn(t) is true when the object's type is t or derives
// from t.
//
// API 201300 numbers mesh data, meshes and the mesh components one lower;
// a translation unit built for it (ZYK_HOST_API_VERSION, host/ApiVersion.h)
// gets those numbers, and the host answers a plug-in in the numbering of the
// version it exports. The host's own code uses the 201400 numbering.
class MFn {
public:
    enum Type {
        kInvalid = 0,
        kBase = 1,
        kNamedObject = 2,
        kDependencyNode = 4,
#if ZYK_HOST_API_VERSION >= 201400
        kMeshData = 13,
#else
        kMeshData = 12,
#endif
        kDagNode = 107,
        kTransform = 110,
        kWorld = 247,
        kShape = 248,
        kLocator = 251,
        kField = 256,
        kAirField = 257,
        kDragField = 258,
        kGravityField = 259,
        kNewtonField = 260,
        kRadialField = 261,
        kTurbulenceField = 262,
        kUniformField = 263,
        kVortexField = 264,
        kGeometric = 265,
        kNurbsCurve = 267,
        kNurbsSurface = 294,
#if ZYK_HOST_API_VERSION >= 201400
        kMesh = 296,
#else
        kMesh = 295,
#endif
        kPluginDependNode = 448,
        kPluginLocatorNode = 449,
        kAttribute = 560,
        kNumericAttribute = 561,
        kUnitAttribute = 562,
        kTypedAttribute = 563,
        kMessageAttribute = 564,
        kEnumAttribute = 565,
        kCompoundAttribute = 566,
        kData = 570,
        kStringData = 571,
        kPlugin = 580,
        kManipContainer = 590,
        kPluginManipContainer = 591,
        kTime = 509,
#if ZYK_HOST_API_VERSION >= 201400
        kMeshPolygonComponent = 541,
        kMeshVertComponent = 543,
#else
        kMeshPolygonComponent = 540,
        kMeshVertComponent = 542,
#endif
        kVolumeAxisField = 786,
        // This host's own numbers for its node kinds that the plug-in layer
        // meets but never names.
        kSet = 1001,
        kShadingEngine = 1002,
        kLambert = 1003,
        kAnimCurve = 1004,
        kMotionPath = 1005,
        kNurbsCurveData = 1006,
        kRigid = 1007,
        kCamera = 1008,
        kManip3D = 1009,
        kFreePointTriadManip = 1010,
    };

    // Host side, in the host's (201400) numbering: true when `type` is
    // `base` or one of its (transitive) bases.
    static bool isKindOf(int type, int base);
    // Declares the direct bases of a type (replacing earlier ones); the host
    // parts that add node kinds call this once at start.
    static void setBases(int type, std::initializer_list<int> bases);
};
