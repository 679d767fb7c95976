#include "geometry/mesh/PinchedVertices.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "geometry/mesh/MeshRecordCopy.h"
#include "geometry/mesh/ZYK_DFmesh.h"

namespace {

std::uint64_t directedKey(std::uint32_t a, std::uint32_t b)
{
    return (static_cast<std::uint64_t>(a) << 32) | b;
}

struct Corner {
    std::uint32_t face;
    std::uint32_t slot;
};

// The corners of a mesh grouped by their vertex (a counting sort, in face
// and corner order within a vertex), each with the vertices after it (the
// directed edge leaving it) and before it in its face, so that the faces
// running either way along an edge at a vertex are counted among that
// vertex's corners alone (no per-edge allocation; a faces p -> v run is a
// corner at v with p before it) and the fans at a vertex are found without
// going back to the faces.
class DirectedEdges {
public:
    DirectedEdges() = default;
    explicit DirectedEdges(const ZYK_DFmesh& mesh) { build(mesh); }
    // Remakes the tables for `mesh`, reusing their room.
    void build(const ZYK_DFmesh& mesh)
    {
        std::size_t vertices = 0;
        for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
            const DFmeshFace& face = mesh.faces[f];
            for (std::uint32_t k = 0; k < face.numVertices; ++k)
                vertices = std::max<std::size_t>(vertices, static_cast<std::size_t>(face.vertexIndices[k]) + 1);
        }
        build(mesh, vertices);
    }
    // The same for a mesh whose corners should all name vertices below
    // `vertices`; false, the tables unusable, when a corner does not. The
    // tables answer alike for any such bound: a vertex no corner names has
    // no corners either way. The corners themselves (corners()) are listed
    // only by listCorners.
    bool build(const ZYK_DFmesh& mesh, std::size_t vertices)
    {
        // Counted two places on (first_[v + 2]), so that after the prefix
        // sums first_[v + 1] is where v's corners start; placing each corner
        // moves it on, leaving first_[v] as the start of v and first_[v + 1]
        // as its end.
        // (The arrays are reached through local pointers: the compiler cannot
        // tell that their stores leave the faces alone.)
        first_.assign(vertices + 2, 0);
        std::uint32_t* const counted = first_.data() + 2;
        for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
            const DFmeshFace& face = mesh.faces[f];
            const std::uint32_t* const corner = face.vertexIndices;
            const std::uint32_t n = face.numVertices;
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint32_t v = corner[k];
                if (v >= vertices)
                    return false;
                ++counted[v];
            }
        }
        place(mesh, vertices);
        return true;
    }
    // The same from corners counted as build counts them (entry v + 2 of
    // `counted`, vertices + 2 entries), which it takes in exchange for the
    // tables' old room.
    void buildCounted(const ZYK_DFmesh& mesh, std::size_t vertices, std::vector<std::uint32_t>& counted)
    {
        first_.swap(counted);
        place(mesh, vertices);
    }
    // The tables from the counts in first_.
    void place(const ZYK_DFmesh& mesh, std::size_t vertices)
    {
        for (std::size_t v = 0; v < vertices; ++v)
            first_[v + 2] += first_[v + 1];
        const std::size_t count = first_[vertices + 1];
        next_.resize(count);
        previous_.resize(count);
        corners_.clear();
        std::uint32_t* const start = first_.data() + 1;
        std::uint32_t* const next = next_.data();
        std::uint32_t* const previous = previous_.data();
        for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
            const DFmeshFace& face = mesh.faces[f];
            const std::uint32_t n = face.numVertices;
            if (n == 0)
                continue;
            // Each corner: its vertex a, and the vertices after and before it.
            const std::uint32_t* const corner = face.vertexIndices;
            auto place = [&](std::uint32_t a, std::uint32_t after, std::uint32_t before) {
                const std::uint32_t i = start[a]++;
                next[i] = after;
                previous[i] = before;
            };
            if (n == 3) {
                // A triangle (most faces), its corners in the same order.
                const std::uint32_t p = corner[0], q = corner[1], r = corner[2];
                place(p, q, r);
                place(q, r, p);
                place(r, p, q);
                continue;
            }
            std::uint32_t before = corner[n - 1];
            std::uint32_t a = corner[0];
            for (std::uint32_t k = 1; k < n; ++k) {
                const std::uint32_t after = corner[k];
                place(a, after, before);
                before = a;
                a = after;
            }
            place(a, corner[0], before);
        }
        first_.pop_back();
    }
    // Lists the corners (face and slot) in the tables' order; the faces must
    // still be as they were when the tables were built.
    void listCorners(const ZYK_DFmesh& mesh)
    {
        corners_.resize(first_.back());
        fill_.assign(first_.begin(), first_.end() - 1);
        for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
            const DFmeshFace& face = mesh.faces[f];
            for (std::uint32_t k = 0; k < face.numVertices; ++k)
                corners_[fill_[face.vertexIndices[k]]++] = {f, k};
        }
    }
    // The corners at v: [begin(v), end(v)) in the arrays below.
    // (count(v) is 0 for a vertex past every corner's).
    std::uint32_t count(std::uint32_t v) const
    {
        return static_cast<std::size_t>(v) + 1 < first_.size() ? first_[v + 1] - first_[v] : 0;
    }
    std::uint32_t begin(std::uint32_t v) const { return first_[v]; }
    // begin(v) in entry v, end(v) in entry v + 1, for every vertex the
    // tables were built for.
    const std::uint32_t* starts() const { return first_.data(); }
    std::uint32_t end(std::uint32_t v) const { return first_[v + 1]; }
    std::uint32_t next(std::uint32_t corner) const { return next_[corner]; }
    std::uint32_t previous(std::uint32_t corner) const { return previous_[corner]; }
    // The same for the corners from `corner` on, side by side.
    const std::uint32_t* nextAt(std::uint32_t corner) const { return next_.data() + corner; }
    const std::uint32_t* previousAt(std::uint32_t corner) const { return previous_.data() + corner; }
    const std::vector<Corner>& corners() const { return corners_; }
    // Edges (unordered pairs of two vertices) not run once each way. A run
    // from a vertex to itself (a face naming it twice in a row) is no edge.
    std::size_t openCount() const
    {
        std::vector<std::pair<std::uint64_t, int>> net;
        net.reserve(first_.back());
        for (std::uint32_t a = 0; a + 1 < first_.size(); ++a) {
            for (std::uint32_t i = first_[a]; i < first_[a + 1]; ++i) {
                const std::uint32_t b = next_[i];
                if (b == a)
                    continue;
                net.emplace_back(directedKey(std::min(a, b), std::max(a, b)), a < b ? 1 : -1);
            }
        }
        std::sort(net.begin(), net.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::size_t open = 0;
        for (std::size_t i = 0; i < net.size();) {
            std::size_t j = i;
            int sum = 0;
            for (; j < net.size() && net[j].first == net[i].first; ++j)
                sum += net[j].second;
            open += sum != 0 ? 1 : 0;
            i = j;
        }
        return open;
    }

private:
    std::vector<std::uint32_t> next_;  // per corner: the vertex after it in its face
    std::vector<std::uint32_t> previous_;
    std::vector<Corner> corners_;
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> fill_;
};

