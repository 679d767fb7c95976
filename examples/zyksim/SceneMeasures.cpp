/*
 * Measures a run's state from the bodies' poses and velocities. measureOverlaps turns each
 * non-static body with a mesh into a world-space hull, takes the deepest point below y = 0 from
 * its vertices, then compares hulls in pairs: a bounding-sphere test first, the costlier
 * separating-axis test for those left. Kinetic energy is summed straight from the body states, and
 * the sleeping count is read from the world's counters.
 */
#include "examples/zyksim/SceneMeasures.h"

#include "engine/bodies/HardBody.h"
#include "engine/world/PublicWorld.h"
#include "geometry/mesh/ZYKmesh.h"

#include <algorithm>
#include <cmath>

using Mgc::MgcVector3;

namespace {

// Axes closer to parallel than this give no cross-product axis.
const double kDegenerateAxisSq = 1e-12;

// A body's convex shape at its present pose: the world positions of its
// mesh vertices (placed from the body's own state, R (s o v) + x, without
// touching the mesh), its face normals and edge directions.
struct Hull {
    std::vector<MgcVector3> vertices;
    // Not unit length; hullPenetration normalizes an axis before projecting on it.
    std::vector<MgcVector3> normals;
    std::vector<MgcVector3> edges;
    MgcVector3 centre;
    double radius = 0.0;  // bounding sphere about centre
};

// Expects a fresh Hull: the lists are cleared here, but radius only grows from the value it has.
// False means there is no geometry to measure.
bool hullOf(const HardBody* body, Hull& hull)
{
    const ZYKmesh* mesh = body->getMesh();
    if (!mesh || !mesh->vertices || mesh->numVertices == 0)
        return false;
    const RBDynamics& d = body->getDyn();
    const MgcVector3& s = body->info.scale;
    hull.vertices.clear();
    hull.normals.clear();
    hull.edges.clear();
    MgcVector3 sum(0.0, 0.0, 0.0);
    for (uint32_t i = 0; i < mesh->numVertices; ++i) {
        const MgcVector3& v = mesh->vertices[i];
        hull.vertices.push_back(d.rotation * MgcVector3(s.x * v.x, s.y * v.y, s.z * v.z) + d.position);
        sum += hull.vertices.back();
    }
    hull.centre = sum / double(mesh->numVertices);
    for (const MgcVector3& v : hull.vertices)
        hull.radius = std::max(hull.radius, (v - hull.centre).Length());
    for (uint32_t f = 0; f < mesh->numFaces; ++f) {
        const MeshFace& face = mesh->faces[f];
        if (face.numVertices < 3)
            continue;
        const MgcVector3& p0 = hull.vertices[face.vertexIndices[0]];
        const MgcVector3& p1 = hull.vertices[face.vertexIndices[1]];
        const MgcVector3& p2 = hull.vertices[face.vertexIndices[2]];
        // Taken from world vertices, scale included, so the normal stays perpendicular to the face
        // under uneven scaling.
        hull.normals.push_back((p1 - p0).Cross(p2 - p0));
        for (uint32_t k = 0; k < face.numVertices; ++k) {
            const uint32_t next = (k + 1) % face.numVertices;
            hull.edges.push_back(hull.vertices[face.vertexIndices[next]] - hull.vertices[face.vertexIndices[k]]);
        }
    }
    return true;
}

void project(const Hull& hull, const MgcVector3& axis, double& low, double& high)
{
    // The start values lie far outside ordinary coordinates, so the first vertex replaces both.
    low = 1e300;
    high = -1e300;
    for (const MgcVector3& v : hull.vertices) {
        const double t = v.Dot(axis);
        low = std::min(low, t);
        high = std::max(high, t);
    }
}

// Penetration depth of two convex hulls: the smallest overlap of their
// projections over the separating axes (the face normals of both and the
// cross products of their edges); 0 when an axis separates them.
double hullPenetration(const Hull& a, const Hull& b)
{
    double smallest = 1e300;
    auto overlaps = [&](MgcVector3 axis) {
        const double lengthSq = axis.SquaredLength();
        // A near-zero cross product comes from almost parallel edges and gives no direction to
        // test; true means "not separated here", so the search goes on.
        if (lengthSq < kDegenerateAxisSq)
            return true;
        // Projections are in metres only along a unit axis; without this the overlaps of different
        // axes could not be compared.
        axis = axis / std::sqrt(lengthSq);
        double lowA = 0.0, highA = 0.0, lowB = 0.0, highB = 0.0;
        project(a, axis, lowA, highA);
        project(b, axis, lowB, highB);
        // Intervals [0, 1] and [0.9, 1.9] give 1 - 0.9 = 0.1; hulls that just touch give 0 and
        // count as separated.
        const double overlap = std::min(highA, highB) - std::max(lowA, lowB);
        if (overlap <= 0.0)
            return false;
        smallest = std::min(smallest, overlap);
        return true;
    };
    for (const MgcVector3& n : a.normals)
        if (!overlaps(n))
            return 0.0;
    for (const MgcVector3& n : b.normals)
        if (!overlaps(n))
            return 0.0;
    for (const MgcVector3& ea : a.edges)
        for (const MgcVector3& eb : b.edges)
            if (!overlaps(ea.Cross(eb)))
                return 0.0;
    return smallest;
}

// Two bodies without a parent have equal null pointers, hence the null test: they are not glued.
bool gluedTogether(const HardBody* a, const HardBody* b)
{
    return a->parent != nullptr && a->parent == b->parent;
}

}  // namespace

OverlapFigures measureOverlaps(const std::vector<HardBody*>& bodies)
{
    OverlapFigures figures;
    std::vector<Hull> hulls;
    std::vector<const HardBody*> moving;
    hulls.reserve(bodies.size());
    for (const HardBody* body : bodies) {
        Hull hull;
        if (!body || body->isStatic() || !hullOf(body, hull))
            continue;
        for (const MgcVector3& v : hull.vertices)
            figures.deepestGround = std::max(figures.deepestGround, -v.y);
        // moving and hulls grow together, so an index names the same body in both.
        moving.push_back(body);
        hulls.push_back(std::move(hull));
    }
    for (size_t i = 0; i < hulls.size(); ++i) {
        for (size_t j = i + 1; j < hulls.size(); ++j) {
            // Bounding spheres that do not overlap rule out an overlap of the hulls inside them;
            // comparing squares saves the root.
            const double reach = hulls[i].radius + hulls[j].radius;
            if ((hulls[j].centre - hulls[i].centre).SquaredLength() >= reach * reach)
                continue;
            if (gluedTogether(moving[i], moving[j]))
                continue;
            figures.largestOverlap = std::max(figures.largestOverlap, hullPenetration(hulls[i], hulls[j]));
        }
    }
    return figures;
}

double kineticEnergy(const std::vector<HardBody*>& bodies)
{
    double energy = 0.0;
    for (HardBody* body : bodies) {
        if (!body || body->isStatic())
            continue;
        const RBDynamics& d = body->getDyn();
        // Dividing by invMass multiplies by the mass: invMass 0.5 and speed 3 give 0.5 * 9 / 0.5 =
        // 9 J before the spin term.
        energy += 0.5 * (d.velocity.Dot(d.velocity) / d.invMass + d.angularMomentum.Dot(d.angularVelocity));
    }
    return energy;
}

int sleepingBodyCount(PublicWorld& world)
{
    return world.getCounters().sleepingBodies;
}
