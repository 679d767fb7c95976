// "zykCluster": a cluster made from selected fragments takes their
// connections and those of their joints' stress nodes (inner and boundary),
// with its own threshold; removing it gives everything back; the failures;
// every call resets every solver first.
#include "support/ClusterScene.h"

#include "engine/fracture/FractureBody.h"
#include "host/MFnTransform.h"

using namespace plugintest;

namespace {

// Fixture for running the command on a row of joined fragments and comparing what feeds each plug
// of the cluster and of the fracture body before and after. Connections, stress values and engine
// joints are checked separately, since the command has to keep all three in step.
class zykClusterCmdTest : public ClusterSceneTest {
protected:
    // Gives a null object when no stress node joins the two fragments, so callers must check for
    // null before they rely on it in a comparison.
    MObject stressObject(size_t a, size_t b) const
    {
        SceneStress* s = stressBetween(a, b);
        return s ? s->thisMObject() : MObject();
    }
    std::vector<std::string> errors() const { return logged(LogEntry::Kind::Error); }
};

}  // namespace

TEST_F(zykClusterCmdTest, AssignTakesTheFragmentsAndTheirInnerAndBoundaryJoints)
{
    buildRow();
    ASSERT_EQ(stressNodesOf(fractureObject).size(), 3u);
    // Taken before the command runs, so the later comparisons show that the same stress nodes
    // change hands and that no new ones replace them.
    const MObject s12 = stressObject(0, 1), s23 = stressObject(1, 2), s34 = stressObject(2, 3);
    ASSERT_FALSE(s12.isNull());
    ASSERT_FALSE(s23.isNull());
    ASSERT_FALSE(s34.isNull());

    MString name;
    // Indices 0 to 2 are F1 to F3. Both ends of s12 and s23 are then members, while s34 has one
    // end outside, which makes it the boundary joint.
    ASSERT_TRUE(cluster("-as", {0, 1, 2}, &name));
    EXPECT_EQ(name, MString("zykCluster0"));
    const MObject node = nodeNamed("zykCluster0");
    clusterFractureNode* c = clusterNamed(name);
    ASSERT_NE(c, nullptr);

    EXPECT_TRUE(sameNodes(fedBy(MPlug(node, clusterFractureNode::rigidBodies)),
                          {frags[0].rigid, frags[1].rigid, frags[2].rigid}));
    // A fragment hangs on one owner at a time: the three members have left the fracture body's
    // plug and only F4 stays.
    EXPECT_TRUE(sameNodes(fedBy(MPlug(fractureObject, FractureBodyNode::rigidBodies)), {frags[3].rigid}));
    EXPECT_TRUE(sameNodes(fedBy(MPlug(node, clusterFractureNode::instresses)), {s12, s23}));
    EXPECT_TRUE(sameNodes(fedBy(MPlug(node, clusterFractureNode::outstresses)), {s34}));
    // Each of the three joints touches a member, so none is left with the fracture body itself.
    EXPECT_TRUE(fedBy(MPlug(fractureObject, FractureBodyNode::stresses)).empty());
    EXPECT_TRUE(sameNodes(fedBy(MPlug(fractureObject, FractureBodyNode::clusters)), {node}));
    EXPECT_TRUE(c->fractureBodyNode() == fracture);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(MFnDependencyNode(frags[i].rigid).isLocked()) << i;

    // Threshold 50 times the single-precision 1.2, multiplied in double.
    EXPECT_EQ(MPlug(node, clusterFractureNode::stressThreshold).asDouble(), 60.00000238418579);
    for (SceneStress* inner : c->innerStresses()) {
        EXPECT_EQ(inner->getDoubleProperty("forceStrenght"), 60.00000238418579);
        EXPECT_EQ(inner->joint->get_break_tolerance(), 60.00000238418579);
        EXPECT_EQ(inner->getDoubleProperty("breakEnergy"), 0.0);
        EXPECT_FALSE(inner->getBoolProperty("breakByFrame"));
    }
    SceneStress* boundary = c->boundaryStresses().at(0);
    // A boundary joint starts with strength 0 in the scene node and in the engine, so nothing but
    // the inner joints holds the cluster.
    EXPECT_EQ(boundary->getDoubleProperty("forceStrenght"), 0.0);
    EXPECT_EQ(boundary->joint->get_break_tolerance(), 0.0);
    EXPECT_EQ(boundary->getDoubleProperty("breakEnergy"), 0.0);
    // The engine keeps its joints in the fracture body.
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 3u);
}

