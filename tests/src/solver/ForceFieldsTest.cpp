// Dynamics fields: the marker and connections a new field gets, the host
// rigid body refused under a plug-in body, and the solver's sampling of every
// field at the bodies that take field forces (free bodies, and fracture
// bodies with their loose parts and split-off fracture bodies).
#include "support/CommandScene.h"
#include "support/FractureBodyScene.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MFnAttribute.h"
#include "host/MFnField.h"
#include "host/MPlugArray.h"
#include "host/OutputCapture.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/solver/ForceFields.h"
#include "support/BoxTestBody.h"
#include "support/Comparisons.h"
#include "support/FieldScene.h"
#include "support/TempFiles.h"
#include "support/TestMath.h"

#include <algorithm>
#include <memory>

using namespace plugintest;

namespace {

const double kStep = 1.0 / 120.0;

class ForceFieldsTest : public PluginTestHost {
protected:
    static MObject fieldFeeding(const MPlug& element)
    {
        MPlugArray sources;
        element.connectedTo(sources, true, false);
        return sources.length() > 0 ? sources[0].node() : MObject();
    }
    // One substep of field sampling on the solver's bodies.
    void sample()
    {
        zykSolverNode* solver = userNodeOf<zykSolverNode>(nodeNamed("zykSolverNode1"));
        ASSERT_NE(solver, nullptr);
        MPlugArray rb, cr, fb;
        solver->gatherConnections(rb, cr, fb);
        solver->applyForceFields(rb, fb, static_cast<float>(kStep));
    }
    static Mgc::MgcVector3 externalForce(rigidBodyNode& body) { return body.engineBody()->getExternalForces(); }
};

}  // namespace

TEST_F(ForceFieldsTest, FieldTypesAreTheTenDynamicsFields)
{
    for (const char* type : {"airField", "dragField", "gravityField", "newtonField", "radialField", "turbulenceField",
                             "uniformField", "vortexField", "volumeAxisField"}) {
        MString name;
        ASSERT_TRUE(MGlobal::executeCommand(MString("createNode ") + type, name)) << type;
        EXPECT_TRUE(isFieldNode(nodeNamed(name.asChar()))) << type;
    }
    run("polyCube");
    for (const char* other : {"pCube1", "pCubeShape1", "time1"})
        EXPECT_FALSE(isFieldNode(nodeNamed(other))) << other;
    EXPECT_FALSE(isFieldNode(MObject()));
}

TEST_F(ForceFieldsTest, ANewFieldIsMarkedAndConnectedToEveryBodyThatTakesFields)
{
    makeSolverByCommand();
    rigidBodyNode* taking = makeCubeByCommand(2.0);
    rigidBodyNode* notTaking = makeCubeByCommand(2.0, 3.0);
    ASSERT_NE(taking, nullptr);
    ASSERT_NE(notTaking, nullptr);
    takeFields(*taking, true);

    const MObject field = makeUniformField(1.0, MVector(1, 0, 0));
    const MFnDependencyNode fn(field);
    ASSERT_TRUE(fn.hasAttribute("zykfield"));
    const MObject marker = fn.attribute("zykfield");
    EXPECT_EQ(fn.attribute("zykf"), marker);
    EXPECT_TRUE(marker.hasFn(MFn::kMessageAttribute));
    EXPECT_TRUE(MFnAttribute(marker).isConnectable());
    EXPECT_FALSE(MFnAttribute(marker).isKeyable());

    const MPlug takingList(taking->thisMObject(), rigidBodyNode::fieldList);
    ASSERT_EQ(takingList.numElements(), 1u);
    EXPECT_EQ(fieldFeeding(takingList.elementByLogicalIndex(0)), field);
    EXPECT_EQ(MPlug(notTaking->thisMObject(), rigidBodyNode::fieldList).numElements(), 0u);

    // A second field goes to the next element; the first stays.
    const MObject second = makeUniformField(1.0, MVector(0, 0, 1));
    ASSERT_EQ(takingList.numElements(), 2u);
    EXPECT_EQ(fieldFeeding(takingList.elementByLogicalIndex(0)), field);
    EXPECT_EQ(fieldFeeding(takingList.elementByLogicalIndex(1)), second);
}

