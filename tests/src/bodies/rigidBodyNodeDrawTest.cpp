// The rigid-body locator's draw: when it draws nothing (wireframe style,
// playback, a busy host, "selected only", a fragment showing stress
// colours), the GL frame around a body, the colour table of plain bodies,
// fragments and cluster members, and the shape drawn in the locator's space.
#include "support/RigidBodyScene.h"

#include "support/GlCalls.h"

#include "engine/bodies/HardBody.h"
#include "host/GlRecorder.h"
#include "host/MDagPath.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/core/DrawPass.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/clusterFractureNode.h"

#include <string>
#include <vector>

using namespace plugintest;
using zykhost::GlCall;
using zykhost::GlRecorder;

namespace {

using Colour = std::vector<double>;
// Red, green, blue and alpha as the recorder keeps the arguments of glColor4f, as doubles. The
// comparison is exact, so a component with no exact binary form has to pass through float first:
// 0.7f widened to double is about 0.699999988 and differs from 0.7. The values 0, 0.5 and 1 are
// the same in both precisions.
const Colour kCyan = {0, 1, 1, 1};
const Colour kGreen = {0, 1, 0, 1};
const Colour kBlue = {0, 0, 1, 1};
const Colour kDarkGreen = {0, 0.5, 0, 1};
// 0.7 and 0.4 in single precision.
const Colour kOrange = {1, static_cast<float>(0.7), 0, 1};
const Colour kBrown = {static_cast<float>(0.7), static_cast<float>(0.4), 0, 1};

// The node's boolean attribute `name`, added as a dynamic attribute when the
// node type has none.
MPlug boolPlug(const MObject& node, const char* name, const char* shortName)
{
    MFnDependencyNode fn(node);
    // The node is asked first because a name can be added just once. A new attribute starts at 0,
    // that is false, and a caller may drop the returned plug when it just needs the attribute to
    // exist.
    if (!fn.hasAttribute(name)) {
        MFnNumericAttribute n;
        EXPECT_TRUE(fn.addAttribute(n.create(name, shortName, MFnNumericData::kBoolean, 0.0)));
    }
    return fn.findPlug(name);
}

// A cube of edge 1 whose vertices sit around `centre` in its transform's own
// space (so the body's centre is not the transform's origin).
MObject offsetCube(const char* name, const MPoint& centre)
{
    MFloatPointArray points;
    // The bits of i pick the corner: bit 0 the side in x, bit 1 in y, bit 2 in z. Vertex 5 (binary
    // 101) around the centre (1, 0.5, -0.25) is therefore (1.5, 0, 0.25).
    for (int i = 0; i < 8; ++i)
        points.append(MFloatPoint(float(centre.x + (i & 1 ? 0.5 : -0.5)), float(centre.y + (i & 2 ? 0.5 : -0.5)),
                                  float(centre.z + (i & 4 ? 0.5 : -0.5))));
    // Each row holds the four corners that share one bit: x low, x high, y low, y high, z low, z
    // high. The winding is counter-clockwise seen from outside, so normals point outwards: 1, 3, 7
    // goes along y and then along z, and y cross z is +x. The rows depend on the vertex numbering
    // above.
    const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    MIntArray counts, connects;
    for (const auto& f : faces) {
        counts.append(4);
        for (int k : f)
            connects.append(k);
    }
    MFnMesh fn;
    const MObject transform = fn.create(8, 6, points, counts, connects);
    MFnDependencyNode(transform).setName(name);
    return transform;
}

class rigidBodyNodeDrawTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        // The solver is a node of the scene, so the base class has to set up the host first. The
        // recorder's log is static and may still hold the calls of an earlier test.
        makeSolver(&solver);
        displaySelectedOnly = false;
        GlRecorder::clear();
    }
    void TearDown() override
    {
        // Reset here too, so that a test which stops early with the flag still on does not hand it
        // to the next one.
        displaySelectedOnly = false;
        GlRecorder::clear();
        PluginTestHost::TearDown();
    }

    // A shaded style is the default because wireframe style draws nothing.
    static std::vector<GlCall> drawn(const RigidBodyScene& s, M3dView::DisplayStyle style = M3dView::kFlatShaded)
    {
        return drawingtest::drawnBy(s.rigid, style);
    }
    // The colour of the wireframe, or an empty colour when nothing was drawn.
    static Colour colourDrawn(const RigidBodyScene& s)
    {
        // The first colour set is the one returned. An empty result cannot equal a colour of the
        // tables, which have four components, so a body that is wrongly hidden fails the colour
        // check as well.
        for (const GlCall& c : drawn(s))
            if (c.name == "glColor4f")
                return c.args;
        return {};
    }
    // The locator's world matrix: drawn points are in the locator's space.
    static MMatrix locatorMatrix(const RigidBodyScene& s)
    {
        MDagPath path;
        MFnDagNode(s.rigid).getPath(path);
        // The matrix includes the transforms above the locator. Points are row vectors here, so a
        // drawn point p lies at p * matrix in the world.
        return path.inclusiveMatrix();
    }

    MObject solver;
};

}  // namespace

