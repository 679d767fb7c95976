// Loading and unloading the plug-in: what it registers and installs, the
// failure report of each registration step, and that a failed start-up or a
// finished unload leaves nothing of the plug-in behind.
#include "support/PluginEntrySteps.h"

#include "host/MFnPlugin.h"
#include "host/MPxNode.h"
#include "src/plugin/LineTraits.h"

using namespace plugintest;
using zykhost::CommandRegistry;
using zykhost::MessageRegistry;
using zykhost::PluginRecord;

namespace {

// Tables of expected names, ids and texts drive the tests below, which all work on the one host
// state behind scene(). The load test walks them against the host's type, command and message
// registries, then unloads and checks that the same entries are gone. The two failure tests turn
// the node and command rows into EntryStep values and run one start-up or unload for each. Node
// and command rows are looked up by name, while callback rows are matched by position, so their
// order matters. The last tests call the entry points directly or run the commands by name.
struct NodeRow {
    const char* name;
    unsigned id;
    int kind;
    const char* classification;
    // Matched against printed output, so it has to be the exact text. It cannot be derived from
    // the node name: fBodyNode expects "registering  FractureBodyNode", with two spaces.
    const char* registerText;
    // Kept apart from registerText because the two may name the node differently: stressNode
    // registers as SceneStressNode and deregisters as SceneStress.
    const char* deregisterText;
};

// A row added here is checked by the load test and also becomes one failing registration and one
// failing deregistration. The ten nodes and twenty commands give thirty cases in each of those
// tests.
const NodeRow kNodeRows[] = {
    {"zykSolverNode", 0x113A60, MPxNode::kDependNode, "", "registering zykSolverNode", "deregistering zykSolverNode"},
    {"zykRigidBody", 0x113A70, MPxNode::kLocatorNode, "drawdb/geometry/rigidBodyNode", "registering rigidBodyNode",
     "deregistering rigidBodyNode"},
    {"zykCollisionShape", 0x113A50, MPxNode::kDependNode, "", "registering collisionShapeNode",
     "deregistering collisionShapeNode"},
    {"fBodyNode", 0x113A80, MPxNode::kDependNode, "", "registering  FractureBodyNode",
     "deregistering FractureBodyNode"},
    {"stressNode", 0x113A82, MPxNode::kDependNode, "", "registering SceneStressNode", "deregistering SceneStress"},
    {"ClusterZykNode", 0x113A81, MPxNode::kDependNode, "", "registering clusterFractureNode",
     "deregistering clusterFractureNode"},
    {"zykCracker", 0x113A71, MPxNode::kLocatorNode, "", "registering zykCrackerNode", "deregistering zykCrackerNode"},
    {"voronoiNode", 0x113A84, MPxNode::kLocatorNode, "drawdb/geometry/voronoiPoints", "registering voronoiNode",
     "deregistering voronoiNode"},
    {"ShatterLocator", 0x113A86, MPxNode::kLocatorNode, "drawdb/geometry/ShatterLocator",
     "registering ShatterLocatorNode", "deregistering ShatterLocatorNode"},
    {"ShatterLocatorManip", 0x113A88, MPxNode::kManipContainer, "", "registering ShatterLocatorManip",
     "deregistering ShatterLocatorManip"},
};

// Separate from zykline::CommandRow, which the last test reads from the plug-in's own headers.
// Keeping the expected names and texts here means a command renamed on the plug-in side shows up
// as a failure.
struct CommandRow {
    const char* name;
    // Passed to every registry lookup together with the name; only selectZykContext sets it.
    bool context;
    const char* registerText;
    const char* deregisterText;
};

// In registration order.
const CommandRow kCommandRows[] = {
    {"zykSolver", false, "registering SolverCmd", "deregistering SolverGlobalsCmd"},
    {"new_ZYKBody", false, "registering RigidBodyCmd", "deregistering RigidBodyCmd"},
    {"ManageZykListCmd", false, "registering ManageZykListCmd", "deregistering ManageZykListCmd"},
    {"selectZykContext", true, "registering SelectZykContextCmd", "deregistering SelectZykContextCmd"},
    {"zykTrans", false, "registering dResumeCmd", "deregistering dResumeCmd"},
    {"zykFractureBody", false, "registering FractureBodyCmd", "deregistering FractureBodyCmd"},
    {"deleteZykFBody", false, "registering FBodyDeleteCmd", "deregistering FBodyDeleteCmd"},
    {"Detach_FBody", false, "registering FBodyDetachCmd", "deregistering FBodyDetachCmd"},
    {"fBody_selStresses", false, "registering FBodyStressesCmd", "deregistering FBodyStressesCmd"},
    {"zykCluster", false, "registering zykClusterCmd", "deregistering zykClusterCmd"},
    {"dComputeRotDist", false, "registering ComputeRotDistCmd", "deregistering ComputeRotDistCmd"},
    {"update_dFBody", false, "registering FBodyUpdateCmd", "deregistering FBodyUpdateCmd"},
    {"zykShatter", false, "registering shatterCmd", "deregistering shatterCmd"},
    {"deleteUserNode", false, "registering deleteUserNodeCmd", "deregistering deleteUserNodeCmd"},
    {"queryZykBody", false, "registering queryZykBodyCmd", "deregistering queryZykBodyCmd"},
    {"queryZykFBody", false, "registering queryZykFBodyCmd", "deregistering queryZykFBodyCmd"},
    {"zykConnectForceFields", false, "registering connectForceFieldsCmd", "deregistering connectForceFieldsCmd"},
    {"zykJagginess", false, "registering jagginessCmd", "deregistering jagginessCmd"},
    {"zykShatterPreview", false, "registering shatterLocatorCmd", "deregistering shatterLocatorCmd"},
    {"zykCracker", false, "registering zykCrackerCmd", "deregistering zykCrackerCmd"},
};

// Which field identifies a callback depends on its kind: the node and event rows are told apart by
// filter and carry message 0, the Scene rows by their message number.
struct CallbackRow {
    MessageRegistry::Kind kind;
    const char* filter;
    int message;
};

// In installation order.
const CallbackRow kCallbackRows[] = {
    {MessageRegistry::Kind::NodeRemoved, "zykCollisionShape", 0},
    {MessageRegistry::Kind::Event, "timeChanged", 0},
    {MessageRegistry::Kind::NodeRemoved, "fBodyNode", 0},
    {MessageRegistry::Kind::NodeRemoved, "zykRigidBody", 0},
    {MessageRegistry::Kind::NodeRemoved, "zykCracker", 0},
    {MessageRegistry::Kind::Event, "playbackRangeChanged", 0},
    {MessageRegistry::Kind::Scene, "", 11},
    {MessageRegistry::Kind::Scene, "", 9},
    {MessageRegistry::Kind::Scene, "", 6},
    {MessageRegistry::Kind::Scene, "", 23},
    {MessageRegistry::Kind::Scene, "", 24},
    {MessageRegistry::Kind::NodeAdded, "dependNode", 0},
    {MessageRegistry::Kind::Scene, "", 29},
    {MessageRegistry::Kind::Scene, "", 1},
    {MessageRegistry::Kind::Scene, "", 5},
};

// The scene is reset on both sides of a test, so a case that stops at a failed ASSERT with the
// plug-in still loaded does not pass its registrations on to the next one.
class PluginEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene().resetForTests();
        zykhost::createDefaultNodes();
    }
    void TearDown() override { scene().resetForTests(); }
};

}  // namespace

