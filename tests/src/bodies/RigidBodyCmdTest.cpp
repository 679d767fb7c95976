// "new_ZYKBody": the body locator and collision shape it makes for a mesh, how
// it wires them, updates an existing body, adds another one, undoes its
// work and refuses what it cannot simulate; and a body it made falling onto
// the solver's ground.
#include "support/CommandScene.h"

#include "host/MAnimControl.h"
#include "host/MDagPath.h"
#include "host/MFnMesh.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlugArray.h"
#include "host/core/Interpreter.h"
#include "src/bodies/RigidBodyCmd.h"
#include "src/fracture/FractureBodyNode.h"

using namespace plugintest;
using zykhost::Interpreter;

namespace {

// The tests run new_ZYKBody on meshes in a scene that already has a solver, then look up the nodes
// it made by name and check their plugs, connections, engine bodies and the host's log. SetUp
// makes the solver first, because the command aborts without one, and then empties the idle queue
// and the log, so that counts and messages belong to the test. The helpers answer the recurring
// questions: what feeds a plug, which bodies hang below a transform, how many nodes of a type
// exist and how many panel updates wait. A test that clears the scene has to make a solver again
// before it runs the command.
class RigidBodyCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        ASSERT_TRUE(MGlobal::executeCommand("zykSolver"));
        solver = nodeNamed("zykSolverNode1");
        // Runs what making the solver has queued, so that managePanelUpdatesQueued counts from
        // zero in the test.
        scene().flushIdle();
        scene().clearLog();
    }

    // The node feeding the plug, or a null object.
    static MObject sourceOf(const MPlug& plug)
    {
        // The two flags ask for the source side and leave out the destinations. An input plug has
        // at most one source, so the first entry is the whole answer.
        MPlugArray sources;
        plug.connectedTo(sources, true, false);
        return sources.length() > 0 ? sources[0].node() : MObject();
    }
    // Names of the direct children that are body locators, in child order. The mesh shape below
    // the same transform is left out by its type id.
    static std::vector<std::string> rigidBodyChildren(const char* transform)
    {
        std::vector<std::string> names;
        const MFnDagNode fn(nodeNamed(transform));
        for (unsigned i = 0; i < fn.childCount(); ++i)
            if (MFnDependencyNode(fn.child(i)).typeId() == rigidBodyNode::id)
                names.push_back(MFnDependencyNode(fn.child(i)).name().str());
        return names;
    }
    static size_t nodesOfType(const MTypeId& id)
    {
        size_t n = 0;
        for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
            if (MFnDependencyNode(it.item()).typeId() == id)
                ++n;
        return n;
    }
    // Counts entries still waiting in the queue, so a test that wants the updates of one command
    // has to flush the queue before running it.
    static size_t managePanelUpdatesQueued()
    {
        size_t n = 0;
        for (const MString& c : scene().idleQueue())
            if (c == "updateZykManagePanel")
                ++n;
        return n;
    }

    // The node SetUp made. After clearScene it no longer stands for a solver in the scene, so the
    // tests that clear the scene do not use it.
    MObject solver;
};

}  // namespace

