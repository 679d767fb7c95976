// Loading and unloading zykplug2: its identity, the node types, commands and
// callbacks it registers and installs (in order, in the numbering of host
// API 201300), the failure report of every registration and deregistration
// step, and the order in which unloading takes them away.
#include "support/PluginEntrySteps.h"

#include "host/MFnPlugin.h"
#include "host/MPxNode.h"
#include "host/MSceneMessage.h"
#include "host/core/ApiNumbering.h"
#include "src/plugin/LineTraits.h"

// Declared, not defined: the loading test reads the string linked into the test program and
// expects 201300, although the host itself numbers its messages as API 201400 does.
extern "C" const char MApiVersion[];

using namespace plugintest;
using zykhost::MessageRegistry;
using zykhost::PluginRecord;

namespace {

// One node type with the texts of its two steps. The loading test compares the rows by position
// with what the host registered, so their order is part of the check.
struct NodeRow {
    const char* name;
    unsigned id;
    int kind;
    // Ends the line printed when the step fails, after "while: ", and is compared character for
    // character. It need not match the type's name: zykSolverNode reports dSolverNode, and the two
    // spaces in fBodyNode's text count.
    const char* registerText;
    const char* deregisterText;
};

// In registration order.
const NodeRow kNodeRows[] = {
    {"zykSolverNode", 0x113A60, MPxNode::kDependNode, "registering dSolverNode", "deregistering dSolverNode"},
    {"zykRigidBody", 0x113A70, MPxNode::kLocatorNode, "registering rigidBodyNode", "deregistering rigidBodyNode"},
    {"zykCollisionShape", 0x113A50, MPxNode::kDependNode, "registering collisionShapeNode",
     "deregistering collisionShapeNode"},
    {"fBodyNode", 0x113A80, MPxNode::kDependNode, "registering  FractureBodyNode", "deregistering FractureBodyNode"},
    {"stressNode", 0x113A82, MPxNode::kDependNode, "registering SceneStress", "deregistering SceneStress"},
    {"voronoiNode", 0x113A84, MPxNode::kLocatorNode, "registering voronoiNode", "deregistering voronoiNode"},
    {"ShatterLocator", 0x113A86, MPxNode::kLocatorNode, "registering ShatterLocator", "deregistering ShatterLocator"},
    {"ShatterLocatorManip", 0x113A88, MPxNode::kManipContainer, "registering ShatterLocator",
     "deregistering ShatterLocatorManip"},
};
// Has to equal the number of rows in kNodeRows: the loading test compares it with the number of
// registered types and then indexes the table up to it.
constexpr int kNodeCount = 8;

struct CommandRow {
    const char* name;
    // Part of the lookup key: the host's command table is searched by name together with this
    // flag, so a context command is not found as a plain one.
    bool context;
    const char* registerText;
    // Kept apart from registerText because the two can name different things: zykSolver registers
    // as dSolverCmd but deregisters as dSolverGlobalsCmd.
    const char* deregisterText;
};

// In registration order; the context command is the fourth.
const CommandRow kCommandRows[] = {
    {"zykSolver", false, "registering dSolverCmd", "deregistering dSolverGlobalsCmd"},
    {"new_ZYKBody", false, "registering RigidBodyCmd", "deregistering RigidBodyCmd"},
    {"ManageZykListCmd", false, "registering ManageZykListCmd", "deregistering ManageZykListCmd"},
    {"selectZykContext", true, "registering SelectZykContextCmd", "deregistering SelectZykContextCmd"},
    {"zykTrans", false, "registering dResumeCmd", "deregistering dResumeCmd"},
    {"new_dFractureBody", false, "registering FractureBodyCmd", "deregistering FractureBodyCmd"},
    {"delete_dFBody", false, "registering FBodyDeleteCmd", "deregistering FBodyDeleteCmd"},
    {"Detach_FBody", false, "registering FBodyDetachCmd", "deregistering FBodyDetachCmd"},
    {"fBody_selStresses", false, "registering FBodyStressesCmd", "deregistering FBodyStressesCmd"},
    {"dComputeRotDist", false, "registering ComputeRotDistCmd", "deregistering ComputeRotDistCmd"},
    {"update_dFBody", false, "registering FBodyUpdateCmd", "deregistering FBodyUpdateCmd"},
    {"zykShatter", false, "registering shatterCmd", "deregistering shatterCmd"},
    {"zykAdqShatter", false, "registering adquireShatterCmd", "deregistering adquireShatterCmd"},
    {"deleteUserNode", false, "registering deleteUserNodeCmd", "deregistering deleteUserNodeCmd"},
    {"queryZykBody", false, "registering queryZykBodyCmd", "deregistering queryZykBodyCmd"},
    {"queryZykFBody", false, "registering queryZykFBodyCmd", "deregistering queryZykFBodyCmd"},
    {"zykConnectForceFields", false, "registering connectForceFieldsCmd", "deregistering connectForceFieldsCmd"},
    {"zykJagginess", false, "registering jagginessCmd", "deregistering jagginessCmd"},
    {"zykShatterPreview", false, "registering shatterLocatorCmd", "deregistering shatterLocatorCmd"},
};
// Counts the context command too, and has to equal the number of rows in kCommandRows, which the
// loading test indexes up to it.
constexpr int kCommandCount = 19;

// The callback as the host should record it. This is not zykline::CallbackRow, the row type of the
// plug-in's own table, which is read in the removal-order test.
struct CallbackRow {
    MessageRegistry::Kind kind;
    // The node type or event name the callback listens for; empty for scene messages, which are
    // told apart by number.
    const char* filter;
    int olderMessage;  // as API 201300 numbers it
    // The numberings agree on 1, 5 and 6 but then drift apart: before save is 9 in the older one
    // and 11 here. Passed on unchanged, 9 would reach the host as before export. Rows of other
    // kinds hold 0 in both columns.
    int hostMessage;   // the same message as the host (API 201400) numbers it
};

// In installation order.
const CallbackRow kCallbackRows[] = {
    {MessageRegistry::Kind::NodeRemoved, "zykCollisionShape", 0, 0},
    {MessageRegistry::Kind::Event, "timeChanged", 0, 0},
    {MessageRegistry::Kind::NodeRemoved, "fBodyNode", 0, 0},
    {MessageRegistry::Kind::NodeRemoved, "zykRigidBody", 0, 0},
    {MessageRegistry::Kind::Event, "playbackRangeChanged", 0, 0},
    {MessageRegistry::Kind::Scene, "", 9, 11},   // before save
    {MessageRegistry::Kind::Scene, "", 7, 9},    // before export
    {MessageRegistry::Kind::Scene, "", 6, 6},    // after open
    {MessageRegistry::Kind::Scene, "", 21, 23},  // before software render
    {MessageRegistry::Kind::Scene, "", 22, 24},  // after software render
    {MessageRegistry::Kind::NodeAdded, "dependNode", 0, 0},
    {MessageRegistry::Kind::Scene, "", 27, 29},  // host exiting
    {MessageRegistry::Kind::Scene, "", 1, 1},    // before new
    {MessageRegistry::Kind::Scene, "", 5, 5},    // before open
};
// Used both for the callbacks added by loading and for those gone after a partial unload, so it
// has to follow kCallbackRows.
constexpr int kCallbackCount = 14;

// The steps of the unload, in the order it takes them.
std::vector<EntryStep> unloadSteps()
{
    std::vector<EntryStep> steps;
    // Takes the id and text from the table, so only the order is written out below. A name that is
    // not in the table adds no step; the size check in the unload test catches that.
    auto node = [&](const char* name) {
        for (const NodeRow& row : kNodeRows)
            if (std::string(row.name) == name)
                steps.push_back({row.name, true, false, row.id, row.deregisterText});
    };
    // Passes on the row's context flag, without which stillRegistered() would miss
    // selectZykContext. The id is 0 because commands are looked up by name.
    auto command = [&](const char* name) {
        for (const CommandRow& row : kCommandRows)
            if (std::string(row.name) == name)
                steps.push_back({row.name, false, row.context, 0, row.deregisterText});
    };
    node("zykSolverNode");
    command("selectZykContext");
    // The reverse of the registration order with two exceptions: the context command has already
    // gone, and zykShatter comes before zykAdqShatter although it was also registered first.
    for (const char* name : {"zykShatterPreview", "zykJagginess", "zykConnectForceFields", "queryZykFBody",
                             "queryZykBody", "deleteUserNode", "zykShatter", "zykAdqShatter", "update_dFBody",
                             "dComputeRotDist", "fBody_selStresses", "Detach_FBody", "delete_dFBody",
                             "new_dFractureBody", "zykTrans", "ManageZykListCmd", "new_ZYKBody", "zykSolver"})
        command(name);
    // The first five run in reverse registration order, but the locator and its manipulator come
    // last and in the order they were registered.
    for (const char* name : {"voronoiNode", "stressNode", "fBodyNode", "zykCollisionShape", "zykRigidBody",
                             "ShatterLocator", "ShatterLocatorManip"})
        node(name);
    return steps;
}

// Looks a node type up by its id and a command by its name and context flag, so it answers for
// both kinds of step.
bool stillRegistered(const EntryStep& step)
{
    if (step.node)
        return scene().types().find(MTypeId(step.id)) != nullptr;
    return scene().commands().find(step.name, step.context) != nullptr;
}

// Built directly on the test framework's base class and not on PluginTestHost, so no plug-in is
// loaded when a test starts. Each test loads, fails or unloads it on its own terms.
class OlderPluginEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene().resetForTests();
        // Has to follow the reset, so that each test begins with the default nodes in a fresh
        // host.
        zykhost::createDefaultNodes();
    }
    void TearDown() override { scene().resetForTests(); }
};

}  // namespace

