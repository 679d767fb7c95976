/*
 * Splits faces of n corners into n quads that meet at the mean of the corners, on array meshes and
 * on list meshes. The list path gathers a mesh's node lists into a Work, appends quads with
 * appendFaceQuads and writes the lists back at the end; refineLevel repeats the split over a whole
 * Work and welds positions afterwards. subdivideFlaggedFaces runs that path into a temporary list
 * mesh and appends the result to the array mesh, while subdivideFace splits one face directly.
 * Both build their new arrays in a GrownArrays before moving a face record, then install them
 * together.
 */
#include "geometry/shatter/FaceSubdivision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/mesh/MeshRecordCopy.h"

using Mgc::MgcVector3;

namespace {

// Positions closer than this (squared distance) are welded between levels.
constexpr double kWeldDistanceSq = 1e-5;

// The inverse of a mesh placement world = R * (scale * local) + T.
struct Placement {
    // Inverted by its transpose, which holds only for a pure rotation, so scaling has to stay in
    // its own field.
    Mgc::MgcMatrix3 rotation;
    MgcVector3 translation;
    MgcVector3 scale;

    // R^T * v.
    MgcVector3 rotateBack(const MgcVector3& v) const
    {
        MgcVector3 r;
        for (int c = 0; c < 3; ++c) {
            r[c] = rotation(0, c) * v[0] + rotation(1, c) * v[1] + rotation(2, c) * v[2];
        }
        return r;
    }

    // Undoes the placement in reverse order: translation, rotation, then scale. With no rotation,
    // translation (1,0,0) and scale (2,1,1), the world point (5,0,0) becomes (4,0,0) and then
    // (2,0,0).
    MgcVector3 toLocal(const MgcVector3& world) const
    {
        MgcVector3 local = rotateBack(world - translation);
        for (int c = 0; c < 3; ++c) {
            // A mesh that was never placed has a zero scale; its component is
            // left unscaled rather than turned into an infinity.
            if (scale[c] != 0.0) {
                local[c] = local[c] / scale[c];
            }
        }
        return local;
    }

    // A direction ignores the translation, and the scale is not applied either: the normal is only
    // rotated back and brought to unit length.
    MgcVector3 localNormal(const MgcVector3& worldNormal) const
    {
        MgcVector3 n = rotateBack(worldNormal);
        n.Unitize();
        return n;
    }
};

// The growing geometry of one refinement: the arrays of a list mesh in
// creation order. UV set s (0 .. numUVSets-1) is uvSets[s]; all sets have the
// same length.
struct Work {
    // faces, madeHere, faceNormals and worldFaceNormals run in parallel, entry f of each
    // describing the same face, so an append to one needs an append to the others.
    std::vector<DFmeshFace*> faces;
    std::vector<bool> madeHere;  // quads made by this refinement (freed when replaced)
    // vertices and worldVertices share one index space. UVs have their own, because welding merges
    // positions but leaves UVs alone.
    std::vector<MgcVector3> vertices;
    std::vector<MgcVector3> worldVertices;
    std::vector<MgcVector3> uvSets[kMaxUVSets];
    std::vector<MgcVector3> faceNormals;
    std::vector<MgcVector3> worldFaceNormals;
    unsigned numUVSets = 0;

    std::size_t numUVs() const { return numUVSets > 0 ? uvSets[0].size() : 0; }

    // Frees the quads this refinement made (on failure paths).
    void releaseMadeFaces()
    {
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (madeHere[i]) {
                delete faces[i];
                // Cleared so that a second call cannot delete the same quad again.
                faces[i] = nullptr;
            }
        }
    }
};

// Read-only view of the geometry a face's indices point into.
struct Source {
    // Borrowed pointers: they hold only while the owner's arrays are neither resized nor replaced.
    const MgcVector3* worldVertices = nullptr;
    std::size_t numVertices = 0;
    const MgcVector3* uvSets[kMaxUVSets] = {};
    std::size_t numUVs = 0;
};

template <class T>
std::vector<T> listValues(const NodeList<T>& list)
{
    std::vector<T> values;
    // The count only sizes the reservation, with a negative one taken as 0; the walk below ends at
    // the null link, whatever the count says.
    values.reserve(static_cast<std::size_t>(std::max(list.count, 0)));
    for (const auto* node = list.sentinel->next; node != nullptr; node = node->next) {
        values.push_back(node->value);
    }
    return values;
}

template <class T>
void setListValues(NodeList<T>& list, const std::vector<T>& values)
{
    list.clear();
    // Pushing from the last value to the first restores creation order for a push that adds at the
    // head. Face indices refer to places in that order, so a reversed list would make them point
    // at other vertices.
    for (std::size_t i = values.size(); i > 0; --i) {
        list.push(values[i - 1]);
    }
}

unsigned uvSetCountOf(std::uint32_t numUVSets)
{
    return std::min<unsigned>(numUVSets, kMaxUVSets);
}