TEST_F(RigidBodyCmdTest, BodyNamesPutZykBodyBeforeTheTrailingDigits)
{
    // The name is split before its last run of digits and ZykBody goes in between: box12 becomes
    // box + ZykBody + 12. Digits further in stay where they are (a1b2 gives a1bZykBody2), leading
    // zeros are kept (007), a name without trailing digits gets the word at its end, and a
    // namespace stays in front.
    const struct {
        const char* transform;
        const char* body;
    } cases[] = {
        {"pCube1", "pCubeZykBody1"}, {"box12", "boxZykBody12"}, {"wall", "wallZykBody"},
        {"a1b2", "a1bZykBody2"},     {"x_007", "x_ZykBody007"}, {"ns:rock3", "ns:rockZykBody3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RigidBodyCmd::bodyNameFor(c.transform), c.body) << c.transform;
}

TEST_F(RigidBodyCmdTest, MakesABodyAndAShapeWiredToTheMeshAndTheSolver)
{
    run("polyCube");
    // Set before the body is made, because the new body's cache takes its capacity from the
    // solver; the 30 is looked for again below.
    MPlug(solver, zykSolverNode::cacheSize).setValue(30);
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -st 2 pCube1"));

    const MObject body = nodeNamed("pCubeZykBody1");
    const MObject shape = nodeNamed("pCubeZykBody1Shape");
    ASSERT_FALSE(body.isNull());
    ASSERT_FALSE(shape.isNull());
    EXPECT_EQ(rigidBodyChildren("pCube1"), std::vector<std::string>{"pCubeZykBody1"});
    EXPECT_EQ(MFnDependencyNode(shape).typeId(), collisionShapeNode::id);
    EXPECT_EQ(MPlug(shape, collisionShapeNode::type).asInt(), 2);

    // Wiring: the mesh's world mesh into the shape, the shape into the body,
    // the solver into the body.
    MPlugArray sources;
    MPlug(shape, collisionShapeNode::inShape).connectedTo(sources, true, false);
    ASSERT_EQ(sources.length(), 1u);
    EXPECT_EQ(MFnDependencyNode(sources[0].node()).name(), "pCubeShape1");
    // The index is part of the check: element 0 of worldMesh belongs to the first path of the
    // mesh.
    EXPECT_EQ(sources[0].partialName(false, true), "worldMesh[0]");
    // The shape feeds two plugs of the body, so both connections are checked. Losing one of them
    // would not show in the other.
    EXPECT_EQ(sourceOf(MPlug(body, rigidBodyNode::inCollisionShape)), shape);
    EXPECT_EQ(sourceOf(MPlug(body, rigidBodyNode::animated)), shape);
    EXPECT_EQ(sourceOf(MPlug(body, rigidBodyNode::solver)), solver);

    // A hull body in the world, with a cache of the solver's size.
    rigidBodyNode* rigid = userNodeOf<rigidBodyNode>(body);
    ASSERT_NE(rigid, nullptr);
    HardBody* engineBody = rigid->engineBody();
    ASSERT_NE(engineBody, nullptr);
    EXPECT_TRUE(activeWorld->containsBody(engineBody));
    EXPECT_EQ(engineBody->getType(), eHBodyType::HullBody);
    EXPECT_STREQ(engineBody->info.getName(), "pCubeZykBody1");
    EXPECT_EQ(rigid->cache.capacity, 30u);
    // Room for 30 frames, but none stored yet, since no time has passed since the body was made.
    EXPECT_EQ(rigid->cache.count, 0u);
    EXPECT_EQ(MPlug(body, rigidBodyNode::passive).asInt(), 0);
    EXPECT_FALSE(MPlug(body, rigidBodyNode::isJaggyAttr).asBool());
    EXPECT_NEAR(MPlug(body, rigidBodyNode::mass).asDouble(), 500.0, 1e-9);
    EXPECT_EQ(managePanelUpdatesQueued(), 1u);
}

TEST_F(RigidBodyCmdTest, WithoutAShapeTypeTheShapeIsNoneAndActiveSetsPassive)
{
    run("polyCube");
    // In spite of its name, -a 1 makes the body passive: the value goes into the passive attribute
    // as it stands, where 0 is active.
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -a 1 pCube1"));
    EXPECT_EQ(MPlug(nodeNamed("pCubeZykBody1Shape"), collisionShapeNode::type).asInt(), 0);
    const MObject body = nodeNamed("pCubeZykBody1");
    EXPECT_EQ(MPlug(body, rigidBodyNode::passive).asInt(), 1);
    HardBody* engineBody = userNodeOf<rigidBodyNode>(body)->engineBody();
    ASSERT_NE(engineBody, nullptr);
    // Shape type 0 leaves the body as a phantom without a collision hull, while -st 2 on the same
    // cube gives a hull body.
    EXPECT_EQ(engineBody->getType(), eHBodyType::PhantomBody);
    EXPECT_TRUE(engineBody->isStatic());
}

TEST_F(RigidBodyCmdTest, ASecondRunUpdatesTheBodyAndMultipleAddsAnother)
{
    run("polyCube");
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -st 2 pCube1"));
    const MObject body = nodeNamed("pCubeZykBody1");
    // A mass the mesh would not give, as a marker: if the second run left the mass alone, 7 would
    // still be there instead of 500.
    MPlug(body, rigidBodyNode::mass).setValue(7.0);
    // Drops the panel update of the first run, so that the count of 0 further down speaks for the
    // second run.
    scene().flushIdle();

    // Without -mul, a mesh that already has a body gets that body changed, so the numbers of
    // bodies and shapes stay at one.
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -st 3 -a 1 pCube1"));
    EXPECT_EQ(rigidBodyChildren("pCube1").size(), 1u);
    EXPECT_EQ(nodesOfType(collisionShapeNode::id), 1u);
    EXPECT_EQ(MPlug(nodeNamed("pCubeZykBody1Shape"), collisionShapeNode::type).asInt(), 3);
    EXPECT_EQ(MPlug(body, rigidBodyNode::passive).asInt(), 1);
    // The body was made again from its new shape, mass and centre from the mesh.
    HardBody* engineBody = userNodeOf<rigidBodyNode>(body)->engineBody();
    // Fetched again through the node and not kept from before the command, since the engine body
    // is made anew when the shape type changes.
    ASSERT_NE(engineBody, nullptr);
    EXPECT_EQ(engineBody->getType(), eHBodyType::TriMeshBody);
    EXPECT_TRUE(engineBody->isStatic());
    EXPECT_NEAR(MPlug(body, rigidBodyNode::mass).asDouble(), 500.0, 1e-9);
    const MPlug centre(body, rigidBodyNode::massCenter);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_NEAR(centre.child(k).asDouble(), 0.0, 1e-9);
    EXPECT_EQ(managePanelUpdatesQueued(), 0u);  // nothing new was made

    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -mul true pCube1"));
    const std::vector<std::string> bodies = rigidBodyChildren("pCube1");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(nodesOfType(collisionShapeNode::id), 2u);
    // The new body is taken as the second child and not by a fixed name, as this test does not say
    // what a second body on the same mesh is called.
    rigidBodyNode* second = userNodeOf<rigidBodyNode>(nodeNamed(bodies[1].c_str()));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->engineBody(), nullptr);
    EXPECT_TRUE(activeWorld->containsBody(second->engineBody()));
    EXPECT_EQ(managePanelUpdatesQueued(), 1u);
}

TEST_F(RigidBodyCmdTest, AMeshWithFaceHistoryCollidesAsTheMeshInFrontOfIt)
{
    run("polyCube");
    run("polySubdivideFacet -dv 1 pCube1.f[0:5]");  // pCubeShape1Orig -> polySubdFace -> pCubeShape1
    // Guards the setup: without the intermediate shape there would be no history, and the checks
    // below would test a plain cube.
    ASSERT_FALSE(nodeNamed("pCubeShape1Orig").isNull());
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -st 4 pCube1"));
    EXPECT_EQ(rigidBodyChildren("pCube1").size(), 1u);  // the intermediate shape is no body of its own
    const MObject body = nodeNamed("pCubeZykBody1");
    EXPECT_TRUE(MPlug(body, rigidBodyNode::isJaggyAttr).asBool());
    // The collision shape reads the mesh before the subdivision, not the visible result, and the
    // face history shows up as the jaggy attribute.
    EXPECT_EQ(sourceOf(MPlug(nodeNamed("pCubeZykBody1Shape"), collisionShapeNode::inShape)),
              nodeNamed("pCubeShape1Orig"));
    HardBody* engineBody = userNodeOf<rigidBodyNode>(body)->engineBody();
    ASSERT_NE(engineBody, nullptr);
    EXPECT_EQ(engineBody->getType(), eHBodyType::HullBody);  // automatic shape of a jagged body
    EXPECT_TRUE(engineBody->hasJagginess());
}

TEST_F(RigidBodyCmdTest, AFragmentOfAFractureBodyIsNotUpdated)
{
    run("polyCube");
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody pCube1"));
    MString fracture;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", fracture));
    rigidBodyNode* body = userNodeOf<rigidBodyNode>(nodeNamed("pCubeZykBody1"));
    // Linking the body to a fracture node by hand is enough to make it count as a fragment, so no
    // fracture has to be run.
    body->fractureNode = userNodeOf<FractureBodyNode>(nodeNamed(fracture.asChar()));
    ASSERT_NE(body->fractureNode, nullptr);
    scene().clearLog();
    // The command still succeeds: a fragment is passed over with a warning, and its shape type and
    // passive value stay at the 0 the first run gave them.
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -st 3 -a 1 pCube1"));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Warning),
                         "Object pCubeZykBody1 belong to a fracture body, use fracture options to modify it state"));
    EXPECT_EQ(MPlug(nodeNamed("pCubeZykBody1Shape"), collisionShapeNode::type).asInt(), 0);
    EXPECT_EQ(MPlug(nodeNamed("pCubeZykBody1"), rigidBodyNode::passive).asInt(), 0);
    // Taken back by hand because it was set by hand, so that the scene is not torn down with a
    // link the fracture node did not make.
    body->fractureNode = nullptr;
}

