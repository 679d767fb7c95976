/*
 * Turns a collision mesh into a mass that is never negative and a centre, and notes in the result
 * whether the signed volume was negative or zero.
 */
#include "src/bodies/BodyMass.h"

#include "geometry/mesh/MassProperties.h"
#include "geometry/mesh/ZYKmesh.h"

namespace {

// Mass given to a body whose mesh encloses no volume.
constexpr double kZeroVolumeMass = 1.0;

// Needs at least one vertex, since the sum is divided by the vertex count; the caller checks this.
Mgc::MgcVector3 vertexMean(const ZYKmesh& mesh)
{
    Mgc::MgcVector3 sum(0.0, 0.0, 0.0);
    for (uint32_t i = 0; i < mesh.numVertices; ++i)
        sum += mesh.vertices[i];
    return sum / static_cast<double>(mesh.numVertices);
}

}  // namespace

bool isUnsetMassCenter(double x, double y, double z)
{
    return x == kUnsetMassCenter && y == kUnsetMassCenter && z == kUnsetMassCenter;
}

BodyMass computeBodyMass(const ZYKmesh& mesh, bool fitUnitsToHostScale)
{
    BodyMass result;
    // The same call fills the centre. A volume of 8 gives 8 * 500 = 4000, and 4000 * 0.015 = 60
    // with unit fitting.
    result.mass = ComputeMassProperties(&mesh, result.centre) * kBodyDensity;
    if (fitUnitsToHostScale)
        result.mass *= kUnitFittingMassFactor;
    if (result.mass < 0.0) {
        result.volume = BodyMass::Volume::Negative;
        result.mass = -result.mass;
    } else if (result.mass == 0.0) {
        result.volume = BodyMass::Volume::Zero;
        if (mesh.numVertices > 0)
            result.centre = vertexMean(mesh);
        result.mass = kZeroVolumeMass;
    }
    return result;
}
