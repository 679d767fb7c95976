#pragma once
// The source mesh of one shatter as both lines read it before cutting: its
// engine mesh in world space, the shading sets and the textures linked per
// UV set that its shards take over, and the rotate pivot of its transform.

#include "geometry/math/MgcVector3.h"
#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MString.h"
#include "src/shatter/ShardMesh.h"

class ZYK_DFmesh;

struct ShatterSource {
    ShatterSource() = default;
    ShatterSource(const ShatterSource&) = delete;
    ShatterSource& operator=(const ShatterSource&) = delete;
    ~ShatterSource();  // destroys the engine mesh

    ZYK_DFmesh* mesh = nullptr;  // owned
    MString meshName;            // the mesh node's name, which the shards are named after
    MDagPath transform;          // the mesh path popped once
    MObjectArray sets;           // shading sets; each face's shading index names one
    MStringArray textures[kShardTextureLists];
    Mgc::MgcVector3 pivot;  // the transform's rotate pivot, world space
};

// Reads the mesh: shading sets and per-face set index, the engine mesh
// (uvSetNames is cleared and receives the UV set names), the textures of
// each UV set when there are several ("uvLink -query"), the marks of the
// cut faces it shares with its siblings when it lies in a shatter group
// (markSiblingCutFaces), and the pivot. False when the mesh gives no engine
// mesh (no points or faces).
bool readShatterSource(const MDagPath& meshPath, MStringArray& uvSetNames, ShatterSource& source);
