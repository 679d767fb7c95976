/*
 * Turns one cut part into a finished scene mesh. createShardMesh builds and names the mesh, reads
 * which faces are cut, and passes the mesh's name to the helpers that compose commands for shading
 * sets and texture links; edge smoothing and the pivot follow. The commands address faces by mesh
 * name and index, so the mesh must exist under its final name first, and its faces must be in the
 * part's order.
 */
#include "src/shatter/ShardMesh.h"

#include <algorithm>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "host/MDagPath.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/MItMeshEdge.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/ShardShading.h"
#include "src/shatter/ShatterMeshBridge.h"

MString shardFaceEntry(const MString& shard, unsigned int face)
{
    return " " + shard + ".f[" + face + "]";
}

MString shadingSetNameOf(const MObjectArray& sets, std::uint8_t index)
{
    // With three sets the indices 0 to 2 are valid; 3 and above fall back to the default group.
    if (index >= sets.length())
        return kDefaultShadingGroup;
    return MFnDependencyNode(sets[index]).name();
}

void runShardCommand(const MString& command)
{
    MGlobal::executeCommand(command, false, false);
}

namespace {

// Two faces whose normals meet at a dot product below this share a hard edge.
constexpr double kCreaseDot = static_cast<double>(0.86f);

// Puts the faces of the shard into their shading sets.
void assignShardShading(const MString& shard, const std::vector<std::uint8_t>& setIndex, const std::vector<bool>& cut,
                        bool newCutMaterial, const MString& cutShadingGroup, const MObjectArray& sets)
{
    const unsigned int faces = static_cast<unsigned int>(setIndex.size());
    if (newCutMaterial) {
        MString cutCommand = "sets -e -fe " + cutShadingGroup;
        // With several source sets each outer face may need a different one, so each gets its own
        // command, while the cut faces share one target and are gathered into a single command run
        // last.
        if (sets.length() > 1) {
            for (unsigned int i = 0; i < faces; ++i) {
                if (cut[i])
                    cutCommand += shardFaceEntry(shard, i);
                else
                    runShardCommand("sets -e -fe " + shadingSetNameOf(sets, setIndex[i]) + shardFaceEntry(shard, i));
            }
            runShardCommand(cutCommand);
            return;
        }
        // With at most one source set all outer faces share a target, so two commands do: if face
        // 1 of faces 0 to 2 is cut, outerCommand lists .f[0] and .f[2], and cutCommand lists
        // .f[1].
        MString outerCommand =
            "sets -e -fe " + (sets.length() == 0 ? MString(kDefaultShadingGroup) : MFnDependencyNode(sets[0]).name());
        for (unsigned int i = 0; i < faces; ++i)
            (cut[i] ? cutCommand : outerCommand) += shardFaceEntry(shard, i);
        runShardCommand(outerCommand);
        runShardCommand(cutCommand);
        return;
    }
    // The cut flags play no part here: a cut face follows its shading index like the others.
    assignSourceShading(shard, setIndex, sets);
}

// Links each texture of the source's UV set k to the shard's set k.
void linkShardTextures(const MString& shard, const MStringArray& uvSetNames,
                       const MStringArray textures[kShardTextureLists])
{
    if (uvSetNames.length() <= 1)
        return;
    // The textures array has kShardTextureLists entries, so with ten UV sets the last two get no
    // links.
    const unsigned int sets = std::min(uvSetNames.length(), kShardTextureLists);
    for (unsigned int k = 0; k < sets; ++k)
        for (unsigned int t = 0; t < textures[k].length(); ++t)
            runShardCommand("uvLink -uvSet " + shard + ".uvSet[" + k + "].uvSetName -texture " + textures[k][t]);
}

// Hard edges where the two faces of an edge meet at a crease, soft elsewhere.
void smoothShardEdges(const MDagPath& shape, const MFnMesh& mesh)
{
    for (MItMeshEdge edge(shape); !edge.isDone(); edge.next()) {
        MIntArray faces;
        edge.getConnectedFaces(faces);
        // A border edge has no second face to compare with and keeps the smoothing it had.
        if (faces.length() < 2)
            continue;
        MVector a, b;
        mesh.getPolygonNormal(faces[0], a, MSpace::kWorld);
        mesh.getPolygonNormal(faces[1], b, MSpace::kWorld);
        // For unit normals 0.86 is an angle of about 30.7 degrees: the faces of a cube meet at 0
        // and get a hard edge, coplanar ones at 1 and get a soft one.
        edge.setSmoothing(!(a * b < kCreaseDot));
    }
}

}  // namespace

MString shardMeshName(const MString& sourceMeshName, unsigned int shardId)
{
    // The cast wraps ids above 65535, so 65537 gives "_shard1".
    return sourceMeshName + "_shard" + static_cast<unsigned int>(static_cast<std::uint16_t>(shardId));
}

MStatus createShardMesh(const ZYK_DFmesh* part, bool newCutMaterial, const MString& sourceMeshName,
                        const MString& cutShadingGroup, const MObjectArray& sets, const MStringArray& uvSetNames,
                        const MStringArray textures[kShardTextureLists], MObjectArray& created, MStringArray& names)
{
    if (part == nullptr)
        return MS::kFailure;
    std::vector<std::uint8_t> setIndex(part->numFaces);
    for (std::uint32_t f = 0; f < part->numFaces; ++f)
        setIndex[f] = part->faces[f].shadingIndex;

    MFnMesh mesh;
    MObject transform;
    const MStatus made = buildMeshFromZykDFmesh(part, mesh, uvSetNames, transform);
    // Other statuses than kFailure go on and are returned at the end, so a caller must compare
    // with kFailure to tell whether a shard was made.
    if (made == MS::kFailure) {
        made.perror("Unable to create mesh");
        return MS::kFailure;
    }
    mesh.setName(shardMeshName(sourceMeshName, part->shardId));
    // Read back because the host may alter a name that is taken, and the commands below find the
    // mesh by it.
    const MString shard = mesh.name();
    names.append(shard);
    mesh.updateSurface();

    // Stops undo recording without flushing the queue, for the commands and the edge smoothing
    // alike. A return added before the matching "on" would leave the scene without undo.
    runShardCommand("undoInfo -swf off");
    std::vector<bool> cut(part->numFaces);
    // The smaller count keeps both the mesh query and the vector in range; faces past it stay
    // marked as not cut.
    const int faces = std::min(mesh.numPolygons(), static_cast<int>(part->numFaces));
    // Any positive value counts as cut here, so a face with value 2 goes to the cut material too,
    // whereas jaggyDirection accepts kCutFaceNew alone.
    for (int i = 0; i < faces; ++i)
        cut[i] = cutFaceValue(mesh, i) > 0;
    assignShardShading(shard, setIndex, cut, newCutMaterial, cutShadingGroup, sets);
    linkShardTextures(shard, uvSetNames, textures);
    smoothShardEdges(mesh.dagPath(), mesh);
    runShardCommand("undoInfo -swf on");
    mesh.updateSurface();
    runShardCommand("xform -cp " + MFnDependencyNode(transform).name());
    // Nothing returns between the append to names and this one, so both arrays grow together.
    created.append(transform);
    return made;
}
