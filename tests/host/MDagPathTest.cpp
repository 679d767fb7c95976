/*
 * Builds small DAG hierarchies and checks how paths, matrices, instances, child order, iteration,
 * creation and deletion behave on them. Each test starts by resetting the shared scene, then
 * builds its nodes with a helper and reads them back through MDagPath, MFnDagNode or MItDag.
 * Expected path names and orders follow from the order in which the nodes were created or
 * parented.
 */
#include "host/MDagPath.h"
#include "host/MDagModifier.h"
#include "host/MFnDagNode.h"
#include "host/MFnTransform.h"
#include "host/MItDag.h"
#include "host/core/HostScene.h"

#include <gtest/gtest.h>

namespace {

// The scene is a process-wide singleton, so without the reset nodes and names of one test would
// leak into the next.
class MDagPathTest : public ::testing::Test {
protected:
    void SetUp() override { zykhost::HostScene::instance().resetForTests(); }
};

// Returns the node that the function set holds after create. The tests pass a transform as parent
// for every mesh made here, so the result is the shape itself and no extra transform joins the
// hierarchy.
MObject create(const char* type, const char* name, const MObject& parent = MObject::kNullObj)
{
    MFnDagNode fn;
    fn.create(type, name, parent);
    return fn.object();
}

}  // namespace

TEST_F(MDagPathTest, PopClimbsToTheWorldThenBecomesInvalid)
{
    const MObject group = create("transform", "group1");
    const MObject xf = create("transform", "pCube1", group);
    const MObject shape = create("mesh", "pCubeShape1", xf);
    MDagPath path;
    ASSERT_TRUE(MDagPath::getAPathTo(shape, path));
    EXPECT_EQ(path.fullPathName(), MString("|group1|pCube1|pCubeShape1"));
    EXPECT_EQ(path.length(), 3u);
    EXPECT_EQ(path.apiType(), MFn::kMesh);
    ASSERT_TRUE(path.pop());
    EXPECT_TRUE(path.node() == xf);
    // Two steps from pCube1: past group1 and on to the world, which still counts as a valid path.
    ASSERT_TRUE(path.pop(2));
    EXPECT_TRUE(path.isValid());
    EXPECT_EQ(path.apiType(), MFn::kWorld);
    // Nothing lies above the world, so this pop fails and also invalidates the path.
    EXPECT_FALSE(path.pop());
    EXPECT_FALSE(path.isValid());
}

TEST_F(MDagPathTest, ExtendToShapeSkipsIntermediateObjects)
{
    const MObject xf = create("transform", "pCube1");
    const MObject hidden = create("mesh", "pCubeShapeOrig", xf);
    // Without this flag the transform would have two candidate shapes and extendToShape would
    // fail, as it does at the end of the test.
    MFnDagNode(hidden).setIntermediateObject(true);
    const MObject shape = create("mesh", "pCubeShape1", xf);
    MDagPath path;
    MDagPath::getAPathTo(xf, path);
    ASSERT_TRUE(path.extendToShape());
    EXPECT_TRUE(path.node() == shape);
    EXPECT_TRUE(MFnDagNode(hidden).isIntermediateObject());
    // Two visible shapes: no single shape to extend to.
    create("mesh", "pCubeShape2", xf);
    // A fresh path is needed because the first one already ends at the shape.
    MDagPath again;
    MDagPath::getAPathTo(xf, again);
    EXPECT_FALSE(again.extendToShape());
}

TEST_F(MDagPathTest, ExclusiveMatrixIsTheParentsWorldMatrix)
{
    const MObject group = create("transform", "group1");
    const MObject xf = create("transform", "pCube1", group);
    const MObject shape = create("mesh", "pCubeShape1", xf);
    // A translation on the parent with a rotation on the child makes the result depend on
    // multiplication order, so swapped matrices would be caught.
    MFnTransform(group).setTranslation(MVector(1, 2, 3), MSpace::kTransform);
    MFnTransform(xf).setRotation(MQuaternion(0.5, MVector(0, 1, 0)));
    MDagPath shapePath, xfPath;
    MDagPath::getAPathTo(shape, shapePath);
    MDagPath::getAPathTo(xf, xfPath);
    EXPECT_TRUE(shapePath.exclusiveMatrix().isEquivalent(xfPath.inclusiveMatrix(), 1e-15));
    // A mesh shape adds no matrix of its own, so its inclusive and exclusive matrices are equal.
    EXPECT_TRUE(shapePath.inclusiveMatrix().isEquivalent(xfPath.inclusiveMatrix(), 1e-15));
    // Points are row vectors here: the child's matrix stands on the left and the parent's on the
    // right.
    const MMatrix expected = MFnDagNode(xf).transformationMatrix() * MFnDagNode(group).transformationMatrix();
    EXPECT_TRUE(xfPath.inclusiveMatrix().isEquivalent(expected, 1e-15));
}

