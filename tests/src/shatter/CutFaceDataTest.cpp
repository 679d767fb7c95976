// Cut-face data: reading values and marking the faces that neighbouring
// shards share with a mesh being shattered again.
#include "support/CutPartMeshes.h"
#include "support/ShatterTestFixture.h"

#include "src/shatter/ShatterMeshBridge.h"

namespace {

// Reads and writes the per-face cut value on cubes built by command, then checks which faces
// change when neighbours under a group are compared. The marks go onto the scene meshes first,
// because the part is built from a mesh that must already carry them. The comparison takes that
// part and the group's path, and its outcome is read back from the scene meshes. Faces are picked
// by object-space normal, so moving or turning the cubes does not change which face a test means.
class CutFaceMarks : public ShatterFixture {
public:
    void SetUp() override
    {
        ShatterFixture::SetUp();
        // The blind data type has to exist before a face can take a value of this id.
        ASSERT_TRUE(run(MString("blindDataType -id ") + kCutFaceBlindDataId + kCutFaceTypeDeclaration));
    }
    static int faceFacing(const MFnMesh& mesh, const MVector& direction)
    {
        for (int f = 0; f < mesh.numPolygons(); ++f) {
            MVector n;
            mesh.getPolygonNormal(f, n, MSpace::kObject);
            // With unit vectors this accepts about 2.5 degrees of deviation. The direction must
            // have length 1: with (0, 0, 2) a face 60 degrees off would pass.
            if (n * direction > 0.999)
                return f;
        }
        // Callers use the result directly as a face id, so ask only for directions the mesh has.
        return -1;
    }
    static void mark(const MString& mesh, const std::vector<std::pair<MVector, int>>& values)
    {
        MFnMesh fn(meshOf(mesh));
        // Every face gets 0 before the listed ones get their value; in the other order the zeros
        // would wipe the marks. A cube with two marks ends with four faces at 0.
        for (int f = 0; f < fn.numPolygons(); ++f)
            fn.setIntBlindData(f, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName, 0);
        for (const auto& [direction, value] : values)
            fn.setIntBlindData(faceFacing(fn, direction), kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName,
                               value);
    }
};

}  // namespace

TEST_F(CutFaceMarks, ValueOfAFaceWithoutDataIsTheFallback)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MFnMesh fn(meshOf("cube"));
    EXPECT_EQ(cutFaceValue(fn, 0), kCutFaceOuter);
    // A fallback of -1 tells a face without data from one that stores the outer value.
    EXPECT_EQ(cutFaceValue(fn, 0, -1), -1);
    ASSERT_TRUE(fn.setIntBlindData(2, kCutFaceComponent, kCutFaceBlindDataId, kCutFaceLongName, 2));
    EXPECT_EQ(cutFaceValue(fn, 2, -1), 2);
}

// Two unit cubes side by side in a turned and moved group: the left one is
// shattered again; its inherited cut face at x = 0 faces the right one's.
TEST_F(CutFaceMarks, FacingCutFacesOfNeighboursTurnFlatUnderATurnedGroup)
{
    ASSERT_TRUE(run("polyCube -n left"));
    ASSERT_TRUE(run("polyCube -n right"));
    ASSERT_TRUE(run("polyCube -n far"));
    ASSERT_TRUE(run("move -r -0.5 0 0 left"));
    ASSERT_TRUE(run("move -r 0.5 0 0 right"));
    // Along the group's x axis left now spans -1 to 0, right 0 to 1 and far 4.5 to 5.5, so far's
    // marked face is parallel to the shared plane but 4.5 away.
    ASSERT_TRUE(run("move -r 5 0 0 far"));
    ASSERT_TRUE(run("group -name shards left right far"));
    ASSERT_TRUE(run("rotate 30 45 10 shards"));
    ASSERT_TRUE(run("move -r 1 2 3 shards"));
    mark("left", {{MVector(1, 0, 0), kCutFaceNew}, {MVector(0, 1, 0), kCutFaceNew}});
    mark("right", {{MVector(-1, 0, 0), kCutFaceNew}, {MVector(0, 0, 1), kCutFaceNew}});
    mark("far", {{MVector(-1, 0, 0), kCutFaceNew}});

    MFnMesh fn(meshOf("left"));
    MStringArray uvSetNames;
    cutparts::Part part(buildZykDFmeshFromMesh(fn, MIntArray(), uvSetNames));
    ASSERT_NE(part, nullptr);
    markSiblingCutFaces(part.get(), pathOf("shards"));

    MFnMesh right(meshOf("right")), left(meshOf("left")), far(meshOf("far"));
    EXPECT_EQ(cutFaceValue(right, faceFacing(right, MVector(-1, 0, 0))), kCutFaceFlat) << "facing: kept flat";
    EXPECT_EQ(cutFaceValue(right, faceFacing(right, MVector(0, 0, 1))), kCutFaceNew) << "not facing";
    EXPECT_EQ(cutFaceValue(left, faceFacing(left, MVector(1, 0, 0))), kCutFaceNew) << "its own faces never match";
    EXPECT_EQ(cutFaceValue(far, faceFacing(far, MVector(-1, 0, 0))), kCutFaceNew) << "parallel but another plane";
}

TEST_F(CutFaceMarks, NothingIsMarkedWithoutInheritedCutFaces)
{
    ASSERT_TRUE(run("polyCube -n left"));
    ASSERT_TRUE(run("polyCube -n right"));
    ASSERT_TRUE(run("group -name shards left right"));
    // Only the neighbour is marked. The left cube has no values, so its part brings no cut face to
    // compare with.
    mark("right", {{MVector(-1, 0, 0), kCutFaceNew}});
    MFnMesh fn(meshOf("left"));
    MStringArray uvSetNames;
    cutparts::Part part(buildZykDFmeshFromMesh(fn, MIntArray(), uvSetNames));
    scene().clearLog();
    markSiblingCutFaces(part.get(), pathOf("shards"));
    MFnMesh right(meshOf("right"));
    EXPECT_EQ(cutFaceValue(right, faceFacing(right, MVector(-1, 0, 0))), kCutFaceNew);
    // A null part has to be accepted; returning is all that is checked.
    markSiblingCutFaces(nullptr, pathOf("shards"));
}
