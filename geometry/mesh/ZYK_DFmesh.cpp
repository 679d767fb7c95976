#include "geometry/mesh/ZYK_DFmesh.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "geometry/mesh/MeshRecordCopy.h"

namespace {

using IndexArray = std::unique_ptr<std::uint32_t[]>;

// A zeroed index array of count entries.
IndexArray newIndices(std::size_t count)
{
    return IndexArray(new std::uint32_t[count]());
}

// A new array of capacity entries holding the first `keep` entries of source.
IndexArray grownIndices(const std::uint32_t* source, std::size_t keep, std::size_t capacity)
{
    IndexArray grown = newIndices(capacity);
    if (source != nullptr) {
        std::copy(source, source + keep, grown.get());
    }
    return grown;
}

// The counts, capacities and UV-set flag of a face whose arrays were just
// remade empty for `capacity` entries and `sets` UV sets.
void setEmptyCounts(DFmeshFace& face, unsigned capacity, unsigned sets)
{
    if (sets > 1) {
        face.flags |= kFaceFlagMultiUV;
    } else {
        // No further index arrays remain, so the face must not claim them.
        face.flags &= static_cast<std::uint16_t>(~kFaceFlagMultiUV);
    }
    face.numUVSets = static_cast<std::uint8_t>(sets);
    face.numVertices = 0;
    face.indexCapacity = capacity;
    face.numEdges = 0;
    face.edgeCapacity = capacity;
}

// Entries of the one allocation holding a face's arrays: `capacity` for
// each of the corners, UV set 0, `extras` further sets and the edges; at
// least one, so that every array of it (even an empty one) lies inside.
std::size_t blockEntries(std::size_t capacity, unsigned extras)
{
    const std::size_t arrays = 3u + extras;
    if (capacity > std::numeric_limits<std::size_t>::max() / arrays)
        throw std::bad_array_new_length();  // as new[] of the separate arrays would
    return std::max<std::size_t>(capacity * arrays, 1u);
}

// That allocation, zeroed.
IndexArray newBlock(std::size_t capacity, unsigned extras)
{
    return newIndices(blockEntries(capacity, extras));
}

using mesh_record::duplicateArray;
using mesh_record::releaseArray;

// The number of further UV index arrays a face needs for numUVSets sets
// (numUVSets is capped at the record's limit of 8).
unsigned extraSetCount(unsigned numUVSets)
{
    const unsigned sets = std::min(numUVSets, kMaxUVSets);
    return sets > 1 ? sets - 1 : 0;
}

unsigned clampUVSets(int numUVSets)
{
    if (numUVSets < 0) {
        return 0;
    }
    return std::min(static_cast<unsigned>(numUVSets), kMaxUVSets);
}

}  // namespace

// --- DFmeshFace -------------------------------------------------------------

DFmeshFace::DFmeshFace(const DFmeshFace& other) : DFmeshFace()
{
    // Arrays keep the source's capacities; only counted entries are copied.
    IndexArray vertexCopy;
    IndexArray uvCopy;
    IndexArray extraCopy[kExtraUVSlots];
    IndexArray edgeCopy;
    if (other.vertexIndices != nullptr) {
        vertexCopy = grownIndices(other.vertexIndices, other.numVertices, other.indexCapacity);
    }
    if (other.uvIndices != nullptr) {
        uvCopy = grownIndices(other.uvIndices, other.numVertices, other.indexCapacity);
    }
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        if (other.extraUVIndices[k] != nullptr) {
            extraCopy[k] = grownIndices(other.extraUVIndices[k], other.numVertices, other.indexCapacity);
        }
    }
    if (other.edges != nullptr) {
        edgeCopy = grownIndices(other.edges, other.numEdges, other.edgeCapacity);
    }
    vertexIndices = vertexCopy.release();
    uvIndices = uvCopy.release();
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        extraUVIndices[k] = extraCopy[k].release();
    }
    edges = edgeCopy.release();
    takeCountsAndMarks(other);
}

