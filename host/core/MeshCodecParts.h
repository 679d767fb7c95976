#pragma once

#include "host/MFn.h"
#include "host/core/CodecWords.h"
#include "host/core/MeshGeometry.h"

#include <map>
#include <string>
#include <utility>

namespace zykhost {

// The parts that mesh data ("zykmesh1") and the edits a mesh shape keeps over
// its history ("zykmeshedits1") both carry, in the same words: blind data,
// explicit normals, hard edges, the UVs of a UV set and the per-vertex
// colours of a colour set. Readers check every index against the highest one
// the caller allows and leave the reader failed on damaged text.
namespace MeshCodecParts {

using BlindData = std::map<std::pair<int, int>, std::map<int, std::map<std::string, BlindValue>>>;

// The range of an int component type, data id or value.
constexpr long long kIntMin = -2147483647LL - 1, kIntMax = 2147483647LL;

// count, then per (component type, id): both, a count, then per component:
// its index, a count, then per value: name, 1 if int, the int, the real.
inline void writeBlindData(CodecWriter& w, const BlindData& data)
{
    w.integer(static_cast<long long>(data.size()));
    for (const auto& [which, components] : data) {
        w.integer(which.first);
        w.integer(which.second);
        w.integer(static_cast<long long>(components.size()));
        for (const auto& [component, values] : components) {
            w.integer(component);
            w.integer(static_cast<long long>(values.size()));
            for (const auto& [name, value] : values) {
                w.text(name);
                w.integer(value.isInt ? 1 : 0);
                w.integer(value.i);
                w.real(value.d);
            }
        }
    }
}

// Face components (MFn::kMeshPolygonComponent) run to `lastFace`, vertex
// components (MFn::kMeshVertComponent) to `lastVertex`, others to kIntMax.
inline void readBlindData(CodecReader& r, BlindData& data, long long lastFace, long long lastVertex)
{
    const size_t nb = r.count(3);
    for (size_t i = 0; i < nb && r.ok(); ++i) {
        const int compType = static_cast<int>(r.integer(kIntMin, kIntMax));
        const int id = static_cast<int>(r.integer(kIntMin, kIntMax));
        auto& components = data[{compType, id}];
        const long long lastComponent = compType == MFn::kMeshPolygonComponent ? lastFace
                                        : compType == MFn::kMeshVertComponent  ? lastVertex
                                                                               : kIntMax;
        const size_t nc = r.count(2);
        for (size_t c = 0; c < nc && r.ok(); ++c) {
            auto& values = components[static_cast<int>(r.integer(0, lastComponent))];
            const size_t nvals = r.count(4);
            for (size_t k = 0; k < nvals && r.ok(); ++k) {
                const std::string name = r.text();
                BlindValue value;
                value.isInt = r.integer(0, 1) == 1;
                value.i = static_cast<int>(r.integer(kIntMin, kIntMax));
                value.d = r.real();
                values[name] = value;
            }
        }
    }
}

// count, then per vertex: its index and x y z.
inline void writeNormals(CodecWriter& w, const std::map<int, MVector>& normals)
{
    w.integer(static_cast<long long>(normals.size()));
    for (const auto& [vertex, n] : normals) {
        w.integer(vertex);
        w.real(n.x);
        w.real(n.y);
        w.real(n.z);
    }
}

inline void readNormals(CodecReader& r, std::map<int, MVector>& normals, long long lastVertex)
{
    const size_t nn = r.count(4);
    for (size_t i = 0; i < nn && r.ok(); ++i) {
        const int v = static_cast<int>(r.integer(0, lastVertex));
        const double x = r.real(), y = r.real(), z = r.real();
        normals[v] = MVector(x, y, z);
    }
}

// count, then per edge: its two vertices and 1 if hard.
inline void writeHardEdges(CodecWriter& w, const std::map<std::pair<int, int>, bool>& edges)
{
    w.integer(static_cast<long long>(edges.size()));
    for (const auto& [edge, hard] : edges) {
        w.integer(edge.first);
        w.integer(edge.second);
        w.integer(hard ? 1 : 0);
    }
}

inline void readHardEdges(CodecReader& r, std::map<std::pair<int, int>, bool>& edges, long long lastVertex)
{
    const size_t nh = r.count(3);
    for (size_t i = 0; i < nh && r.ok(); ++i) {
        const int a = static_cast<int>(r.integer(0, lastVertex)), b = static_cast<int>(r.integer(0, lastVertex));
        edges[{a, b}] = r.integer(0, 1) == 1;
    }
}

// The set's name, a count and the (u, v) pairs (a missing v is 0); the face
// ids follow in the caller's own words.
inline void writeUVs(CodecWriter& w, const UVSet& s)
{
    w.text(s.name.str());
    w.integer(static_cast<long long>(s.u.size()));
    for (size_t k = 0; k < s.u.size(); ++k) {
        w.real(s.u[k]);
        w.real(k < s.v.size() ? s.v[k] : 0.0f);
    }
}

// Gives the number of UVs read.
inline size_t readUVs(CodecReader& r, UVSet& s)
{
    s.name = MString(r.text());
    const size_t n = r.count(2);
    for (size_t k = 0; k < n && r.ok(); ++k) {
        s.u.push_back(static_cast<float>(r.real()));
        s.v.push_back(static_cast<float>(r.real()));
    }
    return n;
}

// Per vertex of [0, vertices): 0 when the set gives it no colour, else 1 and
// r g b a.
inline void writeColors(CodecWriter& w, const ColorSet& s, size_t vertices)
{
    for (size_t v = 0; v < vertices; ++v) {
        const bool has = v < s.assigned.size() && s.assigned[v] && v < s.colors.size();
        w.integer(has ? 1 : 0);
        if (!has)
            continue;
        w.real(s.colors[v].r);
        w.real(s.colors[v].g);
        w.real(s.colors[v].b);
        w.real(s.colors[v].a);
    }
}

// Vertices without a colour hold `unset`.
inline void readColors(CodecReader& r, ColorSet& s, size_t vertices, const MColor& unset)
{
    s.colors.assign(vertices, unset);
    s.assigned.assign(vertices, false);
    for (size_t v = 0; v < vertices && r.ok(); ++v) {
        if (r.integer(0, 1) == 0)
            continue;
        const float red = static_cast<float>(r.real()), green = static_cast<float>(r.real());
        const float blue = static_cast<float>(r.real()), alpha = static_cast<float>(r.real());
        s.colors[v] = MColor(red, green, blue, alpha);
        s.assigned[v] = true;
    }
}

}  // namespace MeshCodecParts

}  // namespace zykhost