// Meshes up to this many corners and this many vertices are counted in
// tables kept per thread (every cut's result is repaired, and the tables
// would otherwise be allocated and zeroed anew each time; the shards of a
// 20,000-face source have up to some 60,000 corners, whose tables take under
// 1.5 MB); larger ones in tables of their own. Both counts matter: the
// corner tables grow with the one, the per-vertex starts with the other.
constexpr std::size_t kKeptTableCorners = std::size_t{1} << 17;

// Edges (unordered vertex pairs) not run once each way by the faces.
std::size_t openEdgeCount(const ZYK_DFmesh& mesh)
{
    return DirectedEdges(mesh).openCount();
}

// Union-find over a range of indices; a set's root is its smallest index,
// whatever the order of the joins.
class Groups {
public:
    explicit Groups(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0u); }
    void reset(std::size_t n)
    {
        parent_.resize(n);
        std::iota(parent_.begin(), parent_.end(), 0u);
    }
    std::uint32_t root(std::uint32_t x)
    {
        while (parent_[x] != x)
            x = parent_[x] = parent_[parent_[x]];
        return x;
    }
    void join(std::uint32_t a, std::uint32_t b)
    {
        const std::uint32_t ra = root(a), rb = root(b);
        if (ra != rb)
            parent_[std::max(ra, rb)] = std::min(ra, rb);
    }