DFmeshFace& DFmeshFace::operator=(const DFmeshFace& other)
{
    if (this != &other) {
        DFmeshFace copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DFmeshFace::DFmeshFace(DFmeshFace&& other) noexcept : DFmeshFace()
{
    *this = std::move(other);
}

void DFmeshFace::init(int capacity, int uvSetCount)
{
    const std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    const unsigned sets = clampUVSets(uvSetCount);
    normal = Mgc::MgcVector3(0.0, 0.0, 0.0);
    const unsigned extras = extraSetCount(sets);
    IndexArray block = newBlock(room, extras);

    placeBlock(block.release(), room, extras);
    blockInSlab_ = 0;
    flags = sets >= 2 ? kFaceFlagMultiUV : 0;
    numUVSets = static_cast<std::uint8_t>(sets);
    numVertices = 0;
    indexCapacity = static_cast<std::uint32_t>(room);
    numEdges = 0;
    edgeCapacity = static_cast<std::uint32_t>(room);
    alive = 1;
    pieceId = 0;
    shadingIndex = 0;
}

std::uint32_t* DFmeshFace::newBlockFor(std::size_t capacity, unsigned extras, FaceArraySlab* slab)
{
    std::uint32_t* const block = slab != nullptr ? slab->take(blockEntries(capacity, extras))
                                                 : newBlock(capacity, extras).release();
    return block;
}

inline void DFmeshFace::placeBlock(std::uint32_t* block, std::size_t capacity, unsigned extras) noexcept
{
    block_ = block;
    blockEnd_ = block + blockEntries(capacity, extras);
    vertexIndices = block;
    uvIndices = block + capacity;
    std::uint32_t* next = uvIndices + capacity;
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        extraUVIndices[k] = nullptr;
    }
    for (unsigned k = 0; k < extras; ++k) {
        extraUVIndices[k] = next;
        next += capacity;
    }
    edges = next;
}

void DFmeshFace::resize(unsigned capacity, unsigned uvSetCount)
{
    if (capacity == 0) {
        return;
    }
    const unsigned sets = std::min(uvSetCount, kMaxUVSets);
    // Allocate everything before releasing, so a failed allocation leaves the face intact.
    IndexArray vertexArray = newIndices(capacity);
    IndexArray uvArray = newIndices(capacity);
    IndexArray extraArrays[kExtraUVSlots];
    for (unsigned k = 0; k < extraSetCount(sets); ++k) {
        extraArrays[k] = newIndices(capacity);
    }
    IndexArray edgeArray = newIndices(capacity);

    release();
    vertexIndices = vertexArray.release();
    uvIndices = uvArray.release();
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        extraUVIndices[k] = extraArrays[k].release();
    }
    edges = edgeArray.release();
    setEmptyCounts(*this, capacity, sets);
}

void DFmeshFace::resizeInOneBlock(unsigned capacity, unsigned uvSetCount, FaceArraySlab* slab)
{
    if (capacity == 0) {
        return;
    }
    const unsigned sets = std::min(uvSetCount, kMaxUVSets);
    // Allocated before anything is released, so a failure leaves the face intact.
    std::uint32_t* const block = newBlockFor(capacity, extraSetCount(sets), slab);

    release();
    placeBlock(block, capacity, extraSetCount(sets));
    blockInSlab_ = slab != nullptr ? 1 : 0;
    setEmptyCounts(*this, capacity, sets);
}

inline bool DFmeshFace::outsideBlock(const std::uint32_t* array) const noexcept
{
    const std::less<const std::uint32_t*> before;
    return before(array, block_) || !before(array, blockEnd_);
}

void DFmeshFace::dropArray(std::uint32_t*& array) noexcept
{
    if (array != nullptr && (block_ == nullptr || outsideBlock(array))) {
        delete[] array;
    }
    array = nullptr;
}

void DFmeshFace::releaseHeld() noexcept
{
    if (block_ != nullptr) {
        // Arrays in the one allocation go with it; any set from outside on its own.
        const auto releaseOwn = [this](std::uint32_t*& array) {
            if (array != nullptr && outsideBlock(array)) {
                delete[] array;
            }
            array = nullptr;
        };
        releaseOwn(vertexIndices);
        releaseOwn(uvIndices);
        if (holdsExtraUVArrays(*this)) {
            for (unsigned k = 0; k < kExtraUVSlots; ++k) {
                releaseOwn(extraUVIndices[k]);
            }
        }
        releaseOwn(edges);
        if (blockInSlab_ == 0) {
            delete[] block_;
        }
        block_ = nullptr;
        blockEnd_ = nullptr;
        blockInSlab_ = 0;
        return;
    }
    releaseArray(vertexIndices);
    releaseArray(uvIndices);
    if (holdsExtraUVArrays(*this)) {
        for (unsigned k = 0; k < kExtraUVSlots; ++k) {
            releaseArray(extraUVIndices[k]);
        }
    }
    releaseArray(edges);
}

