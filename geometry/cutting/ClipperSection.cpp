// The cap of a cut checked against the boundary it has to close.
//
// After the side faces are re-formed, the edges of the kept side faces that
// lie in the cutting plane and have no partner running the other way are
// exactly the boundary of the cross-section: the cap must run each of them
// once in the opposite direction, and its inner edges must cancel. The cap
// built from the chord loops (ClipperCaps.cpp, ClipperTriangulate.cpp) is
// kept whenever it does that with faces of non-zero area. It does not when
// the plane crosses an earlier cap (the chord loop then has corners on a
// straight line, which the deepest-corner triangulation cuts off as flat
// triangles and drops, leaving T-junctions), when it passes through a
// vertex or along an edge of the mesh (the kept part's boundary then holds
// edges that no chord represents), or when a hole is not recognised as one;
// the section is then capped afresh from the boundary itself. Where merged
// split points fold the boundary back along a side face's edge (a lobe of
// no area, which no cap face can close), the lobe's vertices are first made
// corners of that side face, so that its edges cancel.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "geometry/cutting/CapSection.h"
#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/ClipperFacing.h"
#include "geometry/cutting/CyclicIndex.h"
#include "geometry/cutting/PairCountTable.h"

namespace {

constexpr std::uint32_t kNoUV = 0xFFFFFFFFu;

// Net count of each undirected vertex pair, +1 per edge from the lower
// index to the higher: every edge is listed with its signed weight, and the
// pairs are summed once the list is complete (whether every sum is zero does
// not depend on the order the pairs are met in). The list is kept on this
// thread between checks; one grown past the room a table keeps is given back
// when its check ends, however it ends.
class NetEdges {
public:
    NetEdges() : entries_(entriesOnThisThread()) { entries_.clear(); }
    ~NetEdges()
    {
        if (entries_.capacity() > PairCountTable::kKeptPairs)
            std::vector<std::pair<std::uint64_t, int>>().swap(entries_);
    }
    NetEdges(const NetEdges&) = delete;
    NetEdges& operator=(const NetEdges&) = delete;
    [[gnu::always_inline]] void add(std::uint32_t from, std::uint32_t to, int weight)
    {
        if (from == to)
            return;
        const std::uint64_t key = from < to ? PairCountTable::pairKey(from, to) : PairCountTable::pairKey(to, from);
        entries_.emplace_back(key, from < to ? weight : -weight);
    }
    // True when every pair's count sums to zero.
    bool balanced() const
    {
        PairCountTable table(entries_.size());
        for (const auto& [key, weight] : entries_)
            table.add(key, weight);
        bool zero = true;
        table.visit([&zero](std::uint64_t, int count) { zero = zero && count == 0; });
        return zero;
    }

private:
    // Kept between calls on this thread (the check runs after every cut).
    static std::vector<std::pair<std::uint64_t, int>>& entriesOnThisThread()
    {
        thread_local std::vector<std::pair<std::uint64_t, int>> entries;
        return entries;
    }
    std::vector<std::pair<std::uint64_t, int>>& entries_;
};

// The boundary of the section being capped and the corner UVs its side
// faces give, kept between cuts on this thread: sectionBoundary empties the
// boundary, and the corner UVs it sets (at the boundary's ends only) are set
// back to kNoUV when the section is done, so the list never has to be
// filled anew.
std::vector<SectionEdge>& boundaryOnThisThread()
{
    thread_local std::vector<SectionEdge> boundary;
    return boundary;
}

std::vector<std::uint32_t>& cornerUVsOnThisThread()
{
    thread_local std::vector<std::uint32_t> cornerUV;
    return cornerUV;
}

void resetCornerUVs(const std::vector<SectionEdge>& boundary, std::vector<std::uint32_t>& cornerUV)
{
    for (const SectionEdge& e : boundary) {
        cornerUV[e.from] = kNoUV;
        cornerUV[e.to] = kNoUV;
    }
}

}  // namespace

bool Clipper::emittedReversed(const DFmeshFace& face, const Mgc::MgcVector3& reference, bool& reversed) const
{
    const clipper_facing::KeptCorners corners{vertices.data(), vertexKept.data(), numVertices, sourceVertexCount_};
    return clipper_facing::keptFacing<true>(face, reference, corners, reversed);
}