TEST_F(RigidBodyCmdTest, TheLastSolverOfTheSceneTakesTheNewBodies)
{
    MString other;
    // A second solver beside the one from SetUp. With two in the scene, the choice shows: the body
    // must be fed by the later one, not by zykSolverNode1.
    ASSERT_TRUE(MGlobal::executeCommand("createNode zykSolverNode", other));
    run("polyCube");
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody pCube1"));
    EXPECT_EQ(sourceOf(MPlug(nodeNamed("pCubeZykBody1"), rigidBodyNode::solver)), nodeNamed(other.asChar()));
}

TEST_F(RigidBodyCmdTest, UndoRemovesWhatWasMadeAndGivesBackTheSelection)
{
    run("polyCube");
    run("polyCube");
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody pCube1"));
    // Sets a known starting value, so that the 1 found after the undo can have come from the
    // command with -a 1 alone.
    MPlug(nodeNamed("pCubeZykBody1"), rigidBodyNode::passive).setValue(0);
    // The selection is emptied first, so the two cubes selected after the undo cannot be left over
    // from the setup.
    run("select -cl");
    // pCube1 is updated, pCube2 gets a new body.
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -a 1 pCube1 pCube2", false, true));
    ASSERT_EQ(nodesOfType(rigidBodyNode::id), 2u);
    // Taken while the node still exists, since after the undo no node is left to ask. Afterwards
    // the pointer serves just to look the body up in the world.
    HardBody* newBody = userNodeOf<rigidBodyNode>(nodeNamed("pCubeZykBody2"))->engineBody();
    ASSERT_NE(newBody, nullptr);

    // Undo reaches the command because it was run with its third argument true, which puts it on
    // the undo queue. The first new_ZYKBody call was run without it, so its body stays.
    ASSERT_TRUE(MGlobal::executeCommand("undo"));
    EXPECT_EQ(nodesOfType(rigidBodyNode::id), 1u);
    EXPECT_EQ(nodesOfType(collisionShapeNode::id), 1u);
    EXPECT_TRUE(nodeNamed("pCubeZykBody2").isNull());
    EXPECT_TRUE(nodeNamed("pCubeZykBody2Shape").isNull());
    EXPECT_FALSE(activeWorld->containsBody(newBody));
    EXPECT_EQ(activeSelectionNames(), (std::vector<std::string>{"pCube1", "pCube2"}));
    // The update of the existing body is not undone.
    EXPECT_EQ(MPlug(nodeNamed("pCubeZykBody1"), rigidBodyNode::passive).asInt(), 1);

    ASSERT_TRUE(MGlobal::executeCommand("redo"));
    EXPECT_EQ(nodesOfType(rigidBodyNode::id), 2u);
    EXPECT_FALSE(nodeNamed("pCubeZykBody2").isNull());
    // Redo makes the node again, so its engine body is asked for anew and the pointer from before
    // the undo is not used.
    EXPECT_NE(userNodeOf<rigidBodyNode>(nodeNamed("pCubeZykBody2"))->engineBody(), nullptr);
}

