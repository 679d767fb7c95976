// Field forces in the older line: a body feels only the fields on its own
// "fieldList"; a static first-hit body is set free by a field; fracture
// bodies are sampled as themselves, their joint bodies and their child
// fracture bodies, each from its own fields; the field load breaks the
// joints whose tolerance is below it.
#include "support/CommandScene.h"
#include "support/FieldScene.h"
#include "support/FractureBodyScene.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/SceneStress.h"
#include "src/solver/FractureFieldLoad.h"
#include "support/Comparisons.h"

#include <cmath>

using namespace plugintest;

namespace {

const double kStep = 1.0 / 120.0;

class OlderFieldsTest : public PluginTestHost {
protected:
    // One substep of field sampling on the solver's bodies.
    static void sample()
    {
        zykSolverNode* solver = userNodeOf<zykSolverNode>(nodeNamed("zykSolverNode1"));
        ASSERT_NE(solver, nullptr);
        MPlugArray rb, cr, fb;
        solver->gatherConnections(rb, cr, fb);
        EXPECT_EQ(cr.length(), 0u);
        solver->applyForceFields(rb, fb, static_cast<float>(kStep));
    }
    static Mgc::MgcVector3 externalForce(rigidBodyNode& body) { return body.engineBody()->getExternalForces(); }
    static MString fieldName(const MObject& field) { return MFnDagNode(field).name(); }
    // The fields connected to the elements of a "fieldList" plug.
    static unsigned connectedFields(const MPlug& fieldList)
    {
        unsigned count = 0;
        for (unsigned i = 0; i < fieldList.numElements(); ++i) {
            MPlugArray sources;
            fieldList.elementByPhysicalIndex(i).connectedTo(sources, true, false);
            count += sources.length();
        }
        return count;
    }
    // A built fracture body of unit cubes at the centres, taking fields.
    static FractureBodyNode* fractureBodyOf(const std::vector<MVector>& centres, const MObject& solver,
                                            MObject* nodeOut)
    {
        const std::vector<RigidBodyScene> fragments = makeFragments(centres, solver);
        FractureBodyNode* fracture = wireFractureBody(fragments, solver, 0.05, nodeOut);
        EXPECT_NE(fracture, nullptr);
        if (!fracture)
            return nullptr;
        run("setAttr " + nameOf(*nodeOut) + ".affectForceFields 1");
        EXPECT_TRUE(fracture->buildFractureBody(false));
        return fracture->fractureBody ? fracture : nullptr;
    }
    static std::vector<double> sampleMasses(FractureBody& body)
    {
        MVectorArray positions, velocities;
        MDoubleArray masses;
        zykSolverNode::gatherFieldSamples(body, positions, velocities, masses);
        std::vector<double> out;
        for (unsigned i = 0; i < masses.length(); ++i)
            out.push_back(masses[i]);
        return out;
    }
};

}  // namespace

TEST_F(OlderFieldsTest, ARigidBodyFeelsOnlyTheFieldsOnItsFieldList)
{
    makeSolverByCommand(48.0, true, false);
    rigidBodyNode* body = makeCubeByCommand(2.0);
    rigidBodyNode* off = makeCubeByCommand(2.0, 3.0);
    ASSERT_TRUE(body && off);
    takeFields(*body, true);
    const MObject push = makeUniformField(3.0, MVector(1, 0, 0));
    // Nothing on the body's list: no force, whatever it had before.
    run("zykConnectForceFields -connect -bodyName " + nameOf(*body));
    ASSERT_EQ(connectedFields(MPlug(body->thisMObject(), rigidBodyNode::fieldList)), 0u);
    body->engineBody()->applyExternalForce(Mgc::MgcVector3(5, 5, 5));
    sample();
    EXPECT_EQ(externalForce(*body), Mgc::MgcVector3(0, 0, 0));

    // One uniform field on the list: magnitude times direction, every substep
    // the same. A body that takes no fields feels nothing.
    run("zykConnectForceFields -connect -bodyName " + nameOf(*body) + " " + fieldName(push));
    sample();
    sample();
    support::expectNear(externalForce(*body), Mgc::MgcVector3(3.0, 0.0, 0.0), 1e-12, "one field");
    EXPECT_EQ(externalForce(*off), Mgc::MgcVector3(0, 0, 0));

    // Two fields on the list: the last one queried decides the force.
    const MObject lift = makeUniformField(2.0, MVector(0, 0, 1));
    run("zykConnectForceFields -connect -bodyName " + nameOf(*body) + " " + fieldName(push) + " " + fieldName(lift));
    sample();
    support::expectNear(externalForce(*body), Mgc::MgcVector3(0.0, 0.0, 2.0), 1e-12, "two fields");
}

TEST_F(OlderFieldsTest, AStaticFirstHitBodyIsSetFreeByAFieldLongerThanTheThreshold)
{
    makeSolverByCommand(48.0, true, false);
    rigidBodyNode* body = makeCubeByCommand(2.0);
    ASSERT_NE(body, nullptr);
    takeFields(*body, true);
    run("setAttr " + nameOf(*body) + ".passive 1");
    run("setAttr " + nameOf(*body) + ".firstHitActive 1");
    body->refresh();
    HardBody* engine = body->engineBody();
    ASSERT_TRUE(engine->isStatic());
    ASSERT_TRUE(engine->isFirstHit(false));

    struct Case {
        double magnitude;
        bool freed;
    };
    for (const Case& c : {Case{0.0, false}, Case{0.9e-5, false}, Case{1.1e-5, true}}) {
        SCOPED_TRACE(c.magnitude);
        const MObject field = makeUniformField(c.magnitude, MVector(0, -1, 0));
        run("zykConnectForceFields -connect -bodyName " + nameOf(*body) + " " + fieldName(field));
        sample();
        EXPECT_EQ(engine->isStatic(), !c.freed);
        // Nothing is applied to the body while it is sampled as static.
        EXPECT_EQ(engine->getExternalForces(), Mgc::MgcVector3(0, 0, 0));
    }
}

