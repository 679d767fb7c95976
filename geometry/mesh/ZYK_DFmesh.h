#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/FaceArraySlab.h"
#include "geometry/mesh/ZYKmesh.h"  // face flag bits

// UV sets of a cuttable mesh: set 0 plus at most seven further sets, held in
// the first seven of the eight extra slots.
inline constexpr unsigned kMaxUVSets = 8;
inline constexpr unsigned kExtraUVSlots = 8;

// One face of a ZYK_DFmesh, with heap index arrays that cutting can grow.
// The face owns vertexIndices, uvIndices, the used extraUVIndices slots and
// edges; UV set k (1 <= k < numUVSets) lives in extraUVIndices[k-1].
// Copying a face copies its arrays; the destructor releases them.
//
// resize, reserve and the copy constructor make each array on its own with
// new[]; init, copyTo and resizeInOneBlock make all the face's arrays in one
// allocation instead, which goes only with the face (release, clear, the
// destructor, or a face operation that remakes them). An array may be set
// from outside (made with new[]). Which kind a face holds cannot be told from
// outside: one array is let go with dropArray, never with delete[].
//
// The one allocation may also come from a FaceArraySlab (the copies and
// resizes given one): it is then never released on its own, and goes with
// the slab, which must outlive the face's use of it (a mesh's slab outlives
// its faces; see ZYK_DFmesh::faceSlab).
struct DFmeshFace {
    DFmeshFace();
    ~DFmeshFace();
    DFmeshFace(const DFmeshFace& other);
    DFmeshFace& operator=(const DFmeshFace& other);
    DFmeshFace(DFmeshFace&& other) noexcept;
    DFmeshFace& operator=(DFmeshFace&& other) noexcept;

    // Lets go of one of the face's arrays (`array` names one of its pointer
    // fields) and nulls it: an array of the face's one allocation stays with
    // the allocation, any other is released with delete[].
    void dropArray(std::uint32_t*& array) noexcept;

    // Gives fresh storage (constructed, released or raw) a complete empty
    // state with arrays of `capacity` entries for `numUVSets` UV sets and
    // alive 1. It does not release earlier arrays.
    void init(int capacity, int numUVSets);
    // Remakes the arrays for `capacity` entries and `numUVSets` UV sets and
    // empties the face; capacity 0 changes nothing. For a single UV set bit 4
    // is cleared, since the face then has no further index arrays.
    void resize(unsigned capacity, unsigned numUVSets);
    // resize with the arrays made in one allocation (see above), taken
    // from `slab` when one is given.
    void resizeInOneBlock(unsigned capacity, unsigned numUVSets, FaceArraySlab* slab = nullptr);
    // Releases the index and edge arrays; counts stay.
    void release() noexcept;
    // Exchanges the index and edge arrays (and the allocation holding them)
    // with `other`; counts, capacities and everything else stay.
    void swapArrays(DFmeshFace& other) noexcept
    {
        std::swap(vertexIndices, other.vertexIndices);
        std::swap(uvIndices, other.uvIndices);
        for (unsigned k = 0; k < kExtraUVSlots; ++k) {
            std::swap(extraUVIndices[k], other.extraUVIndices[k]);
        }
        std::swap(edges, other.edges);
        std::swap(block_, other.block_);
        std::swap(blockEnd_, other.blockEnd_);
        std::swap(blockInSlab_, other.blockInSlab_);
    }
    // For this face as constructed (holding no array and no allocation) and
    // another face: takes the whole of `other`, its arrays with every count,
    // capacity and mark, and leaves `other` without arrays, corners, edges or
    // capacities (its normal, alive, flags, pieceId, shadingIndex and UV-set
    // count stay). The record is copied as one block: a cut hands nearly
    // every face on this way twice, and field by field the copy runs to
    // twice the instructions.
    void takeRecordOfEmpty(DFmeshFace& other) noexcept
    {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(DFmeshFace));
        other.numVertices = 0;
        other.indexCapacity = 0;
        other.vertexIndices = nullptr;
        other.uvIndices = nullptr;
        std::fill_n(other.extraUVIndices, kExtraUVSlots, nullptr);
        other.numEdges = 0;
        other.edgeCapacity = 0;
        other.edges = nullptr;
        other.block_ = nullptr;
        other.blockEnd_ = nullptr;
        other.blockInSlab_ = 0;
    }
    // Back to the state the constructor makes, the arrays released.
    void clear();
    // Deep copy of corners, UV indices (the face's own UV sets), edges,
    // flags, UV-set count, pieceId and shadingIndex; the target's alive and
    // normal stay.
    void copyTo(DFmeshFace& target) const;
    // The same copy with arrays of at least `room` entries (for a face that
    // is about to grow); a face without corners or edges is copied as above.
    void copyTo(DFmeshFace& target, std::uint32_t room) const;
    // The same copy with the target's arrays taken from `slab` (not null).
    void copyTo(DFmeshFace& target, std::uint32_t room, FaceArraySlab* slab) const;
    // Grows the arrays to `capacity` entries for `numUVSets` UV sets keeping
    // the current corners and edges.
    void reserve(int capacity, int numUVSets);

    std::uint32_t numVertices;
    std::uint32_t indexCapacity;  // room in vertexIndices, uvIndices and each used extraUVIndices
    std::uint32_t* vertexIndices;
    std::uint32_t* uvIndices;  // UV set 0
    std::uint32_t* extraUVIndices[kExtraUVSlots];
    std::uint32_t numEdges;
    std::uint32_t edgeCapacity;
    // Edge k runs from corner k to corner k+1 (cyclically); edges[k] is its
    // index in the edge table of the adjacency or of the plane cutter.
    std::uint32_t* edges;
    // Working normal of the hull and of the plane cutter; face operations
    // clear it and never copy it.
    Mgc::MgcVector3 normal;
    std::uint8_t alive;

