/*
 * Places a mesh in the world by scale, rotation and translation, in either order, and compares
 * world vertices, normals, centre, radius and the recorded pose with formulas written out plainly.
 * Expected values come from the local arrays, which a placement must leave unchanged, so one mesh
 * can be placed repeatedly without the results building up. Later tests ask for equal bits instead
 * of near values, because the variants that skip the normals or reuse rotated points have to give
 * what the full placement gives.
 */
#include "geometry/mesh/MeshPlacement.h"

#include <gtest/gtest.h>

#include "support/Comparisons.h"
#include "support/MathPrinters.h"
#include "support/TestMeshes.h"
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

// Product component by component, which is how a scale along the axes acts on a point.
MgcVector3 mul(const MgcVector3& a, const MgcVector3& b)
{
    return MgcVector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

MgcMatrix3 someRotation()
{
    MgcMatrix3 r;
    // The axis has length 3 before the division, as 1 + 4 + 4 = 9, so FromAxisAngle gets a unit
    // axis. A slanted axis mixes all three coordinates, so swapped rows and columns would show.
    r.FromAxisAngle(MgcVector3(1, -2, 2) / 3.0, 0.9);
    return r;
}

// The letters give the order in which the steps act on a point: SRT scales first and translates
// last, TRS the reverse.
enum class Order { SRT, TRS };

template <class Mesh>
void place(Order order, Mesh* mesh, const MgcVector3& t, const MgcMatrix3& r, const MgcVector3& s)
{
    // The call is resolved for the type of Mesh, so the same tests reach the overloads for ZYKmesh
    // and for ZYK_DFmesh.
    if (order == Order::SRT)
        meshTransformSRT(mesh, t, r, s);
    else
        meshTransformTRS(mesh, t, r, s);
}

MgcVector3 expectedVertex(Order order, const MgcVector3& v, const MgcVector3& t, const MgcMatrix3& r,
                          const MgcVector3& s)
{
    // For v = (1, 0, 0), t = (3, -1, 2), no rotation and a scale of 2, SRT gives (5, -1, 2) and
    // TRS gives (8, -2, 4), since TRS rotates and scales the translation too.
    return order == Order::SRT ? r * mul(s, v) + t : mul(s, r * (v + t));
}

MgcVector3 expectedNormal(Order order, const MgcVector3& n, const MgcMatrix3& r, const MgcVector3& s)
{
    // Normals are divided by the scale where points are multiplied. Take an edge (1, -1, 0) with
    // normal (1, 1, 0) and scale (2, 1, 1): the edge becomes (2, -1, 0), and the divided normal
    // (0.5, 1, 0) has the dot product 1 - 1 = 0 with it, where a multiplied normal (2, 1, 0) would
    // give 3. Translation plays no part.
    auto divided = [](const MgcVector3& v, const MgcVector3& d) { return MgcVector3(v.x / d.x, v.y / d.y, v.z / d.z); };
    MgcVector3 w = order == Order::SRT ? r * divided(n, s) : divided(r * n, s);
    // The division changes the length, so the result is made unit again as the last step.
    w.Unitize();
    return w;
}

}  // namespace

