#pragma once
// How far apart two convex hulls lie at their world placement, decided by the
// separating-axis test over the axes on which the gap or the penetration
// depth of two convex polyhedra is found: the face normals of both, and the
// cross products of those edge pairs whose arcs cross on the Gauss map (the
// edge pairs that build a face of the Minkowski difference; Gregorius 2013,
// "The separating axis test between convex polyhedra").
//
// The convex query's overlap search can stop on a direction along which two
// hulls look touching although an edge-edge axis parts them by centimetres;
// this test settles such pairs.
//
// Sign: positive when the hulls lie apart (the gap along the best axis, m),
// negative when they overlap (its negation is their penetration depth).
// Both wrappers need world vertices, world face normals and edge records.

class BVmesh;

// Whether the edge-edge test may use the processor's AVX instructions where
// it has them (the portable two-wide form otherwise). Both give the same
// bits; always on but for tests that compare the two.
inline thread_local bool vectorHullSeparationEnabled = true;

// The largest signed distance between the two hulls over the axes above; as
// soon as an axis shows a gap wider than `enough` the search stops and that
// gap is returned. The largest double when a wrapper lacks the data.
double hullSeparation(const BVmesh* a, const BVmesh* b, double enough);