private:
    // 1 when the one allocation (block_) lies in a FaceArraySlab and is not
    // the face's to release. (Here, in the byte after alive that would
    // otherwise be padding, so that the record keeps its size.)
    std::uint8_t blockInSlab_;

public:
    std::uint16_t flags;    // face flag bits (kFaceFlag...)
    std::uint16_t pieceId;  // connected piece counted from 1; 0 = not labelled
    std::uint8_t shadingIndex;
    std::uint8_t numUVSets;  // UV sets the index arrays were made for

private:
    // Releases the arrays of a face that holds at least one.
    void releaseHeld() noexcept;
    // True when `array` lies outside the one allocation (which the face holds);
    // defined with its only callers.
    bool outsideBlock(const std::uint32_t* array) const noexcept;
    // Points the face's arrays into `block` (made by the one-allocation
    // helper for `capacity` entries and `extras` further UV sets) in the
    // order corners, UV set 0, further sets, edges; the other extra slots
    // are nulled. Releases nothing.
    void placeBlock(std::uint32_t* block, std::size_t capacity, unsigned extras) noexcept;
    // The one allocation for `capacity` entries and `extras` further sets:
    // from `slab` when one is given (the face then marked so), else from
    // the heap. To be placed at once.
    std::uint32_t* newBlockFor(std::size_t capacity, unsigned extras, FaceArraySlab* slab);
    // copyTo behind both forms.
    void copyInto(DFmeshFace& target, std::uint32_t room, FaceArraySlab* slab) const;
    // The usual copy: into a face holding nothing (a face made or cleared
    // for it) from a face with corners or edges and at most one UV set, its
    // one allocation `block` of three arrays of `capacity` entries (corners,
    // UV set 0, edges), from a slab when `inSlab`.
    void copyIntoEmpty(DFmeshFace& target, std::uint32_t* block, std::uint32_t capacity, bool inSlab) const;

    // The one allocation holding the arrays init, copyTo and
    // resizeInOneBlock made ([block_, blockEnd_)); null when there is none.
    std::uint32_t* block_;
    std::uint32_t* blockEnd_;

    // Everything of `from` but its arrays: counts, capacities, normal,
    // alive, flags, pieceId, shadingIndex and UV-set count (the copy and the
    // move deal with the arrays themselves).
    void takeCountsAndMarks(const DFmeshFace& from)
    {
        numVertices = from.numVertices;
        indexCapacity = from.indexCapacity;
        numEdges = from.numEdges;
        edgeCapacity = from.edgeCapacity;
        normal = from.normal;
        alive = from.alive;
        flags = from.flags;
        pieceId = from.pieceId;
        shadingIndex = from.shadingIndex;
        numUVSets = from.numUVSets;
    }
};

// takeRecordOfEmpty copies a face as bytes: every member must be one that
// may be copied so (scalars, plain vectors, pointers to arrays outside the
// face). Check a new member against that rule before changing the size here.
static_assert(std::is_trivially_copyable_v<Mgc::MgcVector3>, "a face's normal is copied as bytes");
static_assert(sizeof(void*) != 8 || sizeof(DFmeshFace) == 152, "a face's members are copied as bytes");

// (Defined here: cuts hand most faces on by this move, twice per cut.)
inline DFmeshFace& DFmeshFace::operator=(DFmeshFace&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    swapArrays(other);
    takeCountsAndMarks(other);
    return *this;
}

