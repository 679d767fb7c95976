// Clipper set-up, the cut's stage sequence, vertex classification and the
// growth of the working arrays.

#include "geometry/cutting/Clipper.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "geometry/bounds/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "geometry/cutting/ClipperFaceCopies.h"
#include "geometry/mesh/ZYKmesh.h"
#include "geometry/queries/Containment.h"

namespace {

// The working scale brings the first half extent e of an oriented box around
// the mesh to 80: x = e / 10, scale = 8 / x, applied only for 1e-4 < e < 80.
constexpr double kScaleTarget = 8.0;
constexpr double kScaleDivisor = 10.0;
constexpr double kScaleMinimum = 1e-5;

// A normal whose squared length lies within this band is used as it is.
constexpr double kUnitBandHigh = 1.00001;
constexpr double kUnitBandLow = 0.99999;

double workingScaleFor(std::uint32_t count, const Mgc::MgcVector3* worldVertices)
{
    if (count == 0 || worldVertices == nullptr) {
        return 1.0;
    }
    const double x = containOrientedBoxFirstExtent(count, worldVertices) / kScaleDivisor;
    if (x < kScaleTarget && x > kScaleMinimum) {
        return kScaleTarget / x;
    }
    return 1.0;
}

std::uint32_t grownCapacity(std::uint32_t current, std::uint32_t needed)
{
    const std::uint64_t doubled = static_cast<std::uint64_t>(current) * 2u;
    const std::uint64_t target = std::max<std::uint64_t>(doubled, needed);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(target, 0xFFFFFFFFu));
}

