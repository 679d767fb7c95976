// The host scene helpers: affine products, the elapsed-time split, the
// searches for rigid-body children, shatter groups and their history nodes,
// and the jagginess-history test.
#include "support/PluginTestHost.h"

#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MFnTypedAttribute.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/shatter/voronoiNode.h"
#include "src/solver/SceneHelpers.h"

using namespace plugintest;

namespace {

// The move sits in row 3 because points are row vectors multiplied from the left.
MMatrix translation(double x, double y, double z)
{
    MMatrix m;
    m(3, 0) = x;
    m(3, 1) = y;
    m(3, 2) = z;
    return m;
}

// In the same row-vector layout, a positive angle turns the x axis towards y: (1, 0, 0) becomes
// (cos, sin, 0) plus the move.
MMatrix rotationAboutZ(double angle, const MVector& move)
{
    MMatrix m;
    m(0, 0) = std::cos(angle);
    m(0, 1) = std::sin(angle);
    m(1, 0) = -std::sin(angle);
    m(1, 1) = std::cos(angle);
    m(3, 0) = move.x;
    m(3, 1) = move.y;
    m(3, 2) = move.z;
    return m;
}

MDagPath pathOf(const MObject& node)
{
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    return path;
}

class SceneHelpersTest : public PluginTestHost {
protected:
    // A failed creation is reported with its type but does not stop the test. Node types that live
    // under a transform are passed a parent here, so the result is the node itself and not a
    // transform made for it.
    MObject makeDag(const char* type, const MObject& parent = MObject::kNullObj)
    {
        MFnDagNode fn;
        MStatus st;
        const MObject node = fn.create(type, parent, &st);
        EXPECT_TRUE(st) << type;
        return node;
    }
    // A shatter group: `shards` transforms and a history transform whose only
    // child is a history node, below `parent`. Returns the group.
    MObject makeShatterGroup(const MObject& parent, MObject* history = nullptr)
    {
        const MObject group = makeDag("transform", parent);
        // This plain transform comes before the history holder, so a search must look past the
        // group's first child.
        makeDag("transform", group);
        const MObject holder = makeDag("transform", group);
        const MObject node = makeDag("voronoiNode", holder);
        if (history)
            *history = node;
        return group;
    }
};

}  // namespace

TEST(SceneHelpersMathTest, TransformPointAddsTheTranslationRow)
{
    const MMatrix m = rotationAboutZ(0.5, MVector(1.0, 2.0, 3.0));
    MVector out;
    EXPECT_EQ(transformPoint(out, MVector(0.0, 0.0, 0.0), m), MVector(1.0, 2.0, 3.0));
    transformPoint(out, MVector(1.0, 0.0, 0.0), m);
    EXPECT_TRUE(out.isEquivalent(MVector(1.0 + std::cos(0.5), 2.0 + std::sin(0.5), 3.0), 1e-15));
}

TEST(SceneHelpersMathTest, AffineMultiplyAppliesTheSecondMatrixFirst)
{
    MMatrix out;
    // Translations give the same product in either order, so this case checks the sums only. The
    // rotations with moves below are what tell a * b from b * a.
    affineMultiply(out, translation(1.0, 2.0, 3.0), translation(10.0, 20.0, 30.0));
    EXPECT_EQ(out, translation(11.0, 22.0, 33.0));

    const MMatrix a = rotationAboutZ(0.3, MVector(1.0, -2.0, 0.5));
    const MMatrix b = rotationAboutZ(-1.1, MVector(4.0, 0.0, 2.0));
    affineMultiply(out, a, b);
    // With row vectors, b * a applies b first and then a.
    EXPECT_TRUE(out.isEquivalent(b * a, 1e-14));
}

