// Re-forming the faces that cross the cutting plane: the open chains of a
// face's surviving edges are closed by chords along the plane, and the face's
// corner list is rebuilt from the chain. A non-convex face that the plane cuts
// into several parts becomes several faces.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "geometry/cutting/Clipper.h"
#include "geometry/cutting/CyclicIndex.h"
#include "geometry/math/Constants.h"
#include "geometry/mesh/MeshRecordCopy.h"

namespace {

bool isEnd(const connect_edge& e, std::uint32_t vertex)
{
    return e.vertex0 == vertex || e.vertex1 == vertex;
}

bool shareVertex(const connect_edge& a, const connect_edge& b)
{
    return isEnd(b, a.vertex0) || isEnd(b, a.vertex1);
}

bool samePair(const connect_edge& a, const connect_edge& b)
{
    return (a.vertex0 == b.vertex0 && a.vertex1 == b.vertex1) || (a.vertex0 == b.vertex1 && a.vertex1 == b.vertex0);
}

// UV slot of an edge end as seen from `face`: 0 uvAt0[0], 1 uvAt0[1],
// 2 uvAt1[0], 3 uvAt1[1].
std::uint8_t uvSlot(const connect_edge& e, bool atVertex1, std::uint32_t face)
{
    const std::uint8_t side = e.face0 == face ? 0 : 1;
    return static_cast<std::uint8_t>((atVertex1 ? 2 : 0) + side);
}

std::uint32_t uvInSlot(const connect_edge& e, std::uint8_t slot)
{
    return slot < 2 ? e.uvAt0[slot] : e.uvAt1[slot - 2];
}

std::uint32_t extraUvInSlot(const connect_edge& e, unsigned set, std::uint8_t slot)
{
    return slot < 2 ? e.extraUvAt0[set][slot] : e.extraUvAt1[set][slot - 2];
}

// One corner of a polygon being rebuilt: its vertex and the edge slot that
// holds its UV indices.
struct Corner {
    std::uint32_t vertex;
    std::uint32_t edge;
    std::uint8_t slot;
};

// Empties a face to be rebuilt from `length` corners exactly as
// DFmeshFace::resize(length, uvSets) leaves it (zeroed arrays of `length`
// entries, counts cleared, capacities `length`, no further UV arrays for a
// single set), but in the arrays it already has when they hold that many
// entries: a face re-formed by every cut then goes to the heap only to grow.
// Faces with several UV sets, or holding further UV arrays (which may lie in
// the face's one allocation, and go only with the face), are resized.
void emptyForCorners(DFmeshFace& face, unsigned length, unsigned uvSets)
{
    const bool room = length > 0 && std::min(uvSets, kMaxUVSets) <= 1 && face.vertexIndices != nullptr &&
                      face.uvIndices != nullptr && face.edges != nullptr && face.indexCapacity >= length &&
                      face.edgeCapacity >= length && !holdsExtraUVArrays(face);
    if (!room) {
        face.resize(length, uvSets);
        return;
    }
    std::fill_n(face.vertexIndices, length, 0u);
    std::fill_n(face.uvIndices, length, 0u);
    std::fill_n(face.edges, length, 0u);
    face.flags = static_cast<std::uint16_t>(face.flags & ~kFaceFlagMultiUV);
    face.numUVSets = static_cast<std::uint8_t>(std::min(uvSets, kMaxUVSets));
    face.numVertices = 0;
    face.indexCapacity = length;
    face.numEdges = 0;
    face.edgeCapacity = length;
}

// An open end of a face's chain: its vertex, the chain edge it ends and at
// which of its ends.
struct OpenEnd {
    std::uint32_t vertex;
    std::uint32_t edge;
    bool atVertex1;
};

}  // namespace

