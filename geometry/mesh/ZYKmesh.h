#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

// Face flag bits shared by MeshFace and DFmeshFace.
inline constexpr std::uint16_t kFaceFlagCap = 1;          // cap face made by a plane cut
inline constexpr std::uint16_t kFaceFlagCrossing = 2;     // face crosses the plane being cut
inline constexpr std::uint16_t kFaceFlagMultiUV = 4;      // index arrays for more than one UV set
inline constexpr std::uint16_t kFaceFlagHostCutFace = 8;  // face was a cut face in the host mesh
inline constexpr std::uint16_t kFaceFlagSubdivided = 16;  // face replaced by its subdivision quads

// Room of a MeshFace: corners and edges.
inline constexpr unsigned kMeshFaceMaxVertices = 32;

// One face of a ZYKmesh: a fixed record, so faces never need heap arrays.
// Edge k runs from corner k to corner k+1 (cyclically); edges[k] is its index
// in the edge table of the mesh's adjacency. A new record has every field
// (and every padding byte) zero.
struct MeshFace {
    MeshFace() noexcept
    {
        // Cleared by 16-byte stores. Zero initialisers per field, or one
        // memset of the record's fixed size, compile to `rep stos` strings,
        // slow to start for records made by the thousand (a hull's output);
        // these stores compile to vector moves, and the records of a new[]
        // array to a single fill of the whole array.
        using Bytes16 = unsigned char __attribute__((vector_size(16)));
        static_assert(sizeof(MeshFace) % sizeof(Bytes16) == 0, "the stores cover the record exactly");
        const Bytes16 zero = {};
        auto* bytes = reinterpret_cast<unsigned char*>(this);
        for (std::size_t at = 0; at < sizeof(MeshFace); at += sizeof(Bytes16))
            std::memcpy(bytes + at, &zero, sizeof(Bytes16));
    }

    // Arrays of records (new MeshFace[n], released with delete[]) take
    // their memory from largeArrayAllocate: a large hull's output runs to
    // some 190,000 records of 400 bytes, which huge pages fault in 2 MB at a
    // time. Every form of new[] and delete[] on the records goes through
    // these; single records and containers of records use the usual heap.
    static void* operator new[](std::size_t bytes);
    static void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete[](void* block, const std::nothrow_t&) noexcept;

    std::uint32_t numVertices;
    std::uint32_t vertexIndices[kMeshFaceMaxVertices];
    std::uint32_t uvIndices[kMeshFaceMaxVertices];
    std::uint32_t numEdges;
    std::uint32_t edges[kMeshFaceMaxVertices];
    std::uint8_t alive;  // 1 = present; the plane cutter clears it for removed faces
    std::uint16_t flags;
    std::uint16_t groupId;  // face group counted from 1; 0 = not labelled
    std::uint8_t shadingIndex;
};

// The engine's polygon mesh. Local arrays are filled by the builder; world
// arrays are recomputed from them by placement. The record owns its seven
// arrays (any may be null): faces, vertices, worldVertices, uvs, faceNormals,
// worldFaceNormals and vertexVelocities. Every array is made with new[] and
// released with delete[]; code that swaps in a new array must make it the
// same way. Copies are deep.
class ZYKmesh {
public:
    ZYKmesh();
    ~ZYKmesh();
    ZYKmesh(const ZYKmesh& other);
    ZYKmesh& operator=(const ZYKmesh& other);

    std::uint32_t numFaces;
    MeshFace* faces;
    std::uint32_t numVertices;  // entries in vertices, worldVertices, vertexVelocities
    std::uint32_t numUVs;       // entries in uvs; 0 without texture coordinates
    Mgc::MgcVector3* vertices;
    Mgc::MgcVector3* worldVertices;
    Mgc::MgcVector3* uvs;  // (u, v, 0)
    Mgc::MgcVector3* faceNormals;
    Mgc::MgcVector3* worldFaceNormals;
    Mgc::MgcVector3* vertexVelocities;  // for keyed, deforming bodies
    std::uint8_t hasVertexVelocities;   // 1 when vertexVelocities holds values
    Mgc::MgcVector3* vertexNormals;     // optional, numVertices entries; null when absent
    std::uint8_t hasVertexNormals;      // 1 when vertexNormals holds values
    std::uint8_t animated;              // 1 on the mesh of a keyed body (set by the host layer)
    Mgc::MgcVector3 center;
    Mgc::MgcVector3 worldCenter;
    double radius;       // bound of the local vertices about center
    double worldRadius;  // bound after the last placement, about worldCenter
    Mgc::MgcMatrix3 rotation;
    Mgc::MgcVector3 translation;
    Mgc::MgcVector3 scale;
    std::int32_t numMeshGroups;
    std::int16_t meshId;

private:
    void releaseArrays();
    void copyFrom(const ZYKmesh& other);
};

// A new mesh with zeroed vertex, world vertex and velocity arrays, numFaces
// empty live faces and zeroed normals; null when a count is 0 or memory runs
// out.
ZYKmesh* allocateMesh(int numVertices, int numFaces);
// The same with numUVs zeroed texture coordinates.
ZYKmesh* allocateMesh(int numVertices, int numUVs, int numFaces);
// A deep copy of the geometry, placement, centre and radius of `source`
// (velocities are not copied: the copy's are zero); null when the source is
// null or empty, or memory runs out. The caller owns the copy.
ZYKmesh* copyMesh(const ZYKmesh* source);
// Destroys the mesh held by *holder (if any) and sets *holder to null.
void destroyMesh(ZYKmesh** holder);
// Copies corners, UV indices, edges, flags, groupId and shadingIndex; the
// target's alive flag and entries past the source's counts stay as they were.
void copyMeshFace(const MeshFace& source, MeshFace& target);
