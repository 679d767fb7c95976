#include "geometry/mesh/MeshWrapperQueries.h"

#include <algorithm>
#include <vector>

#include "engine/collision/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/ClipperFaceCopies.h"
#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/MeshRecordCopy.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Distance.h"

namespace {

constexpr double kNoDistance = 3.4028234663852886e38;
constexpr double kFacingDot = -1e-5;
constexpr double kTieTolerance = 1e-5;
constexpr unsigned kNoIndex = 0xFFFFFFFFu;

using mesh_record::replaceArray;

// Indices of up to kDistanceSampleLimit vertices spread over all n: stride
// ceil(n / 512) from vertex 0, so that the last vertices take part too.
std::vector<unsigned> sampleVertices(unsigned n)
{
    std::vector<unsigned> sample;
    const unsigned stride = std::max(1u, (n + kDistanceSampleLimit - 1) / kDistanceSampleLimit);
    for (unsigned i = 0; i < n && sample.size() < kDistanceSampleLimit; i += stride) {
        sample.push_back(i);
    }
    return sample;
}

std::vector<unsigned> allVertices(unsigned n)
{
    std::vector<unsigned> all(n);
    for (unsigned i = 0; i < n; ++i) {
        all[i] = i;
    }
    return all;
}

struct FacingPair {
    unsigned vertexA = kNoIndex;
    unsigned vertexB = kNoIndex;
    unsigned faceA = kNoIndex;
    unsigned faceB = kNoIndex;
};

// The facing-face search shared by both wrapper kinds: over the sampled
// vertices of a and b and the faces around each (vertex records), pairs of
// faces turned towards each other; the smallest separation of the two
// vertices along a's face normal wins, near ties going to the closer vertex
// pair. The first pair that meets the test wins over later equal ones.
template <class Wrapper>
bool findFacingPair(const Wrapper& a, const Wrapper& b, const std::vector<unsigned>& sampleA,
                    const std::vector<unsigned>& sampleB, FacingPair& pair)
{
    const auto& meshA = *a.mesh;
    const auto& meshB = *b.mesh;
    double best = kNoDistance;
    double bestDot = kNoDistance;
    bool found = false;
    for (const unsigned i : sampleA) {
        if (i >= a.numVertexRecords) {
            break;
        }
        const Mgc::MgcVector3& pA = meshA.worldVertices[i];
        const connect_vertex& recordA = a.vertexRecords[i];
        for (unsigned fa = 0; fa < recordA.numFaces; ++fa) {
            const unsigned faceA = recordA.faces[fa];
            const Mgc::MgcVector3& nA = meshA.worldFaceNormals[faceA];
            for (const unsigned j : sampleB) {
                if (j >= b.numVertexRecords) {
                    break;
                }
                const Mgc::MgcVector3& pB = meshB.worldVertices[j];
                const connect_vertex& recordB = b.vertexRecords[j];
                for (unsigned fb = 0; fb < recordB.numFaces; ++fb) {
                    const unsigned faceB = recordB.faces[fb];
                    const double d = nA.Dot(meshB.worldFaceNormals[faceB]);
                    if (d >= kFacingDot) {
                        continue;
                    }
                    const double along = (pA - pB).Dot(nA);
                    const double sep = along * along;
                    if (d > bestDot) {
                        continue;
                    }
                    bool accept = sep < best;
                    if (!accept && found && std::abs(sep - best) < kTieTolerance) {
                        const double current =
                            (meshA.worldVertices[pair.vertexA] - meshB.worldVertices[pair.vertexB]).SquaredLength();
                        accept = (pA - pB).SquaredLength() < current;
                    }
                    if (accept) {
                        pair = {i, j, faceA, faceB};
                        best = sep;
                        bestDot = d;
                        found = true;
                    }
                }
            }
        }
    }
    return found;
}

template <class Face>
std::vector<Mgc::MgcVector3> faceCorners(const Mgc::MgcVector3* world, const Face& face, unsigned limit)
{
    std::vector<Mgc::MgcVector3> corners;
    const unsigned n = std::min<unsigned>(face.numVertices, limit);
    for (unsigned k = 0; k < n; ++k) {
        corners.push_back(world[face.vertexIndices[k]]);
    }
    return corners;
}

template <class Wrapper>
bool hasVertexRecords(const Wrapper* w)
{
    return w != nullptr && w->mesh != nullptr && (w->connectFlags & 2u) != 0 && w->vertexRecords != nullptr &&
           w->mesh->worldVertices != nullptr && w->mesh->worldFaceNormals != nullptr;
}

template <class Wrapper>
double facingDistance(Wrapper* a, Wrapper* b, const std::vector<unsigned>& sampleA,
                      const std::vector<unsigned>& sampleB, unsigned cornerLimit, unsigned* vertexA,
                      unsigned* vertexB, unsigned* faceA, unsigned* faceB, Mgc::MgcVector3* pointA,
                      Mgc::MgcVector3* pointB)
{
    for (unsigned* out : {vertexA, vertexB, faceA, faceB}) {
        if (out != nullptr) {
            *out = kNoIndex;
        }
    }
    FacingPair pair;
    if (!findFacingPair(*a, *b, sampleA, sampleB, pair)) {
        return kNoDistance;
    }
    if (vertexA != nullptr) *vertexA = pair.vertexA;
    if (vertexB != nullptr) *vertexB = pair.vertexB;
    if (faceA != nullptr) *faceA = pair.faceA;
    if (faceB != nullptr) *faceB = pair.faceB;
    const std::vector<Mgc::MgcVector3> polyA = faceCorners(a->mesh->worldVertices, a->mesh->faces[pair.faceA], cornerLimit);
    const std::vector<Mgc::MgcVector3> polyB = faceCorners(b->mesh->worldVertices, b->mesh->faces[pair.faceB], cornerLimit);
    Mgc::MgcVector3 closestA;
    Mgc::MgcVector3 closestB;
    const double d = distanceSq_poly2poly(polyA.data(), static_cast<unsigned>(polyA.size()),
                                          a->mesh->worldFaceNormals[pair.faceA], polyB.data(),
                                          static_cast<int>(polyB.size()), b->mesh->worldFaceNormals[pair.faceB],
                                          closestA, closestB);
    if (pointA != nullptr) *pointA = closestA;
    if (pointB != nullptr) *pointB = closestB;
    return d;
}

// Local face normals: unit(R^T world normal).
Mgc::MgcVector3 localNormal(const Mgc::MgcVector3& world, const Mgc::MgcMatrix3& rotation)
{
    Mgc::MgcVector3 local = world * rotation;
    local.Unitize(Mgc::MgcVector3::UNITIZE_TOLERANCE);
    return local;
}

// Local and world positions and the world centre back from working
// coordinates: divided by the working scale s.
template <class Mesh>
void unscalePositions(Mesh& mesh, double s)
{
    for (std::uint32_t i = 0; i < mesh.numVertices; ++i) {
        if (mesh.worldVertices != nullptr) mesh.worldVertices[i] /= s;
        if (mesh.vertices != nullptr) mesh.vertices[i] /= s;
    }
    mesh.worldCenter /= s;
}

}  // namespace

