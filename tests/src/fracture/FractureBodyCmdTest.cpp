// "zykFractureBody": the node it makes, names, wires and builds from the
// valid selected bodies; the bodies it leaves out; the failures that delete
// the node again and give the bodies back; "-check"; the ground test; and a
// whole run: a fracture body struck by a cracker breaks.
#include "support/FractureCommandScene.h"

#include "engine/fracture/FractureBody.h"
#include "host/MAnimControl.h"
#include "host/core/AnimCurveNode.h"
#include "src/fracture/FractureBodyCmd.h"
#include "src/fracture/zykCrackerNode.h"
#include "support/HostTestMeshes.h"

#include <memory>

using namespace plugintest;

namespace {

// These tests run the whole command, from selection checks to locking, and then look at the nodes
// and the engine. The solver is kept as a member because some tests clear the scene, after which
// the old handle is of no use and a new solver must be stored.
class FractureBodyCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        solver = makeSolverByCommand(48.0, false, false);
        scene().clearLog();
    }

    // Free bodies: unlocked, in no fracture body, in the world.
    static void expectFree(const std::vector<rigidBodyNode*>& bodies)
    {
        for (const rigidBodyNode* body : bodies) {
            SCOPED_TRACE(nameOf(*body).asChar());
            EXPECT_EQ(body->fractureNode, nullptr);
            EXPECT_FALSE(isLockedNode(*body));
            EXPECT_FALSE(paramsLocked(*body));
            EXPECT_TRUE(activeWorld->containsBody(body->engineBody()));
            EXPECT_TRUE(MPlug(body->thisMObject(), rigidBodyNode::enabled).asBool());
        }
    }

    MObject solver;
};

}  // namespace

TEST_F(FractureBodyCmdTest, TwoTouchingBodiesBecomeABuiltFractureBody)
{
    // Unit cubes with centres 1 apart touch face to face, which is well within the distance of
    // 0.05 passed below.
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    // Making the cubes may queue idle work too. Emptying the queue here lets the last check
    // attribute exactly one panel refresh to zykFractureBody.
    scene().flushIdle();
    bool ok = false;
    EXPECT_EQ(stringResult("zykFractureBody -dTh 0.05" + namesOf(bodies), &ok), "ZykFractureBody");
    ASSERT_TRUE(ok);

    const MObject node = nodeNamed("ZykFractureBody");
    FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(node);
    ASSERT_NE(fracture, nullptr);
    ASSERT_NE(fracture->fractureBody, nullptr);
    EXPECT_TRUE(activeWorld->containsBody(fracture->fractureBody));
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 1);
    EXPECT_EQ(stressNodesOf(node).size(), 1u);
    EXPECT_DOUBLE_EQ(MPlug(node, FractureBodyNode::distThreshold).asDouble(), 0.05);
    // The first argument of isFedBy is the destination and the second the source: the solver feeds
    // the fracture node, and the fracture node in turn feeds each fragment.
    EXPECT_TRUE(isFedBy(MPlug(node, FractureBodyNode::solver), MPlug(solver, zykSolverNode::fractureBodies)));
    EXPECT_STREQ(fracture->fractureBody->info.getName(), "ZykFractureBody");
    for (const rigidBodyNode* body : bodies) {
        SCOPED_TRACE(nameOf(*body).asChar());
        EXPECT_EQ(body->fractureNode, fracture);
        EXPECT_TRUE(
            isFedBy(MPlug(body->thisMObject(), rigidBodyNode::fracture), MPlug(node, FractureBodyNode::rigidBodies)));
        EXPECT_TRUE(isLockedNode(*body));
        EXPECT_TRUE(paramsLocked(*body));
        EXPECT_TRUE(fracture->fractureBody->hasJointBody(body->engineBody()));
    }
    // Well above the ground, which the solver does not use: stays as built.
    EXPECT_FALSE(MPlug(node, FractureBodyNode::passive).asBool());
    EXPECT_EQ(idleQueued("updateZykManagePanel"), 1u);
}

TEST_F(FractureBodyCmdTest, NameFlagNamesTheNodeAndAnEmptyNameGivesTheDefault)
{
    const std::vector<rigidBodyNode*> a = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    // The second pair lies at x = 5 and 6, away from the first, so each command has its own two
    // bodies. The first node is called wall, which leaves the default name free for the second.
    const std::vector<rigidBodyNode*> b = makeCubesByCommand({MVector(5, 5, 0), MVector(6, 5, 0)});
    EXPECT_EQ(stringResult("zykFractureBody -dTh 0.05 -n wall" + namesOf(a)), "wall");
    EXPECT_NE(fractureNodeNamed("wall"), nullptr);
    EXPECT_EQ(stringResult("zykFractureBody -dTh 0.05 -name \"\"" + namesOf(b)), "ZykFractureBody");
}