TEST_F(OlderPluginEntryTest, LoadingRegistersTheOlderTablesInOrder)
{
    EXPECT_STREQ(MApiVersion, "201300");
    // Callbacks already in the host come first in the list; the plug-in's begin at this index, and
    // unloading has to bring the count back to it.
    const size_t callbacksBefore = scene().messages().count();
    MStatus st;
    // Set up before the load, so that it catches anything printed during start-up.
    OutputCapture capture;
    MObject plugin = scene().plugins().load(kPluginUnderTest, &st);
    ASSERT_TRUE(st) << st.errorString().asChar();
    EXPECT_EQ(capture.out(), "") << "a clean start-up prints nothing";
    // The record's address marks what this plug-in registered. Filtering by it leaves the host's
    // own types and commands out of the comparisons.
    const void* owner = plugin.as<PluginRecord>().get();

    MFnPlugin fn(plugin);
    EXPECT_EQ(fn.vendor(), "Kestrowanel");
    EXPECT_EQ(fn.version(), "2.5");
    EXPECT_EQ(fn.apiVersion(), "201300");

    // Eight node types, in table order, none with a draw classification.
    std::vector<const zykhost::NodeType*> types;
    for (const auto& t : scene().types().all())
        if (t->owner == owner)
            types.push_back(t.get());
    // Stops the test on a wrong count, so the loop below cannot index past the end of the list.
    ASSERT_EQ(types.size(), size_t(kNodeCount));
    for (int i = 0; i < kNodeCount; ++i) {
        SCOPED_TRACE(kNodeRows[i].name);
        EXPECT_EQ(types[i]->name, kNodeRows[i].name);
        EXPECT_EQ(types[i]->id.id(), kNodeRows[i].id);
        EXPECT_EQ(types[i]->kind, kNodeRows[i].kind);
        EXPECT_EQ(types[i]->classification, "");
    }

    // The commands and the context command, in table order.
    std::vector<std::pair<std::string, bool>> commands;
    for (const auto& c : scene().commands().all())
        if (c.owner == owner)
            commands.emplace_back(c.name.str(), c.context);
    ASSERT_EQ(commands.size(), size_t(kCommandCount));
    for (int i = 0; i < kCommandCount; ++i) {
        EXPECT_EQ(commands[i].first, kCommandRows[i].name);
        EXPECT_EQ(commands[i].second, kCommandRows[i].context) << kCommandRows[i].name;
    }

    // What only the newer line has, or has under its own names.
    for (const char* name : {"ClusterZykNode", "zykCracker"})
        EXPECT_EQ(scene().types().find(MString(name)), nullptr) << name;
    for (const char* name : {"zykCluster", "zykCracker", "zykFractureBody", "deleteZykFBody"})
        EXPECT_EQ(scene().commands().find(name, false), nullptr) << name;

    // Fourteen callbacks; the plug-in's scene-message numbers reach the host
    // as the same messages.
    const auto& entries = scene().messages().entries();
    ASSERT_EQ(entries.size(), callbacksBefore + kCallbackCount);
    for (int i = 0; i < kCallbackCount; ++i) {
        const auto& e = entries[callbacksBefore + i];
        const CallbackRow& row = kCallbackRows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.kind, row.kind);
        EXPECT_EQ(e.filter, row.filter);
        EXPECT_EQ(e.message, row.hostMessage);
        // The handlers are installed without client data, so they cannot rely on getting any when
        // they are called.
        EXPECT_EQ(e.clientData, nullptr);
        if (row.kind == MessageRegistry::Kind::Scene) {
            // Checks the two number columns of the table against the host's own conversion, so a
            // wrong pair in kCallbackRows shows up here.
            EXPECT_EQ(zykhost::ApiNumbering::messageFromApi(row.olderMessage), row.hostMessage);
        }
    }

    // The older user-interface script: sourced, then started last.
    EXPECT_EQ(commandsAmong({"source zykProUI_20.mel", "zykUI_initialize", "dynPref -autoCreate off"}),
              (std::vector<std::string>{"source zykProUI_20.mel", "zykUI_initialize", "dynPref -autoCreate off"}));
    EXPECT_TRUE(logged(LogEntry::Kind::Error).empty()) << "the script was found and ran";

    // Start-up commands are dropped, so the first command in the log below is the first one the
    // unload runs.
    scene().clearLog();
    ASSERT_TRUE(scene().plugins().unload("zykplug2"));
    const std::vector<std::string> unloadCommands = logged(LogEntry::Kind::Command);
    ASSERT_FALSE(unloadCommands.empty());
    // The bodies are removed before any other command runs. Only the first command is pinned down
    // here; the order of the deregistrations has its own test.
    EXPECT_EQ(unloadCommands.front(), "deleteAllBodiesFromZykWorldWithoutConfirm");
    // Nothing was left for the host to clean up (it would warn).
    EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());
    EXPECT_EQ(scene().messages().count(), callbacksBefore);
    for (const NodeRow& row : kNodeRows)
        EXPECT_EQ(scene().types().find(MString(row.name)), nullptr) << row.name;
    for (const CommandRow& row : kCommandRows)
        EXPECT_EQ(scene().commands().find(row.name, row.context), nullptr) << row.name;
}