double distanceSq_bvmesh2bvmesh(BVmesh* a, BVmesh* b, unsigned* vertexA, unsigned* vertexB, unsigned* faceA,
                                unsigned* faceB, Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB)
{
    if (!hasVertexRecords(a) || !hasVertexRecords(b)) {
        for (unsigned* out : {vertexA, vertexB, faceA, faceB}) {
            if (out != nullptr) {
                *out = kNoIndex;
            }
        }
        return kNoDistance;
    }
    return facingDistance(a, b, sampleVertices(a->mesh->numVertices), sampleVertices(b->mesh->numVertices),
                          kMeshFaceMaxVertices, vertexA, vertexB, faceA, faceB, pointA, pointB);
}

double distanceSq_bvdfmesh2bvdfmesh(BVDFmesh* a, BVDFmesh* b, unsigned* vertexA, unsigned* vertexB,
                                    unsigned* faceA, unsigned* faceB, Mgc::MgcVector3* pointA,
                                    Mgc::MgcVector3* pointB)
{
    if (!hasVertexRecords(a) || !hasVertexRecords(b)) {
        for (unsigned* out : {vertexA, vertexB, faceA, faceB}) {
            if (out != nullptr) {
                *out = kNoIndex;
            }
        }
        return kNoDistance;
    }
    return facingDistance(a, b, allVertices(a->mesh->numVertices), allVertices(b->mesh->numVertices), 0xFFFFFFFFu,
                          vertexA, vertexB, faceA, faceB, pointA, pointB);
}

bool meshesIntersect(BVmesh* a, BVmesh* b)
{
    if (a == nullptr || b == nullptr) {
        return false;
    }
    return meshesIntersect(static_cast<const ZYKmesh*>(a->mesh), static_cast<const ZYKmesh*>(b->mesh));
}

// --- clean-up after a cut ----------------------------------------------------------

