/*
 * Runs scene commands as command strings and checks what they leave behind through the API
 * classes, so the interpreter and the nodes it changes are exercised together. The helpers turn a
 * node name into a path and from there into world points or a world translation. A typical test
 * builds its nodes with commands, notes the world positions, runs the command in question and
 * compares the positions again. Commands within a test share one scene, so their order matters.
 * Refusals are checked through the failed status the command returns.
 */
#include "host/HostTestNodes.h"

#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MFnMesh.h"
#include "host/MFnTransform.h"
#include "host/MGlobal.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/PlugPath.h"

#include <cmath>

using zykhost::CommandResult;

namespace {

// Goes through a selection list to get from a name to a path. The name has to belong to an
// existing DAG node, because the status of the two calls is not looked at.
MDagPath pathOf(const char* name)
{
    MSelectionList list;
    list.add(name);
    MDagPath path;
    list.getDagPath(0, path);
    return path;
}

// World positions of a mesh's vertices.
std::vector<MPoint> worldPoints(const char* meshName)
{
    MFnMesh fn(pathOf(meshName));
    MPointArray points;
    fn.getPoints(points, MSpace::kWorld);
    return points.items();
}

// The default tolerance absorbs the rounding of chained matrix products; a caller that expects
// closer results passes a tighter one.
void expectNear(const MPoint& a, const MPoint& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

MPoint worldTranslation(const char* name)
{
    // Points are multiplied as row vectors, so the translation sits in the fourth row of the
    // matrix, m(3, 0) to m(3, 2).
    const MMatrix m = pathOf(name).inclusiveMatrix();
    return MPoint(m(3, 0), m(3, 1), m(3, 2));
}

}  // namespace

class SceneCommandsTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
    }
    // Keeps just the success of the command; tests that need its result call
    // MGlobal::executeCommand with an output argument instead.
    bool run(const char* command) { return static_cast<bool>(MGlobal::executeCommand(command)); }
};

TEST_F(SceneCommandsTest, MakeIdentityKeepsWorldVertexPositionsAndResetsTheTransforms)
{
    ASSERT_TRUE(run("polyCube -n shard"));
    ASSERT_TRUE(run("polySphere -r 0.5 -n ball"));
    ASSERT_TRUE(run("group -name fragments shard ball"));
    ASSERT_TRUE(run("move -r 1 2 3 shard"));
    ASSERT_TRUE(run("rotate 30 45 10 shard"));
    // The uneven scale lies above a child that is already rotated, so the combined matrix contains
    // a shear that plain translate, rotate and scale values cannot express. The freeze therefore
    // has to bake the full matrix into the vertices.
    ASSERT_TRUE(run("scale 2 1 0.5 fragments"));
    ASSERT_TRUE(run("rotate 0 90 0 fragments"));
    ASSERT_TRUE(run("move -r -4 0 1 fragments"));
    const auto cubeBefore = worldPoints("shardShape");
    const auto ballBefore = worldPoints("ballShape");

    ASSERT_TRUE(run("makeIdentity -apply true fragments"));

    const auto cubeAfter = worldPoints("shardShape");
    const auto ballAfter = worldPoints("ballShape");
    ASSERT_EQ(cubeAfter.size(), cubeBefore.size());
    // Points are compared index by index, so the freeze has to keep the vertex order as well as
    // the positions.
    for (size_t i = 0; i < cubeBefore.size(); ++i)
        expectNear(cubeAfter[i], cubeBefore[i]);
    for (size_t i = 0; i < ballBefore.size(); ++i)
        expectNear(ballAfter[i], ballBefore[i]);
    for (const char* xf : {"fragments", "shard"}) {
        SCOPED_TRACE(xf);
        // The rotation is not queried as an attribute below; the identity matrix is what shows
        // that it was cleared. For shard the inclusive matrix also contains its parent's.
        EXPECT_TRUE(pathOf(xf).inclusiveMatrix().isEquivalent(MMatrix(), 1e-12));
        MDoubleArray t, s;
        MGlobal::executeCommand(MString("getAttr ") + xf + ".translate", t);
        MGlobal::executeCommand(MString("getAttr ") + xf + ".scale", s);
        EXPECT_EQ(t[0], 0.0);
        EXPECT_EQ(t[1], 0.0);
        EXPECT_EQ(t[2], 0.0);
        EXPECT_EQ(s[0], 1.0);
        EXPECT_EQ(s[2], 1.0);
    }
}

TEST_F(SceneCommandsTest, MakeIdentityWithoutApplyMovesTheGeometryBack)
{
    ASSERT_TRUE(run("polyCube -n box"));
    ASSERT_TRUE(run("move 5 0 0 box"));
    // Without -apply the transform is reset but the vertices keep their local values, so vertex 0
    // goes from world x 4.5 back to -0.5.
    ASSERT_TRUE(run("makeIdentity box"));
    expectNear(worldPoints("boxShape")[0], MPoint(-0.5, -0.5, -0.5));
    EXPECT_FALSE(run("makeIdentity -apply true -t false box")) << "partial freezes are refused, not guessed";
}