bool Clipper::findChord(const std::vector<std::uint32_t>& chain, std::uint32_t face, const Mgc::MgcVector3& n,
                        ChordEnds& ends, std::size_t& openEnds)
{
    // Degree of every vertex in the face's chain; open ends have degree 1.
    for (const std::uint32_t i : chain) {
        vertexUse[edges[i].vertex0] = 0;
        vertexUse[edges[i].vertex1] = 0;
    }
    for (const std::uint32_t i : chain) {
        ++vertexUse[edges[i].vertex0];
        ++vertexUse[edges[i].vertex1];
    }
    // The open ends in chain order (each is the end of exactly one chain
    // edge). A chain without them has no chord to close.
    thread_local std::vector<OpenEnd> open;
    open.clear();
    for (const std::uint32_t i : chain) {
        const connect_edge& e = edges[i];
        if (vertexUse[e.vertex0] == 1) {
            open.push_back({e.vertex0, i, false});
        }
        if (vertexUse[e.vertex1] == 1) {
            open.push_back({e.vertex1, i, true});
        }
    }
    if (open.empty()) {
        return false;
    }

    // Face normal from the chain itself: the largest cross product of the
    // longest edge with another edge.
    auto edgeVector = [&](std::uint32_t i) { return vertices[edges[i].vertex1] - vertices[edges[i].vertex0]; };
    Mgc::MgcVector3 m;
    if (chain.size() == 2) {
        m = edgeVector(chain[0]).Cross(edgeVector(chain[1]));
    } else if (!chain.empty()) {
        Mgc::MgcVector3 longest = edgeVector(chain[0]);
        double longestSq = longest.SquaredLength();
        for (std::size_t i = 1; i < chain.size(); ++i) {
            const Mgc::MgcVector3 d = edgeVector(chain[i]);
            if (d.SquaredLength() > longestSq) {
                longest = d;
                longestSq = d.SquaredLength();
            }
        }
        double bestSq = 0.0;
        for (const std::uint32_t i : chain) {
            const Mgc::MgcVector3 c = longest.Cross(edgeVector(i));
            if (c.SquaredLength() > bestSq) {
                m = c;
                bestSq = c.SquaredLength();
            }
        }
    }
    m.Unitize(Mgc::MgcVector3::UNITIZE_TOLERANCE);
    if (m.SquaredLength() < kClipTolerance) {
        return false;
    }
    // Direction of the cut line within the face.
    const Mgc::MgcVector3 b = m.UnitCross(n);

    // The two open ends that come first along b; the first minimum wins
    // (an end at or beyond the largest float never does). Every open end is
    // a different vertex (each has degree 1), so the second is the first
    // minimum of the others: one pass finds both, an end that gives way to
    // a smaller one becoming the second.
    const OpenEnd* p = nullptr;
    const OpenEnd* q = nullptr;
    double best = zyk::kFloatMax;
    double second = zyk::kFloatMax;
    for (const OpenEnd& end : open) {
        const double along = b.Dot(vertices[end.vertex]);
        if (along < best) {
            q = p;
            second = best;
            p = &end;
            best = along;
        } else if (along < second) {
            q = &end;
            second = along;
        }
    }
    if (p == nullptr) {
        return false;
    }
    ends.p = p->vertex;
    ends.edgeP = p->edge;
    ends.slotP = uvSlot(edges[p->edge], p->atVertex1, face);
    openEnds = open.size();
    if (q == nullptr) {
        return false;
    }
    ends.q = q->vertex;
    ends.edgeQ = q->edge;
    ends.slotQ = uvSlot(edges[q->edge], q->atVertex1, face);
    return true;
}

void Clipper::splitAtPlane(const Mgc::MgcVector3& n, const Mgc::MgcVector3* worldFaceNormals)
{
    splitAtPlaneImpl(n, worldFaceNormals);
}

void Clipper::splitAtPlane(const Mgc::MgcVector3& n)
{
    // The working faces carry their source's world normal from the load.
    splitAtPlaneImpl(n, nullptr);
}

