// The mesh wireframe: each face of the body's mesh in face order, a
// triangle, a quad or a polygon by its corner count, its local vertices
// carried into the locator's space by the body's matrix.
#include "src/drawing/MeshWireframe.h"

#include "host/GlRecorder.h"
#include "host/MPoint.h"
#include "host/MTransformationMatrix.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

using zykhost::GlCall;
using zykhost::GlRecorder;

namespace {

// A mesh of one triangle, one quad, one pentagon and one face of 32 corners,
// all on the ring of points k = 0..31 at angle k * 2 pi / 32 in the XY plane.
ZYKmesh* ringMesh()
{
    ZYKmesh* mesh = allocateMesh(32, 4);
    for (int k = 0; k < 32; ++k) {
        const double a = k * 2.0 * std::numbers::pi / 32.0;
        mesh->vertices[k] = Mgc::MgcVector3(std::cos(a), std::sin(a), 0.25 * k);
    }
    const int counts[4] = {3, 4, 5, 32};
    for (int f = 0; f < 4; ++f) {
        mesh->faces[f].numVertices = static_cast<std::uint32_t>(counts[f]);
        for (int k = 0; k < counts[f]; ++k)
            mesh->faces[f].vertexIndices[k] = static_cast<std::uint32_t>((k * 7 + f) % 32);
    }
    return mesh;
}

}  // namespace

TEST(MeshWireframeTest, EachFaceByItsCornerCountWithVerticesInTheLocatorsSpace)
{
    ZYKmesh* mesh = ringMesh();
    ASSERT_NE(mesh, nullptr);
    MTransformationMatrix pose;
    pose.rotateTo(MQuaternion(0.3, MVector(1.0, 2.0, 3.0)));
    pose.setTranslation(MVector(-2.0, 0.5, 4.0));
    const double scale[3] = {0.5, 2.0, 1.0};
    pose.setScale(scale);
    const MMatrix N = pose.asMatrix();

    GlRecorder::clear();
    drawMeshWireframe(*mesh, N);
    const auto& log = GlRecorder::log();

    const GLenum modes[4] = {GL_TRIANGLES, GL_QUADS, GL_POLYGON, GL_POLYGON};
    size_t i = 0;
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        ASSERT_LT(i, log.size());
        EXPECT_EQ(log[i], (GlCall{"glBegin", {double(modes[f])}, ""}));
        ++i;
        for (std::uint32_t k = 0; k < mesh->faces[f].numVertices; ++k, ++i) {
            ASSERT_LT(i, log.size());
            ASSERT_EQ(log[i].name, "glVertex3fv");
            // v * N with the translation: the point's place in the locator's space.
            const Mgc::MgcVector3& v = mesh->vertices[mesh->faces[f].vertexIndices[k]];
            const MPoint p = MPoint(v.x, v.y, v.z) * N;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(log[i].args[c], p[c], 1e-5) << k;
        }
        ASSERT_LT(i, log.size());
        EXPECT_EQ(log[i].name, "glEnd");
        ++i;
    }
    EXPECT_EQ(i, log.size());
    destroyMesh(&mesh);
}

TEST(MeshWireframeTest, AFaceRecordNeverReadsPastItsThirtyTwoCorners)
{
    ZYKmesh* mesh = ringMesh();
    ASSERT_NE(mesh, nullptr);
    mesh->faces[3].numVertices = 40;
    GlRecorder::clear();
    drawMeshWireframe(*mesh, MMatrix());
    size_t vertices = 0;
    for (const GlCall& c : GlRecorder::log())
        vertices += c.name == "glVertex3fv";
    EXPECT_EQ(vertices, 3u + 4u + 5u + 32u);
    destroyMesh(&mesh);
    GlRecorder::clear();
}