Work workFromListMesh(const ZYK_DMesh& mesh)
{
    Work work;
    // Only the pointers are copied. The face records stay shared with the list mesh, so an index
    // rewritten through the Work is rewritten in the mesh's own faces too.
    work.faces = listValues(mesh.faces);
    // Faces that came with the mesh are marked as not made here, which keeps refineLevel and
    // releaseMadeFaces from deleting them.
    work.madeHere.assign(work.faces.size(), false);
    work.vertices = listValues(mesh.vertices);
    work.worldVertices = listValues(mesh.worldVertices);
    work.numUVSets = uvSetCountOf(mesh.numUVSets);
    std::size_t uvCount = 0;
    for (unsigned s = 0; s < work.numUVSets; ++s) {
        work.uvSets[s] = listValues(s == 0 ? mesh.uvs : mesh.extraUVs[s - 1]);
        uvCount = std::max(uvCount, work.uvSets[s].size());
    }
    // Keep every set as long as the longest so one UV index serves all sets.
    for (unsigned s = 0; s < work.numUVSets; ++s) {
        work.uvSets[s].resize(uvCount);
    }
    work.faceNormals = listValues(mesh.faceNormals);
    work.worldFaceNormals = listValues(mesh.worldFaceNormals);
    // Missing normals are padded with default vectors and surplus ones cut, so that both normal
    // lists can be indexed by face.
    work.faceNormals.resize(work.faces.size());
    work.worldFaceNormals.resize(work.faces.size());
    // The local list follows the world one (a user-built list may lack it).
    work.vertices.resize(work.worldVertices.size());
    return work;
}

void storeWork(const Work& work, ZYK_DMesh& mesh)
{
    setListValues(mesh.faces, work.faces);
    setListValues(mesh.vertices, work.vertices);
    setListValues(mesh.worldVertices, work.worldVertices);
    for (unsigned s = 0; s < kMaxUVSets; ++s) {
        NodeList<MgcVector3>& list = s == 0 ? mesh.uvs : mesh.extraUVs[s - 1];
        if (s < work.numUVSets) {
            setListValues(list, work.uvSets[s]);
        } else {
            // A set the Work does not use is emptied, so no UVs from an earlier state of the list
            // mesh remain in it.
            list.clear();
        }
    }
    setListValues(mesh.faceNormals, work.faceNormals);
    setListValues(mesh.worldFaceNormals, work.worldFaceNormals);
}

Source sourceOf(const Work& work)
{
    Source source;
    source.worldVertices = work.worldVertices.data();
    source.numVertices = work.worldVertices.size();
    for (unsigned s = 0; s < work.numUVSets; ++s) {
        source.uvSets[s] = work.uvSets[s].data();
    }
    source.numUVs = work.numUVs();
    return source;
}

Source sourceOf(const ZYK_DFmesh& mesh)
{
    Source source;
    source.worldVertices = mesh.worldVertices;
    // A mesh without a position array counts as having no vertices, whatever its stored count
    // says.
    source.numVertices = mesh.worldVertices != nullptr ? mesh.numVertices : 0;
    const unsigned sets = uvSetCountOf(mesh.numUVSets);
    for (unsigned s = 0; s < sets; ++s) {
        source.uvSets[s] = s == 0 ? mesh.uvs : mesh.extraUVs[s - 1];
    }
    source.numUVs = mesh.numUVs;
    return source;
}

Placement placementOf(const ZYK_DFmesh& mesh)
{
    return Placement{mesh.rotation, mesh.translation, mesh.scale};
}

Placement placementOf(const ZYK_DMesh& mesh)
{
    return Placement{mesh.rotation, mesh.translation, mesh.scale};
}

// True when the face can be split: at least 3 corners, all inside the source.
bool canSubdivide(const DFmeshFace& face, const Source& source)
{
    if (face.numVertices < 3 || face.vertexIndices == nullptr || source.worldVertices == nullptr) {
        return false;
    }
    // Passing this test is what lets the splitting code read corner positions without range
    // checks. UV indices are not tested here, since cornerUVs replaces a bad one with a default
    // value.
    for (std::uint32_t i = 0; i < face.numVertices; ++i) {
        if (face.vertexIndices[i] >= source.numVertices) {
            return false;
        }
    }
    return true;
}

// The face's UV index array of set s, or null when the face does not carry it.
const std::uint32_t* faceUVIndices(const DFmeshFace& face, unsigned s)
{
    if (s == 0) {
        return face.uvIndices;
    }
    // Set s lives in slot s - 1, because set 0 has its own array. The bound on kExtraUVSlots keeps
    // that slot inside the fixed array even if the face's own set count is larger.
    if (s >= face.numUVSets || s > kExtraUVSlots) {
        return nullptr;
    }
    return face.extraUVIndices[s - 1];
}

// Corner UVs of set s of the face (zeros for a set the face does not carry or
// an index outside the set).
std::vector<MgcVector3> cornerUVs(const DFmeshFace& face, const Source& source, unsigned s)
{
    std::vector<MgcVector3> corners(face.numVertices);
    if (s >= kMaxUVSets) {
        return corners;
    }
    const std::uint32_t* indices = faceUVIndices(face, s);
    const MgcVector3* values = source.uvSets[s];
    if (indices == nullptr || values == nullptr) {
        return corners;
    }
    for (std::uint32_t i = 0; i < face.numVertices; ++i) {
        if (indices[i] < source.numUVs) {
            corners[i] = values[indices[i]];
        }
    }
    return corners;
}

// The plain average of the points, not an area centroid: (0,0,0), (3,0,0) and (0,3,0) give
// (1,1,0). The count must not be 0, which holds here because canSubdivide demands at least three
// corners. The sum relies on a default vector being zero.
MgcVector3 meanOf(const MgcVector3* points, std::size_t count)
{
    MgcVector3 sum;
    for (std::size_t i = 0; i < count; ++i) {
        sum += points[i];
    }
    return sum * (1.0 / static_cast<double>(count));
}

