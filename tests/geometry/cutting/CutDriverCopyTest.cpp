// Cutting a read-only source into a new mesh (cutCopyByPlane) gives what
// cutting a copy of it in place gives, in every field, and leaves the source
// as it was, also when an allocation fails.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "geometry/cutting/CutDriver.h"
#include "support/DFmeshFields.h"
#include "support/HeapCounter.h"
#include "support/TestMeshes.h"

using Mgc::MgcVector3;

namespace {

struct CopyCase {
    const char* name;
    support::Solid solid;
    unsigned uvSets;
    MgcVector3 normal, point;
};

// The source as a shatter holds it: bounds filled, a placement that is not
// the identity, connected parts labelled (a copy counts none).
support::DFMeshPtr sourceFor(const CopyCase& c)
{
    support::DFMeshPtr mesh = support::dfMeshOf(c.solid, c.uvSets, true);
    cutMeshByPlane(mesh.get(), MgcVector3(1, 0, 0), MgcVector3(-100, 0, 0), true);
    Mgc::MgcMatrix3 turn;
    turn.FromAxisAngle(MgcVector3(0.0, 0.6, 0.8), 0.7);
    mesh->rotation = turn;
    mesh->translation = MgcVector3(0.25, -1.5, 3.0);
    mesh->scale = MgcVector3(2.0, 0.5, 1.25);
    mesh->faces[0].pieceId = 7;
    mesh->faces[1].shadingIndex = 2;
    return mesh;
}

// The solid with one more vertex that no face uses.
support::Solid withUnusedVertex(support::Solid solid, const MgcVector3& at)
{
    solid.points.push_back(at);
    return solid;
}

std::vector<CopyCase> copyCases()
{
    return {
        {"non-convex prism, three UV sets", support::lPrism(), 3, {1, 0.3, 0.1}, {0.7, 0.6, 0.5}},
        {"cube without UVs", support::unitCube(), 0, {0.2, -1, 0.4}, {0.5, 0.3, 0.5}},
        // The kept half touches itself along an edge: its vertices are split.
        {"cubes sharing an edge", support::cubesSharingAnEdge(), 1, {0, 0, 1}, {0, 0, 0.5}},
        // The plane passes vertices: faces are re-formed a second time.
        {"triangulated cube through vertices", support::triangulated(support::unitCube()), 1, {1, 1, 0}, {0.5, 0.5, 0}},
        {"two boxes, one dropped whole",
         support::join({support::box({0, 0, 0}, {1, 1, 1}), support::box({3, 0, 0}, {4, 1, 1})}),
         2,
         {-1, 0.1, 0},
         {2.0, 0.5, 0.5}},
        {"sphere, most faces dropped", support::icosphere(2, 1.0, MgcVector3()), 2, {0.3, 1, -0.2}, {0.1, 0.6, 0.0}},
        {"kept whole", support::unitCube(), 1, {1, 0, 0}, {-5, 0, 0}},
        {"nothing left", support::unitCube(), 1, {1, 0, 0}, {5, 0, 0}},
        // Every face goes although a vertex lies above the plane.
        {"nothing left but an unused vertex above",
         withUnusedVertex(support::unitCube(), {6, 0.5, 0.5}),
         1,
         {1, 0, 0},
         {5, 0, 0}},
        {"plane along a face", support::unitCube(), 1, {0, 0, 1}, {0.5, 0.5, 1.0}},
        // A corner on the plane used only by a face below it, where another
        // face's edge crosses the plane: the split meets that corner.
        {"corner on the plane used only below",
         {{{-1, -1, -1}, {0, 0, 0}, {1, -1, -1}, {0, -0.5, -1}, {0, 0.5, 1}, {1, 1, 1}}, {{0, 1, 2}, {3, 4, 5}}},
         1,
         {0, 0, 1},
         {0, 0, 0}},
    };
}

}  // namespace

TEST(CutCopyByPlane, EqualsCuttingACopyInPlaceAndLeavesTheSource)
{
    for (const CopyCase& c : copyCases()) {
        SCOPED_TRACE(c.name);
        support::DFMeshPtr source = sourceFor(c);
        support::DFMeshPtr twin = sourceFor(c);
        support::DFMeshPtr copy(copyDFMesh(source.get()));
        ASSERT_NE(copy, nullptr);
        const int expected = cutMeshByPlane(copy.get(), c.normal, c.point, false);

        ZYK_DFmesh* made = nullptr;
        const int result = cutCopyByPlane(source.get(), c.normal, c.point, &made);
        support::DFMeshPtr cut(made);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(support::meshFieldDifference(*source, *twin), "");
        if (expected == kCutMade) {
            ASSERT_NE(cut, nullptr);
            EXPECT_EQ(support::meshFieldDifference(*cut, *copy), "");
        } else {
            EXPECT_EQ(cut, nullptr);
        }
    }
}

