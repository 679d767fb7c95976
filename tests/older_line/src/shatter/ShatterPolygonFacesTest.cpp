// The older line reads every host polygon, holed or not, as one engine face.
#include "support/CutPartMeshes.h"
#include "support/OlderShatterFixture.h"

#include "geometry/mesh/ZYK_DFmesh.h"
#include "src/shatter/ShatterMeshBridge.h"

// Builds a two-polygon mesh whose first polygon has a hole, converts it with
// buildZykDFmeshFromMesh, and compares the engine faces with the host's polygons one to one.
// Shading index and cut-face mark differ between the two polygons, so data that slips to the
// neighbouring face is noticed.
TEST_F(OlderShatterFixture, HoledPolygonStaysOneFaceWithItsData)
{
    // The blind data type is declared before setIntBlindData uses its id further down.
    ASSERT_TRUE(run(MString("blindDataType -id ") + kCutFaceBlindDataId + kCutFaceTypeDeclaration));
    // Face 0: a square with a square hole; face 1: a separate quad.
    MPointArray points;
    for (const auto& p : std::vector<MPoint>{{-2, 0, -2},
                                             {-2, 0, 2},
                                             {2, 0, 2},
                                             {2, 0, -2},
                                             {-1, 0, -1},
                                             {1, 0, -1},
                                             {1, 0, 1},
                                             {-1, 0, 1},
                                             {3, 1, 0},
                                             {3, 1, 1},
                                             {4, 1, 1},
                                             {4, 1, 0}})
        points.append(p);
    MIntArray counts, connects;
    for (int c : {4, 4})
        counts.append(c);
    // Points 4 to 7 are left out here: they are the hole's corners and come in through addHole.
    for (int v : {0, 1, 2, 3, 8, 9, 10, 11})
        connects.append(v);
    MFnMesh fn;
    const MObject transform = fn.create(12, 2, points, counts, connects);
    MIntArray hole;
    for (int v : {4, 5, 6, 7})
        hole.append(v);
    ASSERT_TRUE(fn.addHole(0, hole));
    MFnDagNode(transform).setName("holed");
    // Marks polygon 0 alone, so that the flag can be checked as set on face 0 and as clear on face
    // 1.
    ASSERT_TRUE(fn.setIntBlindData(0, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName, 1));
    MIntArray shading;
    // Two different values, neither of them 0, so swapped or unfilled indexes do not pass.
    shading.append(3);
    shading.append(1);
    MStringArray uvSetNames;
    MFnMesh mesh(meshOf("holed"));
    cutparts::Part part(buildZykDFmeshFromMesh(mesh, shading, uvSetNames));
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->numFaces, 2u) << "as many faces as polygons";
    MIntArray polygon;
    mesh.getPolygonVertices(0, polygon);
    // The expected corner count is what the host reports for the holed polygon, not a number
    // written here, and the order is compared with the same list.
    ASSERT_EQ(part->faces[0].numVertices, polygon.length());
    for (unsigned int k = 0; k < polygon.length(); ++k)
        EXPECT_EQ(part->faces[0].vertexIndices[k], static_cast<std::uint32_t>(polygon[k])) << "in polygon order";
    EXPECT_EQ(part->faces[0].shadingIndex, 3);
    EXPECT_NE(part->faces[0].flags & kFaceFlagHostCutFace, 0);
    EXPECT_EQ(part->faces[1].numVertices, 4u);
    EXPECT_EQ(part->faces[1].shadingIndex, 1) << "the next face keeps its own polygon's data";
    EXPECT_EQ(part->faces[1].flags & kFaceFlagHostCutFace, 0);
}
