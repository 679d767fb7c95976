// Cap loops and cap faces: the chords along the cutting plane are chained
// into loops and holes are bridged into the loops around them; buildCaps
// (ClipperBuildCaps.cpp) turns the loops into cap faces.

#include <algorithm>
#include <iterator>

#include "geometry/cutting/Clipper.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/MeshTouch.h"
#include "geometry/queries/Overlap.h"

namespace {

// Q strictly between P and R along the line through P and R.
bool strictlyBetween(const Mgc::MgcVector3& P, const Mgc::MgcVector3& Q, const Mgc::MgcVector3& R)
{
    const Mgc::MgcVector3 d = Mgc::Unitized(R - P);
    const double p = P.Dot(d);
    const double q = Q.Dot(d);
    const double r = R.Dot(d);
    return (p < q && q < r) || (r < q && q < p);
}

// How the path P -> Q -> R lies along one line: not at all (the triangle
// P, Q, R is not degenerate), straight on (Q strictly between P and R), or
// folding back.
enum class CornerLine { Turns, StraightOn, FoldsBack };

CornerLine cornerLine(const Mgc::MgcVector3& P, const Mgc::MgcVector3& Q, const Mgc::MgcVector3& R)
{
    if (!isDegenerateTriangle(P, Q, R, false, zyk::kTolerance)) {
        return CornerLine::Turns;
    }
    return strictlyBetween(P, Q, R) ? CornerLine::StraightOn : CornerLine::FoldsBack;
}

// The turn test's answer at a corner P -> Q, then R0 -> R whose triangle
// P, Q, R is not degenerate.
int turnOfCorner(const Mgc::MgcVector3& P, const Mgc::MgcVector3& Q, const Mgc::MgcVector3& R0,
                 const Mgc::MgcVector3& R, const Mgc::MgcVector3& n)
{
    const Mgc::MgcVector3 d1 = Mgc::Unitized(Q - P);
    const Mgc::MgcVector3 d2 = Mgc::Unitized(R - R0);
    const double s = d2.Cross(d1).Dot(n);
    if (s > zyk::kTolerance) {
        return 1;
    }
    if (s < -zyk::kTolerance) {
        return -1;
    }
    return 0;
}

// Erases the loop's edge at `at`, whose successor `after` then starts at
// `joint` (the end of the edge before it), unless `at` was the only edge.
void eraseLoopEdge(CapLoop& loop, CapEdgeList::iterator at, CapEdgeList::iterator after, std::uint32_t joint)
{
    const bool single = loop.edges.size() == 1;
    loop.edges.erase(at);
    --loop.numEdges;
    if (!single) {
        (*after)->vertex0 = joint;
    }
}

// Removes the loop's zero-length edges and fold-backs until nothing changes.
// With a normal n, also answers whether what is left has corners turning
// each way about n (the turn test +1 at one corner and -1 at another);
// without one, false.
bool clearCapLoop(CapLoop& loop, const Mgc::MgcVector3* positions, const Mgc::MgcVector3* n)
{
    // Passes that each remove the first zero-length edge or fold-back they
    // meet, until one changes nothing; that last pass also counts the turns
    // at every corner: the fold-back test and the turn test look at the same
    // triangle of each edge and its successor, and a corner that is no
    // fold-back turns 0 when that triangle is degenerate. Within a pass each
    // edge's length is tested once: the successor tested at one corner is
    // the edge of the next, and nothing changes between.
    while (!loop.edges.empty()) {
        int positive = 0;
        int negative = 0;
        bool changed = false;
        for (auto r = loop.edges.begin(); r != loop.edges.end(); ++r) {
            auto s = cyclicNext(loop.edges, r);
            if (r == loop.edges.begin() && isZeroLengthEdge(**r, positions)) {
                eraseLoopEdge(loop, r, s, loop.edges.back()->vertex1);
                changed = true;
                break;
            }
            const connect_edge& e1 = **r;
            const connect_edge& e2 = **s;
            const Mgc::MgcVector3& P = positions[e1.vertex0];
            const Mgc::MgcVector3& Q = positions[e1.vertex1];
            const Mgc::MgcVector3& R = positions[e2.vertex1];
            int turn = 0;
            bool foldBack = s != loop.edges.begin() && isZeroLengthEdge(e2, positions);
            if (!foldBack) {
                const CornerLine line = cornerLine(P, Q, R);
                foldBack = line == CornerLine::FoldsBack;
                if (line == CornerLine::Turns && n != nullptr) {
                    turn = turnOfCorner(P, Q, positions[e2.vertex0], R, *n);
                }
            }
            if (foldBack) {
                eraseLoopEdge(loop, s, cyclicNext(loop.edges, s), e1.vertex1);
                changed = true;
                break;
            }
            positive += turn > 0 ? 1 : 0;
            negative += turn < 0 ? 1 : 0;
        }
        if (!changed) {
            return positive != 0 && negative != 0;
        }
    }
    return false;
}

}  // namespace

