// The wrappers' Clipper factories: each wrapper owns the Clipper of its
// current cut and replaces it by a freshly loaded one on request.

#include "engine/collision/BVmesh.h"
#include "geometry/cutting/BVDFmesh.h"
#include "geometry/cutting/Clipper.h"

void BVDFmesh::initClipper()
{
    delete clipper;
    clipper = nullptr;
    clipper = new Clipper();
    clipper->initFromMesh(this);
}

void BVmesh::initClipper()
{
    delete clipper;
    clipper = nullptr;
    clipper = new Clipper();
    clipper->initFromMesh(this);
}