TEST_F(PluginEntryTest, LoadingRegistersEveryTypeCommandAndCallbackAndUnloadingRemovesThem)
{
    // Callbacks are counted against this baseline rather than zero, since the host may already
    // hold some after the default nodes are made.
    const size_t callbacksBefore = scene().messages().count();
    MStatus st;
    MObject plugin = scene().plugins().load(ZYK_PLUGIN3_PATH, &st);
    ASSERT_TRUE(st) << st.errorString().asChar();
    // Used purely as an identity: every type and command found below must carry this same record
    // as its owner.
    const void* owner = plugin.as<PluginRecord>().get();

    MFnPlugin fn(plugin);
    EXPECT_EQ(fn.vendor(), "Kestrowanel");
    EXPECT_EQ(fn.version(), "3.0");
    EXPECT_EQ(fn.apiVersion(), "201400");

    for (const NodeRow& row : kNodeRows) {
        SCOPED_TRACE(row.name);
        const auto type = scene().types().find(MString(row.name));
        // Has to stop the test, because the following lines read through the pointer.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->id.id(), row.id);
        EXPECT_EQ(type->kind, row.kind);
        EXPECT_EQ(type->classification, row.classification);
        EXPECT_EQ(type->owner, owner);
    }
    for (const CommandRow& row : kCommandRows) {
        const auto* entry = scene().commands().find(row.name, row.context);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->owner, owner) << row.name;
    }

    const auto& entries = scene().messages().entries();
    // Must be an ASSERT: the loop below indexes fifteen entries past the baseline. The number is
    // the row count of kCallbackRows, so a new callback means changing it here, in the loop bound
    // and in the deregistration test.
    ASSERT_EQ(entries.size(), callbacksBefore + 15);
    for (size_t i = 0; i < 15; ++i) {
        // New callbacks are expected at the end of the list. With a baseline of 2, row 0 is
        // compared with entry 2 and row 14 with entry 16.
        const auto& e = entries[callbacksBefore + i];
        const CallbackRow& row = kCallbackRows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.kind, row.kind);
        EXPECT_EQ(e.filter, row.filter);
        EXPECT_EQ(e.message, row.message);
        EXPECT_EQ(e.clientData, nullptr);
    }

    // The user-interface script: sourced, then started last.
    EXPECT_EQ(commandsAmong({"source zykUI_30.mel", "zykUI_initialize", "dynPref -autoCreate off"}),
              (std::vector<std::string>{"source zykUI_30.mel", "zykUI_initialize", "dynPref -autoCreate off"}));

    // Drops what loading logged, so the first command found afterwards is the first one run by the
    // unload.
    scene().clearLog();
    ASSERT_TRUE(scene().plugins().unload("zykplug3"));
    const std::vector<std::string> commands = logged(LogEntry::Kind::Command);
    // Calling front() on an empty vector is undefined, so an unload that ran no command ends the
    // test here.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), "deleteAllBodiesFromZykWorldWithoutConfirm");
    // Nothing was left for the host to clean up (it would warn).
    EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());
    EXPECT_EQ(scene().messages().count(), callbacksBefore);
    for (const NodeRow& row : kNodeRows)
        EXPECT_EQ(scene().types().find(MString(row.name)), nullptr) << row.name;
    for (const CommandRow& row : kCommandRows)
        EXPECT_EQ(scene().commands().find(row.name, row.context), nullptr) << row.name;
}