// True when the face holds any further UV index array (the slots' pointer
// bits taken together, written out so that no slot is branched or looped on).
inline bool holdsExtraUVArrays(const DFmeshFace& face)
{
    static_assert(kExtraUVSlots == 8, "every slot is tested below");
    const auto bits = [](const std::uint32_t* array) { return reinterpret_cast<std::uintptr_t>(array); };
    const std::uint32_t* const* x = face.extraUVIndices;
    return (bits(x[0]) | bits(x[1]) | bits(x[2]) | bits(x[3]) | bits(x[4]) | bits(x[5]) | bits(x[6]) | bits(x[7])) != 0;
}

// True when the face holds any array at all.
inline bool holdsFaceArrays(const DFmeshFace& face)
{
    const std::uintptr_t held = reinterpret_cast<std::uintptr_t>(face.vertexIndices) |
                                reinterpret_cast<std::uintptr_t>(face.uvIndices) |
                                reinterpret_cast<std::uintptr_t>(face.edges);
    return held != 0 || holdsExtraUVArrays(face);
}

// (The constructor, release, the destructor and clear are defined here: a
// cut makes, empties and drops every face record of the mesh it cuts, and
// most hold no array by then, so only a face holding arrays pays a call.)
inline DFmeshFace::DFmeshFace()
    : numVertices(0), indexCapacity(0), vertexIndices(nullptr), uvIndices(nullptr), extraUVIndices{}, numEdges(0),
      edgeCapacity(0), edges(nullptr), normal(0.0, 0.0, 0.0), alive(0), blockInSlab_(0), flags(0), pieceId(0),
      shadingIndex(0), numUVSets(0), block_(nullptr), blockEnd_(nullptr)
{}

inline void DFmeshFace::release() noexcept
{
    if (block_ != nullptr || holdsFaceArrays(*this)) {
        releaseHeld();
    }
}

inline DFmeshFace::~DFmeshFace()
{
    // A face whose one allocation lies in a slab and holds every array it
    // has (most faces of a cut mesh) has nothing of its own to free, and
    // nothing reads the record after this.
    if (blockInSlab_ != 0) {
        const std::less<const std::uint32_t*> before;
        const auto inBlock = [&](const std::uint32_t* array) {
            return array == nullptr || (!before(array, block_) && before(array, blockEnd_));
        };
        if (inBlock(vertexIndices) && inBlock(uvIndices) && inBlock(edges) && !holdsExtraUVArrays(*this)) {
            return;
        }
    }
    release();
}

inline void DFmeshFace::clear()
{
    release();
    numVertices = 0;
    indexCapacity = 0;
    numEdges = 0;
    edgeCapacity = 0;
    normal = Mgc::MgcVector3(0.0, 0.0, 0.0);
    alive = 0;
    flags = 0;
    pieceId = 0;
    shadingIndex = 0;
    numUVSets = 0;
}

// (Defined here: a cut copies most faces it keeps into its mesh's slab,
// nearly all of them with at most one UV set into a face holding nothing.)
inline void DFmeshFace::copyTo(DFmeshFace& target, std::uint32_t room, FaceArraySlab* slab) const
{
    const std::uint32_t length = std::max(numVertices, numEdges);
    if (slab == nullptr || numUVSets > 1 || length == 0 || &target == this || target.block_ != nullptr ||
        holdsFaceArrays(target)) {
        copyInto(target, room, slab);
        return;
    }
    const std::uint32_t capacity = std::max(length, room);
    copyIntoEmpty(target, slab->take(3 * static_cast<std::size_t>(capacity)), capacity, true);
}

inline void DFmeshFace::copyIntoEmpty(DFmeshFace& target, std::uint32_t* block, std::uint32_t capacity,
                                      bool inSlab) const
{
    target.block_ = block;
    target.blockEnd_ = block + 3 * static_cast<std::size_t>(capacity);
    target.blockInSlab_ = inSlab ? 1 : 0;
    target.vertexIndices = block;
    target.uvIndices = block + capacity;
    target.edges = block + 2 * static_cast<std::size_t>(capacity);
    target.indexCapacity = capacity;
    target.edgeCapacity = capacity;
    target.numUVSets = numUVSets;
    // A triangle's three entries (most faces) one by one, not by a call.
    const auto copyEntries = [](const std::uint32_t* from, std::uint32_t count, std::uint32_t* to) {
        if (count == 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            return;
        }
        std::copy(from, from + count, to);
    };
    if (numEdges > 0 && edges != nullptr) {
        copyEntries(edges, numEdges, target.edges);
    }
    if (numVertices > 0) {
        if (vertexIndices != nullptr) {
            copyEntries(vertexIndices, numVertices, target.vertexIndices);
        }
        if (uvIndices != nullptr) {
            copyEntries(uvIndices, numVertices, target.uvIndices);
        }
    }
    target.flags = static_cast<std::uint16_t>(flags & ~kFaceFlagMultiUV);
    target.numVertices = numVertices;
    target.numEdges = numEdges;
    target.pieceId = pieceId;
    target.shadingIndex = shadingIndex;
}