// --- corner tests --------------------------------------------------------------

int Clipper::turnTest(const connect_edge& e1, const connect_edge& e2, const Mgc::MgcVector3& n) const
{
    const Mgc::MgcVector3& P = vertices[e1.vertex0];
    const Mgc::MgcVector3& Q = vertices[e1.vertex1];
    const Mgc::MgcVector3& R = vertices[e2.vertex1];
    switch (cornerLine(P, Q, R)) {
    case CornerLine::StraightOn: return 0;
    case CornerLine::FoldsBack: return -1;
    case CornerLine::Turns: break;
    }
    return turnOfCorner(P, Q, vertices[e2.vertex0], R, n);
}

bool Clipper::turnsBothWays(CapLoop& loop, const Mgc::MgcVector3& n) const
{
    int positive = 0;
    int negative = 0;
    for (auto it = loop.edges.begin(); it != loop.edges.end(); ++it) {
        const int turn = turnTest(**it, **cyclicNext(loop.edges, it), n);
        positive += turn > 0 ? 1 : 0;
        negative += turn < 0 ? 1 : 0;
    }
    return positive != 0 && negative != 0;
}

bool Clipper::isFoldBack(const connect_edge& e1, const connect_edge& e2) const
{
    return cornerLine(vertices[e1.vertex0], vertices[e1.vertex1], vertices[e2.vertex1]) == CornerLine::FoldsBack;
}

// --- corners and faces ------------------------------------------------------------

namespace {

// Calls `corner(e)` for every edge e of the loop that its successor (the
// first edge after the last one) continues: e's end is then a corner.
template <class Corner>
void forEachLoopCorner(const CapLoop& loop, Corner&& corner)
{
    if (loop.edges.empty()) {
        return;
    }
    const connect_edge* first = loop.edges.front();
    for (auto it = loop.edges.begin(); it != loop.edges.end(); ++it) {
        const connect_edge* e = *it;
        auto next = std::next(it);
        const connect_edge* g = next != loop.edges.end() ? *next : nullptr;
        if (g != nullptr ? e->vertex1 == g->vertex0 : e->vertex1 == first->vertex0) {
            corner(*e);
        }
    }
}

}  // namespace

void Clipper::capLoopCorners(const CapLoop& loop, std::vector<std::uint32_t>& corners,
                             std::vector<std::uint32_t>& cornerUVs) const
{
    corners.clear();
    cornerUVs.clear();
    forEachLoopCorner(loop, [&](const connect_edge& e) {
        corners.push_back(e.vertex1);
        cornerUVs.push_back(e.uvAt1[0]);
    });
}

std::uint32_t Clipper::capLoopPoints(const CapLoop& loop, std::vector<Mgc::MgcVector3>& points) const
{
    // Room for every edge first (each corner is the end of one edge), then
    // the corners written in place.
    if (points.size() < loop.edges.size()) {
        points.resize(loop.edges.size());
    }
    std::size_t count = 0;
    forEachLoopCorner(loop, [&](const connect_edge& e) { points[count++] = vertices[e.vertex1]; });
    points.resize(count);
    return static_cast<std::uint32_t>(count);
}

void Clipper::appendCapFace(const std::uint32_t* corners, const std::uint32_t* cornerUVs, std::uint32_t count)
{
    const bool hasUVs = numUVs > 0 && !uvs.empty();
    ensureFaceCapacity(numFaces + 1);
    DFmeshFace& face = faces[numFaces];
    face.release();
    face = DFmeshFace();
    face.init(static_cast<int>(std::max<std::uint32_t>(count, 1)), 1);
    for (std::uint32_t k = 0; k < count; ++k) {
        face.vertexIndices[k] = corners[k];
        face.uvIndices[k] = hasUVs ? cornerUVs[k] : 0;
    }
    face.numVertices = count;
    face.numEdges = 0;
    face.alive = 1;
    face.flags = kFaceFlagCap;
    face.shadingIndex = 0;
    ++numFaces;
}