// Shape argument 0 makes a phantom body, for which no outline is drawn, so the log holds just the
// frame around a shape. Comparing the whole list fixes the order of the calls as well as their
// arguments.
TEST_F(rigidBodyNodeDrawTest, PhantomBodyDrawsOnlyTheFrameMatrixAndColour)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 2, 0), solver, 0);
    ASSERT_NE(s.body->hardBody(), nullptr);
    ASSERT_EQ(s.body->hardBody()->getType(), eHBodyType::PhantomBody);
    run("select -cl");
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The matrix is the identity although the body stands at y = 2, because that height is already
    // in the locator's own matrix. The matrix mode is set again before glPopMatrix since a pop
    // acts on whichever stack is current. Dark green is the colour of an unselected dynamic body.
    const std::vector<GlCall> expected = {
        {"beginGL", {}, ""},
        {"glPushAttrib", {double(GL_ALL_ATTRIB_BITS)}, ""},
        {"glMatrixMode", {double(GL_MODELVIEW)}, ""},
        {"glPushMatrix", {}, ""},
        {"glMultMatrixf", identity, ""},
        {"glPolygonMode", {double(GL_BACK), double(GL_LINE)}, ""},
        {"glPolygonMode", {double(GL_FRONT), double(GL_LINE)}, ""},
        {"glColor4f", kDarkGreen, ""},
        {"glMatrixMode", {double(GL_MODELVIEW)}, ""},
        {"glPopMatrix", {}, ""},
        {"glPopAttrib", {}, ""},
        {"endGL", {}, ""},
    };
    EXPECT_EQ(drawn(s), expected);
    // The list above uses the macro and would agree with whatever value the header gives it; this
    // line fixes the mask at the low twenty bits.
    EXPECT_EQ(double(GL_ALL_ATTRIB_BITS), double(0xFFFFF));
}

// A node created straight under the transform, with no solver or collision shape wired to it, has
// no engine body. The attribute push and pop still pair up, but no matrix is touched and no colour
// is set.
TEST_F(rigidBodyNodeDrawTest, NodeWithoutABodyDrawsTheEmptyFrame)
{
    zykhost::TestMeshes::cube("box");
    MString rigid;
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykRigidBody -p box", rigid));
    RigidBodyScene s;
    s.rigid = nodeNamed(rigid.asChar());
    s.body = userNodeOf<rigidBodyNode>(s.rigid);
    const std::vector<GlCall> expected = {{"beginGL", {}, ""},
                                          {"glPushAttrib", {double(GL_ALL_ATTRIB_BITS)}, ""},
                                          {"glPopAttrib", {}, ""},
                                          {"endGL", {}, ""}};
    EXPECT_EQ(drawn(s), expected);
}