TEST_F(OlderPluginEntryTest, CallbacksAreRemovedInTheirUnloadOrder)
{
    // The host keeps no record of removals; the order is read from the table
    // the entry removes them by.
    const std::vector<std::string> expected = {
        "timeChanged",   "playbackRangeChanged", "after open", "before new",  "before open",
        "zykRigidBody",  "zykCollisionShape",    "fBodyNode",  "before save", "before export",
        "before render", "after render",         "dependNode", "host exiting"};
    // A row with a filter is named by it. Scene rows have a null filter in the plug-in's table,
    // not the empty string used in kCallbackRows, and are named by their message.
    auto describe = [](const zykline::CallbackRow& row) -> std::string {
        if (row.filter)
            return row.filter;
        switch (row.message) {
        case MSceneMessage::kAfterOpen: return "after open";
        case MSceneMessage::kBeforeNew: return "before new";
        case MSceneMessage::kBeforeOpen: return "before open";
        case MSceneMessage::kBeforeSave: return "before save";
        case MSceneMessage::kBeforeExport: return "before export";
        case MSceneMessage::kBeforeSoftwareRender: return "before render";
        case MSceneMessage::kAfterSoftwareRender: return "after render";
        case MSceneMessage::kMayaExiting: return "host exiting";
        // A message not listed above turns up as "?" in the comparison, so it fails visibly
        // instead of being left out.
        default: return "?";
        }
    };
    std::vector<std::string> order;
    // The removal order holds indexes into kCallbacks, so inserting or moving a row there shifts
    // what the later indexes refer to.
    for (int row : zykline::kCallbackRemovalOrder)
        order.push_back(describe(zykline::kCallbacks[row]));
    EXPECT_EQ(order, expected);
}