void BVmesh::unscaleMesh(int cutResult)
{
    if (cutResult != 0 || mesh == nullptr || clipper == nullptr) {
        destroy();
        return;
    }
    unscalePositions(*mesh, clipper->workingScale);

    // Faces of more than 32 corners cannot be held by a MeshFace; the cut
    // fans them when it writes its result, so every face here fits and is
    // copied whole. The world normals are copied along.
    const std::uint32_t count = mesh->faces != nullptr ? mesh->numFaces : 0;
    auto* faces = new MeshFace[count];
    auto* worldNormals = new Mgc::MgcVector3[count];
    std::uint32_t written = 0;
    for (std::uint32_t f = 0; f < count; ++f) {
        const MeshFace& face = mesh->faces[f];
        if (face.numVertices > kMeshFaceMaxVertices) {
            continue;  // not a valid record
        }
        copyMeshFace(face, faces[written]);
        faces[written].alive = face.alive;
        worldNormals[written] = mesh->worldFaceNormals != nullptr ? mesh->worldFaceNormals[f] : Mgc::MgcVector3();
        ++written;
    }
    auto* localNormals = new Mgc::MgcVector3[count];
    for (std::uint32_t h = 0; h < written; ++h) {
        localNormals[h] = localNormal(worldNormals[h], mesh->rotation);
    }
    replaceArray(mesh->faces, faces);
    replaceArray(mesh->worldFaceNormals, worldNormals);
    replaceArray(mesh->faceNormals, localNormals);
    mesh->numFaces = written;
    destroy();
}

void BVDFmesh::unscaleMesh(int cutResult)
{
    if (cutResult != 0 || mesh == nullptr || clipper == nullptr) {
        destroy();
        return;
    }
    unscalePositions(*mesh, clipper->workingScale);

    // Faces of fewer than three corners are dropped.
    const std::uint32_t count = mesh->faces != nullptr ? mesh->numFaces : 0;
    std::uint32_t kept = 0;
    for (std::uint32_t f = 0; f < count; ++f) {
        kept += mesh->faces[f].numVertices >= 3 ? 1 : 0;
    }
    auto* faces = new DFmeshFace[kept];
    auto* worldNormals = new Mgc::MgcVector3[kept];
    auto* localNormals = new Mgc::MgcVector3[kept];
    std::uint32_t written = 0;
    for (std::uint32_t f = 0; f < count; ++f) {
        const DFmeshFace& face = mesh->faces[f];
        if (face.numVertices < 3) {
            continue;
        }
        face.copyTo(faces[written]);
        faces[written].alive = face.alive;
        worldNormals[written] = mesh->worldFaceNormals != nullptr ? mesh->worldFaceNormals[f] : Mgc::MgcVector3();
        localNormals[written] = localNormal(worldNormals[written], mesh->rotation);
        ++written;
    }
    replaceArray(mesh->faces, faces);
    replaceArray(mesh->worldFaceNormals, worldNormals);
    replaceArray(mesh->faceNormals, localNormals);
    mesh->numFaces = written;
    destroy();
}

// --- hulls -------------------------------------------------------------------------

bool BVmesh::setConvexHull(Mgc::MgcVector3* points, unsigned count)
{
    letGoOfMesh();
    mesh = points != nullptr ? convexHull3D(points, count) : nullptr;
    ownsMesh = mesh != nullptr ? 1 : -1;
    return mesh != nullptr;
}

bool BVmesh::setConvexHull(Mgc::MgcVector3* points, int /*unused*/, unsigned count)
{
    return setConvexHull(points, count);
}

bool BVDFmesh::setConvexHull(Mgc::MgcVector3* points, unsigned count)
{
    letGoOfMesh();
    ZYKmesh* hull = points != nullptr ? convexHull3D(points, count) : nullptr;
    if (hull == nullptr) {
        ownsMesh = -1;
        return false;
    }
    // The cuttable form of the hull: the same vertices, faces and normals.
    ZYK_DFmesh* df = allocateDFMesh(hull->numVertices, 0, hull->numFaces, 0);
    if (df == nullptr) {
        destroyMesh(&hull);
        ownsMesh = -1;
        return false;
    }
    for (std::uint32_t i = 0; i < hull->numVertices; ++i) {
        df->vertices[i] = hull->vertices[i];
        df->worldVertices[i] = hull->worldVertices != nullptr ? hull->worldVertices[i] : hull->vertices[i];
    }
    for (std::uint32_t f = 0; f < hull->numFaces; ++f) {
        copyMeshFaceToDF(hull->faces[f], df->faces[f]);
        df->faces[f].alive = 1;
        df->faceNormals[f] = hull->faceNormals != nullptr ? hull->faceNormals[f] : Mgc::MgcVector3();
        df->worldFaceNormals[f] =
            hull->worldFaceNormals != nullptr ? hull->worldFaceNormals[f] : df->faceNormals[f];
    }
    df->rotation = hull->rotation;
    df->translation = hull->translation;
    df->scale = hull->scale;
    df->center = hull->center;
    df->worldCenter = hull->worldCenter;
    destroyMesh(&hull);
    mesh = df;
    ownsMesh = 1;
    return true;
}
