#pragma once
// Facts about the pieces a cut or a shatter makes, checked the way a
// geometer would: every edge shared by exactly two faces running it in
// opposite directions, each shell (faces joined through shared edges) a
// closed surface of Euler characteristic 2, no face without area, and
// volumes against an exact reference (the source's convex parts clipped
// one plane at a time). Also the organic solid the shatter tests cut, and
// the build kind that decides how much of a big test runs.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "examples/zyksim/OrganicMesh.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

namespace support {

// Builds with the address or thread sanitizer, or without optimisation,
// run the large randomized and shatter tests on fewer cases.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
inline constexpr bool kSlowTestBuild = true;
#else
inline constexpr bool kSlowTestBuild = false;
#endif

struct ShardFacts {
    bool closed = false;    // every directed edge matched by exactly one reverse
    int shells = 0;         // components joined through shared edges
    bool euler2 = true;     // every shell: V - E + F = 2
    bool eulerEven = true;  // every shell: V - E + F = 2, 0, -2, ... (a closed surface of some genus)
    int zeroAreaFaces = 0;  // faces whose area is below 1e-12 of the squared size
    double volume = 0.0;    // signed, world positions
};

inline ShardFacts shardFacts(const ZYK_DFmesh& m)
{
    ShardFacts r;
    r.closed = isClosed(m);
    r.volume = volume(m);
    MgcVector3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    for (uint32_t i = 0; i < m.numVertices; ++i) {
        const MgcVector3& p = m.worldVertices[i];
        lo = MgcVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = MgcVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const double size2 = (hi - lo).SquaredLength();
    for (uint32_t f = 0; f < m.numFaces; ++f)
        if (0.5 * newellVector(facePoints(m, f)).Length() <= 1e-12 * size2)
            ++r.zeroAreaFaces;
    // Shells by shared edges; a vertex shared by two shells counts in each.
    std::vector<uint32_t> parent(m.numFaces);
    for (uint32_t f = 0; f < m.numFaces; ++f)
        parent[f] = f;
    auto root = [&](uint32_t x) {
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> firstFace;
    for (uint32_t f = 0; f < m.numFaces; ++f) {
        const DFmeshFace& face = m.faces[f];
        for (uint32_t k = 0; k < face.numVertices; ++k) {
            const auto key = std::minmax(face.vertexIndices[k], face.vertexIndices[(k + 1) % face.numVertices]);
            const auto [it, fresh] = firstFace.emplace(key, f);
            if (!fresh)
                parent[root(f)] = root(it->second);
        }
    }
    std::map<uint32_t, std::array<long, 2>> counts;  // corners, faces
    std::map<uint32_t, std::set<uint32_t>> vertices;
    for (uint32_t f = 0; f < m.numFaces; ++f) {
        const DFmeshFace& face = m.faces[f];
        auto& c = counts[root(f)];
        c[0] += face.numVertices;
        c[1] += 1;
        for (uint32_t k = 0; k < face.numVertices; ++k)
            vertices[root(f)].insert(face.vertexIndices[k]);
    }
    r.shells = static_cast<int>(counts.size());
    for (const auto& [shell, c] : counts) {
        const long v = static_cast<long>(vertices[shell].size());
        const long euler = v - c[0] / 2 + c[1];
        if (c[0] % 2 != 0 || euler != 2)
            r.euler2 = false;
        if (c[0] % 2 != 0 || euler > 2 || euler % 2 != 0)
            r.eulerEven = false;
    }
    return r;
}

// Vertices around which the faces do not form one fan (the surface touches
// itself there); 0 for a surface that is a manifold at every vertex.
inline int pinchedVertices(const ZYK_DFmesh& m)
{
    // Around each vertex, the corner before it leads to the corner after it.
    std::map<uint32_t, std::map<uint32_t, uint32_t>> around;
    for (uint32_t f = 0; f < m.numFaces; ++f) {
        const DFmeshFace& face = m.faces[f];
        const uint32_t n = face.numVertices;
        for (uint32_t k = 0; k < n; ++k)
            around[face.vertexIndices[k]][face.vertexIndices[(k + n - 1) % n]] = face.vertexIndices[(k + 1) % n];
    }
    int pinched = 0;
    for (const auto& [v, next] : around) {
        std::set<uint32_t> seen;
        uint32_t x = next.begin()->first;
        while (seen.insert(x).second) {
            const auto it = next.find(x);
            if (it == next.end())
                break;
            x = it->second;
        }
        if (seen.size() != next.size())
            ++pinched;
    }
    return pinched;
}

// A convex polyhedron as its faces (corner loops, counter-clockwise seen
// from outside), clipped exactly: each face by Sutherland and Hodgman, the
// cut closed by the convex polygon of the new points.
struct ConvexSolid {
    std::vector<std::vector<MgcVector3>> faces;

    static ConvexSolid of(const Solid& s)
    {
        ConvexSolid c;
        for (const auto& f : s.faces) {
            std::vector<MgcVector3> loop;
            for (uint32_t i : f)
                loop.push_back(s.points[i]);
            c.faces.push_back(loop);
        }
        return c;
    }

    // The part on the side n.(x - point) >= 0.
    ConvexSolid clipped(const MgcVector3& n, const MgcVector3& point) const
    {
        ConvexSolid out;
        std::vector<MgcVector3> section;
        for (const auto& f : faces) {
            std::vector<MgcVector3> kept;
            for (size_t k = 0; k < f.size(); ++k) {
                const MgcVector3& a = f[k];
                const MgcVector3& b = f[(k + 1) % f.size()];
                const double da = n.Dot(a - point), db = n.Dot(b - point);
                if (da >= 0.0)
                    kept.push_back(a);
                if ((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0)) {
                    const MgcVector3 x = a + (b - a) * (da / (da - db));
                    kept.push_back(x);
                    section.push_back(x);
                }
                if (da == 0.0)
                    section.push_back(a);
            }
            if (kept.size() >= 3)
                out.faces.push_back(kept);
        }
        if (section.size() >= 3) {
            // The section is convex: its points in angle order about their
            // mean, seen from -n (the cap faces away from the kept side).
            MgcVector3 centre;
            for (const MgcVector3& p : section)
                centre += p;
            centre = centre / static_cast<double>(section.size());
            MgcVector3 u, v, w = -n;
            w.Unitize();
            MgcVector3::GenerateOrthonormalBasis(u, v, w, true);
            std::sort(section.begin(), section.end(), [&](const MgcVector3& a, const MgcVector3& b) {
                return std::atan2((a - centre).Dot(w.Cross(u)), (a - centre).Dot(u)) <
                       std::atan2((b - centre).Dot(w.Cross(u)), (b - centre).Dot(u));
            });
            out.faces.push_back(section);
        }
        return out;
    }

    double volume() const
    {
        double v = 0.0;
        for (const auto& p : faces)
            for (size_t k = 1; k + 1 < p.size(); ++k)
                v += p[0].Dot(p[k].Cross(p[k + 1])) / 6.0;
        return v;
    }
};

// Exact volume of a solid made of convex parts with disjoint insides
// (weight +1) and convex cavities (weight -1), cut by the planes in order.
struct PartedSolid {
    std::vector<std::pair<ConvexSolid, double>> parts;

    double volumeAfter(const std::vector<std::pair<MgcVector3, MgcVector3>>& planes) const
    {
        double v = 0.0;
        for (const auto& [part, weight] : parts) {
            ConvexSolid c = part;
            for (const auto& [n, p] : planes)
                c = c.clipped(n, p);
            v += weight * c.volume();
        }
        return v;
    }
};

// Exact volume of any closed solid cut by planes: the signed tetrahedra
// joining the origin to its triangles (their signed indicators add up to
// the winding number, 1 inside and 0 outside), each clipped as a convex
// solid. Tetrahedra a plane leaves whole or removes whole are not clipped.
struct FanSolid {
    struct Tetrahedron {
        ConvexSolid solid;
        double sign = 1.0;
        MgcVector3 centre;
        double radius = 0.0;
    };
    std::vector<Tetrahedron> tetrahedra;

    static FanSolid of(const ZYK_DFmesh& m)
    {
        FanSolid fan;
        const MgcVector3 o(0.0, 0.0, 0.0);
        for (uint32_t f = 0; f < m.numFaces; ++f) {
            const std::vector<MgcVector3> p = facePoints(m, f);
            for (size_t k = 1; k + 1 < p.size(); ++k) {
                MgcVector3 a = p[0], b = p[k], c = p[k + 1];
                const double det = a.Dot(b.Cross(c));
                if (det == 0.0)
                    continue;
                Tetrahedron t;
                if (det < 0.0) {
                    std::swap(b, c);
                    t.sign = -1.0;
                }
                t.solid.faces = {{a, b, c}, {o, b, a}, {o, c, b}, {o, a, c}};
                t.centre = (a + b + c) * 0.25;
                for (const MgcVector3& q : {o, a, b, c})
                    t.radius = std::max(t.radius, (q - t.centre).Length());
                fan.tetrahedra.push_back(std::move(t));
            }
        }
        return fan;
    }

    // Volume on the side n.(x - point) >= 0 of every plane.
    double volumeWithin(const std::vector<std::pair<MgcVector3, MgcVector3>>& planes) const
    {
        std::vector<std::pair<MgcVector3, double>> unit;  // unit normal, offset
        for (const auto& [n, p] : planes)
            unit.emplace_back(n / n.Length(), (n / n.Length()).Dot(p));
        double v = 0.0;
        for (const Tetrahedron& t : tetrahedra) {
            ConvexSolid c;
            bool clipped = false, gone = false;
            for (size_t i = 0; i < planes.size(); ++i) {
                const auto& [n, p] = planes[i];
                const double d = unit[i].first.Dot(t.centre) - unit[i].second;
                if (d >= t.radius)
                    continue;
                if (d < -t.radius) {
                    gone = true;
                    break;
                }
                c = (clipped ? c : t.solid).clipped(n, p);
                clipped = true;
            }
            if (!gone)
                v += t.sign * (clipped ? c : t.solid).volume();
        }
        return v;
    }
};

// The pebble of the shatter tests and benchmark as a cuttable mesh (slices
// x stacks latitude-longitude triangles, closed, outward).
inline DFMeshPtr pebbleMesh(int slices, int stacks)
{
    const organic::PolygonSoup soup = organic::pebble(slices, stacks);
    std::vector<MgcVector3> points;
    for (const auto& p : soup.points)
        points.emplace_back(p[0], p[1], p[2]);
    FaceList faces;
    for (const auto& f : soup.faces)
        faces.push_back(std::vector<uint32_t>(f.begin(), f.end()));
    return dfMeshOf(points, faces, 1);
}

}  // namespace support
