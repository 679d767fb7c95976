// "zykCracker": the locators, collision shapes and bodies it makes for the
// selected meshes, their names and wiring, the solver it picks, its undo and
// redo, and what it refuses.
#include "support/CommandScene.h"
#include "support/CrackerScene.h"

#include "engine/bodies/HardBody.h"
#include "engine/world/PrivateWorld.h"
#include "host/MAnimControl.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlugArray.h"
#include "host/core/AnimCurveNode.h"
#include "src/fracture/zykCrackerCmd.h"
#include "support/HostTestMeshes.h"

#include <memory>

using namespace plugintest;

namespace {

// Runs the zykCracker command in a scene that already holds one solver, then reads the outcome
// back from the node graph, the engine bodies and the log. The setup makes the solver before
// anything else, because the command looks for one, and then empties the log so that messages from
// the setup are not taken for the command's own. The helpers look things up by name, type or
// connection rather than keeping handles, since undo and redo replace the nodes. The cracker list
// is read through the global activeWorld, so a world must be set by then.
class zykCrackerCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        solver = makeSolverByCommand();
        scene().clearLog();
    }

    static const PrivateWorld::BodyList& crackerList()
    {
        return dynamic_cast<PrivateWorld&>(*activeWorld).getCrackerBodies();
    }
    static size_t nodesOfType(const MTypeId& id)
    {
        size_t n = 0;
        // The iterator's filter lets through dependency nodes registered by plugins, whatever
        // their type, so the type id still has to be compared.
        for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
            if (MFnDependencyNode(it.item()).typeId() == id)
                ++n;
        return n;
    }
    // Follows a connection upstream: the flags ask for plugs that feed this one, not plugs it
    // feeds. An input takes one connection at most, so the first entry is enough. An unconnected
    // plug gives a null object, which matches no real node in the comparisons.
    static MObject sourceOf(const MPlug& plug)
    {
        MPlugArray sources;
        plug.connectedTo(sources, true, false);
        return sources.length() > 0 ? sources[0].node() : MObject();
    }
    // A failing command is recorded with its text but does not stop the test; the caller then
    // compares whatever is in the string, which starts empty.
    static MString result(const char* command)
    {
        MString out;
        EXPECT_TRUE(MGlobal::executeCommand(command, out, false, true)) << command;
        return out;
    }

    MObject solver;
};

}  // namespace

TEST_F(zykCrackerCmdTest, TwoMeshesGiveNamedCrackersWithCrackerShapesWiredToTheSolver)
{
    const MObject ball = zykhost::TestMeshes::cube("ball");
    const MObject rock = zykhost::TestMeshes::cube("rock");
    // Sets the two meshes apart, so that the position check at the end can tell whether the rock's
    // body was placed by its own transform.
    run("move 3 0 0 rock");
    // A rigid body first: crackers count their serial numbers apart.
    makeCubeBody("box", MVector(0, 5, 0), solver);
    // Two crackers are made, but the result holds one name, that of the last mesh given.
    EXPECT_EQ(result("zykCracker ball rock"), "Zykrock");

    const char* names[2] = {"Zykball", "Zykrock"};
    const MObject transforms[2] = {ball, rock};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        const MObject locator = nodeNamed(names[i]);
        const MObject shape = nodeNamed((std::string(names[i]) + "Shape").c_str());
        ASSERT_FALSE(locator.isNull());
        ASSERT_FALSE(shape.isNull());
        EXPECT_EQ(MFnDependencyNode(locator).typeId(), zykCrackerNode::id);
        // The locator hangs directly under the transform of its mesh, which is how the cracker
        // gets its world placement.
        EXPECT_EQ(MFnDagNode(locator).parent(0), transforms[i]);
        EXPECT_EQ(MFnDependencyNode(shape).typeId(), collisionShapeNode::id);
        EXPECT_EQ(MPlug(shape, collisionShapeNode::type).asInt(), 6);
        EXPECT_EQ(sourceOf(MPlug(locator, zykCrackerNode::inCollisionShape)), shape);
        EXPECT_EQ(sourceOf(MPlug(locator, zykCrackerNode::solver)), solver);
        EXPECT_EQ(sourceOf(MPlug(shape, collisionShapeNode::inShape)), meshBelow(transforms[i]));

        zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(locator);
        ASSERT_NE(cracker, nullptr);
        HardBody* body = cracker->engineBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->getType(), eHBodyType::ZykCrackerBody);
        EXPECT_TRUE(crackerList().contains(body));
        // Numbers go up in steps of two: 1 for the ball (i = 0) and 3 for the rock (i = 1). With a
        // counter shared with rigid bodies, the box made above would have shifted them.
        EXPECT_EQ(cracker->serialNumber, 1 + 2 * i);
        EXPECT_FALSE(MPlug(locator, zykCrackerNode::usercommand).asBool());
    }
    EXPECT_EQ(crackerList().count, 2);
    EXPECT_NEAR(userNodeOf<zykCrackerNode>(nodeNamed("Zykrock"))->engineBody()->getDyn().position.x, 3.0, 1e-6);
}

