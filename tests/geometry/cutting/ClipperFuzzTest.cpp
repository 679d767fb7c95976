// Many random cuts of random meshes: every result is a valid mesh record.
// Under the sanitizer build this also checks for overruns and leaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/cutting/Clipper.h"
#include "support/CutSupport.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

// A prism over a random star-shaped polygon (non-convex top and bottom).
void starPrism(std::mt19937& rng, unsigned corners, std::vector<MgcVector3>& points, support::FaceList& faces)
{
    // The radius stays at 0.25 or more, so no corner falls on the axis. As the angles only
    // increase, by at most a third of a turn, the outline cannot cross itself however the radii
    // jump.
    std::uniform_real_distribution<double> radius(0.25, 1.0);
    std::uniform_real_distribution<double> height(0.2, 1.5);
    const double h = height(rng);
    points.clear();
    faces.clear();
    for (unsigned k = 0; k < corners; ++k) {
        const double t = 2.0 * M_PI * k / corners;
        const double r = radius(rng);
        points.push_back({r * std::cos(t), r * std::sin(t), 0.0});
    }
    for (unsigned k = 0; k < corners; ++k) {
        // Top corner k gets index corners + k, directly above bottom corner k; the side faces
        // below count on this.
        points.push_back(points[k] + MgcVector3(0, 0, h));
    }
    std::vector<unsigned> bottom;
    std::vector<unsigned> top;
    for (unsigned k = 0; k < corners; ++k) {
        // The bottom runs backwards so that it faces down while the top faces up: for 4 corners
        // the lists are 3, 2, 1, 0 and 4, 5, 6, 7.
        bottom.push_back(corners - 1 - k);
        top.push_back(corners + k);
        const unsigned next = (k + 1) % corners;
        faces.push_back({k, next, corners + next, corners + k});
    }
    faces.push_back(bottom);
    faces.push_back(top);
}

template <class Mesh>
void checkRecord(const Mesh& m, const MgcVector3& n, const MgcVector3& workingPoint)
{
    // The kept side is the one the normal points to, so no vertex may lie behind the plane by more
    // than the small tolerance. The point must be in the same working scale as the vertices.
    for (unsigned i = 0; i < m.numVertices; ++i) {
        ASSERT_GE(n.Dot(m.worldVertices[i] - workingPoint), -1e-5);
    }
    for (unsigned f = 0; f < m.numFaces; ++f) {
        const auto& face = m.faces[f];
        ASSERT_GE(face.numVertices, 3u);
        ASSERT_EQ(face.alive, 1);
        for (unsigned k = 0; k < face.numVertices; ++k) {
            ASSERT_LT(face.vertexIndices[k], m.numVertices);
            // UV indices are checked only when the mesh has UVs, as there is no range for them
            // otherwise.
            if (m.numUVs > 0) {
                ASSERT_LT(face.uvIndices[k], m.numUVs);
            }
        }
    }
}

}  // namespace

TEST(ClipperFuzz, TenThousandRandomCutsGiveValidMeshes)
{
    std::mt19937 rng(20261214);
    // Kind 0 is a convex mesh, 1 and 2 are star prisms with one and three UV sets, and 3 is a star
    // prism in the engine's mesh record.
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<unsigned> cornerCount(3, 30);
    std::uniform_real_distribution<double> offset(-0.8, 0.8);
    int cuts = 0;
    int madeCuts = 0;
    std::vector<MgcVector3> points;
    support::FaceList faces;
    // Each mesh adds 20 cuts, so 500 meshes make exactly 10000.
    while (cuts < 10000) {
        const int k = kind(rng);
        support::DFMeshPtr source;
        support::MeshPtr engineSource;
        if (k == 0) {
            source = support::randomConvexDF(rng, 5 + cornerCount(rng));
        } else {
            starPrism(rng, cornerCount(rng), points, faces);
            if (k == 3) {
                engineSource = support::meshOf(points, faces, support::kPlacedWithUVs);
            } else {
                source = support::dfMeshOf(points, faces, k == 2 ? 3 : 1);
            }
        }
        for (int plane = 0; plane < 20; ++plane, ++cuts) {
            const MgcVector3 n = support::randomUnit(rng);
            const MgcVector3 point = n * offset(rng) + MgcVector3(0, 0, 0.3);
            const int flags = plane % 2 == 0 ? 0 : kClipFlagCaps;
            double s = 0;
            int r;
            if (engineSource) {
                // Each plane cuts a new copy, so that results of earlier cuts do not build up.
                support::MeshPtr mesh(copyMesh(engineSource.get()));
                mesh->rotation.SetIdentity();
                mesh->scale = MgcVector3(1, 1, 1);
                r = support::cutZYK(mesh.get(), n, point, flags, &s);
                if (r == kClipCut) {
                    checkRecord(*mesh, n, point * s);
                }
            } else {
                ASSERT_TRUE(source);
                support::DFMeshPtr mesh(copyDFMesh(source.get()));
                mesh->rotation.SetIdentity();
                mesh->scale = MgcVector3(1, 1, 1);
                r = support::cutDF(mesh.get(), n, point, flags, &s);
                if (r == kClipCut) {
                    checkRecord(*mesh, n, point * s);
                }
            }
            ASSERT_TRUE(r == kClipCut || r == kClipKeptWhole || r == kClipRemoved);
            madeCuts += r == kClipCut ? 1 : 0;
            // An assertion that fails inside checkRecord leaves only that function, so the test
            // has to stop itself here.
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    // Whole and removed meshes skip checkRecord, so more than half of the planes must really cut
    // for the run to mean anything.
    EXPECT_GT(madeCuts, 5000);
}