// Element destructor of face arrays: releases the face's arrays.
void destroyDFmeshFace(DFmeshFace* face);

// The cuttable mesh of the shatter road. It owns faces (made with new[] and
// released with delete[], so every record the array was made with is
// released), vertices, worldVertices, uvs, the used extraUVs slots,
// faceNormals, worldFaceNormals and vertexVelocities. Every array, faces
// included, is made with new[] and released with delete[]; code that swaps in
// a new array must make it the same way. Copies are deep.
class ZYK_DFmesh {
public:
    ZYK_DFmesh();
    ~ZYK_DFmesh();
    ZYK_DFmesh(const ZYK_DFmesh& other);
    ZYK_DFmesh& operator=(const ZYK_DFmesh& other);

    std::uint32_t numFaces;
    DFmeshFace* faces;
    std::uint32_t numVertices;  // entries in vertices, worldVertices, vertexVelocities
    std::uint32_t numUVs;       // entries in uvs and in each used extraUVs array
    Mgc::MgcVector3* vertices;
    Mgc::MgcVector3* worldVertices;
    Mgc::MgcVector3* uvs;                      // (u, v, 0) of UV set 0
    Mgc::MgcVector3* extraUVs[kExtraUVSlots];  // set k in extraUVs[k-1]
    Mgc::MgcVector3* faceNormals;
    Mgc::MgcVector3* worldFaceNormals;
    Mgc::MgcVector3* vertexVelocities;  // zero vectors; kept sized with the vertices
    std::uint8_t hasVertexVelocities;   // always 0 for this record
    Mgc::MgcVector3 center;
    Mgc::MgcVector3 worldCenter;
    double radius;
    double worldRadius;
    Mgc::MgcMatrix3 rotation;
    Mgc::MgcVector3 translation;
    Mgc::MgcVector3 scale;
    std::int32_t numPieces;
    std::uint32_t numUVSets;  // 0 without UVs
    std::uint16_t shardId;
    std::uint16_t flags;  // kFaceFlagMultiUV: more than one UV set

    // The slab the arrays of this mesh's faces may be drawn from (made on
    // first use). It goes with the mesh, after the faces; faces drawn from
    // it stay with this mesh (they may move within it, as a cut moves them
    // through its working state and back, but never into another mesh that
    // could outlive it). A copy of the mesh has a slab of its own; an
    // assignment's old faces leave with the old slab.
    FaceArraySlab& faceSlab()
    {
        if (faceSlab_ == nullptr) {
            faceSlab_ = std::make_unique<FaceArraySlab>();
        }
        return *faceSlab_;
    }

private:
    void releaseArrays();
    void copyFrom(const ZYK_DFmesh& other);

    std::unique_ptr<FaceArraySlab> faceSlab_;
};

// A new mesh with zeroed vertex, world vertex, velocity, UV (numUVSets sets
// when numUVs is not 0) and normal arrays and numFaces empty face records;
// null when numVertices or numFaces is 0, numUVSets exceeds 8 or memory runs
// out.
ZYK_DFmesh* allocateDFMesh(unsigned numVertices, unsigned numUVs, unsigned numFaces, unsigned numUVSets);
// A deep copy (geometry, UV sets, faces with all their index arrays, alive
// flags and pieceIds, normals, placement, centre and radius); the copy's
// numPieces and shardId are 0 and its velocities zero. Null when the source
// is null or empty or memory runs out. The caller owns the copy.
ZYK_DFmesh* copyDFMesh(const ZYK_DFmesh* source);
// Copies into `target` what a copy of `source` holds besides its vertices
// and faces: the UVs of every set the source holds, the flags and UV set
// count, the placement and the bounds. Throws std::bad_alloc when memory
// runs out (what was made is then the target's to release).
void copyDFMeshUVsAndPlacement(const ZYK_DFmesh& source, ZYK_DFmesh& target);
// Destroys the mesh held by *holder (if any) and sets *holder to null.
void destroyDFMesh(ZYK_DFmesh** holder);