TEST_F(ForceFieldsTest, AFieldMadeWithoutASolverIsMarkedAndTheConnectionFails)
{
    OutputCapture capture;
    const MObject field = makeUniformField(1.0, MVector(1, 0, 0));
    EXPECT_TRUE(MFnDependencyNode(field).hasAttribute("zykfield"));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "no zyk solver found"));
    EXPECT_EQ(capture.err(), "");
}

TEST_F(ForceFieldsTest, AFieldThatCannotTakeTheMarkerAgainIsStillConnected)
{
    makeSolverByCommand();
    rigidBodyNode* body = makeCubeByCommand(2.0);
    ASSERT_NE(body, nullptr);
    MObject field = makeUniformField(1.0, MVector(1, 0, 0));
    takeFields(*body, true);
    MObject transform = nodeNamed("pCube1");
    MObject none;
    OutputCapture capture;
    nodeAddedCallback(field, nullptr);
    // Other nodes are left alone; a null one cannot be looked at.
    nodeAddedCallback(transform, nullptr);
    nodeAddedCallback(none, nullptr);
    EXPECT_EQ(capture.err(), "Error adding dynamic attribute\nError creating MFnDependencyNode\n");
    const MPlug list(body->thisMObject(), rigidBodyNode::fieldList);
    ASSERT_EQ(list.numElements(), 1u);
    EXPECT_EQ(fieldFeeding(list.elementByLogicalIndex(0)), field);
}

TEST_F(ForceFieldsTest, AHostRigidBodyUnderAPluginBodyIsDeletedOnIdle)
{
    makeSolverByCommand();
    ASSERT_NE(makeCubeByCommand(2.0), nullptr);
    run("polyCube");  // pCube2, no plug-in body
    scene().flushIdle();
    MString refused, kept;
    ASSERT_TRUE(MGlobal::executeCommand("createNode rigidBody -p pCube1", refused));
    ASSERT_TRUE(MGlobal::executeCommand("createNode rigidBody -p pCube2", kept));
    std::vector<std::string> queued;
    for (const MString& c : scene().idleQueue())
        queued.push_back(c.str());
    EXPECT_EQ(queued, (std::vector<std::string>{"delete \"|pCube1|" + refused.str() + "\"",
                                                "error \"cannot add a Maya rigid body to a Zyk object\""}));
    scene().flushIdle();
    EXPECT_TRUE(nodeNamed(refused.asChar()).isNull());
    EXPECT_FALSE(nodeNamed(kept.asChar()).isNull());
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "cannot add a Maya rigid body to a Zyk object"));
}