// The cut reads the UVs of the sets it loads from the source, and the new
// mesh holds copies only of the others: every set stays as a copy holds it
// when set 0 is missing (with or without the flag declaring further sets).
TEST(CutCopyByPlane, UVSetsTheCutDoesNotLoadStayAsACopyHoldsThem)
{
    enum class Edit { SetZeroMissing, FlagClearedSetZeroMissing };
    for (const Edit edit : {Edit::SetZeroMissing, Edit::FlagClearedSetZeroMissing}) {
        SCOPED_TRACE(static_cast<int>(edit));
        const CopyCase c{"prism", support::lPrism(), 3, {1, 0.3, 0.1}, {0.7, 0.6, 0.5}};
        const auto edited = [&]() {
            support::DFMeshPtr mesh = sourceFor(c);
            if (edit == Edit::FlagClearedSetZeroMissing)
                mesh->flags = static_cast<std::uint16_t>(mesh->flags & ~kFaceFlagMultiUV);
            delete[] mesh->uvs;
            mesh->uvs = nullptr;
            return mesh;
        };
        support::DFMeshPtr source = edited();
        support::DFMeshPtr twin = edited();
        support::DFMeshPtr copy(copyDFMesh(source.get()));
        ASSERT_NE(copy, nullptr);
        // A copy holds the further sets the flags declare, and only those.
        ASSERT_EQ(copy->extraUVs[0] != nullptr, edit == Edit::SetZeroMissing);
        const int expected = cutMeshByPlane(copy.get(), c.normal, c.point, false);
        ASSERT_EQ(expected, kCutMade);

        ZYK_DFmesh* made = nullptr;
        EXPECT_EQ(cutCopyByPlane(source.get(), c.normal, c.point, &made), expected);
        support::DFMeshPtr cut(made);
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(support::meshFieldDifference(*cut, *copy), "");
        EXPECT_EQ(support::meshFieldDifference(*source, *twin), "");
    }
}

// One working-scale record kept across many cuts of one source, as a
// shatter keeps it: it is filled by the first cut and every cut still equals
// cutting a fresh copy in place.
TEST(CutCopyByPlane, ScaleKeptAcrossCutsOfOneSourceGivesTheSameCuts)
{
    for (const CopyCase& c : copyCases()) {
        SCOPED_TRACE(c.name);
        support::DFMeshPtr source = sourceFor(c);
        const MgcVector3 centre = source->worldCenter;
        const std::vector<std::pair<MgcVector3, MgcVector3>> planes = {
            {c.normal, c.point},
            {-c.normal, c.point},
            {MgcVector3(0.3, 1, 0.2), centre},
            {MgcVector3(-1, 0.1, 0.5), centre + MgcVector3(0.1, 0.0, -0.05)},
            {c.normal, c.point},
        };
        SourceScale scale;
        for (std::size_t i = 0; i < planes.size(); ++i) {
            SCOPED_TRACE(i);
            support::DFMeshPtr copy(copyDFMesh(source.get()));
            ASSERT_NE(copy, nullptr);
            const int expected = cutMeshByPlane(copy.get(), planes[i].first, planes[i].second, false);
            ZYK_DFmesh* made = nullptr;
            const int result = cutCopyByPlane(source.get(), planes[i].first, planes[i].second, &made, &scale);
            support::DFMeshPtr cut(made);
            EXPECT_TRUE(scale.known);
            EXPECT_EQ(result, expected);
            if (expected == kCutMade) {
                ASSERT_NE(cut, nullptr);
                EXPECT_EQ(support::meshFieldDifference(*cut, *copy), "");
            } else {
                EXPECT_EQ(cut, nullptr);
            }
        }
    }
}

