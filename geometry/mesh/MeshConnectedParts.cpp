/*
 * Splits a cuttable mesh into separate meshes, one per connected piece, and merges back pieces
 * that cannot stand alone. splitMeshPieces runs the steps in a fixed order: init labels the faces,
 * joinPiecesSharingEdges unites labels, splitDFmeshByPieces builds one mesh per label, then
 * mergeNestedDFmeshes and mergeHollowPieces shorten the list. The steps pass their state through
 * pieceId on the faces and numPieces on the mesh, so the labels must be final before the split
 * reads them. Splitting and merging both fill new meshes made with allocateArrays and leave their
 * inputs unchanged.
 */
#include "geometry/mesh/MeshConnectedParts.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "geometry/cutting/BVDFmesh.h"
#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/MeshPartOperations.h"
#include "geometry/mesh/PointInMesh.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"

using Mgc::MgcVector3;

namespace {

using mesh_parts::appendArrays;
using mesh_parts::kUnused;
using mesh_parts::remap;
using mesh_parts::Renumbering;
using mesh_parts::shifted;

// Further UV sets (beyond set 0) that the mesh holds arrays for.
unsigned meshExtraSets(const ZYK_DFmesh& m)
{
    if (!(m.flags & kFaceFlagMultiUV) || m.numUVSets <= 1)
        return 0;
    // numUVSets includes set 0, so a value of 3 means at most two further sets. The count stops at
    // the first null array, so extraUVs[0 .. n - 1] can be read without another null check.
    unsigned n = std::min<unsigned>(m.numUVSets - 1, kExtraUVSlots - 1);
    for (unsigned s = 0; s < n; ++s)
        if (m.extraUVs[s] == nullptr)
            return s;
    return n;
}

// Further UV sets whose index arrays the face carries.
unsigned faceExtraSets(const DFmeshFace& f)
{
    if (!(f.flags & kFaceFlagMultiUV) || f.numUVSets <= 1)
        return 0;
    return std::min<unsigned>(f.numUVSets - 1, kExtraUVSlots - 1);
}

void copyPlacement(const ZYK_DFmesh& from, ZYK_DFmesh& to)
{
    to.flags = from.flags;
    to.numUVSets = from.numUVSets;
    to.scale = from.scale;
    to.translation = from.translation;
    to.rotation = from.rotation;
}

// Arrays of a new mesh, made with new[] (MgcVector3 constructs to zero); no UV
// arrays without UVs.
void allocateArrays(ZYK_DFmesh& m, std::uint32_t nV, std::uint32_t nUV, unsigned extraSets, std::uint32_t nF)
{
    m.numVertices = nV;
    m.vertices = new MgcVector3[nV];
    m.worldVertices = new MgcVector3[nV];
    m.vertexVelocities = new MgcVector3[nV];
    // Velocities are not carried over from a source mesh: the array stays at zero and the flag is
    // cleared.
    m.hasVertexVelocities = 0;
    m.numUVs = nUV;
    if (nUV != 0) {
        m.uvs = new MgcVector3[nUV];
        // One numUVs covers the whole mesh, so each set's array gets the same length.
        for (unsigned s = 0; s < extraSets; ++s)
            m.extraUVs[s] = new MgcVector3[nUV];
    }
    m.numFaces = nF;
    m.faces = new DFmeshFace[nF];
    m.faceNormals = new MgcVector3[nF];
    m.worldFaceNormals = new MgcVector3[nF];
}

// The piece of `source` made of the faces listed, with its own numbering.
ZYK_DFmesh* buildPiece(const ZYK_DFmesh& source, const std::vector<std::uint32_t>& faceList,
                       std::vector<std::uint32_t>& vertexSlot, std::vector<std::vector<std::uint32_t>>& uvSlot)
{
    // vertexSlot and uvSlot are scratch tables as long as the source arrays, shared by the pieces
    // of one split. A first pass over the faces collects the indices in use and number assigns the
    // new ones; after that used[k] is the source index of new entry k, which drives the copies
    // below.
    const unsigned extraSets = meshExtraSets(source);
    Renumbering vertexNumbers;
    std::vector<Renumbering> uvNumbers(1 + extraSets);
    for (std::uint32_t f : faceList) {
        const DFmeshFace& face = source.faces[f];
        const unsigned faceSets = std::min(faceExtraSets(face), extraSets);
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            vertexNumbers.collect(face.vertexIndices[k], source.numVertices, vertexSlot);
            uvNumbers[0].collect(face.uvIndices[k], source.numUVs, uvSlot[0]);
            for (unsigned s = 0; s < faceSets; ++s)
                uvNumbers[1 + s].collect(face.extraUVIndices[s][k], source.numUVs, uvSlot[1 + s]);
        }
    }
    vertexNumbers.number(vertexSlot);
    std::uint32_t nUV = 0;
    for (unsigned s = 0; s <= extraSets; ++s) {
        uvNumbers[s].number(uvSlot[s]);
        // The sets are numbered independently but share one numUVs, so the longest decides. If set
        // 0 uses 10 entries and set 1 uses 14, both arrays hold 14 and the last 4 of set 0 stay
        // zero.
        nUV = std::max<std::uint32_t>(nUV, static_cast<std::uint32_t>(uvNumbers[s].used.size()));
    }