TEST_F(ForceFieldsTest, BodiesThatTakeFieldsGetTheSumOfEveryFieldsForce)
{
    makeSolverByCommand();
    rigidBodyNode* free = makeCubeByCommand(2.0);
    rigidBodyNode* off = makeCubeByCommand(2.0, 3.0);
    rigidBodyNode* fixed = makeCubeByCommand(2.0, 6.0);
    ASSERT_TRUE(free && off && fixed);
    takeFields(*free, true);
    takeFields(*fixed, true);
    run("setAttr " + nameOf(*fixed) + ".passive 1");
    fixed->refresh();
    ASSERT_TRUE(fixed->engineBody()->isStatic());

    // No field: the forces are cleared and stay zero.
    free->engineBody()->applyExternalForce(Mgc::MgcVector3(5, 5, 5));
    sample();
    EXPECT_EQ(externalForce(*free), Mgc::MgcVector3(0, 0, 0));

    // Two uniform fields (force = magnitude * direction) and a gravity field
    // (times the mass, 500 for a unit cube). Their connections to the bodies
    // do not matter: the free body's go, the switched-off body gets one.
    makeUniformField(3.0, MVector(1, 0, 0));
    makeUniformField(2.0, MVector(0, 0, 1));
    const MObject gravity = makeUniformField(0.5, MVector(0, -1, 0), "gravityField");
    run("zykConnectForceFields -connect -bodyName " + nameOf(*free));
    EXPECT_EQ(MPlug(free->thisMObject(), rigidBodyNode::fieldList).elementByLogicalIndex(0).isDestination(), false);
    run("zykConnectForceFields -connect -bodyName " + nameOf(*off) + " " + MFnDagNode(gravity).name());
    sample();
    sample();  // the same again, not twice as much
    support::expectNear(externalForce(*free), Mgc::MgcVector3(3.0, -250.0, 2.0), 1e-9, "free body");
    EXPECT_EQ(externalForce(*off), Mgc::MgcVector3(0, 0, 0));
    EXPECT_EQ(externalForce(*fixed), Mgc::MgcVector3(0, 0, 0));

    // A dynamic body that is asleep (inactive) still takes them.
    free->engineBody()->deActivate();
    ASSERT_FALSE(free->engineBody()->isActive());
    sample();
    support::expectNear(externalForce(*free), Mgc::MgcVector3(3.0, -250.0, 2.0), 1e-9, "inactive body");
}

TEST_F(ForceFieldsTest, ABodyUnderAUniformFieldAcceleratesAlongIt)
{
    makeSolverByCommand(48.0, false, false);
    run("setAttr zykSolverNode1.gravityEnabled 0");
    rigidBodyNode* body = makeCubeByCommand(2.0);
    ASSERT_NE(body, nullptr);
    run("setAttr " + nameOf(*body) + ".linearDamping 0");
    takeFields(*body, true);
    // 500 along x on a 500 kg cube: 1 m/s^2.
    makeUniformField(500.0, MVector(1, 0, 0));
    for (int t = 1; t <= 26; ++t)
        setTime(t);
    // Frames 3 .. 26 are stepped: one second.
    const Mgc::MgcVector3 v = body->engineBody()->getDyn().velocity;
    EXPECT_NEAR(v.x, 1.0, 1e-6);
    EXPECT_NEAR(v.y, 0.0, 1e-9);
    EXPECT_NEAR(v.z, 0.0, 1e-9);
    EXPECT_NEAR(body->engineBody()->getDyn().position.x, 0.5, 0.01);
}

namespace {

// Five boxes of masses 1 .. 5 in a row along x joined one to the next.
struct BoxRow {
    std::vector<std::unique_ptr<BoxTestBody>> boxes;
    FractureBody body;

    BoxRow()
    {
        body.info.setName("row");
        for (int i = 0; i < 5; ++i) {
            boxes.push_back(std::make_unique<BoxTestBody>(eHBodyType::HullBody, Mgc::MgcVector3(1, 1, 1), 1.0 + i));
            boxes.back()->init(Mgc::MgcVector3(double(i), 0, 0), support::identity(), Mgc::MgcVector3(1, 1, 1));
            body.addJointBody(boxes.back().get());
        }
        for (int i = 0; i + 1 < 5; ++i) {
            auto* joint = new DynamicStress();
            joint->attach((boxes[i]->dyn.position + boxes[i + 1]->dyn.position) / 2.0, 1, boxes[i].get(),
                          boxes[i + 1].get());
            joint->setIndex(static_cast<unsigned>(i));
            joints.push_back(joint);
            body.addJoint(joint);
        }
        body.initFromJointBodies();
    }
    ~BoxRow() { body.clearLists(); }
    // Breaks the joint between box i and box i + 1 and splits.
    void breakAfter(int i)
    {
        body.deActivateJoint(joints[i]);
        body.splitConnectedGroups();
    }
    std::vector<DynamicStress*> joints;
};

std::vector<double> samplesOf(FractureBody& body)
{
    MVectorArray positions, velocities;
    MDoubleArray masses;
    zykSolverNode::gatherFieldSamples(body, positions, velocities, masses);
    EXPECT_EQ(positions.length(), masses.length());
    EXPECT_EQ(velocities.length(), masses.length());
    std::vector<double> out;
    for (unsigned i = 0; i < masses.length(); ++i)
        out.push_back(masses[i]);
    return out;
}

}  // namespace

