#pragma once
// The cross-section a plane cut leaves open, capped from its boundary alone.
//
// The boundary is given as directed edges between vertices on the cutting
// plane, each running with the material of the cap on its left seen from the
// tip of the cap's outward normal (so outer boundaries run counter-clockwise
// about it and the boundaries of holes clockwise). Edges given in both
// directions cancel. The region is split into loops (at a vertex that several
// loops share, each loop keeps to its own side), holes are joined to the
// outer loop around them by bridges, and every region is triangulated by ear
// clipping (Meisters 1975) so that every boundary vertex is a corner of some
// triangle (no T-junction) and no triangle has zero area. A region that
// turns one way only is kept as one polygon.

#include <cstdint>
#include <vector>

#include "geometry/math/MgcVector3.h"

struct SectionEdge {
    std::uint32_t from;
    std::uint32_t to;
};

// Polygons (vertex index lists) that tile the region bounded by `edges`
// exactly, running the way the boundary runs: counter-clockwise about
// `normal`, except for the polygons of a hole that lies in no outer loop
// (the section of a shell turned inside out), which run clockwise. False when
// the boundary does not close into loops, when a loop encloses no area, or
// when a region cannot be triangulated without degenerate triangles.
bool triangulateSection(const std::vector<SectionEdge>& edges, const Mgc::MgcVector3* positions,
                        const Mgc::MgcVector3& normal, std::vector<std::vector<std::uint32_t>>& polygons);

// Newell's vector of the polygon of `count` corners (indices into
// `positions`): twice its vector area, along its normal by the right-hand
// rule of the corner order (Newell 1972). Exact in orientation for every
// simple polygon, convex or not.
Mgc::MgcVector3 polygonAreaVector(const std::uint32_t* corners, std::uint32_t count, const Mgc::MgcVector3* positions);

// The sum behind polygonAreaVector, one edge (a, b) at a time: edges added
// in corner order, the closing edge last, give its vector bit for bit.
struct NewellSum {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    void add(const Mgc::MgcVector3& a, const Mgc::MgcVector3& b)
    {
        x += (a.y - b.y) * (a.z + b.z);
        y += (a.z - b.z) * (a.x + b.x);
        z += (a.x - b.x) * (a.y + b.y);
    }
    Mgc::MgcVector3 vector() const { return Mgc::MgcVector3(x, y, z); }
};

// Below this ratio of twice its area to its squared perimeter a cap face has
// no area: its corners lie on a line within rounding.
inline constexpr double kFlatCapRatio = 1e-12;

// Whether the polygon of `count` corners has no area by kFlatCapRatio (the
// area from polygonAreaVector, the perimeter summed from the first edge).
bool hasNoArea(const std::uint32_t* corners, std::uint32_t count, const Mgc::MgcVector3* positions);

// True when the `count` corners name at least three distinct vertices
// (counted until three are found; the first three nearly always are).
bool hasThreeDistinctCorners(const std::uint32_t* corners, std::uint32_t count);
