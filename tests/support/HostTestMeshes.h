#pragma once
// Small host meshes for the host tests. Each makes a transform (named
// `name`) with a mesh shape below it and returns the transform. Faces wind
// counter-clockwise seen from outside (normals point out), except the
// inverted cube.

#include <cmath>

#include "host/MFnMesh.h"
#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"

namespace zykhost::TestMeshes {

namespace detail {

inline MObject make(const MString& name, const MPointArray& pts, const MIntArray& counts, const MIntArray& connects,
                    MStatus* status)
{
    MFnMesh fn;
    MObject xf = fn.create(static_cast<int>(pts.length()), static_cast<int>(counts.length()), pts, counts, connects,
                           MObject::kNullObj, status);
    if (!xf.isNull() && !name.isEmpty()) {
        MFnDagNode(xf).setName(name);
        fn.setName(name + "Shape");
    }
    return xf;
}

inline MObject box(const MString& name, double size, bool inverted, MStatus* status)
{
    const double h = size / 2.0;
    MPointArray p;
    for (int i = 0; i < 8; ++i)
        p.append(MPoint(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
    // Counter-clockwise from outside.
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    MIntArray counts, connects;
    for (const auto& f : faces) {
        counts.append(4);
        for (int k = 0; k < 4; ++k)
            connects.append(inverted ? f[3 - k] : f[k]);
    }
    return detail::make(name, p, counts, connects, status);
}

}  // namespace detail

// Axis-aligned cube of edge `size` centred at the origin: 8 vertices, 6 quads.
inline MObject cube(const MString& name, double size = 1.0, MStatus* status = nullptr)
{
    return detail::box(name, size, false, status);
}
// The same cube with every face turned inwards.
inline MObject invertedCube(const MString& name, double size = 1.0, MStatus* status = nullptr)
{
    return detail::box(name, size, true, status);
}

// Grid of nx by nz quads in the XZ plane, `width` by `depth`, centred, facing +Y.
inline MObject planeGrid(const MString& name, int nx, int nz, double width = 1.0, double depth = 1.0,
                         MStatus* status = nullptr)
{
    if (nx < 1 || nz < 1) {
        if (status)
            *status = MStatus(MS::kInvalidParameter, "a grid needs at least one quad each way");
        return MObject();
    }
    MPointArray p;
    for (int k = 0; k <= nz; ++k)
        for (int i = 0; i <= nx; ++i)
            p.append(MPoint(-width / 2 + width * i / nx, 0.0, -depth / 2 + depth * k / nz));
    MIntArray counts, connects;
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i) {
            const int a = k * (nx + 1) + i;
            counts.append(4);
            // Seen from +Y: (i, k) -> (i, k+1) -> (i+1, k+1) -> (i+1, k) is counter-clockwise.
            for (int v : {a, a + nx + 1, a + nx + 2, a + 1})
                connects.append(v);
        }
    return detail::make(name, p, counts, connects, status);
}

// One regular n-gon of circumradius r in the XZ plane, facing +Y.
inline MObject ngon(const MString& name, int sides, double radius = 1.0, MStatus* status = nullptr)
{
    if (sides < 3) {
        if (status)
            *status = MStatus(MS::kInvalidParameter, "a polygon needs three sides");
        return MObject();
    }
    MPointArray p;
    MIntArray counts, connects;
    counts.append(sides);
    for (int i = 0; i < sides; ++i) {
        const double a = -2.0 * M_PI * i / sides;  // clockwise in XZ = counter-clockwise from +Y
        p.append(MPoint(radius * std::cos(a), 0.0, radius * std::sin(a)));
        connects.append(i);
    }
    return detail::make(name, p, counts, connects, status);
}

// One square face of edge `outer` with a centred square hole of edge
// `inner`, in the XZ plane, facing +Y: area outer^2 - inner^2.
inline MObject holedSquare(const MString& name, double outer = 2.0, double inner = 1.0, MStatus* status = nullptr)
{
    const double o = outer / 2.0, in = inner / 2.0;
    MPointArray p;
    for (double s : {o, in}) {
        p.append(MPoint(-s, 0, -s));
        p.append(MPoint(-s, 0, s));
        p.append(MPoint(s, 0, s));
        p.append(MPoint(s, 0, -s));
    }
    MIntArray counts, connects;
    counts.append(4);
    for (int v : {0, 1, 2, 3})
        connects.append(v);
    MObject xf = detail::make(name, p, counts, connects, status);
    if (xf.isNull())
        return xf;
    MFnDagNode t(xf);
    MFnMesh fn(t.child(0));
    MIntArray hole;
    for (int v : {7, 6, 5, 4})
        hole.append(v);
    const MStatus st = fn.addHole(0, hole);
    if (status)
        *status = st;
    return xf;
}

// Latitude-longitude sphere: triangles at the poles, quads elsewhere.
inline MObject sphere(const MString& name, double radius = 1.0, int rings = 8, int segments = 12,
                      MStatus* status = nullptr)
{
    if (rings < 2 || segments < 3) {
        if (status)
            *status = MStatus(MS::kInvalidParameter, "a sphere needs two rings and three segments");
        return MObject();
    }
    MPointArray p;
    p.append(MPoint(0, -radius, 0));
    for (int r = 1; r < rings; ++r) {
        const double phi = M_PI * r / rings - M_PI / 2.0;
        for (int s = 0; s < segments; ++s) {
            const double th = -2.0 * M_PI * s / segments;
            p.append(MPoint(radius * std::cos(phi) * std::cos(th), radius * std::sin(phi),
                            radius * std::cos(phi) * std::sin(th)));
        }
    }
    p.append(MPoint(0, radius, 0));
    const int top = static_cast<int>(p.length()) - 1;
    auto ringVertex = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    MIntArray counts, connects;
    for (int s = 0; s < segments; ++s) {
        counts.append(3);
        for (int v : {0, ringVertex(1, s + 1), ringVertex(1, s)})
            connects.append(v);
    }
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            counts.append(4);
            for (int v : {ringVertex(r, s), ringVertex(r, s + 1), ringVertex(r + 1, s + 1), ringVertex(r + 1, s)})
                connects.append(v);
        }
    for (int s = 0; s < segments; ++s) {
        counts.append(3);
        for (int v : {top, ringVertex(rings - 1, s), ringVertex(rings - 1, s + 1)})
            connects.append(v);
    }
    return detail::make(name, p, counts, connects, status);
}

}  // namespace zykhost::TestMeshes