TEST_F(zykCrackerCmdTest, UndoRemovesEverythingAndRedoMakesNewNodesAndBodies)
{
    zykhost::TestMeshes::cube("ball");
    zykhost::TestMeshes::cube("rock");
    // Starts from an empty selection, so the two names found selected after the undo cannot be
    // left over from making the meshes.
    run("select -cl");
    // The last argument records the command for undo. Without it the undo below would not take
    // this command back.
    ASSERT_TRUE(MGlobal::executeCommand("zykCracker ball rock", false, true));
    // This is checked for null and nothing more. Memory of a released body can be handed out
    // again, so comparing addresses after the redo would prove nothing.
    const HardBody* before = userNodeOf<zykCrackerNode>(nodeNamed("Zykball"))->engineBody();
    ASSERT_NE(before, nullptr);

    ASSERT_TRUE(MGlobal::executeCommand("undo"));
    EXPECT_EQ(nodesOfType(zykCrackerNode::id), 0u);
    EXPECT_EQ(nodesOfType(collisionShapeNode::id), 0u);
    EXPECT_EQ(crackerList().count, 0);
    MPlugArray fed;
    // The flags are the reverse of those in sourceOf: this lists the plugs that the solver feeds,
    // so a wire left behind by the undo would show up here.
    MPlug(solver, zykSolverNode::crackers).connectedTo(fed, false, true);
    EXPECT_EQ(fed.length(), 0u);
    EXPECT_EQ(activeSelectionNames(), (std::vector<std::string>{"ball", "rock"}));

    ASSERT_TRUE(MGlobal::executeCommand("redo"));
    EXPECT_EQ(nodesOfType(zykCrackerNode::id), 2u);
    EXPECT_EQ(nodesOfType(collisionShapeNode::id), 2u);
    EXPECT_EQ(crackerList().count, 2);
    // Looked up by name again, because the node found before the undo is gone and redo makes
    // another.
    const zykCrackerNode* again = userNodeOf<zykCrackerNode>(nodeNamed("Zykball"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->engineBody(), nullptr);
    EXPECT_TRUE(crackerList().contains(again->engineBody()));
}

TEST_F(zykCrackerCmdTest, TheLastSolverOfTheSceneTakesTheCrackers)
{
    MString other;
    // The fixture's solver is already there, so this one comes second; its name is kept to check
    // which of the two was picked.
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykSolverNode", other));
    zykhost::TestMeshes::cube("ball");
    ASSERT_TRUE(MGlobal::executeCommand("zykCracker ball"));
    EXPECT_EQ(sourceOf(MPlug(nodeNamed("Zykball"), zykCrackerNode::solver)), nodeNamed(other.asChar()));
}

TEST_F(zykCrackerCmdTest, TheDiameterFlagChangesNothing)
{
    zykhost::TestMeshes::cube("ball");
    zykhost::TestMeshes::cube("rock");
    ASSERT_TRUE(MGlobal::executeCommand("zykCracker ball"));
    // Both cubes have the same size and place, so the flags are the one difference between the two
    // commands. That allows exact comparison of mass, radius and length.
    ASSERT_TRUE(MGlobal::executeCommand("zykCracker -dia 2.0 -new rock"));
    HardBody* a = userNodeOf<zykCrackerNode>(nodeNamed("Zykball"))->engineBody();
    HardBody* b = userNodeOf<zykCrackerNode>(nodeNamed("Zykrock"))->engineBody();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getMass(), b->getMass());
    EXPECT_EQ(a->getCapsule(false).radius, b->getCapsule(false).radius);
    EXPECT_EQ(a->getCapsule(false).length, b->getCapsule(false).length);
}