TEST_F(RigidBodyCmdTest, RefusalsAndSkippedItems)
{
    struct Case {
        const char* name;
        const char* prepare;  // MEL run first, may be empty
        const char* command;
        bool succeeds;
        std::vector<std::string> errors, infos;
    };
    // The cases differ in how they fail: a missing solver is reported as an error, while a
    // selection without a usable mesh gives info lines. The NURBS row expects two of those, one
    // for the surface and one because nothing is left to work on.
    const std::vector<Case> cases = {
        {"no solver",
         "delete zykSolverNode1; polyCube",
         "new_ZYKBody pCube1",
         false,
         {"no zyk solver found, abort"},
         {}},
        {"only a NURBS surface",
         "createNode nurbsSurface -n sheetShape",
         "new_ZYKBody sheetShape",
         false,
         {},
         {" ZYK doesnt work on NURBS, convert it to poly.", " Select one or more polygonal objects( not instances)."}},
        {"no polygon mesh",
         "createNode transform -n empty",
         "new_ZYKBody empty",
         false,
         {},
         {" Select one or more polygonal objects( not instances)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearScene();
        // clearScene also removed the solver SetUp made, so each case starts with a new one. The
        // first case deletes it again in its prepare step, which works because the new node gets
        // the name zykSolverNode1 again.
        ASSERT_TRUE(MGlobal::executeCommand("zykSolver"));
        if (*c.prepare)
            run(c.prepare);
        // Cleared after the prepare step, so that the messages found come from the command under
        // test.
        scene().clearLog();
        EXPECT_EQ(static_cast<bool>(MGlobal::executeCommand(c.command)), c.succeeds);
        for (const std::string& e : c.errors)
            EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), e)) << e;
        for (const std::string& i : c.infos)
            EXPECT_TRUE(contains(logged(LogEntry::Kind::Info), i)) << i;
        // Holds for every row: whatever the message, a refused command leaves no body behind.
        EXPECT_EQ(nodesOfType(rigidBodyNode::id), 0u);
    }
}