// Whether every corner of a written cut names one of its vertices, as the
// cuts report it to callers that would otherwise check the corners again:
// true exactly when the cut wrote a mesh, and then true of that mesh.
TEST(CutCopyByPlane, ReportsCornersInRangeExactlyWhenItWritesACut)
{
    auto cornersNameVertices = [](const ZYK_DFmesh& mesh) {
        for (std::uint32_t f = 0; f < mesh.numFaces; ++f)
            for (std::uint32_t k = 0; k < mesh.faces[f].numVertices; ++k)
                if (mesh.faces[f].vertexIndices[k] >= mesh.numVertices)
                    return false;
        return true;
    };
    for (const CopyCase& c : copyCases()) {
        SCOPED_TRACE(c.name);
        support::DFMeshPtr source = sourceFor(c);
        ZYK_DFmesh* made = nullptr;
        bool inRange = true;
        const int result = cutCopyByPlane(source.get(), c.normal, c.point, &made, nullptr, &inRange);
        support::DFMeshPtr cut(made);
        EXPECT_EQ(inRange, result == kCutMade);
        if (cut != nullptr) {
            EXPECT_TRUE(cornersNameVertices(*cut));
        }

        support::DFMeshPtr copy(copyDFMesh(source.get()));
        ASSERT_NE(copy, nullptr);
        inRange = true;
        const int inPlace = cutCheckedMeshByPlane(copy.get(), c.normal, c.point, &inRange);
        EXPECT_EQ(inPlace, result);
        EXPECT_EQ(inRange, inPlace == kCutMade);
        EXPECT_TRUE(cornersNameVertices(*copy));
    }
}

TEST(CutCopyByPlane, RefusesWhatCuttingACopyRefuses)
{
    ZYK_DFmesh* made = nullptr;
    EXPECT_EQ(cutCopyByPlane(nullptr, MgcVector3(1, 0, 0), MgcVector3(), &made), kCutNothingLeft);
    EXPECT_EQ(made, nullptr);
    support::DFMeshPtr cube = support::dfMeshOf(support::unitCube(), 1);
    EXPECT_EQ(cutCopyByPlane(cube.get(), MgcVector3(1, 0, 0), MgcVector3(0.5, 0, 0), nullptr), kCutNothingLeft);
    // A corner naming no vertex: the cutter refuses the mesh, as it refuses
    // the copy.
    cube->faces[2].vertexIndices[1] = 99;
    support::DFMeshPtr copy(copyDFMesh(cube.get()));
    EXPECT_EQ(cutMeshByPlane(copy.get(), MgcVector3(1, 0, 0), MgcVector3(0.5, 0, 0), false), kCutNothingLeft);
    EXPECT_EQ(cutCopyByPlane(cube.get(), MgcVector3(1, 0, 0), MgcVector3(0.5, 0, 0), &made), kCutNothingLeft);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(cube->faces[2].vertexIndices[1], 99u);
}