TEST_F(ForceFieldsTest, AFractureBodyIsSampledAsAWholeThenByItsLooseBodiesAndSplitOffBodies)
{
    BoxRow whole;
    ASSERT_TRUE(whole.body.isActive());
    EXPECT_EQ(samplesOf(whole.body), std::vector<double>{15.0});
    whole.body.enableStatic();
    EXPECT_TRUE(samplesOf(whole.body).empty());

    // Box 0 comes loose, boxes 1 .. 4 form a split-off fracture body; the body itself, no longer
    // active, gives no sample of its own.
    BoxRow split;
    split.breakAfter(0);
    ASSERT_FALSE(split.body.isActive());
    ASSERT_EQ(split.body.getNDisconectBodies(), 1u);
    EXPECT_EQ(samplesOf(split.body), (std::vector<double>{1.0, 14.0}));

    // Forces go back in the same order; past the end of a short array none.
    MVectorArray forces;
    forces.append(MVector(1, 0, 0));
    forces.append(MVector(0, 2, 0));
    unsigned index = 0;
    split.body.clearExternalForces();
    zykSolverNode::applyFieldForcesToParts(split.body, forces, index);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(split.boxes[0]->getExternalForces(), Mgc::MgcVector3(1, 0, 0));
    HardBody* splitOff = split.body.getFirstFBody();
    ASSERT_NE(splitOff, nullptr);
    EXPECT_EQ(splitOff->getExternalForces(), Mgc::MgcVector3(0, 2, 0));

    forces.setLength(1);
    index = 0;
    split.body.clearExternalForces();
    zykSolverNode::applyFieldForcesToParts(split.body, forces, index);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(split.boxes[0]->getExternalForces(), Mgc::MgcVector3(1, 0, 0));
    EXPECT_EQ(splitOff->getExternalForces(), Mgc::MgcVector3(0, 0, 0));
}

TEST_F(ForceFieldsTest, TheSolverSamplesItsFractureBodiesAndNotTheirFragments)
{
    makeSolverByCommand();
    BoxRow row;
    row.breakAfter(1);  // boxes 0 and 1 split off, 2 .. 4 too
    MString fracture;
    ASSERT_TRUE(MGlobal::executeCommand("createNode fBodyNode", fracture));
    run("connectAttr zykSolverNode1.fractureBodies " + fracture + ".solver");
    FractureBodyNode* node = userNodeOf<FractureBodyNode>(nodeNamed(fracture.asChar()));
    ASSERT_NE(node, nullptr);
    rigidBodyNode* fragment = makeCubeByCommand(2.0);
    ASSERT_NE(fragment, nullptr);
    // The node takes the row in place of its own fracture body, and the cube
    // as a fragment, until the test ends (both given back however it ends).
    struct Borrow {
        FractureBodyNode& node;
        rigidBodyNode& fragment;
        FractureBody* own;
        ~Borrow()
        {
            node.fractureBody = own;
            fragment.fractureNode = nullptr;
        }
    } borrow{*node, *fragment, node->fractureBody};
    node->fractureBody = &row.body;

    // A fragment of a fracture body takes no force in the rigid-body pass.
    takeFields(*fragment, true);
    fragment->fractureNode = node;

    makeUniformField(1.0, MVector(0, 1, 0), "gravityField");
    sample();
    EXPECT_EQ(fragment->engineBody()->getExternalForces(), Mgc::MgcVector3(0, 0, 0));
    // Each split-off body (masses 1 + 2 and 3 + 4 + 5) gets magnitude times its mass.
    std::vector<double> pushes;
    for (HardBody* splitOff = row.body.getFirstFBody(); splitOff; splitOff = row.body.getNextFBody()) {
        pushes.push_back(splitOff->getExternalForces().y);
        EXPECT_EQ(splitOff->getExternalForces().y, splitOff->getMass());
    }
    std::sort(pushes.begin(), pushes.end());
    EXPECT_EQ(pushes, (std::vector<double>{3.0, 12.0}));
}