// A new quad record carrying the face's flags (flag 16 excepted: the quad is
// not itself replaced), pieceId and shadingIndex, with index arrays for
// numUVSets sets.
std::unique_ptr<DFmeshFace> newQuad(const DFmeshFace& face, unsigned numUVSets)
{
    auto quad = std::make_unique<DFmeshFace>();
    quad->init(4, static_cast<int>(numUVSets));
    // Read back after init, because this bit has to match the quad's own UV sets and not those of
    // the face it is cut from; the other flags come from the face.
    const std::uint16_t multiUV = quad->flags & kFaceFlagMultiUV;
    quad->flags = static_cast<std::uint16_t>((face.flags & ~(kFaceFlagSubdivided | kFaceFlagMultiUV)) | multiUV);
    quad->pieceId = face.pieceId;
    quad->shadingIndex = face.shadingIndex;
    quad->numVertices = 4;
    return quad;
}

void setQuadCorners(DFmeshFace& quad, unsigned numUVSets, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                    std::uint32_t d, std::uint32_t uvA, std::uint32_t uvB, std::uint32_t uvC, std::uint32_t uvD)
{
    // One UV index per corner serves every set, which works because all sets of a Work grow in
    // step. uvIndices is written even when there are no sets, so init or reserve must have
    // provided it.
    const std::uint32_t corners[4] = {a, b, c, d};
    const std::uint32_t uvCorners[4] = {uvA, uvB, uvC, uvD};
    for (int i = 0; i < 4; ++i) {
        quad.vertexIndices[i] = corners[i];
        quad.uvIndices[i] = uvCorners[i];
        for (unsigned s = 1; s < numUVSets; ++s) {
            quad.extraUVIndices[s - 1][i] = uvCorners[i];
        }
    }
}

// The quad scheme for one face: appends its centroid and its corner and
// midpoint list (positions and every UV set), n normals and n quads to `out`.
void appendFaceQuads(const DFmeshFace& face, const Source& source, const MgcVector3& worldNormal,
                     const Placement& placement, Work& out)
{
    const unsigned n = face.numVertices;
    // Both bases are taken before anything is appended, as they are the places where this face's
    // centroid will land. The source must not be a view of `out`, because the appends below can
    // move its arrays.
    const std::size_t vertexBase = out.worldVertices.size();
    const std::size_t uvBase = out.numUVs();

    std::vector<MgcVector3> ring(2 * static_cast<std::size_t>(n));
    // For a triangle ABC the ring is A, AB, B, BC, C, CA, where two letters stand for the middle
    // of an edge.
    cornerMidpoints(face.vertexIndices, n, source.worldVertices, ring.data());
    std::vector<MgcVector3> corners(n);
    for (unsigned i = 0; i < n; ++i) {
        corners[i] = source.worldVertices[face.vertexIndices[i]];
    }
    const MgcVector3 centroid = meanOf(corners.data(), n);
    out.worldVertices.push_back(centroid);
    out.vertices.push_back(placement.toLocal(centroid));
    for (const MgcVector3& p : ring) {
        out.worldVertices.push_back(p);
        out.vertices.push_back(placement.toLocal(p));
    }

    // cornerUVs already returns its values in corner order, so the indices handed to
    // cornerMidpoints are simply 0, 1, 2 and so on.
    std::vector<unsigned> sequence(n);
    for (unsigned i = 0; i < n; ++i) {
        sequence[i] = i;
    }
    // Every set gains 2n + 1 entries, also one the face does not carry, which gets default values.
    // That keeps the sets equally long and lets a single UV index serve them all.
    for (unsigned s = 0; s < out.numUVSets; ++s) {
        const std::vector<MgcVector3> uvCorners = cornerUVs(face, source, s);
        std::vector<MgcVector3> uvRing(2 * static_cast<std::size_t>(n));
        cornerMidpoints(sequence.data(), n, uvCorners.data(), uvRing.data());
        out.uvSets[s].push_back(meanOf(uvCorners.data(), n));
        out.uvSets[s].insert(out.uvSets[s].end(), uvRing.begin(), uvRing.end());
    }

    const MgcVector3 localNormal = placement.localNormal(worldNormal);
    const bool hasUVs = out.numUVSets > 0;
    // Quad k runs from the midpoint before corner k to the corner, the midpoint after it and the
    // centroid, which keeps the winding of the face. For a triangle appended at vertex 20, the
    // centroid is 20 and the ring 21 to 26, so quad 0 is 26, 21, 22, 20.
    for (unsigned k = 0; k < n; ++k) {
        // Adding n before the subtraction keeps the unsigned value from wrapping at k = 0, where
        // the previous corner is n - 1.
        const unsigned previous = (k + n - 1) % n;
        // Ring entry 2i is corner i, 2i+1 the midpoint of edge i-(i+1); the
        // centroid comes first.
        const auto at = [](std::size_t base, unsigned ringIndex) {
            return static_cast<std::uint32_t>(base + 1 + ringIndex);
        };
        std::unique_ptr<DFmeshFace> quad = newQuad(face, out.numUVSets);
        const std::size_t uvOrigin = hasUVs ? uvBase : 0;
        setQuadCorners(*quad, out.numUVSets, at(vertexBase, 2 * previous + 1), at(vertexBase, 2 * k),
                       at(vertexBase, 2 * k + 1), static_cast<std::uint32_t>(vertexBase),
                       hasUVs ? at(uvOrigin, 2 * previous + 1) : 0, hasUVs ? at(uvOrigin, 2 * k) : 0,
                       hasUVs ? at(uvOrigin, 2 * k + 1) : 0, static_cast<std::uint32_t>(uvOrigin));
        out.faces.push_back(quad.get());
        out.madeHere.push_back(true);
        quad.release();
        // The quads lie in the face they replace, so each takes over its normal instead of having
        // one computed from its corners.
        out.worldFaceNormals.push_back(worldNormal);
        out.faceNormals.push_back(localNormal);
    }
}

