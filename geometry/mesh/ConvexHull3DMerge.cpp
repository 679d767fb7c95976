#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/mesh/ConvexHull3DBuilder.h"

// The merge step of the hull build: neighbouring faces whose normals agree
// within kParallelCosine are joined into one convex polygon, as long as it
// stays flat, until no two such faces are left (see ConvexHull3D.cpp for the
// rest of the build).

namespace convex_hull {

// Inlined where the merge looks for an edge's faces, and decided without a
// branch per corner: whether a face through one end holds the other is as
// good as a coin toss to the processor, and its wrong guesses cost more than
// the comparisons.
[[gnu::always_inline]] inline int HullBuilder::pairPosition(const HullFace& f, uint32_t a, uint32_t b)
{
    if (f.idx.size() < 3)
        return -1;
    const uint32_t* c = f.idx.begin();
    const bool a0 = c[0] == a, a1 = c[1] == a, a2 = c[2] == a;
    const bool b0 = c[0] == b, b1 = c[1] == b, b2 = c[2] == b;
    const bool holds01 = (a0 & b1) | (b0 & a1);
    const bool holds12 = (a1 & b2) | (b1 & a2);
    const bool holds02 = (a0 & b2) | (b0 & a2);
    int position = holds02 ? 2 : -1;
    position = holds12 ? 1 : position;
    return holds01 ? 0 : position;
}

namespace {

// The live faces through each vertex, by any corner: filed vertex by vertex
// when the merge step starts, with the faces a merge gives a new corner
// chained on after (a face that loses a corner stays filed under it).
class FacesByVertex {
public:
    // `forEachFace(file)` calls file(face, corners) for every face to file.
    template <class ForEachFace>
    FacesByVertex(uint32_t vertices, ForEachFace&& forEachFace) : start_(static_cast<size_t>(vertices) + 1, 0)
    {
        // Counted, then placed.
        forEachFace([&](uint32_t, const FaceCorners& corners) {
            for (uint32_t v : corners)
                ++start_[v + 1];
        });
        for (uint32_t v = 0; v < vertices; ++v)
            start_[v + 1] += start_[v];
        through_.resize(start_[vertices]);
        std::vector<uint32_t> next(start_.begin(), start_.end() - 1);
        forEachFace([&](uint32_t face, const FaceCorners& corners) {
            for (uint32_t v : corners)
                through_[next[v]++] = face;
        });
    }

