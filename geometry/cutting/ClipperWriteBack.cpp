// The last stage of a cut: the kept part of the Clipper's working state
// replaces the contents of the caller's mesh. Positions stay in working
// coordinates (world times workingScale); the cut driver scales them back.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/cutting/CapSection.h"
#include "geometry/cutting/CapTriangulation.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/ClipperFaceCopies.h"
#include "geometry/cutting/ClipperFacing.h"
#include "geometry/mesh/MeshPlacement.h"
#include "geometry/mesh/MeshRecordCopy.h"
#include "geometry/mesh/PinchedVertices.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// Fan pieces of a re-formed polygon too large for a MeshFace.
constexpr std::uint32_t kMeshFaceFanLimit = 32;

using mesh_record::replaceArray;

// A new[] array holding the values (the form a mesh record owns).
Mgc::MgcVector3* heapCopy(const std::vector<Mgc::MgcVector3>& values)
{
    auto* array = new Mgc::MgcVector3[values.size()];
    std::copy(values.begin(), values.end(), array);
    return array;
}

// True when the two vectors hold the same bits (a pure function of one
// gives the same result for the other).
bool sameBits(const Mgc::MgcVector3& a, const Mgc::MgcVector3& b)
{
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

// Local positions from working-coordinate world positions w: the placement
// is undone on the unscaled world position w / s, and the result is put back
// into working coordinates (times s) so that the driver's one division by s
// gives R^T (W - T) / S. `scaledTranslation` is the translation times s.
// A zero scale component cannot be undone; that component keeps the rotated
// value instead of becoming infinite. Which components divide is decided once
// for the placement (`Divide`, one bit per component).
template <unsigned Divide>
inline Mgc::MgcVector3 localFromWorking(const Mgc::MgcVector3& w, const Mgc::MgcVector3& scaledTranslation,
                                        const Mgc::MgcMatrix3& rotation, const Mgc::MgcVector3& scale)
{
    Mgc::MgcVector3 local = (w - scaledTranslation) * rotation;  // R^T (w - sT)
    if constexpr ((Divide & 1u) != 0)
        local.x = local.x / scale.x;
    if constexpr ((Divide & 2u) != 0)
        local.y = local.y / scale.y;
    if constexpr ((Divide & 4u) != 0)
        local.z = local.z / scale.z;
    return local;
}

// Local face normals of `count` faces: world normal times the rotation
// (R^T n for row vectors), unitized. Runs of faces with one world normal
// (the triangles of a cap, the parts of one re-formed face) share the local
// one, made once from the same bits.
void writeLocalNormals(const Mgc::MgcVector3* world, std::uint32_t count, const Mgc::MgcMatrix3& rotation,
                       Mgc::MgcVector3* local)
{
    // (A copy: the stores to `local` cannot then change the rotation, which
    // stays in registers.)
    const Mgc::MgcMatrix3 turn = rotation;
    for (std::uint32_t h = 0; h < count; ++h)
        local[h] = h > 0 && sameBits(world[h], world[h - 1]) ? local[h - 1] : localFaceNormal(world[h], turn);
}

// The same into a new array of `capacity` entries (the room the face array
// was made with), which the mesh takes.
template <class Mesh>
void writeLocalFaceNormals(Mesh& mesh, std::uint32_t capacity)
{
    auto* localNormals = new Mgc::MgcVector3[capacity];
    writeLocalNormals(mesh.worldFaceNormals, mesh.numFaces, mesh.rotation, localNormals);
    replaceArray(mesh.faceNormals, localNormals);
}

}  // namespace