void Clipper::splitAtPlaneImpl(const Mgc::MgcVector3& n, const Mgc::MgcVector3* worldFaceNormals)
{
    forgetFacing(0);  // the faces are re-formed
    const bool hasUVs = numUVs > 0 && !uvs.empty();
    std::uint32_t made = 0;  // new faces of this whole stage

    // Per-face scratch, kept between cuts on this thread (each is emptied
    // before use).
    thread_local std::vector<std::uint32_t> chain;
    thread_local std::vector<Corner> corners;
    thread_local std::vector<ChordPoint> points;
    thread_local std::vector<std::uint32_t> chordEdges;

    // Only the faces reset listed as crossing are re-formed, in face order
    // (one that the removal of edges has killed since is passed over).
    for (const std::uint32_t v : crossingFaces_) {
        if (faces[v].alive == 0) {
            continue;
        }
        const Mgc::MgcVector3 sourceNormal =
            worldFaceNormals != nullptr && !fannedFaces_ ? worldFaceNormals[v] : faces[v].normal;

        // 1-2. The surviving edges in order, without an edge that its
        // successor repeats (a chain running back and forth).
        chain.clear();
        {
            const DFmeshFace& face = faces[v];
            for (std::uint32_t k = 0; k < face.numEdges; ++k) {
                if (edges[face.edges[k]].edgeAlive != 0) {
                    chain.push_back(face.edges[k]);
                }
            }
        }
        // (In place: entry i is moved only to kept <= i, after entries i
        // and i + 1 were read; the last entry is compared with the first as
        // it was.)
        const std::size_t count = chain.size();
        std::size_t kept = 0;
        if (count > 0) {
            const std::uint32_t first = chain[0];
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t edge = chain[i];
                const std::uint32_t next = i + 1 < count ? chain[i + 1] : first;
                if (!samePair(edges[edge], edges[next])) {
                    chain[kept++] = edge;
                }
            }
        }
        chain.resize(kept);

        // 3. Nothing survives: the face is gone.
        if (chain.empty()) {
            faces[v].alive = 0;
            continue;
        }

        // 4. Did the face lose a corner?
        bool hasRemoved = false;
        {
            const DFmeshFace& face = faces[v];
            for (std::uint32_t c = 0; c < face.numVertices; ++c) {
                if (vertexKept[face.vertexIndices[c]] == 0) {
                    hasRemoved = true;
                    break;
                }
            }
        }

        // 5. Close the chain's open ends pairwise along the cut line.
        // Further UV sets count only where the face flags them (the edge
        // stage read none of an unflagged face's): such a face is rebuilt
        // with its first set alone, not with further sets read from slots
        // nobody filled.
        const std::uint8_t faceUVSets = (faces[v].flags & kFaceFlagMultiUV) != 0
                                            ? faces[v].numUVSets
                                            : std::min<std::uint8_t>(faces[v].numUVSets, 1);
        unsigned chords = 0;
        bool throughCorners = false;
        ChordEnds ends;
        std::size_t openEnds = 0;
        for (bool found = findChord(chain, v, n, ends, openEnds); found;
             // A chord that joined the chain's last two open ends closed it:
             // no open end is left for another.
             found = openEnds > 2 && findChord(chain, v, n, ends, openEnds)) {
            // The chord's ends with their UVs, and the face's corners that
            // lie on the plane strictly between them: the kept part of the
            // face touches the plane there, and its neighbours use them, so
            // the chord runs through them in pieces.
            const ChordPoint from{ends.p, ends.edgeP, ends.slotP, kNoCorner};
            const ChordPoint to{ends.q, ends.edgeQ, ends.slotQ, kNoCorner};
            points.clear();
            if (chordsThroughCorners_) {
                points.push_back(from);
                collectCornersOnChord(faces[v], ends.p, ends.q, points);
                points.push_back(to);
            }
            const bool inPieces = points.size() > 2;
            throughCorners = throughCorners || inPieces;

            // Insert it where it continues the chain: after the first edge D
            // that it touches when its other end is on edge D + 1, or when
            // edges D and D + 1 are not joined.
            std::size_t position = chain.size();
            bool fromP = chain.empty() || isEnd(edges[chain.back()], ends.p);
            for (std::size_t d = 0; d + 1 < chain.size(); ++d) {
                const connect_edge& ed = edges[chain[d]];
                const bool touchesP = isEnd(ed, ends.p);
                if (!touchesP && !isEnd(ed, ends.q)) {
                    continue;
                }
                const std::uint32_t other = touchesP ? ends.q : ends.p;
                const connect_edge& next = edges[chain[d + 1]];
                if (isEnd(next, other) || !shareVertex(ed, next)) {
                    position = d + 1;
                    fromP = touchesP;
                    break;
                }
            }
            const auto at = chain.begin() + static_cast<std::ptrdiff_t>(position);
            if (!inPieces) {
                // A whole chord keeps p -> q: the walk below reads either way.
                chain.insert(at, appendChord(v, from, to, hasUVs));
            } else {
                // A chord in pieces runs from the end next to the edge it
                // follows.
                if (!fromP) {
                    std::reverse(points.begin(), points.end());
                }
                chordEdges.clear();
                for (std::size_t k = 0; k + 1 < points.size(); ++k) {
                    chordEdges.push_back(appendChord(v, points[k], points[k + 1], hasUVs));
                }
                chain.insert(at, chordEdges.begin(), chordEdges.end());
            }
            ++chords;
        }

        // 6. A closed chain of a face that lost nothing stays as it was.
        if (chords == 0 && !hasRemoved) {
            continue;
        }
        // The walk below must start a polygon at the start of the list: the
        // list starts after its first gap. Two chords or more leave gaps;
        // so does a face whose kept part the plane splits at one of its
        // corners (a crossing edge split at a vertex already on the plane),
        // even with one chord or none.
        const std::size_t length = chain.size();
        for (std::size_t i = 0; i < length; ++i) {
            if (!shareVertex(edges[chain[i]], edges[chain[i == 0 ? length - 1 : i - 1]])) {
                std::rotate(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(i), chain.end());
                break;
            }
        }

        // 7. Rebuild: walk the chain, one corner per joint; a gap closes a
        // polygon, which becomes a new face.
        emptyForCorners(faces[v], static_cast<unsigned>(length), faceUVSets);
        const std::uint16_t flags = faces[v].flags;
        const std::uint16_t pieceId = faces[v].pieceId;
        const std::uint8_t shadingIndex = faces[v].shadingIndex;
        const std::uint8_t uvSets = faces[v].numUVSets;
        const bool writeExtras = hasUVs && (faces[v].flags & kFaceFlagMultiUV) != 0 && uvSets > 1;

        // Every joint gives a polygon at most one corner: `length` entries
        // hold them all, the first cornerCount in use.
        if (corners.size() < length) {
            corners.resize(length);
        }
        std::size_t cornerCount = 0;
        auto writeCorners = [&](DFmeshFace& target) {
            for (std::size_t c = 0; c < cornerCount; ++c) {
                const connect_edge& e = edges[corners[c].edge];
                target.vertexIndices[c] = corners[c].vertex;
                target.uvIndices[c] = hasUVs ? uvInSlot(e, corners[c].slot) : 0;
                if (writeExtras) {
                    for (unsigned s = 0; s + 1 < std::min<unsigned>(uvSets, kMaxUVSets); ++s) {
                        if (target.extraUVIndices[s] != nullptr) {
                            target.extraUVIndices[s][c] = extraUvInSlot(e, s, corners[c].slot);
                        }
                    }
                }
            }
            target.numVertices = static_cast<std::uint32_t>(cornerCount);
        };

        std::uint32_t madeFromThis = 0;
        for (std::size_t m = 0; m < length; ++m) {
            const std::uint32_t ei = chain[m];
            const connect_edge& e = edges[ei];
            const std::size_t following = nextCorner(m, length);
            const connect_edge& g = edges[chain[following]];
            if (isEnd(g, e.vertex0)) {
                corners[cornerCount++] = {e.vertex0, ei, uvSlot(e, false, v)};
                continue;
            }
            if (isEnd(g, e.vertex1)) {
                corners[cornerCount++] = {e.vertex1, ei, uvSlot(e, true, v)};
                continue;
            }
            // A gap: e ends a polygon.
            if (cornerCount >= 2) {
                const bool farIs0 = e.vertex0 != corners[cornerCount - 1].vertex;
                corners[cornerCount++] = {farIs0 ? e.vertex0 : e.vertex1, ei, uvSlot(e, !farIs0, v)};
                const std::uint32_t slot = numFaces + made;
                ensureFaceCapacity(slot + 1);
                DFmeshFace& part = faces[slot];
                part.release();
                part.init(static_cast<int>(cornerCount), uvSets);
                writeCorners(part);
                part.alive = 1;
                part.flags = flags;
                part.pieceId = pieceId;
                part.shadingIndex = shadingIndex;
                part.normal = sourceNormal;
                ++made;
                ++madeFromThis;
            }
            cornerCount = 0;
            // The polygon now starting closes against its own first edge.
            chain[0] = chain[following];
        }

        // 8. What is left forms the face itself; if nothing is, the last part
        // made from it moves back into it.
        DFmeshFace& face = faces[v];
        if (cornerCount > 0) {
            writeCorners(face);
            face.normal = sourceNormal;
        } else if (madeFromThis > 0) {
            DFmeshFace& last = faces[numFaces + made - 1];
            last.copyTo(face);
            face.normal = last.normal;
            last.release();
            last = DFmeshFace();
            --made;
        }

        // 9. A chord through a corner that the kept chain also passes leaves
        // a polygon that visits that corner twice: two polygons touching
        // there, each made a face of its own.
        if (throughCorners) {
            std::vector<std::uint32_t> pending = {v};
            for (std::uint32_t k = numFaces + made - madeFromThis; k < numFaces + made; ++k) {
                pending.push_back(k);
            }
            while (!pending.empty()) {
                const std::uint32_t f = pending.back();
                pending.pop_back();
                const std::uint32_t slot = numFaces + made;
                if (splitAtRepeatedCorner(f, slot)) {
                    ++made;
                    pending.push_back(f);
                    pending.push_back(slot);
                }
            }
        }
    }

    numFaces += made;
    firstCapFace = numFaces;
}

