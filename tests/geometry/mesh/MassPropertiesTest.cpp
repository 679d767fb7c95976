/*
 * Tests volume, centre and inertia tensor of closed meshes against values known by hand, and
 * covers the fallbacks for flat, inside-out, damaged and empty input. Shapes come from the support
 * helpers as plain point and face lists, which are turned into meshes with their bounds filled in,
 * since the centre falls back to the box centre when the volume is not positive. The volume tests
 * also compare the two mesh types with each other and with tetrahedronSum, which works on the
 * lists directly. The inertia tests pass mass, reference point and scale explicitly.
 */
#include "geometry/mesh/MassProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/mesh/MeshPlacement.h"
#include "support/MathPrinters.h"
#include "support/MeshFacts.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Independent volume: sum of the signed tetrahedra (origin, triangle).
double tetrahedronSum(const support::Solid& p)
{
    // Each face is cut into a fan from its first corner, so a quad 0,1,2,3 gives 0,1,2 and 0,2,3,
    // and a face of two corners gives nothing. Each triple product is six times a signed
    // tetrahedron volume, hence the division at the end. The sum is positive when faces run
    // counter-clockwise seen from outside.
    double sum = 0.0;
    for (const auto& f : p.faces)
        for (size_t k = 1; k + 1 < f.size(); ++k)
            sum += p.points[f[0]].Dot(p.points[f[k]].Cross(p.points[f[k + 1]]));
    return sum / 6.0;
}

void expectMatrixNear(const MgcMatrix3& m, const MgcMatrix3& expected, double tol)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m(r, c), expected(r, c), tol) << "entry " << r << "," << c;
}

}  // namespace