// Kept source vertices in order, then the split points: world positions as
// they are (working coordinates), local ones by undoing the source's
// placement, the world centre as their mean, written into `target` (the
// source itself, or a record that holds them until they are swapped in).
// Velocities are not carried through a cut; the array keeps the vertex count
// so that it never reads past the vertices.
template <class Mesh>
void Clipper::emitVertices(const Mesh& source, Mesh& target)
{
    const std::uint32_t count = numberVertices(source.numVertices);
    // Every entry is written below: the numbering is one to one.
    vertexOrigin_.resize(count);
    std::unique_ptr<Mgc::MgcVector3[]> world(new Mgc::MgcVector3[count]);
    std::unique_ptr<Mgc::MgcVector3[]> local(new Mgc::MgcVector3[count]);
    std::unique_ptr<Mgc::MgcVector3[]> velocities(new Mgc::MgcVector3[count]);
    Mgc::MgcVector3 sum;
    const Mgc::MgcVector3 scaledTranslation = source.translation * workingScale;
    const Mgc::MgcVector3 scale = source.scale;
    const Mgc::MgcMatrix3 rotation = source.rotation;
    auto place = [&]<unsigned Divide>() {
        const std::int32_t* const remap = vertexRemap.data();
        const Mgc::MgcVector3* const from = vertices.data();
        Mgc::MgcVector3* const toWorld = world.get();
        Mgc::MgcVector3* const toLocal = local.get();
        std::uint32_t* const origin = vertexOrigin_.data();
        for (std::uint32_t i = 0; i < numVertices; ++i) {
            if (remap[i] < 0) {
                continue;
            }
            const std::uint32_t l = static_cast<std::uint32_t>(remap[i]);
            origin[l] = i;
            toWorld[l] = from[i];
            toLocal[l] = localFromWorking<Divide>(from[i], scaledTranslation, rotation, scale);
            sum += from[i];
        }
    };
    // A component scaled by exactly 1 is not divided either: the value
    // divided is the result of the arithmetic above (never a signalling NaN),
    // which a division by 1 gives back bit for bit.
    const auto divides = [](double s) { return s != 0.0 && s != 1.0; };
    switch ((divides(scale.x) ? 1u : 0u) | (divides(scale.y) ? 2u : 0u) | (divides(scale.z) ? 4u : 0u)) {
    case 7u: place.template operator()<7u>(); break;
    case 0u: place.template operator()<0u>(); break;
    case 1u: place.template operator()<1u>(); break;
    case 2u: place.template operator()<2u>(); break;
    case 3u: place.template operator()<3u>(); break;
    case 4u: place.template operator()<4u>(); break;
    case 5u: place.template operator()<5u>(); break;
    default:  // 6
        place.template operator()<6u>();
        break;
    }
    replaceArray(target.worldVertices, world.release());
    replaceArray(target.vertices, local.release());
    replaceArray(target.vertexVelocities, velocities.release());
    target.hasVertexVelocities = 0;
    if (count > 0) {
        target.worldCenter = sum / static_cast<double>(count);
    }
    target.numVertices = count;
}

std::uint32_t Clipper::numberVertices(std::uint32_t sourceCount)
{
    sourceCount = std::min(sourceCount, numVertices);
    vertexRemap.assign(numVertices, -1);
    std::int32_t next = 0;
    for (std::uint32_t i = 0; i < sourceCount; ++i) {
        if (vertexKept[i] == 1) {
            vertexRemap[i] = next++;
        }
    }
    for (std::uint32_t i = sourceCount; i < numVertices; ++i) {
        vertexRemap[i] = next++;
    }
    return static_cast<std::uint32_t>(next);
}

namespace {

std::uint32_t* uvIndicesOf(DFmeshFace& face, int set)
{
    if (set == 0) {
        return face.uvIndices;
    }
    return face.numUVSets > set ? face.extraUVIndices[set - 1] : nullptr;
}

const std::uint32_t* uvIndicesOf(const DFmeshFace& face, int set)
{
    return uvIndicesOf(const_cast<DFmeshFace&>(face), set);
}

bool passesFilter(const DFmeshFace& face, std::uint32_t faceFlagFilter)
{
    return face.alive != 0 && (face.flags & faceFlagFilter) == faceFlagFilter;
}

}  // namespace