TEST_F(FractureBodyCmdTest, WithoutADistanceTheNodesThresholdIsZero)
{
    // Nearest neighbours join whatever the distance.
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    ASSERT_EQ(stringResult("zykFractureBody -nea" + namesOf(bodies)), "ZykFractureBody");
    EXPECT_EQ(MPlug(nodeNamed("ZykFractureBody"), FractureBodyNode::distThreshold).asDouble(), 0.0);
}

TEST_F(FractureBodyCmdTest, BodiesTooFarApartDeleteTheNodeAndComeBackFree)
{
    for (const bool nearest : {false, true}) {
        SCOPED_TRACE(nearest ? "nearest" : "by distance");
        // Each pass needs an empty scene, because the node count and the free bodies are checked
        // for the whole scene. Clearing also removes the fixture's solver, so a new one is made
        // before the cubes.
        scene().clearScene();
        solver = makeSolverByCommand(48.0, false, false);
        // Centres 3 apart leave a gap of 2 between the cubes, forty times the distance of 0.05.
        const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(3, 5, 0)});
        scene().flushIdle();
        scene().clearLog();
        // Starts as true, the opposite of the expected outcome, so the check below cannot pass on
        // the initial value.
        bool ok = true;
        const MString command = MString("zykFractureBody -dTh 0.05") + (nearest ? " -nea" : "") + namesOf(bodies);
        const MString result = stringResult(command, &ok);
        // With -nea either outcome is accepted. If the build succeeds, the node must exist and the
        // remaining checks, which describe a failure, are skipped for this pass.
        if (nearest && ok) {
            // A nearest-neighbour build may join the pair at any distance.
            EXPECT_NE(fractureNodeNamed(result), nullptr);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(result, "");
        // The warning depends on the mode, so the two passes expect different texts for the same
        // pair of bodies.
        EXPECT_TRUE(contains(logged(LogEntry::Kind::Warning),
                             nearest ? "invalid selection, most objects are passive"
                                     : "distance streshold too short, increase it for the actual selection"));
        EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 0u);
        expectFree(bodies);
        // A failed command queues no panel refresh, whereas a successful one queues exactly one.
        EXPECT_EQ(idleQueued("updateZykManagePanel"), 0u);
    }
}

TEST_F(FractureBodyCmdTest, WithoutASolverOnTheLastBodyTheBodiesAreGivenBack)
{
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    // Only the last body loses its solver; the first stays connected. The cubes touch, so their
    // distance is not the cause of the failure, yet the command gives the same warning as for
    // bodies too far apart.
    run("disconnectAttr zykSolverNode1.rigidBodies " + nameOf(*bodies[1]) + ".solver");
    scene().clearLog();
    EXPECT_FALSE(MGlobal::executeCommand("zykFractureBody -dTh 0.05" + namesOf(bodies)));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Warning),
                         "distance streshold too short, increase it for the actual selection"));
    EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 0u);
    expectFree(bodies);
}

TEST_F(FractureBodyCmdTest, CheckListsTheBodiesWithNegativeMassAndMakesNothing)
{
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    // A triangle-mesh body whose faces all point inwards encloses no volume.
    const RigidBodyScene inside = wireRigidBody(zykhost::TestMeshes::invertedCube("hollow"), solver, 3);
    // The body is refreshed before its mass is asked for. The two assertions that follow make sure
    // the selection really mixes a negative mass with a normal one.
    inside.body->refresh();
    ASSERT_TRUE(inside.body->isMassNegative());
    ASSERT_FALSE(bodies[0]->isMassNegative());
    const std::vector<std::string> warnings =
        arrayResult("zykFractureBody -chk true" + namesOf(bodies) + " " + nameOf(inside.rigid));
    // Three bodies are checked and only one is reported. The whole list is compared, so an extra
    // entry for either cube would fail, and so would a missing line break at the end of the text.
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"WARNING: body " + std::string(inside.body->engineBody()->info.getName()) +
                                        " mass negative\n"}));
    EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 0u);
    EXPECT_EQ(bodies[0]->fractureNode, nullptr);
    EXPECT_FALSE(isLockedNode(*bodies[0]));
}