TEST_F(OlderPluginEntryTest, EachFailedRegistrationPrintsItsLine)
{
    // One case per registration step: the name is taken by another plug-in.
    std::vector<EntryStep> steps;
    for (const NodeRow& row : kNodeRows)
        steps.push_back({row.name, true, false, row.id, row.registerText});
    for (const CommandRow& row : kCommandRows)
        steps.push_back({row.name, false, row.context, 0, row.registerText});

    // The two tables give 8 + 19 = 27 steps, and each gets a start-up of its own in which just
    // that name is already taken.
    for (const EntryStep& step : steps) {
        SCOPED_TRACE(step.name);
        expectFailedStartupUndone(startWithNameTaken("zykplug2", step), step, "source zykProUI_20.mel");
    }
}

TEST_F(OlderPluginEntryTest, TheManipulatorRowFailsWithTheLocatorsText)
{
    // The step's text is left empty because the whole line is spelled out below. Two rows of
    // kNodeRows share that text, so this ties the manipulator's failure to it without relying on
    // the table.
    const EntryRun run = startWithNameTaken("zykplug2", {"ShatterLocatorManip", true, false, 0x113A88, ""});
    EXPECT_FALSE(run.status);
    EXPECT_EQ(run.printed, "maya error: " + run.status.errorString().str() + " while: registering ShatterLocator\n");
}