void Clipper::compactUVSet(int set, std::uint32_t faceFlagFilter, std::uint32_t minimumCount,
                           std::vector<Mgc::MgcVector3>& out, UVNumbering& numbering) const
{
    const std::vector<Mgc::MgcVector3>& source = set == 0 ? uvs : extraUVs[set - 1];
    const std::uint32_t available = std::min<std::uint32_t>(numUVs, static_cast<std::uint32_t>(source.size()));
    numbering.set = set;
    numbering.faceFlagFilter = faceFlagFilter;
    numbering.available = available;
    std::vector<std::uint32_t>& number = numbering.number;
    number.assign(numUVs, 0);

    // Count the uses; out-of-range indices are taken as 0.
    numbering.allInRange = true;
    for (std::uint32_t o = 0; o < numFaces; ++o) {
        const DFmeshFace& face = faces[o];
        const std::uint32_t* indices = passesFilter(face, faceFlagFilter) ? uvIndicesOf(face, set) : nullptr;
        if (indices == nullptr) {
            continue;
        }
        for (std::uint32_t c = 0; c < face.numVertices; ++c) {
            const bool inRange = indices[c] < available;
            numbering.allInRange = numbering.allInRange && inRange;
            number[inRange ? indices[c] : 0] = 1;
        }
    }
    // Number the used UVs 1, 2, ... in index order.
    std::uint32_t used = 0;
    std::vector<std::uint32_t>& origin = numbering.origin;
    if (origin.size() < available) {
        origin.resize(available);
    }
    {
        std::uint32_t* const numbers = number.data();
        std::uint32_t* const origins = origin.data();
        for (std::uint32_t u = 0; u < available; ++u) {
            if (numbers[u] != 0) {
                origins[used] = u;
                numbers[u] = ++used;
            }
        }
    }
    origin.resize(used);
    // The used UVs in their new order, then zeros.
    out.resize(std::max({used, 1u, minimumCount}));
    for (std::uint32_t i = 0; i < used; ++i) {
        out[i] = source[origin[i]];
    }
    std::fill(out.begin() + used, out.end(), Mgc::MgcVector3());
}

void Clipper::renumberUVs(DFmeshFace& face, const UVNumbering& numbering)
{
    std::uint32_t* indices = passesFilter(face, numbering.faceFlagFilter) ? uvIndicesOf(face, numbering.set) : nullptr;
    if (indices == nullptr) {
        return;
    }
    // (Through locals: the stores to the face's indices could otherwise be
    // taken to change the numbering.)
    const std::uint32_t* const number = numbering.number.data();
    const std::uint32_t available = numbering.available;
    const std::uint32_t corners = face.numVertices;
    for (std::uint32_t c = 0; c < corners; ++c) {
        indices[c] = number[indices[c] < available ? indices[c] : 0] - 1;
    }
}

namespace {

// The reference direction of a cap face: away from the kept side, except
// for the cap of a shell turned inside out (a cavity cut on its own), which
// carries +n itself.
Mgc::MgcVector3 capReference(const DFmeshFace& face, const Mgc::MgcVector3& n)
{
    const Mgc::MgcVector3& own = face.normal;
    return own.SquaredLength() > 0.0 ? own : -n;
}

}  // namespace

Mgc::MgcVector3 Clipper::referenceNormal(std::uint32_t face, const Mgc::MgcVector3& n) const
{
    if (face < firstCapFace) {
        return faces[face].normal;
    }
    return capReference(faces[face], n);
}

namespace {

// Renumbers a working face's corners to emitted indices and returns in m the
// direction that decides its winding. False when the face is to be dropped:
// fewer than three distinct corners, or a corner that was dropped.
//
// The winding is decided by the face's area vector (Newell's method), which
// is exact for every simple polygon. The largest cross product of the fan
// from corner 0 is not: on a non-convex face (a star-shaped end face, a
// re-formed U) a reflex fan triangle can be the largest and point the other
// way, which turned whole faces inside out. A face too thin to give a fan
// normal (largest fan cross product below 1e-5 squared) is kept as well: its
// edges are shared with its neighbours, and leaving it out opens the mesh.
bool prepareFace(DFmeshFace& face, const std::vector<std::int32_t>& remap, const Mgc::MgcVector3* positions,
                 Mgc::MgcVector3& m)
{
    const std::uint32_t n = face.numVertices;
    if (n < 3 || face.vertexIndices == nullptr) {
        return false;
    }
    for (std::uint32_t c = 0; c < n; ++c) {
        const std::uint32_t index = face.vertexIndices[c];
        const std::int32_t mapped = index < remap.size() ? remap[index] : -1;
        if (mapped < 0) {
            // A face that still names a vertex below the plane would be
            // written with an invalid index: it is left out.
            return false;
        }
        face.vertexIndices[c] = static_cast<std::uint32_t>(mapped);
    }
    if (!hasThreeDistinctCorners(face.vertexIndices, n)) {
        return false;
    }
    m = polygonAreaVector(face.vertexIndices, n, positions);
    return true;
}

}  // namespace