void DFmeshFace::copyTo(DFmeshFace& target) const
{
    copyTo(target, 0);
}

void DFmeshFace::copyTo(DFmeshFace& target, std::uint32_t room) const
{
    copyInto(target, room, nullptr);
}

void DFmeshFace::copyInto(DFmeshFace& target, std::uint32_t room, FaceArraySlab* slab) const
{
    if (&target == this) {
        return;
    }
    const unsigned sets = std::min<unsigned>(numUVSets, kMaxUVSets);
    const std::uint32_t length = std::max(numVertices, numEdges);
    if (sets <= 1 && length > 0 && target.block_ == nullptr && !holdsFaceArrays(target)) {
        const std::uint32_t capacity = std::max(length, room);
        copyIntoEmpty(target, target.newBlockFor(capacity, 0, slab), capacity, slab != nullptr);
        return;
    }
    target.resizeInOneBlock(length > 0 ? std::max(length, room) : 0, sets, slab);
    // An empty source leaves the target's arrays; make sure they still cover
    // the UV sets the target is about to claim.
    for (unsigned k = 0; k < extraSetCount(sets) && target.vertexIndices != nullptr; ++k) {
        if (target.extraUVIndices[k] == nullptr) {
            target.extraUVIndices[k] = newIndices(target.indexCapacity).release();
        }
    }

    if (numEdges > 0 && edges != nullptr) {
        std::copy(edges, edges + numEdges, target.edges);
    }
    target.numEdges = numEdges;
    if (numVertices > 0) {
        if (vertexIndices != nullptr) {
            std::copy(vertexIndices, vertexIndices + numVertices, target.vertexIndices);
        }
        if (uvIndices != nullptr) {
            std::copy(uvIndices, uvIndices + numVertices, target.uvIndices);
        }
        if ((flags & kFaceFlagMultiUV) != 0) {
            for (unsigned k = 0; k < extraSetCount(sets); ++k) {
                if (extraUVIndices[k] != nullptr) {
                    std::copy(extraUVIndices[k], extraUVIndices[k] + numVertices, target.extraUVIndices[k]);
                }
            }
        }
    }
    target.flags = flags;
    if (sets <= 1) {
        target.flags &= static_cast<std::uint16_t>(~kFaceFlagMultiUV);
    }
    target.numUVSets = static_cast<std::uint8_t>(sets);
    target.numVertices = numVertices;
    target.pieceId = pieceId;
    target.shadingIndex = shadingIndex;
}

void DFmeshFace::reserve(int capacity, int uvSetCount)
{
    // The face must keep what it holds: never shrink below its counts.
    std::size_t room = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    room = std::max<std::size_t>(room, numVertices);
    room = std::max<std::size_t>(room, numEdges);
    const unsigned sets = clampUVSets(uvSetCount);
    const unsigned extras = extraSetCount(sets);
    const bool hadIndices = vertexIndices != nullptr;
    const std::size_t keep = hadIndices ? numVertices : 0;

    // Everything is allocated before anything is replaced.
    IndexArray vertexArray = grownIndices(vertexIndices, keep, room);
    IndexArray uvArray = grownIndices(uvIndices, keep, room);
    IndexArray extraArrays[kExtraUVSlots];
    for (unsigned k = 0; k < extras; ++k) {
        extraArrays[k] = grownIndices(extraUVIndices[k], keep, room);
    }
    const bool hadEdges = edges != nullptr;
    IndexArray edgeArray = grownIndices(edges, hadEdges ? numEdges : 0, room);

    bool droppedExtraSets = false;
    for (unsigned k = extras; k < kExtraUVSlots; ++k) {
        // Arrays of sets past the new count would no longer grow with the
        // face; they go rather than linger at a smaller capacity.
        droppedExtraSets = droppedExtraSets || extraUVIndices[k] != nullptr;
    }
    // The old arrays leave with `old` (the one allocation too, if any).
    DFmeshFace old;
    swapArrays(old);
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        extraUVIndices[k] = extraArrays[k].release();
    }
    vertexIndices = vertexArray.release();
    uvIndices = uvArray.release();
    indexCapacity = static_cast<std::uint32_t>(room);
    if (!hadIndices) {
        numVertices = 0;
    }
    if (sets > 1) {
        flags |= kFaceFlagMultiUV;
    } else if (droppedExtraSets) {
        flags &= static_cast<std::uint16_t>(~kFaceFlagMultiUV);
    }
    numUVSets = static_cast<std::uint8_t>(sets);

    edges = edgeArray.release();
    if (!hadEdges) {
        numEdges = 0;
    }
    edgeCapacity = static_cast<std::uint32_t>(room);
}