private:
    std::vector<std::uint32_t> parent_;
};

// No corner: no join, or no corner naming a vertex.
constexpr std::uint32_t kNoJoin = 0xFFFFFFFFu;

// The corners at a vertex sorted by the vertex each names (its next or its
// previous vertex), as (vertex << 32 | corner): how many name a vertex, and
// the last of them, by a binary search instead of a scan of every corner.
class CornersByVertex {
public:
    void sort(const std::uint32_t* vertexOf, std::uint32_t count)
    {
        keys_.resize(count);
        for (std::uint32_t c = 0; c < count; ++c)
            keys_[c] = directedKey(vertexOf[c], c);
        std::sort(keys_.begin(), keys_.end());
    }
    std::uint32_t count(std::uint32_t v) const
    {
        const auto [first, last] = naming(v);
        return static_cast<std::uint32_t>(last - first);
    }
    // The last (highest) corner naming v; kNoJoin when none does.
    std::uint32_t last(std::uint32_t v) const
    {
        const auto [first, last] = naming(v);
        return first == last ? kNoJoin : static_cast<std::uint32_t>(*(last - 1));
    }

private:
    std::pair<std::vector<std::uint64_t>::const_iterator, std::vector<std::uint64_t>::const_iterator>
    naming(std::uint32_t v) const
    {
        const auto first = std::lower_bound(keys_.begin(), keys_.end(), directedKey(v, 0));
        return {first, std::upper_bound(first, keys_.end(), directedKey(v, 0xFFFFFFFFu))};
    }
    std::vector<std::uint64_t> keys_;
};

// Vertices with more corners than this are grouped into fans through their
// corners sorted by neighbour (a scan of every corner for each corner would
// take time quadratic in the corners: the tip of a cone of 100,000 faces).
constexpr std::uint32_t kScannedGroupingCorners = 32;

// Groups the `count` corners at a vertex v into fans: two corners join when
// one face leaves v along an edge that has one face each way and the other
// arrives along it (the last corner leaving to a vertex is the one found).
// Each corner's vertices after and before it are given as the faces stood
// when the edges were counted (builtNext, builtPrevious: the edges v -> p
// are the corners with p after them, the edges p -> v those with p before
// them), and as the faces stand now (next, previous). Tells, when asked
// (`crowded` not null), whether an edge at v has more than two faces (a run
// from v to itself is no edge).
//
// An edge is counted under the neighbour it had when the edges were
// counted: a neighbour split before v has handed the faces of some of its
// fans to copies, and the faces now running to such a copy are counted
// under the vertex it copies (a copy's own name has no faces in the
// tables). The two faces of an edge with one face each way join at the
// neighbour too (its far end stood as counted when the neighbour was
// split), so they always go to the same copy, and the corner found by the
// name the faces now give is the one the counted edge names. Counted under
// the copy's own name instead, such an edge would not join at v: a vertex
// whose fan runs over two edges to copies would fall in two fans of one
// shell and be split, opening both edges. (The test for a crowded edge
// names each edge by the vertex the faces now give, leaving out an edge
// whose faces leaving v have all gone to copies. That decides nothing
// unless the faces of every such edge lie in one fan at v, two fans
// sharing them sharing a shell, and then splitting v would not part them.)
void joinFans(std::uint32_t v, const std::uint32_t* builtNext, const std::uint32_t* builtPrevious,
              const std::uint32_t* next, const std::uint32_t* previous, std::uint32_t count, Groups& fans,
              bool* crowded)
{
    fans.reset(count);
    if (crowded != nullptr)
        *crowded = false;
    if (count <= kScannedGroupingCorners) {
        const auto naming = [count](const std::uint32_t* vertexOf, std::uint32_t v) {
            std::uint32_t n = 0;
            for (std::uint32_t c = 0; c < count; ++c)
                n += vertexOf[c] == v ? 1u : 0u;
            return n;
        };
        for (std::uint32_t c = 0; crowded != nullptr && !*crowded && c < count; ++c)
            *crowded = next[c] != v && naming(builtNext, next[c]) + naming(builtPrevious, next[c]) > 2;
        for (std::uint32_t c = 0; c < count; ++c) {
            const std::uint32_t from = previous[c];
            const std::uint32_t counted = builtPrevious[c];
            if (naming(builtPrevious, counted) != 1 || naming(builtNext, counted) != 1)
                continue;
            for (std::uint32_t d = count; d-- > 0;) {
                if (next[d] == from) {
                    fans.join(c, d);
                    break;
                }
            }
        }
        return;
    }
    thread_local CornersByVertex byBuiltNext, byBuiltPrevious, byNextNow;
    byBuiltNext.sort(builtNext, count);
    byBuiltPrevious.sort(builtPrevious, count);
    const CornersByVertex* byNext = &byBuiltNext;
    if (next != builtNext) {
        byNextNow.sort(next, count);
        byNext = &byNextNow;
    }
    for (std::uint32_t c = 0; crowded != nullptr && !*crowded && c < count; ++c)
        *crowded = next[c] != v && byBuiltNext.count(next[c]) + byBuiltPrevious.count(next[c]) > 2;
    for (std::uint32_t c = 0; c < count; ++c) {
        const std::uint32_t from = previous[c];
        const std::uint32_t counted = builtPrevious[c];
        if (byBuiltPrevious.count(counted) != 1 || byBuiltNext.count(counted) != 1)
            continue;
        const std::uint32_t joined = byNext->last(from);
        if (joined != kNoJoin)
            fans.join(c, joined);
    }
}