void Clipper::emitResult(ZYK_DFmesh* mesh, const Mgc::MgcVector3& n, int flags)
{
    (void)flags;  // cap faces, when built, are simply faces from firstCapFace on
    if (mesh == nullptr) {
        return;
    }
    // The new contents are made in `staged`, which owns them until they are
    // swapped into the mesh at the end: running out of memory before that
    // leaves the mesh, and the faces handed over from it, as they were.
    ZYK_DFmesh staged;
    staged.worldCenter = mesh->worldCenter;

    // 1-2. Vertices: kept source vertices in order, then the split points.
    emitVertices(*mesh, staged);

    // 3. UVs: only the used ones stay, renumbered in index order.
    unsigned numberedSets = 0;
    std::uint32_t setZeroCount = 0;
    if (numUVs != 0 && !uvs.empty()) {
        std::vector<Mgc::MgcVector3>& compact = compactUVs_;
        compactUVSet(0, 0, 0, compact, uvNumbering_[numberedSets++]);
        setZeroCount = static_cast<std::uint32_t>(compact.size());
        staged.uvs = heapCopy(compact);
        if ((mesh->flags & kFaceFlagMultiUV) != 0 && mesh->numUVSets > 1) {
            const unsigned sets = std::min<unsigned>(mesh->numUVSets, kMaxUVSets);
            for (unsigned k = 1; k < sets; ++k) {
                if (extraUVs[k - 1].empty()) {
                    continue;
                }
                compactUVSet(static_cast<int>(k), kFaceFlagMultiUV, setZeroCount, compact,
                             uvNumbering_[numberedSets++]);
                staged.extraUVs[k - 1] = heapCopy(compact);
            }
        }
    }
    // Every UV index of the face within the numbered range (renumbering it
    // can then be undone).
    bool allInRange = true;
    for (unsigned s = 0; s < numberedSets; ++s) {
        allInRange = allInRange && uvNumbering_[s].allInRange;
    }
    auto uvsInRange = [&](const DFmeshFace& face) {
        if (allInRange) {
            return true;
        }
        for (unsigned s = 0; s < numberedSets; ++s) {
            const UVNumbering& numbering = uvNumbering_[s];
            const std::uint32_t* indices = uvIndicesOf(face, numbering.set);
            if (indices == nullptr || (face.flags & numbering.faceFlagFilter) != numbering.faceFlagFilter) {
                continue;
            }
            for (std::uint32_t c = 0; c < face.numVertices; ++c) {
                if (indices[c] >= numbering.available) {
                    return false;
                }
            }
        }
        return true;
    };

    // 4. Faces, each oriented along its reference direction: a face written
    // reversed is copied reversed, one written forward is handed over after
    // everything else is made (or copied where that would differ). Whether
    // a face is kept and which way it runs is what the section check found
    // for the faces it remembers (facings_, by face), and worked out here
    // for the others as emittedReversed does.
    const clipper_facing::KeptCorners corners{vertices.data(), vertexKept.data(), numVertices, sourceVertexCount_};
    // The faces the edge table's build found wholly off the plane keep their
    // corners through the cut; an alive one lies above it, every corner kept.
    const std::uint32_t knownOneSide =
        static_cast<std::uint32_t>(std::min<std::size_t>(oneSideFaces_, faceOnOneSide_.size()));
    const Facing* remembered = facings_.data();
    const Facing* const rememberedEnd = remembered + facings_.size();
    const ZYK_DFmesh& labelled = faceSource_ != nullptr ? *faceSource_ : *mesh;
    const std::uint16_t label = labelled.faces != nullptr && labelled.numFaces > 0
                                    ? static_cast<std::uint16_t>(labelled.faces[0].pieceId & 0xFF)
                                    : 0;
    // The faces written are found first, and the result's arrays made for
    // just those (no pass over the working faces to count them).
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& handOvers = handOvers_;
    emptiedFaces_ = 0;
    handOvers.clear();
    std::vector<Mgc::MgcVector3>& references = writtenReferences_;
    references.clear();
    std::vector<FaceCopy>& copies = faceCopies_;
    copies.clear();
    // Room for every face at once (kept for the next cut), not grown by
    // doubling on a fresh clipper.
    handOvers.reserve(numFaces);
    references.reserve(numFaces);
    copies.reserve(numFaces);
    std::uint32_t written = 0;
    for (std::uint32_t o = 0; o < numFaces; ++o) {
        DFmeshFace& face = faces[o];
        if (face.alive == 0) {
            continue;
        }
        const Mgc::MgcVector3 reference = o < firstCapFace ? face.normal : capReference(face, n);
        bool reversed = false;
        while (remembered != rememberedEnd && remembered->face < o) {
            ++remembered;
        }
        if (remembered != rememberedEnd && remembered->face == o &&
            clipper_facing::sameValue(remembered->reference, reference)) {
            if (!remembered->kept) {
                continue;
            }
            reversed = remembered->reversed;
        } else if (o < knownOneSide && faceOnOneSide_[o] != 0
                       ? !clipper_facing::keptFacing<false>(face, reference, corners, reversed)
                       : !clipper_facing::keptFacing<true>(face, reference, corners, reversed)) {
            continue;
        }
        // A face handed over from the mesh is unchanged but for its edge
        // list and hands over as a copy again; its UV indices must be in
        // range for the renumbering to be undone.
        const bool fromMesh = o < takenFaces_.size() && takenFaces_[o].handedOver;
        if (reversed) {
            copies.push_back(FaceCopy{o, written, true});
        } else if (fromMesh ? uvsInRange(face) : handsOverAsCopy(face)) {
            handOvers.emplace_back(o, written);
        } else {
            copies.push_back(FaceCopy{o, written, false});
        }
        references.push_back(reference);
        ++written;
    }
    staged.faces = new DFmeshFace[written];
    staged.worldFaceNormals = new Mgc::MgcVector3[written];
    staged.faceNormals = new Mgc::MgcVector3[written];
    std::copy(references.begin(), references.end(), staged.worldFaceNormals);
    // The corners at each emitted vertex are counted as the faces are
    // renumbered (the room is made here, where failing changes nothing).
    VertexCornerCounts& cornerCounts = cornerCounts_;
    cornerCounts.start(staged.numVertices);
    // Each face written is finished at once, while its record is at hand:
    // its corners renumbered (and counted), its UV indices renumbered, its
    // marks set. (The counts do not depend on the order the faces are
    // finished in.)
    const std::int32_t* const remap = vertexRemap.data();
    const auto finish = [&](DFmeshFace & face) __attribute__((always_inline))
    {
        face.flags = static_cast<std::uint16_t>(face.flags & ~kFaceFlagCrossing);
        face.alive = 1;
        std::uint32_t* const corner = face.vertexIndices;
        if (face.numVertices == 3) {
            // A triangle (most faces), corner by corner as below.
            const std::uint32_t p = static_cast<std::uint32_t>(remap[corner[0]]);
            const std::uint32_t q = static_cast<std::uint32_t>(remap[corner[1]]);
            const std::uint32_t r = static_cast<std::uint32_t>(remap[corner[2]]);
            corner[0] = p;
            corner[1] = q;
            corner[2] = r;
            cornerCounts.addTriangle(p, q, r);
        } else {
            for (std::uint32_t c = 0; c < face.numVertices; ++c) {
                const std::uint32_t v = static_cast<std::uint32_t>(remap[corner[c]]);
                corner[c] = v;
                cornerCounts.add(v);
            }
        }
        for (unsigned s = 0; s < numberedSets; ++s) {
            renumberUVs(face, uvNumbering_[s]);
        }
        face.pieceId = label;
    };
    // The copies draw on the mesh's slab: the mesh takes them.
    FaceArraySlab* const slab = &mesh->faceSlab();
    for (const FaceCopy& copy : copies) {
        DFmeshFace& face = staged.faces[copy.written];
        if (copy.reversed) {
            copyReversedTo(faces[copy.face], face, slab);
        } else {
            faces[copy.face].copyTo(face, 0, slab);
        }
        finish(face);
    }
    staged.numFaces = written;

    // 5. Local face normals.
    writeLocalNormals(staged.worldFaceNormals, written, mesh->rotation, staged.faceNormals);

    // From here on nothing fails but the pinched pass, which then changes
    // nothing itself; the faces handed over go back.
    // (Every face of staged is as constructed until it is written.)
    // The working face left behind is cleared at once (it holds no array
    // now; only its marks remain), while its record is at hand: clearing
    // the working faces after the cut then passes it over. (Should the
    // repair below fail, the faces get their arrays back, and the mesh its
    // faces from them, with the marks they kept.)
    for (const auto& [o, w] : handOvers) {
        DFmeshFace& face = faces[o];
        DFmeshFace& target = staged.faces[w];
        handOverFaceToEmpty(face, target);
        face.normal = Mgc::MgcVector3(0.0, 0.0, 0.0);
        face.alive = 0;
        face.flags = 0;
        face.pieceId = 0;
        face.shadingIndex = 0;
        face.numUVSets = 0;
        finish(target);
    }

    // Copies made of pinched vertices below are named only by corners moved
    // onto them, so this still holds once they are made.
    const bool cornersInRange = cornerCounts.allInRange();

    // Parts of the kept side that touch along an edge in the plane, or a
    // ring whose ends meet at a vertex of it (where the plane passes a
    // vertex, or split points of neighbouring edges were merged), get
    // vertices of their own there.
    try {
        splitPinchedVertices(staged, cornerCounts);
    } catch (...) {
        for (const auto& [o, w] : handOvers) {
            DFmeshFace& face = staged.faces[w];
            if (o < takenFaces_.size() && takenFaces_[o].handedOver) {
                restoreIndices(face, numberedSets);
            }
            giveBackFace(face, faces[o], face.numEdges);
        }
        throw;
    }

    // The mesh takes the new contents; `staged` releases the old ones.
    using std::swap;
    swap(mesh->vertices, staged.vertices);
    swap(mesh->worldVertices, staged.worldVertices);
    swap(mesh->vertexVelocities, staged.vertexVelocities);
    mesh->hasVertexVelocities = 0;
    mesh->numVertices = staged.numVertices;
    mesh->worldCenter = staged.worldCenter;
    if (numberedSets > 0) {
        swap(mesh->uvs, staged.uvs);
        for (unsigned k = 0; k < kExtraUVSlots; ++k) {
            if (staged.extraUVs[k] != nullptr) {
                swap(mesh->extraUVs[k], staged.extraUVs[k]);
            }
        }
        mesh->numUVs = setZeroCount;
    }
    swap(mesh->faces, staged.faces);
    swap(mesh->worldFaceNormals, staged.worldFaceNormals);
    swap(mesh->faceNormals, staged.faceNormals);
    mesh->numFaces = written;
    localNormalsOf_ = mesh;
    wroteCornersInRange_ = cornersInRange;
    emptiedFaces_ = handOvers.size();
}