void Clipper::collectCornersOnChord(const DFmeshFace& face, std::uint32_t p, std::uint32_t q,
                                    std::vector<ChordPoint>& points) const
{
    const Mgc::MgcVector3 d = vertices[q] - vertices[p];
    const double length2 = d.SquaredLength();
    if (length2 <= 0.0) {
        return;
    }
    const std::size_t first = points.size();
    std::vector<double> along;
    for (std::uint32_t c = 0; c < face.numVertices; ++c) {
        const std::uint32_t w = face.vertexIndices[c];
        if (w == p || w == q || w >= sourceVertexCount_ || distances[w] != 0.0 || vertexKept[w] == 0) {
            continue;
        }
        const Mgc::MgcVector3 r = vertices[w] - vertices[p];
        const double t = r.Dot(d) / length2;
        if (t <= 0.0 || t >= 1.0 || (r - d * t).SquaredLength() >= kClipTolerance) {
            continue;
        }
        bool seen = false;
        for (std::size_t k = first; k < points.size() && !seen; ++k) {
            seen = points[k].vertex == w;
        }
        if (seen) {
            continue;
        }
        points.push_back({w, 0, 0, c});
        along.push_back(t);
    }
    // In order from p to q.
    for (std::size_t i = 1; i < along.size(); ++i) {
        for (std::size_t j = i; j > 0 && along[j - 1] > along[j]; --j) {
            std::swap(along[j - 1], along[j]);
            std::swap(points[first + j - 1], points[first + j]);
        }
    }
}