void destroyDFmeshFace(DFmeshFace* face)
{
    if (face != nullptr) {
        face->release();
    }
}

// --- ZYK_DFmesh -------------------------------------------------------------

ZYK_DFmesh::ZYK_DFmesh()
    : numFaces(0), faces(nullptr), numVertices(0), numUVs(0), vertices(nullptr), worldVertices(nullptr),
      uvs(nullptr), extraUVs{}, faceNormals(nullptr), worldFaceNormals(nullptr), vertexVelocities(nullptr),
      hasVertexVelocities(0), center(0.0, 0.0, 0.0), worldCenter(0.0, 0.0, 0.0), radius(0.0), worldRadius(0.0),
      rotation(),  // all zeros until the builder places the mesh
      translation(0.0, 0.0, 0.0), scale(0.0, 0.0, 0.0), numPieces(0), numUVSets(0), shardId(0), flags(0)
{}

ZYK_DFmesh::~ZYK_DFmesh()
{
    releaseArrays();
    numUVSets = 0;
    shardId = 0;
    flags = 0;
}

void ZYK_DFmesh::releaseArrays()
{
    releaseArray(uvs);
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        releaseArray(extraUVs[k]);
    }
    releaseArray(vertices);
    releaseArray(worldVertices);
    releaseArray(faceNormals);
    releaseArray(worldFaceNormals);
    releaseArray(vertexVelocities);
    // delete[] runs every record's destructor, which releases its arrays,
    // however many records the array was made with.
    releaseArray(faces);
}

// Deep copy of every field into a record whose array pointers are all null.
void ZYK_DFmesh::copyFrom(const ZYK_DFmesh& other)
{
    numFaces = other.numFaces;
    numVertices = other.numVertices;
    numUVs = other.numUVs;
    hasVertexVelocities = other.hasVertexVelocities;
    mesh_record::copyPlacementAndBounds(other, *this);
    numPieces = other.numPieces;
    numUVSets = other.numUVSets;
    shardId = other.shardId;
    flags = other.flags;

    vertices = duplicateArray(other.vertices, other.numVertices);
    worldVertices = duplicateArray(other.worldVertices, other.numVertices);
    vertexVelocities = duplicateArray(other.vertexVelocities, other.numVertices);
    uvs = duplicateArray(other.uvs, other.numUVs);
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        extraUVs[k] = duplicateArray(other.extraUVs[k], other.numUVs);
    }
    faceNormals = duplicateArray(other.faceNormals, other.numFaces);
    worldFaceNormals = duplicateArray(other.worldFaceNormals, other.numFaces);
    // Faces copy themselves deeply (DFmeshFace copy assignment).
    faces = duplicateArray(other.faces, other.numFaces);
}

ZYK_DFmesh::ZYK_DFmesh(const ZYK_DFmesh& other) : ZYK_DFmesh()
{
    try {
        copyFrom(other);
    } catch (...) {
        releaseArrays();
        throw;
    }
}

ZYK_DFmesh& ZYK_DFmesh::operator=(const ZYK_DFmesh& other)
{
    if (this == &other) {
        return *this;
    }
    // Build the copy first so that a failed allocation leaves this record as it was.
    ZYK_DFmesh copy(other);
    std::swap(numFaces, copy.numFaces);
    std::swap(faces, copy.faces);
    // The old faces may hold arrays of this mesh's slab: they leave together.
    std::swap(faceSlab_, copy.faceSlab_);
    std::swap(numVertices, copy.numVertices);
    std::swap(numUVs, copy.numUVs);
    std::swap(vertices, copy.vertices);
    std::swap(worldVertices, copy.worldVertices);
    std::swap(uvs, copy.uvs);
    for (unsigned k = 0; k < kExtraUVSlots; ++k) {
        std::swap(extraUVs[k], copy.extraUVs[k]);
    }
    std::swap(faceNormals, copy.faceNormals);
    std::swap(worldFaceNormals, copy.worldFaceNormals);
    std::swap(vertexVelocities, copy.vertexVelocities);
    hasVertexVelocities = copy.hasVertexVelocities;
    mesh_record::copyPlacementAndBounds(copy, *this);
    numPieces = copy.numPieces;
    numUVSets = copy.numUVSets;
    shardId = copy.shardId;
    flags = copy.flags;
    return *this;  // the old arrays leave with `copy`
}