TEST_F(FractureBodyCmdTest, InvalidBodiesAreNotCountedNorConnected)
{
    // This pair is built first to provide a body that already belongs to a fracture body. Its node
    // is also the single one that the count below expects.
    const std::vector<rigidBodyNode*> joined = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    ASSERT_EQ(stringResult("zykFractureBody -dTh 0.05" + namesOf(joined)), "ZykFractureBody");
    const std::vector<rigidBodyNode*> free = makeCubesByCommand({MVector(2, 5, 0), MVector(3, 5, 0)});
    // free[1]'s transform is keyed.
    MDagPath path;
    MFnDagNode(free[1]->thisMObject()).getPath(path);
    // The path leads to the body's shape, while the animation belongs on its transform one level
    // up.
    path.pop();
    ASSERT_TRUE(
        zykhost::setKeyframe(MFnDependencyNode(path.node()).findPlug("translateY"), MTime(1.0, MTime::kFilm), 5.0));
    // The second key has another value, 6 instead of 5, so the transform really moves between
    // frames 1 and 10.
    ASSERT_TRUE(
        zykhost::setKeyframe(MFnDependencyNode(path.node()).findPlug("translateY"), MTime(10.0, MTime::kFilm), 6.0));
    scene().clearLog();
    // Every case pairs free[0], which is valid, with one object that is not. That leaves one valid
    // body, one short of the two the command needs, so each failure can be traced to the second
    // object.
    const struct {
        const char* name;
        MString objects;
    } cases[] = {
        {"one body and a transform", " " + nameOf(*free[0]) + " pCube1"},
        {"one body and a fragment", " " + nameOf(*free[0]) + " " + nameOf(*joined[1])},
        {"one body and an animated one", " " + nameOf(*free[0]) + " " + nameOf(*free[1])},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene().clearLog();
        EXPECT_FALSE(MGlobal::executeCommand("zykFractureBody -dTh 0.05" + c.objects));
        EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "Select at least two valid nodes"));
        // Still the one node built from the joined pair: the refused command left no node of its
        // own, and free[0] was not attached to anything.
        EXPECT_EQ(pluginNodesOfType(FractureBodyNode::id), 1u);
        EXPECT_EQ(free[0]->fractureNode, nullptr);
    }

    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(FractureBodyCmd::creator()));
    EXPECT_FALSE(command->isUndoable());
    scene().clearLog();
    // An empty argument list is refused with another message than a selection with too few valid
    // bodies, so the two cases can be told apart in the log.
    EXPECT_FALSE(command->doIt(MArgList()));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "invalid selection"));
}

TEST_F(FractureBodyCmdTest, AStaticFirstHitBodyBecomesADynamicFragment)
{
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    const MObject first = bodies[0]->thisMObject();
    MPlug(first, rigidBodyNode::passive).setValue(1);
    MPlug(first, rigidBodyNode::firstHitActive).setValue(true);
    // The refresh brings the plugs' new values to the engine body. The assertion after it proves
    // the body is static before the command runs; without that, the checks at the end would show
    // nothing.
    bodies[0]->refresh();
    ASSERT_TRUE(bodies[0]->engineBody()->isStatic());
    ASSERT_EQ(stringResult("zykFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
    // The command has to clear the settings on the node as well as the state of the engine body.
    // If only one side changed, node and engine would disagree about the fragment.
    EXPECT_FALSE(MPlug(first, rigidBodyNode::firstHitActive).asBool());
    EXPECT_EQ(MPlug(first, rigidBodyNode::passive).asInt(), 0);
    EXPECT_FALSE(bodies[0]->engineBody()->isStatic());
}

TEST_F(FractureBodyCmdTest, ABodyOnTheGroundGridIsPassiveWithFirstHit)
{
    // The same two cubes are built with and without the ground grid, so a difference in the result
    // can only come from the grid. The expected values are all derived from that flag: passive,
    // first hit 1 and a static engine body with it; not passive, 0 and dynamic without it.
    for (const bool grid : {true, false}) {
        SCOPED_TRACE(grid ? "ground grid on" : "ground grid off");
        scene().clearScene();
        solver = makeSolverByCommand(48.0, grid, false);
        // Resting on the ground plane y = 0.
        const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 0.5, 0), MVector(1, 0.5, 0)});
        ASSERT_EQ(stringResult("zykFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
        const MObject node = nodeNamed("ZykFractureBody");
        FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(node);
        ASSERT_NE(fracture->fractureBody, nullptr);
        EXPECT_EQ(MPlug(node, FractureBodyNode::passive).asBool(), grid);
        EXPECT_EQ(MPlug(node, FractureBodyNode::firstHitActive).asInt(), grid ? 1 : 0);
        EXPECT_EQ(fracture->fractureBody->isStatic(), grid);
        // The ground only answered the question: it is no part of the body.
        HardBody* ground = userNodeOf<zykSolverNode>(solver)->getGroundBody();
        // The solver may have no ground body, so the pointer is tested before it is used.
        if (ground) {
            EXPECT_FALSE(fracture->fractureBody->hasJointBody(ground));
        }
        // One joint in both passes, the one between the two cubes. A joint to the ground would
        // raise the count.
        EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 1);
    }
}