    ZYK_DFmesh* piece = nullptr;
    try {
        piece = new ZYK_DFmesh();
        allocateArrays(*piece, static_cast<std::uint32_t>(vertexNumbers.used.size()), nUV, extraSets,
                       static_cast<std::uint32_t>(faceList.size()));
        for (std::uint32_t k = 0; k < vertexNumbers.used.size(); ++k) {
            piece->vertices[k] = source.vertices[vertexNumbers.used[k]];
            piece->worldVertices[k] = source.worldVertices[vertexNumbers.used[k]];
        }
        for (unsigned s = 0; s <= extraSets && nUV != 0; ++s) {
            const MgcVector3* from = s == 0 ? source.uvs : source.extraUVs[s - 1];
            MgcVector3* to = s == 0 ? piece->uvs : piece->extraUVs[s - 1];
            for (std::uint32_t k = 0; k < uvNumbers[s].used.size(); ++k)
                to[k] = from[uvNumbers[s].used[k]];
        }
        for (std::uint32_t j = 0; j < faceList.size(); ++j) {
            const std::uint32_t f = faceList[j];
            DFmeshFace& face = piece->faces[j];
            // The copy brings the source's indices along; the corner loop below then replaces them
            // in place.
            source.faces[f].copyTo(face);
            face.alive = source.faces[f].alive;
            const unsigned faceSets = faceExtraSets(face);
            for (std::uint32_t k = 0; k < face.numVertices; ++k) {
                face.vertexIndices[k] = remap(face.vertexIndices[k], source.numVertices, vertexSlot);
                face.uvIndices[k] = remap(face.uvIndices[k], source.numUVs, uvSlot[0]);
                // A face set for which the source mesh has no array was not collected above, so
                // its indices become 0 instead of being looked up.
                for (unsigned s = 0; s < faceSets; ++s)
                    face.extraUVIndices[s][k] =
                        s < extraSets ? remap(face.extraUVIndices[s][k], source.numUVs, uvSlot[1 + s]) : 0;
            }
            piece->faceNormals[j] = source.faceNormals[f];
            piece->worldFaceNormals[j] = source.worldFaceNormals[f];
        }
        copyPlacement(source, *piece);
    } catch (const std::bad_alloc&) {
        delete piece;
        piece = nullptr;
    }
    // Runs after success and failure alike, since the next piece uses the same tables.
    vertexNumbers.reset(vertexSlot);
    for (unsigned s = 0; s <= extraSets; ++s)
        uvNumbers[s].reset(uvSlot[s]);
    return piece;
}

// The labelling joins two faces through an edge record, and a record holds
// two faces: where more faces meet at an edge (two lumps touching along it,
// or a sheet lying on the surface), some of them are joined to the rest only
// by their vertex pair. Faces sharing an edge belong to one piece; labels
// joined here are renumbered from 1 in order of their lowest face.
void joinPiecesSharingEdges(ZYK_DFmesh& mesh)
{
    if (mesh.numPieces <= 1)
        return;
    const std::uint32_t k = static_cast<std::uint32_t>(mesh.numPieces);
    // Union-find over the labels. Entry 0 is there only so that labels can index directly, and the
    // lower root wins each union, so a root is the lowest label of its set.
    std::vector<std::uint32_t> parent(k + 1);
    for (std::uint32_t i = 0; i <= k; ++i)
        parent[i] = i;
    auto root = [&](std::uint32_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    bool joined = false;
    std::unordered_map<std::uint64_t, std::uint32_t> labelOfEdge;
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const DFmeshFace& face = mesh.faces[f];
        const std::uint32_t label = face.pieceId;
        if (label == 0 || label > k)
            continue;
        for (std::uint32_t c = 0; c < face.numVertices; ++c) {
            const std::uint32_t a = face.vertexIndices[c], b = face.vertexIndices[(c + 1) % face.numVertices];
            // The smaller index goes into the upper half, so both directions of an edge give one
            // key: (7, 3) and (3, 7) both become 3 * 2^32 + 7.
            const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
            // emplace keeps the first label seen at an edge, and later faces there are joined to
            // it, so any number of faces meeting at one edge end up in one set.
            const auto [it, fresh] = labelOfEdge.emplace(key, label);
            if (fresh)
                continue;
            const std::uint32_t r1 = root(it->second), r2 = root(label);
            if (r1 != r2) {
                parent[std::max(r1, r2)] = std::min(r1, r2);
                joined = true;
            }
        }
    }
    if (!joined)
        return;
    // 0 marks a root that has no new number yet. With three labels of which 1 and 3 were joined,
    // and faces met in label order, the new labels are 1, 2, 1 and numPieces becomes 2.
    std::vector<std::uint16_t> renumbered(k + 1, 0);
    std::uint16_t next = 0;
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        DFmeshFace& face = mesh.faces[f];
        if (face.pieceId == 0 || face.pieceId > k)
            continue;
        const std::uint32_t r = root(face.pieceId);
        if (renumbered[r] == 0)
            renumbered[r] = ++next;
        face.pieceId = renumbered[r];
    }
    mesh.numPieces = next;
}