TEST(MeshVolume, KnownSolids)
{
    struct Case {
        const char* name;
        support::Solid solid;
        double volume;
        MgcVector3 centre;
    };
    // The tetrahedron tells the two kinds of centre apart: its centroid lies at 0.25 on each axis,
    // its box centre at 0.5. The reversed cube keeps its size but has a negative volume.
    const Case cases[] = {
        {"unit cube", support::unitCube(), 1.0, {0.5, 0.5, 0.5}},
        {"reversed cube (box centre)", support::reversed(support::unitCube()), -1.0, {0.5, 0.5, 0.5}},
        {"triangulated cube", support::triangulated(support::unitCube()), 1.0, {0.5, 0.5, 0.5}},
        {"tetrahedron (centroid, not box centre)", support::cornerTetrahedron(), 1.0 / 6.0, {0.25, 0.25, 0.25}},
        {"box 2x3x4", support::box(MgcVector3(-1, 0, 2), MgcVector3(1, 3, 6)), 24.0, {0.0, 1.5, 4.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::MeshPtr mesh = support::meshOf(c.solid, support::MeshFill{.bounds = true});
        EXPECT_NEAR(computeMeshVolume(*mesh), c.volume, 1e-15);
        // No case has its centre at 9,9,9, so a call that failed to write the centre would be
        // noticed.
        MgcVector3 centre(9, 9, 9);
        EXPECT_NEAR(ComputeMassProperties(mesh.get(), centre), c.volume, 1e-15);
        EXPECT_NEAR(centre.x, c.centre.x, 1e-15);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-15);
        EXPECT_NEAR(centre.z, c.centre.z, 1e-15);

        support::DFMeshPtr df = support::dfMeshOf(c.solid, 0, true);
        // Compared exactly, without a tolerance: both mesh types have to give the same bits for
        // the same solid.
        EXPECT_EQ(computeMeshVolume(*df), computeMeshVolume(*mesh));
        MgcVector3 dfCentre;
        EXPECT_EQ(ComputeMassProperties(df.get(), dfCentre), ComputeMassProperties(mesh.get(), centre));
        EXPECT_EQ(dfCentre, centre);
    }
}

TEST(MeshVolume, IcosphereAgreesWithIndependentTetrahedronSum)
{
    const support::Solid sphere = support::icosphere(3, 2.5, MgcVector3(1.0, -2.0, 0.5));
    support::MeshPtr mesh = support::meshOf(sphere, support::MeshFill{.bounds = true});
    const double expected = tetrahedronSum(sphere);
    const double volume = computeMeshVolume(*mesh);
    // The tolerance is relative, because this volume is about 65 and rounding grows with the size
    // of the terms.
    EXPECT_NEAR(volume, expected, 1e-12 * std::fabs(expected));
    // Close to the sphere it approximates.
    EXPECT_NEAR(volume, 4.0 / 3.0 * std::numbers::pi * 2.5 * 2.5 * 2.5, 0.03 * volume);

    MgcVector3 centre;
    EXPECT_NEAR(ComputeMassProperties(mesh.get(), centre), expected, 1e-12 * std::fabs(expected));
    EXPECT_NEAR((centre - MgcVector3(1.0, -2.0, 0.5)).Length(), 0.0, 1e-12);
}

TEST(MeshVolume, UnchangedByPlacement)
{
    const support::Solid sphere = support::icosphere(2, 1.0, MgcVector3(0.3, 0.1, -0.2));
    support::MeshPtr mesh = support::meshOf(sphere, support::MeshFill{.bounds = true});
    const double volume = computeMeshVolume(*mesh);

    MgcMatrix3 rotation;
    // The axis has to be of unit length: 2,-1,2 has length 3, hence the division.
    rotation.FromAxisAngle(MgcVector3(2, -1, 2) / 3.0, 1.3);
    meshTransformSRT(mesh.get(), MgcVector3(10, -4, 7), rotation, MgcVector3(1, 1, 1));
    EXPECT_EQ(computeMeshVolume(*mesh), volume);  // local data untouched

    // The placed geometry, taken as a mesh of its own, has the same volume...
    support::Solid placed = sphere;
    // Only the points are replaced; the faces stay those of the sphere, so winding and sign are
    // kept.
    for (unsigned i = 0; i < mesh->numVertices; ++i)
        placed.points[i] = mesh->worldVertices[i];
    EXPECT_NEAR(computeMeshVolume(*support::meshOf(placed, support::MeshFill{.bounds = true})), volume, 1e-12 * volume);

    // ...and a scaled placement multiplies it by the scale's product.
    meshTransformSRT(mesh.get(), MgcVector3(1, 2, 3), rotation, MgcVector3(2, 0.5, 3));
    for (unsigned i = 0; i < mesh->numVertices; ++i)
        placed.points[i] = mesh->worldVertices[i];
    // The scale's product is 2 * 0.5 * 3 = 3; rotation and translation leave the volume as it is.
    EXPECT_NEAR(computeMeshVolume(*support::meshOf(placed, support::MeshFill{.bounds = true})), 3.0 * volume,
                1e-12 * volume);
}

TEST(MeshVolume, DegenerateInputs)
{
    // A single planar quad: zero volume, box centre.
    support::Solid quad{{{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}}, {{0, 1, 2, 3}}};
    support::MeshPtr flat = support::meshOf(quad, support::MeshFill{.bounds = true});
    MgcVector3 centre;
    EXPECT_EQ(ComputeMassProperties(flat.get(), centre), 0.0);
    EXPECT_EQ(centre, MgcVector3(1, 2, 0));

    // Faces of two corners contribute nothing.
    support::Solid edges{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1}, {1, 2}}};
    EXPECT_EQ(computeMeshVolume(*support::meshOf(edges, support::MeshFill{.bounds = true})), 0.0);

    // A face pointing past the vertex array is skipped, not read.
    support::MeshPtr bad = support::meshOf(support::unitCube(), support::MeshFill{.bounds = true});
    // The cube has eight vertices, so index 1000 lies far outside. The expected value is the whole
    // cube less what face 0 contributes alone, measured on a mesh that keeps all eight points and
    // therefore the same bounds.
    bad->faces[0].vertexIndices[2] = 1000;
    EXPECT_NEAR(computeMeshVolume(*bad),
                computeMeshVolume(*support::meshOf(support::unitCube(), support::MeshFill{.bounds = true})) -
                    computeMeshVolume(
                        *support::meshOf(support::Solid{support::unitCube().points, {support::unitCube().faces[0]}},
                                         support::MeshFill{.bounds = true})),
                1e-15);
    // The face now claims 40 corners although it was built with four. Only a finite result is
    // asked for, not a particular value.
    bad->faces[1].numVertices = 40;
    EXPECT_TRUE(std::isfinite(computeMeshVolume(*bad)));

    // Null or vertex-less meshes return 0 and leave the centre alone.
    MgcVector3 untouched(7, 7, 7);
    // The cast picks the overload: a bare nullptr would fit the ZYKmesh and the ZYK_DFmesh version
    // equally well.
    EXPECT_EQ(ComputeMassProperties(static_cast<const ZYKmesh*>(nullptr), untouched), 0.0);
    ZYKmesh empty;
    EXPECT_EQ(ComputeMassProperties(&empty, untouched), 0.0);
    EXPECT_EQ(untouched, MgcVector3(7, 7, 7));
    EXPECT_EQ(computeMeshVolume(empty), 0.0);
}

TEST(MeshVolume, VolumeAndCentroidIsTheFirstHalfOfMassProperties)
{
    support::MeshPtr mesh = support::meshOf(support::cornerTetrahedron(), support::MeshFill{.bounds = true});
    MgcVector3 centroid;
    EXPECT_NEAR(computeVolumeAndCentroid(*mesh, centroid), 1.0 / 6.0, 1e-15);
    EXPECT_NEAR((centroid - MgcVector3(0.25, 0.25, 0.25)).Length(), 0.0, 1e-15);
}