TEST_F(SceneCommandsTest, ParentAndGroupKeepWorldPlacement)
{
    ASSERT_TRUE(run("polyCube -n a"));
    ASSERT_TRUE(run("move 1 2 3 a"));
    ASSERT_TRUE(run("group -em -name holder"));
    ASSERT_TRUE(run("rotate 0 90 0 holder"));
    ASSERT_TRUE(run("move 10 0 0 holder"));
    const auto before = worldPoints("aShape");
    // The holder is turned and moved away from the origin, so a stays in place only if its local
    // values are recomputed against the holder's matrix.
    ASSERT_TRUE(run("parent a holder"));
    EXPECT_EQ(pathOf("a").fullPathName(), "|holder|a");
    const auto after = worldPoints("aShape");
    for (size_t i = 0; i < before.size(); ++i)
        expectNear(after[i], before[i]);
    ASSERT_TRUE(run("parent -w a"));
    EXPECT_EQ(pathOf("a").fullPathName(), "|a");
    expectNear(worldTranslation("a"), MPoint(1, 2, 3));
    // -relative keeps the local values instead.
    ASSERT_TRUE(run("parent -r a holder"));
    // The local (1, 2, 3) is now read in the holder's space: the quarter turn about Y makes it (3,
    // 2, -1) and the holder's move makes it (13, 2, -1).
    expectNear(worldTranslation("a"), MPoint(1, 2, 3) * pathOf("holder").inclusiveMatrix());

    MString name;
    // The new group is inserted between holder and a. The command returns the group's name and
    // leaves the group as the whole selection.
    ASSERT_TRUE(MGlobal::executeCommand("group -name shards -parent holder a", name));
    EXPECT_EQ(name, "shards");
    EXPECT_EQ(pathOf("a").fullPathName(), "|holder|shards|a");
    MStringArray selected;
    MGlobal::executeCommand("ls -sl", selected);
    ASSERT_EQ(selected.length(), 1u);
    EXPECT_EQ(selected[0], "shards");
}

TEST_F(SceneCommandsTest, ParentingRefusesCyclesAndUnknownNodes)
{
    ASSERT_TRUE(run("group -em -name top"));
    ASSERT_TRUE(run("group -em -name below -parent top"));
    // top is already the parent of below, so this would close a loop in the hierarchy.
    EXPECT_FALSE(run("parent top below"));
    EXPECT_FALSE(run("parent nothing top"));
    // A single name without -w leaves no new parent to move it to.
    EXPECT_FALSE(run("parent top"));
    EXPECT_EQ(pathOf("below").fullPathName(), "|top|below");
}

