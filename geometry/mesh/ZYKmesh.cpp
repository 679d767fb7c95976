/*
 * Creates, copies and destroys polygon mesh records that own their arrays. Copying has two routes:
 * the copy constructor and assignment carry the whole record over through copyFrom, while copyMesh
 * returns a new heap record with geometry and placement but zeroed velocities. allocateMesh and
 * copyMesh keep the unfinished record in a unique_ptr, so running out of memory partway releases
 * what was built and gives null, where the copy constructor and assignment throw instead. Face
 * arrays pass through MeshFace's own new[] and delete[], which draw on the large array allocator.
 */
#include "geometry/mesh/ZYKmesh.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "geometry/math/LargeArray.h"
#include "geometry/mesh/MeshRecordCopy.h"

namespace {

using mesh_record::duplicateArray;
using mesh_record::releaseArray;

// count zero vectors (the vector's default value).
Mgc::MgcVector3* zeroVectors(std::size_t count)
{
    return new Mgc::MgcVector3[count];
}

// Leaves target.alive alone, so each caller decides whether the face counts as present. Index
// entries past the copied counts also keep their old values: a triangle copied over a five-corner
// face sets numVertices to 3 while vertexIndices[3] and [4] stay as they were.
void copyFaceFields(const MeshFace& source, MeshFace& target)
{
    // The counts are clamped to the 32 entries a record can hold, because they bound the copies
    // below; a source count of 40 would be stored as 32, with the first 32 indices.
    const std::uint32_t corners = std::min<std::uint32_t>(source.numVertices, kMeshFaceMaxVertices);
    const std::uint32_t edges = std::min<std::uint32_t>(source.numEdges, kMeshFaceMaxVertices);
    target.numVertices = corners;
    target.numEdges = edges;
    std::copy(source.vertexIndices, source.vertexIndices + corners, target.vertexIndices);
    std::copy(source.uvIndices, source.uvIndices + corners, target.uvIndices);
    std::copy(source.edges, source.edges + edges, target.edges);
    target.flags = source.flags;
    target.groupId = source.groupId;
    target.shadingIndex = source.shadingIndex;
}

}  // namespace