std::uint32_t Clipper::appendChord(std::uint32_t face, const ChordPoint& from, const ChordPoint& to, bool hasUVs)
{
    ensureEdgeCapacity(numEdges + 1);
    const DFmeshFace& source = faces[face];
    const std::uint8_t faceUVSets = source.numUVSets;
    const bool faceExtras = (source.flags & kFaceFlagMultiUV) != 0 && faceUVSets > 1;
    // Written in place, from zero.
    const std::uint32_t index = numEdges;
    connect_edge& chord = edges[index];
    chord = connect_edge{};
    chord.vertex0 = from.vertex;
    chord.vertex1 = to.vertex;
    chord.face0 = face;
    chord.face1 = kNoFace;
    chord.edgeAlive = 1;
    chord.numUVSets = 1;
    if (hasUVs) {
        // The UV of an end found on the chain is held by the edge it was
        // found on; that of a corner the chord passes, by the face.
        auto uvOf = [&](const ChordPoint& point) {
            return point.corner == kNoCorner ? uvInSlot(edges[point.edge], point.slot) : source.uvIndices[point.corner];
        };
        auto extraUvOf = [&](const ChordPoint& point, unsigned set) {
            if (point.corner != kNoCorner) {
                return source.extraUVIndices[set] != nullptr ? source.extraUVIndices[set][point.corner] : 0u;
            }
            return extraUvInSlot(edges[point.edge], set, point.slot);
        };
        chord.uvAt0[0] = uvOf(from);
        chord.uvAt1[0] = uvOf(to);
        if (faceExtras) {
            for (unsigned s = 0; s + 1 < std::min<unsigned>(faceUVSets, kMaxUVSets); ++s) {
                chord.extraUvAt0[s][0] = extraUvOf(from, s);
                chord.extraUvAt1[s][0] = extraUvOf(to, s);
            }
            chord.numUVSets = faceUVSets;
            chord.edgeFlags = kFaceFlagMultiUV;
        }
    }
    ++numEdges;
    return index;
}

