/*
 * Times subdivideFlaggedFaces on a small cube at increasing refinement levels. Each iteration
 * builds a new cube, with the flag that selects a face set on all six quads, refines it and
 * destroys it, with only the refinement inside the timed stretch. The face and vertex counts are
 * read before the mesh is destroyed and reported after the loop, so they describe the last
 * iteration.
 */
#include <benchmark/benchmark.h>

#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/shatter/FaceSubdivision.h"

namespace {

// The unit cube with one UV set, every face marked for subdivision.
ZYK_DFmesh* makeMarkedCube()
{
    const Mgc::MgcVector3 corners[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const unsigned quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    ZYK_DFmesh* mesh = allocateDFMesh(8, 8, 6, 1);
    for (unsigned i = 0; i < 8; ++i) {
        mesh->vertices[i] = corners[i];
        mesh->worldVertices[i] = corners[i];
        // The UV drops z, so corners 0 and 4 both map to (0, 0) and the four side quads have no
        // area in UV space.
        mesh->uvs[i] = Mgc::MgcVector3(corners[i][0], corners[i][1], 0.0);
    }
    for (unsigned f = 0; f < 6; ++f) {
        DFmeshFace& face = mesh->faces[f];
        // Sizing comes before the index writes below, which need room for four corners and one UV
        // set.
        face.resize(4, 1);
        face.alive = 1;
        face.flags = kFaceFlagHostCutFace;
        for (unsigned k = 0; k < 4; ++k) {
            face.vertexIndices[k] = quads[f][k];
            face.uvIndices[k] = quads[f][k];
        }
        face.numVertices = 4;
    }
    for (int k = 0; k < 3; ++k) {
        mesh->rotation(k, k) = 1.0;
        mesh->scale[k] = 1.0;
    }
    return mesh;
}

// Refining every face of a cube; the deeper levels are dominated by welding.
void BM_SubdivideCubeFaces(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    std::size_t faces = 0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        // Refinement changes the mesh in place, so a used cube cannot serve the next iteration.
        state.PauseTiming();
        ZYK_DFmesh* mesh = makeMarkedCube();
        state.ResumeTiming();
        subdivideFlaggedFaces(mesh, kFaceFlagHostCutFace, levels);
        faces = mesh->numFaces;
        vertices = mesh->numVertices;
        state.PauseTiming();
        destroyDFMesh(&mesh);
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_SubdivideCubeFaces)->DenseRange(1, 5);

}  // namespace