void Clipper::capLoopIndices(const CapLoop& loop)
{
    if (capWatch_ == CapWatch::Lost) {
        return;  // the cap cannot close (ClipperBuildCaps.cpp)
    }
    std::vector<std::uint32_t>& corners = capCorners_;
    std::vector<std::uint32_t>& cornerUVs = capCornerUVs_;
    capLoopCorners(loop, corners, cornerUVs);
    if (corners.empty()) {
        return;
    }
    if (corners.size() == 3 &&
        isDegenerateTriangle(vertices[corners[0]], vertices[corners[1]], vertices[corners[2]], true, zyk::kTolerance)) {
        // A flat triangle is dropped.
        if (capWatch_ == CapWatch::Watching && capDropLosesCorner(corners.data())) {
            capWatch_ = CapWatch::Lost;
        }
        return;
    }
    appendCapFace(corners.data(), cornerUVs.data(), static_cast<std::uint32_t>(corners.size()));
}

Mgc::MgcVector3 Clipper::capLoopNormal(const CapLoop& loop, const Mgc::MgcVector3& n) const
{
    if (loop.edges.empty()) {
        return Mgc::MgcVector3();
    }
    Mgc::MgcVector3 longest;
    double longestSq = -1.0;
    for (const connect_edge* e : loop.edges) {
        const Mgc::MgcVector3 d = vertices[e->vertex1] - vertices[e->vertex0];
        if (d.SquaredLength() > longestSq) {
            longest = d;
            longestSq = d.SquaredLength();
        }
    }
    longest = Mgc::Unitized(longest);
    const Mgc::MgcVector3 u = Mgc::Unitized(n.Cross(longest));
    // The edge ending at the extreme corner along u: that corner is convex.
    auto extreme = loop.edges.end();
    double best = -zyk::kFloatMax;
    for (auto it = loop.edges.begin(); it != loop.edges.end(); ++it) {
        const double along = vertices[(*it)->vertex1].Dot(u);
        if (along > best) {
            best = along;
            extreme = it;
        }
    }
    if (extreme == loop.edges.end()) {
        return Mgc::MgcVector3();
    }
    const connect_edge* s = *extreme;
    const std::uint32_t b = s->vertex1;
    auto it = extreme;
    for (std::size_t step = 0; step < loop.edges.size(); ++step) {
        ++it;
        if (it == loop.edges.end()) {
            it = loop.edges.begin();
        }
        const connect_edge* e = *it;
        if (e->vertex1 == b) {
            break;
        }
        const int r = turnTest(*s, *e, n);
        if (r < 0) {
            return -n;
        }
        if (r > 0) {
            return n;
        }
    }
    return Mgc::MgcVector3();
}

// --- loops ---------------------------------------------------------------------

void Clipper::extractLoop(CapLoop& loop, connect_edge* w, connect_edge*& last, CapEdgeList& pool)
{
    if (vertexUse[w->vertex0] <= 2) {
        return;
    }
    auto p = std::find_if(loop.edges.begin(), loop.edges.end(),
                          [w](const connect_edge* e) { return e->vertex1 == w->vertex0; });
    if (p == loop.edges.end()) {
        loop.edges.push_front(w);
        ++loop.numEdges;
        return;
    }
    last = *p;
    auto it = std::next(p);
    while (it != loop.edges.end()) {
        connect_edge* e = *it;
        it = loop.edges.erase(it);
        vertexUse[e->vertex0] -= vertexUse[e->vertex0] > 0 ? 1 : 0;
        vertexUse[e->vertex1] -= vertexUse[e->vertex1] > 0 ? 1 : 0;
        pool.push_front(e);
        --loop.numEdges;
    }
    loop.edges.push_front(w);
    ++loop.numEdges;
    vertexUse[w->vertex1] = 2;
}

void Clipper::simplifyLoop(CapLoop& loop)
{
    clearCapLoop(loop, vertices.data(), nullptr);
}

bool Clipper::simplifiedLoopTurnsBothWays(CapLoop& loop, const Mgc::MgcVector3& n)
{
    return clearCapLoop(loop, vertices.data(), &n);
}