TEST(SceneHelpersMathTest, SplitElapsedTimeCarriesOnlyPastSixty)
{
    struct Case {
        double in;
        double seconds;
        int minutes;
        unsigned hours;
    };
    // A carry needs more than 60, not 60 itself, so 60.0 stays 60 seconds and 3600 becomes 60
    // minutes with no hour. For 3661, the 61 minutes do carry, giving 1 hour, 1 minute and 1
    // second.
    const Case cases[] = {
        {59.5, 59.5, 0, 0},   {60.0, 60.0, 0, 0},  {61.0, 1.0, 1, 0},
        {3600.0, 0.0, 60, 0}, {3661.0, 1.0, 1, 1}, {3725.5, 5.5, 2, 1},
    };
    for (const Case& c : cases) {
        // The seconds are both input and output: the total goes in and the remainder comes back in
        // the same variable.
        double seconds = c.in;
        int minutes = 0;
        unsigned hours = 0;
        splitElapsedTime(seconds, minutes, hours);
        EXPECT_EQ(seconds, c.seconds) << c.in;
        EXPECT_EQ(minutes, c.minutes) << c.in;
        EXPECT_EQ(hours, c.hours) << c.in;
    }
}

TEST(SceneHelpersTextTest, CommandStringWordsQuoteAndEscape)
{
    // Quotes and backslashes each gain a backslash, while spaces, bars and semicolons stay as they
    // are inside the quotes. A trailing backslash must be doubled, or it would escape the closing
    // quote.
    const struct {
        const char* in;
        const char* word;
    } cases[] = {
        {"", "\"\""},
        {"pCube1", "\"pCube1\""},
        {"|rig|uniformField1", "\"|rig|uniformField1\""},
        {"a b; delete -all", "\"a b; delete -all\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash\\", "\"back\\\\slash\\\\\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandStringWord(c.in), c.word) << c.in;
}

TEST_F(SceneHelpersTest, RigidBodyChildrenAreFoundInChildOrder)
{
    const MObject transform = makeDag("transform");
    MObject child;
    EXPECT_FALSE(findZykRigidBodyChild(transform, child));
    EXPECT_TRUE(child.isNull());
    const MObject first = makeDag("zykRigidBody", transform);
    // The second body makes the order visible: the search must return the one created first.
    makeDag("zykRigidBody", transform);
    ASSERT_TRUE(findZykRigidBodyChild(transform, child));
    EXPECT_EQ(child, first);

    // The plug-in bodies already under the transform do not count as host bodies, so this search
    // fails until one is added.
    EXPECT_FALSE(findHostRigidBodyChild(transform, child));
    const MObject host = makeDag("rigidBody", transform);
    ASSERT_TRUE(findHostRigidBodyChild(transform, child));
    EXPECT_EQ(child, host);
    // Not a DAG node.
    EXPECT_FALSE(findZykRigidBodyChild(nodeNamed("time1"), child));
}

TEST_F(SceneHelpersTest, ShatterGroupsNestAndTheOuterOneIsTheRoot)
{
    MObject outerHistory, innerHistory;
    const MObject outer = makeShatterGroup(MObject::kNullObj, &outerHistory);
    // The inner group sits beside the outer group's own history holder, and the shard lies below
    // the inner one. Each group has its own history node, so a result shows which level a search
    // stopped at.
    const MObject inner = makeShatterGroup(outer, &innerHistory);
    const MObject shard = makeDag("transform", inner);

    EXPECT_TRUE(isShatterGroup(pathOf(outer)));
    EXPECT_TRUE(isShatterGroup(pathOf(inner)));
    EXPECT_FALSE(isShatterGroup(pathOf(shard)));
    EXPECT_TRUE(parentIsShatterGroup(pathOf(shard)));
    // Being a group is not enough here: the outer group has no shatter group above it.
    EXPECT_FALSE(parentIsShatterGroup(pathOf(outer)));

    MDagPath root;
    ASSERT_TRUE(findShatterGroupRoot(pathOf(shard), root));
    // The search does not stop at the inner group, the shard's direct parent, but goes on to the
    // outermost one.
    EXPECT_EQ(root, pathOf(outer));

    MObject history;
    MDagPath group;
    ASSERT_TRUE(findVoronoiNodeOfPath(pathOf(shard), history, group));
    // Starting from a path gives the root group's history, whereas findVoronoiNodeInGroup() below
    // looks only at the group it is given.
    EXPECT_EQ(history, outerHistory);
    EXPECT_EQ(group, pathOf(outer));
    findVoronoiNodeInGroup(pathOf(inner), history);
    EXPECT_EQ(history, innerHistory);
    // The output still holds the inner history from the call before, so the null shows that a
    // search without a match clears it.
    findVoronoiNodeInGroup(pathOf(shard), history);
    EXPECT_TRUE(history.isNull());
}

TEST_F(SceneHelpersTest, APathWithoutShatterGroupsHasNoRoot)
{
    const MObject a = makeDag("transform");
    const MObject b = makeDag("transform", a);
    MDagPath root;
    EXPECT_FALSE(findShatterGroupRoot(pathOf(b), root));
    EXPECT_FALSE(findShatterGroupRoot(MDagPath(), root));
    // Starts as a real node, so the null afterwards must come from the search itself.
    MObject history = nodeNamed("time1");
    MDagPath group;
    EXPECT_FALSE(findVoronoiNodeOfPath(pathOf(b), history, group));
    EXPECT_TRUE(history.isNull());
    // An invalid path leaves the outputs alone.
    history = nodeNamed("time1");
    EXPECT_FALSE(findVoronoiNodeOfPath(MDagPath(), history, group));
    EXPECT_FALSE(history.isNull());
}

TEST_F(SceneHelpersTest, TheHistoryOfAMeshIsFoundThroughItsWorldMesh)
{
    ASSERT_TRUE(MGlobal::executeCommand("polyCube"));
    const MObject shape = nodeNamed("pCubeShape1");
    MObject history;
    findVoronoiNodeOfMesh(pathOf(shape), history);
    EXPECT_TRUE(history.isNull());

    const MObject holder = makeDag("transform");
    const MObject node = makeDag("voronoiNode", holder);
    // The history's holder is not related to the cube in the hierarchy, so this connection from
    // the world mesh is the only way to reach it.
    ASSERT_TRUE(
        MGlobal::executeCommand("connectAttr pCubeShape1.worldMesh[0] " + MFnDependencyNode(node).name() + ".inShape"));
    findVoronoiNodeOfMesh(pathOf(shape), history);
    EXPECT_EQ(history, node);
}

TEST_F(SceneHelpersTest, PolyHistoryByTheTypesFeedingTheMesh)
{
    struct Case {
        const char* name;
        std::vector<const char*> commands;  // the mesh is pCubeShape1
        bool expected;
    };
    // A 423 node counts on its own, but 745 and 746 count only with something suitable feeding
    // them. A 745 with no input is not history when it feeds the mesh directly, yet it is enough
    // behind a 746. The input is called inputPolymesh on 746 and inMesh on 745.
    const std::vector<Case> cases = {
        {"no history", {}, false},
        {"fed by 423", {"createNode polyHistory423 -n h", "connectAttr h.output pCubeShape1.inMesh"}, true},
        {"746 without input", {"createNode polyHistory746 -n h", "connectAttr h.output pCubeShape1.inMesh"}, false},
        {"746 fed by 745",
         {"createNode polyHistory746 -n h", "createNode polyHistory745 -n g", "connectAttr g.output h.inputPolymesh",
          "connectAttr h.output pCubeShape1.inMesh"},
         true},
        {"745 over 423",
         {"createNode polyHistory745 -n h", "createNode polyHistory423 -n g", "connectAttr g.output h.inMesh",
          "connectAttr h.output pCubeShape1.inMesh"},
         true},
        {"745 over nothing", {"createNode polyHistory745 -n h", "connectAttr h.output pCubeShape1.inMesh"}, false},
        {"other history", {"createNode matrixHistory -n h", "connectAttr h.output pCubeShape1.inMesh"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reuses the names pCubeShape1, h and g, so the nodes of the case before have to
        // go first.
        scene().clearScene();
        ASSERT_TRUE(MGlobal::executeCommand("polyCube"));
        for (const char* command : c.commands)
            ASSERT_TRUE(MGlobal::executeCommand(command)) << command;
        EXPECT_EQ(hasPolyHistory(nodeNamed("pCubeShape1")), c.expected);
    }
    // A node without "inMesh".
    EXPECT_FALSE(hasPolyHistory(nodeNamed("time1")));
}