bool Clipper::facing(std::uint32_t f, const Mgc::MgcVector3& reference, bool& reversed) const
{
    const auto at = std::lower_bound(facings_.begin(), facings_.end(), f,
                                     [](const Facing& entry, std::uint32_t face) { return entry.face < face; });
    if (at != facings_.end() && at->face == f && clipper_facing::sameValue(at->reference, reference)) {
        if (at->kept)
            reversed = at->reversed;
        return at->kept;
    }
    bool faceReversed = false;
    const bool kept = emittedReversed(faces[f], reference, faceReversed);
    const Facing found{f, reference, kept, faceReversed};
    if (at != facings_.end() && at->face == f)
        *at = found;
    else
        facings_.insert(at, found);
    if (kept)
        reversed = faceReversed;
    return kept;
}

void Clipper::forgetFacing(std::uint32_t first) const
{
    const auto from = std::lower_bound(facings_.begin(), facings_.end(), first,
                                       [](const Facing& entry, std::uint32_t face) { return entry.face < face; });
    facings_.erase(from, facings_.end());
}

void Clipper::sectionBoundary(std::vector<SectionEdge>& boundary, std::vector<std::uint32_t>& cornerUV) const
{
    boundary.clear();
    // Every entry already holds kNoUV (the caller resets the ones it got).
    if (cornerUV.size() < numVertices)
        cornerUV.resize(numVertices, kNoUV);
    // The edge table's build found which faces lie on one side of the
    // plane; they are not re-formed. Such a face has no edge in the plane
    // unless the plane passes through vertices of the mesh: the sign test
    // that sorts the faces passes over corners on the plane that come
    // between two corners off it, so a face kept whole can run an edge of
    // the section (which then has no chord).
    const std::uint32_t knownOneSide =
        planeTouchesVertex_ ? 0
                            : static_cast<std::uint32_t>(std::min<std::size_t>(oneSideFaces_, faceOnOneSide_.size()));
    for (std::uint32_t f = 0; f < firstCapFace; ++f) {
        if (f < knownOneSide && faceOnOneSide_[f] != 0)
            continue;
        const DFmeshFace& face = faces[f];
        const std::uint32_t n = face.numVertices;
        if (face.alive == 0 || n < 3 || face.vertexIndices == nullptr)
            continue;
        // Most side faces have no edge in the plane: they give nothing, and
        // their way round is not needed.
        bool inPlane = false;
        for (std::uint32_t k = 0; k < n && !inPlane; ++k)
            inPlane = liesOnPlane(face.vertexIndices[k]) && liesOnPlane(face.vertexIndices[nextCorner(k, n)]);
        bool reversed = false;
        if (!inPlane || !facing(f, face.normal, reversed))
            continue;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t a = face.vertexIndices[k];
            const std::uint32_t next = nextCorner(k, n);
            const std::uint32_t b = face.vertexIndices[next];
            if (!liesOnPlane(a) || !liesOnPlane(b))
                continue;
            // The side face runs a -> b as written (b -> a when the write-back
            // reverses it); the cap runs that edge the other way.
            boundary.push_back(reversed ? SectionEdge{a, b} : SectionEdge{b, a});
            if (face.uvIndices != nullptr) {
                if (cornerUV[a] == kNoUV)
                    cornerUV[a] = face.uvIndices[k];
                if (cornerUV[b] == kNoUV)
                    cornerUV[b] = face.uvIndices[next];
            }
        }
    }
}

bool Clipper::capsCloseSection(const std::vector<SectionEdge>& boundary, const Mgc::MgcVector3& n,
                               std::uint32_t capStart) const
{
    NetEdges net;
    for (const SectionEdge& e : boundary)
        net.add(e.from, e.to, 1);
    for (std::uint32_t f = capStart; f < numFaces; ++f) {
        const DFmeshFace& face = faces[f];
        if (face.alive == 0)
            continue;
        bool reversed = false;
        if (!facing(f, referenceNormal(f, n), reversed))
            return false;  // the write-back would drop it and leave its edges open
        const std::uint32_t count = face.numVertices;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t a = face.vertexIndices[k];
            const std::uint32_t b = face.vertexIndices[nextCorner(k, count)];
            if (reversed)
                net.add(b, a, -1);
            else
                net.add(a, b, -1);
        }
    }
    if (!net.balanced())
        return false;
    // Only a cap that closes the boundary is looked at for faces without
    // area (most caps that fail leave edges open; the answer is the same
    // either way round).
    for (std::uint32_t f = capStart; f < numFaces; ++f) {
        const DFmeshFace& face = faces[f];
        if (face.alive == 0)
            continue;
        if (hasNoArea(face.vertexIndices, face.numVertices, vertices.data()))
            return false;
    }
    return true;
}

