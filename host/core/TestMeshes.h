#pragma once

#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"

namespace zykhost {

// Small meshes for tests and demos. Each makes a transform (named `name`)
// with a mesh shape below it and returns the transform. Faces wind counter-
// clockwise seen from outside (normals point out), except the inverted cube.
namespace TestMeshes {
// Axis-aligned cube of edge `size` centred at the origin: 8 vertices, 6 quads.
MObject cube(const MString& name, double size = 1.0, MStatus* status = nullptr);
// The same cube with every face turned inwards.
MObject invertedCube(const MString& name, double size = 1.0, MStatus* status = nullptr);
// Grid of nx by nz quads in the XZ plane, `width` by `depth`, centred, facing +Y.
MObject planeGrid(const MString& name, int nx, int nz, double width = 1.0, double depth = 1.0,
                  MStatus* status = nullptr);
// One regular n-gon of circumradius r in the XZ plane, facing +Y.
MObject ngon(const MString& name, int sides, double radius = 1.0, MStatus* status = nullptr);
// One square face of edge `outer` with a centred square hole of edge
// `inner`, in the XZ plane, facing +Y: area outer^2 - inner^2.
MObject holedSquare(const MString& name, double outer = 2.0, double inner = 1.0, MStatus* status = nullptr);
// Latitude-longitude sphere: triangles at the poles, quads elsewhere.
MObject sphere(const MString& name, double radius = 1.0, int rings = 8, int segments = 12,
               MStatus* status = nullptr);
} // namespace TestMeshes

} // namespace zykhost