TEST(InertiaTensor, CubeAboutItsCentre)
{
    // A solid box has Ixx = m (b^2 + c^2) / 12, here 1 * (1 + 1) / 12 = 1/6 on each axis.
    support::MeshPtr cube = support::meshOf(support::box(MgcVector3(-0.5, -0.5, -0.5), MgcVector3(0.5, 0.5, 0.5)),
                                            support::MeshFill{.bounds = true});
    MgcMatrix3 out;
    const double mass = 1.0;
    // The returned reference has to be the output argument itself, so that calls can be chained.
    MgcMatrix3& result = computeInertiaTensor(out, *cube, mass, MgcVector3(), MgcVector3(1, 1, 1));
    EXPECT_EQ(&result, &out);
    expectMatrixNear(out, MgcMatrix3(1.0 / 6, 0, 0, 0, 1.0 / 6, 0, 0, 0, 1.0 / 6), 1e-15);
}

TEST(InertiaTensor, ScaleStretchesTheBodyBeforeIntegration)
{
    support::MeshPtr cube = support::meshOf(support::box(MgcVector3(-0.5, -0.5, -0.5), MgcVector3(0.5, 0.5, 0.5)),
                                            support::MeshFill{.bounds = true});
    MgcMatrix3 out;
    // The mass stays 1 while the body becomes 2 x 1 x 1: Ixx is still (1 + 1) / 12 = 1/6, but Iyy
    // and Izz become (4 + 1) / 12 = 5/12.
    computeInertiaTensor(out, *cube, 1.0, MgcVector3(), MgcVector3(2, 1, 1));
    expectMatrixNear(out, MgcMatrix3(1.0 / 6, 0, 0, 0, 5.0 / 12, 0, 0, 0, 5.0 / 12), 1e-15);
}

TEST(InertiaTensor, ParallelAxisTransferToTheCentreOfMass)
{
    // Cube [0,1]^3 of mass 3 referred to its centre equals the centred cube.
    support::MeshPtr cube = support::meshOf(support::unitCube(), support::MeshFill{.bounds = true});
    MgcMatrix3 out;
    // About the origin this cube has Ixx = 3 * (1 + 1) / 3 = 2. Moving to the centre takes off 3 *
    // (0.25 + 0.25) = 1.5, which leaves 0.5.
    computeInertiaTensor(out, *cube, 3.0, MgcVector3(0.5, 0.5, 0.5), MgcVector3(1, 1, 1));
    expectMatrixNear(out, MgcMatrix3(0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5), 1e-14);

    // A tetrahedron about its centroid: symmetric, positive definite, with the
    // textbook entries m/80 * (...) for the unit corner tetrahedron.
    support::MeshPtr tet = support::meshOf(support::cornerTetrahedron(), support::MeshFill{.bounds = true});
    // About the origin Ixx is 0.2, and the transfer takes off 2 * 0.0625, leaving 0.075. Off the
    // diagonal, the mean of xy is 0.05, so the entry is -(0.05 - 0.0625) = 0.0125.
    computeInertiaTensor(out, *tet, 1.0, MgcVector3(0.25, 0.25, 0.25), MgcVector3(1, 1, 1));
    expectMatrixNear(out, MgcMatrix3(0.075, 0.0125, 0.0125, 0.0125, 0.075, 0.0125, 0.0125, 0.0125, 0.075), 1e-14);
}

TEST(InertiaTensor, FlatMeshFallsBackToPointMasses)
{
    support::Solid quad{{{-1, -2, 0}, {1, -2, 0}, {1, 2, 0}, {-1, 2, 0}}, {{0, 1, 2, 3}}};
    support::MeshPtr flat = support::meshOf(quad, support::MeshFill{.bounds = true});
    MgcMatrix3 out;
    computeInertiaTensor(out, *flat, 4.0, MgcVector3(), MgcVector3(1, 1, 1));
    // Mass 1 at each corner: Ixx = sum y^2 = 16, Iyy = sum x^2 = 4, Izz = 20,
    // Ixy = -sum xy = 0.
    expectMatrixNear(out, MgcMatrix3(16, 0, 0, 0, 4, 0, 0, 0, 20), 1e-14);

    // An inside-out solid takes the same model.
    support::MeshPtr inverted =
        support::meshOf(support::reversed(support::box(MgcVector3(-1, -1, -1), MgcVector3(1, 1, 1))),
                        support::MeshFill{.bounds = true});
    // Mass 8 over eight corners puts 1 at each, so Ixx = sum (y^2 + z^2) = 8 * 2 = 16. The solid
    // formula would give 8 * (4 + 4) / 12, about 5.33, so the result shows which model was used.
    computeInertiaTensor(out, *inverted, 8.0, MgcVector3(), MgcVector3(1, 1, 1));
    expectMatrixNear(out, MgcMatrix3(16, 0, 0, 0, 16, 0, 0, 0, 16), 1e-14);

    ZYKmesh empty;
    // The output still holds the 16s of the call above, so an empty mesh has to overwrite it
    // rather than return early with it untouched.
    computeInertiaTensor(out, empty, 1.0, MgcVector3(), MgcVector3(1, 1, 1));
    expectMatrixNear(out, MgcMatrix3(), 0.0);
}
