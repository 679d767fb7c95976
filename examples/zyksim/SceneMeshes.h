#pragma once
// Meshes built in code for scenes beyond the boxes of SimScenes: the
// triangle-mesh benchmarks and the tests share them.

#include "geometry/math/MgcVector3.h"

class ZYKmesh;

// A closed UV sphere of radius r about c with `rings` bands of latitude and
// `segments` of longitude (rings >= 2, segments >= 3): 2 + (rings - 1) *
// segments vertices, triangle fans at the poles (on the z axis) and quads
// between, counter-clockwise seen from outside, face normals from each
// face's first three corners. Local vertices only (no placement). Null for
// too few rings or segments. The caller owns it.
ZYKmesh* makeSphereMesh(double r, int rings, int segments, const Mgc::MgcVector3& c = Mgc::MgcVector3(0, 0, 0));
