// Releasing a fracture-body node, and a fracture-body node and its fragments
// going away in either order: nothing keeps pointing at what is gone (these
// tests are meant to run under the address sanitizer too).
#include "support/FractureBodyScene.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MArrays.h"
#include "host/MFnMesh.h"
#include "host/core/HostScene.h"
#include "host/core/MeshHistory.h"

using namespace plugintest;

namespace {

class FractureBodyReleaseTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolver(&solver);
    }
    FractureBodyNode* buildChain()
    {
        frags = makeFragments({MVector(0, 0, 0), MVector(1, 0, 0), MVector(2, 0, 0)}, solver);
        FractureBodyNode* fracture = wireFractureBody(frags, solver, 0.05, &node);
        EXPECT_TRUE(fracture->buildFractureBody(false));
        return fracture;
    }
    // Puts a host history node of the type in front of the mesh; its name.
    static MString addHistory(const MObject& mesh, const char* type)
    {
        MString name;
        EXPECT_TRUE(MGlobal::executeCommand(MString("createNode ") + type, name));
        EXPECT_TRUE(zykhost::insertMeshHistory(mesh.as<zykhost::NodeRecord>(),
                                               nodeNamed(name.asChar()).as<zykhost::NodeRecord>(), "inputPolymesh",
                                               "output"));
        return name;
    }
    static bool hasColourSet(const MObject& mesh, const char* set)
    {
        MStringArray names;
        MFnMesh(mesh).getColorSetNames(names);
        for (unsigned i = 0; i < names.length(); ++i)
            if (names[i] == set)
                return true;
        return false;
    }
    static bool exists(const MString& name) { return !nodeNamed(name.asChar()).isNull(); }

    MObject solver;
    MObject node;
    std::vector<RigidBodyScene> frags;
};

}  // namespace

TEST_F(FractureBodyReleaseTest, ReleaseGivesBackStressNodesEngineBodyAndFragments)
{
    FractureBodyNode* fracture = buildChain();
    std::vector<MString> stressNames;
    for (SceneStress* s : stressNodesOf(node))
        stressNames.push_back(s->getName());
    ASSERT_EQ(stressNames.size(), 2u);
    stressNodesOf(node)[0]->setBoolProperty("breakByFrame", true);
    MPlug(solver, zykSolverNode::cachedMode).setValue(true);

    fracture->releaseFractureBody();
    EXPECT_EQ(fracture->fractureBody, nullptr);
    EXPECT_TRUE(fracture->frameBreakStresses.empty());
    for (const MString& name : stressNames)
        EXPECT_FALSE(exists(name)) << name.asChar();
    EXPECT_FALSE(MPlug(solver, zykSolverNode::cachedMode).asBool());
    for (const RigidBodyScene& f : frags) {
        // Still wired, no longer owned, unlocked, simulated alone.
        EXPECT_TRUE(isFedBy(MPlug(f.rigid, rigidBodyNode::fracture), MPlug(node, FractureBodyNode::rigidBodies)));
        EXPECT_EQ(f.body->fractureNode, nullptr);
        EXPECT_FALSE(f.body->isLeadFragment);
        EXPECT_FALSE(MFnDependencyNode(f.rigid).isLocked());
        EXPECT_FALSE(MPlug(f.rigid, rigidBodyNode::friction).isLocked());
        EXPECT_TRUE(activeWorld->containsBody(f.body->engineBody()));
    }
    // A second release finds nothing left.
    fracture->releaseFractureBody();
    EXPECT_EQ(fracture->fractureBody, nullptr);
}

TEST_F(FractureBodyReleaseTest, ReleaseTakesTheColourHistoryOrTheColourSetOffEachMesh)
{
    FractureBodyNode* fracture = buildChain();
    // F1: a colour-set node and a per-vertex colour node; F2: the colour-set
    // node only; F3: no history, the colour set on the mesh itself.
    const MString f1Set = addHistory(frags[0].mesh, "colorSetHistory");
    const MString f1Colours = addHistory(frags[0].mesh, "vertexColorHistory");
    const MString f2Set = addHistory(frags[1].mesh, "colorSetHistory");
    MFnMesh(frags[2].mesh).createColorSetWithName("colorStresses");
    MFnMesh(frags[2].mesh).createColorSetWithName("painted");
    ASSERT_TRUE(hasColourSet(frags[2].mesh, "colorStresses"));

    fracture->releaseFractureBody();
    EXPECT_FALSE(exists(f1Set));
    EXPECT_FALSE(exists(f1Colours));
    EXPECT_FALSE(exists(f2Set));
    EXPECT_FALSE(hasColourSet(frags[2].mesh, "colorStresses"));
    EXPECT_TRUE(hasColourSet(frags[2].mesh, "painted"));
}