void* MeshFace::operator new[](std::size_t bytes)
{
    // The allocator reports failure with null, but this form of new[] must not return null, so the
    // failure becomes the bad_alloc that allocateMesh and copyMesh catch.
    void* block = largeArrayAllocate(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* MeshFace::operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    // Null is a valid result for the nothrow form: the new expression then skips the constructors
    // and yields null itself.
    return largeArrayAllocate(bytes);
}

void MeshFace::operator delete[](void* block) noexcept
{
    largeArrayRelease(block);
}

void MeshFace::operator delete[](void* block, const std::nothrow_t&) noexcept
{
    largeArrayRelease(block);
}

// Every array pointer starts null so that releaseArrays can run on a record at any stage of being
// filled. A new array member has to be added here and in releaseArrays, copyFrom and operator=.
ZYKmesh::ZYKmesh()
    : numFaces(0), faces(nullptr), numVertices(0), numUVs(0), vertices(nullptr), worldVertices(nullptr), uvs(nullptr),
      faceNormals(nullptr), worldFaceNormals(nullptr), vertexVelocities(nullptr), hasVertexVelocities(0),
      vertexNormals(nullptr), hasVertexNormals(0), animated(0), center(0.0, 0.0, 0.0), worldCenter(0.0, 0.0, 0.0),
      radius(0.0), worldRadius(0.0), rotation(),  // all zeros: a record is not placed until placement runs
      translation(0.0, 0.0, 0.0), scale(0.0, 0.0, 0.0), numMeshGroups(0), meshId(0)
{}

ZYKmesh::~ZYKmesh()
{
    releaseArrays();
}

void ZYKmesh::releaseArrays()
{
    releaseArray(uvs);
    releaseArray(vertices);
    releaseArray(worldVertices);
    releaseArray(faceNormals);
    releaseArray(worldFaceNormals);
    releaseArray(vertexVelocities);
    releaseArray(vertexNormals);
    releaseArray(faces);
}

// Deep copy of every field into a record whose array pointers are all null.
void ZYKmesh::copyFrom(const ZYKmesh& other)
{
    numFaces = other.numFaces;
    numVertices = other.numVertices;
    numUVs = other.numUVs;
    hasVertexVelocities = other.hasVertexVelocities;
    hasVertexNormals = other.hasVertexNormals;
    animated = other.animated;
    mesh_record::copyPlacementAndBounds(other, *this);
    numMeshGroups = other.numMeshGroups;
    meshId = other.meshId;

    // Face arrays are sized by numFaces, vertex arrays by numVertices and uvs by numUVs; a wrong
    // pairing would read past the source. Each result is stored at once, so if a later allocation
    // throws, the earlier arrays already belong to this record and can be released.
    faces = duplicateArray(other.faces, other.numFaces);
    vertices = duplicateArray(other.vertices, other.numVertices);
    worldVertices = duplicateArray(other.worldVertices, other.numVertices);
    uvs = duplicateArray(other.uvs, other.numUVs);
    faceNormals = duplicateArray(other.faceNormals, other.numFaces);
    worldFaceNormals = duplicateArray(other.worldFaceNormals, other.numFaces);
    vertexVelocities = duplicateArray(other.vertexVelocities, other.numVertices);
    vertexNormals = duplicateArray(other.vertexNormals, other.numVertices);
}

// Delegating to the default constructor nulls the pointers before copyFrom starts. It also
// completes the object, so an exception leaving this body runs the destructor after the catch
// block, and releaseArrays is then called twice; the second call depends on the first having left
// the pointers null.
ZYKmesh::ZYKmesh(const ZYKmesh& other) : ZYKmesh()
{
    try {
        copyFrom(other);
    } catch (...) {
        releaseArrays();
        throw;
    }
}

ZYKmesh& ZYKmesh::operator=(const ZYKmesh& other)
{
    if (this == &other) {
        return *this;
    }
    // Build the copy first so that a failed allocation leaves this record as it was.
    ZYKmesh copy(other);
    // The array pointers must be swapped, not assigned: with plain assignment both records would
    // own the same blocks and each would delete them. Flags and other plain values own nothing, so
    // copying them one way is enough.
    std::swap(numFaces, copy.numFaces);
    std::swap(faces, copy.faces);
    std::swap(numVertices, copy.numVertices);
    std::swap(numUVs, copy.numUVs);
    std::swap(vertices, copy.vertices);
    std::swap(worldVertices, copy.worldVertices);
    std::swap(uvs, copy.uvs);
    std::swap(faceNormals, copy.faceNormals);
    std::swap(worldFaceNormals, copy.worldFaceNormals);
    std::swap(vertexVelocities, copy.vertexVelocities);
    hasVertexVelocities = copy.hasVertexVelocities;
    std::swap(vertexNormals, copy.vertexNormals);
    hasVertexNormals = copy.hasVertexNormals;
    animated = copy.animated;
    mesh_record::copyPlacementAndBounds(copy, *this);
    numMeshGroups = copy.numMeshGroups;
    meshId = copy.meshId;
    return *this;  // the old arrays leave with `copy`
}

ZYKmesh* allocateMesh(int numVertices, int numFaces)
{
    // Zero UVs leaves uvs null.
    return allocateMesh(numVertices, 0, numFaces);
}

ZYKmesh* allocateMesh(int numVertices, int numUVs, int numFaces)
{
    // Negative counts are refused like zero ones: they cannot size an array.
    if (numVertices <= 0 || numFaces <= 0 || numUVs < 0) {
        return nullptr;
    }
    try {
        // The unique_ptr owns the half-built record until release(), so a bad_alloc from any later
        // array destroys the record together with the arrays it already holds.
        auto mesh = std::make_unique<ZYKmesh>();
        mesh->numVertices = static_cast<std::uint32_t>(numVertices);
        mesh->vertices = zeroVectors(mesh->numVertices);
        // The velocity array exists from the start but its flag stays 0, so the zeros are not
        // taken for real values. Vertex normals, by contrast, stay null.
        mesh->vertexVelocities = zeroVectors(mesh->numVertices);
        mesh->hasVertexVelocities = 0;
        mesh->worldVertices = zeroVectors(mesh->numVertices);
        mesh->numUVs = static_cast<std::uint32_t>(numUVs);
        if (mesh->numUVs > 0) {
            mesh->uvs = zeroVectors(mesh->numUVs);
        }
        mesh->numFaces = static_cast<std::uint32_t>(numFaces);
        mesh->faces = new MeshFace[mesh->numFaces];
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
            // The MeshFace constructor clears the whole record, which would mean a removed face,
            // so each one is marked present here. Its corner and edge counts are still 0 until
            // someone fills them.
            mesh->faces[f].alive = 1;
        }
        mesh->faceNormals = zeroVectors(mesh->numFaces);
        mesh->worldFaceNormals = zeroVectors(mesh->numFaces);
        return mesh.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ZYKmesh* copyMesh(const ZYKmesh* source)
{
    // A record without vertices or faces gives null, not an empty copy, so null does not by itself
    // mean that memory ran out.
    if (source == nullptr || source->numVertices == 0 || source->numFaces == 0) {
        return nullptr;
    }
    try {
        // Fields not set below keep their constructor defaults: vertexNormals is null with its
        // flag 0, and animated, numMeshGroups and meshId are 0. Use the copy constructor where
        // those must survive.
        auto mesh = std::make_unique<ZYKmesh>();
        mesh->numVertices = source->numVertices;
        mesh->vertices = duplicateArray(source->vertices, source->numVertices);
        mesh->worldVertices = duplicateArray(source->worldVertices, source->numVertices);
        // Velocities describe one frame of a keyed body; a copy starts without them.
        mesh->vertexVelocities = zeroVectors(source->numVertices);
        mesh->hasVertexVelocities = 0;

        mesh->numUVs = source->numUVs;
        if (source->numUVs != 0) {
            mesh->uvs = duplicateArray(source->uvs, source->numUVs);
        }

        mesh->numFaces = source->numFaces;
        // The face array is made even when the source has none; its records then stay all zero,
        // with alive at 0.
        mesh->faces = new MeshFace[source->numFaces];
        if (source->faces != nullptr) {
            for (std::uint32_t f = 0; f < source->numFaces; ++f) {
                copyFaceFields(source->faces[f], mesh->faces[f]);
                // Copied separately because copyFaceFields skips it; without this line every face
                // of the copy would count as removed.
                mesh->faces[f].alive = source->faces[f].alive;
            }
        }
        mesh->faceNormals = duplicateArray(source->faceNormals, source->numFaces);
        mesh->worldFaceNormals = duplicateArray(source->worldFaceNormals, source->numFaces);

        mesh_record::copyPlacementAndBounds(*source, *mesh);
        return mesh.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void destroyMesh(ZYKmesh** holder)
{
    if (holder == nullptr) {
        return;
    }
    // Deleting null does nothing, so an empty holder is accepted. The mesh must be a single object
    // made with new, as allocateMesh and copyMesh make it, and other pointers to it dangle
    // afterwards.
    delete *holder;
    *holder = nullptr;
}

void copyMeshFace(const MeshFace& source, MeshFace& target)
{
    copyFaceFields(source, target);
}