// Unloads once per step, with that step's name removed beforehand so that it fails. If the solver
// type fails, at k = 0, no callback has been removed; from k = 1 on, all 14 are gone, even when
// the very next step, the context command, is the one that fails.
TEST_F(OlderPluginEntryTest, UnloadTakesItsStepsInOrderAndStopsAtAFailedOne)
{
    const std::vector<EntryStep> steps = unloadSteps();
    // The solver type, the context command, 18 plain commands and 7 more types: 27, the same as 8
    // + 19 in the tables. A misspelt name in unloadSteps() would make the sum too small.
    ASSERT_EQ(steps.size(), size_t(1 + 1 + 18 + 7));
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(steps[k].text);
        const EntryRun run = unloadWithNameGone("zykplug2", steps[k], [&] {
            // The steps before it are done, the ones after it are not.
            for (size_t j = 0; j < steps.size(); ++j) {
                // The failing step is left out because its own entry was taken away to make it
                // fail. With k = 2, steps 0 and 1 have to be gone and steps 3 to 26 still
                // registered.
                if (j == k)
                    continue;
                EXPECT_EQ(stillRegistered(steps[j]), j > k) << steps[j].name;
            }
        });
        EXPECT_FALSE(run.status);
        EXPECT_EQ(run.printed, failureLine(run.status, steps[k].text));
        // The callbacks go right after the solver type.
        EXPECT_EQ(run.callbacksBefore - run.callbacksAfter, k == 0 ? 0u : size_t(kCallbackCount));
    }
}

TEST_F(OlderPluginEntryTest, UnloadingANullPluginFailsWithoutRunningAnything)
{
    // Calls the entry point directly with a null object instead of unloading through the host. The
    // empty command log shows that not even the deletion of the bodies, the first command of a
    // normal unload, was run.
    const MStatus st = uninitializePlugin(MObject());
    EXPECT_EQ(st.statusCode(), MS::kFailure);
    EXPECT_TRUE(logged(LogEntry::Kind::Command).empty());
}

TEST_F(OlderPluginEntryTest, OlderNamedFractureCommandsRunAndRefuseAnEmptySelection)
{
    MStatus st;
    // The plug-in stays loaded when the test ends; TearDown() resets the host.
    scene().plugins().load(kPluginUnderTest, &st);
    ASSERT_TRUE(st);
    // Called with their flags, as the older tools call them, on nothing.
    for (const char* command : {"new_dFractureBody", "new_dFractureBody -dTh 0.5 -n wall -chk 1 -nea",
                                "delete_dFBody -deleteBodies", "delete_dFBody -db"}) {
        SCOPED_TRACE(command);
        // Cleared for each command, so the count of one error below belongs to this call alone.
        scene().clearLog();
        EXPECT_FALSE(MGlobal::executeCommand(command));
        const std::vector<std::string> errors = logged(LogEntry::Kind::Error);
        ASSERT_EQ(errors.size(), 1u);
        // The command's name is what precedes the first space: "delete_dFBody -db" gives
        // "delete_dFBody". Without a space, find returns npos and substr keeps the whole string.
        const std::string name = std::string(command).substr(0, std::string(command).find(' '));
        // Either refusal will do. rfind with position 0 matches only at the very start, so the
        // second form has to begin with the command's own name, while the text after "Too few
        // objects" is left open.
        EXPECT_TRUE(errors[0] == "invalid selection" || errors[0].rfind(name + ": Too few objects", 0) == 0)
            << errors[0];
    }
}
