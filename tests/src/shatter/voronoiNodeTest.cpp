// The shatter history node: attributes, seed points, the shatter index.
#include "support/ShatterTestFixture.h"

#include <unistd.h>

#include <cstdio>

#include "host/MFnAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MPlug.h"

using Mgc::MgcVector3;

namespace {

// Each test builds its own nodes through make(), then compares what a node's methods answer with
// what its attributes hold. The two can differ, because the node also keeps a point set beside the
// voroPoints attribute.
class VoronoiHistoryNode : public ShatterFixture {
public:
    // A history node under a transform "history" moved to (1, 2, 3).
    voronoiNode* make()
    {
        MFnDagNode fn;
        MStatus st;
        const MObject transform = fn.create(voronoiNode::typeName, MObject::kNullObj, &st);
        EXPECT_TRUE(st) << st.errorString();
        // The name has to be set before the move, since the command finds the transform by it.
        MFnDagNode(transform).setName("history");
        run("move -r 1 2 3 history");
        // Created without a parent, the node comes with a transform, and create() returns that
        // transform. The history node itself is therefore its first child. The cast gives null
        // when the user node is of another type.
        return dynamic_cast<voronoiNode*>(MFnDependencyNode(MFnDagNode(transform).child(0)).userNode());
    }
    // Reads the stored attribute element directly, not through voroPoint(), so a test can check
    // what was written to the plug.
    static MPoint element(voronoiNode* node, unsigned int i)
    {
        const MPlug e = MPlug(node->thisMObject(), voronoiNode::voroPoints).elementByLogicalIndex(i);
        return MPoint(e.child(0).asDouble(), e.child(1).asDouble(), e.child(2).asDouble());
    }
};

}  // namespace

TEST_F(VoronoiHistoryNode, AttributesAsDeclared)
{
    struct Row {
        MObject* attribute;
        const char* longName;
        const char* shortName;
        bool storable, hidden, connectable;
    };
    // Long and short names are compared letter by letter, so the spelling used here is the one the
    // node must register.
    const Row rows[] = {
        {&voronoiNode::inShape, "inShape", "insh", false, false, true},
        {&voronoiNode::jaggyLength, "jaggyLength", "jle", true, true, true},
        {&voronoiNode::jaggyStrenght, "jaggyStrenght", "jst", true, true, true},
        {&voronoiNode::index, "index", "idx", true, true, false},
        {&voronoiNode::voroPoints, "voroPoints", "vop", true, false, true},
        {&voronoiNode::ca_voroPoints, "ca_voroPoints", "cavo", false, true, false},
        {&voronoiNode::ca_shape, "ca_shape", "csha", false, true, false},
    };
    for (const Row& row : rows) {
        MFnAttribute fn(*row.attribute);
        EXPECT_EQ(fn.name(), row.longName);
        EXPECT_EQ(fn.shortName(), row.shortName);
        EXPECT_EQ(fn.isStorable(), row.storable) << row.longName;
        EXPECT_EQ(fn.isHidden(), row.hidden) << row.longName;
        EXPECT_EQ(fn.isConnectable(), row.connectable) << row.longName;
        EXPECT_FALSE(fn.isKeyable()) << row.longName;
    }
    EXPECT_TRUE(MFnAttribute(voronoiNode::voroPoints).isArray());
    // Both start at -1, which is neither expected limit, so a getter that reports success without
    // writing its result still fails the test.
    double lo = -1.0, hi = -1.0;
    MFnNumericAttribute length(voronoiNode::jaggyLength);
    ASSERT_TRUE(length.getMin(lo));
    ASSERT_TRUE(length.getMax(hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 4.0);
}

TEST_F(VoronoiHistoryNode, FreshNodeHasNoIndexAndAFixedBox)
{
    voronoiNode* node = make();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getIndex(), -1);
    // The node reports itself as unbounded and still answers with a box, the cube from -1 to 1.
    EXPECT_FALSE(node->isBounded());
    EXPECT_EQ(node->boundingBox().min(), MPoint(-1, -1, -1));
    EXPECT_EQ(node->boundingBox().max(), MPoint(1, 1, 1));
    EXPECT_EQ(node->numVoroPoints(), 0u);
    MPointArray points;
    node->worldPoints(points, false);
    EXPECT_EQ(points.length(), 0u);
    EXPECT_FALSE(MPlug(node->thisMObject(), voronoiNode::ca_voroPoints).asBool())
        << "the trigger is not handled: its stored value answers";
}