template <class Face>
bool cornersInRange(const Face* faces, std::uint32_t numFaces, std::uint32_t numVertices)
{
    for (std::uint32_t f = 0; f < numFaces; ++f) {
        const Face& face = faces[f];
        if constexpr (std::is_same_v<Face, MeshFace>) {
            if (face.numVertices > kMeshFaceMaxVertices || face.numEdges > kMeshFaceMaxVertices) {
                return false;
            }
        } else {
            if (face.numVertices > 0 && face.vertexIndices == nullptr) {
                return false;
            }
        }
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            if (face.vertexIndices[k] >= numVertices) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

Clipper::Clipper()
    : numVertices(0), numUVs(0), vertexCapacity(0), numBaseEdges(0), numEdges(0), edgeCapacity(0), numFaces(0),
      firstCapFace(0), numDiagonals(0), workingScale(1.0)
{}

Clipper::~Clipper()
{
    releaseWorkingState();
}

void Clipper::recycle()
{
    releaseWorkingState();
    vertexUseReach_ = std::max(vertexUseReach_, numVertices);
    numVertices = 0;
    numUVs = 0;
    vertexCapacity = 0;
    numBaseEdges = 0;
    numEdges = 0;
    edgeCapacity = 0;
    numFaces = 0;
    firstCapFace = 0;
    workingScale = 1.0;
    // The vertex positions, distances and kept flags keep their entries
    // (and their size) for the next load, which writes every entry it reads
    // (see loadCommon).
    uvs.clear();
    for (auto& set : extraUVs) {
        set.clear();
    }
    edges.clear();
    vertexRemap.clear();
    // The face records stay, each as constructed, for the next load.
    clearWorkingFaces();
    planeTouchesVertex_ = false;
    classifiedOnPlane_ = true;
    chordsThroughCorners_ = false;
    capsClosed_ = true;
    source_ = Source::None;
    sourceMesh_ = nullptr;
    sourceVertexCount_ = 0;
    sourceUVSets_ = 0;
    facesPending_ = false;
    faceSource_ = nullptr;
    localNormalsOf_ = nullptr;
    oneSideFaces_ = 0;
    facesSettled_ = false;
}

void Clipper::clearWorkingFaces()
{
    const std::size_t count = std::min(facesInUse_, faces.size());
    // The faces the write-back emptied are as constructed already; they
    // are passed over in order.
    const std::pair<std::uint32_t, std::uint32_t>* emptied = handOvers_.data();
    const std::pair<std::uint32_t, std::uint32_t>* const emptiedEnd =
        emptied + std::min(emptiedFaces_, handOvers_.size());
    emptiedFaces_ = 0;
    // So are the faces below the plane that the load for the cut left
    // untaken, but for their normal.
    const std::uint8_t* const side = faceOnOneSide_.data();
    const std::size_t sided = std::min({static_cast<std::size_t>(untakenBelow_), faceOnOneSide_.size(), count});
    untakenBelow_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (emptied != emptiedEnd && emptied->first == i) {
            ++emptied;
            continue;
        }
        if (i < sided && side[i] == kUntakenBelow) {
            faces[i].normal = Mgc::MgcVector3(0.0, 0.0, 0.0);
            faces[i].alive = 0;
            continue;
        }
        faces[i].clear();
    }
    facesInUse_ = 0;
}

void Clipper::clearVertexUse(std::uint32_t capacity)
{
    const std::size_t reach = std::max(vertexUseReach_, numVertices);
    std::fill(vertexUse.begin(), vertexUse.begin() + static_cast<std::ptrdiff_t>(std::min(reach, vertexUse.size())),
              0u);
    if (vertexUse.size() < capacity) {
        vertexUse.resize(capacity, 0);
    }
    vertexUseReach_ = 0;
}

void Clipper::releaseWorkingState()
{
    numDiagonals = 0;
    if (diagonalRecords_.size() > kKeptDiagonalRecords)
        diagonalRecords_.resize(kKeptDiagonalRecords);
    capEdges_.clear();
}

// --- capacity growth ----------------------------------------------------------

void Clipper::ensureVertexCapacity(std::uint32_t needed)
{
    if (needed <= vertexCapacity) {
        return;
    }
    vertexCapacity = grownCapacity(vertexCapacity, needed);
    // Entries past numVertices are written before they are read (see
    // loadCommon): arrays that hold the room already keep their size.
    if (vertices.size() < vertexCapacity) {
        vertices.resize(vertexCapacity);
    }
    if (vertexUse.size() < vertexCapacity) {
        vertexUse.resize(vertexCapacity, 0);
    }
    if (distances.size() < vertexCapacity) {
        distances.resize(vertexCapacity, 0.0);
    }
    if (vertexKept.size() < vertexCapacity) {
        vertexKept.resize(vertexCapacity, 1);
    }
}

void Clipper::ensureUVCapacity(std::uint32_t needed)
{
    if (uvs.empty() || needed <= uvs.size()) {
        return;
    }
    const std::uint32_t capacity = grownCapacity(static_cast<std::uint32_t>(uvs.size()), needed);
    uvs.resize(capacity);
    for (auto& set : extraUVs) {
        if (!set.empty()) {
            set.resize(capacity);
        }
    }
}

void Clipper::ensureEdgeCapacity(std::uint32_t needed)
{
    if (needed > edgeCapacity) {
        edgeCapacity = grownCapacity(edgeCapacity, needed);
    }
    // The table's storage holds the records made so far; every record past
    // them is written whole when it is made, so none is filled in advance.
    if (edges.size() < needed) {
        edges.resize(needed);
    }
}

void Clipper::ensureFaceCapacity(std::uint32_t needed)
{
    // Every stage that writes a record past the working faces asks for room
    // first: the records in use reach at most this far.
    facesInUse_ = std::max<std::size_t>(facesInUse_, needed);
    if (needed <= faces.size()) {
        return;
    }
    faces.resize(grownCapacity(static_cast<std::uint32_t>(faces.size()), needed));
}

Mgc::MgcVector3 Clipper::uvAt(int set, std::uint32_t index) const
{
    const std::vector<Mgc::MgcVector3>& array = set == 0 ? uvs : extraUVs[set - 1];
    if (array.empty()) {
        return Mgc::MgcVector3();
    }
    return index < numUVs && index < array.size() ? array[index] : array[0];
}

// --- set-up -------------------------------------------------------------------

namespace {

// Makes `v` hold at least n entries, for a load that writes every entry it
// reads: an array that holds n already keeps its entries and size, and a
// larger one is made with exactly n, as assign(n, value) would make it.
template <class T>
void holdAtLeast(std::vector<T>& v, std::size_t n)
{
    if (v.size() >= n) {
        return;
    }
    if (v.capacity() < n) {
        std::vector<T>(n).swap(v);
    } else {
        v.resize(n);
    }
}

}  // namespace

void Clipper::loadCommon(const Mgc::MgcVector3* worldVertices, std::uint32_t nV, std::uint32_t nF, std::uint32_t nUV,
                         const Mgc::MgcVector3* sourceUVs, const Mgc::MgcVector3* const* sourceExtraUVs,
                         std::uint32_t numExtraSets)
{
    forgetFacing(0);
    // Vertices: the source's, then room for two split points per face. A
    // split point's position, distance and kept flag are written when it is
    // made (numVertices grows past it only then), and nothing reads those
    // entries at or past numVertices, so the room after the source vertices
    // may hold an earlier load's values (and the arrays may be longer than
    // vertexCapacity). The degree counters are all 0 (a new split point's
    // counter is not written when it is made), which only the entries that
    // earlier loads counted at need clearing for.
    clearVertexUse(nV + 2 * nF);
    numVertices = nV;
    vertexCapacity = nV + 2 * nF;
    holdAtLeast(vertices, vertexCapacity);
    holdAtLeast(distances, vertexCapacity);
    holdAtLeast(vertexKept, vertexCapacity);
    std::fill(distances.begin(), distances.begin() + nV, 0.0);
    std::fill(vertexKept.begin(), vertexKept.begin() + nV, std::uint8_t{1});
    for (std::uint32_t i = 0; i < nV; ++i) {
        vertices[i] = worldVertices[i] * workingScale;
    }

    // UVs: every split edge appends two per set, at most four per face.
    numUVs = nUV;
    uvs.clear();
    for (auto& set : extraUVs) {
        set.clear();
    }
    if (nUV > 0) {
        const std::size_t capacity = static_cast<std::size_t>(nUV) + 4u * nF;
        // The source's UVs, then zeros up to the capacity (the entries the
        // copy writes are not zeroed first).
        const auto load = [capacity, nUV](std::vector<Mgc::MgcVector3>& set, const Mgc::MgcVector3* from) {
            set.clear();
            if (from != nullptr) {
                set.insert(set.end(), from, from + nUV);
            }
            set.resize(capacity);
        };
        load(uvs, sourceUVs);
        for (std::uint32_t s = 0; s < numExtraSets && s < kExtraUVSlots; ++s) {
            load(extraUVs[s], sourceExtraUVs != nullptr ? sourceExtraUVs[s] : nullptr);
        }
    }

    // No edge table until a cut enters one; diagonals of an earlier load go.
    edges.clear();
    numBaseEdges = 0;
    numEdges = 0;
    edgeCapacity = 0;
    vertexRemap.clear();
    releaseWorkingState();

    // Working faces: room for the source faces plus as many again as there
    // are source vertices (re-formed parts and cap faces), every record as
    // constructed. Records past that room, kept from a larger load, stay as
    // constructed too (nothing reads a record before writing it, and only
    // the room asked for changes how far the array grows).
    clearWorkingFaces();
    const std::size_t faceRoom = static_cast<std::size_t>(nV) + nF;
    if (faces.size() < faceRoom) {
        faces.resize(faceRoom);
    }
    facesInUse_ = nF;
    numFaces = nF;
    firstCapFace = nF;
}

namespace {

// What the load takes from each record beyond their common fields: the
// further UV sets (the cuttable mesh declares them by flag 4 and its set
// count; the engine mesh has set 0 only) and the copy of a face into a
// working face.
std::uint32_t extraUVSetsToLoad(const ZYK_DFmesh& mesh)
{
    if ((mesh.flags & kFaceFlagMultiUV) != 0 && mesh.numUVSets > 1) {
        return std::min<std::uint32_t>(mesh.numUVSets, kMaxUVSets) - 1;
    }
    return 0;
}

std::uint32_t extraUVSetsToLoad(const ZYKmesh&)
{
    return 0;
}

const Mgc::MgcVector3* const* extraUVArrays(const ZYK_DFmesh& mesh)
{
    return mesh.extraUVs;
}

const Mgc::MgcVector3* const* extraUVArrays(const ZYKmesh&)
{
    return nullptr;
}

void copyToWorkingFace(const DFmeshFace& source, DFmeshFace& target)
{
    source.copyTo(target);
}

void copyToWorkingFace(const MeshFace& source, DFmeshFace& target)
{
    copyMeshFaceToDF(source, target);
}

}  // namespace

template <class Owner>
void Clipper::loadFromOwner(Owner* owner, Source kind, bool facesOnCut, const ZYK_DFmesh* faceSource,
                            SourceScale* scale)
{
    if (owner == nullptr || owner->mesh == nullptr) {
        return;
    }
    auto* mesh = owner->mesh;
    // The world vertices come from the mesh lending the faces, when one
    // does: its vertices are the owner's (checked below), and the owner's
    // mesh, which receives the cut's result, need not hold a copy of them.
    const Mgc::MgcVector3* worldVertices = mesh->worldVertices;
    if constexpr (std::is_same_v<Owner, BVDFmesh>) {
        if (faceSource != nullptr) {
            worldVertices = faceSource->worldVertices;
        }
    }
    // So do the UVs of every set (the owner's mesh need not hold copies of
    // them either); which sets are loaded is the owner's mesh's to say.
    const auto* uvSource = mesh;
    if constexpr (std::is_same_v<Owner, BVDFmesh>) {
        if (faceSource != nullptr) {
            uvSource = faceSource;
        }
    }
    const std::uint32_t nV = worldVertices != nullptr ? mesh->numVertices : 0;
    std::uint32_t nF = mesh->faces != nullptr ? mesh->numFaces : 0;
    const std::uint32_t nUV = uvSource->uvs != nullptr ? uvSource->numUVs : 0;
    // A face naming a vertex that does not exist cannot be cut: the Clipper
    // stays unloaded and refuses the cut.
    source_ = Source::None;
    sourceMesh_ = nullptr;
    facesPending_ = false;
    oneSideFaces_ = 0;
    facesSettled_ = false;
    faceSource_ = nullptr;
    localNormalsOf_ = nullptr;
    if constexpr (std::is_same_v<Owner, BVDFmesh>) {
        if (faceSource != nullptr) {
            nF = faceSource->faces != nullptr ? faceSource->numFaces : 0;
            // A scale already known was found by a load of this very source
            // that had checked its corners.
            const bool checked = scale != nullptr && scale->known;
            if (faceSource->numVertices != mesh->numVertices ||
                (!checked && !cornersInRange(faceSource->faces, nF, nV))) {
                return;
            }
        }
    }
    // A cut that follows the owner's init at once reads the corners that
    // init has just checked against the same vertex count.
    bool checkedByOwner = false;
    if constexpr (std::is_same_v<Owner, BVDFmesh>) {
        checkedByOwner = facesOnCut && faceSource == nullptr && owner->cornersChecked();
    }
    if (faceSource == nullptr && !checkedByOwner && !cornersInRange(mesh->faces, nF, nV)) {
        return;
    }

    if (scale != nullptr && scale->known) {
        workingScale = scale->value;
    } else {
        workingScale = workingScaleFor(nV, worldVertices);
        if (scale != nullptr) {
            scale->value = workingScale;
            scale->known = true;
        }
    }

    if (owner->edges != nullptr) {
        for (std::uint32_t i = 0; i < owner->numEdges; ++i) {
            owner->edges[i].edgeAlive = 1;
        }
    }
    if (faceSource == nullptr) {
        for (std::uint32_t j = 0; j < nF; ++j) {
            mesh->faces[j].alive = 1;
        }
    }

    const std::uint32_t extraSets = extraUVSetsToLoad(*mesh);
    sourceUVSets_ = nUV > 0 ? extraSets + 1 : 0;
    loadCommon(worldVertices, nV, nF, nUV, uvSource->uvs, extraUVArrays(*uvSource), extraSets);

    if (facesOnCut) {
        facesPending_ = true;
        if constexpr (std::is_same_v<Owner, BVDFmesh>) {
            faceSource_ = faceSource;
        }
    } else {
        for (std::uint32_t j = 0; j < nF; ++j) {
            copyToWorkingFace(mesh->faces[j], faces[j]);
            faces[j].alive = mesh->faces[j].alive;
            faces[j].normal = mesh->worldFaceNormals != nullptr ? mesh->worldFaceNormals[j] : Mgc::MgcVector3();
        }
    }

    source_ = kind;
    sourceMesh_ = mesh;
    sourceVertexCount_ = nV;
}

void Clipper::initFromMesh(BVDFmesh* owner)
{
    loadFromOwner(owner, Source::DFmesh, false);
}

void Clipper::initFromMesh(BVmesh* owner)
{
    loadFromOwner(owner, Source::Mesh, false);
}

void Clipper::initFromMeshForCut(BVDFmesh* owner)
{
    loadFromOwner(owner, Source::DFmesh, true);
}

void Clipper::initFromSourceForCut(BVDFmesh* owner, const ZYK_DFmesh* faceSource, SourceScale* scale)
{
    if (faceSource == nullptr) {
        source_ = Source::None;
        sourceMesh_ = nullptr;
        return;
    }
    loadFromOwner(owner, Source::DFmesh, true, faceSource, scale);
}

namespace {

// Where a face with corners lies against the plane, as the loads for a cut
// sort it, found in one pass over its corners' distances.
enum class FaceSide : std::uint8_t {
    // Two corners or more, every one below the plane and none on it (a
    // distance that is not a number counts as not below). A face of one
    // corner is taken as crossing, as it always was: it takes an edge
    // record, and the edges after it are numbered accordingly.
    WhollyBelow,
    // Wholly on one side otherwise (Clipper::liesOnOneSide).
    OneSide,
    Crossing,
};

// The distances of the mesh's vertices are 0 or at least the tolerance off
// the plane, so no product of two of them underflows to 0 and the sign test
// of liesOnOneSide agrees with the test below the plane.
inline FaceSide sideOf(const std::uint32_t* corners, std::uint32_t n, const double* distance)
{
    const double first = distance[corners[0]];
    if (n >= 2 && first < 0.0) {
        std::uint32_t c = 1;
        while (c < n && distance[corners[c]] < 0.0) {
            ++c;
        }
        if (c == n) {
            return FaceSide::WhollyBelow;
        }
    }
    // liesOnOneSide's sign test.
    double product = first;
    for (std::uint32_t c = 1; c < n; ++c) {
        product = first * distance[corners[c]];
        if (product < 0.0) {
            break;
        }
    }
    return product > 0.0 ? FaceSide::OneSide : FaceSide::Crossing;
}

}  // namespace

void Clipper::takeFacesFrom(ZYK_DFmesh& mesh)
{
    // The faces as the load would have copied them: each face's alive (set
    // by the load) and its world normal. A face the plane crosses is
    // re-formed by the cut and copied (with room for the two corners a
    // convex face gains); one wholly below it and off it is not taken at
    // all; any other only loses its edge list before the write-back hands
    // it on, so its arrays move and can be given back if the cut fails.
    // Each face is settled (settleFace) as it is taken.
    takenFaces_.assign(numFaces, TakenFace{0, false});
    std::vector<std::uint8_t>& oneSide = faceOnOneSide_;
    oneSide.assign(numFaces, 0);
    crossingFaces_.clear();
    crossingCorners_ = 0;
    const double* const distance = distances.data();
    const Mgc::MgcVector3* const worldNormals = mesh.worldFaceNormals;
    // The copies draw on the mesh's slab: they go back into the mesh (or
    // nowhere).
    FaceArraySlab* const slab = &mesh.faceSlab();
    try {
        for (std::uint32_t j = 0; j < numFaces; ++j) {
            DFmeshFace& source = mesh.faces[j];
            DFmeshFace& target = faces[j];
            const std::uint8_t alive = source.alive;
            const Mgc::MgcVector3 normal = worldNormals != nullptr ? worldNormals[j] : Mgc::MgcVector3();
            const std::uint32_t n = source.numVertices;
            const std::uint32_t* const corners = source.vertexIndices;
            // The face taken whole: its arrays handed over where that gives
            // what a copy gives, copied otherwise.
            const auto takeWhole = [&]() __attribute__((always_inline))
            {
                takenFaces_[j].numEdges = source.numEdges;
                if (handsOverAsCopy(source)) {
                    handOverFaceToEmpty(source, target);
                    takenFaces_[j].handedOver = true;
                } else {
                    source.copyTo(target, 0, slab);
                }
                target.alive = alive;
                target.normal = normal;
            };
            if (n == 0 || corners == nullptr) {
                // No corners: handed over (or copied) as it is, and settled
                // as any face.
                takeWhole();
                settleFace(j);
                continue;
            }
            const FaceSide side = sideOf(corners, n, distance);
            if (side == FaceSide::WhollyBelow) {
                // Left without corners and dead, as copyFacesFrom leaves
                // such a face; the face itself stays with the mesh, which
                // drops it with the rest of its old faces.
                oneSide[j] = kUntakenBelow;
                target.alive = 0;
                target.normal = normal;
                continue;
            }
            if (side == FaceSide::Crossing) {
                source.copyTo(target, n + 2, slab);
                target.alive = alive;
                target.normal = normal;
                settleCrossing(j);
                continue;
            }
            // The working record is as constructed (the load cleared it):
            // the arrays are handed over where that gives what a copy gives.
            oneSide[j] = 1;
            takeWhole();
            settleOneSided(j);
        }
    } catch (...) {
        giveBackFaces(mesh);
        throw;
    }
    facesPending_ = false;
    facesSettled_ = true;
    untakenBelow_ = numFaces;
}

void Clipper::copyFacesFrom(const ZYK_DFmesh& source, ZYK_DFmesh& mesh)
{
    // The load made every face alive; a face the cut keeps is copied as the
    // hand-over would give it (a copy of a copy equals the copy), one the
    // plane crosses with room for two more corners. Each face is settled
    // (settleFace) as it is copied.
    takenFaces_.clear();
    std::vector<std::uint8_t>& oneSide = faceOnOneSide_;
    oneSide.assign(numFaces, 0);
    crossingFaces_.clear();
    crossingCorners_ = 0;
    const double* const distance = distances.data();
    const Mgc::MgcVector3* const worldNormals = source.worldFaceNormals;
    // The copies draw on the slab of the mesh that receives the cut.
    FaceArraySlab* const slab = &mesh.faceSlab();
    for (std::uint32_t j = 0; j < numFaces; ++j) {
        const DFmeshFace& face = source.faces[j];
        DFmeshFace& target = faces[j];
        target.normal = worldNormals != nullptr ? worldNormals[j] : Mgc::MgcVector3();
        const std::uint32_t n = face.numVertices;
        const std::uint32_t* const corners = face.vertexIndices;
        if (n == 0 || corners == nullptr) {
            face.copyTo(target, 0, slab);
            target.alive = 1;
            settleFace(j);
            continue;
        }
        const FaceSide side = sideOf(corners, n, distance);
        if (side == FaceSide::WhollyBelow) {
            // Nothing of it is read again. A face below with a corner on the
            // plane is copied: the split reads which corners on the plane
            // faces use, dead ones too.
            oneSide[j] = kUntakenBelow;
            target.alive = 0;
            continue;
        }
        if (side == FaceSide::Crossing) {
            face.copyTo(target, n + 2, slab);
            target.alive = 1;
            settleCrossing(j);
            continue;
        }
        oneSide[j] = 1;
        face.copyTo(target, 0, slab);
        target.alive = 1;
        settleOneSided(j);
    }
    facesPending_ = false;
    facesSettled_ = true;
    untakenBelow_ = numFaces;
}

void Clipper::giveBackFaces(ZYK_DFmesh& mesh) noexcept
{
    const std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(takenFaces_.size()), numFaces);
    for (std::uint32_t j = 0; j < count; ++j) {
        if (takenFaces_[j].handedOver) {
            giveBackFace(faces[j], mesh.faces[j], takenFaces_[j].numEdges);
            takenFaces_[j].handedOver = false;
        }
    }
}

