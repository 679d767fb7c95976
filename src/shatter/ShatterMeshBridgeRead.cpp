// Host mesh into the engine's cuttable mesh. How a polygon becomes engine
// faces is each line's own (ShatterPolygonFaces.cpp).
#include "src/shatter/ShatterMeshBridge.h"

#include <algorithm>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "host/MDagPath.h"
#include "host/MFnMesh.h"
#include "host/MItMeshPolygon.h"
#include "src/shatter/CutFaceData.h"
#include "src/shatter/ShatterPolygonFaces.h"

namespace {

// Copies the UVs of one host set into a UV array of the record, as (u, v, 0).
void copyUVSet(const MFnMesh& mesh, const MString* setName, Mgc::MgcVector3* to, std::uint32_t room)
{
    if (to == nullptr)
        return;
    MFloatArray u, v;
    if (!mesh.getUVs(u, v, setName))
        return;
    const std::uint32_t n = std::min({room, u.length(), v.length()});
    for (std::uint32_t i = 0; i < n; ++i)
        to[i] = Mgc::MgcVector3(u[i], v[i], 0.0);
}

// UV index array of set s of a face (set 0 in uvIndices, set s in extraUVIndices[s-1]).
std::uint32_t* faceUVIndices(DFmeshFace& face, unsigned s)
{
    return s == 0 ? face.uvIndices : face.extraUVIndices[s - 1];
}

// Fills face `f` with the corners of the polygon the iterator stands on:
// `corners` lists, per engine corner, its position in the polygon's vertex
// list (so that its UV index can be asked for).
void fillEngineFace(ZYK_DFmesh& out, std::uint32_t f, const MItMeshPolygon& polygon, const MIntArray& vertexIds,
                    const std::vector<int>& corners, const MStringArray& uvSetNames)
{
    DFmeshFace& face = out.faces[f];
    const unsigned sets = out.numUVSets;
    face.resize(static_cast<unsigned>(corners.size()), sets);
    face.alive = 1;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const int corner = corners[k];
        face.vertexIndices[k] = corner >= 0 ? static_cast<std::uint32_t>(vertexIds[corner]) : 0;
        for (unsigned s = 0; s < sets; ++s) {
            std::uint32_t* uv = faceUVIndices(face, s);
            if (uv == nullptr)
                continue;
            int id = 0;
            if (corner < 0 || !polygon.getUVIndex(corner, id, &uvSetNames[s]) || id < 0)
                id = 0;
            uv[k] = static_cast<std::uint32_t>(id);
        }
    }
    face.numVertices = static_cast<std::uint32_t>(corners.size());
}

std::uint8_t shadingIndexOf(const MIntArray& shadingIndices, int polygon)
{
    if (shadingIndices.length() == 0)
        return 0;
    if (polygon < 0 || static_cast<unsigned int>(polygon) >= shadingIndices.length())
        return 0;
    // A face in no set (-1) keeps the byte 255, which names no set.
    return static_cast<std::uint8_t>(shadingIndices[polygon]);
}

}  // namespace

ZYK_DFmesh* buildZykDFmeshFromMesh(MFnMesh& mesh, const MIntArray& shadingIndices, MStringArray& uvSetNames)
{
    MFloatPointArray points;
    mesh.getPoints(points, MSpace::kWorld);
    mesh.getUVSetNames(uvSetNames);
    std::uint32_t uvCount = uvSetNames.length() > 0 ? static_cast<std::uint32_t>(mesh.numUVs(uvSetNames[0])) : 0;

    const MDagPath path = mesh.dagPath();
    std::uint32_t faceCount = 0;
    for (MItMeshPolygon it(path); !it.isDone(); it.next())
        faceCount += engineFaceCount(it);
    const unsigned setCount = std::min(uvSetNames.length(), kMaxUVSets);
    for (unsigned s = 0; s < setCount; ++s)
        uvCount = std::max(uvCount, static_cast<std::uint32_t>(std::max(mesh.numUVs(uvSetNames[s]), 0)));

    ZYK_DFmesh* out = allocateDFMesh(points.length(), uvCount, faceCount, setCount);
    if (out == nullptr)
        return nullptr;

    for (std::uint32_t i = 0; i < out->numVertices; ++i)
        out->vertices[i] = Mgc::MgcVector3(points[i].x, points[i].y, points[i].z);

    if (out->numUVSets == 1) {
        copyUVSet(mesh, nullptr, out->uvs, out->numUVs);  // the current set
    } else if (out->numUVSets >= 2) {
        out->flags |= kFaceFlagMultiUV;
        copyUVSet(mesh, &uvSetNames[0], out->uvs, out->numUVs);
        for (unsigned s = 1; s < out->numUVSets; ++s)
            copyUVSet(mesh, &uvSetNames[s], out->extraUVs[s - 1], out->numUVs);
    }

    const bool carriesCutFaces = mesh.hasBlindData(kCutFaceComponent, kCutFaceBlindDataId);
    std::uint32_t f = 0;
    for (MItMeshPolygon it(path); !it.isDone() && f < faceCount; it.next()) {
        MIntArray vertexIds;
        it.getVertices(vertexIds);
        const std::uint32_t first = f;
        for (const std::vector<int>& corners : engineFaceCorners(it, vertexIds)) {
            if (f >= faceCount)
                break;
            fillEngineFace(*out, f++, it, vertexIds, corners, uvSetNames);
        }
        // World-space normal: the points are read in world space too, so a
        // face and its normal agree under any placement of the mesh.
        MVector n;
        it.getNormal(n, MSpace::kWorld);
        const std::uint8_t set = shadingIndexOf(shadingIndices, it.index());
        const bool inherited = carriesCutFaces && cutFaceValue(mesh, it.index(), -1) == kCutFaceNew;
        for (std::uint32_t g = first; g < f; ++g) {
            out->faceNormals[g] = out->worldFaceNormals[g] = Mgc::MgcVector3(n.x, n.y, n.z);
            out->faces[g].shadingIndex = set;
            if (inherited)
                out->faces[g].flags |= kFaceFlagHostCutFace;
            else
                out->faces[g].flags &= static_cast<std::uint16_t>(~kFaceFlagHostCutFace);
        }
    }

    out->numFaces = f;
    Mgc::MgcVector3 sum;
    for (std::uint32_t i = 0; i < out->numVertices; ++i) {
        out->worldVertices[i] = out->vertices[i];
        sum += out->vertices[i];
    }
    out->center = out->worldCenter = sum / static_cast<double>(out->numVertices);
    out->translation = Mgc::MgcVector3(0.0, 0.0, 0.0);
    out->rotation = Mgc::MgcMatrix3::IDENTITY;
    out->scale = Mgc::MgcVector3(1.0, 1.0, 1.0);
    return out;
}