void Clipper::prepareSection()
{
    std::vector<SectionEdge>& boundary = boundaryOnThisThread();
    // Set first, so that the corner UVs are set back however this ends.
    sectionPrepared_ = true;
    sectionBoundary(boundary, cornerUVsOnThisThread());
    // The pairs' counts as capsCloseSection sums them: the corners of a
    // pair whose count is not zero are open.
    thread_local std::vector<std::pair<std::uint64_t, int>> pairs;
    pairs.clear();
    for (const SectionEdge& e : boundary) {
        if (e.from == e.to)
            continue;
        pairs.emplace_back(e.from < e.to ? PairCountTable::pairKey(e.from, e.to)
                                         : PairCountTable::pairKey(e.to, e.from),
                           e.from < e.to ? 1 : -1);
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const std::pair<std::uint64_t, int>& a, const std::pair<std::uint64_t, int>& b) {
                  return a.first < b.first;
              });
    for (std::size_t i = 0; i < pairs.size();) {
        std::size_t j = i;
        int count = 0;
        for (; j < pairs.size() && pairs[j].first == pairs[i].first; ++j)
            count += pairs[j].second;
        if (count != 0) {
            for (const std::uint32_t v :
                 {PairCountTable::lowerOf(pairs[i].first), PairCountTable::higherOf(pairs[i].first)})
                if (v < capNotes_.size())
                    capNote(v).open = 1;
        }
        i = j;
    }
    if (pairs.capacity() > PairCountTable::kKeptPairs)
        std::vector<std::pair<std::uint64_t, int>>().swap(pairs);
}

void Clipper::forgetPreparedSection()
{
    if (!sectionPrepared_)
        return;
    sectionPrepared_ = false;
    resetCornerUVs(boundaryOnThisThread(), cornerUVsOnThisThread());
}

bool Clipper::mendCaps(const Mgc::MgcVector3& n, std::uint32_t capStart)
{
    if (firstCapFace == 0)
        return true;  // no side faces: the chords were all there is to go by
    std::vector<SectionEdge>& boundary = boundaryOnThisThread();
    std::vector<std::uint32_t>& cornerUV = cornerUVsOnThisThread();
    // The corner UVs are set back when this call ends, by any path.
    struct ResetCornerUVs {
        Clipper& clipper;
        std::vector<SectionEdge>& boundary;
        std::vector<std::uint32_t>& cornerUV;
        ~ResetCornerUVs()
        {
            clipper.sectionPrepared_ = false;
            resetCornerUVs(boundary, cornerUV);
        }
    } resetOnLeaving{*this, boundary, cornerUV};
    if (!sectionPrepared_)
        sectionBoundary(boundary, cornerUV);
    // A first cap given up while it was made cannot close the section
    // (ClipperBuildCaps.cpp).
    if (!firstCapLost_ && capsCloseSection(boundary, n, capStart))
        return true;

    // Without a boundary of its own the section needs no cap at all (the
    // plane only touches the kept part); otherwise cap it from the boundary.
    std::vector<std::vector<std::uint32_t>> polygons;
    bool sectioned = triangulateSection(boundary, vertices.data(), -n, polygons);
    if (!sectioned && mendFlatLobes(boundary)) {
        resetCornerUVs(boundary, cornerUV);
        sectionBoundary(boundary, cornerUV);
        sectioned = triangulateSection(boundary, vertices.data(), -n, polygons);
    }
    if (!sectioned) {
        // A boundary that cancels out is left without a cap; its check
        // comes second as it rarely does.
        if (!capsCloseSection(boundary, n, numFaces)) {
            capLostLoopsAgain(n);
            return false;
        }
        polygons.clear();
    }

    std::vector<DFmeshFace> previous;
    forgetFacing(capStart);
    for (std::uint32_t f = capStart; f < numFaces; ++f)
        previous.push_back(std::move(faces[f]));
    const std::uint32_t previousEnd = numFaces;
    numFaces = capStart;
    std::vector<std::uint32_t> uvs;
    for (const std::vector<std::uint32_t>& polygon : polygons) {
        uvs.clear();
        for (std::uint32_t v : polygon)
            uvs.push_back(cornerUV[v] == kNoUV ? 0 : cornerUV[v]);
        appendCapFace(polygon.data(), uvs.data(), static_cast<std::uint32_t>(polygon.size()));
        const std::uint32_t count = static_cast<std::uint32_t>(polygon.size());
        if (polygonAreaVector(polygon.data(), count, vertices.data()).Dot(n) > 0.0)
            faces[numFaces - 1].normal = n;  // the cap of a shell turned inside out
    }
    if (capsCloseSection(boundary, n, capStart))
        return true;
    // The new cap is no better (rounding in a sliver): the first one stays.
    forgetFacing(capStart);
    for (std::uint32_t f = capStart; f < numFaces; ++f)
        faces[f] = DFmeshFace();
    numFaces = capStart;
    ensureFaceCapacity(previousEnd);
    for (DFmeshFace& face : previous)
        faces[numFaces++] = std::move(face);
    capLostLoopsAgain(n);
    return false;
}