// --- the cut --------------------------------------------------------------------

bool Clipper::acceptsCut(const void* mesh, Source kind, std::uint32_t meshVertexCount) const
{
    return mesh != nullptr && source_ == kind && sourceMesh_ == mesh && meshVertexCount == sourceVertexCount_;
}

namespace {

// The re-forming stage of each record: the cuttable mesh hands over its
// world face normals (those of the mesh lending the faces, when one does),
// the engine mesh's working faces carry theirs from the load.
void splitWorkingFaces(Clipper& clipper, const ZYK_DFmesh& mesh, const ZYK_DFmesh* faceSource, const Mgc::MgcVector3& n)
{
    clipper.splitAtPlane(n, (faceSource != nullptr ? *faceSource : mesh).worldFaceNormals);
}

void splitWorkingFaces(Clipper& clipper, const ZYKmesh&, const ZYK_DFmesh*, const Mgc::MgcVector3& n)
{
    clipper.splitAtPlane(n);
}

}  // namespace

template <class Mesh>
int Clipper::clipLoaded(Mesh* mesh, Source kind, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, int flags)
{
    if (mesh == nullptr || !acceptsCut(mesh, kind, mesh->numVertices)) {
        return kClipRefused;
    }
    Mgc::MgcVector3 n = normal;
    const double lengthSq = n.SquaredLength();
    if (lengthSq > kUnitBandHigh || lengthSq < kUnitBandLow) {
        n.Unitize(Mgc::MgcVector3::UNITIZE_TOLERANCE);
    }
    const int r = classifyVertices(mesh, n, point);
    if (r == kClipKeptWhole || r == kClipRemoved) {
        return r;
    }
    takenFaces_.clear();
    // A cut that fails (runs out of memory) leaves a ZYK_DFmesh as it was:
    // the write-back changes nothing before it can no longer fail, and the
    // faces handed over are given back.
    try {
        if constexpr (std::is_same_v<Mesh, ZYK_DFmesh>) {
            if (facesPending_ && faceSource_ != nullptr) {
                copyFacesFrom(*faceSource_, *mesh);
            } else if (facesPending_) {
                takeFacesFrom(*mesh);
            }
        }
        cutLoaded(mesh, n, flags);
    } catch (...) {
        facesInUse_ = faces.size();  // any record may have been written
        untakenBelow_ = 0;
        if constexpr (std::is_same_v<Mesh, ZYK_DFmesh>) {
            giveBackFaces(*mesh);
        }
        source_ = Source::None;
        faceSource_ = nullptr;
        throw;
    }
    facesInUse_ = std::max<std::size_t>(facesInUse_, numFaces);
    source_ = Source::None;  // the working state is spent
    faceSource_ = nullptr;
    return kClipCut;
}