// Hash of a weld-grid cell.
struct CellHash {
    std::size_t operator()(const std::array<std::int64_t, 3>& c) const
    {
        // The casts to unsigned make the products wrap in a defined way for negative cells too.
        // Collisions cost only time, as the map still compares whole keys.
        std::uint64_t h = static_cast<std::uint64_t>(c[0]) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(c[1]) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(c[2]) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

// Floor rather than truncation keeps the cells equally wide across zero: half a cell below zero
// gives -1, not 0. The clamp avoids an undefined cast for huge values and leaves room for the
// neighbour steps of one in weldVertices. The coordinate must not be NaN, which the clamp would
// let through.
std::int64_t cellIndex(double coordinate, double cellSize)
{
    const double q = std::floor(coordinate / cellSize);
    constexpr double limit = 4.0e18;
    return static_cast<std::int64_t>(std::clamp(q, -limit, limit));
}

// Welds world positions: walking them in order, every later position closer
// than sqrt(kWeldDistanceSq) to a kept one maps to the earliest such kept
// position and is removed. A grid of cells at least as wide as the weld
// distance finds the candidates, with the same result as comparing every pair.
void weldVertices(Work& work, const Placement& placement)
{
    const std::size_t count = work.worldVertices.size();
    // About 0.00319 against a weld distance of about 0.00316. Two points close enough to weld thus
    // differ by at most one cell on each axis, and the 27 cells searched below cover every
    // candidate; the extra one percent absorbs rounding.
    const double cellSize = std::sqrt(kWeldDistanceSq) * 1.01;
    std::unordered_map<std::array<std::int64_t, 3>, std::vector<std::uint32_t>, CellHash> grid;
    std::vector<std::uint32_t> remap(count);
    std::vector<MgcVector3> kept;
    kept.reserve(count);

    for (std::size_t i = 0; i < count; ++i) {
        const MgcVector3& p = work.worldVertices[i];
        const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
        if (!finite) {
            // Non-finite positions never weld.
            remap[i] = static_cast<std::uint32_t>(kept.size());
            // The position still takes a place among the kept ones, so the indices that use it
            // stay valid. It is not entered in the grid, because no cell can be computed for it.
            kept.push_back(p);
            continue;
        }
        const std::array<std::int64_t, 3> cell = {cellIndex(p[0], cellSize), cellIndex(p[1], cellSize),
                                                  cellIndex(p[2], cellSize)};
        std::uint32_t match = std::numeric_limits<std::uint32_t>::max();
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    const auto found = grid.find({cell[0] + dx, cell[1] + dy, cell[2] + dz});
                    if (found == grid.end()) {
                        continue;
                    }
                    for (std::uint32_t keptIndex : found->second) {
                        // The lowest index wins, so the order in which cells are visited does not
                        // matter. Only kept positions are compared, so welding does not run along
                        // a chain: of points at 0, 0.002 and 0.004 on a line, the second joins the
                        // first, while the third is too far from the first and is kept.
                        if (keptIndex < match && (kept[keptIndex] - p).SquaredLength() < kWeldDistanceSq) {
                            match = keptIndex;
                        }
                    }
                }
            }
        }
        if (match != std::numeric_limits<std::uint32_t>::max()) {
            remap[i] = match;
            continue;
        }
        remap[i] = static_cast<std::uint32_t>(kept.size());
        // Only kept positions enter the grid, each under its own cell, so a stored index is always
        // a place in `kept`.
        grid[cell].push_back(remap[i]);
        kept.push_back(p);
    }

    work.worldVertices = std::move(kept);
    work.vertices.resize(work.worldVertices.size());
    for (std::size_t i = 0; i < work.worldVertices.size(); ++i) {
        // Local positions are all derived anew from the kept world ones, which keeps the two lists
        // parallel after the removals. Local values that were there before are replaced as well.
        work.vertices[i] = placement.toLocal(work.worldVertices[i]);
    }
    for (DFmeshFace* face : work.faces) {
        if (face == nullptr || face->vertexIndices == nullptr) {
            continue;
        }
        for (std::uint32_t c = 0; c < face->numVertices; ++c) {
            // Indices are rewritten in place, in faces that may be shared with the Work being
            // refined. This comes last, after the allocations above, so running out of memory
            // there leaves those indices untouched. An index outside the old list is left as it
            // is.
            if (face->vertexIndices[c] < count) {
                face->vertexIndices[c] = remap[face->vertexIndices[c]];
            }
        }
    }
}

// One further level on a list mesh: every face replaced by its quads, then
// the positions welded. Faces that cannot be split stay as they are.
void refineLevel(Work& work, const Placement& placement)
{
    Work next;
    next.numUVSets = work.numUVSets;
    // The old positions and UVs are carried over in full, so faces that stay unsplit keep valid
    // indices and new entries follow behind. Positions no face uses any longer are not dropped.
    next.vertices = work.vertices;
    next.worldVertices = work.worldVertices;
    for (unsigned s = 0; s < work.numUVSets; ++s) {
        next.uvSets[s] = work.uvSets[s];
    }
    std::vector<DFmeshFace*> replaced;
    try {
        // Views the old Work, which stays unchanged while `next` grows, so its pointers survive
        // the reallocations in `next`.
        const Source source = sourceOf(work);
        for (std::size_t f = 0; f < work.faces.size(); ++f) {
            DFmeshFace* face = work.faces[f];
            if (face != nullptr && canSubdivide(*face, source)) {
                appendFaceQuads(*face, source, work.worldFaceNormals[f], placement, next);
                // Only quads made during this refinement are queued for deletion; a face that came
                // with the list mesh just drops out of the new list.
                if (work.madeHere[f]) {
                    replaced.push_back(face);
                }
            } else {
                next.faces.push_back(face);
                next.madeHere.push_back(work.madeHere[f]);
                next.faceNormals.push_back(work.faceNormals[f]);
                next.worldFaceNormals.push_back(work.worldFaceNormals[f]);
            }
        }
        weldVertices(next, placement);
    } catch (...) {
        // Only the quads of this level are freed; `work` stays as it was.
        for (std::size_t i = 0; i < next.faces.size(); ++i) {
            const bool fromWork = std::find(work.faces.begin(), work.faces.end(), next.faces[i]) != work.faces.end();
            if (next.madeHere[i] && !fromWork) {
                delete next.faces[i];
            }
        }
        throw;
    }
    // Deleted only once the weld has succeeded, because until then a failure has to leave `work`
    // with its faces alive.
    for (DFmeshFace* face : replaced) {
        delete face;
    }
    work = std::move(next);
}