bool Clipper::mendFlatLobes(const std::vector<SectionEdge>& boundary)
{
    // The boundary after opposite edges cancel, as (from, to, count) sorted
    // by its ends; a lobe's edges are taken from it as they are used.
    struct Net {
        std::uint32_t from;
        std::uint32_t to;
        int count;
    };
    std::vector<Net> net;
    for (const SectionEdge& e : boundary)
        if (e.from != e.to)
            net.push_back({std::min(e.from, e.to), std::max(e.from, e.to), e.from < e.to ? 1 : -1});
    std::sort(net.begin(), net.end(),
              [](const Net& a, const Net& b) { return a.from != b.from ? a.from < b.from : a.to < b.to; });
    std::vector<Net> directed;
    for (std::size_t i = 0; i < net.size();) {
        std::size_t j = i;
        int count = 0;
        for (; j < net.size() && net[j].from == net[i].from && net[j].to == net[i].to; ++j)
            count += net[j].count;
        if (count > 0)
            directed.push_back({net[i].from, net[i].to, count});
        else if (count < 0)
            directed.push_back({net[i].to, net[i].from, -count});
        i = j;
    }
    if (directed.size() < 3)
        return false;
    // Where c lies on segment p-q: the triangle (p, c, q) has no area (as
    // capsCloseSection judges a face) and c's position along p -> q, which
    // must lie strictly between the ends.
    auto along = [this](std::uint32_t p, std::uint32_t q, std::uint32_t c, double& t) {
        const Mgc::MgcVector3 pq = vertices[q] - vertices[p];
        const Mgc::MgcVector3 pc = vertices[c] - vertices[p];
        const double perimeter = pq.Length() + pc.Length() + (vertices[q] - vertices[c]).Length();
        if (pq.Cross(pc).Length() > kFlatCapRatio * perimeter * perimeter)
            return false;
        t = pc.Dot(pq) / pq.SquaredLength();
        return t > 0.0 && t < 1.0;
    };
    bool mended = false;
    std::vector<std::uint32_t> path;
    std::vector<std::size_t> used;
    for (std::uint32_t f = 0; f < firstCapFace; ++f) {
        const DFmeshFace& face = faces[f];
        const std::uint32_t n = face.numVertices;
        if (face.alive == 0 || n < 3 || face.vertexIndices == nullptr)
            continue;
        for (std::uint32_t k = 0; k < faces[f].numVertices; ++k) {
            const std::uint32_t count = faces[f].numVertices;
            const std::uint32_t a = faces[f].vertexIndices[k];
            const std::uint32_t b = faces[f].vertexIndices[nextCorner(k, count)];
            if (a == b || !liesOnPlane(a) || !liesOnPlane(b))
                continue;
            bool reversed = false;
            if (!facing(f, faces[f].normal, reversed))
                break;
            // The cap runs p -> q along this edge; the lobe comes back from q
            // to p over vertices in between.
            const std::uint32_t p = reversed ? a : b;
            const std::uint32_t q = reversed ? b : a;
            const auto capEdge = std::find_if(directed.begin(), directed.end(),
                                              [&](const Net& e) { return e.from == p && e.to == q && e.count > 0; });
            if (capEdge == directed.end())
                continue;
            path.clear();
            used.clear();
            std::uint32_t at = q;
            double position = 1.0;
            while (at != p) {
                std::size_t step = directed.size();
                double stepPosition = 0.0;
                for (std::size_t i = 0; i < directed.size() && step == directed.size(); ++i) {
                    const Net& e = directed[i];
                    if (e.from != at || e.count <= 0)
                        continue;
                    double t = 0.0;
                    if (e.to == p) {
                        if (!path.empty())
                            step = i;
                    } else if (along(p, q, e.to, t) && t < position) {
                        step = i;
                        stepPosition = t;
                    }
                }
                if (step == directed.size())
                    break;
                used.push_back(step);
                at = directed[step].to;
                position = stepPosition;
                if (at != p)
                    path.push_back(at);
            }
            if (at != p || path.empty())
                continue;
            for (std::size_t i : used)
                --directed[i].count;
            --capEdge->count;
            // Face order runs a -> b: from q to p unless the face is reversed.
            if (reversed)
                std::reverse(path.begin(), path.end());
            insertSideCorners(f, k, path);
            mended = true;
            k += static_cast<std::uint32_t>(path.size());
        }
    }
    return mended;
}