TEST_F(zykClusterCmdTest, AJointBetweenTwoFragmentsOutsideIsNotTouched)
{
    buildRow();
    const MObject s34 = stressObject(2, 3);
    MString name;
    ASSERT_TRUE(cluster("-as -n pair", {0, 1}, &name));
    EXPECT_EQ(name, MString("pair"));
    const MObject node = nodeNamed("pair");
    // With only F1 and F2 as members, F1-F2 is inner and F2-F3 is boundary. F3-F4 has no end in
    // the cluster.
    EXPECT_TRUE(sameNodes(fedBy(MPlug(node, clusterFractureNode::instresses)), {stressObject(0, 1)}));
    EXPECT_TRUE(sameNodes(fedBy(MPlug(node, clusterFractureNode::outstresses)), {stressObject(1, 2)}));
    EXPECT_TRUE(sameNodes(fedBy(MPlug(fractureObject, FractureBodyNode::stresses)), {s34}));
    // The untouched joint keeps the fracture body's 50; neither the cluster's raised threshold nor
    // the boundary's 0 may reach it.
    EXPECT_EQ(stressBetween(2, 3)->getDoubleProperty("forceStrenght"), 50.0);
}

TEST_F(zykClusterCmdTest, AnEmptyNameGivesTheDefaultName)
{
    buildRow();
    MString name;
    // The escaped quotes pass a -n flag with an empty text, which must count as no name at all.
    ASSERT_TRUE(cluster("-as -n \"\"", {0, 1}, &name));
    EXPECT_EQ(name, MString("zykCluster0"));
}

TEST_F(zykClusterCmdTest, RemoveGivesEverythingBackAndDeletesTheCluster)
{
    buildRow();
    // Remembered before the cluster exists, so that each fragment can be looked for again after
    // the removal.
    const std::vector<MObject> fragmentsBefore = fedBy(MPlug(fractureObject, FractureBodyNode::rigidBodies));
    MString name;
    ASSERT_TRUE(cluster("-as", {0, 1, 2}, &name));
    // Changed after the cluster was made. Getting 80 back, and not 50, shows that removal reads
    // the fracture body's current threshold and does not restore an old value.
    MPlug(fractureObject, FractureBodyNode::stressThreshold).setValue(80.0);
    // This and the break energy below give the joints values that removal has to clear. Without
    // them the zero and false checks would pass on untouched nodes.
    clusterNamed(name)->innerStresses()[0]->setBoolProperty("breakByFrame", true);
    MPlug(nodeNamed(name.asChar()), clusterFractureNode::breakEnergy).setValue(5.0);
    // Setting the input is not enough; the pull carries the 5.0 to the inner stress nodes.
    pull(nodeNamed(name.asChar()), clusterFractureNode::ca_breakEnergy);

    ASSERT_TRUE(MGlobal::executeCommand("zykCluster -rem " + name));
    EXPECT_TRUE(nodeNamed(name.asChar()).isNull());
    EXPECT_EQ(fedBy(MPlug(fractureObject, FractureBodyNode::rigidBodies)).size(), 4u);
    // Each fragment is checked by its connection and not by its place, so the order after removal
    // is left open.
    for (const MObject& f : fragmentsBefore)
        EXPECT_TRUE(isFedBy(MPlug(f, rigidBodyNode::fracture), MPlug(fractureObject, FractureBodyNode::rigidBodies)));
    const std::vector<SceneStress*> back = stressNodesOf(fractureObject);
    ASSERT_EQ(back.size(), 3u);
    for (SceneStress* s : back) {
        EXPECT_EQ(s->getDoubleProperty("forceStrenght"), 80.0);
        EXPECT_EQ(s->getDoubleProperty("breakEnergy"), 0.0);
        EXPECT_FALSE(s->getBoolProperty("breakByFrame"));
    }
    // Clearing the property must also take the joint off this list, or the fracture body would
    // keep an entry for a joint that no longer breaks by frame.
    EXPECT_TRUE(fracture->frameBreakStresses.empty());
    EXPECT_EQ(fracture->clusterCount(), 0u);
}