TEST_F(PluginEntryTest, EachFailedRegistrationPrintsItsLineAndLeavesNothingInstalled)
{
    // One case per registration step: the name is taken by another plug-in.
    std::vector<EntryStep> steps;
    // The first flag marks a node type and the second a context. A node step carries its type id,
    // a command step 0. The flag is what separates the zykCracker node from the command of the
    // same name.
    for (const NodeRow& row : kNodeRows)
        steps.push_back({row.name, true, false, row.id, row.registerText});
    for (const CommandRow& row : kCommandRows)
        steps.push_back({row.name, false, row.context, 0, row.registerText});

    for (const EntryStep& step : steps) {
        SCOPED_TRACE(step.text);
        // The taken name makes exactly this step the failing one. The run that comes back is
        // checked against the same step, whose text is the line expected in the output.
        expectFailedStartupUndone(startWithNameTaken("zykplug3", step), step, "source zykUI_30.mel");
    }
}

TEST_F(PluginEntryTest, EachFailedDeregistrationPrintsItsLine)
{
    std::vector<EntryStep> steps;
    // Same steps as in the registration test but with the deregistration texts, so the zykSolver
    // command expects "deregistering SolverGlobalsCmd" here.
    for (const NodeRow& row : kNodeRows)
        steps.push_back({row.name, true, false, row.id, row.deregisterText});
    for (const CommandRow& row : kCommandRows)
        steps.push_back({row.name, false, row.context, 0, row.deregisterText});

    for (const EntryStep& step : steps) {
        SCOPED_TRACE(step.text);
        const EntryRun run = unloadWithNameGone("zykplug3", step);
        EXPECT_FALSE(run.status);
        // An exact comparison: the whole captured output must be the one line built from the
        // returned status and this step's text, so any further output fails the case.
        EXPECT_EQ(run.printed, failureLine(run.status, step.text));
        // When the solver type cannot be deregistered, no callback is removed.
        EXPECT_EQ(run.callbacksBefore - run.callbacksAfter, step.id == 0x113A60 ? 0u : 15u);
    }
}

TEST_F(PluginEntryTest, UnloadingANullPluginFailsWithoutRunningAnything)
{
    // A default-constructed MObject is the null handle. The log is not cleared first, so a command
    // logged by the fixture's set-up would fail this test too.
    const MStatus st = uninitializePlugin(MObject());
    EXPECT_EQ(st.statusCode(), MS::kFailure);
    EXPECT_TRUE(logged(LogEntry::Kind::Command).empty());
}

TEST_F(PluginEntryTest, LoadingPrintsNothing)
{
    // The entry points are called directly on an in-process record, so the order is the test's own
    // job: initialize, uninitialize, then release the record.
    MObject plugin = scene().plugins().createInProcess("zykplug3");
    OutputCapture capture;
    // EXPECT rather than ASSERT, so that the uninitialize and release calls below still run when
    // start-up fails.
    EXPECT_TRUE(initializePlugin(plugin));
    // Read before uninitializePlugin runs, so only the output of loading is judged.
    EXPECT_EQ(capture.out(), "");
    EXPECT_TRUE(uninitializePlugin(plugin));
    scene().plugins().releaseInProcess(plugin);
}

TEST_F(PluginEntryTest, EveryCommandOfTheLineIsBuilt)
{
    MStatus st;
    scene().plugins().load(ZYK_PLUGIN3_PATH, &st);
    ASSERT_TRUE(st);
    // Walks the plug-in's own command table, not the local kCommandRows, so a command added there
    // is covered without touching this test.
    for (const zykline::CommandRow& row : zykline::kCommands) {
        if (row.context)
            continue;
        // Cleared for each command, so an error is reported against the row that caused it.
        scene().clearLog();
        // The result is ignored on purpose: a command run without arguments may well fail. Only
        // the "not available in this build" error counts.
        MGlobal::executeCommand(row.name);
        EXPECT_FALSE(contains(logged(LogEntry::Kind::Error), "not available in this build")) << row.name;
    }
}
