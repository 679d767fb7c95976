#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "geometry/math/Constants.h"
#include "geometry/mesh/ConvexHull3DBuilder.h"

// The step that adds one point to the hull being built: the faces it sees
// (walked across neighbours from a face it lies in front of, or searched
// for), the horizon around them, and the new faces coning the horizon to
// the point, linked to their neighbours (see ConvexHull3D.cpp for the rest
// of the build).

namespace convex_hull {

namespace {

// v, or -v unless `keep`: the sign bits flipped by a mask rather than on a
// branch (negation is exact either way).
inline MgcVector3 negatedUnless(bool keep, MgcVector3 v)
{
    const uint64_t sign = static_cast<uint64_t>(!keep) << 63;
    v.x = std::bit_cast<double>(std::bit_cast<uint64_t>(v.x) ^ sign);
    v.y = std::bit_cast<double>(std::bit_cast<uint64_t>(v.y) ^ sign);
    v.z = std::bit_cast<double>(std::bit_cast<uint64_t>(v.z) ^ sign);
    return v;
}

// Visible sets of up to this many triangles are joined up by comparing
// their sides directly (a point added to a hull of points spread over a
// sphere sees three or four).
constexpr size_t kFewVisible = 16;

// What a side of a large visible set is filed under once its edge has been
// taken down (no visible triangle has that index).
constexpr uint32_t kRemovedSide = PairIndex::kNone - 1;

}  // namespace

void HullBuilder::keepConnected(const MgcVector3& p, std::vector<uint32_t>& visible)
{
    if (visible.size() < 2)
        return;
    // The face p lies farthest in front of is surely seen; the region grows
    // from it across shared edges.
    size_t seed = 0;
    double farthest = -zyk::kFloatMax;
    for (size_t i = 0; i < visible.size(); ++i) {
        const uint32_t s = visible[i];
        const double height = heightAbove(p, s);
        if (height > farthest) {
            farthest = height;
            seed = i;
        }
    }
    std::vector<char>& reached = ws_->reached;
    reached.assign(visible.size(), 0);
    std::vector<uint32_t>& stack = ws_->stack;
    stack.assign(1, static_cast<uint32_t>(seed));
    reached[seed] = 1;
    size_t count = 1;
    bool triangles = true;
    for (size_t i = 0; i < visible.size() && triangles; ++i)
        triangles = faces_[visible[i]].idx.size() == 3;
    if (triangles && visible.size() <= kFewVisible) {
        // A few triangles: their sides compared directly, without the index.
        uint64_t sides[kFewVisible][3];
        for (size_t i = 0; i < visible.size(); ++i) {
            const auto& q = faces_[visible[i]].idx;
            for (int a = 0; a < 3; ++a)
                sides[i][a] = sideKey(q, a);
        }
        while (!stack.empty()) {
            const uint32_t i = stack.back();
            stack.pop_back();
            for (size_t j = 0; j < visible.size(); ++j) {
                if (reached[j])
                    continue;
                bool joined = false;
                for (int a = 0; a < 3 && !joined; ++a)
                    joined = sides[i][a] == sides[j][0] || sides[i][a] == sides[j][1] || sides[i][a] == sides[j][2];
                if (joined) {
                    reached[j] = 1;
                    ++count;
                    stack.push_back(static_cast<uint32_t>(j));
                }
            }
        }
        keepReached(visible, reached, count);
        return;
    }
    PairIndex& byEdge = visibleSides_;
    byEdge.clear();
    for (size_t i = 0; i < visible.size(); ++i) {
        const auto& q = faces_[visible[i]].idx;
        for (size_t c = 0; c < q.size(); ++c)
            byEdge.add(sideKey(q, c), static_cast<uint32_t>(i));
    }
    while (!stack.empty()) {
        const uint32_t i = stack.back();
        stack.pop_back();
        const auto& q = faces_[visible[i]].idx;
        for (size_t c = 0; c < q.size(); ++c)
            byEdge.findIf(sideKey(q, c), [&](uint32_t j) {
                if (!reached[j]) {
                    reached[j] = 1;
                    ++count;
                    stack.push_back(j);
                }
                return false;
            });
    }
    keepReached(visible, reached, count);
}

void HullBuilder::keepReached(std::vector<uint32_t>& visible, const std::vector<char>& reached, size_t count)
{
    if (count == visible.size())
        return;
    size_t out = 0;
    for (size_t i = 0; i < visible.size(); ++i)
        if (reached[i])
            visible[out++] = visible[i];
    visible.resize(out);
}

bool HullBuilder::newFacesKeepConvex(uint32_t firstNew) const
{
    if (!linked_)
        return false;
    const uint32_t end = static_cast<uint32_t>(faces_.size());
    for (uint32_t f = firstNew; f < end; ++f)
        for (uint32_t across : neighbours_[f])
            for (uint32_t v : faces_[linkedFace(across)].idx)
                if (heightAbove(V_[v], f) > tol_)
                    return false;
    return true;
}

bool HullBuilder::seesPlaneClosely(const MgcVector3& v, const MgcVector3& normal)
{
    return unitDirection(v).Dot(normal) > -zyk::kTolerance;
}

uint32_t HullBuilder::nextPass(uint32_t& pass, std::vector<uint32_t>& marks)
{
    pass += 2;
    if (pass < 2) {  // the count wrapped: old marks would look current
        std::fill(marks.begin(), marks.end(), 0);
        pass = 2;
    }
    return pass;
}

void HullBuilder::growMarks(std::vector<uint32_t>& marks, size_t used)
{
    // To what is used, doubling: a table by input point or by reserved
    // record would write memory the thread then keeps for builds that
    // never use it.
    if (marks.size() < used)
        marks.resize(std::max(used, 2 * marks.size()), 0);
}

bool HullBuilder::walkVisible(const MgcVector3& p, std::vector<uint32_t>& visible)
{
    // The full search takes every face p sees and keeps those joined through
    // shared sides to the one p lies farthest in front of (the first of
    // equal heights in stamp order). Here the region R joined to the seed
    // face is walked instead. It is that set exactly when the farthest face
    // seen lies on R, which holds when no face off R is as high as R's
    // highest, h: a face with a height of h > tol + slack has p more than
    // the tolerance in front of it (the slack bounds the rounding of the
    // two forms by far), and the point choice knows every live face p lies
    // in front of (ws_->fronts). Off R they are checked one by one; when h
    // is not that high, the walk proves nothing and the full search runs.
    if (!linked_ || walkSeed_ < 0 || !visibleWalkEnabled)
        return false;
    const uint32_t seed = static_cast<uint32_t>(walkSeed_);
    double seedHeight;
    if (!live(seed) || !seesPlaneAt(p, planes_[seed], seedHeight))
        return false;
    // The highest of R's heights, as heightAbove rounds them.
    double highest = std::max(-zyk::kFloatMax, seedHeight);
    std::vector<uint32_t>& marks = ws_->walkMarks;
    growMarks(marks, faces_.size());
    // Two marks per walk: tested and not seen, and on R.
    const uint32_t unseen = nextPass(ws_->walkPass, marks), onRegion = unseen + 1;
    visible.assign(1, seed);
    marks[seed] = onRegion;
    for (size_t i = 0; i < visible.size(); ++i) {
        const FaceSides& across = neighbours_[visible[i]];
        for (uint32_t link : across) {
            if (link == kNoFace)
                return false;
            const uint32_t x = linkedFace(link);
            if (!live(x))
                return false;
            if (marks[x] == unseen || marks[x] == onRegion)
                continue;
            double height;
            if (seesPlaneAt(p, planes_[x], height)) {
                marks[x] = onRegion;
                visible.push_back(x);
                highest = std::max(highest, height);
            } else {
                marks[x] = unseen;
            }
        }
    }
    // The slack's absolute part is 1 for a set whose points reach 1 or
    // more from the origin, their reach for a smaller set (an absolute 1
    // failed every walk of a set a few 1e-12 across, each point then
    // searching all faces), never below 1e-300: the rounding beyond the
    // relative part comes from results among the subnormal numbers, below
    // 1e-321 in all.
    const double slack = 1e-12 * (p.Length() + pointNormBound_ + std::min(1.0, pointNormBound_) + 1e-300);
    if (!(highest > tol_ + slack))
        return false;
    for (uint32_t s : ws_->fronts) {
        if (!live(s) || marks[s] == onRegion)
            continue;
        const double height = heightAbove(p, s);
        if (!(height < highest))
            return false;
    }
    std::sort(visible.begin(), visible.end());
    visibleMark_ = onRegion;
    return true;
}

void HullBuilder::linkAcross(uint32_t made, uint32_t gone, uint32_t j)
{
    // The side across is read from the link: links are mutual and join
    // sides of the same end pair, so the face across need not be searched
    // for the side (its corners are not read at all).
    const uint32_t link = neighbours_[gone][j];
    const uint32_t x = linkedFace(link), i = linkedSide(link);
    if (link == kNoFace || made >= kMostLinkedFaces || !live(x) || x == made ||
        neighbours_[x][i] != sideLink(gone, j)) {
        linked_ = false;
        return;
    }
    neighbours_[x][i] = sideLink(made, 0);
    neighbours_[made][0] = link;
}

void HullBuilder::linkNewFaces(uint32_t firstNew)
{
    // New face (a, b, k) has side 1 (b, k) and side 2 (k, a): the new faces
    // meet across the sides to k, and the two that hold a horizon corner v
    // meet across (v, k). (The visible faces' corners run either way round,
    // so a corner may start or end both horizon sides through it.) Around
    // a horizon of one loop every corner is on exactly two new faces.
    const uint32_t end = static_cast<uint32_t>(faces_.size());
    if (end >= kMostLinkedFaces) {  // beyond what a link holds
        linked_ = false;
        return;
    }
    std::vector<uint32_t>& slot = ws_->vertexFaces;  // (face << 2) | side of the first side to v
    std::vector<uint32_t>& marks = ws_->vertexMarks;
    // Each is grown on its own: should the second fail to grow, the first
    // being larger changes nothing.
    growMarks(marks, numVertices_);
    growMarks(slot, numVertices_);
    // Two marks per addition: one side to v seen, both seen.
    const uint32_t one = nextPass(ws_->vertexPass, marks), both = one + 1;
    for (uint32_t f = firstNew; f < end; ++f) {
        for (uint32_t side = 1; side <= 2; ++side) {
            const uint32_t v = faces_[f].idx[side == 1 ? 1 : 0];
            if (marks[v] == both) {
                linked_ = false;
                return;
            }
            if (marks[v] != one) {
                marks[v] = one;
                slot[v] = sideLink(f, side);
                continue;
            }
            marks[v] = both;
            neighbours_[f][side] = slot[v];
            neighbours_[linkedFace(slot[v])][linkedSide(slot[v])] = sideLink(f, side);
        }
    }
    for (uint32_t f = firstNew; f < end; ++f)
        if (marks[faces_[f].idx[0]] != both || marks[faces_[f].idx[1]] != both) {
            linked_ = false;
            return;
        }
}

void HullBuilder::findVisible(const MgcVector3& p, std::vector<uint32_t>& found)
{
    found.clear();
    if (grid_ != nullptr && !gridActive_) {
        // The first full search of the build: the grid takes every live
        // face and follows them from here on.
        grid_->reserve(faces_.capacity());
        for (uint32_t s = 0; s < faces_.size(); ++s)
            if (live(s))
                fileFace(s);
        gridActive_ = true;
    }
    if (gridActive_) {
        // The grid hands over every face p may see, in no useful order.
        // The grid holds the live faces only.
        grid_->collectVisible(p, p.Length(), [&](uint32_t s, const FacePlane& f) {
            if (seesPlane(p, f))
                found.push_back(s);
        });
        std::sort(found.begin(), found.end());
    } else {
        // No grid (a point added outside the point choice): every live face.
        for (uint32_t s = 0; s < faces_.size(); ++s)
            if (live(s) && seesFace(p, s))
                found.push_back(s);
    }
    if (found.empty())
        return;
    std::vector<uint32_t>& visible = found;
    // Faces nearly parallel to a visible one and sharing a corner with it
    // are not added to the set as well: p lies behind their plane (else they
    // would be visible), and coning them to p folds the surface inwards. On
    // dense point sets those folds left points up to 1e-4 outside the hull
    // and edges with one or four faces.
    keepConnected(p, visible);
}

bool HullBuilder::addPoint(const MgcVector3& p, const MgcVector3& interior)
{
    const uint32_t k = numVertices_;
    V_[k] = p;
    ++numVertices_;
    if (numLiveFaces_ == 0)
        return false;

    // Visible faces, in reverse list order (ascending stamp): the list they
    // were gathered into in list order is a stack.
    std::vector<uint32_t>& found = ws_->visible;
    found.clear();
    // Whether a visible face lies in front of p: coning it tilts the new
    // faces hinged on its sides towards p, steeply where those are short.
    // Every face the walk sees is visible; the full search may see some
    // apart from the visible region.
    seenFromBehind_ = false;
    bool conedFromBehind = false;
    const bool walked = walkVisible(p, found);
    if (walked) {
        conedFromBehind = seenFromBehind_;
    } else {
        seenFromBehind_ = false;
        findVisible(p, found);
        if (seenFromBehind_)
            for (uint32_t s : found)
                conedFromBehind = conedFromBehind || heightAbove(p, s) < 0.0;
    }
    if (found.empty())
        return false;
    std::vector<uint32_t>& visible = found;
    for (uint32_t s : visible)
        killFace(s);

    // Horizon: edges of exactly one visible triangle get a new face to p.
    std::vector<uint64_t>& removedEdges = ws_->removedEdges;
    removedEdges.clear();
    std::vector<std::pair<uint32_t, uint32_t>>& newEdges = ws_->newEdges;  // creation order
    newEdges.clear();
    // Every new edge runs from p (vertex k) to a horizon corner, so a corner
    // marked with this addition's pass already has its edge to p: marked
    // once when one new face holds it, twice when two do.
    std::vector<uint32_t>& joined = ws_->vertexMarks;
    growMarks(joined, numVertices_);
    const uint32_t once = nextPass(ws_->vertexPass, joined), twice = once + 1;
    // The place in newEdges of each joined corner's edge to p.
    std::vector<uint32_t>& edgeTo = ws_->vertexEdges;
    growMarks(edgeTo, numVertices_);
    // The side link of the first new face to hold each corner.
    std::vector<uint32_t>& firstSideTo = ws_->vertexFaces;
    growMarks(firstSideTo, numVertices_);
    MgcVector3 w = unitNormal(interior - p);
    // A new face is turned so that the interior point lies behind it: by
    // more than the margin under the standard rules, by the plain sign
    // under the strict ones (the interior point lies strictly inside).
    const double turnBelow = strict_ ? 0.0 : -zyk::kTolerance;
    // The least |cosine| between a new face's normal and the direction to
    // the interior point: within the margin, the turn was a close call.
    double closestTurn = std::numeric_limits<double>::infinity();
    const uint32_t firstNew = static_cast<uint32_t>(faces_.size());
    // The new face on the horizon side (a, b), with `hinge` the edge record
    // of that side: turned so that the interior point lies behind it (the
    // turn applied as a sign, so that its outcome, as good as a coin toss,
    // is not guessed), its sides (a, b), (b, k), (k, a) the horizon edge and
    // the edges to p by their places (stamped once pushed below).
    // Its corners a and b are marked (once, or twice when a face made
    // before holds them too); `linkSides` links the new faces to each other
    // as they come: the two that hold a horizon corner v meet across their
    // sides (v, k), side 2 (k, a) of one and side 1 (b, k) of the other
    // (or side 1 of both, or side 2: the visible faces' corners run either
    // way round). Around a horizon of one loop every corner is on exactly
    // two new faces; a third unlinks the surface (as does a corner on one
    // only, found once all are made).
    auto cone = [&] [[gnu::always_inline]] (uint32_t a, uint32_t b, uint32_t hinge, bool linkSides) {
        const MgcVector3 n = unitNormal((V_[b] - V_[a]).Cross(p - V_[b]));
        const double turn = w.Dot(n);
        closestTurn = std::min(closestTurn, std::fabs(turn));
        const uint32_t heldA = joined[a], heldB = joined[b];
        if (heldA != once && heldA != twice) {
            edgeTo[a] = static_cast<uint32_t>(newEdges.size());
            newEdges.emplace_back(a, k);
        }
        if (heldB != once && heldB != twice) {
            edgeTo[b] = static_cast<uint32_t>(newEdges.size());
            newEdges.emplace_back(k, b);
        }
        // Every horizon edge gets its face, thin or not: leaving out a
        // degenerate triangle (one with an edge shorter than sqrt(1e-5),
        // say to a close neighbour of the new point) would leave a hole
        // in the surface, with two edges of a single face each.
        const uint32_t made =
            pushFace(a, b, k, negatedUnless(turn < turnBelow, n), {hinge, edgeTo[b], edgeTo[a]});
        auto meet = [&](uint32_t v, uint32_t held, uint32_t side) {
            if (held != once && held != twice) {
                joined[v] = once;
                if (linkSides)
                    firstSideTo[v] = sideLink(made, side);
                return;
            }
            if (held == twice || !linkSides) {
                linked_ = linked_ && !linkSides;
                return;
            }
            joined[v] = twice;
            const uint32_t other = firstSideTo[v];
            neighbours_[made][side] = other;
            neighbours_[linkedFace(other)][linkedSide(other)] = sideLink(made, side);
        };
        linkSides = linkSides && linked_ && made < kMostLinkedFaces;
        meet(b, heldB, 1);
        meet(a, heldA, 2);
        return made;
    };
    // The visible faces by a mark of their own, when the surface is linked:
    // the walk's, or marked here after the full search (whose faces are
    // live, and so have live faces across every side while linked).
    std::vector<uint32_t>& marks = ws_->walkMarks;
    bool byLinks = linked_ && walked;
    if (linked_ && !walked) {
        growMarks(marks, faces_.size());
        visibleMark_ = nextPass(ws_->walkPass, marks);
        byLinks = true;
        for (uint32_t s : visible) {
            marks[s] = visibleMark_;
            for (uint32_t link : neighbours_[s])
                byLinks = byLinks && link != kNoFace;
        }
    }
    if (byLinks) {
        // A side is inside the visible set when the face across it is
        // visible: its edge is taken down from the first of the two faces
        // (in ascending stamp order), and passed over from the second. The
        // face across a side is the one other live face with that side, so
        // this is the test by side keys below without the keys.
        for (const uint32_t gone : visible) {
            // Copies: the records may move as new faces are pushed.
            const uint32_t* corners = faces_[gone].idx.begin();
            const uint32_t t[3] = {corners[0], corners[1], corners[2]};
            const FaceSides across = neighbours_[gone];
            const FaceSides hinges = sideEdges_[gone];
            for (uint32_t j = 0; j < 3; ++j) {
                const uint32_t x = linkedFace(across[j]);
                if (marks[x] == visibleMark_) {
                    const uint32_t e = hinges[j];
                    if (x > gone && e != kNoFace && edges_[e].alive)
                        edges_[e].alive = false;
                    continue;
                }
                const uint32_t made = cone(t[j], t[j == 2 ? 0 : j + 1], hinges[j], true);
                if (linked_)
                    linkAcross(made, gone, j);
            }
        }
        if (linked_ && faces_.size() >= kMostLinkedFaces)
            linked_ = false;
        for (size_t i = 0; i < newEdges.size() && linked_; ++i) {
            const uint32_t v = newEdges[i].first == k ? newEdges[i].second : newEdges[i].first;
            linked_ = joined[v] == twice;
        }
    } else {
        // A side is inside the visible set when a later visible triangle
        // has it too. A few triangles are compared directly; a larger set
        // (a point over a flat or nearly flat region sees many) files each
        // side under the last triangle holding it, and a side whose edge is
        // taken down is filed again as removed.
        const bool indexed = visible.size() > kFewVisible;
        PairIndex& lastWithSide = visibleSides_;
        // A few triangles' side keys, made once for all the comparisons.
        uint64_t fewSides[kFewVisible][3];
        if (indexed) {
            lastWithSide.clear();
            for (size_t m = 0; m < visible.size(); ++m) {
                const auto& q = faces_[visible[m]].idx;
                for (int c = 0; c < 3; ++c)
                    lastWithSide.add(sideKey(q, c), static_cast<uint32_t>(m));
            }
        } else {
            for (size_t m = 0; m < visible.size(); ++m) {
                const auto& q = faces_[visible[m]].idx;
                for (int c = 0; c < 3; ++c)
                    fewSides[m][c] = sideKey(q, c);
            }
        }
        for (size_t m = 0; m < visible.size(); ++m) {
            const HullFace& tri = faces_[visible[m]];
            const uint32_t t[3] = {tri.idx[0], tri.idx[1], tri.idx[2]};
            const uint32_t sides[3][2] = {{t[0], t[1]}, {t[1], t[2]}, {t[2], t[0]}};
            for (int j = 0; j < 3; ++j) {
                const uint32_t a = sides[j][0], b = sides[j][1];
                const uint64_t key = indexed ? pairKey(a, b) : fewSides[m][j];
                bool interiorEdge = false;
                if (indexed) {
                    const uint32_t last = lastWithSide.newest(key);
                    if (last == kRemovedSide)
                        continue;
                    interiorEdge = last > m;
                } else {
                    if (std::find(removedEdges.begin(), removedEdges.end(), key) != removedEdges.end())
                        continue;
                    for (size_t o = m + 1; o < visible.size() && !interiorEdge; ++o)
                        interiorEdge = fewSides[o][0] == key || fewSides[o][1] == key || fewSides[o][2] == key;
                }
                if (interiorEdge) {
                    const uint32_t e = sideEdges_[visible[m]][j];
                    if (e != kNoFace && edges_[e].alive) {
                        edges_[e].alive = false;
                        if (indexed)
                            lastWithSide.add(key, kRemovedSide);
                        else
                            removedEdges.push_back(key);
                    }
                    continue;
                }
                const uint32_t made = cone(a, b, sideEdges_[visible[m]][j], false);
                if (linked_)
                    linkAcross(made, visible[m], j);
            }
        }
        if (linked_)
            linkNewFaces(firstNew);
    }
    if (!(closestTurn > zyk::kTolerance) || (conedFromBehind && !newFacesKeepConvex(firstNew)))
        closeCall_ = true;
    // The new-edge list is a stack; its records go onto the edge list from
    // its first (the last made) to its last, so the first made ends in front.
    const uint32_t firstEdge = static_cast<uint32_t>(edges_.size());
    const uint32_t lastPlace = static_cast<uint32_t>(newEdges.size()) - 1;
    for (size_t i = newEdges.size(); i-- > 0;)
        pushEdge(newEdges[i].first, newEdges[i].second);
    for (uint32_t f = firstNew; f < faces_.size(); ++f) {
        sideEdges_[f][1] = firstEdge + (lastPlace - sideEdges_[f][1]);
        sideEdges_[f][2] = firstEdge + (lastPlace - sideEdges_[f][2]);
    }
    compactLiveFaces();
    return true;
}

}  // namespace convex_hull
