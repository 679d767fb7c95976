// Shatter groups, mesh history and the elapsed-time split.
#include "ShatterTestFixture.h"

#include "host/MPlug.h"
#include "src/shatter/ShatterSceneHelpers.h"

namespace {

// Checks the helpers that recognise a shatter group, find the history node in it, tell whether a
// mesh is fed by poly history, and split a time in seconds into hours, minutes and seconds. The
// group test runs a real shatter and climbs from a shard to its group; the poly history tests
// build the feeding connections with host commands.
class ShatterGroupsAndHistory : public ShatterFixture {};

}  // namespace

TEST_F(ShatterGroupsAndHistory, ElapsedTimeCarriesOnlyAboveSixty)
{
    struct Row {
        double in;
        int hours, minutes;
        double seconds;
    };
    // The carry needs more than sixty, so 60.0 stays as 60 seconds and 3600 as 60 minutes. 3725.5
    // first becomes 62 minutes and 5.5 seconds, then 1 hour, 2 minutes and 5.5 seconds.
    for (const Row& r : {Row{61.0, 0, 1, 1.0}, Row{60.0, 0, 0, 60.0}, Row{75.5, 0, 1, 15.5}, Row{3600.0, 0, 60, 0.0},
                         Row{3725.5, 1, 2, 5.5}}) {
        double seconds = r.in;
        int minutes = 0;
        unsigned int hours = 0;
        splitElapsedTime(seconds, minutes, hours);
        EXPECT_EQ(static_cast<int>(hours), r.hours) << r.in;
        EXPECT_EQ(minutes, r.minutes) << r.in;
        EXPECT_NEAR(seconds, r.seconds, 1e-9) << r.in;
    }
}

TEST_F(ShatterGroupsAndHistory, ShatterGroupHoldsALoneHistoryNodeUnderAChildTransform)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 3 cube", shards));
    MDagPath group = pathOf(shards[0]);
    // The group sits two levels above the path of a shard.
    group.pop(2);
    EXPECT_TRUE(isShatterGroup(group));
    EXPECT_FALSE(isShatterGroup(pathOf("cube")));
    EXPECT_FALSE(isShatterGroup(MDagPath::fromNodes({}))) << "the world";
    MObject node;
    findVoronoiNodeInGroup(group, node);
    EXPECT_FALSE(node.isNull());
    EXPECT_EQ(node, historyFedBy(meshOf("cube")));
    EXPECT_TRUE(historyFedBy(meshOf(shards[0])).isNull());

    // A second history transform in the group: the last one in child order wins.
    MFnDagNode fn;
    // The holder is added after the transforms the shatter made, so it comes later in child order;
    // the extra node goes beneath it because the search looks under the group's child transforms.
    const MObject holder = fn.create("transform", group.node());
    const MObject extra = fn.create(voronoiNode::typeName, holder);
    MObject found;
    findVoronoiNodeInGroup(group, found);
    EXPECT_EQ(found, extra);
}

TEST_F(ShatterGroupsAndHistory, FacetSubdivisionIsPolyHistory)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    EXPECT_FALSE(hasPolyHistory(meshOf("cube").node()));
    EXPECT_FALSE(hasPolyHistory(nodeOf("lambert1"))) << "no inMesh at all";
    ASSERT_TRUE(run("polySubdivideFacet -dv 1 cube.f[0]"));
    EXPECT_TRUE(hasPolyHistory(meshOf("cube").node()));
}

TEST_F(ShatterGroupsAndHistory, PolyHistoryByTheHostTypesFeedingTheMesh)
{
    struct Row {
        const char* feeding;   // node type feeding the mesh's inMesh
        const char* upstream;  // node type feeding that node's inputPolymesh ("" for none)
        bool poly;
    };
    // The second type in the table counts as poly history by itself, while polyHistory746 counts
    // only when another poly history node feeds it in turn.
    const Row rows[] = {
        {"worldMeshHistory", "", false},           {"polyHistory423", "", true},
        {"polyHistory746", "", false},             {"polyHistory746", "polyHistory745", true},
        {"polyHistory746", "polyHistory423", true}, {"polyHistory745", "", false},
    };
    int n = 0;
    for (const Row& row : rows) {
        // Each row gets its own letter, so names never clash in the shared scene: row 0 makes
        // mesha, feeda and, if needed, upa.
        const char letter[2] = {static_cast<char>('a' + n), 0};
        const MString mesh = MString("mesh") + letter, feed = MString("feed") + letter, up = MString("up") + letter;
        ++n;
        ASSERT_TRUE(run("polyCube -n " + mesh));
        ASSERT_TRUE(run(MString("createNode ") + row.feeding + " -n " + feed));
        ASSERT_TRUE(run("connectAttr " + feed + ".output " + mesh + "Shape.inMesh"));
        if (*row.upstream != 0) {
            ASSERT_TRUE(run(MString("createNode ") + row.upstream + " -n " + up));
            ASSERT_TRUE(run("connectAttr " + up + ".output " + feed + ".inputPolymesh"));
        }
        const MObject shape = meshOf(mesh).node();
        EXPECT_EQ(hasPolyHistory(shape), row.poly) << row.feeding << " " << row.upstream;
    }
}
