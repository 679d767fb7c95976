#pragma once
// Body factories: each turns an engine mesh into a new body of one kind and
// fits its shape in the mesh's own coordinates (the input space); none gives
// the body a pose. The caller owns the body, sets mass and coefficients and
// then calls init with the position, rotation and scale that place the body
// in that same space. The given mesh is only read: every body gets a mesh of
// its own.
//
// With a null mesh (createTriMeshBody also with a mesh without vertices or
// faces) a factory returns a body that is only constructed: no mesh, no
// shape, zero shape fields. Null means that memory ran out, or (hull) that
// no hull could be built.

class ZYKmesh;
class ZYK_DFmesh;
class HardBody;
class PhantomBody;
class HullBody;
class TriMeshBody;
class CapsuleBody;
class ZykCrackerBody;

PhantomBody* createPhantomBody(const ZYKmesh* mesh);
HullBody* createHullBody(const ZYKmesh* mesh);
TriMeshBody* createTriMeshBody(const ZYKmesh* mesh);
CapsuleBody* createCapsuleBody(const ZYKmesh* mesh);
#if !ZYK_OLDER_LINE
// The older line has no cracker body.
ZykCrackerBody* createCrackerBody(const ZYKmesh* mesh);
#endif

// A hull body when the mesh is convex enough (the test of isMeshConvex),
// else a triangle-mesh body.
HardBody* createBodyFromMesh(const ZYKmesh* mesh);

// True when the mesh is closed (every edge shared by exactly two faces; the
// signed volume of an open mesh depends on where the origin lies), its
// volume v is non-zero and its hull's volume h satisfies h >= 0.9 v and
// v / h >= 0.8 (the hull exceeds the mesh by at most a quarter).
bool isMeshConvex(const ZYKmesh* mesh);
bool isMeshConvex(const ZYK_DFmesh* mesh);
