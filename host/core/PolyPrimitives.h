#pragma once

#include "host/core/MeshGeometry.h"

#include <memory>

namespace zykhost {

// Mesh data of the host's primitive commands. Faces wind counter-clockwise
// seen from outside (normals point out); sizes are full extents, centred at
// the origin. Counts of subdivisions must be at least 1 (3 segments and 2
// rings for the sphere); callers check them.
namespace PolyPrimitives {
// Box of width (x), height (y) and depth (z), each side a grid of
// sx by sy by sz quads sharing the vertices along the box's edges.
std::shared_ptr<MeshGeometry> box(double width, double height, double depth, int sx, int sy, int sz);
// Plane in XZ facing +Y: width along x, height along z, sx by sz quads.
std::shared_ptr<MeshGeometry> plane(double width, double height, int sx, int sz);
// Latitude-longitude sphere: triangles at the poles, quads elsewhere;
// `segments` around the Y axis, `rings` from pole to pole.
std::shared_ptr<MeshGeometry> sphere(double radius, int segments, int rings);
}  // namespace PolyPrimitives

}  // namespace zykhost
