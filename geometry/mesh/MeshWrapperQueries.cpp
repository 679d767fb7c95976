/*
 * Measures the squared distance between two wrapped meshes by way of one chosen pair of facing
 * faces, and forwards an intersection test to the underlying meshes. Each distance function checks
 * its wrappers, builds a list of vertex indices per mesh and passes both lists to a shared
 * template. The template searches the faces around those vertices for the best facing pair, then
 * hands the two face polygons to the polygon distance routine. The result therefore depends on the
 * pair picked from the vertex records and is not a minimum over all face pairs. World positions,
 * world normals and vertex records must all be current.
 */
#include "geometry/mesh/MeshWrapperQueries.h"

#include <algorithm>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Distance.h"

namespace {

constexpr double kNoDistance = zyk::kFloatMax;
// Two faces count as facing only when their normals' dot product is below this; perpendicular
// faces, at 0, are left out.
constexpr double kFacingDot = -1e-5;
// Compared with a difference of squared separations, not of lengths.
constexpr double kTieTolerance = 1e-5;
constexpr unsigned kNoIndex = 0xFFFFFFFFu;

// Indices of up to kDistanceSampleLimit vertices spread over all n: stride
// ceil(n / 512) from vertex 0, so that the last vertices take part too.
std::vector<unsigned> sampleVertices(unsigned n)
{
    std::vector<unsigned> sample;
    // Rounded up so that the sample limit is not reached before the end of the array: 1000
    // vertices give 1511 / 512 = 2, hence 500 samples. The floor of 1 serves n = 0, where the
    // division gives 0 and the loop adds nothing.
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

// Indices into the two meshes; the search fills all four together, so they are either all set or
// all kNoIndex.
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
        // Sample indices rise, so the first one past the records ends the scan; leaving the loop
        // skips no valid index.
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
                    // Only the offset along a's normal counts, so vertices far apart sideways can
                    // still have a separation of 0. Squaring drops the sign, which makes the two
                    // sides of the face equal.
                    const double along = (pA - pB).Dot(nA);
                    const double sep = along * along;
                    // A pair less opposed than the one held is dropped before its separation is
                    // compared: once a pair with dot -1 is held, one at -0.9 cannot replace it
                    // however close it is.
                    if (d > bestDot) {
                        continue;
                    }
                    bool accept = sep < best;
                    // The found test guards the lookup below, which would otherwise index the
                    // vertex arrays with kNoIndex.
                    if (!accept && found && std::abs(sep - best) < kTieTolerance) {
                        const double current =
                            (meshA.worldVertices[pair.vertexA] - meshB.worldVertices[pair.vertexB]).SquaredLength();
                        accept = (pA - pB).SquaredLength() < current;
                    }
                    if (accept) {
                        pair = {i, j, faceA, faceB};
                        // The separation and dot product must change together with the pair, as
                        // later candidates are measured against all three.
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

// World positions of a face's corners in face order, cut off at the limit. It is a template
// because the two mesh kinds have different face types.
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
    // The order matters: the mesh pointer is tested before anything is read through it. Both the
    // flag bit and the record pointer must be present, since the search indexes the records
    // directly.
    return w != nullptr && w->mesh != nullptr && (w->connectFlags & 2u) != 0 && w->vertexRecords != nullptr &&
           w->mesh->worldVertices != nullptr && w->mesh->worldFaceNormals != nullptr;
}

template <class Wrapper>
double facingDistance(Wrapper* a, Wrapper* b, const std::vector<unsigned>& sampleA,
                      const std::vector<unsigned>& sampleB, unsigned cornerLimit, unsigned* vertexA, unsigned* vertexB,
                      unsigned* faceA, unsigned* faceB, Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB)
{
    // The indices are reset before the search so that a failed one leaves no stale values. The
    // closest points are not touched in that case.
    for (unsigned* out : {vertexA, vertexB, faceA, faceB}) {
        if (out != nullptr) {
            *out = kNoIndex;
        }
    }
    FacingPair pair;
    if (!findFacingPair(*a, *b, sampleA, sampleB, pair)) {
        return kNoDistance;
    }
    if (vertexA != nullptr)
        *vertexA = pair.vertexA;
    if (vertexB != nullptr)
        *vertexB = pair.vertexB;
    if (faceA != nullptr)
        *faceA = pair.faceA;
    if (faceB != nullptr)
        *faceB = pair.faceB;
    const std::vector<Mgc::MgcVector3> polyA =
        faceCorners(a->mesh->worldVertices, a->mesh->faces[pair.faceA], cornerLimit);
    const std::vector<Mgc::MgcVector3> polyB =
        faceCorners(b->mesh->worldVertices, b->mesh->faces[pair.faceB], cornerLimit);
    Mgc::MgcVector3 closestA;
    Mgc::MgcVector3 closestB;
    // The vertices only served to choose the faces. The value returned is measured between the two
    // polygons, so it can be smaller than the squared distance between the reported vertices.
    const double d = distanceSq_poly2poly(
        polyA.data(), static_cast<unsigned>(polyA.size()), a->mesh->worldFaceNormals[pair.faceA], polyB.data(),
        static_cast<int>(polyB.size()), b->mesh->worldFaceNormals[pair.faceB], closestA, closestB);
    if (pointA != nullptr)
        *pointA = closestA;
    if (pointB != nullptr)
        *pointB = closestB;
    return d;
}

}  // namespace

double distanceSq_bvmesh2bvmesh(BVmesh* a, BVmesh* b, unsigned* vertexA, unsigned* vertexB, unsigned* faceA,
                                unsigned* faceB, Mgc::MgcVector3* pointA, Mgc::MgcVector3* pointB)
{
    // The outputs are reset here too, because this return comes before the shared code that would
    // do it.
    if (!hasVertexRecords(a) || !hasVertexRecords(b)) {
        for (unsigned* out : {vertexA, vertexB, faceA, faceB}) {
            if (out != nullptr) {
                *out = kNoIndex;
            }
        }
        return kNoDistance;
    }
    // Sampling bounds the search at 512 by 512 vertices, times the faces around each; a facing
    // pair that touches no sampled vertex is missed.
    return facingDistance(a, b, sampleVertices(a->mesh->numVertices), sampleVertices(b->mesh->numVertices),
                          kMeshFaceMaxVertices, vertexA, vertexB, faceA, faceB, pointA, pointB);
}

double distanceSq_bvdfmesh2bvdfmesh(BVDFmesh* a, BVDFmesh* b, unsigned* vertexA, unsigned* vertexB, unsigned* faceA,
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
    // With no sampling, the work grows with the product of both vertex counts. The all-ones limit
    // lets faceCorners take every corner of a face.
    return facingDistance(a, b, allVertices(a->mesh->numVertices), allVertices(b->mesh->numVertices), 0xFFFFFFFFu,
                          vertexA, vertexB, faceA, faceB, pointA, pointB);
}

bool meshesIntersect(BVmesh* a, BVmesh* b)
{
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // The casts select the overload that takes mesh records. The mesh pointers themselves are
    // passed on without a null test.
    return meshesIntersect(static_cast<const ZYKmesh*>(a->mesh), static_cast<const ZYKmesh*>(b->mesh));
}