// The grouping of joinFans for the corners at v of the tables, `at` their
// faces and slots, reading their neighbours from the faces as they now
// stand (corners renamed at earlier vertices included).
void groupFans(const ZYK_DFmesh& mesh, const DirectedEdges& runs, std::uint32_t v, const Corner* at,
               std::uint32_t count, Groups& fans, bool* crowded)
{
    thread_local std::vector<std::uint32_t> next, previous;
    next.resize(count);
    previous.resize(count);
    for (std::uint32_t c = 0; c < count; ++c) {
        const DFmeshFace& face = mesh.faces[at[c].face];
        next[c] = face.vertexIndices[(at[c].slot + 1) % face.numVertices];
        previous[c] = face.vertexIndices[(at[c].slot + face.numVertices - 1) % face.numVertices];
    }
    const std::uint32_t begin = runs.begin(v);
    joinFans(v, runs.nextAt(begin), runs.previousAt(begin), next.data(), previous.data(), count, fans, crowded);
}

// The corner at v (of [begin, end)) that corner c joins: the one corner
// leaving v toward c's previous vertex, when exactly one leaves toward it
// and exactly one arrives from it; kNoJoin otherwise.
std::uint32_t joinedCorner(const DirectedEdges& runs, std::uint32_t begin, std::uint32_t end, std::uint32_t c)
{
    const std::uint32_t from = runs.previous(c);
    std::uint32_t leaving = 0, arriving = 0, last = 0;
    for (std::uint32_t d = begin; d < end; ++d) {
        if (runs.next(d) == from) {
            ++leaving;
            last = d;
        }
        arriving += runs.previous(d) == from ? 1u : 0u;
    }
    return leaving == 1 && arriving == 1 ? last : kNoJoin;
}

// The same grouping while the faces are as the edges were counted (before
// any corner is renamed), read from the per-corner arrays without going
// back to the faces or to the other vertex's corners. The edge from v to a
// vertex p that has one face each way leaves v from one corner only; and
// the faces running p -> v are as many as the corners at v that follow p in
// their face (each such run is one pair of consecutive corners).
void groupFansUnrenamed(const DirectedEdges& runs, std::uint32_t v, Groups& fans)
{
    const std::uint32_t begin = runs.begin(v), end = runs.end(v);
    if (end - begin > kScannedGroupingCorners) {
        joinFans(v, runs.nextAt(begin), runs.previousAt(begin), runs.nextAt(begin), runs.previousAt(begin), end - begin,
                 fans, nullptr);
        return;
    }
    fans.reset(end - begin);
    for (std::uint32_t c = begin; c < end; ++c) {
        const std::uint32_t joined = joinedCorner(runs, begin, end, c);
        if (joined != kNoJoin)
            fans.join(c - begin, joined - begin);
    }
}

