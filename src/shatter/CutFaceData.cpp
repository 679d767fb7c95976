/*
 * Keeps an integer mark per mesh face as blind data and uses it to pair cut faces of neighbouring
 * pieces. markSiblingCutFaces gathers the flagged faces of the mesh being shattered, looks through
 * the meshes under a group for new cut faces lying against them, and marks those flat. Positions
 * and normals are compared in world space, so pieces with different transforms can be matched.
 */
#include "src/shatter/CutFaceData.h"

#include <cmath>
#include <vector>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "host/MArrays.h"
#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"

void declareBlindDataType(int id, const char* declaration)
{
    MIntArray ids;
    // The type is declared only when the query does not echo the id, so a repeated call does not
    // declare it twice.
    MGlobal::executeCommand(MString("blindDataType -q -id ") + id, ids, false, false);
    if (ids.length() == 0 || ids[0] != id)
        MGlobal::executeCommand(MString("blindDataType -id ") + id + declaration, false, false);
}

int cutFaceValue(const MFnMesh& mesh, int face, int fallback)
{
    int value = fallback;
    // Returning fallback rather than value ignores whatever a failed read may have left there.
    if (!mesh.getIntBlindData(face, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName, value))
        return fallback;
    return value;
}

namespace {

// One inherited cut face of the mesh being shattered: a point of its plane
// and its outward unit normal, both in world space.
struct KeptCutFace {
    MPoint point;
    MVector normal;
};

// Exactly opposed unit normals give -1; -0.99 admits a tilt of about 8 degrees.
constexpr double kOppositeNormalDot = -0.99;
constexpr double kSamePlaneDistance = 1e-4;

std::vector<KeptCutFace> keptCutFaces(const ZYK_DFmesh& mesh)
{
    std::vector<KeptCutFace> kept;
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const DFmeshFace& face = mesh.faces[f];
        if ((face.flags & kFaceFlagHostCutFace) == 0 || face.numVertices == 0)
            continue;
        // Any corner fixes the plane, so the first one is enough.
        const std::uint32_t v = face.vertexIndices[0];
        if (v >= mesh.numVertices)
            continue;
        const Mgc::MgcVector3& p = mesh.worldVertices[v];
        const Mgc::MgcVector3& n = mesh.worldFaceNormals[f];
        kept.push_back({MPoint(p.x, p.y, p.z), MVector(n.x, n.y, n.z)});
    }
    return kept;
}

// The faces of `neighbour` marked 1 that face one of the kept faces.
MIntArray facingCutFaces(const MFnMesh& neighbour, const std::vector<KeptCutFace>& kept)
{
    MIntArray matches;
    const int faces = neighbour.numPolygons();
    for (int f = 0; f < faces; ++f) {
        if (cutFaceValue(neighbour, f) != kCutFaceNew)
            continue;
        MVector n;
        MIntArray corners;
        MPoint p;
        if (!neighbour.getPolygonNormal(f, n, MSpace::kWorld) || !neighbour.getPolygonVertices(f, corners) ||
            corners.length() == 0 || !neighbour.getPoint(corners[0], p, MSpace::kWorld))
            continue;
        for (const KeptCutFace& k : kept) {
            // For a kept face at height 2 with normal (0, 1, 0), a face with normal (0, -1, 0) at
            // 2.00005 matches (dot -1, distance 0.00005), while one at 2.001 does not. Planes are
            // compared, not outlines.
            if (n * k.normal < kOppositeNormalDot && std::abs((p - k.point) * k.normal) < kSamePlaneDistance) {
                matches.append(f);
                // One match is enough, and stopping here keeps the face from being listed twice.
                break;
            }
        }
    }
    return matches;
}

}  // namespace

void markSiblingCutFaces(const ZYK_DFmesh* mesh, const MDagPath& group)
{
    if (mesh == nullptr)
        return;
    const std::vector<KeptCutFace> kept = keptCutFaces(*mesh);
    if (kept.empty() || !group.isValid() || !group.hasFn(MFn::kTransform))
        return;
    const unsigned int children = group.childCount();
    for (unsigned int c = 0; c < children; ++c) {
        MDagPath child = group;
        if (!child.push(group.child(c)))
            continue;
        // A child transform is followed to its shape, and is skipped when that fails.
        if (child.hasFn(MFn::kTransform) && !child.extendToShape())
            continue;
        if (child.apiType() != MFn::kMesh)
            continue;
        MFnMesh neighbour(child);
        const MIntArray faces = facingCutFaces(neighbour, kept);
        if (faces.length() == 0)
            continue;
        // The host takes one value per listed face, so the array is as long as faces.
        const MIntArray flat(faces.length(), kCutFaceFlat);
        neighbour.setIntBlindData(faces, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName, flat);
    }
}
