// Scene look-ups shared by the shatter and its preview.
#include "support/ShatterTestFixture.h"

#include "src/shatter/ShatterSceneQueries.h"

namespace {

// Checks the look-ups that read the scene around a mesh: its shading sets, nodes downstream and
// upstream of it, open edges, its place under a group and the kind of history feeding it. Each
// test builds a small scene with host commands and pairs a case that is found with ones that are
// not.
class ShatterSceneLookups : public ShatterFixture {};

}  // namespace

TEST_F(ShatterSceneLookups, ShadersOfTheMeshInstanceWithPerFaceIndices)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ASSERT_TRUE(run("sets -renderable true -noSurfaceShader true -empty -name red"));
    ASSERT_TRUE(run("sets -e -fe red cube.f[2] cube.f[3]"));
    MObjectArray sets;
    MIntArray indices;
    ASSERT_TRUE(getMeshShaders(meshOf("cube"), sets, indices));
    ASSERT_EQ(sets.length(), 2u);
    ASSERT_EQ(indices.length(), 6u);
    // The indices hold one entry per face, pointing into the list of sets: faces 2 and 3 lead to
    // red, the others keep the default group.
    EXPECT_EQ(MFnDependencyNode(sets[indices[2]]).name(), "red");
    EXPECT_EQ(MFnDependencyNode(sets[indices[0]]).name(), "initialShadingGroup");

    MFnMesh fn;
    MPointArray points;
    for (const MPoint& p : {MPoint(0, 0, 0), MPoint(1, 0, 0), MPoint(0, 1, 0)})
        points.append(p);
    MIntArray counts(1, 3), connects;
    for (int v : {0, 1, 2})
        connects.append(v);
    // A mesh created through the function set is put in no shading set, so the look-up has nothing
    // to return and fails.
    MFnDagNode(fn.create(3, 1, points, counts, connects)).setName("bare");
    sets.clear();
    EXPECT_FALSE(getMeshShaders(meshOf("bare"), sets, indices));
}

TEST_F(ShatterSceneLookups, NamePrefixDownstreamOfTheMesh)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 3 cube", shards));
    MString name;
    ASSERT_TRUE(findNodeByNamePrefix(meshOf("cube"), "voronoi", name)) << "the history node the mesh feeds";
    // The end index is inclusive, so 0 to 6 takes the seven letters of the prefix.
    EXPECT_EQ(name.substring(0, 6), "voronoi");
    EXPECT_FALSE(findNodeByNamePrefix(meshOf("cube"), "nothingLikeThis", name));
    // The name still held the earlier match, so this shows that a failed search clears it.
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(ShatterSceneLookups, UpstreamMeshIsTheLastOneFound)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    EXPECT_TRUE(findUpstreamMesh(meshOf("cube")) == meshOf("cube")) << "no history: the mesh itself";
    ASSERT_TRUE(run("polySubdivideFacet -dv 1 cube.f[0]"));
    const MDagPath upstream = findUpstreamMesh(meshOf("cube"));
    EXPECT_FALSE(upstream == meshOf("cube"));
    EXPECT_EQ(upstream.apiType(), MFn::kMesh);
    // After the subdivision the mesh found upstream is the intermediate shape that feeds the
    // history, not the visible one.
    EXPECT_TRUE(MFnDagNode(upstream).isIntermediateObject());
}

TEST_F(ShatterSceneLookups, ClosedMeshesAndPathsBelowGroups)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ASSERT_TRUE(run("polyPlane -sx 2 -sy 2 -n sheet"));
    EXPECT_EQ(meshNotClosedReason(meshOf("cube")), "");
    // A plane of 2 by 2 faces has two border edges on each of its four sides, 8 in all.
    EXPECT_EQ(meshNotClosedReason(meshOf("sheet")), "8 open edges");
    ASSERT_TRUE(run("group -name outer cube"));
    EXPECT_TRUE(pathLiesUnder(meshOf("cube"), pathOf("outer")));
    // A path does not lie under itself; only true descendants count.
    EXPECT_FALSE(pathLiesUnder(pathOf("outer"), pathOf("outer")));
    EXPECT_FALSE(pathLiesUnder(meshOf("sheet"), pathOf("outer")));
    EXPECT_FALSE(pathLiesUnder(meshOf("cube"), MDagPath::fromNodes({}))) << "the world is no group";
}

TEST_F(ShatterSceneLookups, WorldMeshHistoryFeedingTheMesh)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    EXPECT_FALSE(hasInMeshHistoryNode(meshOf("cube").node()));
    EXPECT_FALSE(hasInMeshHistoryNode(nodeOf("lambert1"))) << "no inMesh";
    ASSERT_TRUE(run("createNode polyHistory423 -n subdivision"));
    ASSERT_TRUE(run("connectAttr subdivision.output cubeShape.inMesh"));
    // Having a node on inMesh is not enough: this type does not count, while worldMeshHistory
    // below does.
    EXPECT_FALSE(hasInMeshHistoryNode(meshOf("cube").node()));
    ASSERT_TRUE(run("polyCube -n other"));
    ASSERT_TRUE(run("createNode worldMeshHistory -n world"));
    ASSERT_TRUE(run("connectAttr world.output otherShape.inMesh"));
    EXPECT_TRUE(hasInMeshHistoryNode(meshOf("other").node()));
}