TEST(CutCopyByPlane, EveryFailedAllocationLeavesTheSourceAndGivesNothing)
{
    for (const CopyCase& c : copyCases()) {
        if (std::string(c.name) == "sphere, most faces dropped")
            continue;  // many allocations; the other cases cover every path
        SCOPED_TRACE(c.name);
        support::DFMeshPtr source = sourceFor(c);
        support::DFMeshPtr twin = sourceFor(c);
        ZYK_DFmesh* made = nullptr;
        const int expected = cutCopyByPlane(source.get(), c.normal, c.point, &made);
        support::DFMeshPtr reference(made);

        bool completed = false;
        for (long k = 1; k < 20000 && !completed; ++k) {
            ZYK_DFmesh* cut = nullptr;
            bool threw = false;
            int result = 0;
            heapcounter::failAllocationNumber(k);
            try {
                result = cutCopyByPlane(source.get(), c.normal, c.point, &cut);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            const bool reached = heapcounter::stopFailing();
            support::DFMeshPtr held(cut);
            ASSERT_EQ(support::meshFieldDifference(*source, *twin), "") << "allocation " << k;
            if (threw) {
                EXPECT_EQ(cut, nullptr) << "allocation " << k;
            } else if (!reached) {
                completed = true;
                EXPECT_EQ(result, expected);
                if (reference != nullptr) {
                    ASSERT_NE(held, nullptr);
                    EXPECT_EQ(support::meshFieldDifference(*held, *reference), "");
                }
            } else {
                // The copy without faces could not be made: nothing is cut.
                EXPECT_EQ(result, kCutNothingLeft) << "allocation " << k;
                EXPECT_EQ(cut, nullptr) << "allocation " << k;
            }
        }
        EXPECT_TRUE(completed);
    }
}

// A mesh holding further UV sets that some or all of its faces, or the mesh
// itself, do not declare (their flags lack kFaceFlagMultiUV): cutting into a
// new mesh and cutting a copy in place give the same faces, UV indices of
// every set and UV arrays, and every UV array the cut mesh holds has its
// numUVs entries. Sets the mesh does not declare are not in use: a copy
// holds none of them, nor does either cut.
TEST(CutCopyByPlane, UVSetsTheFlagsDoNotDeclareCutAsACopyCutsThem)
{
    struct Undeclared {
        const char* name;
        std::uint32_t step;  // every step-th face lacks the flag
        bool mesh;           // the mesh lacks it too
    };
    const std::vector<std::pair<MgcVector3, MgcVector3>> planes = {
        {{1, 0.3, 0.1}, {0.7, 0.6, 0.5}},
        {{1, 0.2, 0.1}, {0.4, 1.0, 1.5}},
        {{0, 0, 1}, {0, 0, 0.5}},
        {{-1, 0.1, 0.5}, {0.5, 0.5, 0.5}},
    };
    for (const CopyCase& c : {CopyCase{"prism", support::lPrism(), 3, {}, {}},
                              CopyCase{"box", support::box({0, 0, 0}, {1, 2, 3}), 2, {}, {}}})
        for (const Undeclared u : {Undeclared{"every face", 1, false}, Undeclared{"every other face", 2, false},
                                   Undeclared{"the mesh and every face", 1, true}})
            for (const auto& [normal, point] : planes) {
                SCOPED_TRACE(std::string(c.name) + ", " + u.name);
                SCOPED_TRACE(testing::Message() << normal.x << " " << normal.y << " " << normal.z);
                const auto undeclared = [&] {
                    support::DFMeshPtr mesh = sourceFor(c);
                    for (std::uint32_t f = 0; f < mesh->numFaces; f += u.step)
                        mesh->faces[f].flags = static_cast<std::uint16_t>(mesh->faces[f].flags & ~kFaceFlagMultiUV);
                    if (u.mesh)
                        mesh->flags = static_cast<std::uint16_t>(mesh->flags & ~kFaceFlagMultiUV);
                    return mesh;
                };
                support::DFMeshPtr source = undeclared();
                support::DFMeshPtr twin = undeclared();
                support::DFMeshPtr copy(copyDFMesh(source.get()));
                ASSERT_NE(copy, nullptr);
                const int expected = cutMeshByPlane(copy.get(), normal, point, false);
                ZYK_DFmesh* made = nullptr;
                ASSERT_EQ(cutCopyByPlane(source.get(), normal, point, &made), expected);
                support::DFMeshPtr cut(made);
                EXPECT_EQ(support::meshFieldDifference(*source, *twin), "");
                if (expected != kCutMade)
                    continue;
                ASSERT_NE(cut, nullptr);
                EXPECT_EQ(support::meshFieldDifference(*cut, *copy), "");
                // Every set's indices, declared or not, and every UV array.
                ASSERT_EQ(cut->numFaces, copy->numFaces);
                ASSERT_EQ(cut->numUVs, copy->numUVs);
                for (unsigned s = 0; s + 1 < kMaxUVSets; ++s) {
                    SCOPED_TRACE(s + 1);
                    ASSERT_EQ(cut->extraUVs[s] == nullptr, copy->extraUVs[s] == nullptr);
                    EXPECT_EQ(cut->extraUVs[s] != nullptr, !u.mesh && s + 1 < c.uvSets);
                    for (std::uint32_t i = 0; cut->extraUVs[s] != nullptr && i < cut->numUVs; ++i) {
                        EXPECT_EQ(cut->extraUVs[s][i].x, copy->extraUVs[s][i].x) << "UV " << i;
                        EXPECT_EQ(cut->extraUVs[s][i].y, copy->extraUVs[s][i].y) << "UV " << i;
                    }
                    for (std::uint32_t f = 0; f < cut->numFaces; ++f) {
                        const DFmeshFace& a = cut->faces[f];
                        const DFmeshFace& b = copy->faces[f];
                        ASSERT_EQ(a.extraUVIndices[s] == nullptr, b.extraUVIndices[s] == nullptr) << "face " << f;
                        for (std::uint32_t k = 0; a.extraUVIndices[s] != nullptr && k < a.numVertices; ++k)
                            EXPECT_EQ(a.extraUVIndices[s][k], b.extraUVIndices[s][k])
                                << "face " << f << " corner " << k;
                    }
                }
            }
}