TEST_F(FractureBodyReleaseTest, DetachingWithColoursRemovesTheFragmentsColourHistory)
{
    FractureBodyNode* fracture = buildChain();
    const MString set = addHistory(frags[2].mesh, "colorSetHistory");
    const MString colours = addHistory(frags[2].mesh, "vertexColorHistory");
    const MString other = addHistory(frags[1].mesh, "colorSetHistory");
    fracture->detachRigidBody(frags[2].body, true);
    EXPECT_FALSE(exists(set));
    EXPECT_FALSE(exists(colours));
    EXPECT_TRUE(exists(other));
}

TEST_F(FractureBodyReleaseTest, DeletingTheFractureNodeBeforeItsFragments)
{
    buildChain();
    ASSERT_TRUE(MGlobal::deleteNode(node));
    for (const RigidBodyScene& f : frags) {
        EXPECT_EQ(f.body->fractureNode, nullptr);
        EXPECT_FALSE(MFnDependencyNode(f.rigid).isLocked());
    }
    for (const RigidBodyScene& f : frags)
        ASSERT_TRUE(MGlobal::deleteNode(f.rigid));
    EXPECT_EQ(activeWorld->getNumberOfBodies(), 0);
}

TEST_F(FractureBodyReleaseTest, DeletingTheFragmentsBeforeTheirFractureNode)
{
    FractureBodyNode* fracture = buildChain();
    const MString stressName = stressNodesOf(node)[0]->getName();
    for (int i : {1, 0}) {
        const RigidBodyScene& f = frags[size_t(i)];
        MFnDependencyNode(f.rigid).setLocked(false);
        ASSERT_TRUE(MGlobal::deleteNode(f.rigid));
        // The engine body keeps no fragment that is gone: the passes over its
        // box tree and joints run on what is left.
        MPlug(node, FractureBodyNode::randomThreshold).setValue(100);
        bool pulled = false;
        MPlug(node, FractureBodyNode::ca_randomThreshold).getValue(pulled);
        fracture->resetAllStresses();
    }
    EXPECT_TRUE(stressNodesOf(node).empty());
    // The orphaned stress node, edited after its joints were freed.
    SceneStress* orphan = userNodeOf<SceneStress>(nodeNamed(stressName.asChar()));
    ASSERT_NE(orphan, nullptr);
    ASSERT_TRUE(MGlobal::deleteNode(node));
    orphan->setBoolProperty("enabled", false);
    orphan->setDoubleProperty("forceStrenght", 3.0);
    EXPECT_EQ(frags[2].body->fractureNode, nullptr);
    ASSERT_TRUE(MGlobal::deleteNode(frags[2].rigid));
}

TEST_F(FractureBodyReleaseTest, AnUndoableDeletionKeepsTheNodeUntilTheUndoQueueLetsItGo)
{
    buildChain();
    const MString name = nameOf(node);
    ASSERT_TRUE(MGlobal::executeCommand("delete " + name, false, true));
    for (const RigidBodyScene& f : frags)
        EXPECT_EQ(f.body->fractureNode, nullptr);
    scene().flushUndo();
    for (const RigidBodyScene& f : frags)
        ASSERT_TRUE(MGlobal::deleteNode(f.rigid));
}

TEST_F(FractureBodyReleaseTest, ClearingTheSceneWithABuiltFractureBody)
{
    buildChain();
    stressNodesOf(node)[1]->setBoolProperty("breakByFrame", true);
    scene().clearScene();
    EXPECT_EQ(activeWorld, nullptr);
}

TEST_F(FractureBodyReleaseTest, AFragmentWhoseShapeIsRebuiltWhileReshapingLeavesTheFractureBody)
{
    FractureBodyNode* fracture = buildChain();
    const RigidBodyScene& f2 = frags[1];
    MFnDependencyNode(f2.collision).findPlug("type").setValue(int(collisionShapeNode::kMesh));
    // Reading the shape rebuilds it, which releases the fragment's body on
    // the way: reshaping stops there.
    f2.body->updateHardBodyShape();
    EXPECT_EQ(f2.body->engineBody(), nullptr);
    EXPECT_EQ(f2.body->fractureNode, nullptr);
    EXPECT_TRUE(stressNodesOf(node).empty());
    EXPECT_EQ(fracture->fractureBody->getNActiveJoints(), 0u);
    // The next evaluation makes the body anew.
    f2.body->refresh();
    ASSERT_NE(f2.body->engineBody(), nullptr);
    EXPECT_TRUE(activeWorld->containsBody(f2.body->engineBody()));
}