TEST(MeshPlacement, IdentityCopiesLocalData)
{
    support::MeshPtr mesh =
        support::meshOf(support::box(MgcVector3(-1, 0, 2), MgcVector3(3, 1, 5)), support::MeshFill{.bounds = true});
    mesh->faceNormals[2] = MgcVector3();  // a zero normal stays zero
    // With an identity pose both orders reduce to a copy, so the world data can be compared with
    // the local data directly.
    for (Order order : {Order::SRT, Order::TRS}) {
        place(order, mesh.get(), MgcVector3(), MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
        for (unsigned i = 0; i < mesh->numVertices; ++i)
            EXPECT_EQ(mesh->worldVertices[i], mesh->vertices[i]);
        for (unsigned i = 0; i < mesh->numFaces; ++i)
            EXPECT_EQ(mesh->worldFaceNormals[i], mesh->faceNormals[i]);
        EXPECT_EQ(mesh->worldCenter, mesh->center);
        EXPECT_EQ(mesh->worldRadius, mesh->radius);
        EXPECT_EQ(mesh->scale, MgcVector3(1, 1, 1));
        EXPECT_EQ(mesh->rotation, MgcMatrix3::IDENTITY);
        EXPECT_EQ(mesh->translation, MgcVector3());
    }
}

TEST(MeshPlacement, DocumentedFormulas)
{
    support::MeshPtr mesh =
        support::meshOf(support::icosphere(1, 1.5, MgcVector3(0.2, -0.4, 1.0)), support::MeshFill{.bounds = true});
    const MgcVector3 t(3, -1, 2);
    // The cases cover an even scale, an uneven one, and one with x = -1 that mirrors the mesh.
    struct Case {
        MgcMatrix3 rotation;
        MgcVector3 scale;
    };
    // The unit scale too: placing a body of its own size is the common case.
    const Case cases[] = {{MgcMatrix3::IDENTITY, {2, 2, 2}},
                          {someRotation(), {2, 0.5, 3}},
                          {someRotation(), {-1, 1, 1}},
                          {someRotation(), {1, 1, 1}},
                          {MgcMatrix3::IDENTITY, {1, 1, 1}}};
    for (const Case& c : cases) {
        for (Order order : {Order::SRT, Order::TRS}) {
            // One mesh goes through all poses in turn. A placement that started from the world
            // data of the previous one would fail from the second pose on.
            place(order, mesh.get(), t, c.rotation, c.scale);
            for (unsigned i = 0; i < mesh->numVertices; ++i) {
                const MgcVector3 e = expectedVertex(order, mesh->vertices[i], t, c.rotation, c.scale);
                EXPECT_EQ(mesh->worldVertices[i], e);
            }
            for (unsigned i = 0; i < mesh->numFaces; ++i)
                EXPECT_EQ(mesh->worldFaceNormals[i], expectedNormal(order, mesh->faceNormals[i], c.rotation, c.scale));
            EXPECT_EQ(mesh->worldCenter, expectedVertex(order, mesh->center, t, c.rotation, c.scale));
            EXPECT_EQ(mesh->scale, c.scale);
            EXPECT_EQ(mesh->rotation, c.rotation);
            EXPECT_EQ(mesh->translation, t);
        }
    }
    // The simple cases spelled out: 2v + T and 2(v + T).
    place(Order::SRT, mesh.get(), t, MgcMatrix3::IDENTITY, MgcVector3(2, 2, 2));
    EXPECT_EQ(mesh->worldVertices[0], mesh->vertices[0] * 2.0 + t);
    place(Order::TRS, mesh.get(), t, MgcMatrix3::IDENTITY, MgcVector3(2, 2, 2));
    EXPECT_EQ(mesh->worldVertices[0], (mesh->vertices[0] + t) * 2.0);
}

TEST(MeshPlacement, NormalsStayPerpendicularToFacesUnderNonUniformScale)
{
    const support::Solid shapes[] = {support::box(MgcVector3(-1, -2, -3), MgcVector3(2, 1, 0.5)),
                                     support::icosphere(2, 1.0, MgcVector3(0.5, 0.5, 0.5)),
                                     support::cornerTetrahedron()};
    const MgcVector3 scales[] = {{2, 1, 1}, {0.25, 3, 1.5}, {-2, 1, 0.5}};
    for (const support::Solid& shape : shapes) {
        support::MeshPtr mesh = support::meshOf(shape, support::MeshFill{.bounds = true});
        for (const MgcVector3& s : scales) {
            for (Order order : {Order::SRT, Order::TRS}) {
                place(order, mesh.get(), MgcVector3(1, 2, -3), someRotation(), s);
                for (unsigned f = 0; f < mesh->numFaces; ++f) {
                    const MeshFace& face = mesh->faces[f];
                    const MgcVector3& n = mesh->worldFaceNormals[f];
                    EXPECT_NEAR(n.Length(), 1.0, 1e-12);
                    for (unsigned k = 0; k < face.numVertices; ++k) {
                        // The modulus joins the last corner back to the first, so the closing side
                        // of the face is checked too. A zero dot product holds for either sign of
                        // the normal, so the check also works for the mirroring scale with x = -2.
                        const MgcVector3 edge = mesh->worldVertices[face.vertexIndices[(k + 1) % face.numVertices]] -
                                                mesh->worldVertices[face.vertexIndices[k]];
                        EXPECT_LT(std::fabs(n.Dot(edge)), 1e-9);
                    }
                }
            }
        }
    }
}

TEST(MeshPlacement, WorldRadiusBoundsEveryVertexUnderNonUniformScale)
{
    support::MeshPtr mesh =
        support::meshOf(support::icosphere(2, 1.0, MgcVector3()), support::MeshFill{.bounds = true});
    const double r = mesh->radius;
    const MgcVector3 scales[] = {{2, 1, 1}, {1, -3, 0.5}, {0.1, 0.2, 0.3}, {1, 1, 1}};
    for (const MgcVector3& s : scales) {
        for (Order order : {Order::SRT, Order::TRS}) {
            place(order, mesh.get(), MgcVector3(5, 0, -1), someRotation(), s);
            // A distance can grow at most by the largest absolute factor, which is 3 for the scale
            // (1, -3, 0.5). Without dropping the sign, a mirrored axis would count as the smallest
            // and the sphere would be too tight.
            const double largest = std::fmax(std::fabs(s.x), std::fmax(std::fabs(s.y), std::fabs(s.z)));
            EXPECT_EQ(mesh->worldRadius, largest * r);
            double farthest = 0.0;
            for (unsigned i = 0; i < mesh->numVertices; ++i)
                farthest = std::fmax(farthest, (mesh->worldVertices[i] - mesh->worldCenter).Length());
            // The slack is relative and covers rounding only, for vertices that lie on the sphere
            // itself.
            EXPECT_LE(farthest, mesh->worldRadius * (1.0 + 1e-12));
        }
    }
}

TEST(MeshPlacement, LeavesLocalDataAlone)
{
    support::MeshPtr mesh = support::meshOf(support::unitCube(), support::MeshFill{.bounds = true});
    // Built from the same solid but never placed, so it still shows what the local data was at the
    // start.
    support::MeshPtr reference = support::meshOf(support::unitCube(), support::MeshFill{.bounds = true});
    meshTransformSRT(mesh.get(), MgcVector3(1, 1, 1), someRotation(), MgcVector3(2, 3, 4));
    meshTransformTRS(mesh.get(), MgcVector3(1, 1, 1), someRotation(), MgcVector3(2, 3, 4));
    for (unsigned i = 0; i < mesh->numVertices; ++i)
        EXPECT_EQ(mesh->vertices[i], reference->vertices[i]);
    for (unsigned i = 0; i < mesh->numFaces; ++i)
        EXPECT_EQ(mesh->faceNormals[i], reference->faceNormals[i]);
    EXPECT_EQ(mesh->center, reference->center);
    EXPECT_EQ(mesh->radius, reference->radius);
}

TEST(MeshPlacement, CuttableMeshOverloadsMatch)
{
    const support::Solid shape = support::icosphere(1, 2.0, MgcVector3(1, 0, 0));
    support::MeshPtr mesh = support::meshOf(shape, support::MeshFill{.bounds = true});
    support::DFMeshPtr df = support::dfMeshOf(shape, 0, true);
    for (Order order : {Order::SRT, Order::TRS}) {
        place(order, mesh.get(), MgcVector3(0, 1, 2), someRotation(), MgcVector3(1, 2, 3));
        place(order, df.get(), MgcVector3(0, 1, 2), someRotation(), MgcVector3(1, 2, 3));
        for (unsigned i = 0; i < mesh->numVertices; ++i)
            EXPECT_EQ(df->worldVertices[i], mesh->worldVertices[i]);
        for (unsigned i = 0; i < mesh->numFaces; ++i)
            EXPECT_EQ(df->worldFaceNormals[i], mesh->worldFaceNormals[i]);
        EXPECT_EQ(df->worldCenter, mesh->worldCenter);
        EXPECT_EQ(df->worldRadius, mesh->worldRadius);
        EXPECT_EQ(df->rotation, mesh->rotation);
    }
    // The cast selects an overload, since a bare nullptr would fit both. The test passes only if a
    // null mesh is accepted without a crash.
    meshTransformSRT(static_cast<ZYKmesh*>(nullptr), MgcVector3(), MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
}

TEST(ComputeFaceCenter, IsTheMeanOfThePoints)
{
    const MgcVector3 pts[] = {{1, 2, 3}, {3, 2, 1}, {2, 5, 2}, {-2, -1, 6}};
    EXPECT_EQ(computeFaceCenter(pts, 1), pts[0]);
    // The means are (1 + 3 + 2 - 2) / 4 = 1 for x, (2 + 2 + 5 - 1) / 4 = 2 for y and (3 + 1 + 2 +
    // 6) / 4 = 3 for z.
    const MgcVector3 c = computeFaceCenter(pts, 4);
    EXPECT_NEAR(c.x, 1.0, 1e-15);
    EXPECT_NEAR(c.y, 2.0, 1e-15);
    EXPECT_NEAR(c.z, 3.0, 1e-15);
    // A count of zero gives the zero vector, not the NaN that 0 / 0 would produce.
    EXPECT_EQ(computeFaceCenter(pts, 0), MgcVector3());
}

namespace {

// Every component with the same bits, or NaN in both. A NaN's sign and
// payload follow which operand of an addition or product the compiler puts
// first, which the scalar form does not fix either.
bool sameBits(const MgcVector3& a, const MgcVector3& b)
{
    // Comparing with == would not do: it takes -0 and 0 as equal, and a NaN as unequal to itself.
    return support::sameBitsOrBothNaN(a.x, b.x) && support::sameBitsOrBothNaN(a.y, b.y) &&
           support::sameBitsOrBothNaN(a.z, b.z);
}

// Scale-first placement written one vertex and one normal at a time, as the
// documented formulas read: the form the placement must match bit for bit.
struct PlainPlacement {
    std::vector<MgcVector3> vertices;
    std::vector<MgcVector3> normals;
    MgcVector3 centre;

    // Reads only local data and the given pose, so it can run before the placement it is compared
    // with. The order of the operations matters: folding scale and rotation into one matrix first,
    // for example, would round differently and break the match in the last bits.
    PlainPlacement(const ZYKmesh& mesh, const MgcVector3& t, const MgcMatrix3& r, const MgcVector3& s)
    {
        for (unsigned i = 0; i < mesh.numVertices; ++i)
            vertices.push_back(r * mul(mesh.vertices[i], s) + t);
        for (unsigned i = 0; i < mesh.numFaces; ++i) {
            const MgcVector3& n = mesh.faceNormals[i];
            // A true division per component. Multiplying by a stored 1 / s rounds twice and can
            // differ in the last bit.
            MgcVector3 w = r * MgcVector3(n.x / s.x, n.y / s.y, n.z / s.z);
            w.Unitize();
            normals.push_back(w);
        }
        centre = r * mul(mesh.center, s) + t;
    }
};

}  // namespace

// Values that rounding, signs and the exceptional values tell apart: ±0, subnormals,
// huge values, ±inf and NaN, in local points and normals, rotations,
// translations and scales (the unit scale too, which takes its own path), on
// odd and even face counts.
TEST(MeshPlacement, ScaleFirstMatchesThePlainFormulasBitForBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    // The extremes also meet each other inside the formulas: 1e300 times 1e300 overflows to
    // infinity, and infinity times zero gives NaN, so exceptional values arise midway as well as
    // in the input.
    const double edgeValues[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-310, -3 * tiny, 1e300, -1e300, 1e-7, inf, -inf, nan};
    // The fixed seed makes a failing round come back on the next run of the same build.
    std::mt19937_64 random(20261215);
    auto pick = [&](double edgeShare) {
        // edgeShare is the chance of taking a value from the table. With a share of 0 the
        // condition never holds, as the draw is never below 0, and the result is an ordinary
        // number between -4 and 4.
        if (std::uniform_real_distribution<double>(0.0, 1.0)(random) < edgeShare)
            return edgeValues[random() % std::size(edgeValues)];
        return std::uniform_real_distribution<double>(-4.0, 4.0)(random);
    };
    auto vector = [&](double edgeShare) { return MgcVector3(pick(edgeShare), pick(edgeShare), pick(edgeShare)); };
    for (int round = 0; round < 400; ++round) {
        // Vertex counts cycle through 1 to 9 and face counts through 1 to 14, the latter changing
        // every third round, so the two counts meet in varying combinations.
        const int vertexCount = 1 + round % 9;
        const int faceCount = 1 + (round / 3) % 14;
        ZYKmesh* raw = allocateMesh(vertexCount, faceCount);
        ASSERT_NE(raw, nullptr);
        support::MeshPtr mesh(raw);
        // The first 100 rounds use ordinary numbers only, so a failure there points to the
        // arithmetic itself and not to the handling of exceptional values.
        const double share = round < 100 ? 0.0 : 0.15;
        for (int i = 0; i < vertexCount; ++i)
            mesh->vertices[i] = vector(share);
        for (int i = 0; i < faceCount; ++i) {
            // Mostly unit normals, some tiny ones that stay as rotated.
            MgcVector3 n = vector(share);
            // Every fifth round keeps the length as drawn, so the placement can't rely on getting
            // unit normals.
            if (round % 5 != 0)
                n.Unitize();
            if (round % 7 == 0)
                n *= 1e-7;
            mesh->faceNormals[i] = n;
        }
        mesh->center = vector(share);
        MgcMatrix3 r;
        // Axis and angle are drawn without edge values, so the matrix starts as a proper rotation.
        r.FromAxisAngle(Unitized(MgcVector3(pick(0.0), pick(0.0), pick(0.0))), pick(0.0));
        // From round 200 on, odd rounds replace all nine entries with free values. The matrix is
        // then no rotation, and a shortcut that relied on unit or perpendicular rows would fail.
        if (round >= 200)
            for (int k = 0; k < 9; ++k)
                r[k / 3][k % 3] = round % 2 ? pick(0.1) : r[k / 3][k % 3];
        const MgcVector3 t = vector(share);
        // A random draw would hardly ever give exactly (1, 1, 1), so every third round sets it on
        // purpose.
        const MgcVector3 s = round % 3 == 0 ? MgcVector3(1, 1, 1) : vector(share);
        const PlainPlacement expected(*mesh, t, r, s);
        meshTransformSRT(mesh.get(), t, r, s);
        for (int i = 0; i < vertexCount; ++i)
            EXPECT_TRUE(sameBits(mesh->worldVertices[i], expected.vertices[size_t(i)]))
                << "round " << round << " vertex " << i;
        for (int i = 0; i < faceCount; ++i)
            EXPECT_TRUE(sameBits(mesh->worldFaceNormals[i], expected.normals[size_t(i)]))
                << "round " << round << " face " << i;
        EXPECT_TRUE(sameBits(mesh->worldCenter, expected.centre)) << "round " << round;
    }
}

// Normals right at the unitize tolerance: a length equal to it is left as
// rotated, the next double up is made unit, NaN and zero stay. Five faces, so
// the boundary falls in both lanes of a pair and the odd last face is placed
// on its own. Scales with x = +-1 keep the x lengths at the boundary.
TEST(MeshPlacement, NormalsAtTheUnitizeToleranceMatchThePlainFormulas)
{
    const double tolerance = MgcVector3::UNITIZE_TOLERANCE;
    // The next double above the tolerance, so no value lies between the length that is kept and
    // the one that is made unit.
    const double above = std::nextafter(tolerance, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only x is set, so the length is |x| and the y and z scales have no influence on which side
    // of the tolerance a normal falls.
    const MgcVector3 normals[] = {{tolerance, 0, 0}, {1, 0, 0}, {above, 0, 0}, {nan, 0, 0}, {0, 0, 0}};
    const MgcVector3 scales[] = {{1, 1, 1}, {1, 2, 0.5}, {-1, 4, 0.25}};
    const MgcVector3 t(0.5, -2, 3);
    for (unsigned c = 0; c < std::size(scales); ++c) {
        const MgcVector3& s = scales[c];
        ZYKmesh* raw = allocateMesh(3, int(std::size(normals)));
        ASSERT_NE(raw, nullptr);
        support::MeshPtr mesh(raw);
        mesh->vertices[0] = MgcVector3(1, 2, 3);
        mesh->vertices[1] = MgcVector3(-1, 0.5, 0);
        mesh->vertices[2] = MgcVector3(0, -4, 2);
        for (unsigned i = 0; i < std::size(normals); ++i)
            mesh->faceNormals[i] = normals[i];
        mesh->center = MgcVector3(0, -0.5, 5.0 / 3.0);
        // With the identity as rotation, the division by the scale is the only step before
        // unitizing that could change a length.
        const PlainPlacement expected(*mesh, t, MgcMatrix3::IDENTITY, s);
        meshTransformSRT(mesh.get(), t, MgcMatrix3::IDENTITY, s);
        for (unsigned i = 0; i < mesh->numVertices; ++i)
            EXPECT_TRUE(sameBits(mesh->worldVertices[i], expected.vertices[i])) << "scale " << c << " vertex " << i;
        for (unsigned i = 0; i < mesh->numFaces; ++i)
            EXPECT_TRUE(sameBits(mesh->worldFaceNormals[i], expected.normals[i])) << "scale " << c << " face " << i;
        EXPECT_TRUE(sameBits(mesh->worldCenter, expected.centre)) << "scale " << c;
        // The boundary itself, spelled out.
        EXPECT_EQ(mesh->worldFaceNormals[0].x, tolerance * s.x) << "scale " << c;
        // Made unit, this normal has x = 1 or x = -1, which is s.x itself.
        EXPECT_NEAR(mesh->worldFaceNormals[2].x, s.x, 1e-15) << "scale " << c;
        EXPECT_TRUE(std::isnan(mesh->worldFaceNormals[3].x)) << "scale " << c;
        EXPECT_EQ(mesh->worldFaceNormals[4], MgcVector3(0, 0, 0)) << "scale " << c;
    }
}

// The pose may be read from the mesh's own records: placing again at the
// recorded pose (after the local arrays changed), or at its world centre.
// Every argument is taken before the placement writes any record, so each
// call gives what the same call with copies of its arguments gives.
TEST(MeshPlacement, ArgumentsReadFromTheMeshItselfActAsCopies)
{
    // Tells which arguments of the second placement are read from the mesh's own records. For
    // RecordedScaleOnly the scale in the table serves the first placement only, and the second
    // uses (2, 2, 2).
    enum class Source { RecordedPose, WorldCentreAsTranslation, RecordedScaleOnly };
    const struct {
        Source source;
        MgcVector3 scale;
    } cases[] = {
        {Source::RecordedPose, MgcVector3(1, 1, 1)},
        {Source::RecordedPose, MgcVector3(2, 0.5, -3)},
        {Source::WorldCentreAsTranslation, MgcVector3(1, 1, 1)},
        {Source::WorldCentreAsTranslation, MgcVector3(1.5, 2, 0.25)},
        {Source::RecordedScaleOnly, MgcVector3(-1, 4, 0.5)},
    };
    const support::Solid shape = support::icosphere(1, 1.5, MgcVector3(0.25, -1, 2));
    for (unsigned c = 0; c < std::size(cases); ++c) {
        support::MeshPtr mesh = support::meshOf(shape, support::MeshFill{.bounds = true});
        // Has the same local data but skips the first placement. It is placed once, at the end,
        // with separate copies of the arguments.
        support::MeshPtr copy = support::meshOf(shape, support::MeshFill{.bounds = true});
        const MgcVector3 firstT(3, -1, 0.5);
        meshTransformSRT(mesh.get(), firstT, someRotation(), cases[c].scale);
        // The local arrays change between the placements.
        for (ZYKmesh* m : {mesh.get(), copy.get()}) {
            // Without this change a second placement at the recorded pose would give the results
            // already there, and a call that did nothing would pass.
            for (unsigned i = 0; i < m->numVertices; ++i)
                m->vertices[i] *= 1.25;
            m->center *= 1.25;
        }
        MgcVector3 t = firstT;
        MgcMatrix3 r = someRotation();
        MgcVector3 s = cases[c].scale;
        switch (cases[c].source) {
        case Source::RecordedPose: meshTransformSRT(mesh.get(), mesh->translation, mesh->rotation, mesh->scale); break;
        case Source::WorldCentreAsTranslation:
            // Saved before the call, which writes a new worldCenter. If the placement wrote the
            // centre first and read the translation afterwards, the vertices would be shifted by
            // the new centre and differ from the copy.
            t = mesh->worldCenter;
            meshTransformSRT(mesh.get(), mesh->worldCenter, r, s);
            break;
        case Source::RecordedScaleOnly:
            s = MgcVector3(2, 2, 2);
            // The record is set by hand to a scale the last placement did not use, so a stale
            // value would show in the vertices.
            mesh->scale = s;
            meshTransformSRT(mesh.get(), t, r, mesh->scale);
            break;
        }
        // The reference result: t, r and s are local variables here, so nothing written to this
        // mesh can change them during the call.
        meshTransformSRT(copy.get(), t, r, s);
        for (unsigned i = 0; i < mesh->numVertices; ++i)
            EXPECT_EQ(mesh->worldVertices[i], copy->worldVertices[i]) << "case " << c << " vertex " << i;
        for (unsigned i = 0; i < mesh->numFaces; ++i)
            EXPECT_EQ(mesh->worldFaceNormals[i], copy->worldFaceNormals[i]) << "case " << c << " face " << i;
        EXPECT_EQ(mesh->worldCenter, copy->worldCenter) << "case " << c;
        EXPECT_EQ(mesh->worldRadius, copy->worldRadius) << "case " << c;
        EXPECT_EQ(mesh->translation, t) << "case " << c;
        EXPECT_EQ(mesh->rotation, r) << "case " << c;
        EXPECT_EQ(mesh->scale, s) << "case " << c;
    }
}

// Placing without the normals writes what the full placement writes except
// the world normals, which keep whatever they held; odd and even counts, the
// unit scale and others.
TEST(MeshPlacement, KeepingNormalsPlacesAllElseAsTheFullPlacement)
{
    // The -0 in the last scale equals 0 but differs in its sign bit. It flattens the mesh in z and
    // shows whether the signs of the zero coordinates and of the recorded scale survive.
    const MgcVector3 scales[] = {{1, 1, 1}, {2, 0.5, -3}, {1, 1, -0.0}};
    std::mt19937_64 random(1216);
    auto value = [&] { return std::uniform_real_distribution<double>(-3.0, 3.0)(random); };
    for (unsigned c = 0; c < std::size(scales); ++c) {
        for (int vertexCount = 1; vertexCount <= 9; ++vertexCount) {
            const int faceCount = 1 + vertexCount % 4;
            ZYKmesh* rawFull = allocateMesh(vertexCount, faceCount);
            ZYKmesh* rawKept = allocateMesh(vertexCount, faceCount);
            ASSERT_NE(rawFull, nullptr);
            ASSERT_NE(rawKept, nullptr);
            support::MeshPtr full(rawFull);
            support::MeshPtr kept(rawKept);
            for (int i = 0; i < vertexCount; ++i)
                full->vertices[i] = kept->vertices[i] = MgcVector3(value(), value(), value());
            for (int i = 0; i < faceCount; ++i) {
                full->faceNormals[i] = kept->faceNormals[i] = Unitized(MgcVector3(value(), value(), value()));
                // A unit normal can't have a component of 7, so a write to this entry would be
                // noticed. The -0 would lose its sign if 0 were added to it, and i tells the
                // entries apart.
                kept->worldFaceNormals[i] = MgcVector3(7, -0.0, double(i));  // left as it is
            }
            full->center = kept->center = MgcVector3(value(), value(), value());
            full->radius = kept->radius = 2.5;
            MgcMatrix3 r;
            r.FromAxisAngle(Unitized(MgcVector3(value(), value(), value())), value());
            const MgcVector3 t(value(), value(), value());
            meshTransformSRT(full.get(), t, r, scales[c]);
            meshTransformSRTKeepingNormals(kept.get(), t, r, scales[c]);
            // Called only when a check fails, as gtest evaluates the streamed text just then; the
            // strings cost nothing in a passing run.
            const auto where = [&] {
                return "scale " + std::to_string(c) + " vertices " + std::to_string(vertexCount);
            };
            for (int i = 0; i < vertexCount; ++i)
                EXPECT_TRUE(sameBits(kept->worldVertices[i], full->worldVertices[i])) << where() << " vertex " << i;
            for (int i = 0; i < faceCount; ++i)
                EXPECT_TRUE(sameBits(kept->worldFaceNormals[i], MgcVector3(7, -0.0, double(i)))) << where();
            EXPECT_TRUE(sameBits(kept->worldCenter, full->worldCenter)) << where();
            EXPECT_EQ(kept->worldRadius, full->worldRadius) << where();
            EXPECT_EQ(kept->rotation, r) << where();
            EXPECT_TRUE(sameBits(kept->translation, t)) << where();
            EXPECT_TRUE(sameBits(kept->scale, scales[c])) << where();
        }
    }
    // A null mesh must be accepted here as well, as by the full placement.
    meshTransformSRTKeepingNormals(nullptr, MgcVector3(), MgcMatrix3::IDENTITY, MgcVector3(1, 1, 1));
}

// A mesh placed once with its rotated points handed back, then moved to other
// translations from them, matches the full placement at each translation:
// vertices, centre, radius, normals and records. Odd and even counts, the unit
// scale and others, translations with -0, huge and infinite coordinates.
TEST(MeshPlacement, TranslatingRotatedPointsMatchesTheFullPlacement)
{
    const double inf = std::numeric_limits<double>::infinity();
    const MgcVector3 scales[] = {{1, 1, 1}, {2, 0.5, -3}, {1e-3, 1, 7}};
    // Each move has to start from the rotated points. Shifting the world vertices by the
    // difference between two translations would add roundings, and after a huge translation the
    // small digits would already be gone.
    const MgcVector3 translations[] = {{0.25, -1, 3}, {-0.0, 0.0, -0.0}, {1e300, -1e-300, 5}, {inf, 2, -inf}};
    std::mt19937_64 random(1217);
    auto value = [&] { return std::uniform_real_distribution<double>(-3.0, 3.0)(random); };
    for (unsigned c = 0; c < std::size(scales); ++c) {
        for (int vertexCount = 1; vertexCount <= 9; ++vertexCount) {
            const int faceCount = 1 + vertexCount % 3;
            ZYKmesh* rawMoved = allocateMesh(vertexCount, faceCount);
            ASSERT_NE(rawMoved, nullptr);
            support::MeshPtr moved(rawMoved);
            for (int i = 0; i < vertexCount; ++i)
                moved->vertices[i] = MgcVector3(value(), value(), value());
            for (int i = 0; i < faceCount; ++i)
                moved->faceNormals[i] = Unitized(MgcVector3(value(), value(), value()));
            moved->center = MgcVector3(value(), value(), value());
            moved->radius = 1.75;
            MgcMatrix3 r;
            r.FromAxisAngle(Unitized(MgcVector3(value(), value(), value())), value());
            const MgcVector3& s = scales[c];
            // The buffer has room for one point more than the mesh has vertices, so ten for nine
            // vertices. It serves all four translations below, so a move must not change its
            // contents.
            std::vector<MgcVector3> rotated(size_t(vertexCount) + 1);
            // The translation of this first placement is arbitrary, and no check uses it: the
            // moves below must replace it fully, with nothing of it left in the results.
            meshTransformSRTHandingBackRotated(moved.get(), MgcVector3(value(), value(), value()), r, s,
                                               rotated.data());
            for (const MgcVector3& t : translations) {
                // The copy is placed in full from its local data, so the expected values don't
                // depend on the earlier moves.
                support::MeshPtr full(copyMesh(moved.get()));
                ASSERT_NE(full, nullptr);
                meshTransformSRT(full.get(), t, r, s);
                meshTranslateRotated(moved.get(), t, rotated.data());
                const auto where = [&] {
                    return "scale " + std::to_string(c) + " vertices " + std::to_string(vertexCount) + " t " +
                           std::to_string(t.x);
                };
                for (int i = 0; i < vertexCount; ++i)
                    EXPECT_TRUE(sameBits(moved->worldVertices[i], full->worldVertices[i]))
                        << where() << " vertex " << i;
                // A translation neither turns nor stretches the mesh, so the normals from the
                // first placement must still equal freshly computed ones.
                for (int i = 0; i < faceCount; ++i)
                    EXPECT_TRUE(sameBits(moved->worldFaceNormals[i], full->worldFaceNormals[i])) << where();
                EXPECT_TRUE(sameBits(moved->worldCenter, full->worldCenter)) << where();
                EXPECT_EQ(moved->worldRadius, full->worldRadius) << where();
                EXPECT_EQ(moved->rotation, r) << where();
                EXPECT_TRUE(sameBits(moved->translation, t)) << where();
                EXPECT_TRUE(sameBits(moved->scale, s)) << where();
            }
        }
    }
    // With a null mesh the call must return without touching the buffer, which is null here too.
    meshTranslateRotated(nullptr, MgcVector3(), nullptr);
}