TEST_F(VoronoiHistoryNode, FewerPointsRewriteTheFirstElementsOnly)
{
    voronoiNode* node = make();
    // The two sets differ at every index, so each element shows which call wrote it. Element 4
    // reads (-4, 0.25, 4) from the second call, while element 6 keeps (6, 16, 0.5) from the first.
    std::vector<MgcVector3> eight, five;
    for (int i = 0; i < 8; ++i)
        eight.emplace_back(i, 10 + i, 0.5);
    for (int i = 0; i < 5; ++i)
        five.emplace_back(-i, 0.25, i);
    node->setVoroPoints(eight.data(), 8);
    node->setVoroPoints(five.data(), 5);
    // The attribute still has eight elements, but the point set is replaced as a whole and holds
    // five. Code that needs the current number of points cannot take it from numVoroPoints() after
    // a shorter set.
    EXPECT_EQ(node->numVoroPoints(), 8u);
    EXPECT_EQ(node->pointSet().points.length(), 5u);
    EXPECT_EQ(element(node, 4), MPoint(-4, 0.25, 4));
    EXPECT_EQ(element(node, 6), MPoint(6, 16, 0.5)) << "elements past the new points stay";
    EXPECT_EQ(node->voroPoint(2, false), MPoint(-2, 0.25, 2));
    // The stored (-2, 0.25, 2) plus the transform's move of (1, 2, 3) gives (-1, 2.25, 5).
    EXPECT_EQ(node->voroPoint(2, true), MPoint(-1, 2.25, 5)) << "through the transform above";
    EXPECT_EQ(node->voroPoint(9, false), MPoint(0, 0, 0)) << "a missing element";
    MPointArray local, world;
    node->worldPoints(local, false);
    node->worldPoints(world, true);
    // worldPoints() follows the point set, so it returns five points and not the attribute's
    // eight.
    ASSERT_EQ(world.length(), 5u);
    EXPECT_EQ(local[1], MPoint(-1, 0.25, 1));
    EXPECT_EQ(world[1], MPoint(0, 2.25, 4));
}

TEST_F(VoronoiHistoryNode, PreviousPointsAppendWithoutTouchingTheAttribute)
{
    voronoiNode* node = make();
    const MgcVector3 previous[2] = {{1, 1, 1}, {2, 2, 2}};
    node->appendPreviousPoints(previous, 2);
    // A second call adds to the list instead of replacing it: 2 + 1 gives 3.
    node->appendPreviousPoints(previous, 1);
    EXPECT_EQ(node->pointSet().previousPoints.length(), 3u);
    EXPECT_EQ(node->numVoroPoints(), 0u);
}

TEST_F(VoronoiHistoryNode, IndexContinuesAfterTheLargestOpenedIndex)
{
    voronoiNode* a = make();
    voronoiNode* b = make();
    a->assignNextIndex();
    b->assignNextIndex();
    EXPECT_EQ(a->getIndex(), 1);
    EXPECT_EQ(b->getIndex(), 2);
    // The after-open scene callback with saved indices 2 and 7.
    voronoiNode::setIndexCounter(7 + 1);
    voronoiNode* c = make();
    // The counter is raised before it is handed out, so setting it to 8 makes the next index 9.
    c->assignNextIndex();
    EXPECT_EQ(c->getIndex(), 9);
}

TEST_F(VoronoiHistoryNode, ReopenedSceneKeepsTheSavedPointsButNotThePointSet)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 4 -seed 6 cube", shards));
    // The process id keeps test processes running at the same time from writing to one file.
    const std::string path =
        ::testing::TempDir() + "zyk_history_" + std::to_string(static_cast<long>(getpid())) + ".scene";
    ASSERT_TRUE(run(MString("file -rename \"") + MString(path) + "\""));
    ASSERT_TRUE(run("file -save"));
    ASSERT_TRUE(run(MString("file -open \"") + MString(path) + "\""));
    // Removed before the checks below, because a failing ASSERT would leave the test early and the
    // file behind.
    std::remove(path.c_str());
    // Opening the file rebuilds the scene, so the history node is looked up again from the shard's
    // name.
    voronoiNode* history = historyOfShard(meshOf(shards[0]));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->numVoroPoints(), 4u);
    EXPECT_EQ(history->getIndex(), 1);
    MPointArray points;
    history->worldPoints(points, false);
    // The four points came back with the storable attribute, but the point set behind
    // worldPoints() is not rebuilt from them. Undoing the last shatter then fails below.
    EXPECT_EQ(points.length(), 0u);
    EXPECT_TRUE(history->cutMaterialName().isEmpty());
    MStringArray again;
    EXPECT_FALSE(shatter("-undoLast " + shards[0], again));
    EXPECT_TRUE(loggedContains(zykhost::LogEntry::Kind::Info, "shatter history not found, use undoAll"));
    EXPECT_TRUE(loggedContains(zykhost::LogEntry::Kind::Error, "shatter history not found, use undoAll"));
}