// Values the flags do not know are taken as given (the body's kind chosen
// from its mesh, a passive body), with a warning saying what they are taken for.
TEST_F(RigidBodyCmdTest, UnknownActiveAndShapeTypeValuesAreTakenWithAWarning)
{
    struct Case {
        const char* flags;
        int passive;
        int shapeType;
        const char* warning;  // null: none
    };
    // The first row uses 2 and 6, which the warning texts themselves list as known, and expects no
    // warning. 7 and 5 are outside those lists, yet they are stored unchanged in passive and type,
    // and the warning says how they are treated.
    const Case cases[] = {
        {"-active 2 -shapeType 6", 2, 6, nullptr},
        {"-active 7", 7, 0,
         "-active 7 is not 0 (active), 1 (passive) or 2 (passive, following its keys): taken as passive"},
        {"-shapeType 5", 0, 5,
         "-shapeType 5 is not a collision shape type (0 None, 1 Capsule, 2 Convex Hull, 3 Mesh, 4 Auto, 6 Cracker): "
         "the body's kind is chosen from its mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        scene().clearScene();
        ASSERT_TRUE(MGlobal::executeCommand("zykSolver"));
        run("polyCube -n box");
        scene().clearLog();
        // An unknown value does not make the command fail; the body is made, and the checks below
        // ask for its engine body too.
        ASSERT_TRUE(MGlobal::executeCommand(MString("new_ZYKBody ") + c.flags + " box"));
        const MObject body = nodeNamed("boxZykBody");
        ASSERT_FALSE(body.isNull());
        EXPECT_EQ(MPlug(body, rigidBodyNode::passive).asInt(), c.passive);
        EXPECT_EQ(MPlug(nodeNamed("boxZykBodyShape"), collisionShapeNode::type).asInt(), c.shapeType);
        EXPECT_NE(userNodeOf<rigidBodyNode>(body)->engineBody(), nullptr);
        if (c.warning) {
            EXPECT_TRUE(contains(logged(LogEntry::Kind::Warning), c.warning));
        } else {
            // A row without a warning text allows no warning at all, not merely the absence of a
            // certain one.
            EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());
        }
    }
}

