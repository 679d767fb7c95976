/*
 * Builds three primitive meshes as a point list plus one corner list per face, which fromFaces
 * flattens and hands to MeshGeometry::setTopology. The functions share no state; each numbers its
 * points in a fixed pattern that its face loops then index. The corner order within a face sets
 * which way it looks, so a change to a point loop must be matched in the face loop.
 */
#include "host/core/PolyPrimitives.h"

#include <cmath>
#include <map>
#include <tuple>

namespace zykhost::PolyPrimitives {

namespace {

constexpr double kPi = 3.141592653589793;

std::shared_ptr<MeshGeometry> fromFaces(const std::vector<MPoint>& points, const std::vector<std::vector<int>>& faces)
{
    // A triangle {0, 2, 1} followed by a quad {0, 1, 2, 3} gives counts 3 4 and connects 0 2 1 0 1
    // 2 3.
    std::vector<int> counts, connects;
    for (const auto& f : faces) {
        counts.push_back(static_cast<int>(f.size()));
        connects.insert(connects.end(), f.begin(), f.end());
    }
    auto g = std::make_shared<MeshGeometry>();
    g->setTopology(points, counts, connects);
    return g;
}

}  // namespace

std::shared_ptr<MeshGeometry> box(double width, double height, double depth, int sx, int sy, int sz)
{
    const int n[3] = {sx, sy, sz};
    const double size[3] = {width, height, depth};
    std::vector<MPoint> points;
    std::map<std::tuple<int, int, int>, int> index;
    // Points are looked up by whole grid steps, not by position, so sides that meet at an edge
    // find the same point without comparing doubles. A 1 x 1 x 1 box asks for 24 corners and makes
    // 8 points.
    auto vertex = [&](int c[3]) {
        const auto key = std::make_tuple(c[0], c[1], c[2]);
        const auto it = index.find(key);
        if (it != index.end())
            return it->second;
        double p[3];
        for (int a = 0; a < 3; ++a)
            p[a] = -size[a] / 2.0 + size[a] * c[a] / n[a];
        points.push_back(MPoint(p[0], p[1], p[2]));
        return index[key] = static_cast<int>(points.size()) - 1;
    };
    std::vector<std::vector<int>> faces;
    for (int axis = 0; axis < 3; ++axis) {
        // The two axes of the side, ordered so that u x v points along +axis.
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        for (int side : {0, 1}) {
            for (int j = 0; j < n[v]; ++j)
                for (int i = 0; i < n[u]; ++i) {
                    int c[4][3];
                    // Once round the cell in (u, v), counter-clockwise seen from +axis.
                    const int steps[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    for (int k = 0; k < 4; ++k) {
                        c[k][axis] = side * n[axis];
                        c[k][u] = i + steps[k][0];
                        c[k][v] = j + steps[k][1];
                    }
                    std::vector<int> quad;
                    for (int k = 0; k < 4; ++k)
                        quad.push_back(vertex(c[k]));
                    // On the negative side the same corners wind the other way.
                    if (side == 0)
                        quad = {quad[0], quad[3], quad[2], quad[1]};
                    faces.push_back(quad);
                }
        }
    }
    return fromFaces(points, faces);
}

std::shared_ptr<MeshGeometry> plane(double width, double height, int sx, int sz)
{
    std::vector<MPoint> points;
    for (int k = 0; k <= sz; ++k)
        for (int i = 0; i <= sx; ++i)
            points.push_back(MPoint(-width / 2.0 + width * i / sx, 0.0, -height / 2.0 + height * k / sz));
    std::vector<std::vector<int>> faces;
    for (int k = 0; k < sz; ++k)
        for (int i = 0; i < sx; ++i) {
            // Each row holds sx + 1 points. With sx = 2, cell i = 1, k = 1 starts at 4 and takes
            // corners 4, 7, 8, 5.
            const int a = k * (sx + 1) + i;
            // Seen from +Y, (i, k) -> (i, k+1) -> (i+1, k+1) -> (i+1, k) turns counter-clockwise.
            faces.push_back({a, a + sx + 1, a + sx + 2, a + 1});
        }
    return fromFaces(points, faces);
}

std::shared_ptr<MeshGeometry> sphere(double radius, int segments, int rings)
{
    // Index 0 is the bottom pole, then come rings - 1 rings of `segments` points, and the top pole
    // is last.
    std::vector<MPoint> points{MPoint(0.0, -radius, 0.0)};
    for (int r = 1; r < rings; ++r) {
        const double phi = kPi * r / rings - kPi / 2.0;
        for (int s = 0; s < segments; ++s) {
            // The negative angle runs from +x towards -z, counter-clockwise seen from above; the
            // corner orders below depend on it.
            const double th = -2.0 * kPi * s / segments;
            points.push_back(MPoint(radius * std::cos(phi) * std::cos(th), radius * std::sin(phi),
                                    radius * std::cos(phi) * std::sin(th)));
        }
    }
    points.push_back(MPoint(0.0, radius, 0.0));
    const int top = static_cast<int>(points.size()) - 1;
    // The modulo closes the seam: with 8 segments, ring(1, 8) is ring(1, 0), index 1, and ring(2,
    // 3) is 12.
    auto ring = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    std::vector<std::vector<int>> faces;
    for (int s = 0; s < segments; ++s)
        faces.push_back({0, ring(1, s + 1), ring(1, s)});
    // With 2 rings this loop makes nothing and the two pole fans share the one ring.
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s)
            faces.push_back({ring(r, s), ring(r, s + 1), ring(r + 1, s + 1), ring(r + 1, s)});
    for (int s = 0; s < segments; ++s)
        faces.push_back({top, ring(rings - 1, s), ring(rings - 1, s + 1)});
    return fromFaces(points, faces);
}

}  // namespace zykhost::PolyPrimitives
