#pragma once
// Separating the parts of a closed mesh that meet at a vertex or along an
// edge where the surface pinches. A plane through a vertex or an edge of a
// non-convex solid can keep two lumps that touch along an edge (the edge
// then has four faces, two of each lump), or a ring whose two ends touch at
// one vertex: the mesh is closed as an index list but no closed surface, and
// its Euler characteristic is off. Giving each fan of faces around such a
// vertex its own copy of the vertex makes every edge an edge of two faces
// and every shell a closed surface of its own.

#include <cstddef>
#include <cstdint>
#include <vector>

class ZYK_DFmesh;

// Around every vertex the faces are grouped into fans: faces joined through
// the vertex's edges that have exactly one face each way. A vertex with
// several fans is split (every fan but the one with the lowest face index
// gets a copy, local and world position) when one of its edges has more
// than two faces, or when two of its fans belong to one shell (faces joined
// through shared edges). Two separate shells that touch at a vertex keep
// it. A face naming a vertex twice in a row runs no edge there: that run
// crowds no edge, joins no shells and is never counted open. The split is
// undone when it leaves more edges open than there were. Returns the number
// of copies made. Running out of memory throws
// std::bad_alloc with the mesh as it was.
unsigned splitPinchedVertices(ZYK_DFmesh& mesh);

// The corners at each vertex of a mesh being written, counted while its
// faces are made, so that splitPinchedVertices(mesh, counts) need not go
// over the faces to count them first. Its room is kept for the next mesh.
class VertexCornerCounts {
public:
    // Starts counting for a mesh of `vertices` vertices.
    void start(std::uint32_t vertices)
    {
        counted_.assign(static_cast<std::size_t>(vertices) + 2, 0);
        vertices_ = vertices;
        corners_ = 0;
        inRange_ = true;
    }
    // Counts a corner at vertex v; one past the mesh's vertices makes the
    // mesh not one to repair.
    void add(std::uint32_t v)
    {
        ++corners_;
        if (v < vertices_)
            ++counted_[static_cast<std::size_t>(v) + 2];
        else
            inRange_ = false;
    }
    // add(p), add(q), add(r) for the corners of a triangle.
    void addTriangle(std::uint32_t p, std::uint32_t q, std::uint32_t r)
    {
        const std::uint32_t vertices = vertices_;
        if (p < vertices && q < vertices && r < vertices) {
            std::uint32_t* const counted = counted_.data() + 2;
            corners_ += 3;
            ++counted[p];
            ++counted[q];
            ++counted[r];
            return;
        }
        add(p);
        add(q);
        add(r);
    }

    // True when every corner counted since start named one of the vertices.
    bool allInRange() const { return inRange_; }

private:
    friend unsigned splitPinchedVertices(ZYK_DFmesh& mesh, VertexCornerCounts& counts);
    std::vector<std::uint32_t> counted_;  // corners at v in entry v + 2
    std::uint32_t vertices_ = 0;
    std::size_t corners_ = 0;
    bool inRange_ = true;
};

// The same for a mesh every corner of which (and nothing else) was counted
// in `counts`, started with the mesh's vertex count; the counts are used up.
// Counts started for another vertex count, or already used, are passed over
// and the mesh's corners counted afresh.
unsigned splitPinchedVertices(ZYK_DFmesh& mesh, VertexCornerCounts& counts);
