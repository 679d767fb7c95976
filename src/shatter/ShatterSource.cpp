/*
 * Gathers what a shatter needs from a scene mesh into a ShatterSource, which owns the engine mesh
 * built here. That mesh must exist before cut faces can be marked on it, and the UV set names it
 * yields decide whether textures are queried.
 */
#include "src/shatter/ShatterSource.h"

#include "geometry/mesh/ZYK_DFmesh.h"
#include "host/MFnMesh.h"
#include "host/MFnTransform.h"
#include "host/MGlobal.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/ShatterMeshBridge.h"
#include "src/shatter/ShatterSceneQueries.h"
#include "src/solver/SceneHelpers.h"

ShatterSource::~ShatterSource()
{
    destroyDFMesh(&mesh);
}

bool readShatterSource(const MDagPath& meshPath, MStringArray& uvSetNames, ShatterSource& source)
{
    MFnMesh fn(meshPath);
    source.meshName = fn.name();
    source.transform = meshPath;
    source.transform.pop();

    MIntArray shadingIndices;
    getMeshShaders(meshPath, source.sets, shadingIndices);
    uvSetNames.clear();
    // Frees the mesh of an earlier read, whose pointer the next line overwrites.
    destroyDFMesh(&source.mesh);
    source.mesh = buildZykDFmeshFromMesh(fn, shadingIndices, uvSetNames);
    if (source.mesh == nullptr)
        return false;

    if (uvSetNames.length() > 1) {
        for (unsigned int k = 0; k < kShardTextureLists; ++k) {
            // Each list is queried by its index, and a failed query leaves it empty.
            const MString query = "uvLink -query -uvSet " + source.meshName + ".uvSet[" + k + "].uvSetName";
            if (!MGlobal::executeCommand(query, source.textures[k], false, false))
                source.textures[k].clear();
        }
    }

    // Popped on a copy, since the pivot below still needs the transform itself.
    MDagPath group = source.transform;
    if (group.pop() && isShatterGroup(group))
        markSiblingCutFaces(source.mesh, group);

    const MPoint pivot = MFnTransform(source.transform).rotatePivot(MSpace::kWorld);
    source.pivot = Mgc::MgcVector3(pivot.x, pivot.y, pivot.z);
    return true;
}