// Per vertex of a mesh, the first corner at the vertex being walked that
// leads to it (its next vertex), as a mark: the corner's index in the
// tables plus the mesh's base and one. Marks left by earlier vertices of
// the mesh, or by earlier meshes, are no greater than the base plus the
// first corner of the vertex being walked, and read as no corner: nothing
// is cleared between vertices or meshes.
class LeadMarks {
public:
    // Room for a mesh of `vertices` vertices and `corners` corners; returns
    // the base of its marks.
    std::uint32_t start(std::uint32_t vertices, std::size_t corners)
    {
        if (std::uint64_t{next_} + corners + 1 > 0xFFFFFFFFu) {
            std::fill(marks_.begin(), marks_.end(), 0u);
            next_ = 0;
        }
        if (marks_.size() < vertices)
            marks_.resize(vertices, 0u);
        const std::uint32_t base = next_;
        next_ += static_cast<std::uint32_t>(corners) + 1;
        return base;
    }
    std::uint32_t* marks() { return marks_.data(); }

private:
    std::vector<std::uint32_t> marks_;
    std::uint32_t next_ = 0;
};

// True when the corners at a vertex, each joined as groupFansUnrenamed
// joins it, make one cycle through all of them (the usual vertex of a
// closed surface): they are then one fan. False says nothing (the full
// grouping decides).
//
// The walk below steps from corner c to one chosen corner d leading to c's
// previous vertex (the first such corner). When it comes round through
// every corner, every corner d is the one chosen for its own next vertex,
// so no two corners lead to one vertex; and the previous vertices, the next
// vertices one for one, do not repeat either. Every step's d is then the
// only corner leading toward that vertex and c the only one arriving from
// it: the cycle is the one the full grouping walks. Where the full grouping
// makes one cycle, the next vertices do not repeat (every corner is joined
// to, each from its own vertex), so the walk below finds it too.
//
// Here for the `count` corners (at least two) at a vertex, whose next and
// previous vertices are next[0, count) and previous[0, count), `first` the
// mark of corner 0 (see LeadMarks): each step's corner is found by the
// vertex it leads to.
bool cornersAreOneCycle(const std::uint32_t* next, const std::uint32_t* previous, std::uint32_t count,
                        std::uint32_t* marks, std::uint32_t first)
{
    // The lower corners marked last, so that the first one leading to a
    // vertex holds its mark (two a round).
    const std::uint32_t* leading = next + count;
    std::uint32_t mark = first + count;
    if (count % 2 != 0)
        marks[*--leading] = --mark;
    while (leading != next) {
        leading -= 2;
        mark -= 2;
        marks[leading[1]] = mark + 1;
        marks[leading[0]] = mark;
    }
    // Steps 1 .. count - 1 reach neither corner 0 nor no corner (a mark
    // below `first` is taken as a corner past the vertex's), two a round;
    // step count reaches corner 0.
    std::uint32_t c = 0;
    const auto step = [&]() {
        c = marks[previous[c]] - first;
        return c - 1 < count - 1;
    };
    std::uint32_t steps = count - 1;
    for (; steps >= 2; steps -= 2)
        if (!step() || !step())
            return false;
    if (steps != 0 && !step())
        return false;
    return marks[previous[c]] == first;
}

// True when every corner at v lies in one fan.
bool singleFan(Groups& fans, std::uint32_t count)
{
    const std::uint32_t first = fans.root(0);
    for (std::uint32_t c = 1; c < count; ++c)
        if (fans.root(c) != first)
            return false;
    return true;
}

}  // namespace

namespace {

// The repair from the built tables.
unsigned splitPinched(ZYK_DFmesh& mesh, DirectedEdges& runs);

// Faces running each directed edge and the corners at each vertex: tables
// kept per thread for meshes up to the bound, of their own for larger ones.
thread_local DirectedEdges tKeptRuns;

bool keepsTables(std::size_t cornerCount, std::uint32_t vertices)
{
    return cornerCount <= kKeptTableCorners && vertices <= kKeptTableCorners;
}

}  // namespace