TEST_F(FractureBodyCmdTest, TheTimeIsMovedToTheStartFirst)
{
    const std::vector<rigidBodyNode*> bodies = makeCubesByCommand({MVector(0, 5, 0), MVector(1, 5, 0)});
    // Frame 10 is away from the start on purpose: the command must go back to frame 1 by itself
    // and say so in a warning.
    setTime(10.0);
    scene().clearLog();
    ASSERT_TRUE(MGlobal::executeCommand("zykFractureBody -dTh 0.05" + namesOf(bodies)));
    EXPECT_EQ(MAnimControl::currentTime(), MTime(1.0, MTime::kFilm));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Warning), " time set to start frame to create fracture body"));
}

TEST_F(FractureBodyCmdTest, AFractureBodyStruckByACrackerBreaksOnImpact)
{
    // The fixture's solver was made without the ground grid. This run needs one with it, so the
    // scene is cleared and the solver made again.
    scene().clearScene();
    solver = makeSolverByCommand(48.0, true, true);
    // Four cubes in a square on the ground.
    const std::vector<rigidBodyNode*> bodies =
        makeCubesByCommand({MVector(0, 0.5, 0), MVector(1, 0.5, 0), MVector(0, 1.5, 0), MVector(1, 1.5, 0)});
    ASSERT_EQ(stringResult("zykFractureBody -dTh 0.05" + namesOf(bodies)), "ZykFractureBody");
    const MObject node = nodeNamed("ZykFractureBody");
    FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(node);
    ASSERT_NE(fracture->fractureBody, nullptr);
    const int joints = fracture->fractureBody->getNActiveJoints();
    // Two side-by-side and two stacked pairs give four face contacts. More joints are allowed,
    // because the diagonal pairs meet along an edge.
    ASSERT_GE(joints, 4);

    // A keyed mesh sweeping through the upper row, made a cracker from the selection.
    const MObject ball = zykhost::TestMeshes::cube("ball");
    const MFnDependencyNode transform(ball);
    // The ball covers 12 units in 12 frames, from x = -7 to x = 5, at the height of the upper row.
    // At an even pace it would be at x = -3 on frame 5, still clear of the left cube centred at x
    // = 0, and would reach that row a few frames later.
    ASSERT_TRUE(zykhost::setKeyframe(transform.findPlug("translateX"), MTime(1.0, MTime::kFilm), -7.0));
    ASSERT_TRUE(zykhost::setKeyframe(transform.findPlug("translateX"), MTime(13.0, MTime::kFilm), 5.0));
    ASSERT_TRUE(zykhost::setKeyframe(transform.findPlug("translateY"), MTime(1.0, MTime::kFilm), 1.5));
    run("select -r ball");
    MSelectionList selected;
    MGlobal::getActiveSelectionList(selected);
    MStringArray selectedNames;
    // The command is given the name exactly as the selection reports it, and the assertion on the
    // length guards the use of the first entry.
    selected.getSelectionStrings(selectedNames);
    ASSERT_EQ(selectedNames.length(), 1u);
    ASSERT_EQ(stringResult("zykCracker " + selectedNames[0]), "Zykball");

    // Held together and at rest until the cracker arrives.
    setTime(1.0);
    // The resting position is taken after frame 1 has been evaluated. The frames up to 5 are then
    // stepped one by one, and neither the position nor the number of joints may change.
    const Mgc::MgcVector3 start = fracture->fractureBody->getDyn().position;
    for (int frame = 2; frame <= 5; ++frame)
        setTime(frame);
    EXPECT_LT((fracture->fractureBody->getDyn().position - start).Length(), 1e-3);
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), joints);

    // Stepping on to frame 14 takes the ball past its last key at frame 13, so its whole sweep
    // through the upper row is simulated.
    for (int frame = 6; frame <= 14; ++frame)
        setTime(frame);
    const std::vector<std::string> broken = arrayResult("fBody_selStresses -glb ZykFractureBody");
    EXPECT_FALSE(broken.empty());
    // The engine body may be gone once the fracture body has broken up. That counts as zero
    // joints, so the comparison still holds and no null pointer is read.
    EXPECT_LT(fracture->fractureBody ? fracture->fractureBody->getNActiveJoints() : 0, joints);
}