ZYK_DFmesh* allocateDFMesh(unsigned numVertices, unsigned numUVs, unsigned numFaces, unsigned numUVSets)
{
    if (numVertices == 0 || numFaces == 0 || numUVSets > kMaxUVSets) {
        return nullptr;
    }
    try {
        auto mesh = std::make_unique<ZYK_DFmesh>();
        mesh->numVertices = numVertices;
        mesh->vertices = new Mgc::MgcVector3[numVertices];
        mesh->vertexVelocities = new Mgc::MgcVector3[numVertices];
        mesh->hasVertexVelocities = 0;
        mesh->worldVertices = new Mgc::MgcVector3[numVertices];

        mesh->numUVs = numUVs;
        if (numUVs != 0) {
            mesh->uvs = new Mgc::MgcVector3[numUVs];
            mesh->numUVSets = numUVSets;
            if (numUVSets > 1) {
                mesh->flags |= kFaceFlagMultiUV;
                for (unsigned k = 0; k < extraSetCount(numUVSets); ++k) {
                    mesh->extraUVs[k] = new Mgc::MgcVector3[numUVs];
                }
            }
        }

        mesh->numFaces = numFaces;
        mesh->faces = new DFmeshFace[numFaces];
        mesh->faceNormals = new Mgc::MgcVector3[numFaces];
        mesh->worldFaceNormals = new Mgc::MgcVector3[numFaces];
        return mesh.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// What copyDFMesh copies apart from the faces and their normals.
std::unique_ptr<ZYK_DFmesh> copyAllButFaces(const ZYK_DFmesh& source)
{
    auto mesh = std::make_unique<ZYK_DFmesh>();
    mesh->numVertices = source.numVertices;
    mesh->vertices = duplicateArray(source.vertices, source.numVertices);
    mesh->worldVertices = duplicateArray(source.worldVertices, source.numVertices);
    mesh->vertexVelocities = new Mgc::MgcVector3[source.numVertices];
    mesh->hasVertexVelocities = 0;
    copyDFMeshUVsAndPlacement(source, *mesh);
    return mesh;
}

}  // namespace

void copyDFMeshUVsAndPlacement(const ZYK_DFmesh& source, ZYK_DFmesh& target)
{
    target.numUVs = source.numUVs;
    if (source.numUVs != 0) {
        target.uvs = duplicateArray(source.uvs, source.numUVs);
        // The further sets the source's flags declare; arrays it holds
        // undeclared are not in use and are not copied.
        const unsigned declared = (source.flags & kFaceFlagMultiUV) != 0 ? extraSetCount(source.numUVSets) : 0;
        for (unsigned k = 0; k < declared; ++k) {
            target.extraUVs[k] = duplicateArray(source.extraUVs[k], source.numUVs);
        }
    }
    target.flags = source.flags;
    target.numUVSets = source.numUVSets;
    mesh_record::copyPlacementAndBounds(source, target);
}

ZYK_DFmesh* copyDFMesh(const ZYK_DFmesh* source)
{
    if (source == nullptr || source->numVertices == 0 || source->numFaces == 0) {
        return nullptr;
    }
    try {
        std::unique_ptr<ZYK_DFmesh> mesh = copyAllButFaces(*source);
        mesh->numFaces = source->numFaces;
        mesh->faces = new DFmeshFace[source->numFaces];
        if (source->faces != nullptr) {
            for (std::uint32_t f = 0; f < source->numFaces; ++f) {
                // Each face copies the UV sets it carries itself, never more.
                source->faces[f].copyTo(mesh->faces[f]);
                mesh->faces[f].alive = source->faces[f].alive;
            }
        }
        mesh->faceNormals = duplicateArray(source->faceNormals, source->numFaces);
        mesh->worldFaceNormals = duplicateArray(source->worldFaceNormals, source->numFaces);
        return mesh.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void destroyDFMesh(ZYK_DFmesh** holder)
{
    if (holder == nullptr) {
        return;
    }
    delete *holder;
    *holder = nullptr;
}