TEST_F(zykClusterCmdTest, RemoveLeavesAClusterWithoutFractureBodyAndIgnoresOtherObjects)
{
    buildRow();
    MString loose;
    // Made directly and not by the command, so it has no fracture body to give anything back to.
    // Removal then succeeds but leaves the node in the scene.
    ASSERT_TRUE(MGlobal::executeCommand("createNode ClusterZykNode -n looseCluster", loose));
    EXPECT_TRUE(MGlobal::executeCommand("zykCluster -rem " + loose));
    EXPECT_FALSE(nodeNamed(loose.asChar()).isNull());
    // Objects that hold no cluster: success, nothing changes.
    EXPECT_TRUE(MGlobal::executeCommand("zykCluster -rem " + nameOf(frags[0].rigid)));
    EXPECT_EQ(stressNodesOf(fractureObject).size(), 3u);
}

TEST_F(zykClusterCmdTest, FailuresShowTheirMessage)
{
    buildRow();
    // A plain mesh with no rigid body, so it can be selected but yields no fragment.
    const MObject group = zykhost::TestMeshes::cube("notABody");
    // Each case is checked against the whole list, so a wrong or extra message also fails.
    // "invalid selection" is the start of "invalid selection, abort", so the checks hold only if
    // whole messages are compared.
    const std::vector<std::string> messages = {"invalid selection",
                                               "no zyk solver found, abort",
                                               "invalid selection, abort",
                                               "fracture node not found, abort",
                                               "not enough fragments to create a cluster, abort",
                                               "cannot create cluster, abort"};
    struct Case {
        const char* command;
        const char* error;  // null: fails without a message of its own
    };
    // The same object is given with and without -as. Without a flag the command still fails, but
    // none of the listed messages may appear.
    const Case cases[] = {
        {"zykCluster -as notABody", "invalid selection, abort"},
        {"zykCluster notABody", nullptr},
    };
    for (const Case& c : cases) {
        scene().clearLog();
        EXPECT_FALSE(MGlobal::executeCommand(c.command)) << c.command;
        // The null test comes first, because comparing a string with a null pointer is not
        // allowed. For a null error each message is expected to be absent.
        for (const std::string& message : messages)
            EXPECT_EQ(contains(errors(), message), c.error && message == c.error) << c.command << ": " << message;
    }
    scene().clearLog();
    // One fragment is a valid selection but too few for a cluster, so it gets a different message
    // from the plain mesh.
    EXPECT_FALSE(cluster("-as", {0}));
    EXPECT_TRUE(contains(errors(), "not enough fragments to create a cluster, abort"));
    EXPECT_TRUE(MGlobal::deleteNode(group));
}

TEST_F(zykClusterCmdTest, AnEmptySelectionFailsBeforeAnySolverIsReset)
{
    buildRow();
    run("select -cl");
    // This body shows whether a solver was reset. Its rest pose is stored at y 5 and it is then
    // moved to 9, so a reset would bring it back to 5.
    const RigidBodyScene free = makeCubeBody("free", MVector(0, 5, 0), solverNode);
    free.body->storeRestPosition(MAnimControl::currentTime());
    run("move 0 9 0 free");
    // The host's parser already refuses a call without objects.
    EXPECT_FALSE(MGlobal::executeCommand("zykCluster -as"));
    // Only some error is asked for, since the text is the host's and not the command's.
    EXPECT_FALSE(errors().empty());
    // Still at 9, so the call ended before any reset.
    EXPECT_NEAR(MFnTransform(free.transform).getTranslation(MSpace::kTransform).y, 9.0, 1e-9);
}

TEST_F(zykClusterCmdTest, WithoutASolverNothingIsDone)
{
    const MObject a = zykhost::TestMeshes::cube("lonely");
    EXPECT_FALSE(MGlobal::executeCommand("zykCluster -as lonely"));
    // The fixture's solver is there: delete it first.
    scene().clearLog();
    // With the solver gone, the same call must fail for another reason. The object has no rigid
    // body either, so the message shows that the solver is looked for before the selection is
    // judged.
    ASSERT_TRUE(MGlobal::deleteNode(solverNode));
    EXPECT_FALSE(MGlobal::executeCommand("zykCluster -as lonely"));
    EXPECT_TRUE(contains(errors(), "no zyk solver found, abort"));
    EXPECT_FALSE(a.isNull());
}

TEST_F(zykClusterCmdTest, FragmentsWithoutAFractureBodyAreNotFound)
{
    // Two bodies would be enough in number, so the failure comes from the missing fracture body
    // and not from the count.
    const RigidBodyScene a = makeCubeBody("a", MVector(0, 0, 0), solverNode);
    const RigidBodyScene b = makeCubeBody("b", MVector(1, 0, 0), solverNode);
    EXPECT_FALSE(MGlobal::executeCommand("zykCluster -as " + nameOf(a.rigid) + " " + nameOf(b.rigid)));
    EXPECT_TRUE(contains(errors(), "fracture node not found, abort"));
}