template <class Mesh>
void Clipper::cutLoaded(Mesh* mesh, const Mgc::MgcVector3& n, int flags)
{
    reset();
    markRemoved(mesh);
    const bool caps = (flags & kClipFlagCaps) != 0;
    // A plane through vertices of the mesh may pass a corner of a face that
    // the face's chord skips; when the cap then cannot close the section,
    // the faces are re-formed once more with chords through such corners.
    // The working state is kept for that second try only when the plane
    // touches a vertex at all.
    const bool touchesVertex = classifiedOnPlane_;
    planeTouchesVertex_ = touchesVertex;
    std::unique_ptr<ReformState> before;
    if (caps && touchesVertex) {
        // Only the records in use are kept: those past them are as
        // constructed, and the array grows again on demand.
        const std::size_t inUse = std::min(faces.size(), std::max<std::size_t>(facesInUse_, numFaces));
        before = std::make_unique<ReformState>(
            ReformState{std::vector<DFmeshFace>(faces.begin(), faces.begin() + static_cast<std::ptrdiff_t>(inUse)),
                        numFaces, firstCapFace, edges, numEdges, edgeCapacity});
    }
    chordsThroughCorners_ = false;
    splitWorkingFaces(*this, *mesh, faceSource_, n);
    if (caps) {
        buildCaps(n);
        if (!capsClosed_ && before != nullptr) {
            // Faces handed over from the mesh are the same in the copy; the
            // working state keeps their own arrays.
            for (std::uint32_t j = 0; j < takenFaces_.size() && j < before->faces.size(); ++j) {
                if (takenFaces_[j].handedOver) {
                    std::swap(faces[j], before->faces[j]);
                }
            }
            faces = std::move(before->faces);
            numFaces = before->numFaces;
            firstCapFace = before->firstCapFace;
            edges = std::move(before->edges);
            numEdges = before->numEdges;
            edgeCapacity = before->edgeCapacity;
            chordsThroughCorners_ = true;
            splitWorkingFaces(*this, *mesh, faceSource_, n);
            buildCaps(n);
            chordsThroughCorners_ = false;
        }
    }
    emitResult(mesh, n, flags);
}