TEST_F(SceneCommandsTest, MoveRotateAndScaleTable)
{
    ASSERT_TRUE(run("polyCube -n box"));
    struct Case {
        const char* command;
        MPoint corner0;  // world position of vertex 0 (-0.5, -0.5, -0.5) afterwards
    };
    // The cases run in order on the same box, so each starts from the values left by the one
    // before. After "scale 2 2 2" the x scale is 2; "scale -r 0.5 1 1" multiplies it to 1 and
    // corner x goes from -1 to -0.5, while y and z stay at -1. Reordering the rows changes the
    // expected corners.
    const Case cases[] = {
        {"move 1 0 0 box", MPoint(0.5, -0.5, -0.5)},        {"move -r 0 2 0 box", MPoint(0.5, 1.5, -0.5)},
        {"move -os 0 0 0 box", MPoint(-0.5, -0.5, -0.5)},   {"scale 2 2 2 box", MPoint(-1.0, -1.0, -1.0)},
        {"scale -r 0.5 1 1 box", MPoint(-0.5, -1.0, -1.0)}, {"scale 1 1 1 box", MPoint(-0.5, -0.5, -0.5)},
        {"rotate 0 0 90 box", MPoint(0.5, -0.5, -0.5)},     {"rotate -r 0 0 90 box", MPoint(0.5, 0.5, -0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(run(c.command));
        expectNear(worldPoints("boxShape")[0], c.corner0, 1e-12);
    }
    // One number too few, a word where a number belongs, an unknown node, and a node that is not a
    // transform.
    for (const char* bad : {"move 1 0 box", "move 1 two 3 box", "rotate 0 0 90 nothing", "scale 1 1 1 time1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(run(bad));
    }
}

TEST_F(SceneCommandsTest, CentringThePivotKeepsTheGeometryInPlace)
{
    ASSERT_TRUE(run("polyCube -n box"));
    MFnMesh mesh(pathOf("boxShape"));
    MPointArray moved;
    mesh.getPoints(moved);
    for (unsigned int i = 0; i < moved.length(); ++i)
        moved[i] = moved[i] + MVector(3.0, 0.0, 0.0);
    // The offset goes into the mesh's own points and not into translate, so the centre of the
    // geometry is at local (3, 0, 0) while the pivot is still at the origin.
    ASSERT_TRUE(mesh.setPoints(moved));
    ASSERT_TRUE(run("rotate 0 90 0 box"));
    const auto before = worldPoints("boxShape");
    // The box is already rotated, so moving the pivot alone would shift the geometry; the command
    // has to compensate for that, which the comparison with before checks.
    ASSERT_TRUE(run("xform -cp box"));
    MDoubleArray pivot;
    ASSERT_TRUE(MGlobal::executeCommand("xform -q -rp box", pivot));
    EXPECT_NEAR(pivot[0], 3.0, 1e-12);
    const auto after = worldPoints("boxShape");
    for (size_t i = 0; i < before.size(); ++i)
        expectNear(after[i], before[i]);
    MDoubleArray worldPivot;
    ASSERT_TRUE(MGlobal::executeCommand("xform -q -ws -rp box", worldPivot));
    EXPECT_NEAR(worldPivot[2], -3.0, 1e-9) << "the cube's centre, turned a quarter about Y";
}

TEST_F(SceneCommandsTest, HideAndShowHiddenSetVisibility)
{
    ASSERT_TRUE(run("polyCube -n a"));
    ASSERT_TRUE(run("polyCube -n b"));
    auto visible = [](const char* plug) {
        // Starts at -1, so a value that was not written cannot pass for hidden (0) or visible (1).
        int v = -1;
        MGlobal::executeCommand(MString("getAttr ") + plug, v);
        return v;
    };
    ASSERT_TRUE(run("hide a"));
    ASSERT_TRUE(run("hide bShape")) << "a shape hides through its transform";
    EXPECT_EQ(visible("a.visibility"), 0);
    EXPECT_EQ(visible("b.visibility"), 0);
    ASSERT_TRUE(run("showHidden  a  b"));
    EXPECT_EQ(visible("a.visibility"), 1);
    EXPECT_EQ(visible("b.visibility"), 1);
    // Clears the selection first, since hide without names falls back on what is selected.
    ASSERT_TRUE(run("select -cl"));
    EXPECT_FALSE(run("hide")) << "nothing named or selected";
}

TEST_F(SceneCommandsTest, SetKeyframeMakesLinearKeys)
{
    ASSERT_TRUE(run("polyCube -n box"));
    int keys = 0;
    ASSERT_TRUE(MGlobal::executeCommand("setKeyframe -t 1 -v 1 -at translateX box", keys));
    EXPECT_EQ(keys, 1);
    ASSERT_TRUE(run("setKeyframe -t 10 -v 10 box.tx"));
    ASSERT_TRUE(run("currentTime 5"));
    double x = 0.0;
    ASSERT_TRUE(MGlobal::executeCommand("getAttr box.tx", x));
    // Linear between (1, 1) and (10, 10) gives exactly 5 at time 5; an eased curve would miss the
    // tight tolerance.
    EXPECT_NEAR(x, 5.0, 1e-12);
    // Without -at a transform keys translate, rotate, scale and visibility.
    ASSERT_TRUE(MGlobal::executeCommand("setKeyframe -t 20 box", keys));
    // Three channels each for translate, rotate and scale plus visibility make 10.
    EXPECT_EQ(keys, 10);
    EXPECT_FALSE(run("setKeyframe -at noSuchAttr box"));
    EXPECT_FALSE(run("setKeyframe nothing.tx"));
}

TEST_F(SceneCommandsTest, DagPathsNameNodesInCommandWords)
{
    ASSERT_TRUE(run("polyCube -n inner"));
    ASSERT_TRUE(run("group -name outer inner"));
    ASSERT_TRUE(run("setAttr |outer|inner.translateY 2"));
    double y = 0.0;
    ASSERT_TRUE(MGlobal::executeCommand("getAttr outer|inner.ty", y));
    EXPECT_EQ(y, 2.0);
    EXPECT_FALSE(run("setAttr |inner.translateY 1")) << "inner is not at the top";
    EXPECT_FALSE(run("setAttr |outer||inner.translateY 1")) << "an empty segment";
    EXPECT_FALSE(run("setAttr other|inner.translateY 1")) << "a parent that is not there";
    // An instance: the shape has two parents, either path finds it.
    ASSERT_TRUE(run("group -em -name second"));
    // The last argument keeps the existing parent, so the shape is added under second without
    // leaving inner.
    MFnDagNode(scene().graph().findNode("second")->handle())
        .addChild(scene().graph().findNode("innerShape")->handle(), MFnDagNode::kNextPos, true);
    EXPECT_EQ(zykhost::findNodeByPath("|second|innerShape"), scene().graph().findNode("innerShape"));
    EXPECT_EQ(zykhost::findNodeByPath("|outer|inner|innerShape"), scene().graph().findNode("innerShape"));
    // A name holding the separator (or anything else a word cannot hold) is
    // refused.
    EXPECT_FALSE(run("group -em -name \"odd|name\" -parent outer"));
    EXPECT_FALSE(scene().graph().findNode("odd|name"));
    ASSERT_TRUE(MGlobal::executeCommand(MString("delete ") + "|outer|inner"));
    EXPECT_FALSE(scene().graph().findNode("inner"));
}
