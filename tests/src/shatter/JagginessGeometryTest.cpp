// Mesh operations of the jagginess tool: the displacement and its data,
// soft normals, small cut faces kept flat, the default length.
#include "support/JagginessTestFixture.h"

#include "host/core/MeshGeometry.h"
#include "src/shatter/JagginessHistory.h"

namespace {

class JagginessGeometry : public JagginessFixture {
protected:
    // A flat box (2 x 0.01 x 2: faces of 4 and 0.02) and a unit cube split
    // 20 times along x (faces of 1 and 0.05), every face a cut face.
    void smallAndLargeMeshes(const MString& prefix)
    {
        ASSERT_TRUE(run("polyCube -w 2 -h 0.01 -d 2 -n " + prefix + "Small"));
        ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -sx 20 -n " + prefix + "Large"));
        markAllFaces(prefix + "Small", kCutFaceNew);
        markAllFaces(prefix + "Large", kCutFaceNew);
    }
    // Areas of the faces with the value, ascending.
    static std::vector<double> areasMarked(const MString& mesh, int value)
    {
        MFnMesh fn(meshOf(mesh));
        std::vector<double> areas;
        for (int f = 0; f < fn.numPolygons(); ++f) {
            if (cutFaceValue(fn, f, -1) != value)
                continue;
            double a = 0.0;
            fn.getPolygonArea(f, a, MSpace::kWorld);
            areas.push_back(std::round(a * 1e6) / 1e6);
        }
        std::sort(areas.begin(), areas.end());
        areas.erase(std::unique(areas.begin(), areas.end()), areas.end());
        return areas;
    }
};

}  // namespace

TEST_F(JagginessGeometry, SmallCutFacesAreMeasuredAgainstTheLargestMeshesSoFar)
{
    // Small first: its 4.0 faces set the measure, so 0.05 and 0.02 are small.
    smallAndLargeMeshes("a");
    const MDagPath first = handmadeShatterGroup("first", {"aSmall", "aLarge"});
    flattenSmallCutFaces(first, kSmallCutFaceShare);
    EXPECT_EQ(areasMarked("aSmall", kCutFaceFlat), std::vector<double>{0.02});
    EXPECT_EQ(areasMarked("aSmall", kCutFaceNew), std::vector<double>{4.0});
    EXPECT_EQ(areasMarked("aLarge", kCutFaceFlat), std::vector<double>{0.05});
    EXPECT_EQ(areasMarked("aLarge", kCutFaceNew), std::vector<double>{1.0});

    // Large first: the small mesh never counts, the measure is 1.0.
    smallAndLargeMeshes("b");
    const MDagPath second = handmadeShatterGroup("second", {"bLarge", "bSmall"});
    flattenSmallCutFaces(second, kSmallCutFaceShare);
    EXPECT_TRUE(areasMarked("bSmall", kCutFaceFlat).empty());
    EXPECT_TRUE(areasMarked("bLarge", kCutFaceFlat).empty());

    flattenSmallCutFaces(meshOf("bLarge"), kSmallCutFaceShare);
    EXPECT_TRUE(areasMarked("bLarge", kCutFaceFlat).empty()) << "a mesh is no group";
}

TEST_F(JagginessGeometry, DefaultLengthFromTheMeanBoxVolume)
{
    smallAndLargeMeshes("a");
    const MDagPath group = handmadeShatterGroup("g", {"aSmall", "aLarge"});
    EXPECT_NEAR(defaultJaggyLength(group), 0.02 * std::cbrt((0.04 + 1.0) / 2.0), 1e-12);
    ASSERT_TRUE(run("createNode transform -n empty"));
    EXPECT_EQ(defaultJaggyLength(pathOf("empty")), 0.30000001192092896) << "no meshes: no 0 / 0";
    EXPECT_EQ(defaultJaggyLength(meshOf("aSmall")), 0.30000001192092896);
    EXPECT_EQ(defaultJaggyLength(MDagPath()), 0.30000001192092896);
}

TEST_F(JagginessGeometry, FirstNarrowRunFlattensEveryShardOfTheGroup)
{
    smallAndLargeMeshes("a");
    handmadeShatterGroup("g", {"aSmall", "aLarge"});
    ASSERT_TRUE(jag("-affect 0 aLarge"));
    EXPECT_EQ(areasMarked("aSmall", kCutFaceFlat), std::vector<double>{0.02}) << "not only the selected shard";
    EXPECT_EQ(areasMarked("aLarge", kCutFaceFlat), std::vector<double>{0.05});
}