void Clipper::restoreIndices(DFmeshFace& face, unsigned numberedSets) const noexcept
{
    for (std::uint32_t c = 0; c < face.numVertices; ++c) {
        face.vertexIndices[c] = vertexOrigin_[face.vertexIndices[c]];
    }
    for (unsigned s = 0; s < numberedSets; ++s) {
        const UVNumbering& numbering = uvNumbering_[s];
        std::uint32_t* indices =
            passesFilter(face, numbering.faceFlagFilter) ? uvIndicesOf(face, numbering.set) : nullptr;
        if (indices == nullptr) {
            continue;
        }
        for (std::uint32_t c = 0; c < face.numVertices; ++c) {
            indices[c] = numbering.origin[indices[c]];
        }
    }
}

void Clipper::emitResult(ZYKmesh* mesh, const Mgc::MgcVector3& n, int flags)
{
    (void)flags;
    if (mesh == nullptr) {
        return;
    }

    emitVertices(*mesh, *mesh);

    if (numUVs != 0 && !uvs.empty()) {
        std::vector<Mgc::MgcVector3>& compact = compactUVs_;
        compactUVSet(0, 0, 0, compact, uvNumbering_[0]);
        for (std::uint32_t o = 0; o < numFaces; ++o) {
            renumberUVs(faces[o], uvNumbering_[0]);
        }
        replaceArray(mesh->uvs, heapCopy(compact));
        mesh->numUVs = static_cast<std::uint32_t>(compact.size());
    }

    // Faces: a polygon of more than 32 corners does not fit a MeshFace and is
    // fanned into pieces of at most 31 corners, all with the face's normal,
    // flags, label and shading index.
    std::uint32_t capacity = 0;
    for (std::uint32_t o = 0; o < numFaces; ++o) {
        if (faces[o].alive == 0) {
            continue;
        }
        const std::uint32_t corners = faces[o].numVertices;
        capacity += corners <= kMeshFaceMaxVertices ? 1 : splitLargeFaceCount(corners - 1, kMeshFaceFanLimit);
    }
    const std::uint16_t label =
        mesh->faces != nullptr && mesh->numFaces > 0 ? static_cast<std::uint16_t>(mesh->faces[0].groupId & 0xFF) : 0;
    auto* out = new MeshFace[capacity];
    auto* worldNormals = new Mgc::MgcVector3[capacity];
    std::uint32_t written = 0;
    std::vector<std::uint32_t> rim;
    std::vector<std::uint32_t> rimUVs;
    for (std::uint32_t o = 0; o < numFaces; ++o) {
        DFmeshFace& face = faces[o];
        if (face.alive == 0) {
            continue;
        }
        face.flags = static_cast<std::uint16_t>(face.flags & ~kFaceFlagCrossing);
        Mgc::MgcVector3 m;
        if (!prepareFace(face, vertexRemap, mesh->worldVertices, m)) {
            continue;
        }
        const Mgc::MgcVector3 reference = referenceNormal(o, n);
        const bool reversed = m.Dot(reference) < 0.0;
        const std::uint32_t corners = face.numVertices;
        if (corners <= kMeshFaceMaxVertices) {
            copyDFFaceToMeshFace(face, out[written], reversed);
            out[written].alive = 1;
            out[written].groupId = label;
            worldNormals[written] = reference;
            ++written;
            continue;
        }
        // Fan from the first corner of the oriented polygon.
        rim.assign(corners, 0);
        rimUVs.assign(corners, 0);
        for (std::uint32_t c = 0; c < corners; ++c) {
            const std::uint32_t from = reversed ? corners - 1 - c : c;
            rim[c] = face.vertexIndices[from];
            rimUVs[c] = face.uvIndices != nullptr ? face.uvIndices[from] : 0;
        }
        const std::uint32_t first = written;
        splitLargeFace(rim[0], rimUVs[0], rim.data() + 1, rimUVs.data() + 1, corners - 1, out, written,
                       kMeshFaceFanLimit);
        for (std::uint32_t h = first; h < written; ++h) {
            out[h].flags = face.flags;
            out[h].groupId = label;
            out[h].shadingIndex = face.shadingIndex;
            worldNormals[h] = reference;
        }
    }
    replaceArray(mesh->faces, out);
    replaceArray(mesh->worldFaceNormals, worldNormals);
    mesh->numFaces = written;

    writeLocalFaceNormals(*mesh, capacity);
}