void Clipper::bridgeHoles(CapLoopList& loops, const Mgc::MgcVector3& n)
{
    const Mgc::MgcVector3* positions = vertices.data();
    auto mergeOnce = [&]() {
        for (auto a = loops.begin(); a != loops.end(); ++a) {
            for (auto b = std::next(a); b != loops.end(); ++b) {
                if (loopsCross(*a, *b, n, positions)) {
                    break;
                }
                if (loopContainsLoop(*a, *b, n, positions)) {
                    a->mergeHole(*b, n, positions, capEdges_);
                    loops.erase(b);
                    return true;
                }
                if (loopContainsLoop(*b, *a, n, positions)) {
                    b->mergeHole(*a, n, positions, capEdges_);
                    loops.erase(a);
                    return true;
                }
            }
        }
        return false;
    };
    while (mergeOnce()) {
    }
}

void Clipper::gatherCapLoops(CapLoopList& loops, const Mgc::MgcVector3& n)
{
    const Mgc::MgcVector3* positions = vertices.data();
    CapEdgeList pool;
    // The walks below take the first pool edge at a vertex from the index
    // (the same edge a scan of the pool in order meets first; small pools
    // are scanned).
    thread_local CapPoolIndex index;
    index.reset(pool, edges.data() + numBaseEdges, numEdges > numBaseEdges ? numEdges - numBaseEdges : 0);
    for (std::uint32_t i = numBaseEdges; i < numEdges; ++i) {
        edges[i].face1 = i;
        edges[i].edgeAlive = 1;
        pool.push_front(&edges[i]);
        index.enter(&edges[i]);
    }
    auto countEnds = [this](const connect_edge* e) {
        ++vertexUse[e->vertex0];
        ++vertexUse[e->vertex1];
    };
    auto clearPoolCounts = [&]() {
        for (const connect_edge* e : pool) {
            vertexUse[e->vertex0] = 0;
            vertexUse[e->vertex1] = 0;
        }
    };

    while (!pool.empty()) {
        // 1. A start: walk forward from the first pool edge to the end of its
        // open chain, or once around a closed one.
        clearPoolCounts();
        connect_edge* f = pool.front();
        countEnds(f);
        for (;;) {
            connect_edge* l = index.first(f->vertex1, [f](const connect_edge* e) { return e != f; });
            if (l == nullptr) {
                break;
            }
            if (l->vertex1 == f->vertex1) {
                reverseCapEdge(*l);
            }
            countEnds(l);
            f = l;
            if (vertexUse[f->vertex0] >= 3 || vertexUse[f->vertex1] >= 3) {
                break;
            }
        }

        // 2. The loop starts with that edge.
        clearPoolCounts();
        loops.emplace_front();
        CapLoop& loop = loops.front();
        loop.edges.push_back(f);
        countEnds(f);
        index.remove(f);
        loop.numEdges = 1;
        connect_edge* last = f;

        // 3. Walk backward, putting each edge in front of the loop.
        auto walkBack = [&](connect_edge* from) {
            connect_edge* head = from;
            for (;;) {
                connect_edge* w = index.first(head->vertex0, [head](connect_edge* e) {
                    if (e->vertex0 == head->vertex0) {
                        reverseCapEdge(*e);
                    }
                    return e->vertex0 != head->vertex1;  // else it would close a two-edge cycle with head
                });
                if (w == nullptr) {
                    return;
                }
                index.remove(w);
                countEnds(w);
                if (vertexUse[w->vertex0] > 2) {
                    const std::size_t pooled = pool.size();
                    extractLoop(loop, w, last, pool);
                    index.enterFront(pool.size() - pooled);
                    return;
                }
                loop.edges.push_front(w);
                ++loop.numEdges;
                if (vertexUse[w->vertex0] >= 2) {
                    return;  // back at a vertex of the loop
                }
                head = w;
            }
        };
        walkBack(f);

        for (;;) {
            // 4. Closed?
            const connect_edge* t = loop.edges.front();
            loop.closed = t->vertex0 == last->vertex1 ? 1 : 0;
            if (loop.edges.size() > 1 && (*std::next(loop.edges.begin()))->vertex1 == t->vertex0) {
                loop.edges.reverse();
            }
            if (loop.closed != 0) {
                break;
            }
            // 5. A pool vertex nearer to the open start than the open end is
            // bridged to and the walk goes on from it.
            const double gap = (positions[last->vertex1] - positions[t->vertex0]).SquaredLength();
            bool haveCandidate = false;
            std::uint32_t x = 0;
            double nearest = 0.0;
            auto consider = [&](std::uint32_t candidate) {
                if (candidate == t->vertex1 || vertexUse[candidate] != 0) {
                    return;
                }
                const double d = (positions[candidate] - positions[t->vertex0]).SquaredLength();
                if (!haveCandidate || d < nearest) {
                    haveCandidate = true;
                    nearest = d;
                    x = candidate;
                }
            };
            for (const connect_edge* g : pool) {
                if (vertexUse[g->vertex0] > 2) {
                    consider(g->vertex1);
                }
                consider(g->vertex0);
            }
            if (haveCandidate && gap > nearest) {
                connect_edge* bridge = newCapEdge(x, t->vertex0, capEdges_);
                loop.edges.push_front(bridge);
                countEnds(bridge);
                ++loop.numEdges;
                walkBack(bridge);
                continue;
            }
            // 6. Otherwise the two open ends are joined, when both are free.
            if (vertexUse[last->vertex1] < 2 && vertexUse[t->vertex0] < 2) {
                connect_edge* closing = newCapEdge(last->vertex1, t->vertex0, capEdges_);
                loop.edges.push_front(closing);
                countEnds(closing);
                ++loop.numEdges;
                loop.closed = 1;
            }
            break;
        }
    }

    bridgeHoles(loops, n);
}