TEST_F(rigidBodyNodeDrawTest, NothingIsDrawnInWireframeStylePlaybackOrWhileBusy)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 2, 0), solver);
    run("select -r " + nameOf(s.rigid));
    // The body must be seen to draw first, or the empty logs below would prove nothing.
    ASSERT_FALSE(drawn(s).empty());

    EXPECT_TRUE(drawn(s, M3dView::kWireFrame).empty());
    for (const char* condition : {"playingBack", "busy"}) {
        SCOPED_TRACE(condition);
        // Each condition is switched on alone and off again, so that "busy" is not tested with
        // "playingBack" still set.
        scene().messages().setConditionState(condition, true);
        EXPECT_TRUE(drawn(s).empty());
        scene().messages().setConditionState(condition, false);
    }
    // The host's draw pass in wireframe style: no rigid body draws, selected or not.
    makeCubeBody("other", MVector(3, 2, 0), solver);
    GlRecorder::clear();
    // The pass returns 2 in both styles, one for each locator, so its count does not tell whether
    // anything was drawn. The log does.
    EXPECT_EQ(zykhost::drawLocators(M3dView::kWireFrame), 2);
    EXPECT_TRUE(GlRecorder::log().empty());
    EXPECT_EQ(zykhost::drawLocators(M3dView::kGouraudShaded), 2);
    EXPECT_FALSE(GlRecorder::log().empty());
}