TEST_F(RigidBodyCmdTest, WithoutObjectsTheCommandSaysInvalidSelection)
{
    // The host refuses a call without objects before the command runs; run
    // by itself, the command says why it cannot work.
    EXPECT_FALSE(MGlobal::executeCommand("new_ZYKBody"));
    // The creator returns a new object that the host would normally own. Here there is no host
    // call around it, so the pointer deletes it.
    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(RigidBodyCmd::creator()));
    // Drops what the refused call above may have logged, so that the error found is from doIt
    // itself.
    scene().clearLog();
    EXPECT_FALSE(command->doIt(MArgList()));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "invalid selection"));
}

TEST_F(RigidBodyCmdTest, AnInstancedMeshIsRefusedAndOthersGoOn)
{
    run("polyCube");
    run("polyCube");
    // pCube1 below two groups: its mesh has two paths.
    run("group -n first pCube1");
    run("createNode transform -n second");
    // The last argument keeps the existing parent. Without it the cube would move from first to
    // second and still have one path, so it would not be an instance.
    ASSERT_TRUE(MFnDagNode(nodeNamed("second")).addChild(nodeNamed("pCube1"), MFnDagNode::kNextPos, true));
    ASSERT_TRUE(MFnDagNode(nodeNamed("pCubeShape1")).isInstanced(true));
    scene().clearLog();
    // One refused mesh does not fail the command: the error names the instanced shape, pCube1
    // stays without a body, and pCube2 gets one.
    EXPECT_TRUE(MGlobal::executeCommand("new_ZYKBody pCube1 pCube2"));
    EXPECT_TRUE(
        contains(logged(LogEntry::Kind::Error),
                 "Object pCubeShape1 is an instance, convert it to object( Modify->convert->instance to object)"));
    EXPECT_TRUE(rigidBodyChildren("pCube1").empty());
    EXPECT_EQ(rigidBodyChildren("pCube2").size(), 1u);
}

TEST_F(RigidBodyCmdTest, MeshesTheCommandLeavesAloneSilently)
{
    // A transform holding the host's own rigid body, and a mesh whose world
    // mesh already feeds a world-mesh consumer.
    run("polyCube");
    run("createNode rigidBody -p pCube1");
    run("polyCube");
    MString consumer;
    ASSERT_TRUE(MGlobal::executeCommand("createNode worldMeshHistory", consumer));
    run("connectAttr pCubeShape2.worldMesh[0] " + consumer + ".inMesh");
    EXPECT_TRUE(RigidBodyCmd::worldMeshHasConsumer(nodeNamed("pCubeShape2")));
    // pCubeShape1 has no consumer, so the two meshes are left alone for different reasons: this
    // one for the host's rigidBody below its transform, the other for its connection.
    EXPECT_FALSE(RigidBodyCmd::worldMeshHasConsumer(nodeNamed("pCubeShape1")));
    scene().clearLog();
    // Passing over both meshes still counts as success, and the log stays free of errors and
    // warnings although nothing was made.
    EXPECT_TRUE(MGlobal::executeCommand("new_ZYKBody pCube1 pCube2"));
    EXPECT_EQ(nodesOfType(rigidBodyNode::id), 0u);
    EXPECT_TRUE(logged(LogEntry::Kind::Error).empty());
    EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());
}

