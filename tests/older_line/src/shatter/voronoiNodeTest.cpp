// The older line's shatter history node: three attributes, plain members,
// seeds kept in its own space.
#include "support/OlderShatterFixture.h"

#include <unistd.h>

#include <cstdio>

#include "host/MFnAttribute.h"
#include "host/MFnNumericAttribute.h"

using Mgc::MgcVector3;

namespace {

// Checks the shatter history node both alone and as a real shatter leaves it. Most tests take a
// bare node from make(), whose moved transform makes world and local coordinates differ; the
// reopening test finds its node through a shard instead. Indices come from a counter shared by the
// whole node type, so the expected values depend on where that counter stands when a test starts.
// Settings held in attributes come back from a saved scene, while the plain members return to
// their fresh values.
class OlderHistoryNode : public OlderShatterFixture {
public:
    // A history node under a transform "history" moved to (1, 2, 3).
    voronoiNode* make()
    {
        MFnDagNode fn;
        MStatus st;
        const MObject transform = fn.create(voronoiNode::typeName, MObject::kNullObj, &st);
        EXPECT_TRUE(st) << st.errorString();
        MFnDagNode(transform).setName("history");
        run("move -r 1 2 3 history");
        // Creating without a parent returned the new transform, so the history node itself is its
        // first child.
        return userNodeOf<voronoiNode>(MFnDagNode(transform).child(0));
    }
};

}  // namespace

TEST_F(OlderHistoryNode, HasTheJagginessSettingsAndTheIndexOnly)
{
    voronoiNode* node = make();
    ASSERT_NE(node, nullptr);
    const MFnDependencyNode fn(node->thisMObject());
    for (const char* absent : {"inShape", "voroPoints", "ca_voroPoints", "ca_shape"})
        EXPECT_FALSE(fn.hasAttribute(absent)) << absent;
    // Keyable has no column because it must be false for every row.
    struct Row {
        MObject* attribute;
        const char* longName;
        const char* shortName;
        bool storable, hidden, connectable;
    };
    const Row rows[] = {
        {&voronoiNode::jaggyLength, "jaggyLength", "jle", true, true, true},
        {&voronoiNode::jaggyStrenght, "jaggyStrenght", "jst", true, true, true},
        {&voronoiNode::index, "index", "idx", true, true, false},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(fn.hasAttribute(row.longName)) << row.longName;
        MFnAttribute attribute(*row.attribute);
        EXPECT_EQ(attribute.name(), row.longName);
        EXPECT_EQ(attribute.shortName(), row.shortName);
        EXPECT_EQ(attribute.isStorable(), row.storable) << row.longName;
        EXPECT_EQ(attribute.isHidden(), row.hidden) << row.longName;
        EXPECT_EQ(attribute.isConnectable(), row.connectable) << row.longName;
        EXPECT_FALSE(attribute.isKeyable()) << row.longName;
    }
    // Neither start value is an expected limit, so a getter that left its argument untouched would
    // fail the checks below.
    double lo = -1.0, hi = -1.0;
    MFnNumericAttribute strength(voronoiNode::jaggyStrenght);
    ASSERT_TRUE(strength.getMin(lo));
    ASSERT_TRUE(strength.getMax(hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 4.0);
}

TEST_F(OlderHistoryNode, FreshNodeHasNoIndexNoPointsAndAFixedBox)
{
    voronoiNode* node = make();
    ASSERT_NE(node, nullptr);
    // -1 marks a node that has not been numbered; the first index given out in the counting test
    // below is 1.
    EXPECT_EQ(node->getIndex(), -1);
    EXPECT_EQ(node->points.length(), 0u);
    EXPECT_EQ(node->style, 0);
    EXPECT_TRUE(node->cutMaterialName.isEmpty());
    EXPECT_FALSE(node->isBounded());
    EXPECT_EQ(node->boundingBox().min(), MPoint(-1, -1, -1));
    EXPECT_EQ(node->boundingBox().max(), MPoint(1, 1, 1));
}

TEST_F(OlderHistoryNode, WorldPointsAreKeptInItsOwnSpaceAndAppended)
{
    voronoiNode* node = make();
    // The transform only translates, so the stored point is the world point minus (1, 2, 3): (2,
    // 2, 3) becomes (1, 0, 0), and (0, 0, 0) becomes (-1, -2, -3).
    const MgcVector3 first[2] = {{1, 2, 3}, {2, 2, 3}};
    const MgcVector3 second[1] = {{0, 0, 0}};
    node->setWorldPoints(first, 2);
    node->setWorldPoints(second, 1);
    // A null array adds nothing even with a count of 4, so the length stays 2 + 1 = 3.
    node->setWorldPoints(nullptr, 4);
    ASSERT_EQ(node->points.length(), 3u);
    EXPECT_EQ(node->points[0], MPoint(0, 0, 0));
    EXPECT_EQ(node->points[1], MPoint(1, 0, 0));
    EXPECT_EQ(node->points[2], MPoint(-1, -2, -3)) << "the second call's points follow the first's";
    EXPECT_EQ(node->points[2].w, 1.0);
    // The transform now stands at (6, 7, 8). The stored local values must stay as they are, which
    // means the points travel with the node in world space.
    run("move -r 5 5 5 history");
    EXPECT_EQ(node->points[1], MPoint(1, 0, 0)) << "converted once, when given";
}

TEST_F(OlderHistoryNode, IndexCountsUpAcrossShatters)
{
    voronoiNode* a = make();
    voronoiNode* b = make();
    a->assignNextIndex();
    b->assignNextIndex();
    EXPECT_EQ(a->getIndex(), 1);
    EXPECT_EQ(b->getIndex(), 2);
    // The counter holds the last index given out, not the next one: after 8 the node gets 9,
    // replacing its earlier 1.
    voronoiNode::setIndexCounter(8);
    a->assignNextIndex();
    EXPECT_EQ(a->getIndex(), 9);
    EXPECT_EQ(voronoiNode::indexCounter(), 9);
}

TEST_F(OlderHistoryNode, ReopenedSceneKeepsTheIndexAndJaggySettingsOnly)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 4 -seed 6 -shatterStyle 3 -numRings 1 -cutMatName rock cube", shards));
    voronoiNode* history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->points.length(), 4u);
    MFnDependencyNode(history->thisMObject()).findPlug("jaggyLength").setValue(0.25);
    // The process id keeps test runs going on at the same time from writing to the same file.
    const std::string path =
        ::testing::TempDir() + "zyk_older_history_" + std::to_string(static_cast<long>(getpid())) + ".scene";
    ASSERT_TRUE(run(MString("file -rename \"") + MString(path) + "\""));
    ASSERT_TRUE(run("file -save"));
    ASSERT_TRUE(run(MString("file -open \"") + MString(path) + "\""));
    // Deleted before the remaining checks, so a failure in them leaves no file behind.
    std::remove(path.c_str());
    // Opening the file replaced the scene, so the earlier pointer must not be used again; the node
    // is looked up afresh through the shard's name.
    history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->getIndex(), 1);
    EXPECT_FLOAT_EQ(MFnDependencyNode(history->thisMObject()).findPlug("jaggyLength").asFloat(), 0.25f);
    // There were four points before saving. Points, cut material name and style are not stored
    // with the scene, so they read as on a fresh node.
    EXPECT_EQ(history->points.length(), 0u);
    EXPECT_TRUE(history->cutMaterialName.isEmpty());
    EXPECT_EQ(history->style, 0);
}