bool Clipper::splitAtRepeatedCorner(std::uint32_t face, std::uint32_t slot)
{
    const std::uint32_t n = faces[face].numVertices;
    std::uint32_t first = n;
    std::uint32_t second = n;
    for (std::uint32_t i = 0; i < n && first == n; ++i) {
        for (std::uint32_t j = i + 1; j < n; ++j) {
            if (faces[face].vertexIndices[i] == faces[face].vertexIndices[j]) {
                first = i;
                second = j;
                break;
            }
        }
    }
    if (first == n) {
        return false;
    }
    // Corners first .. second - 1 stay; second .. first - 1 (around) go to
    // the new face. A side of fewer than three corners is a spike and goes.
    const DFmeshFace source = faces[face];
    const std::uint8_t uvSets = source.numUVSets;
    const bool extras = (source.flags & kFaceFlagMultiUV) != 0 && uvSets > 1;
    auto copyRun = [&](DFmeshFace& target, std::uint32_t from, std::uint32_t count) {
        target.resize(std::max<std::uint32_t>(count, 1), uvSets);
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t c = (from + k) % n;
            target.vertexIndices[k] = source.vertexIndices[c];
            target.uvIndices[k] = source.uvIndices != nullptr ? source.uvIndices[c] : 0;
            for (unsigned s = 0; extras && s + 1 < std::min<unsigned>(uvSets, kMaxUVSets); ++s) {
                if (target.extraUVIndices[s] != nullptr && source.extraUVIndices[s] != nullptr) {
                    target.extraUVIndices[s][k] = source.extraUVIndices[s][c];
                }
            }
        }
        target.numVertices = count;
        target.numEdges = 0;
        target.alive = 1;
        target.flags = source.flags;
        target.pieceId = source.pieceId;
        target.shadingIndex = source.shadingIndex;
        target.normal = source.normal;
    };
    const std::uint32_t kept = second - first;
    const std::uint32_t moved = n - kept;
    if (kept < 3 || moved < 3) {
        if (kept >= 3) {
            copyRun(faces[face], first, kept);
        } else if (moved >= 3) {
            copyRun(faces[face], second, moved);
        } else {
            faces[face].alive = 0;
        }
        return false;
    }
    ensureFaceCapacity(slot + 1);
    faces[slot].release();
    faces[slot] = DFmeshFace();
    faces[slot].init(static_cast<int>(moved), uvSets);
    copyRun(faces[slot], second, moved);
    copyRun(faces[face], first, kept);
    return true;
}
