#pragma once
// One chain of cap edges on the cutting plane, made and released while the
// Clipper closes a cut. Edges are connect_edge records (the chords of the
// Clipper's edge table, and bridge, closing and diagonal records that the
// Clipper owns); the loop does not own them. In chain order each edge's
// vertex1 is the next edge's vertex0.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "geometry/cutting/NodePoolAllocator.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/FaceAdjacency.h"

// Nodes are reused from cut to cut (NodePoolAllocator).
using CapEdgeList = std::list<connect_edge*, NodePoolAllocator<connect_edge*>>;

// The edge after `it` in a closed loop: the first one after the last.
inline CapEdgeList::iterator cyclicNext(CapEdgeList& list, CapEdgeList::iterator it)
{
    ++it;
    return it == list.end() ? list.begin() : it;
}

struct CapLoop {
    CapEdgeList edges;
    std::uint32_t numEdges = 0;
    std::uint8_t closed = 0;  // 1 when the last edge ends where the first begins

    // Splices the hole into this loop through two bridge edges at the
    // closest pair of edges, reversing the hole first when it runs the same
    // way. New bridge records go to `store`. The hole is left empty.
    void mergeHole(CapLoop& hole, const Mgc::MgcVector3& n, const Mgc::MgcVector3* positions,
                   std::vector<std::unique_ptr<connect_edge>>& store);
};

// The loops of one cut, their nodes reused like the edge lists'.
using CapLoopList = std::list<CapLoop, NodePoolAllocator<CapLoop>>;

// Exchanges the two ends of an edge together with their UV slots (all sets),
// so that each UV index stays with its vertex.
void reverseCapEdge(connect_edge& e);

// A new record with only its two vertex indices set, owned by `store`.
connect_edge* newCapEdge(std::uint32_t from, std::uint32_t to, std::vector<std::unique_ptr<connect_edge>>& store);

// True when a is closed and some edge of a intersects some edge of b.
bool loopsCross(const CapLoop& a, const CapLoop& b, const Mgc::MgcVector3& n, const Mgc::MgcVector3* positions);

// True when a is closed and the first corner of b lies inside a: on the inner
// side of every edge of a (the side of a's centroid at its first edge), or,
// for a loop that is not convex, inside by the crossing-number rule in the
// plane of n.
bool loopContainsLoop(const CapLoop& a, const CapLoop& b, const Mgc::MgcVector3& n, const Mgc::MgcVector3* positions);