void Clipper::insertSideCorners(std::uint32_t f, std::uint32_t k, const std::vector<std::uint32_t>& added)
{
    // The UVs each added vertex has in another side face.
    const std::size_t m = added.size();
    std::vector<std::uint32_t> addedUV(m * kMaxUVSets, 0);
    for (std::size_t i = 0; i < m; ++i) {
        bool found = false;
        for (std::uint32_t g = 0; g < firstCapFace && !found; ++g) {
            const DFmeshFace& other = faces[g];
            if (g == f || other.alive == 0 || other.vertexIndices == nullptr)
                continue;
            for (std::uint32_t c = 0; c < other.numVertices && !found; ++c) {
                if (other.vertexIndices[c] != added[i])
                    continue;
                found = true;
                if (other.uvIndices != nullptr)
                    addedUV[i * kMaxUVSets] = other.uvIndices[c];
                for (unsigned s = 0; s + 1 < std::min<unsigned>(other.numUVSets, kMaxUVSets); ++s)
                    if (other.extraUVIndices[s] != nullptr)
                        addedUV[i * kMaxUVSets + s + 1] = other.extraUVIndices[s][c];
            }
        }
    }
    DFmeshFace& face = faces[f];
    const std::uint32_t n = face.numVertices;
    const unsigned sets = std::min<unsigned>(face.numUVSets, kMaxUVSets);
    std::vector<std::uint32_t> corners(face.vertexIndices, face.vertexIndices + n);
    std::vector<std::uint32_t> cornerUVs(n, 0);
    if (face.uvIndices != nullptr)
        cornerUVs.assign(face.uvIndices, face.uvIndices + n);
    std::vector<std::vector<std::uint32_t>> extra(kMaxUVSets - 1);
    for (unsigned s = 0; s + 1 < sets; ++s)
        if (face.extraUVIndices[s] != nullptr)
            extra[s].assign(face.extraUVIndices[s], face.extraUVIndices[s] + n);
    const std::uint32_t edgeCount = face.numEdges;
    std::vector<std::uint32_t> edgeList(face.edges, face.edges + edgeCount);
    // An edge list with one edge per corner gets the split edge again for
    // each added corner; another is kept as it is.
    if (edgeCount == n)
        edgeList.insert(edgeList.begin() + k + 1, m, edgeList[k]);
    const std::uint16_t flags = face.flags;
    const std::uint32_t length = n + static_cast<std::uint32_t>(m);
    face.resize(std::max<std::uint32_t>(length, static_cast<std::uint32_t>(edgeList.size())), sets);
    face.flags = static_cast<std::uint16_t>((flags & ~kFaceFlagMultiUV) | (face.flags & kFaceFlagMultiUV));
    std::uint32_t out = 0;
    for (std::uint32_t c = 0; c < n; ++c) {
        face.vertexIndices[out] = corners[c];
        face.uvIndices[out] = cornerUVs[c];
        for (unsigned s = 0; s + 1 < sets; ++s)
            if (face.extraUVIndices[s] != nullptr && !extra[s].empty())
                face.extraUVIndices[s][out] = extra[s][c];
        ++out;
        if (c != k)
            continue;
        for (std::size_t i = 0; i < m; ++i, ++out) {
            face.vertexIndices[out] = added[i];
            face.uvIndices[out] = addedUV[i * kMaxUVSets];
            for (unsigned s = 0; s + 1 < sets; ++s)
                if (face.extraUVIndices[s] != nullptr)
                    face.extraUVIndices[s][out] = addedUV[i * kMaxUVSets + s + 1];
        }
    }
    face.numVertices = length;
    std::copy(edgeList.begin(), edgeList.end(), face.edges);
    face.numEdges = static_cast<std::uint32_t>(edgeList.size());
    // Its way round is found again from the new corners.
    const auto entry = std::lower_bound(facings_.begin(), facings_.end(), f,
                                        [](const Facing& e, std::uint32_t face) { return e.face < face; });
    if (entry != facings_.end() && entry->face == f)
        facings_.erase(entry);
}