TEST_F(JagginessGeometry, SoftNormalsInsideCutRegionsOnly)
{
    ASSERT_TRUE(run("polyCube -w 2 -h 2 -d 2 -sx 2 -sy 2 -sz 2 -n box"));
    const MDagPath box = meshOf("box");
    MFnMesh mesh(box);
    // Top faces cut (1), front faces cut and flat (2), the rest outer.
    markFacesByNormal(
        box, [](const MVector& n) { return n.y > 0.9 ? kCutFaceNew : (n.z > 0.9 ? kCutFaceFlat : kCutFaceOuter); });
    softenCutFaceNormals(box);
    const auto& normals = mesh.geometry()->explicitNormals;
    MPointArray points;
    mesh.getPoints(points);
    std::map<std::string, MVector> expected = {
        {"0 1 0", MVector(0, 1, 0)}, {"0 0 1", MVector(0, 0, 1)}, {"0 1 1", MVector(0, 1, 1).normal()}};
    ASSERT_EQ(normals.size(), expected.size());
    for (const auto& [vertex, normal] : normals) {
        const MPoint& p = points[vertex];
        const std::string key = std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(p.y)) +
                                " " + std::to_string(static_cast<int>(p.z));
        ASSERT_TRUE(expected.count(key)) << key;
        EXPECT_LT((normal - expected[key]).length(), 1e-12) << key;
    }
}

TEST_F(JagginessGeometry, VertexAtTheOriginMovesByNothingButKeepsItsDirection)
{
    ASSERT_TRUE(run("polyCube -w 2 -h 2 -d 2 -sx 2 -sy 2 -sz 2 -n box"));
    ASSERT_TRUE(run("move -r 0 -1 0 box"));
    const MDagPath box = meshOf("box");
    MFnMesh mesh(box);
    markTopAsCut(box);
    int atOrigin = -1;
    MPointArray points;
    mesh.getPoints(points, MSpace::kWorld);
    for (unsigned int v = 0; v < points.length(); ++v)
        if (points[v].isEquivalent(MPoint::origin))
            atOrigin = static_cast<int>(v);
    ASSERT_GE(atOrigin, 0);

    ASSERT_TRUE(subdivideCutFaces(box, 1));
    MObjectArray meshes;
    meshes.append(box.node());
    displaceCutVertices(meshes, false, 1.0, 0.25);
    MFnMesh after(box);
    MPoint p;
    after.getPoint(atOrigin, p, MSpace::kWorld);
    EXPECT_TRUE(p.isEquivalent(MPoint::origin));
    const VertexData data = vertexData(after, atOrigin);
    EXPECT_EQ(data.factor, 0.0f);
    ASSERT_TRUE(data.hasDirection) << "it counts as moved";
    EXPECT_TRUE(data.direction.isEquivalent(MVector(0, 1, 0)));

    // A vertex inside a top quad moved; the strength change re-places it and
    // skips the one at the origin.
    const MPointArray before = undisplacedPointsOf(box);
    applyJaggyStrengthToMesh(box, 3.0, 0.25);
    after.getPoint(atOrigin, p, MSpace::kWorld);
    EXPECT_TRUE(p.isEquivalent(MPoint::origin));
    MPointArray now;
    after.getPoints(now, MSpace::kWorld);
    size_t moved = 0;
    for (unsigned int v = 0; v < now.length(); ++v) {
        const VertexData d = vertexData(after, static_cast<int>(v));
        if (!d.hasDirection || d.factor == 0.0f)
            continue;
        ++moved;
        const MPoint expected = (before[v] + MVector(0, -1, 0)) + d.direction * (3.0 * 0.25 * d.factor);
        EXPECT_LT(now[v].distanceTo(expected), 1e-5) << v;
    }
    EXPECT_GT(moved, 0u);
}

TEST_F(JagginessGeometry, DirectionDataIsStoredInObjectSpace)
{
    ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n box"));
    ASSERT_TRUE(run("rotate 0 0 90 box"));
    const MDagPath box = meshOf("box");
    markTopAsCut(box);  // by the object-space normal
    ASSERT_TRUE(subdivideCutFaces(box, 1));
    MObjectArray meshes;
    meshes.append(box.node());
    displaceCutVertices(meshes, false, 1.0, 0.1);
    MFnMesh after(box);
    // The quads' shared centre lies inside the cut region. Its world
    // direction is the top face's world normal -x turned to +x, which is -y
    // in the turned box's own space.
    size_t inside = 0;
    for (int v = 0; v < after.numVertices(); ++v) {
        const VertexData d = vertexData(after, v);
        bool allCut = true;
        for (int f = 0; f < after.numPolygons(); ++f) {
            MIntArray corners;
            after.getPolygonVertices(f, corners);
            for (unsigned int k = 0; k < corners.length(); ++k)
                if (corners[k] == v)
                    allCut = allCut && cutFaceValue(after, f) == kCutFaceNew;
        }
        if (!allCut)
            continue;
        ++inside;
        ASSERT_TRUE(d.hasDirection);
        EXPECT_TRUE(d.direction.isEquivalent(MVector(0, -1, 0), 1e-9)) << v;
    }
    EXPECT_EQ(inside, 1u);
}