unsigned splitPinchedVertices(ZYK_DFmesh& mesh)
{
    if (mesh.faces == nullptr || mesh.numFaces == 0 || mesh.numVertices == 0)
        return 0;
    const std::uint32_t nV = mesh.numVertices;
    std::size_t cornerCount = 0;
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f)
        cornerCount += mesh.faces[f].numVertices;
    DirectedEdges own;
    DirectedEdges& runs = keepsTables(cornerCount, nV) ? tKeptRuns : own;
    if (!runs.build(mesh, nV))
        return 0;  // a corner names no vertex: not a mesh to repair
    return splitPinched(mesh, runs);
}

unsigned splitPinchedVertices(ZYK_DFmesh& mesh, VertexCornerCounts& counts)
{
    if (mesh.faces == nullptr || mesh.numFaces == 0 || mesh.numVertices == 0)
        return 0;
    const std::uint32_t nV = mesh.numVertices;
    // Counts started for another vertex count, or used up by an earlier
    // repair, are not this mesh's: it is counted afresh.
    if (counts.vertices_ != nV || counts.counted_.size() != static_cast<std::size_t>(nV) + 2)
        return splitPinchedVertices(mesh);
    if (!counts.inRange_)
        return 0;  // a corner names no vertex: not a mesh to repair
    DirectedEdges own;
    DirectedEdges& runs = keepsTables(counts.corners_, nV) ? tKeptRuns : own;
    runs.buildCounted(mesh, nV, counts.counted_);
    counts.vertices_ = 0;  // used up: it holds the tables' old room now
    return splitPinched(mesh, runs);
}

