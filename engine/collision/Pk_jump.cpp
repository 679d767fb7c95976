/*
 * Finds the farthest point along a direction, for a capsule directly from its axis and radius, for
 * a convex mesh by climbing along edges.
 */
#include "engine/collision/Pk_jump.h"

#include "engine/collision/BVmesh.h"
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/mesh/ZYKmesh.h"

Pk_jump* pkJumpInstance = nullptr;

namespace {
constexpr double kTolerance = 1e-5;
}

Mgc::MgcVector3 Pk_jump::capsuleSupport(const ZYKcapsule& capsule, const Mgc::MgcVector3& d) const {
    const Mgc::MgcVector3 half = capsule.axis * (capsule.length * 0.5);
    // The length excludes the round ends: with a unit axis, length 2, radius 0.5 and d along the
    // axis give center plus 1.5 d.
    if (capsule.axis.Dot(d) > kTolerance) return capsule.center + half + d * capsule.radius;
    return capsule.center - half + d * capsule.radius;
}

int32_t Pk_jump::meshSupport(const BVmesh* mesh, int32_t start, const Mgc::MgcVector3& d) const {
    const Mgc::MgcVector3* p = mesh->mesh->worldVertices;
    int32_t current = start;
    double bestValue = d.Dot(p[current]);
    while (true) {
        int32_t best = current;
        const connect_vertex& rec = mesh->vertexRecords[current];
        for (uint32_t k = 0; k < rec.numEdges; ++k) {
            const connect_edge& e = mesh->edges[rec.edges[k]];
            const int32_t other =
                static_cast<uint32_t>(current) == e.vertex0 ? static_cast<int32_t>(e.vertex1) : static_cast<int32_t>(e.vertex0);
            const double value = d.Dot(p[other]);
            // Strictly greater, so every move gains and the walk cannot circle among equally far
            // vertices.
            if (value > bestValue) {
                bestValue = value;
                best = other;
            }
        }
        // No neighbour lies farther, which on a convex mesh means no vertex does.
        if (best == current) return current;
        current = best;
    }
}
