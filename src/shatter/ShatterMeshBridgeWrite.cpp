// A cut part back into a new host mesh with its UV sets and cut-face data.
#include "src/shatter/ShatterMeshBridge.h"

#include <algorithm>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "src/shatter/CutFaceData.h"

namespace {

// The host's polygon lists of a part: counts per face and, per corner, the
// vertex index and the UV index of each set.
struct HostPolygons {
    MIntArray counts;
    // Holds one vertex index per corner, face after face, so its length is the sum of counts.
    MIntArray connects;
    std::vector<MIntArray> uvIds;  // one list per UV set written
};

// Every corner adds exactly one entry to connects and to each UV list, even when its index is bad.
// The host walks these lists by the face counts, so a skipped corner would shift all the faces
// after it.
HostPolygons hostPolygonsOf(const ZYK_DFmesh& part, unsigned setsWritten)
{
    HostPolygons out;
    out.uvIds.resize(setsWritten);
    for (std::uint32_t f = 0; f < part.numFaces; ++f) {
        const DFmeshFace& face = part.faces[f];
        out.counts.append(static_cast<int>(face.numVertices));
        // Starts again at 0 for each face, so a bad first corner becomes vertex 0 and never a
        // vertex of another face. With 8 vertices, the indices 9, 5, 12 come out as 0, 5, 5.
        int previous = 0;
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            // An index outside the vertices repeats the corner before it.
            const std::uint32_t v = face.vertexIndices[k];
            if (v < part.numVertices)
                previous = static_cast<int>(v);
            out.connects.append(previous);
            if (setsWritten == 0)
                continue;
            const std::uint32_t uv0 = face.uvIndices != nullptr ? face.uvIndices[k] : 0;
            // UV 0 is there to fall back on, because no set is written when the part has no UVs.
            out.uvIds[0].append(uv0 < part.numUVs ? static_cast<int>(uv0) : 0);
            for (unsigned s = 1; s < setsWritten; ++s) {
                std::uint32_t id = 0;
                // A face without this extra set takes UV 0 for it. The tests come before the read
                // because the index array may be absent.
                if ((face.flags & kFaceFlagMultiUV) != 0 && s < face.numUVSets && face.extraUVIndices[s - 1] != nullptr)
                    id = face.extraUVIndices[s - 1][k];
                out.uvIds[s].append(id < part.numUVs ? static_cast<int>(id) : 0);
            }
        }
    }
    return out;
}

// A null array gives `count` zero UVs rather than none, so the indices checked against numUVs
// still fit. The third component is dropped.
void partUVArrays(const Mgc::MgcVector3* uvs, std::uint32_t count, MFloatArray& u, MFloatArray& v)
{
    u.clear();
    v.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        u.append(uvs != nullptr ? static_cast<float>(uvs[i].x) : 0.0f);
        v.append(uvs != nullptr ? static_cast<float>(uvs[i].y) : 0.0f);
    }
}

// Writes the "zykCutFace" values of the new mesh through the host's blind
// data command, one command per value that some face has.
void writeCutFaceData(const ZYK_DFmesh& part, const MString& meshName)
{
    MString lists[3];
    for (std::uint32_t f = 0; f < part.numFaces; ++f) {
        const std::uint16_t flags = part.faces[f].flags;
        // The cap flag is tested first and wins when a face has both. A host face that held 1 is
        // read in with the inherited flag, which gives 2 here.
        const int value = (flags & kFaceFlagCap) != 0           ? kCutFaceNew
                          : (flags & kFaceFlagHostCutFace) != 0 ? kCutFaceFlat
                                                                : kCutFaceOuter;
        // The value serves as the list index, so it must stay within 0 to 2. The face number
        // doubles as the host polygon number because the mesh is created from the faces in this
        // same order.
        lists[value] += " " + meshName + ".f[" + static_cast<unsigned int>(f) + "]";
    }
    for (int value = 0; value < 3; ++value) {
        if (lists[value].isEmpty())
            continue;
        MString command = MString("polyBlindData -id ") + kCutFaceBlindDataId +
                          " -associationType \"face\" -ldn \"zykCutFace\" -ind " + value + " " + lists[value];
        // The two false arguments turn off echoing and undo for the command.
        MGlobal::executeCommand(command, false, false);
    }
}

}  // namespace

// The order of steps matters: the mesh must exist before its sets are named, the sets before UVs
// go into them, and the mesh name before the cut-face command can address its faces.
MStatus buildMeshFromZykDFmesh(const ZYK_DFmesh* part, MFnMesh& mesh, const MStringArray& uvSetNames, MObject& newMesh)
{
    // Four points span at most a tetrahedron with its 4 faces, so 4 points with 5 faces are
    // refused.
    if (part == nullptr || part->numVertices < 4 || (part->numVertices == 4 && part->numFaces > 4))
        return MS::kFailure;
    MPointArray points;
    for (std::uint32_t i = 0; i < part->numVertices; ++i) {
        const Mgc::MgcVector3& p = part->worldVertices[i];
        points.append(MPoint(p.x, p.y, p.z, 1.0));
    }
    const bool severalSets = (part->flags & kFaceFlagMultiUV) != 0 && uvSetNames.length() > 1;
    const unsigned partSets = std::min(part->numUVSets, kMaxUVSets);
    // A multi-UV part with 3 sets and 2 names writes min(3, 2) = 2 sets. Without the multi-UV
    // flag, or with a single name, it writes 1, and with no UVs or no names 0.
    const unsigned setsWritten = part->numUVs == 0 || uvSetNames.length() == 0 ? 0
                                 : severalSets                                 ? std::min(partSets, uvSetNames.length())
                                                                               : 1;
    const HostPolygons polygons = hostPolygonsOf(*part, setsWritten);

    MStatus st;
    // With no parent given, the host makes a new transform and returns that, not the shape. Its
    // placement is the identity, so world-space points can be passed as they are.
    newMesh = mesh.create(static_cast<int>(part->numVertices), static_cast<int>(part->numFaces), points,
                          polygons.counts, polygons.connects, MObject::kNullObj, &st);
    if (!st || newMesh.isNull())
        return MS::kFailure;

    // The new mesh's current set is renamed rather than a second one added, so set 0 carries the
    // first name.
    if (uvSetNames.length() > 0)
        mesh.renameUVSet(mesh.currentUVSetName(), uvSetNames[0]);
    if (severalSets)
        for (unsigned s = 1; s < std::min(partSets, uvSetNames.length()); ++s)
            mesh.createUVSetWithName(uvSetNames[s]);

    // Starts as success, which is what a part without UVs returns.
    MStatus uvStatus;
    if (setsWritten > 0) {
        MFloatArray u, v;
        partUVArrays(part->uvs, part->numUVs, u, v);
        uvStatus = mesh.setUVs(u, v, &uvSetNames[0]);
        // The UVs must be set first, since the ids assigned here index into them.
        if (uvStatus)
            uvStatus = mesh.assignUVs(polygons.counts, polygons.uvIds[0], &uvSetNames[0]);
        for (unsigned s = 1; s < setsWritten && uvStatus; ++s) {
            partUVArrays(part->extraUVs[s - 1], part->numUVs, u, v);
            uvStatus = mesh.setUVs(u, v, &uvSetNames[s]);
            if (uvStatus)
                uvStatus = mesh.assignUVs(polygons.counts, polygons.uvIds[s], &uvSetNames[s]);
        }
        // The mesh has already been made at this point, so `newMesh` still holds its transform
        // although the status is a failure.
        if (!uvStatus)
            return uvStatus;
    }
    writeCutFaceData(*part, mesh.name());
    return uvStatus;
}