TEST_F(ForceFieldsTest, ABuiltFractureBodyIsPushedAsOneUnlessItsSwitchIsOff)
{
    const MObject solver = makeSolverByCommand(48.0, false, false);
    const std::vector<RigidBodyScene> fragments = makeFragments({MVector(0, 2, 0), MVector(1, 2, 0)}, solver);
    MObject node;
    FractureBodyNode* fracture = wireFractureBody(fragments, solver, 0.05, &node);
    ASSERT_NE(fracture, nullptr);
    run("setAttr " + nameOf(node) + ".affectForceFields 1");
    ASSERT_TRUE(fracture->buildFractureBody(false));
    ASSERT_TRUE(fracture->affectForceFieldsOn);
    FractureBody* body = fracture->fractureBody;
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->isActive());
    ASSERT_FALSE(body->isStatic());

    // A gravity field pulls with its magnitude times the mass: the compound
    // takes all of it, its joined fragments nothing of their own.
    const MObject field = makeUniformField(0.5, MVector(0, -1, 0), "gravityField");
    const MPlug list(node, FractureBodyNode::fieldList);
    ASSERT_EQ(list.numElements(), 1u);
    EXPECT_EQ(fieldFeeding(list.elementByLogicalIndex(0)), field);
    sample();
    support::expectNear(body->getExternalForces(), Mgc::MgcVector3(0, -0.5 * body->getMass(), 0), 1e-9, "compound");
    EXPECT_NEAR(body->getMass(), 1000.0, 1e-9);
    for (const RigidBodyScene& fragment : fragments)
        EXPECT_EQ(fragment.body->engineBody()->getExternalForces(), Mgc::MgcVector3(0, 0, 0));

    // Switched off: once the node has read its switch, nothing is sampled.
    run("setAttr " + nameOf(node) + ".affectForceFields 0");
    bool pulled = false;
    MPlug(node, FractureBodyNode::ca_forceFields).getValue(pulled);
    ASSERT_FALSE(fracture->affectForceFieldsOn);
    body->clearExternalForces();
    sample();
    EXPECT_EQ(body->getExternalForces(), Mgc::MgcVector3(0, 0, 0));
}

// Opening the scene makes the field node first, which the node-added message
// marks at once; the saved "zykfield" is then the attribute the node already
// has, and the open restores the field's connections.
TEST_F(ForceFieldsTest, AFieldWithItsConnectionsComesBackWithTheScene)
{
    makeSolverByCommand();
    rigidBodyNode* body = makeCubeByCommand(2.0);
    ASSERT_NE(body, nullptr);
    takeFields(*body, true);
    const MObject field = makeUniformField(1.0, MVector(1, 0, 0));
    const MString fieldName = MFnDependencyNode(field).name();
    const MString bodyName = nameOf(*body);

    const std::string path = support::tempPath("fields.scene");
    run(MString("file -rename \"") + path.c_str() + "\"");
    run("file -save");
    scene().clearLog();
    const MStatus opened = MGlobal::executeCommand(MString("file -open \"") + path.c_str() + "\"");
    std::remove(path.c_str());
    EXPECT_TRUE(opened) << opened.errorString().asChar();
    for (const std::string& e : logged(LogEntry::Kind::Error))
        ADD_FAILURE() << e;

    const MObject reopened = nodeNamed(fieldName.asChar());
    ASSERT_TRUE(MFnDependencyNode(reopened).hasAttribute("zykfield"));
    const MPlug list = MFnDependencyNode(nodeNamed(bodyName.asChar())).findPlug("fieldList");
    ASSERT_EQ(list.numElements(), 1u);
    EXPECT_EQ(fieldFeeding(list.elementByLogicalIndex(0)), reopened);
}
