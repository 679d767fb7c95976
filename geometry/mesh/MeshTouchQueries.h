#pragma once
// Small mesh and polygon queries that sit beside the touch tests. Nothing in
// the engine calls them; they belong to the exported programming interface.

#include "geometry/math/MgcVector3.h"

class ZYKmesh;
struct ZYKbox;

// Compares two strings character by character (signed characters) over the
// length of the shorter: -1 or 1 at the first difference, 0 when the shorter
// is a prefix of the longer.
int compareCommonPrefix(const char* a, const char* b);

// Smallest squared distance between a corner of one box and a corner of the
// other.
double boxCornersDistanceSq(const ZYKbox& a, const ZYKbox& b);

// Point inside the prism over a convex polygon (as pointInPolygonPrism,
// without the failed-edge output).
bool pointInConvexPolygon3D(const Mgc::MgcVector3& p, const Mgc::MgcVector3* polygon, unsigned count,
                            const Mgc::MgcVector3& normal);

// A face of A and a face of B whose world normals are parallel or opposed
// (|dot| > 0.99999) and whose corner averages each lie inside the other
// face. Writes both face indices (or -1 and -1) and tells whether a pair
// was found. Not re-entrant: keeps two 32-point scratch buffers.
bool findCoincidentFaces(const ZYKmesh* a, const ZYKmesh* b, int& faceA, int& faceB);

// Point inside a convex polygon of at least 3 vertices with the given
// normal, within 1e-5 of every edge (closing edge included). The normal is
// reversed when the polygon's third vertex lies outside its first edge.
bool pointInPolygonByNormal(const Mgc::MgcVector3& p, const Mgc::MgcVector3* polygon, unsigned count,
                            const Mgc::MgcVector3& normal);

// Splits a polygon by the plane (point, normal); vertices within 1e-5 of the
// plane lie on it and go to both sides. Returns the lower count and writes
// the upper count. Each output needs room for count + 2 points.
unsigned splitPolygonByPlane(const Mgc::MgcVector3* polygon, unsigned count, const Mgc::MgcVector3& planePoint,
                             const Mgc::MgcVector3& normal, Mgc::MgcVector3* lower, Mgc::MgcVector3* upper,
                             unsigned& upperCount);

// Ray p + t d (t >= 0) against the sphere (c, r): the intersection points in
// increasing t (at most two) and their count; true when there is one.
bool intersectRaySphere(const Mgc::MgcVector3& p, const Mgc::MgcVector3& d, const Mgc::MgcVector3& c, double r,
                        Mgc::MgcVector3 points[2], int& count);

// For a triangle mesh: the local vertices, in vertex order, that do not lie
// on a straight line through two of their neighbours taken from two
// different faces around them. Returns how many were written (`out` needs
// room for every vertex).
unsigned listCornerVertices(const ZYKmesh* mesh, Mgc::MgcVector3* out);