TEST_F(zykCrackerCmdTest, AnimatedMeshAwayFromTheStartMovesTheTimeThere)
{
    const MObject ball = zykhost::TestMeshes::cube("ball");
    const MFnDependencyNode transform(ball);
    ASSERT_TRUE(zykhost::setKeyframe(transform.findPlug("translateX"), MTime(1.0, MTime::kFilm), 0.0));
    ASSERT_TRUE(zykhost::setKeyframe(transform.findPlug("translateX"), MTime(11.0, MTime::kFilm), 10.0));
    // Frame 5 lies between the keys, where the mesh is at about x = 4. A body built without going
    // back to the start would miss the 0 expected below.
    setTime(5.0);
    scene().clearLog();
    ASSERT_TRUE(MGlobal::executeCommand("zykCracker ball"));
    EXPECT_EQ(MAnimControl::currentTime(), MAnimControl::minTime());
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Warning), " time set to start frame becouse animated object selected"));
    // The body is made at the start pose.
    EXPECT_NEAR(userNodeOf<zykCrackerNode>(nodeNamed("Zykball"))->engineBody()->getDyn().position.x, 0.0, 1e-6);
}

TEST_F(zykCrackerCmdTest, RefusalsAndTheirTexts)
{
    struct Case {
        const char* name;
        const char* prepare;
        const char* command;
        bool succeeds;
        std::vector<std::string> errors, infos;
    };
    const std::vector<Case> cases = {
        {"no solver", "delete zykSolverNode1", "zykCracker ball", false, {"no zyk solver found"}, {}},
        {"only a NURBS surface",
         "createNode nurbsSurface -n sheetShape",
         "zykCracker sheetShape",
         false,
         {},
         {" error creating cracker"}},
        {"nothing geometric",
         "createNode transform -n empty",
         "zykCracker empty",
         false,
         {},
         {" error creating cracker"}},
        // An instanced mesh alone makes nothing, which is no success.
        {"only an instanced mesh",
         "group -n first ball; createNode transform -n second",
         "zykCracker ball",
         false,
         {"Object ballShape is an instance, convert it to object( Modify->convert->instance to object)"},
         {" error creating cracker"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row begins with an empty scene, so the new solver gets the name zykSolverNode1
        // again, which the first row deletes by name.
        scene().clearScene();
        makeSolverByCommand();
        zykhost::TestMeshes::cube("ball");
        run(c.prepare);
        if (!nodeNamed("second").isNull()) {
            // Passing true keeps the existing parent, so the ball ends up under both "first" and
            // "second" and its mesh is an instance. Rows that make no node called "second" skip
            // this.
            ASSERT_TRUE(MFnDagNode(nodeNamed("second")).addChild(nodeNamed("ball"), MFnDagNode::kNextPos, true));
        }
        // Cleared after the preparation, so that the messages checked below come from the command
        // itself.
        scene().clearLog();
        EXPECT_EQ(static_cast<bool>(MGlobal::executeCommand(c.command)), c.succeeds);
        for (const std::string& e : c.errors)
            EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), e)) << e;
        for (const std::string& i : c.infos)
            EXPECT_TRUE(contains(logged(LogEntry::Kind::Info), i)) << i;
        // A refusal must not leave a half-made cracker behind.
        EXPECT_EQ(nodesOfType(zykCrackerNode::id), 0u);
    }

    // Calls the command object directly with an empty argument list, without the host's command
    // parser. The creator returns an untyped pointer, and the unique_ptr takes ownership and
    // deletes the object.
    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(zykCrackerCmd::creator()));
    scene().clearLog();
    EXPECT_FALSE(command->doIt(MArgList()));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "invalid selection"));
}