// A piece that encloses no volume (a cavity's shell, whose faces look
// inwards, or a sheet) is no solid of its own. Each is merged into the piece
// whose surface winds around it (the smallest such), or, when none does,
// into the largest piece, so that no piece of negative or zero volume is
// handed out. The nested merge takes cavities of convex pieces first.
void mergeHollowPieces(BVDFmesh* wrapper, ZYK_DFmesh** list, std::uint32_t* count)
{
    auto merge = [wrapper](const ZYK_DFmesh* a, const ZYK_DFmesh* b) { return mergeDFmeshes(wrapper, a, b); };
    bool again = true;
    while (again && *count > 1) {
        again = false;
        // Recomputed on each pass, because a merge changes the meshes and their places in the
        // list. The volumes of merged meshes add up: an outer shell of 1000 and a cavity of -8
        // give 992, which no longer counts as hollow.
        std::vector<double> volumes(*count);
        for (std::uint32_t i = 0; i < *count; ++i)
            volumes[i] = list[i] != nullptr ? computeMeshVolume(*list[i]) : 0.0;
        for (std::uint32_t i = 0; i < *count && !again; ++i) {
            if (list[i] == nullptr || volumes[i] > 0.0)
                continue;
            // The mean of the world vertices stands for the whole piece. The divisor is at least
            // 1, so a piece without vertices does not divide by zero.
            MgcVector3 probe;
            for (std::uint32_t v = 0; v < list[i]->numVertices; ++v)
                probe += list[i]->worldVertices[v];
            probe = probe / static_cast<double>(std::max<std::uint32_t>(list[i]->numVertices, 1));
            // *count is not a valid index and means that no host has been found.
            std::uint32_t host = *count;
            for (std::uint32_t j = 0; j < *count; ++j) {
                // Only pieces of positive volume can be a surrounding host; a winding number below
                // 0.5 counts as outside.
                if (j == i || list[j] == nullptr || volumes[j] <= 0.0 || windingNumber(list[j], probe) < 0.5)
                    continue;
                if (host == *count || volumes[j] < volumes[host])
                    host = j;
            }
            if (host == *count) {
                // Nothing surrounds the piece, so the largest other one takes it, whatever the
                // sign of that volume; on a tie the lower index stays.
                for (std::uint32_t j = 0; j < *count; ++j)
                    if (j != i && list[j] != nullptr && (host == *count || volumes[j] > volumes[host]))
                        host = j;
            }
            if (host == *count)
                return;
            if (!mesh_parts::mergePartPair(list, count, std::min(i, host), std::max(i, host), merge, destroyDFMesh))
                return;
            // Ends the inner loop at once, as the indices and volumes no longer fit the list.
            again = true;
        }
    }
}

}  // namespace

bool meshHasPieces(ZYK_DFmesh* mesh)
{
    BVDFmesh wrapper;  // borrows the mesh; its destructor leaves the mesh alone
    // Uses the labels as init leaves them, without the shared-edge joining of splitMeshPieces, so
    // the count here can be higher than in that function.
    if (!wrapper.init(mesh, kConnectLabelFaces))
        return false;
    return mesh->numPieces > 1;
}

int splitMeshPieces(ZYK_DFmesh* mesh, ZYK_DFmesh*** pieces)
{
    BVDFmesh wrapper;
    if (!wrapper.init(mesh, kConnectLabelFaces))
        return -1;
    joinPiecesSharingEdges(*mesh);
    // Read after the joining, which can lower numPieces. The list built below has one entry for
    // each of these n labels.
    const int n = mesh->numPieces;
    if (n <= 1)
        return n < 0 ? 0 : n;
    ZYK_DFmesh** list = splitDFmeshByPieces(&wrapper);
    if (list == nullptr)
        return -1;
    std::uint32_t count = static_cast<std::uint32_t>(n);
    mergeNestedDFmeshes(&wrapper, list, &count);
    mergeHollowPieces(&wrapper, list, &count);
    // Without a receiver the meshes and the array are released here, so a caller can ask for the
    // number alone.
    if (pieces != nullptr) {
        *pieces = list;
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            destroyDFMesh(&list[i]);
        delete[] list;
    }
    return static_cast<int>(count);
}