namespace {

// True when the corners at v fall in several fans, the faces being as the
// tables were built. (Out of line: few vertices get here.)
[[gnu::noinline]] bool groupsSeveralFans(const DirectedEdges& runs, std::uint32_t v, Groups& fans)
{
    groupFansUnrenamed(runs, v, fans);
    return !singleFan(fans, runs.count(v));
}

// True when some vertex below nV has several fans, the faces being as the
// tables were built. (A function of its own, its loop kept apart from the
// repair's many locals.)
[[gnu::noinline]] bool someVertexHasSeveralFans(const DirectedEdges& runs, std::uint32_t nV, Groups& fans)
{
    // Kept for meshes whose tables are kept (so that they stay as small as
    // the tables do); made afresh for larger ones.
    thread_local LeadMarks keptMarks;
    LeadMarks ownMarks;
    const std::uint32_t* const start = runs.starts();
    LeadMarks& leads = nV <= kKeptTableCorners ? keptMarks : ownMarks;
    const std::uint32_t base = leads.start(nV, start[nV]);
    std::uint32_t* const marks = leads.marks();
    const std::uint32_t* const next = runs.nextAt(0);
    const std::uint32_t* const previous = runs.previousAt(0);
    for (std::uint32_t v = 0; v < nV; ++v) {
        const std::uint32_t begin = start[v];
        const std::uint32_t atCount = start[v + 1] - begin;
        if (atCount < 2 || cornersAreOneCycle(next + begin, previous + begin, atCount, marks, base + begin + 1))
            continue;
        if (groupsSeveralFans(runs, v, fans))
            return true;
    }
    return false;
}

unsigned splitPinched(ZYK_DFmesh& mesh, DirectedEdges& runs)
{
    const std::uint32_t nV = mesh.numVertices;
    // Sized by one vertex's corners; kept between calls on this thread.
    thread_local Groups fans(0);
    bool crowded = false;

    // Nothing is split unless some vertex has several fans. Until a vertex
    // is split the faces keep their indices, so when no vertex has several
    // fans now, none gets any below.
    const bool severalFans = someVertexHasSeveralFans(runs, nV, fans);
    if (!severalFans)
        return 0;
    runs.listCorners(mesh);

    // The shells: faces joined through any shared edge (all faces on one
    // unordered pair of two vertices; a run from a vertex to itself joins
    // nothing).
    std::vector<std::pair<std::uint64_t, std::uint32_t>> undirected;
    undirected.reserve(runs.corners().size());
    for (std::uint32_t f = 0; f < mesh.numFaces; ++f) {
        const DFmeshFace& face = mesh.faces[f];
        for (std::uint32_t k = 0; k < face.numVertices; ++k) {
            const std::uint32_t a = face.vertexIndices[k], b = face.vertexIndices[(k + 1) % face.numVertices];
            if (a == b)
                continue;
            undirected.emplace_back(directedKey(std::min(a, b), std::max(a, b)), f);
        }
    }
    Groups shells(mesh.numFaces);
    std::sort(undirected.begin(), undirected.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t i = 1; i < undirected.size(); ++i)
        if (undirected[i].first == undirected[i - 1].first)
            shells.join(undirected[i].second, undirected[i - 1].second);

    // Corners renamed below, with their old vertex, for going back.
    std::vector<std::pair<Corner, std::uint32_t>> renamed;
    std::vector<Mgc::MgcVector3> local(mesh.vertices, mesh.vertices + nV);
    std::vector<Mgc::MgcVector3> world(mesh.worldVertices, mesh.worldVertices + nV);
    unsigned copies = 0;
    // Per vertex: the fans' shells, and the copy made for each fan (by the
    // fan's root corner).
    std::vector<std::uint32_t> fanShells;
    std::vector<std::uint32_t> copyOfFan;
    // Running out of memory part way leaves the mesh as it was: the corners
    // renamed so far get their vertices back.
    auto undoRenames = [&mesh, &renamed]() noexcept {
        for (const auto& [corner, v] : renamed)
            mesh.faces[corner.face].vertexIndices[corner.slot] = v;
    };
    std::unique_ptr<Mgc::MgcVector3[]> newLocal, newWorld, newVelocities;
    try {
        for (std::uint32_t v = 0; v < nV; ++v) {
            const std::uint32_t atCount = runs.count(v);
            if (atCount < 2)
                continue;
            const Corner* at = runs.corners().data() + runs.begin(v);
            // Corners renamed at earlier vertices are read as they now stand.
            groupFans(mesh, runs, v, at, atCount, fans, &crowded);
            // The fans, each named by its lowest corner (a fan's root, the
            // first of its corners met), and whether two of them share a
            // shell.
            fanShells.clear();
            for (std::uint32_t c = 0; c < atCount; ++c)
                if (fans.root(c) == c)
                    fanShells.push_back(shells.root(at[c].face));
            if (fanShells.size() < 2)
                continue;
            std::sort(fanShells.begin(), fanShells.end());
            const bool selfTouch = std::adjacent_find(fanShells.begin(), fanShells.end()) != fanShells.end();
            if (!crowded && !selfTouch)
                continue;
            // The fan of the first corner keeps v; every other fan gets a
            // copy, in the order the fans are first met.
            copyOfFan.resize(atCount);
            for (std::uint32_t c = 0; c < atCount; ++c) {
                const std::uint32_t fan = fans.root(c);
                if (fan == 0)
                    continue;
                if (fan == c) {
                    copyOfFan[c] = static_cast<std::uint32_t>(local.size());
                    local.push_back(local[v]);
                    world.push_back(world[v]);
                    ++copies;
                }
                const std::uint32_t copy = copyOfFan[fan];
                renamed.push_back({at[c], v});
                mesh.faces[at[c].face].vertexIndices[at[c].slot] = copy;
            }
        }
        if (copies == 0)
            return 0;
        // Where the fans do not pair up at both ends of a crowded edge
        // (slivers of an already degenerate mesh), splitting opens edges
        // instead of closing them: the mesh is then left as it was.
        if (openEdgeCount(mesh) > runs.openCount()) {  // runs: the edges as they were
            undoRenames();
            return 0;
        }
        newLocal.reset(new Mgc::MgcVector3[local.size()]);
        newWorld.reset(new Mgc::MgcVector3[local.size()]);
        newVelocities.reset(new Mgc::MgcVector3[local.size()]);
    } catch (...) {
        undoRenames();
        throw;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(local.size());
    std::copy(local.begin(), local.end(), newLocal.get());
    std::copy(world.begin(), world.end(), newWorld.get());
    mesh_record::replaceArray(mesh.vertices, newLocal.release());
    mesh_record::replaceArray(mesh.worldVertices, newWorld.release());
    mesh_record::replaceArray(mesh.vertexVelocities, newVelocities.release());
    mesh.hasVertexVelocities = 0;
    mesh.numVertices = count;
    return copies;
}

}  // namespace