TEST_F(zykClusterCmdTest, StaticFragmentsAndFragmentsOfAClusterAreNotCollected)
{
    buildRow();
    ASSERT_TRUE(cluster("-as -n first", {0, 1}));
    // F1 and F2 already hang on a cluster: with F3 only one fragment is left.
    scene().clearLog();
    // Three are selected but two are dropped, which leaves F3 alone. Members of a cluster are
    // passed over without an error of their own, and the count then decides.
    EXPECT_FALSE(cluster("-as -n second", {0, 1, 2}));
    EXPECT_TRUE(contains(errors(), "not enough fragments to create a cluster, abort"));

    // A static fragment is left out too.
    frags[3].body->hardBody()->enableStatic();
    scene().clearLog();
    EXPECT_FALSE(cluster("-as -n third", {2, 3}));
    EXPECT_TRUE(contains(errors(), "not enough fragments to create a cluster, abort"));
}

TEST_F(zykClusterCmdTest, FragmentsOfTwoFractureBodiesAreRefused)
{
    // A row of two has a single joint, which is the one counted at the end.
    buildRow(2);
    const std::vector<RigidBodyScene> others = makeFragments({MVector(0, 5, 0), MVector(1, 5, 0)}, solverNode);
    MObject otherNode;
    FractureBodyNode* other = wireFractureBody(others, solverNode, 0.05, &otherNode);
    ASSERT_TRUE(other->buildFractureBody(false));
    // Two fragments of the first body would make a cluster by themselves. The third, from the
    // other body, must cause the whole call to be refused and not just be left out.
    const MString command =
        "zykCluster -as " + nameOf(frags[0].rigid) + " " + nameOf(frags[1].rigid) + " " + nameOf(others[0].rigid);
    EXPECT_FALSE(MGlobal::executeCommand(command));
    EXPECT_TRUE(contains(errors(), "fragments of more than one fracture body selected, abort"));
    // The refusal has to come before anything is rewired: neither body has a cluster, and the
    // first still holds its joint.
    EXPECT_EQ(fracture->clusterCount(), 0u);
    EXPECT_EQ(other->clusterCount(), 0u);
    EXPECT_EQ(stressNodesOf(fractureObject).size(), 1u);
}

TEST_F(zykClusterCmdTest, EveryCallResetsEverySolverFirst)
{
    buildRow();
    // A second solver with a body of its own; each free body is moved away
    // from its rest pose.
    MObject secondSolver;
    // The command is never told about this solver and no selected fragment uses it, so a reset of
    // its body shows that all solvers are visited.
    makeSolver(&secondSolver);
    const RigidBodyScene one = makeCubeBody("one", MVector(0, 5, 0), solverNode);
    const RigidBodyScene two = makeCubeBody("two", MVector(3, 5, 0), secondSolver);
    // Stores the present pose as rest and then lifts the body by 7, from y 5 to 12. Each call
    // relies on the reset before it: if a body had stayed at 12, that would become its rest pose.
    const auto moveAway = [&]() {
        for (const RigidBodyScene* s : {&one, &two}) {
            s->body->storeRestPosition(MAnimControl::currentTime());
            run("move -r 0 7 0 " + nameOf(s->transform));
        }
    };
    // Both bodies must be back at y 5, so resetting only the first solver is not enough.
    const auto atRest = [&]() {
        return std::abs(MFnTransform(one.transform).getTranslation(MSpace::kTransform).y - 5.0) < 1e-6 &&
               std::abs(MFnTransform(two.transform).getTranslation(MSpace::kTransform).y - 5.0) < 1e-6;
    };
    // Neither flag: the solvers are reset, then the command fails.
    moveAway();
    // The result is a failure, yet the reset has already happened. The calls below repeat this for
    // a refused assign, a successful one and a removal.
    EXPECT_FALSE(cluster("", {0, 1}));
    EXPECT_TRUE(atRest());
    moveAway();
    EXPECT_FALSE(cluster("-as", {0}));
    EXPECT_TRUE(atRest());
    moveAway();
    MString name;
    EXPECT_TRUE(cluster("-as", {0, 1}, &name));
    EXPECT_TRUE(atRest());
    moveAway();
    EXPECT_TRUE(MGlobal::executeCommand("zykCluster -rem " + name));
    EXPECT_TRUE(atRest());
}
