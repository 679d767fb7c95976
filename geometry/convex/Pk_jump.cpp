#include "geometry/convex/Pk_jump.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "geometry/bounds/BVAAbox.h"
#include "geometry/bounds/BVbox.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/convex/PkJumpSearchSteps.h"
#include "geometry/convex/ScratchList.h"
#include "geometry/convex/SupportWalk.h"
#include "geometry/math/Constants.h"
#include "geometry/math/DoublePair.h"
#include "geometry/math/DoubleQuad.h"
#include "geometry/math/ProcessorFeatures.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/VertexNeighbours.h"
#include "geometry/mesh/ZYKmesh.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

Pk_jump* pkJumpInstance = nullptr;

using Mgc::MgcVector3;

namespace {

// Records of a search that runs to the iteration cap.
constexpr std::size_t kHistoryRoom = std::size_t(kConvexQueryIterationCap);

bool meshUsable(const BVmesh* m)
{
    return m && m->mesh && m->mesh->worldVertices && m->mesh->numVertices > 0;
}

// Any unit vector perpendicular to r (zero when r is zero).
MgcVector3 perpendicular(const MgcVector3& r)
{
    MgcVector3 p = (std::fabs(r.x) > std::fabs(r.y) || std::fabs(r.z) > std::fabs(r.y)) ? MgcVector3(-r.z, 0.0, r.x)
                                                                                        : MgcVector3(r.y, -r.x, 0.0);
    return Mgc::Unitized(p);
}

// Box corners searched from corner 0; a later corner wins only when strictly
// higher along d.
int32_t cornerSupport(const MgcVector3 corners[8], const MgcVector3& d)
{
    int32_t best = 0;
    double bestValue = d.Dot(corners[0]);
    for (int32_t i = 1; i < 8; ++i) {
        const double value = d.Dot(corners[i]);
        if (value > bestValue) {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

// --- Shape pairs of the search ------------------------------------------
// Each pair supplies: the centre difference that seeds the search, the reset
// of the record at a fresh start, the supports for a direction (returning
// the difference, second minus first), the repeat and cycle matches against
// a history record, the value check of the cycle rule, and the tolerance of
// the surround test.

struct MeshMeshPair {
    const BVmesh* a;
    const BVmesh* b;
    SupportWalk walkA;
    SupportWalk walkB;
    MeshMeshPair(const Pk_jump& query, const BVmesh* first, const BVmesh* second, const CentreLineHull* describedFirst,
                 const CentreLineHull* describedSecond)
        : a(first), b(second), walkA(query, first, vertexNeighboursOf(*first), describedFirst),
          walkB(query, second, vertexNeighboursOf(*second), describedSecond)
    {}
    const MgcVector3& pa(int32_t i) const { return a->mesh->worldVertices[i]; }
    const MgcVector3& pb(int32_t i) const { return b->mesh->worldVertices[i]; }
    MgcVector3 seed() const { return b->mesh->worldCenter - a->mesh->worldCenter; }
    void reset(SupportRecord& r) const { r.vertexA = r.vertexB = 0; }
    void clampCache(SupportRecord& r) const
    {
        if (r.vertexA < 0 || static_cast<uint32_t>(r.vertexA) >= a->mesh->numVertices)
            r.vertexA = 0;
        if (r.vertexB < 0 || static_cast<uint32_t>(r.vertexB) >= b->mesh->numVertices)
            r.vertexB = 0;
    }
    MgcVector3 support(SupportRecord& r, const MgcVector3& d) const
    {
        r.vertexA = walkA(r.vertexA, d);
        r.vertexB = walkB(r.vertexB, -d);
        return pb(r.vertexB) - pa(r.vertexA);
    }
    bool repeats(const SupportRecord& r, const MgcVector3&, const SupportRecord& h) const
    {
        return r.vertexA == h.vertexA && r.vertexB == h.vertexB;
    }
    bool cycles(const SupportRecord& r, const SupportRecord& h) const
    {
        return r.vertexA == h.vertexA && r.vertexB == h.vertexB;
    }
    bool cycleSeparates(const SupportRecord& r, const MgcVector3& d, const SupportRecord& h) const
    {
        return d.Dot(pa(r.vertexA)) - d.Dot(pa(h.vertexA)) < zyk::kTolerance &&
               d.Dot(pb(r.vertexB)) - d.Dot(pb(h.vertexB)) > -zyk::kTolerance;
    }
    static constexpr double surroundTolerance = zyk::kTolerance;
};

struct MeshBoxPair {
    const BVmesh* a;
    SupportWalk walkA;
    MgcVector3 corners[8];
    MgcVector3 centre;
    MeshBoxPair(const Pk_jump& query, const BVmesh* mesh, const BVbox* box)
        : a(mesh), walkA(query, mesh, vertexNeighboursOf(*mesh))
    {
        box->computeVertexes(corners);
        centre = box->getCenter();
    }
    const MgcVector3& pa(int32_t i) const { return a->mesh->worldVertices[i]; }
    MgcVector3 seed() const { return centre - a->mesh->worldCenter; }
    void reset(SupportRecord& r) const { r.vertexA = r.vertexB = 0; }
    void clampCache(SupportRecord& r) const
    {
        if (r.vertexA < 0 || static_cast<uint32_t>(r.vertexA) >= a->mesh->numVertices)
            r.vertexA = 0;
        if (r.vertexB < 0 || r.vertexB >= 8)
            r.vertexB = 0;
    }
    MgcVector3 support(SupportRecord& r, const MgcVector3& d) const
    {
        r.vertexA = walkA(r.vertexA, d);
        r.vertexB = cornerSupport(corners, -d);
        return corners[r.vertexB] - pa(r.vertexA);
    }
    bool repeats(const SupportRecord& r, const MgcVector3&, const SupportRecord& h) const
    {
        return r.vertexA == h.vertexA && r.vertexB == h.vertexB;
    }
    bool cycles(const SupportRecord& r, const SupportRecord& h) const
    {
        return r.vertexA == h.vertexA && r.vertexB == h.vertexB;
    }
    bool cycleSeparates(const SupportRecord& r, const MgcVector3& d, const SupportRecord& h) const
    {
        return d.Dot(pa(r.vertexA)) - d.Dot(pa(h.vertexA)) < zyk::kTolerance &&
               d.Dot(corners[r.vertexB]) - d.Dot(corners[h.vertexB]) > -zyk::kTolerance;
    }
    static constexpr double surroundTolerance = zyk::kTolerance;
};

// First shape a mesh or the corners of a box (searched along d), second
// shape a round one whose support against d depends on d alone. The repeat
// and cycle rules match on the first shape's vertex, and the repeat rule
// also on the direction.
template <class First, class Second>
struct RoundSecondPair {
    First first;
    Second second;
    MgcVector3 seed() const { return second.centre() - first.centre(); }
    void reset(SupportRecord& r) const
    {
        r.vertexA = 0;
        r.vertexB = 0;
        r.difference = MgcVector3(0.0, 0.0, 0.0);
    }
    void clampCache(SupportRecord& r) const { first.clamp(r.vertexA); }
    MgcVector3 support(SupportRecord& r, const MgcVector3& d) const
    {
        r.vertexA = first.support(r.vertexA, d);
        return second.against(d) - first.point(r.vertexA);
    }
    bool repeats(const SupportRecord& r, const MgcVector3& d, const SupportRecord& h) const
    {
        return r.vertexA == h.vertexA && d.Dot(h.direction) > zyk::kParallelCosine;
    }
    bool cycles(const SupportRecord& r, const SupportRecord& h) const { return r.vertexA == h.vertexA; }
    bool cycleSeparates(const SupportRecord& r, const MgcVector3& d, const SupportRecord& h) const
    {
        return d.Dot(first.point(r.vertexA)) - d.Dot(first.point(h.vertexA)) < zyk::kTolerance &&
               d.Dot(second.against(d) - second.against(h.direction)) > -zyk::kTolerance;
    }
    static constexpr double surroundTolerance = Second::surroundTolerance;
};

struct MeshFirst {
    const BVmesh* m;
    SupportWalk walk;
    MeshFirst(const Pk_jump& query, const BVmesh* mesh) : m(mesh), walk(query, mesh, vertexNeighboursOf(*mesh)) {}
    MgcVector3 centre() const { return m->mesh->worldCenter; }
    const MgcVector3& point(int32_t i) const { return m->mesh->worldVertices[i]; }
    void clamp(int32_t& v) const
    {
        if (v < 0 || static_cast<uint32_t>(v) >= m->mesh->numVertices)
            v = 0;
    }
    int32_t support(int32_t start, const MgcVector3& d) const { return walk(start, d); }
};

struct CornersFirst {
    MgcVector3 corners[8];
    MgcVector3 middle;
    MgcVector3 centre() const { return middle; }
    const MgcVector3& point(int32_t i) const { return corners[i]; }
    void clamp(int32_t& v) const
    {
        if (v < 0 || v >= 8)
            v = 0;
    }
    int32_t support(int32_t, const MgcVector3& d) const { return cornerSupport(corners, d); }
};

struct CapsuleSecond {
    const Pk_jump& q;
    const ZYKcapsule* c;
    MgcVector3 centre() const { return c->center; }
    MgcVector3 against(const MgcVector3& d) const { return q.capsuleSupport(*c, -d); }
    static constexpr double surroundTolerance = zyk::kTolerance;
};

struct SphereSecond {
    MgcVector3 c;
    double radius;
    MgcVector3 centre() const { return c; }
    MgcVector3 against(const MgcVector3& d) const { return c - d * radius; }
    static constexpr double surroundTolerance = -zyk::kTolerance;
};

struct SphereSpherePair {
    MgcVector3 ca;
    double ra;
    MgcVector3 cb;
    double rb;
    MgcVector3 seed() const { return cb - ca; }
    void reset(SupportRecord& r) const { r.vertexA = r.vertexB = -1; }
    void clampCache(SupportRecord&) const {}
    MgcVector3 support(SupportRecord&, const MgcVector3& d) const { return (cb - d * rb) - (ca + d * ra); }
    bool repeats(const SupportRecord&, const MgcVector3& d, const SupportRecord& h) const
    {
        return d.Dot(h.direction) > zyk::kParallelCosine;
    }
    bool cycles(const SupportRecord& r, const SupportRecord& h) const
    {
        return r.direction.Dot(h.direction) > zyk::kParallelCosine;
    }
    bool cycleSeparates(const SupportRecord&, const MgcVector3& d, const SupportRecord& h) const
    {
        return d.Dot(h.direction) > zyk::kParallelCosine;
    }
    static constexpr double surroundTolerance = -zyk::kTolerance;
};

// The records' differences made unit, in the order recorded, split by
// coordinate so that the history step reads two records' x, y or z at once.
// The coordinate rows have one entry of room past the last record: a pair
// read at the last record reads it too, and that lane is never used.
class UnitHistory {
public:
    UnitHistory() : x_(kHistoryRoom + 1, 0.0), y_(kHistoryRoom + 1, 0.0), z_(kHistoryRoom + 1, 0.0) {}
    std::size_t size() const { return count_; }
    MgcVector3 operator[](std::size_t k) const { return MgcVector3(x_[k], y_[k], z_[k]); }
    void clear() { count_ = 0; }
    // Laid in the search's steps; the rows grow out of line.
    [[gnu::always_inline]] void push(const MgcVector3& w)
    {
        const std::size_t k = count_;
        if (k + 1 >= x_.size()) [[unlikely]]
            grow(k);
        x_[k] = w.x;
        y_[k] = w.y;
        z_[k] = w.z;
        count_ = k + 1;
    }
    // Coordinates of records k and k + 1.
    DoublePair xs(std::size_t k) const { return loadPair(x_.data() + k); }
    DoublePair ys(std::size_t k) const { return loadPair(y_.data() + k); }
    DoublePair zs(std::size_t k) const { return loadPair(z_.data() + k); }

private:
    // Room for record k and the pad entry past it.
    [[gnu::noinline]] void grow(std::size_t k)
    {
        x_.resize(2 * (k + 1), 0.0);
        y_.resize(2 * (k + 1), 0.0);
        z_.resize(2 * (k + 1), 0.0);
    }

    std::size_t count_ = 0;
    std::vector<double> x_;
    std::vector<double> y_;
    std::vector<double> z_;
};

// Rows 0 and 1 of frameFromDirection(direction, frame), the plane across
// the direction, worked out here by the same steps in the same order (the
// same bits) without the call and the third row: the search asks for one at
// nearly every step.
inline void planeAcross(const MgcVector3& direction, MgcVector3& u, MgcVector3& v)
{
    MgcVector3 w = direction;
    if (w.SquaredLength() > 1.00001)
        w.Unitize();
    if (std::fabs(w.x) >= std::fabs(w.y)) {
        const double s = 1.0 / std::sqrt(w.x * w.x + w.z * w.z);
        u = MgcVector3(-w.z * s, 0.0, w.x * s);
    } else {
        const double s = 1.0 / std::sqrt(w.y * w.y + w.z * w.z);
        u = MgcVector3(0.0, w.z * s, -w.y * s);
    }
    v = w.Cross(u);
}

// History step: decides from the recorded support differences whether they
// surround the current one (overlap), and keeps the fallback direction f up
// to date. units[k] is record k's difference made unit (the difference found
// for its direction). Notes in `step` which way it went and where a scan of
// the history ended. Laid in the search's steps, which call it at nearly
// every step: the call's saving and restoring of registers cost more than
// the short steps of a short history.
[[gnu::always_inline]] inline bool historyStep(const MgcVector3& rHat, MgcVector3& f, const UnitHistory& units,
                                               double surroundTol, SearchStep& step)
{
    const std::size_t n = units.size();
    if (n < 2) {
        step.history = 0;
        f += rHat;
        if (f.SquaredLength() < zyk::kTolerance)
            f = perpendicular(rHat);
        f.Unitize(MgcVector3::UNITIZE_TOLERANCE);
        return false;
    }
    if (f.Dot(rHat) > zyk::kTolerance) {
        step.history = 1;
        return false;
    }

    MgcVector3 u;
    MgcVector3 v;
    planeAcross(rHat, u, v);
    // The images in the plane of u and v: only their two coordinates take
    // part, and the bounding records are kept by index, read once at the
    // end. The images of records k and k + 1 are made side by side:
    // (u . w_k, u . w_k+1) and (v . w_k, v . w_k+1), each lane summed x, y, z
    // as MgcVector3::Dot sums it.
    const DoublePair u0 = splatPair(u.x);
    const DoublePair u1 = splatPair(u.y);
    const DoublePair u2 = splatPair(u.z);
    const DoublePair v0 = splatPair(v.x);
    const DoublePair v1 = splatPair(v.y);
    const DoublePair v2 = splatPair(v.z);
    auto images = [&](std::size_t k, DoublePair& us, DoublePair& vs) {
        const DoublePair x = units.xs(k);
        const DoublePair y = units.ys(k);
        const DoublePair z = units.zs(k);
        us = u0 * x + u1 * y + u2 * z;
        vs = v0 * x + v1 * y + v2 * z;
    };

    // The bounding images ps (record s) and pe (record e), kept by
    // coordinate: xs = (ps.x, pe.x), ys = (ps.y, pe.y).
    std::size_t s = 0;
    std::size_t e = 1;
    DoublePair xs;
    DoublePair ys;
    images(0, xs, ys);
    // ps.x pe.y - ps.y pe.x
    if (xs[0] * ys[1] - ys[0] * xs[1] < 0.0) {
        xs = __builtin_shufflevector(xs, xs, 1, 0);
        ys = __builtin_shufflevector(ys, ys, 1, 0);
        std::swap(s, e);
    }
    // Record k, image p = (px, py): the cross products of ps and pe with p,
    // side by side (ps.x p.y - ps.y p.x and pe.x p.y - pe.y p.x). True when
    // the images surround the current difference.
    auto take = [&](std::size_t k, double px, double py) {
        const DoublePair c = xs * splatPair(py) - ys * splatPair(px);
        if (c[0] > -zyk::kTolerance) {
            if (c[1] > -zyk::kTolerance) {
                xs[1] = px;
                ys[1] = py;
                e = k;
            }
        } else if (c[1] < surroundTol) {
            xs[0] = px;
            ys[0] = py;
            s = k;
        } else {
            return true;
        }
        return false;
    };
    for (std::size_t k = 2; k < n; k += 2) {
        DoublePair us;
        DoublePair vs;
        images(k, us, vs);
        if (take(k, us[0], vs[0]))
            return true;
        if (k + 1 < n && take(k + 1, us[1], vs[1]))
            return true;
    }
    step.history = 2;
    step.unitS = units[s];
    step.unitE = units[e];
    step.xs[0] = xs[0];
    step.xs[1] = xs[1];
    step.ys[0] = ys[0];
    step.ys[1] = ys[1];
    f = Mgc::Unitized(units[s].Cross(rHat));
    if (units[e].Dot(f) < 0.0)
        f = -f;
    return false;
}

// The history of a separating search and the records' differences made
// unit (each once, when it is recorded), per thread. Room for the longest
// search is made on a thread's first query, or when a worker starts (see
// reserveSeparatingSearchScratch): which thread meets a step's longest
// search changes from step to step.
struct SeparatingSearchScratch {
    std::vector<SupportRecord> history;
    UnitHistory units;
    ScratchList<SearchStep> steps{kHistoryRoom};
    SeparatingSearchScratch() { history.reserve(kHistoryRoom); }
};

SeparatingSearchScratch& separatingSearchScratch()
{
    static thread_local SeparatingSearchScratch scratch;
    return scratch;
}

// The separating-direction search shared by every pair of shapes. Ends by a
// separating direction (false), by the surround test of the history (true),
// by the repeat and cycle rules (false), or after kConvexQueryIterationCap
// reflections: the record then holds the best direction tried (largest
// d . w, the nearest to separating) and the answer is "overlap", since no
// direction separated the shapes by more than the tolerance.
template <class Pair>
bool separatingSearch(const Pair& pair, SupportRecord& r)
{
    // The calling thread's history keeps its capacity from query to query,
    // so that a steady scene's queries allocate nothing. It is made by the
    // thread's first query, whether or not that query needs it.
    SeparatingSearchScratch& scratch = separatingSearchScratch();
    if (r.direction.SquaredLength() < zyk::kTolerance) {
        MgcVector3 d = pair.seed();
        // Coincident centres give no direction; any unit one will do.
        if (d.Unitize(MgcVector3::UNITIZE_TOLERANCE) == 0.0)
            d = MgcVector3(1.0, 0.0, 0.0);
        r.direction = d;
        pair.reset(r);
    } else {
        pair.clampCache(r);
    }
    MgcVector3 d = r.direction;
    MgcVector3 w = pair.support(r, d);
    // Most searches end on their first direction, before any history.
    if (d.Dot(w) > zyk::kTolerance) {
        r.difference = w;
        return false;
    }

    std::vector<SupportRecord>& history = scratch.history;
    UnitHistory& units = scratch.units;
    ScratchList<SearchStep>& steps = scratch.steps;
    history.clear();
    units.clear();
    steps.clear();
    MgcVector3 f(0.0, 0.0, 0.0);

    SupportRecord best = r;
    double bestValue = -Mgc::Math::MAX_REAL;
    for (int iteration = 0; iteration < kConvexQueryIterationCap; ++iteration) {
        r.difference = w;
        const double value = d.Dot(w);
        if (value > zyk::kTolerance)
            return false;
        // Every member written: the start, and a zero end state that the
        // history step fills in as far as it goes (steps are compared as
        // bytes).
        SearchStep& step = steps.appendUnwritten();
        step.d = d;
        step.w = w;
        step.f = f;
        step.unitS = MgcVector3(0.0, 0.0, 0.0);
        step.unitE = MgcVector3(0.0, 0.0, 0.0);
        step.xs[0] = step.xs[1] = 0.0;
        step.ys[0] = step.ys[1] = 0.0;
        step.vertexA = r.vertexA;
        step.vertexB = r.vertexB;
        step.history = 0;
        step.unused = 0;
        // A search caught in a repeating round of steps would go round it to
        // the cap: its answer is given now.
        if (repeatsToTheCap(steps.data(), steps.size()))
            break;
        if (value > bestValue) {
            bestValue = value;
            best = r;
        }
        const MgcVector3 rHat = Mgc::Unitized(w);
        if (historyStep(rHat, f, units, Pair::surroundTolerance, step))
            return true;

        SupportRecord record = r;
        record.direction = d;
        record.difference = w;
        history.push_back(record);
        units.push(rHat);

        d = Mgc::Unitized(d - rHat * (2.0 * d.Dot(rHat)));
        r.direction = d;
        w = pair.support(r, d);

        // The repeat and cycle exits answer "separated" only when the
        // direction they stop on really is one: the support difference lies
        // within the tolerance of touching along it. Otherwise the search
        // goes on.
        const std::size_t n = history.size();
        if (pair.repeats(r, d, history[n - 1]) && d.Dot(w) > -zyk::kTolerance) {
            r.difference = w;
            return false;
        }
        for (std::size_t j = 0; j + 1 < n; ++j) {
            if (!pair.cycles(r, history[j]))
                continue;
            // A zero fallback (no usable history) would stop the search on
            // a meaningless direction: turn away from the current one instead.
            d = f.SquaredLength() < zyk::kTolerance ? perpendicular(d) : f;
            r.direction = d;
            w = pair.support(r, d);
            if (d.Dot(w) > -zyk::kTolerance) {
                for (std::size_t k = 0; k < n; ++k) {
                    if (pair.cycleSeparates(r, d, history[k])) {
                        r.difference = w;
                        return false;
                    }
                }
            }
            break;
        }
    }
    r = best;
    return true;
}

}  // namespace

Mgc::MgcVector3 Pk_jump::capsuleSupport(const ZYKcapsule& capsule, const Mgc::MgcVector3& d) const
{
    const Mgc::MgcVector3 half = capsule.axis * (capsule.length * 0.5);
    if (capsule.axis.Dot(d) > zyk::kTolerance)
        return capsule.center + half + d * capsule.radius;
    return capsule.center - half + d * capsule.radius;
}

int32_t Pk_jump::meshSupport(const BVmesh* mesh, int32_t start, const Mgc::MgcVector3& d) const
{
    return meshSupport(mesh, vertexNeighboursOf(*mesh), start, d);
}

int32_t Pk_jump::meshSupport(const BVmesh* mesh, const VertexNeighbours* table, int32_t start,
                             const Mgc::MgcVector3& d) const
{
    const ZYKmesh* m = mesh->mesh;
    const Mgc::MgcVector3* p = m->worldVertices;
    int32_t current = (start < 0 || static_cast<uint32_t>(start) >= m->numVertices) ? 0 : start;
    if (!mesh->vertexRecords || !mesh->edges || static_cast<uint32_t>(current) >= mesh->numVertexRecords)
        return current;
    if (table) {
        // The flat copy of the edge ends: the same neighbours in the same order.
        const uint32_t* ends = table->vertex.data();
        if (table->threeEach)
            return climbOverThreeEach(p, m->numVertices, current, d, ends);
        const uint32_t* first = table->first.data();
        return climbToSupport(p, m->numVertices, current, d, [ends, first](int32_t v, auto&& visit) {
            for (uint32_t k = first[size_t(v)]; k < first[size_t(v) + 1]; ++k)
                visit(static_cast<int32_t>(ends[k]));
        });
    }
    return climbToSupport(p, m->numVertices, current, d, [mesh](int32_t v, auto&& visit) {
        const connect_vertex& rec = mesh->vertexRecords[v];
        for (uint32_t k = 0; k < rec.numEdges; ++k) {
            const connect_edge& e = mesh->edges[rec.edges[k]];
            visit(static_cast<uint32_t>(v) == e.vertex0 ? static_cast<int32_t>(e.vertex1)
                                                        : static_cast<int32_t>(e.vertex0));
        }
    });
}

bool Pk_jump::intersectMeshMesh(const BVmesh* meshA, const BVmesh* meshB, SupportRecord& record,
                                const CentreLineHull* describedA, const CentreLineHull* describedB)
{
    if (!meshUsable(meshA) || !meshUsable(meshB))
        return false;
    return separatingSearch(MeshMeshPair(*this, meshA, meshB, describedA, describedB), record);
}

namespace {
// The highest value d . p over the points (the lowest with `lowest`), and
// the sum of the points' absolute coordinates, which bounds the rounding of
// each value and is not finite when any coordinate is not.
struct ValueBound {
    double extreme;
    double absoluteSum;
};

// Lane by lane, v where it is further than w (lower with `lowest`, higher
// without), else w: a NaN in v never replaces w.
template <bool lowest>
[[gnu::always_inline]] inline DoublePair further(DoublePair v, DoublePair w)
{
    if constexpr (lowest)
        return v < w ? v : w;
    else
        return v > w ? v : w;
}

// Two points at a time: the six coordinates of points i and i + 1 are read
// as three pairs and regrouped into (x_i, x_i+1), (y_i, y_i+1), (z_i, z_i+1).
// The order in which the values are taken does not matter for the extreme.
// A fixed count (kCount > 0, even) has the loop laid out in full; the
// operations and their order are those of the counted loop.
template <bool lowest, uint32_t kCount = 0>
[[gnu::always_inline]] inline ValueBound extremeValue(const MgcVector3* p, uint32_t count, const MgcVector3& d)
{
    static_assert(sizeof(MgcVector3) == 3 * sizeof(double), "points are read as packed coordinates");
    static_assert(kCount % 2 == 0, "a fixed count has no odd point left");
    if constexpr (kCount > 0)
        count = kCount;
    using BitsPair = long long __attribute__((vector_size(16)));
    const BitsPair magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    const auto absolute = [magnitude](DoublePair v) { return DoublePair(BitsPair(v) & magnitude); };
    const DoublePair dx = splatPair(d.x);
    const DoublePair dy = splatPair(d.y);
    const DoublePair dz = splatPair(d.z);
    DoublePair extremes = splatPair(lowest ? Mgc::Math::MAX_REAL : -Mgc::Math::MAX_REAL);
    DoublePair sums = splatPair(0.0);
    const double* q = &p[0].x;
    uint32_t i = 0;
    const auto takePair = [&] {
        const DoublePair first = loadPair(q);
        const DoublePair middle = loadPair(q + 2);
        const DoublePair last = loadPair(q + 4);
        const DoublePair xs = __builtin_shufflevector(first, middle, 0, 3);
        const DoublePair ys = __builtin_shufflevector(first, last, 1, 2);
        const DoublePair zs = __builtin_shufflevector(middle, last, 0, 3);
        extremes = further<lowest>(dx * xs + dy * ys + dz * zs, extremes);
        sums += absolute(first) + absolute(middle) + absolute(last);
        i += 2;
        q += 6;
    };
    if constexpr (kCount > 0) {
#pragma GCC unroll 8
        for (uint32_t k = 0; k < kCount / 2; ++k)
            takePair();
    } else {
        while (i + 1 < count)
            takePair();
    }
    if (kCount == 0 && i < count) {
        const DoublePair point = {p[i].x, p[i].y};
        const DoublePair value = splatPair(d.Dot(p[i]));
        extremes = further<lowest>(value, extremes);
        sums += absolute(point) + DoublePair{std::fabs(p[i].z), 0.0};
    }
    const double extreme = lowest ? std::min(extremes[0], extremes[1]) : std::max(extremes[0], extremes[1]);
    return ValueBound{extreme, sums[0] + sums[1]};
}

// Hulls of this many vertices (boxes) are measured by the laid-out loop.
constexpr uint32_t kCentreLineFixedCount = 8;

// Bound, relative to the sum of the absolute coordinates, on how far the
// difference of two measured values can lie from the search's own value
// d . (pB - pA) for any vertices pA and pB: each dot product and the
// difference of the points round by a few units in the last place of that
// sum (some ten units of 2^-53 in all), so 1e-13, some 900 such units,
// leaves a wide margin.
constexpr double kCentreLineRounding = 1e-13;

// extremeValue's extreme for a described hull: the same value of each point
// in the same lane (points 2k and 2k + 1 side by side, taken in order of k),
// read from the coordinates laid out by kind.
template <bool lowest>
[[gnu::always_inline]] inline double describedExtreme(const CentreLineHull& h, const MgcVector3& d)
{
    const DoublePair dx = splatPair(d.x);
    const DoublePair dy = splatPair(d.y);
    const DoublePair dz = splatPair(d.z);
    DoublePair extremes = splatPair(lowest ? Mgc::Math::MAX_REAL : -Mgc::Math::MAX_REAL);
#pragma GCC unroll 8
    for (uint32_t k = 0; k < CentreLineHull::kVertices; k += 2)
        extremes = further<lowest>(dx * loadPair(h.x + k) + dy * loadPair(h.y + k) + dz * loadPair(h.z + k), extremes);
    return lowest ? std::min(extremes[0], extremes[1]) : std::max(extremes[0], extremes[1]);
}

// A mesh described by h is usable: its vertex array is not null and it has
// CentreLineHull::kVertices vertices.
bool describes(const CentreLineHull* h, const ZYKmesh* m)
{
    return h && h->describes(m->worldVertices, m->numVertices);
}

// The search's first direction, the unit line between the centres, made as
// the search makes it.
MgcVector3 centreLineDirection(const MgcVector3& centreA, const MgcVector3& centreB)
{
    MgcVector3 d = centreB - centreA;
    if (d.Unitize(MgcVector3::UNITIZE_TOLERANCE) == 0.0)
        d = MgcVector3(1.0, 0.0, 0.0);
    return d;
}

// Whether B's lowest value along d lies above A's highest by more than the
// tolerance and the rounding of either way of measuring the values (scale:
// the sum of both hulls' absolute coordinates). Coordinates or a direction
// that are not finite prove nothing (a value that is not a number drops out
// of the extremes).
bool clearOfTolerance(double highestA, double lowestB, double scale, const MgcVector3& d)
{
    if (!std::isfinite(scale) || !std::isfinite(d.x + d.y + d.z))
        return false;
    return lowestB - highestA > zyk::kTolerance + kCentreLineRounding * scale;
}

// The centre-line test of two described hulls whose centres are given, two
// values at a time.
bool describedSeparatedTwoWide(const MgcVector3& centreA, const MgcVector3& centreB, const CentreLineHull& a,
                               const CentreLineHull& b)
{
    const MgcVector3 d = centreLineDirection(centreA, centreB);
    return clearOfTolerance(describedExtreme<false>(a, d), describedExtreme<true>(b, d), a.absoluteSum + b.absoluteSum,
                            d);
}

#if defined(__x86_64__) || defined(__i386__)
// The centre-line test of two described hulls whose centres are given, four
// points at a time, for processors with AVX (the routine alone is built for
// it). The direction and each point's value are made by the same operations
// in the same order as in the two-wide test, only in other lanes, so the
// extremes are of the same values (the two-wide test starts from -+MAX_REAL,
// this one from the first points; every value passes the start, or is not
// a number); they may differ from the two-wide extremes only in the sign of
// a zero or in which NaN is dropped. Neither
// changes the answer: a zero difference of the extremes is no gap, and a
// value is not a number only when a coordinate or the direction is not
// finite, for which the answer is false whatever the extremes are.
//
// The two-wide test answers false for a scale or a direction that is not
// finite; this one leaves both to its last comparison, which answers the
// same. A scale that is not finite makes the bound it is compared against
// infinite or not a number, which no difference exceeds. A direction is
// either finite or holds a NaN: a centre difference that is not a number
// fails the length test and takes the unit x axis, and one with an
// infinite coordinate has an infinite length, a zero inverse and so a NaN
// in that coordinate (a finite length bounds each coordinate by about one).
// A NaN in the direction makes every point's value a NaN, and with them both
// extremes and their difference, which exceeds nothing.
//
// The direction is centreLineDirection's, with its square root taken by the
// processor's instruction rather than the library's function, which gives
// the same correctly rounded root and differs only in reporting a negative
// argument (a sum of squares never is): the routine then calls nothing and
// needs no frame of its own.
[[gnu::target("avx"), gnu::noinline]] bool describedSeparatedFourWide(const MgcVector3& centreA,
                                                                      const MgcVector3& centreB,
                                                                      const CentreLineHull& a, const CentreLineHull& b)
{
    static_assert(CentreLineHull::kVertices == 8, "two quads of points per hull");
    MgcVector3 d = centreB - centreA;
    const __m128d squared = _mm_set_sd(d.x * d.x + d.y * d.y + d.z * d.z);
    const double length = _mm_cvtsd_f64(_mm_sqrt_sd(squared, squared));
    if (length > MgcVector3::UNITIZE_TOLERANCE) {
        const double inverse = 1.0 / length;
        d.x *= inverse;
        d.y *= inverse;
        d.z *= inverse;
    } else {
        d = MgcVector3(1.0, 0.0, 0.0);
    }
    // Nothing that is not finite is asked about by name: the last comparison
    // answers false for it (see above).
    const double scale = a.absoluteSum + b.absoluteSum;
    const DoubleQuad dx = {d.x, d.x, d.x, d.x};
    const DoubleQuad dy = {d.y, d.y, d.y, d.y};
    const DoubleQuad dz = {d.z, d.z, d.z, d.z};
    const DoubleQuad a0 = dx * loadQuad(a.x) + dy * loadQuad(a.y) + dz * loadQuad(a.z);
    const DoubleQuad a1 = dx * loadQuad(a.x + 4) + dy * loadQuad(a.y + 4) + dz * loadQuad(a.z + 4);
    const DoubleQuad b0 = dx * loadQuad(b.x) + dy * loadQuad(b.y) + dz * loadQuad(b.z);
    const DoubleQuad b1 = dx * loadQuad(b.x + 4) + dy * loadQuad(b.y + 4) + dz * loadQuad(b.z + 4);
    const DoubleQuad highA = a1 > a0 ? a1 : a0;
    const DoubleQuad lowB = b1 < b0 ? b1 : b0;
    // Each hull's four lanes folded to two, then to one.
    const DoublePair highA2 = __builtin_shufflevector(highA, highA, 2, 3);
    const DoublePair highA1 = __builtin_shufflevector(highA, highA, 0, 1);
    const DoublePair lowB2 = __builtin_shufflevector(lowB, lowB, 2, 3);
    const DoublePair lowB1 = __builtin_shufflevector(lowB, lowB, 0, 1);
    const DoublePair highPair = highA2 > highA1 ? highA2 : highA1;
    const DoublePair lowPair = lowB2 < lowB1 ? lowB2 : lowB1;
    const double highestA = highPair[1] > highPair[0] ? highPair[1] : highPair[0];
    const double lowestB = lowPair[1] < lowPair[0] ? lowPair[1] : lowPair[0];
    return lowestB - highestA > zyk::kTolerance + kCentreLineRounding * scale;
}

// Whether the processor runs describedSeparatedFourWide. Set when the
// library is loaded; a test asked before that takes the two-wide path, whose
// answer is the same.
const bool fourWideSupported = processorRunsAvx();
#endif
}  // namespace

void describeForCentreLine(const ZYKmesh* mesh, CentreLineHull& out)
{
    if (!mesh || !mesh->worldVertices || mesh->numVertices != CentreLineHull::kVertices) {
        out.of = nullptr;
        return;
    }
    static_assert(kCentreLineFixedCount == CentreLineHull::kVertices, "descriptions are of the laid-out count");
    // Points 2k and 2k + 1 at a time, regrouped by coordinate as extremeValue
    // regroups them; their absolute coordinates are summed as extremeValue
    // sums them for its laid-out count (the same pairs of points into the
    // same lanes, in the same order).
    using BitsPair = long long __attribute__((vector_size(16)));
    const BitsPair magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    const auto absolute = [magnitude](DoublePair v) { return DoublePair(BitsPair(v) & magnitude); };
    DoublePair sums = splatPair(0.0);
    const MgcVector3* p = mesh->worldVertices;
    const double* q = &p[0].x;
#pragma GCC unroll 8
    for (uint32_t k = 0; k < CentreLineHull::kVertices; k += 2) {
        const DoublePair first = loadPair(q);
        const DoublePair middle = loadPair(q + 2);
        const DoublePair last = loadPair(q + 4);
        storePair(out.x + k, __builtin_shufflevector(first, middle, 0, 3));
        storePair(out.y + k, __builtin_shufflevector(first, last, 1, 2));
        storePair(out.z + k, __builtin_shufflevector(middle, last, 0, 3));
        sums += absolute(first) + absolute(middle) + absolute(last);
        q += 6;
    }
    out.absoluteSum = sums[0] + sums[1];
    out.of = p;
    out.mesh = mesh;
}

bool Pk_jump::separatedOnCentreLine(const BVmesh* meshA, const BVmesh* meshB) const
{
    return separatedOnCentreLine(meshA, meshB, nullptr, nullptr);
}

namespace {
// The centre-line test by every vertex of both meshes, or by the
// descriptions of two described hulls, two values at a time.
[[gnu::noinline]] bool measuredSeparatedOnCentreLine(const BVmesh* meshA, const BVmesh* meshB,
                                                     const CentreLineHull* describedA, const CentreLineHull* describedB)
{
    if (!meshUsable(meshA) || !meshUsable(meshB))
        return false;
    const ZYKmesh* a = meshA->mesh;
    const ZYKmesh* b = meshB->mesh;
    if (a->numVertices > kCentreLineVertexLimit || b->numVertices > kCentreLineVertexLimit)
        return false;
    // Whatever vertices the support walks end on, A's lies no higher along d
    // than A's highest vertex and B's no lower than B's lowest, so the
    // search's first value is at least the gap between them, less rounding.
    if (describes(describedA, a) && describes(describedB, b))
        return describedSeparatedTwoWide(a->worldCenter, b->worldCenter, *describedA, *describedB);
    const MgcVector3 d = centreLineDirection(a->worldCenter, b->worldCenter);
    ValueBound highestA;
    ValueBound lowestB;
    if (a->numVertices == kCentreLineFixedCount && b->numVertices == kCentreLineFixedCount) {
        highestA = extremeValue<false, kCentreLineFixedCount>(a->worldVertices, kCentreLineFixedCount, d);
        lowestB = extremeValue<true, kCentreLineFixedCount>(b->worldVertices, kCentreLineFixedCount, d);
    } else {
        highestA = extremeValue<false>(a->worldVertices, a->numVertices, d);
        lowestB = extremeValue<true>(b->worldVertices, b->numVertices, d);
    }
    return clearOfTolerance(highestA.extreme, lowestB.extreme, highestA.absoluteSum + lowestB.absoluteSum, d);
}
}  // namespace

bool describedHullsSeparated(const MgcVector3& centreA, const MgcVector3& centreB, const CentreLineHull& a,
                             const CentreLineHull& b)
{
#if defined(__x86_64__) || defined(__i386__)
    if (fourWideSupported)
        return describedSeparatedFourWide(centreA, centreB, a, b);
#endif
    return describedSeparatedTwoWide(centreA, centreB, a, b);
}

bool Pk_jump::separatedOnCentreLine(const BVmesh* meshA, const BVmesh* meshB, const CentreLineHull* describedA,
                                    const CentreLineHull* describedB) const
{
#if defined(__x86_64__) || defined(__i386__)
    // Two described hulls (a description is only ever made of a usable mesh
    // of eight vertices) take the four-wide test where the processor has it.
    if (meshA && meshB && meshA->mesh && meshB->mesh && describes(describedA, meshA->mesh) &&
        describes(describedB, meshB->mesh) && fourWideSupported)
        return describedSeparatedFourWide(meshA->mesh->worldCenter, meshB->mesh->worldCenter, *describedA, *describedB);
#endif
    return measuredSeparatedOnCentreLine(meshA, meshB, describedA, describedB);
}

bool Pk_jump::intersectMeshBox(const BVmesh* mesh, const BVbox* box, SupportRecord& record)
{
    if (!meshUsable(mesh) || !box || !box->box)
        return false;
    return separatingSearch(MeshBoxPair(*this, mesh, box), record);
}

bool Pk_jump::intersectMeshCapsule(const BVmesh* mesh, const ZYKcapsule* capsule, SupportRecord& record)
{
    if (!meshUsable(mesh) || !capsule)
        return false;
    RoundSecondPair<MeshFirst, CapsuleSecond> pair{MeshFirst{*this, mesh}, CapsuleSecond{*this, capsule}};
    return separatingSearch(pair, record);
}

bool Pk_jump::intersectMeshSphere(const BVmesh* mesh, const Mgc::MgcVector3& centre, double radius,
                                  SupportRecord& record)
{
    if (!meshUsable(mesh))
        return false;
    RoundSecondPair<MeshFirst, SphereSecond> pair{MeshFirst{*this, mesh}, SphereSecond{centre, radius}};
    return separatingSearch(pair, record);
}

bool Pk_jump::intersectBoxCapsule(const BVbox* box, const ZYKcapsule* capsule, SupportRecord& record)
{
    if (!box || !box->box || !capsule)
        return false;
    RoundSecondPair<CornersFirst, CapsuleSecond> pair{CornersFirst{}, CapsuleSecond{*this, capsule}};
    box->computeVertexes(pair.first.corners);
    pair.first.middle = box->getCenter();
    return separatingSearch(pair, record);
}

bool Pk_jump::intersectAABoxCapsule(const BVAAbox* box, const ZYKcapsule* capsule, SupportRecord& record)
{
    if (!box || !box->box || !capsule)
        return false;
    RoundSecondPair<CornersFirst, CapsuleSecond> pair{CornersFirst{}, CapsuleSecond{*this, capsule}};
    box->computeVertexes(pair.first.corners);
    pair.first.middle = (box->box->minimum + box->box->maximum) * 0.5;
    return separatingSearch(pair, record);
}

bool Pk_jump::intersectSphereSphere(const Mgc::MgcVector3& centreA, double radiusA, const Mgc::MgcVector3& centreB,
                                    double radiusB)
{
    SupportRecord record{};
    return separatingSearch(SphereSpherePair{centreA, radiusA, centreB, radiusB}, record);
}

void reserveSeparatingSearchScratch()
{
    separatingSearchScratch();
}