TEST_F(rigidBodyNodeDrawTest, PlainBodyColourBySelectionAndStaticState)
{
    RigidBodyScene s = makeCubeBody("box", MVector(0, 2, 0), solver);
    struct Case {
        const char* name;
        const char* select;  // "" clears the selection
        int passive;
        Colour colour;
    };
    // Held in a named string because the rows below keep raw pointers into it.
    const std::string locator = nameOf(s.rigid).asChar();
    const Case cases[] = {
        {"selected locator, static", locator.c_str(), 1, kCyan},
        {"selected transform, static", "box", 1, kCyan},
        {"selected, dynamic", locator.c_str(), 0, kGreen},
        {"not selected, static", "", 1, kBlue},
        {"not selected, dynamic", "", 0, kDarkGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Type 1 makes the body static and 0 dynamic. The assert keeps a wrong motion state from
        // showing up as a wrong colour.
        s.body->setMotionType(c.passive, false);
        ASSERT_EQ(s.body->hardBody()->isStatic(), c.passive == 1);
        run(*c.select ? MString("select -r ") + c.select : MString("select -cl"));
        EXPECT_EQ(colourDrawn(s), c.colour);
    }
}

// A selected cluster gives orange whatever the motion type, and an unselected one gives brown even
// to a selected static fragment. Outside a cluster a fragment counts as selected when it or its
// transform is picked, or when the fracture body's flag is on and another fragment is picked. It
// is then cyan if static and orange if dynamic, otherwise blue or brown.
TEST_F(rigidBodyNodeDrawTest, FragmentAndClusterColours)
{
    RigidBodyScene a = makeCubeBody("a", MVector(0, 2, 0), solver);
    RigidBodyScene b = makeCubeBody("b", MVector(2, 2, 0), solver);
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
    const MObject fractureObject = nodeNamed(name.asChar());
    FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fractureObject);
    ASSERT_NE(fracture, nullptr);
    MPlug fractureSelected = boolPlug(fractureObject, "selected", "sel");
    // Just the attribute is needed here, not its plug. At its default of false it does not hide
    // the fragments.
    boolPlug(fractureObject, "displayStressses", "dst");
    ASSERT_TRUE(MGlobal::executeCommand("createNode ClusterZykNode", name));
    const MObject cluster = nodeNamed(name.asChar());
    MPlug clusterSelected = boolPlug(cluster, "selected", "sel");
    MFnMessageAttribute m;
    // A message attribute carries no data; it gives the cluster a source plug for a fragment's
    // fracture attribute, and that connection makes connectedCluster() non-null.
    MFnDependencyNode(cluster).addAttribute(m.create("drawTestMembers", "dtm"));
    const MString members = name + ".drawTestMembers";
    // Both bodies share one fracture body, which is what lets a selection of b change the colour
    // of a.
    a.body->fractureNode = fracture;
    b.body->fractureNode = fracture;

    struct Case {
        const char* name;
        bool inCluster;
        bool clusterIsSelected;
        bool fractureAttribute;  // the fracture body's `selected`
        const char* select;      // "a", "b" (the other fragment's locator), "a-transform" or ""
        int passive;
        Colour colour;
    };
    // The fourth, tenth and eleventh rows belong together: the flag and a picked fragment are
    // needed at once, and either alone leaves the body in its unselected colour.
    const Case cases[] = {
        {"cluster selected", true, true, false, "", 1, kOrange},
        {"cluster selected, fragment dynamic", true, true, false, "", 0, kOrange},
        {"cluster not selected, fragment selected and static", true, false, true, "a", 1, kBrown},
        {"fracture body selected through another fragment, static", false, false, true, "b", 1, kCyan},
        {"fracture body selected through another fragment, dynamic", false, false, true, "b", 0, kOrange},
        {"fragment selected, static", false, false, false, "a", 1, kCyan},
        {"fragment's transform selected, dynamic", false, false, false, "a-transform", 0, kOrange},
        {"neither, static", false, false, false, "", 1, kBlue},
        {"neither, dynamic", false, false, false, "", 0, kBrown},
        {"fracture body's flag without a selected fragment", false, false, true, "", 0, kBrown},
        {"a fragment selected without the fracture body's flag", false, false, false, "b", 1, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wiring changes just when a row differs from the current state. With the cluster rows
        // first, that is one connect at the first row and one disconnect at the fourth.
        const bool wired = !a.body->connectedCluster().isNull();
        if (c.inCluster && !wired)
            run("connectAttr " + members + " " + nameOf(a.rigid) + ".fracture");
        else if (!c.inCluster && wired)
            run("disconnectAttr " + members + " " + nameOf(a.rigid) + ".fracture");
        ASSERT_EQ(a.body->connectedCluster().isNull(), !c.inCluster);
        // Flags, selection and motion type are written again for each row, so the wiring is the
        // one state carried over.
        clusterSelected.setValue(c.clusterIsSelected);
        fractureSelected.setValue(c.fractureAttribute);
        const std::string select = c.select;
        if (select == "a")
            run("select -r " + nameOf(a.rigid));
        else if (select == "b")
            run("select -r " + nameOf(b.rigid));
        else if (select == "a-transform")
            run("select -r a");
        else
            run("select -cl");
        a.body->setMotionType(c.passive, false);
        EXPECT_EQ(colourDrawn(a), c.colour);
    }
    // The pointers were set by hand, so they are taken back before the host and its fracture node
    // are torn down.
    a.body->fractureNode = nullptr;
    b.body->fractureNode = nullptr;
}

TEST_F(rigidBodyNodeDrawTest, SelectedOnlyAndStressDisplayHideBodies)
{
    RigidBodyScene plain = makeCubeBody("plain", MVector(0, 2, 0), solver);
    RigidBodyScene a = makeCubeBody("a", MVector(2, 2, 0), solver);
    RigidBodyScene b = makeCubeBody("b", MVector(4, 2, 0), solver);
    MString name;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", name));
    const MObject fractureObject = nodeNamed(name.asChar());
    FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fractureObject);
    MPlug fractureSelected = boolPlug(fractureObject, "selected", "sel");
    MPlug stresses = boolPlug(fractureObject, "displayStressses", "dst");
    a.body->fractureNode = fracture;
    b.body->fractureNode = fracture;

    // The filter follows the same idea of "selected" as the colours: a fragment passes through
    // another fragment's selection when the fracture body's flag is on too.
    displaySelectedOnly = true;
    run("select -cl");
    EXPECT_TRUE(drawn(plain).empty()) << "plain body, not selected";
    EXPECT_TRUE(drawn(a).empty()) << "fragment, nothing selected";
    run("select -r " + nameOf(plain.rigid));
    EXPECT_FALSE(drawn(plain).empty()) << "plain body, selected";
    run("select -r " + nameOf(b.rigid));
    EXPECT_TRUE(drawn(a).empty()) << "another fragment selected, the fracture body's flag off";
    // Fragment b is still selected from the step before, so the flag is the one thing that
    // changes.
    fractureSelected.setValue(true);
    EXPECT_FALSE(drawn(a).empty()) << "the fracture body selected";
    // With the filter off, whatever is hidden below is hidden by the stress display alone.
    displaySelectedOnly = false;

    // Stress colours on the fragment meshes replace the wireframe.
    stresses.setValue(true);
    // Being selected does not bring the fragment back, while the plain body, which has no fracture
    // body, draws even though it is unselected.
    run("select -r " + nameOf(a.rigid));
    EXPECT_TRUE(drawn(a).empty());
    EXPECT_FALSE(drawn(plain).empty());
    stresses.setValue(false);
    EXPECT_FALSE(drawn(a).empty());
    a.body->fractureNode = nullptr;
    b.body->fractureNode = nullptr;
}