// Levels as the operations count them: 0 and 1 both mean one level, and a
// negative value (outside the contract) also gives one.
unsigned levelCount(int levels)
{
    return levels > 1 ? static_cast<unsigned>(levels) : 1u;
}

// A copy of `count` vectors of `old` followed by `appended`; null when both are empty.
std::unique_ptr<MgcVector3[]> grownVectors(const MgcVector3* old, std::size_t count,
                                           const std::vector<MgcVector3>& appended)
{
    std::unique_ptr<MgcVector3[]> grown(new MgcVector3[count + appended.size()]);
    if (old != nullptr) {
        // Without an old array the first `count` entries stay default vectors, so the appended
        // ones still land at the index their faces expect.
        std::copy(old, old + count, grown.get());
    }
    std::copy(appended.begin(), appended.end(), grown.get() + count);
    return grown;
}

// The arrays a subdivision builds for its mesh, all made before the mesh is
// touched and then swapped in together by install.
struct GrownArrays {
    std::unique_ptr<DFmeshFace[]> faces;
    std::unique_ptr<MgcVector3[]> worldNormals;
    std::unique_ptr<MgcVector3[]> localNormals;
    std::unique_ptr<MgcVector3[]> worldVertices;
    std::unique_ptr<MgcVector3[]> vertices;
    std::unique_ptr<MgcVector3[]> velocities;
    std::unique_ptr<MgcVector3[]> uvSets[kMaxUVSets];  // set s; an empty one leaves the mesh's array

    // Face records and their world and local normals, `count` of each.
    void makeFaceArrays(std::size_t count)
    {
        // The sizes must equal the face count later passed to install, which sets the mesh's count
        // without checking the arrays.
        faces.reset(new DFmeshFace[count]);
        worldNormals.reset(new MgcVector3[count]);
        localNormals.reset(new MgcVector3[count]);
    }

    // Replaces the mesh's arrays and counts; numUVs is set only when the
    // mesh has UV sets.
    void install(ZYK_DFmesh& mesh, std::size_t numFaces, std::size_t numVertices, unsigned sets, std::size_t numUVs)
    {
        using mesh_record::replaceArray;
        // release gives up ownership as the array passes to the mesh, so it is not freed again
        // when the GrownArrays goes out of scope.
        replaceArray(mesh.faces, faces.release());
        mesh.numFaces = static_cast<std::uint32_t>(numFaces);
        replaceArray(mesh.worldFaceNormals, worldNormals.release());
        replaceArray(mesh.faceNormals, localNormals.release());
        replaceArray(mesh.worldVertices, worldVertices.release());
        replaceArray(mesh.vertices, vertices.release());
        replaceArray(mesh.vertexVelocities, velocities.release());
        mesh.numVertices = static_cast<std::uint32_t>(numVertices);
        for (unsigned s = 0; s < sets; ++s) {
            if (uvSets[s]) {
                replaceArray(s == 0 ? mesh.uvs : mesh.extraUVs[s - 1], uvSets[s].release());
            }
        }
        if (sets > 0) {
            mesh.numUVs = static_cast<std::uint32_t>(numUVs);
        }
    }
};

}  // namespace

// Writes each corner followed by the middle of the edge to the next one, the last edge wrapping
// round to corner 0. `out` needs room for 2n entries and must not overlap `points`, which is still
// being read; the return value is the number written. The same routine serves positions and UVs.
unsigned cornerMidpoints(const unsigned* indices, unsigned n, const MgcVector3* points, MgcVector3* out)
{
    for (unsigned i = 0; i < n; ++i) {
        const MgcVector3& corner = points[indices[i]];
        out[2 * i] = corner;
        out[2 * i + 1] = (points[indices[(i + 1) % n]] + corner) * 0.5;
    }
    return 2 * n;
}

// A face is changed when it has at least one of the clear bits; it then loses all of them and
// gains the set bits. Clearing 3 and setting 16 turns flags 5 into 20, while flags 4 stay as they
// are. Both arguments are cut to 16 bits.
void replaceFaceFlag(ZYK_DFmesh* mesh, int clearBits, int setBits)
{
    if (mesh == nullptr || mesh->faces == nullptr) {
        return;
    }
    const auto clearMask = static_cast<std::uint16_t>(clearBits);
    const auto setMask = static_cast<std::uint16_t>(setBits);
    for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
        DFmeshFace& face = mesh->faces[f];
        if ((face.flags & clearMask) != 0) {
            face.flags = static_cast<std::uint16_t>((face.flags & ~clearMask) | setMask);
        }
    }
}