// --- first caps given up early (ClipperBuildCaps.cpp) ---------------------

void Clipper::capLoop(CapLoop& loop, const Mgc::MgcVector3& n, bool concave)
{
    if (concave) {
        capConcaveLoop(loop, capLoopNormal(loop, n));
    } else {
        capLoopIndices(loop);
    }
}

void Clipper::capLostLoopsAgain(const Mgc::MgcVector3& n)
{
    if (!firstCapLost_ || capLoops_ == nullptr) {
        return;
    }
    firstCapLost_ = false;
    dropFacesFrom(facesBeforeLostLoop_);
    lostLoop_->edges.assign(lostLoopEdges_.begin(), lostLoopEdges_.end());
    lostLoop_->numEdges = lostLoopEdgeCount_;
    const CapWatch watch = capWatch_;
    capWatch_ = CapWatch::Off;
    std::size_t place = lostLoopPlace_;
    for (auto it = lostLoop_; it != capLoops_->end(); ++it, ++place) {
        capLoop(*it, n, capLoopConcave_[place] != 0);
    }
    capWatch_ = watch;
}

void Clipper::dropFacesFrom(std::uint32_t first)
{
    for (std::uint32_t f = first; f < numFaces; ++f) {
        faces[f].release();
        faces[f] = DFmeshFace();
    }
    numFaces = first;
}

Clipper::CapCornerNote& Clipper::capNote(std::uint32_t v)
{
    CapCornerNote& note = capNotes_[v];
    if (note.stamp != capNoteStamp_) {
        note = CapCornerNote{};
        note.stamp = capNoteStamp_;
    }
    return note;
}

void Clipper::noteCapLoopEnds(const CapLoopList& loops)
{
    if (capNotes_.size() < numVertices) {
        capNotes_.resize(numVertices);
    }
    if (++capNoteStamp_ == 0) {
        // The stamps went round: every note is forgotten.
        for (CapCornerNote& note : capNotes_) {
            note.stamp = 0;
        }
        capNoteStamp_ = 1;
    }
    for (const CapLoop& loop : loops) {
        for (const connect_edge* e : loop.edges) {
            if (e->vertex0 < capNotes_.size()) {
                CapCornerNote& from = capNote(e->vertex0);
                from.outs = static_cast<std::uint8_t>(from.outs < 2 ? from.outs + 1 : 2);
            }
            if (e->vertex1 < capNotes_.size()) {
                CapCornerNote& to = capNote(e->vertex1);
                to.ins = static_cast<std::uint8_t>(to.ins < 2 ? to.ins + 1 : 2);
            }
        }
    }
}

void Clipper::noteDiagonalEnd(std::uint32_t v)
{
    if (v < capNotes_.size()) {
        capNote(v).diagonal = 1;
    }
}

bool Clipper::capDropLosesCorner(const std::uint32_t* corners) const
{
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = corners[k];
        if (v == corners[(k + 1) % 3] || v == corners[(k + 2) % 3] || v >= capNotes_.size()) {
            continue;
        }
        const CapCornerNote& note = capNotes_[v];
        if (note.stamp == capNoteStamp_ && note.ins == 1 && note.outs == 1 && note.open != 0 && note.diagonal == 0) {
            return true;
        }
    }
    return false;
}