TEST_F(RigidBodyCmdTest, AnAnimatedSelectionAwayFromTheStartGoesBackToIt)
{
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(48.0, MTime::kFilm));
    run("polyCube");
    // Two keys with different values make the cube animated, which is what sends the command back
    // to the start.
    run("setKeyframe -t 1 -v 0 -at translateX pCube1");
    run("setKeyframe -t 10 -v 4 -at translateX pCube1");
    // Frame 5 lies between the keys and away from the range start at 1, so a current time of 1
    // afterwards means that the command moved it.
    setTime(5.0);
    scene().clearLog();
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody pCube1"));
    EXPECT_EQ(MAnimControl::currentTime().value(), 1.0);
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Warning), " time set to start frame becouse animated object selected"));
}

TEST_F(RigidBodyCmdTest, ACubeDroppedOnTheGroundFallsAndSettles)
{
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(48.0, MTime::kFilm));
    // Without the grid there would be nothing below the cube to land on. It is also the body whose
    // name the collision list has to give at the end.
    run("setAttr zykSolverNode1.useGroundGrid 1");
    // Collision reporting goes on before the run, since the query after it asks for the contacts.
    run("zykSolver -repportCollisions true");
    run("polyCube");
    run("move 0 3 0 pCube1");
    ASSERT_TRUE(MGlobal::executeCommand("new_ZYKBody -st 2 pCube1"));
    rigidBodyNode* body = userNodeOf<rigidBodyNode>(nodeNamed("pCubeZykBody1"));
    ASSERT_NE(body, nullptr);

    MDagPath meshPath;
    MSelectionList named;
    named.add("pCubeShape1");
    named.getDagPath(0, meshPath);
    // Takes the lowest vertex in world space and not the transform's height, so a cube that came
    // to rest tilted is measured rightly as well. The unit cube moved to height 3 has its lowest
    // vertices at 3 - 0.5 = 2.5.
    const auto lowestY = [&meshPath] {
        MPointArray points;
        MFnMesh(meshPath).getPoints(points, MSpace::kWorld);
        double low = 1e300;
        for (unsigned i = 0; i < points.length(); ++i)
            low = std::min(low, points[i].y);
        return low;
    };
    EXPECT_NEAR(lowestY(), 2.5, 1e-9);

    std::vector<double> heights;
    ASSERT_TRUE(MGlobal::executeCommand("play"));
    // Playback must have run to the end of the range before anything is measured; stopping early
    // would leave the cube in the air or the cache short.
    ASSERT_EQ(MAnimControl::currentTime().value(), 48.0);
    // Resting on the ground (its top face is at height 0), not moving.
    EXPECT_NEAR(lowestY(), 0.0, 0.01);
    HardBody* engineBody = body->engineBody();
    ASSERT_NE(engineBody, nullptr);
    EXPECT_LT(engineBody->getDyn().velocity.Length(), 1e-2);
    // One entry for the start pose and 48 - 3 + 1 = 46 for the frames after it make 47.
    EXPECT_EQ(body->cache.count, 47u);  // the start pose and frames 3 .. 48
    // It fell: cached heights go down from the start.
    EXPECT_LT(body->cache.positions[20].y, body->cache.positions[0].y - 1.0);

    MStringArray touching;
    ASSERT_TRUE(MGlobal::executeCommand("queryZykBody -collisionList pCubeZykBody1", touching));
    // One entry and no more: the cube touches the ground and is not listed as touching itself.
    ASSERT_EQ(touching.length(), 1u);
    EXPECT_EQ(touching[0], "groundGrid");
}