TEST_F(MDagPathTest, InstancesHaveOnePathEachAndNumberedInParentOrder)
{
    const MObject a = create("transform", "a");
    const MObject b = create("transform", "b");
    const MObject xf = create("transform", "inst", a);
    const MObject shape = create("mesh", "instShape", xf);
    // The last argument keeps the existing parent, so inst ends up below both a and b. With the
    // default it would move, as c1 does in the reparenting test.
    ASSERT_TRUE(MFnDagNode(b).addChild(xf, MFnDagNode::kNextPos, true));
    MDagPathArray paths;
    ASSERT_TRUE(MDagPath::getAllPathsTo(shape, paths));
    // The shape has one parent, but that parent has two, which gives two paths.
    ASSERT_EQ(paths.length(), 2u);
    EXPECT_EQ(paths[0].fullPathName(), MString("|a|inst|instShape"));
    EXPECT_EQ(paths[1].fullPathName(), MString("|b|inst|instShape"));
    EXPECT_EQ(paths[0].instanceNumber(), 0u);
    EXPECT_EQ(paths[1].instanceNumber(), 1u);
    // With true the ancestors' instancing counts as well; with false only the node's own parents
    // do, and the shape has just one.
    EXPECT_TRUE(MFnDagNode(shape).isInstanced(true));
    EXPECT_FALSE(MFnDagNode(shape).isInstanced(false));
    EXPECT_TRUE(MFnDagNode(xf).isInstanced(false));
}

TEST_F(MDagPathTest, ChildrenKeepChildOrderAndReparentingMovesThem)
{
    const MObject g = create("transform", "g");
    const MObject c1 = create("transform", "c1", g);
    const MObject c2 = create("transform", "c2", g);
    const MObject c3 = create("transform", "c3");
    MFnDagNode fn(g);
    // Inserting at position 0 shifts c1 and c2 to positions 1 and 2.
    ASSERT_TRUE(fn.addChild(c3, 0));
    ASSERT_EQ(fn.childCount(), 3u);
    EXPECT_TRUE(fn.child(0) == c3);
    EXPECT_TRUE(fn.child(1) == c1);
    EXPECT_TRUE(fn.child(2) == c2);
    const MObject h = create("transform", "h");
    // Without the keep-parent flag c1 leaves g, whose child count falls from 3 to 2.
    ASSERT_TRUE(MFnDagNode(h).addChild(c1));
    EXPECT_EQ(fn.childCount(), 2u);
    EXPECT_TRUE(MFnDagNode(c1).parent(0) == h);
    EXPECT_EQ(MFnDagNode(c1).parentCount(), 1u);
    // A node cannot go below itself.
    EXPECT_FALSE(MFnDagNode(c1).addChild(h));
}

TEST_F(MDagPathTest, ItDagWalksDepthFirstWithAFilter)
{
    const MObject g = create("transform", "g");
    const MObject x1 = create("transform", "x1", g);
    create("mesh", "s1", x1);
    const MObject x2 = create("transform", "x2", g);
    create("mesh", "s2", x2);
    std::vector<std::string> all, meshes;
    // The default iterator is depth first and unfiltered, and it does not report the world node.
    for (MItDag it; !it.isDone(); it.next())
        all.push_back(MFnDagNode(it.item()).name().str());
    // The filter limits what is reported, not what is walked: g, x1 and x2 are no meshes, yet the
    // shapes below them are found.
    for (MItDag it(MItDag::kDepthFirst, MFn::kMesh); !it.isDone(); it.next()) {
        MDagPath p;
        it.getPath(p);
        meshes.push_back(p.fullPathName().str());
    }
    EXPECT_EQ(all, (std::vector<std::string>{"g", "x1", "s1", "x2", "s2"}));
    EXPECT_EQ(meshes, (std::vector<std::string>{"|g|x1|s1", "|g|x2|s2"}));
    std::vector<std::string> breadth;
    for (MItDag it(MItDag::kBreadthFirst); !it.isDone(); it.next())
        breadth.push_back(MFnDagNode(it.item()).name().str());
    // Level by level: both transforms come before either shape.
    EXPECT_EQ(breadth, (std::vector<std::string>{"g", "x1", "x2", "s1", "s2"}));
}

TEST_F(MDagPathTest, DagModifierMakesATransformForAShapeAndUndoesIt)
{
    auto& graph = zykhost::HostScene::instance().graph();
    const size_t before = graph.nodeCount();
    MObject xf;
    {
        MDagModifier mod;
        MStatus st;
        // With a null parent the shape needs a transform. The modifier makes one and returns it in
        // place of the shape.
        xf = mod.createNode("mesh", MObject::kNullObj, &st);
        ASSERT_TRUE(st);
        ASSERT_TRUE(xf.hasFn(MFn::kTransform));
        MFnDagNode fn(xf);
        ASSERT_EQ(fn.childCount(), 1u);
        EXPECT_TRUE(fn.child(0).hasFn(MFn::kMesh));
        EXPECT_EQ(MFnDagNode(fn.child(0)).name(), MString("meshShape1"));
        ASSERT_TRUE(mod.doIt());
        // One transform and one shape.
        EXPECT_EQ(graph.nodeCount(), before + 2);
        ASSERT_TRUE(mod.undoIt());
        // A single undo must take out both nodes, not just the one that was returned.
        EXPECT_EQ(graph.nodeCount(), before);
    }
}

TEST_F(MDagPathTest, DeletingAGroupDeletesItsChildren)
{
    const MObject g = create("transform", "g");
    const MObject x = create("transform", "x", g);
    create("mesh", "s", x);
    auto& graph = zykhost::HostScene::instance().graph();
    // Only g is passed in; x and s have to go because they are below it.
    ASSERT_TRUE(graph.removeNode(g.as<zykhost::NodeRecord>(), zykhost::DependencyGraph::Removal::Destroy, false));
    EXPECT_FALSE(graph.findNode("x"));
    EXPECT_FALSE(graph.findNode("s"));
    // Destroy keeps nothing for undo, so handles to the removed nodes turn null.
    EXPECT_TRUE(x.isNull());
}