// Copies in list order and returns how many values were written. It follows the links and not the
// stored count, so `out` needs room for every linked node.
int copyToArray(const NodeList<MgcVector3>& list, MgcVector3* out)
{
    int copied = 0;
    for (const auto* node = list.sentinel->next; node != nullptr; node = node->next) {
        out[copied++] = node->value;
    }
    return copied;
}

namespace {

// subdivideFaceList on a working copy of `out`; the faces actually split are
// reported in `subdivided`. Throws std::bad_alloc with `out` unchanged.
int subdivideFaceListInto(ZYK_DFmesh& mesh, const NodeList<unsigned>& faceIndices, int levels, ZYK_DMesh& out,
                          std::vector<std::uint32_t>* subdivided)
{
    Work work = workFromListMesh(out);
    work.numUVSets = uvSetCountOf(mesh.numUVSets);
    const std::size_t uvCount = work.numUVs();
    for (unsigned s = 0; s < work.numUVSets; ++s) {
        // The source mesh decides how many sets there are. If `out` had one set of 10 UVs and the
        // mesh has two, the second is filled up with 10 default entries, so that new UVs get the
        // same index in both.
        work.uvSets[s].resize(uvCount);
    }
    const Placement placement = placementOf(mesh);
    const Source source = sourceOf(mesh);
    std::unordered_set<unsigned> done;
    std::vector<std::uint32_t> split;
    try {
        for (const auto* node = faceIndices.sentinel->next; node != nullptr; node = node->next) {
            const unsigned f = node->value;
            // The insert comes last, so only valid indices are recorded, and a face listed twice
            // is split once. A second pass would lay another set of quads over the first.
            if (mesh.faces == nullptr || f >= mesh.numFaces || !done.insert(f).second) {
                continue;
            }
            const DFmeshFace& face = mesh.faces[f];
            if (!canSubdivide(face, source)) {
                continue;
            }
            const MgcVector3 worldNormal = mesh.worldFaceNormals != nullptr ? mesh.worldFaceNormals[f] : MgcVector3();
            appendFaceQuads(face, source, worldNormal, placement, work);
            split.push_back(f);
        }
        // The first level was made above and is not welded, so with one level each split face
        // keeps its own 2n + 1 positions. Each further level refines the whole Work, including
        // faces that `out` held before the call.
        for (unsigned level = 1; level < levelCount(levels); ++level) {
            refineLevel(work, placement);
        }
        storeWork(work, out);
    } catch (...) {
        work.releaseMadeFaces();
        throw;
    }
    for (std::uint32_t f : split) {
        // Marked only after the lists have been stored, so a failure while splitting leaves the
        // source faces' flags alone.
        mesh.faces[f].flags |= kFaceFlagSubdivided;
    }
    out.flags = mesh.flags;
    out.numUVSets = mesh.numUVSets;
    // The new local positions were computed with the source mesh's placement, so `out` has to
    // carry the same one.
    out.rotation = mesh.rotation;
    out.scale = mesh.scale;
    out.translation = mesh.translation;
    if (subdivided != nullptr) {
        *subdivided = std::move(split);
    }
    // The total number of faces in `out`, including those it held before the call.
    return out.faces.count;
}

}  // namespace