TEST_F(rigidBodyNodeDrawTest, MeshBodyFacesLieOnTheBodyInTheLocatorsSpace)
{
    struct Case {
        const char* name;
        double scale;
    };
    for (const Case c : {Case{"unscaled", 1.0}, Case{"transform scaled 2", 2.0}}) {
        SCOPED_TRACE(c.name);
        // The offset centre makes a draw fail that takes the transform's origin for the body's
        // centre, and the scale of 2 one that leaves the locator's scale in its points.
        const MObject transform = offsetCube("box", MPoint(1.0, 0.5, -0.25));
        run(MString("scale ") + c.scale + " " + c.scale + " " + c.scale + " box");
        run("move 3 1 0 box");
        run("rotate 0 30 0 box");
        RigidBodyScene s = wireRigidBody(transform, solver, 2);
        s.body->refresh();
        HardBody* body = s.body->hardBody();
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->getType(), eHBodyType::HullBody);

        // The cube's corners in the world.
        MDagPath meshPath;
        MFnDagNode(s.mesh).getPath(meshPath);
        MPointArray corners;
        MFnMesh(meshPath).getPoints(corners, MSpace::kWorld);
        ASSERT_EQ(corners.length(), 8u);

        const MMatrix W = locatorMatrix(s);
        int vertices = 0;
        for (const GlCall& call : drawn(s)) {
            if (call.name != "glVertex3fv")
                continue;
            ++vertices;
            // The hull of a cube has no vertices but the cube's corners, so each drawn point, once
            // in the world, must meet one of the eight. The tolerance leaves room for
            // single-precision vertices.
            const MPoint world = MPoint(call.args[0], call.args[1], call.args[2]) * W;
            double nearest = 1e9;
            for (unsigned k = 0; k < corners.length(); ++k)
                nearest = std::min(nearest, world.distanceTo(corners[k]));
            EXPECT_LT(nearest, 1e-4) << "vertex " << vertices;
        }
        // Six faces with at least three vertices each make 18. Without this check a draw with no
        // vertices would pass the loop above.
        EXPECT_GE(vertices, 18) << "every face of the hull";
        // The next case builds another "box" and addresses it by name, so the old nodes have to go
        // first.
        ASSERT_TRUE(MGlobal::deleteNode(s.rigid));
        ASSERT_TRUE(MGlobal::deleteNode(s.collision));
        ASSERT_TRUE(MGlobal::deleteNode(transform));
    }
}

TEST_F(rigidBodyNodeDrawTest, CapsuleBodyEndsLieOnTheBodysSegment)
{
    // A long box along Z: the capsule's axis runs along it.
    const MObject transform = zykhost::TestMeshes::cube("bar");
    // Z is six times as long as the other two directions (3 against 0.5). The turn of 90 degrees
    // about X stands that long axis upright in the world, so an axis left unturned would be
    // noticed.
    run("scale 0.5 0.5 3 bar");
    run("move 1 2 3 bar");
    run("rotate 90 0 0 bar");
    RigidBodyScene s = wireRigidBody(transform, solver, 1);
    s.body->refresh();
    HardBody* body = s.body->hardBody();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->getType(), eHBodyType::CapsuleBody);
    const ZYKcapsule world = body->getCapsule(true);

    // The returned list is dropped: the call is made to fill the recorder's log, since the check
    // below is handed just the capsule and the matrix.
    drawn(s);
    drawingtest::expectCapsuleEndsOn(world, locatorMatrix(s));
}