TEST_F(OlderFieldsTest, AFractureBodyIsSampledAsItselfThenItsJointBodiesStaticOrNot)
{
    const MObject solver = makeSolverByCommand(48.0, true, false);
    MObject node;
    FractureBodyNode* fracture = fractureBodyOf({MVector(0, 2, 0), MVector(1, 2, 0), MVector(2, 2, 0)}, solver, &node);
    ASSERT_NE(fracture, nullptr);
    FractureBody& body = *fracture->fractureBody;
    std::vector<double> masses = sampleMasses(body);
    ASSERT_EQ(masses.size(), 4u);
    EXPECT_NEAR(masses[0], body.getMass(), 1e-9);
    EXPECT_NEAR(masses[1] + masses[2] + masses[3], body.getMass(), 1e-9);
    body.enableStatic();
    EXPECT_EQ(sampleMasses(body).size(), 4u);
    body.disableStatic();

    // Forces go back in the same order; past the end of a short array none.
    MVectorArray forces;
    for (int i = 0; i < 3; ++i)
        forces.append(MVector(i + 1.0, 0, 0));
    body.clearExternalForces();
    unsigned index = 0;
    zykSolverNode::applyFieldForcesToParts(body, forces, index);
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(body.getExternalForces(), Mgc::MgcVector3(1, 0, 0));
}

TEST_F(OlderFieldsTest, EachFractureBodyReceivesTheForcesOfItsOwnFieldsAtItsOwnSamples)
{
    const MObject solver = makeSolverByCommand(48.0, true, false);
    MObject firstNode, secondNode;
    FractureBodyNode* first = fractureBodyOf({MVector(0, 2, 0), MVector(1, 2, 0)}, solver, &firstNode);
    FractureBodyNode* second = fractureBodyOf({MVector(5, 2, 0), MVector(6, 2, 0)}, solver, &secondNode);
    ASSERT_TRUE(first && second);
    // A gravity field pulls with its magnitude times the mass of each sample.
    const MObject field = makeUniformField(0.5, MVector(0, -1, 0), "gravityField");
    run("zykConnectForceFields -connect -fbodyName " + nameOf(firstNode));
    run("zykConnectForceFields -connect -fbodyName " + nameOf(secondNode) + " " + fieldName(field));
    ASSERT_EQ(connectedFields(MPlug(firstNode, FractureBodyNode::fieldList)), 0u);
    ASSERT_EQ(connectedFields(MPlug(secondNode, FractureBodyNode::fieldList)), 1u);
    sample();
    EXPECT_EQ(first->fractureBody->getExternalForces(), Mgc::MgcVector3(0, 0, 0));
    FractureBody& body = *second->fractureBody;
    support::expectNear(body.getExternalForces(), Mgc::MgcVector3(0, -0.5 * body.getMass(), 0), 1e-9, "compound");
    for (HardBody* part = body.getFirstBody(); part; part = body.getNextBody())
        support::expectNear(part->getExternalForces(), Mgc::MgcVector3(0, -0.5 * part->getMass(), 0), 1e-9,
                            "joint body");
    // A light pull breaks nothing.
    for (DynamicStress* j = body.getFirstActiveJoint(); j; j = body.getNextActiveJoint())
        EXPECT_TRUE(j->isActive());
}

TEST_F(OlderFieldsTest, TheFieldLoadBreaksExactlyTheJointsBelowIt)
{
    const MObject solver = makeSolverByCommand(48.0, true, false);
    MObject node;
    FractureBodyNode* fracture =
        fractureBodyOf({MVector(0, 2, 0), MVector(1, 2, 0), MVector(2, 2, 0), MVector(3, 2, 0)}, solver, &node);
    ASSERT_NE(fracture, nullptr);
    FractureBody& body = *fracture->fractureBody;
    std::vector<DynamicStress*> joints;
    for (SceneStress* stress : stressNodesOf(node)) {
        ASSERT_NE(stress, nullptr);
        ASSERT_NE(stress->joint, nullptr);
        joints.push_back(stress->joint);
    }
    ASSERT_EQ(joints.size(), 3u);
    // Load 1: the first joint gives, the second holds, the third does not
    // break by force.
    const double tolerances[] = {0.5, 2.0, 0.5};
    for (int i = 0; i < 3; ++i) {
        joints[i]->set_break_tolerance(tolerances[i]);
        joints[i]->activate();
        joints[i]->enableBreakableByForce();
    }
    joints[2]->disableBreakableByForce();

    // Below 1e-10 in squared length nothing breaks, whatever the tolerances.
    joints[1]->set_break_tolerance(0.0);
    body.clearExternalForces();
    body.applyExternalForce(Mgc::MgcVector3(0.0, 0.9e-5, 0.0));
    applyFieldSamples(*fracture);
    for (DynamicStress* joint : joints)
        EXPECT_TRUE(joint->isActive());
    joints[1]->set_break_tolerance(tolerances[1]);

    const double force = std::sqrt(1.0 / (body.getInvMass() * 1e-10));
    body.clearExternalForces();
    body.applyExternalForce(Mgc::MgcVector3(0.0, force, 0.0));
    applyFieldSamples(*fracture);
    EXPECT_FALSE(joints[0]->isActive());
    EXPECT_TRUE(joints[1]->isActive());
    EXPECT_TRUE(joints[2]->isActive());
}