ZYK_DFmesh** splitDFmeshByPieces(BVDFmesh* wrapper)
{
    if (wrapper == nullptr || wrapper->mesh == nullptr || wrapper->mesh->numPieces <= 0)
        return nullptr;
    const ZYK_DFmesh& source = *wrapper->mesh;
    const std::uint32_t k = static_cast<std::uint32_t>(source.numPieces);
    try {
        const auto facesOf = mesh_parts::facesByLabel(source, k, [](const DFmeshFace& face) { return face.pieceId; });
        // The tables are made once at full source size and reused, which spares an allocation of
        // that size for each piece.
        std::vector<std::uint32_t> vertexSlot(source.numVertices, kUnused);
        std::vector<std::vector<std::uint32_t>> uvSlot(1 + meshExtraSets(source),
                                                       std::vector<std::uint32_t>(source.numUVs, kUnused));
        return mesh_parts::buildPartList<ZYK_DFmesh>(
            k, [&](std::uint32_t p) { return buildPiece(source, facesOf[p], vertexSlot, uvSlot); }, destroyDFMesh);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ZYK_DFmesh* mergeDFmeshes(BVDFmesh* /*wrapper*/, const ZYK_DFmesh* a, const ZYK_DFmesh* b)
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    const std::uint32_t nV = a->numVertices + b->numVertices;
    const std::uint32_t nUV = a->numUVs + b->numUVs;
    const std::uint32_t nF = a->numFaces + b->numFaces;
    // The number of further sets is taken from a alone, like the flags and set count copied at the
    // end.
    const unsigned extraSets = meshExtraSets(*a);
    ZYK_DFmesh* merged = nullptr;
    try {
        merged = new ZYK_DFmesh();
        allocateArrays(*merged, nV, nUV, extraSets, nF);
        appendArrays(merged->vertices, a->vertices, a->numVertices, b->vertices, b->numVertices);
        appendArrays(merged->worldVertices, a->worldVertices, a->numVertices, b->worldVertices, b->numVertices);
        if (nUV != 0)
            appendArrays(merged->uvs, a->uvs, a->numUVs, b->uvs, b->numUVs);
        for (unsigned s = 0; s < extraSets && nUV != 0; ++s)
            appendArrays(merged->extraUVs[s], a->extraUVs[s], a->numUVs, b->numUVs != 0 ? b->extraUVs[s] : nullptr,
                         b->numUVs);
        for (std::uint32_t f = 0; f < a->numFaces; ++f) {
            a->faces[f].copyTo(merged->faces[f]);
            merged->faces[f].alive = a->faces[f].alive;
            merged->faceNormals[f] = a->faceNormals[f];
            merged->worldFaceNormals[f] = a->worldFaceNormals[f];
        }
        for (std::uint32_t f = 0; f < b->numFaces; ++f) {
            DFmeshFace& face = merged->faces[a->numFaces + f];
            b->faces[f].copyTo(face);
            face.alive = b->faces[f].alive;
            const unsigned faceSets = faceExtraSets(face);
            for (std::uint32_t k = 0; k < face.numVertices; ++k) {
                // b's entries follow a's, so with 8 vertices in a, b's vertex 3 becomes 11. a's
                // faces above keep their indices.
                face.vertexIndices[k] = shifted(face.vertexIndices[k], a->numVertices, nV);
                face.uvIndices[k] = shifted(face.uvIndices[k], a->numUVs, nUV);
                for (unsigned s = 0; s < faceSets; ++s)
                    face.extraUVIndices[s][k] = shifted(face.extraUVIndices[s][k], a->numUVs, nUV);
            }
            merged->faceNormals[a->numFaces + f] = b->faceNormals[f];
            merged->worldFaceNormals[a->numFaces + f] = b->worldFaceNormals[f];
        }
        copyPlacement(*a, *merged);
    } catch (const std::bad_alloc&) {
        delete merged;
        return nullptr;
    }
    return merged;
}

void mergeNestedDFmeshes(BVDFmesh* wrapper, ZYK_DFmesh** list, std::uint32_t* count)
{
    // Only the merge and destroy steps are specific to this mesh type; the rest is shared with
    // mergeNestedMeshes.
    mesh_parts::mergeNestedParts(
        list, count, [wrapper](const ZYK_DFmesh* a, const ZYK_DFmesh* b) { return mergeDFmeshes(wrapper, a, b); },
        destroyDFMesh);
}