// Appends to what `out` already holds. The new quads remain in its face list as raw pointers, so
// whoever owns `out` has to free them. A result of 0 covers missing arguments, an empty index list
// and lack of memory alike.
int subdivideFaceList(ZYK_DFmesh* mesh, const NodeList<unsigned>& faceIndices, int levels, ZYK_DMesh* out)
{
    if (mesh == nullptr || out == nullptr || faceIndices.count == 0) {
        return 0;
    }
    try {
        return subdivideFaceListInto(*mesh, faceIndices, levels, *out, nullptr);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Every level goes through refineLevel, so unlike subdivideFaceList even a single level is welded.
// Positions are gathered, split and welded in a Work first, and the mesh's lists are written only
// when all levels are done. Returns the new face count, or 0 for a null mesh or when memory runs
// out.
int subdivideDMesh(ZYK_DMesh* mesh, int levels)
{
    if (mesh == nullptr) {
        return 0;
    }
    try {
        Work work = workFromListMesh(*mesh);
        const Placement placement = placementOf(*mesh);
        try {
            for (unsigned level = 0; level < levelCount(levels); ++level) {
                refineLevel(work, placement);
            }
            storeWork(work, *mesh);
        } catch (...) {
            work.releaseMadeFaces();
            throw;
        }
        return mesh->faces.count;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Replaces every splittable face that has at least one bit of `mask` by its quads, placed after
// the kept faces; kept faces close up, so face indices held elsewhere can change. The result is
// false only for a null mesh: true also covers nothing selected and lack of memory, so it does not
// prove that a face was split.
bool subdivideFlaggedFaces(ZYK_DFmesh* mesh, std::uint16_t mask, int levels)
{
    if (mesh == nullptr) {
        return false;
    }
    NodeList<unsigned> selected;
    for (std::uint32_t f = 0; mesh->faces != nullptr && f < mesh->numFaces; ++f) {
        if ((mesh->faces[f].flags & mask) != 0) {
            selected.push(f);
        }
    }

    // Starts empty, so its vertex and UV indices begin at 0 and can be shifted as a block when
    // they are appended to the mesh.
    ZYK_DMesh refined;
    std::vector<std::uint32_t> subdivided;
    try {
        if (selected.count > 0) {
            subdivideFaceListInto(*mesh, selected, levels, refined, &subdivided);
        }
    } catch (const std::bad_alloc&) {
        return true;  // the mesh is left as it was
    }
    // From here on the quads belong to this function.
    struct QuadOwner {
        ZYK_DMesh& mesh;
        // Runs on each way out from here. After a successful append the records have had their
        // contents moved into the mesh, but the list still holds the emptied records themselves.
        ~QuadOwner() { destroyDMeshFaces(mesh); }
    } quadOwner{refined};

    try {
        const std::vector<DFmeshFace*> quads = listValues(refined.faces);
        const std::vector<MgcVector3> newWorld = listValues(refined.worldVertices);
        const std::vector<MgcVector3> newLocal = listValues(refined.vertices);
        const std::vector<MgcVector3> newWorldNormals = listValues(refined.worldFaceNormals);
        const std::vector<MgcVector3> newLocalNormals = listValues(refined.faceNormals);
        // Old counts serve as offsets for the appended entries, so they are read before install
        // changes them.
        const std::size_t oldVertices = mesh->numVertices;
        const std::size_t oldUVs = mesh->numUVs;

        // Only the faces split here are dropped; a face marked 16 by an
        // earlier in-place split (its quad 0) stays.
        std::vector<bool> drop(mesh->numFaces, false);
        for (std::uint32_t f : subdivided) {
            drop[f] = true;
        }
        // The subtraction is right because `subdivided` holds no index twice. With 10 faces, two
        // of them triangles split once, 8 faces are kept and 6 quads added, giving 14.
        const std::size_t keptFaces = mesh->numFaces - subdivided.size();
        const std::size_t totalFaces = keptFaces + quads.size();

        // Everything is allocated before the mesh is touched.
        GrownArrays grown;
        grown.worldVertices = grownVectors(mesh->worldVertices, oldVertices, newWorld);
        grown.vertices = grownVectors(mesh->vertices, oldVertices, newLocal);
        // Old velocities are kept, and the new vertices get default ones rather than a mix of
        // their neighbours'.
        grown.velocities = grownVectors(mesh->vertexVelocities, oldVertices, std::vector<MgcVector3>(newWorld.size()));
        const unsigned sets = uvSetCountOf(mesh->numUVSets);
        std::size_t appendedUVs = 0;
        for (unsigned s = 0; s < sets; ++s) {
            MgcVector3* old = s == 0 ? mesh->uvs : mesh->extraUVs[s - 1];
            const std::vector<MgcVector3> added = listValues(s == 0 ? refined.uvs : refined.extraUVs[s - 1]);
            // Any set gives the same number, as the refined mesh stores all its sets at equal
            // length.
            appendedUVs = added.size();
            // A set with neither an old array nor new values stays empty here, and install then
            // leaves the mesh's pointer alone.
            if (old != nullptr || !added.empty()) {
                grown.uvSets[s] = grownVectors(old, oldUVs, added);
            }
        }
        grown.makeFaceArrays(totalFaces);
        DFmeshFace* const faces = grown.faces.get();
        MgcVector3* const worldNormals = grown.worldNormals.get();
        MgcVector3* const localNormals = grown.localNormals.get();

        std::size_t at = 0;
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
            if (drop[f]) {
                continue;
            }
            faces[at] = std::move(mesh->faces[f]);
            worldNormals[at] = mesh->worldFaceNormals != nullptr ? mesh->worldFaceNormals[f] : MgcVector3();
            localNormals[at] = mesh->faceNormals != nullptr ? mesh->faceNormals[f] : MgcVector3();
            ++at;
        }
        for (std::size_t q = 0; q < quads.size(); ++q, ++at) {
            DFmeshFace& quad = faces[at];
            quad = std::move(*quads[q]);
            for (std::uint32_t c = 0; c < quad.numVertices; ++c) {
                // Shifts the quad from the refined list's numbering to the mesh's: with 8 old
                // vertices, index 0 becomes 8. The old vertices all stay, so indices of kept faces
                // need no change.
                quad.vertexIndices[c] += static_cast<std::uint32_t>(oldVertices);
                // Without UV sets the quads carry UV index 0 throughout, and shifting it would
                // make it point past an empty list.
                if (sets > 0) {
                    quad.uvIndices[c] += static_cast<std::uint32_t>(oldUVs);
                    for (unsigned s = 1; s < quad.numUVSets; ++s) {
                        quad.extraUVIndices[s - 1][c] += static_cast<std::uint32_t>(oldUVs);
                    }
                }
            }
            worldNormals[at] = q < newWorldNormals.size() ? newWorldNormals[q] : MgcVector3();
            localNormals[at] = q < newLocalNormals.size() ? newLocalNormals[q] : MgcVector3();
        }

        grown.install(*mesh, totalFaces, oldVertices + newWorld.size(), sets, oldUVs + appendedUVs);
    } catch (const std::bad_alloc&) {
        // Nothing was moved before every allocation succeeded.
        return true;
    }
    return true;
}

// Splits one face in place by a single level, without welding. Quad 0 takes the face's slot and
// the others go to the end, so the indices of all other faces stay valid. Nothing happens for a
// bad index, a face that cannot be split or lack of memory.
void subdivideFace(ZYK_DFmesh* mesh, unsigned faceIndex)
{
    if (mesh == nullptr || mesh->faces == nullptr || faceIndex >= mesh->numFaces) {
        return;
    }
    DFmeshFace& face = mesh->faces[faceIndex];
    const Source source = sourceOf(*mesh);
    if (!canSubdivide(face, source)) {
        return;
    }
    try {
        const unsigned n = face.numVertices;
        const Placement placement = placementOf(*mesh);
        const std::size_t oldVertices = mesh->numVertices;
        const std::size_t oldUVs = mesh->numUVs;
        const unsigned sets = uvSetCountOf(mesh->numUVSets);

        // New positions: the corner and midpoint list, then the centroid.
        std::vector<MgcVector3> world(2 * static_cast<std::size_t>(n) + 1);
        cornerMidpoints(face.vertexIndices, n, source.worldVertices, world.data());
        std::vector<MgcVector3> corners(n);
        for (unsigned i = 0; i < n; ++i) {
            corners[i] = source.worldVertices[face.vertexIndices[i]];
        }
        // The centroid sits at 2n, behind the ring, whereas appendFaceQuads puts it first; the
        // index arithmetic of the two is therefore not interchangeable.
        world[2 * n] = meanOf(corners.data(), n);
        std::vector<MgcVector3> local(world.size());
        for (std::size_t i = 0; i < world.size(); ++i) {
            local[i] = placement.toLocal(world[i]);
        }

        std::vector<unsigned> sequence(n);
        for (unsigned i = 0; i < n; ++i) {
            sequence[i] = i;
        }
        GrownArrays grown;
        for (unsigned s = 0; s < sets; ++s) {
            const std::vector<MgcVector3> uvCorners = cornerUVs(face, source, s);
            std::vector<MgcVector3> added(2 * static_cast<std::size_t>(n) + 1);
            cornerMidpoints(sequence.data(), n, uvCorners.data(), added.data());
            added[2 * n] = meanOf(uvCorners.data(), n);
            grown.uvSets[s] = grownVectors(s == 0 ? mesh->uvs : mesh->extraUVs[s - 1], oldUVs, added);
        }

        // One quad reuses the old slot, so only n - 1 are added: a triangle in a mesh of 10 faces
        // gives 12, with the extra quads at 10 and 11.
        const std::size_t totalFaces = static_cast<std::size_t>(mesh->numFaces) + n - 1;
        grown.worldVertices = grownVectors(mesh->worldVertices, oldVertices, world);
        grown.vertices = grownVectors(mesh->vertices, oldVertices, local);
        grown.velocities = grownVectors(mesh->vertexVelocities, oldVertices, std::vector<MgcVector3>(world.size()));
        grown.makeFaceArrays(totalFaces);
        DFmeshFace* const faces = grown.faces.get();
        MgcVector3* const worldNormals = grown.worldNormals.get();
        MgcVector3* const localNormals = grown.localNormals.get();
        const MgcVector3 worldNormal =
            mesh->worldFaceNormals != nullptr ? mesh->worldFaceNormals[faceIndex] : MgcVector3();
        const MgcVector3 localNormal = placement.localNormal(worldNormal);

        // Quad k around the centroid; quad 0 replaces the face itself.
        const auto vertexAt = [&](std::size_t i) { return static_cast<std::uint32_t>(oldVertices + i); };
        const auto uvAt = [&](std::size_t i) { return sets > 0 ? static_cast<std::uint32_t>(oldUVs + i) : 0u; };
        // Every quad made here carries kFaceFlagSubdivided, while newQuad removes that flag from
        // its quads.
        const std::uint16_t quadFlags = static_cast<std::uint16_t>(face.flags | kFaceFlagSubdivided);
        for (unsigned k = 0; k < n; ++k) {
            const unsigned previous = (k + n - 1) % n;
            DFmeshFace& quad = k == 0 ? faces[faceIndex] : faces[mesh->numFaces + k - 1];
            if (k == 0) {
                // Copied and not moved: the old record is still read for the remaining quads, and
                // it must be intact if a later allocation fails.
                quad = face;  // keeps alive, normal, pieceId and shadingIndex
                quad.reserve(4, static_cast<int>(sets));
                quad.numEdges = 0;  // the old edge references no longer apply
            } else {
                quad.init(4, static_cast<int>(sets));
                quad.pieceId = face.pieceId;
                quad.shadingIndex = face.shadingIndex;
                quad.alive = face.alive;
            }
            // The multi-UV bit is dropped and then set again from the mesh's set count, so a stale
            // bit of the old face is not passed on.
            quad.flags = static_cast<std::uint16_t>(quadFlags & ~kFaceFlagMultiUV);
            if (sets > 1) {
                quad.flags |= kFaceFlagMultiUV;
            }
            quad.numVertices = 4;
            setQuadCorners(quad, sets, vertexAt(2 * previous + 1), vertexAt(2 * k), vertexAt(2 * k + 1),
                           vertexAt(2 * n), uvAt(2 * previous + 1), uvAt(2 * k), uvAt(2 * k + 1), uvAt(2 * n));
        }
        // The other faces are moved only after every allocation has succeeded.
        for (std::uint32_t f = 0; f < mesh->numFaces; ++f) {
            if (f != faceIndex) {
                faces[f] = std::move(mesh->faces[f]);
            }
            // This covers the split face's slot too, so quad 0 keeps the stored normals; the added
            // quads get theirs in the next loop.
            worldNormals[f] = mesh->worldFaceNormals != nullptr ? mesh->worldFaceNormals[f] : MgcVector3();
            localNormals[f] = mesh->faceNormals != nullptr ? mesh->faceNormals[f] : MgcVector3();
        }
        for (std::size_t f = mesh->numFaces; f < totalFaces; ++f) {
            worldNormals[f] = worldNormal;
            localNormals[f] = localNormal;
        }

        // The UVs grow by the same 2n + 1 entries as the positions, so world.size() serves for
        // both counts.
        grown.install(*mesh, totalFaces, oldVertices + world.size(), sets, oldUVs + world.size());
    } catch (const std::bad_alloc&) {
        // The mesh is left as it was.
    }
}