    // Calls visit(face) for every face filed under v.
    template <class Visit>
    void forEach(uint32_t v, Visit&& visit) const
    {
        for (uint32_t i = start_[v]; i < start_[v + 1]; ++i)
            visit(through_[i]);
        if (v < more_.size())
            for (uint32_t at = more_[v]; at != kEnd; at = links_[at].next)
                visit(links_[at].face);
    }
    // Files `face` under v as well.
    void add(uint32_t v, uint32_t face)
    {
        if (v >= more_.size())
            more_.resize(static_cast<size_t>(v) + 1, kEnd);
        links_.push_back({face, more_[v]});
        more_[v] = static_cast<uint32_t>(links_.size() - 1);
    }

private:
    static constexpr uint32_t kEnd = 0xffffffffu;
    struct Link {
        uint32_t face;
        uint32_t next;
    };
    std::vector<uint32_t> start_;    // by vertex: where its faces begin in through_ (and the end)
    std::vector<uint32_t> through_;  // the filed faces, vertex by vertex
    std::vector<uint32_t> more_;     // by vertex: the first of the faces chained on after
    std::vector<Link> links_;
};

}  // namespace

void HullBuilder::mergeFaces()
{
    // The faces by corner, made when first needed: from the faces as they
    // are when the merge starts.
    std::unique_ptr<FacesByVertex> madeByVertex;
    auto byVertexNow = [&]() -> FacesByVertex& {
        if (!madeByVertex)
            madeByVertex = std::make_unique<FacesByVertex>(numVertices_, [&](auto&& file) {
                for (uint32_t s : liveFaces_)
                    if (live(s))
                        file(s, faces_[s].idx);
            });
        return *madeByVertex;
    };
    // Before any merge every live face is a triangle whose sides name
    // their edge records, and no record shares its end pair with another:
    // the faces holding an edge's pair are those with the edge as a side,
    // and side j is pair place j (corners 0-1, 1-2, 2-0). So each edge's
    // two newest faces, with the pair's place in each, are read from one
    // pass over the faces instead of searched for. A merge changes only the
    // two faces it joins, and every corner they had is marked merged
    // (mergedAt): an edge whose first end is not marked lies on no changed
    // face (a face holding the edge has that end as a corner), and reads
    // its faces from the table still; the others are searched for.
    std::vector<int64_t> newestFace, nextFace;
    std::vector<int8_t> newestPlace, nextPlace;
    bool bySides = true;
    for (uint32_t s : liveFaces_)
        if (live(s) && (faces_[s].idx.size() != 3 || s >= sideEdges_.size()))
            bySides = false;
    if (bySides) {
        newestFace.assign(edges_.size(), -1);
        nextFace.assign(edges_.size(), -1);
        newestPlace.assign(edges_.size(), -1);
        nextPlace.assign(edges_.size(), -1);
        // Stamps ascending: the last face filed under an edge is its newest.
        for (uint32_t s : liveFaces_) {
            if (!live(s))
                continue;
            for (int j = 0; j < 3 && bySides; ++j) {
                const uint32_t e = sideEdges_[s][j];
                if (e >= edges_.size() || newestFace[e] == s) {
                    bySides = false;
                    break;
                }
                nextFace[e] = newestFace[e];
                nextPlace[e] = newestPlace[e];
                newestFace[e] = s;
                newestPlace[e] = static_cast<int8_t>(j);
            }
        }
    }
    // The two faces the merge joins across the pair (a, b): of the live
    // faces whose first three corners hold the pair (all of them are filed
    // under a), the first in list order (the highest stamp) and the next
    // one, with the pair's place in each. -1 when there is none.
    auto facesWithPair = [&](uint32_t a, uint32_t b, int& position, int64_t& next, int& nextPosition) {
        int64_t first = -1;
        position = -1;
        next = -1;
        byVertexNow().forEach(a, [&](uint32_t s) {
            if (!live(s))
                return;
            const int64_t stamp = s;
            if (stamp == first || stamp <= next)
                return;
            const int h = pairPosition(faces_[s], a, b);
            if (h < 0)
                return;
            if (stamp > first) {
                next = first;
                nextPosition = position;
                first = stamp;
                position = h;
            } else {
                next = stamp;
                nextPosition = h;
            }
        });
        return first;
    };
    std::vector<uint32_t> cornerMarks(numVertices_, 0);
    uint32_t cornerPass = 0;
    std::vector<uint32_t> W, refill;
    // An edge looked at in one pass comes out the same in the next unless a
    // merge since then changed a face through one of its ends: what it
    // reads (the live faces through its ends and their corners) changes
    // only with the faces merged. So each vertex keeps the time of the last
    // merge of a face through it, a time being a pass and a place in it,
    // and the passes after the first look only at the edges with an end
    // merged since they were last looked at (the others would be passed
    // over again, in the same order).
    std::vector<uint64_t> mergedAt;  // by vertex; made at the first merge
    const uint64_t placesPerPass = static_cast<uint64_t>(edges_.size()) + 1;
    auto timeOf = [&](uint64_t inPass, size_t e) { return inPass * placesPerPass + (placesPerPass - 1 - e); };
    auto lastMerged = [&](uint32_t v) { return v < mergedAt.size() ? mergedAt[v] : 0; };
    // Merges the faces across edge e when they may be, at the given pass.
    auto mergeAcross = [&] [[gnu::always_inline]] (size_t e, uint64_t pass) {
        const uint32_t a = edges_[e].vertex0, b = edges_[e].vertex1;
        int h = -1, hb = -1;
        int64_t B = -1;
        int64_t A = -1;
        if (bySides && lastMerged(a) == 0) {
            A = newestFace[e];
            h = newestPlace[e];
            B = nextFace[e];
            hb = nextPlace[e];
        } else {
            A = facesWithPair(a, b, h, B, hb);
        }
        if (A < 0 || B < 0)
            return false;
        HullFace& fa = faces_[A];
        HullFace& fb = faces_[B];
        const MgcVector3& normalA = planes_[A].normal;
        if (!(normalA.Dot(planes_[B].normal) > zyk::kParallelCosine))
            return false;

        const int nA = static_cast<int>(fa.idx.size()), nB = static_cast<int>(fb.idx.size());
        W.clear();
        for (int t = 2; t <= nA - 1; ++t)
            W.push_back(fa.idx[(h + t) % nA]);
        W.push_back(fa.idx[h]);
        if (fa.idx[h] == fb.idx[hb]) {
            for (int t = 1; t <= nB - 2; ++t)
                W.push_back(fb.idx[((hb - t) % nB + nB) % nB]);
            W.push_back(fb.idx[(hb + 1) % nB]);
        } else {
            for (int t = 2; t <= nB - 1; ++t)
                W.push_back(fb.idx[(hb + t) % nB]);
            W.push_back(fb.idx[hb]);
        }
        // Refill A with W[1], ..., W[last], W[0]. A corner whose two
        // neighbours are the same vertex (the polygon runs to it and
        // straight back) is left out. Other corners stay even where the
        // outline runs straight or an edge is short: the faces across
        // that edge still use the corner, and dropping it here would open
        // the surface there.
        const size_t nw = W.size();
        refill.clear();
        for (size_t t = 1; t <= nw; ++t) {
            const size_t j = t % nw;
            const size_t prev = (j + nw - 1) % nw, next = (j + 1) % nw;
            if (nw < 3 || W[prev] != W[next])
                refill.push_back(W[j]);
        }
        // Merge only polygons that stay flat: every corner within
        // kPlanarMergeTolerance of the plane through the new first corner
        // with A's normal (the plane the face is written with). Two faces
        // whose normals agree to 0.99999 but which meet at a slight fold
        // would otherwise leave corners in front of the merged face.
        bool flat = refill.size() >= 3;
        for (size_t t = 0; flat && t < refill.size(); ++t)
            flat = std::fabs((V_[refill[t]] - V_[refill[0]]).Dot(normalA)) <= planarTol_;
        if (!flat && refill.size() >= 3)
            return false;
        if (mergedAt.empty())
            mergedAt.assign(numVertices_, 0);
        const uint64_t now = timeOf(pass, e);
        for (const FaceCorners* corners : {&fa.idx, &fb.idx})
            for (uint32_t v : *corners) {
                if (v >= mergedAt.size())
                    mergedAt.resize(static_cast<size_t>(v) + 1, 0);
                mergedAt[v] = now;
            }
        // The faces by corner, from the faces before their first change.
        FacesByVertex& byVertex = byVertexNow();
        // A is filed under the corners it takes over from B.
        ++cornerPass;
        for (uint32_t v : fa.idx)
            cornerMarks[v] = cornerPass;
        fa.idx = refill;
        edges_[e].alive = false;
        killFace(static_cast<uint32_t>(B));
        if (fa.idx.size() < 3) {
            killFace(static_cast<uint32_t>(A));
        } else {
            for (uint32_t v : fa.idx)
                if (cornerMarks[v] != cornerPass)
                    byVertex.add(v, static_cast<uint32_t>(A));
        }
        return true;
    };
    bool merged = false;
    for (size_t e = edges_.size(); e-- > 0;)
        if (edges_[e].alive && mergeAcross(e, 1))
            merged = true;
    for (uint64_t pass = 2; merged; ++pass) {
        merged = false;
        for (size_t e = edges_.size(); e-- > 0;) {
            if (!edges_[e].alive)
                continue;
            const uint64_t lookedAt = timeOf(pass - 1, e);
            if (lastMerged(edges_[e].vertex0) < lookedAt && lastMerged(edges_[e].vertex1) < lookedAt)
                continue;
            if (mergeAcross(e, pass))
                merged = true;
        }
    }
}

}  // namespace convex_hull