int Clipper::clip(ZYK_DFmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, int flags)
{
    return clipLoaded(mesh, Source::DFmesh, normal, point, flags);
}

int Clipper::clip(ZYKmesh* mesh, const Mgc::MgcVector3& normal, const Mgc::MgcVector3& point, int flags)
{
    return clipLoaded(mesh, Source::Mesh, normal, point, flags);
}

// --- classification -------------------------------------------------------------

int Clipper::classify(std::uint32_t count, const Mgc::MgcVector3& n, const Mgc::MgcVector3& point)
{
    if (count == 0) {
        return kClipKeptWhole;
    }
    count = std::min(count, numVertices);
    bool anyAbove = false;
    bool anyBelow = false;
    bool onPlane = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const double d = n.Dot(vertices[i] - point);
        distances[i] = d;
        if (d >= kClipTolerance) {
            anyAbove = true;
            vertexKept[i] = 1;
        } else if (d <= -kClipTolerance) {
            anyBelow = true;
            vertexKept[i] = 0;
        } else {
            distances[i] = 0.0;
            vertexKept[i] = 1;
            onPlane = true;
        }
    }
    classifiedOnPlane_ = onPlane;
    if (!anyBelow) {
        return kClipKeptWhole;
    }
    if (!anyAbove) {
        return kClipRemoved;
    }
    return kClipCut;
}

int Clipper::classifyVertices(const ZYK_DFmesh* mesh, const Mgc::MgcVector3& n, const Mgc::MgcVector3& point)
{
    return mesh == nullptr ? kClipKeptWhole : classify(mesh->numVertices, n, point);
}

int Clipper::classifyVertices(const ZYKmesh* mesh, const Mgc::MgcVector3& n, const Mgc::MgcVector3& point)
{
    return mesh == nullptr ? kClipKeptWhole : classify(mesh->numVertices, n, point);
}
