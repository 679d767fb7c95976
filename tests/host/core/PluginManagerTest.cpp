/*
 * Loads and unloads plug-ins through the scene's plug-in manager and checks what the host's
 * registries, message callbacks and log hold afterwards. Some plug-ins are shared libraries from
 * the test plug-in directory; others are in-process objects that register small classes defined
 * here. The tests share one scene singleton, which the fixture resets before and after each of
 * them. Two rules recur: a plug-in stays loaded while its nodes, tools or manipulators are in use,
 * and the API numbering belongs to the plug-ins currently loaded, so the order of loads and
 * unloads matters.
 */
#include "host/HostTestNodes.h"

#include "host/MFnMesh.h"
#include "host/MFnPlugin.h"
#include "host/MGlobal.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlug.h"
#include "host/MPxContext.h"
#include "host/MPxContextCommand.h"
#include "host/MPxManipContainer.h"
#include "host/OutputCapture.h"
#include "host/core/ApiNumbering.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"
#include "host/core/Manipulators.h"
#include "host/core/PluginManager.h"
#include "host/core/ToolContexts.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

using zykhost::HostScene;
using zykhost::LogEntry;
using zykhost::PluginRecord;

namespace {
// The name is the library's file name without its suffix. Nothing is checked here, so a name with
// no library behind it gives a path that the load itself must refuse.
MString pluginPath(const char* name)
{
    return MString(ZYK_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

// Copies the host's array into a vector so that a whole result can be compared, and printed on
// failure, in one expectation.
std::vector<int> ints(const MIntArray& a)
{
    std::vector<int> out;
    for (unsigned int i = 0; i < a.length(); ++i)
        out.push_back(a[i]);
    return out;
}

class NoopTool : public MPxContext {};
// Registered through its creator under the name noopToolContext. The tool it makes overrides
// nothing, because the tests depend on the tool existing and not on what it does.
class NoopToolCmd : public MPxContextCommand {
public:
    static void* creator() { return new NoopToolCmd; }
    MPxContext* makeObj() override { return new NoopTool; }
};

// The id put in the manipulator table has to be the id the type is registered under, 0x7F0B1 in
// both tests. With a different id the node would not be linked to its manipulator container.
class HandledLocator : public MPxLocatorNode {
public:
    static void* creator() { return new HandledLocator; }
    static MStatus initialize() { return MPxManipContainer::addToManipConnectTable(MTypeId(0x7F0B1)); }
};
// The container has no manipulators of its own. It is registered as the node's type name followed
// by Manip, which is how the host pairs the two types.
class HandledLocatorManip : public MPxManipContainer {
public:
    static void* creator() { return new HandledLocatorManip; }
};
}  // namespace

// The scene outlives a single test, so it is reset on both sides: nothing from an earlier test is
// visible here, and no plug-in stays loaded for a later one.
class PluginManagerTest : public ::testing::Test {
protected:
    void SetUp() override { scene().resetForTests(); }
    void TearDown() override { scene().resetForTests(); }
    HostScene& scene() { return HostScene::instance(); }
};

TEST_F(PluginManagerTest, TestPluginLoadsRegistersRunsAndUnloads)
{
    // Taken before the load, so the plug-in's own callback shows as a difference of one whatever
    // the host had already registered.
    const size_t callbacksBefore = scene().messages().count();
    MStatus st;
    MObject plugin = scene().plugins().load(pluginPath("zyktestplugin"), &st);
    ASSERT_TRUE(st) << st.errorString();
    MFnPlugin fn(plugin);
    EXPECT_EQ(fn.vendor(), "Kestrowanel");
    EXPECT_EQ(fn.version(), "3.0");
    EXPECT_EQ(fn.apiVersion(), "201400");
    EXPECT_EQ(fn.name(), "zyktestplugin");
    ASSERT_NE(scene().types().find("zykTestScale"), nullptr);
    EXPECT_EQ(scene().types().find(MTypeId(0x7F002))->classification, "drawdb/geometry/zykTestMarker");
    EXPECT_EQ(scene().messages().count(), callbacksBefore + 1);

    // Its command makes a node; its node computes.
    MString made;
    // The last argument makes the command undoable. The undo further down depends on it to take
    // the node away again.
    ASSERT_TRUE(MGlobal::executeCommand("zykTestMake scaler", made, false, true));
    EXPECT_EQ(made, "scaler");
    MFnDependencyNode node(scene().graph().findNode("scaler")->handle());
    // Reading the output is what makes the node compute, so it comes before the counter: 3.0 goes
    // in, 6.0 comes out, and the count of 1 shows that one read caused one computation.
    node.findPlug("input").setValue(3.0);
    EXPECT_DOUBLE_EQ(node.findPlug("output").asDouble(), 6.0);
    EXPECT_EQ(node.findPlug("computeCount").asInt(), 1);

    // Its callback hears the host.
    auto timeEvents = reinterpret_cast<int (*)()>(dlsym(plugin.as<PluginRecord>()->handle, "zykTestTimeEvents"));
    // The pointer leads into the plug-in's library, found through the handle kept in its record.
    // It may be called only while the plug-in is loaded, so its last use comes before the unload.
    ASSERT_NE(timeEvents, nullptr);
    scene().setCurrentTime(MTime(3.0, MTime::kFilm));
    EXPECT_EQ(timeEvents(), 1);

    // In use: refused. Undo the command, then unload.
    EXPECT_FALSE(scene().plugins().unload("zyktestplugin"));
    // Undoing zykTestMake removes scaler, the node of the plug-in's type that blocked the unload.
    // The graph is then empty, as this test created no default nodes.
    ASSERT_TRUE(scene().undo());
    EXPECT_EQ(scene().graph().nodeCount(), 0u);
    ASSERT_TRUE(scene().plugins().unload("zyktestplugin"));
    EXPECT_EQ(scene().types().find("zykTestScale"), nullptr);
    // The second argument picks the kind of command: false looks among ordinary commands, true
    // among context commands.
    EXPECT_EQ(scene().commands().find("zykTestMake", false), nullptr);
    EXPECT_EQ(scene().messages().count(), callbacksBefore);
    EXPECT_TRUE(scene().plugins().find("zyktestplugin").isNull());
    EXPECT_TRUE(scene().logTexts(LogEntry::Kind::Warning).empty()) << "it cleaned up after itself";
}

TEST_F(PluginManagerTest, ConflictingTypeIdFailsAndLeavesNothingBehind)
{
    MStatus st;
    scene().plugins().load(pluginPath("zyktestplugin"), &st);
    ASSERT_TRUE(st);
    // Counted with the first plug-in loaded, so an equal count later means the failed load left no
    // callback and also took none from the plug-in that stays.
    const size_t callbacks = scene().messages().count();
    // The capture has to exist before the load, since the error text is printed while the load is
    // running.
    OutputCapture capture;
    MObject clash = scene().plugins().load(pluginPath("zyktestclash"), &st);
    const std::string printed = capture.out();
    EXPECT_FALSE(st);
    EXPECT_EQ(st.statusCode(), MS::kFailure);
    EXPECT_TRUE(clash.isNull());
    EXPECT_NE(printed.find("maya error: "), std::string::npos);
    EXPECT_NE(printed.find(" while: registering zykClashNode"), std::string::npos);
    // A load that fails part way must leave no trace, so the clashing plug-in's command has to be
    // absent as well as its node type.
    EXPECT_EQ(scene().commands().find("zykClashCommand", false), nullptr);
    EXPECT_EQ(scene().messages().count(), callbacks);
    EXPECT_EQ(scene().types().find(MTypeId(0x7F001))->name, "zykTestScale") << "the first registration stays";
}

// A plug-in built for API 201300 sources its user-interface script (found
// next to the plug-in library) and runs its procedure without an error, and
// sees the host in the older numbering: types, iterator filters, blind-data
// components and scene messages. The symbolic names stay the same.
TEST_F(PluginManagerTest, AnOlderApiPluginSeesTheOlderNumbers)
{
    zykhost::createDefaultNodes();
    MStatus st;
    scene().plugins().load(pluginPath("zyktestolder"), &st);
    ASSERT_TRUE(st) << st.errorString();
    EXPECT_EQ(scene().errorCount(), 0u) << "a clean load";
    auto& in = zykhost::Interpreter::instance();
    // This has to stop the test when the list is empty, because the next lines call back() on it.
    ASSERT_FALSE(in.uiCalls().empty());
    EXPECT_EQ(in.uiCalls().back().name, "zykTestUI_start");
    EXPECT_EQ(in.uiCalls().back().args, (std::vector<MString>{"older", "2"}));
    EXPECT_EQ(in.globalVariable("$zykTestUIState"), "older") << "the procedure ran";
    EXPECT_EQ(zykhost::ApiNumbering::version(), 201300);

    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box"));
    MIntArray seen;
    // The plug-in gets 295 for a mesh and 540 for a face component where the host's own numbers
    // are 296 and 541. The 42 is blind data on the box, which stays there after the plug-in has
    // gone and is read again below.
    ASSERT_TRUE(MGlobal::executeCommand("zykOlderProbe boxShape", seen));
    // apiType, hasFn(kMesh), meshes walked, kMesh, kMeshPolygonComponent, blind data read back.
    EXPECT_EQ(ints(seen), (std::vector<int>{295, 1, 1, 295, 540, 42}));
    // The process id keeps test processes running at the same time from writing the same file. The
    // save matters for the message it sends, so the file is removed at once.
    const std::string path = ::testing::TempDir() + "olderApi_" + std::to_string(static_cast<long>(getpid())) + ".zsc";
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -save \"") + path.c_str() + "\""));
    std::remove(path.c_str());
    ASSERT_TRUE(MGlobal::executeCommand("render"));
    // The plug-in listened under 9, 21 and 22. The host turns these into its own 11, 23 and 24, so
    // a count of one for each shows the translation held when the callbacks were added.
    ASSERT_TRUE(MGlobal::executeCommand("zykOlderMessages", seen));
    // Before save (201300: 9), before and after software render (21, 22).
    EXPECT_EQ(ints(seen), (std::vector<int>{1, 1, 1, 0}));

    // The host answers one numbering at a time.
    scene().plugins().load(pluginPath("zyktestplugin"), &st);
    EXPECT_FALSE(st);
    EXPECT_NE(st.errorString().str().find("201300"), std::string::npos) << st.errorString();

    ASSERT_TRUE(scene().plugins().unload("zyktestolder"));
    // Unloading the older plug-in gives the numbering back to the host's own version, which is
    // what lets zyktestplugin load at the end of this test.
    EXPECT_EQ(zykhost::ApiNumbering::version(), 201400);
    MSelectionList list;
    list.add("boxShape");
    MObject mesh;
    list.getDependNode(0, mesh);
    EXPECT_EQ(mesh.apiType(), 296);
    int back = 0;
    // The older plug-in named the component 540. Reading with the host's constant finds the value
    // only if the number was translated before the data was stored.
    ASSERT_TRUE(MFnMesh(mesh).getIntBlindData(0, MFn::kMeshPolygonComponent, 7, "probe", back));
    EXPECT_EQ(back, 42) << "written as the host's face component";
    scene().plugins().load(pluginPath("zyktestplugin"), &st);
    EXPECT_TRUE(st) << st.errorString();
}

// In-process plug-in objects take the numbering of the code that makes them.
TEST_F(PluginManagerTest, NumberingFollowsThePluginsLoaded)
{
    using zykhost::ApiNumbering::typeFromApi;
    using zykhost::ApiNumbering::typeToApi;
    MObject older = scene().plugins().createInProcess("olderInProcess", 201300);
    ASSERT_FALSE(older.isNull());
    EXPECT_TRUE(scene().plugins().createInProcess("newerInProcess").isNull()) << "another numbering is refused";
    struct Pair {
        int host, api;
    };
    // The shift is not one cut-off above which everything moves: 13 becomes 12, yet 110 stays; 423
    // becomes 422, yet 448 and 449 stay; 541 becomes 540 again. Both directions are checked, so no
    // pair may collapse onto another number.
    for (const Pair& p :
         {Pair{13, 12}, Pair{296, 295}, Pair{344, 343}, Pair{423, 422}, Pair{541, 540}, Pair{543, 542}, Pair{745, 744},
          Pair{746, 745}, Pair{989, 988}, Pair{110, 110}, Pair{448, 448}, Pair{449, 449}}) {
        EXPECT_EQ(typeToApi(p.host), p.api) << p.host;
        EXPECT_EQ(typeFromApi(p.api), p.host) << p.api;
    }
    // Scene messages shift by two from the host's 9 upwards, while 1, 5 and 6 stay. The older 9
    // therefore means the host's 11.
    for (const Pair& m :
         {Pair{1, 1}, Pair{5, 5}, Pair{6, 6}, Pair{9, 7}, Pair{11, 9}, Pair{23, 21}, Pair{24, 22}, Pair{29, 27}})
        EXPECT_EQ(zykhost::ApiNumbering::messageFromApi(m.api), m.host) << m.api;
    // With the older object released the translation ends, so 296 and message 9 map to themselves
    // again.
    scene().plugins().releaseInProcess(older);
    EXPECT_EQ(typeToApi(296), 296);
    EXPECT_EQ(zykhost::ApiNumbering::messageFromApi(9), 9);
}

TEST_F(PluginManagerTest, LoadFailuresAreClear)
{
    MStatus st;
    scene().plugins().load(pluginPath("doesNotExist"), &st);
    EXPECT_FALSE(st);
    scene().plugins().load("", &st);
    EXPECT_FALSE(st);
    scene().plugins().load(pluginPath("zyktestplugin"), &st);
    ASSERT_TRUE(st);
    // The second load of the same path must fail while the first stays in place.
    scene().plugins().load(pluginPath("zyktestplugin"), &st);
    EXPECT_FALSE(st) << "already loaded";
    EXPECT_FALSE(scene().plugins().unload("notLoaded"));
}

TEST_F(PluginManagerTest, WhatAPluginLeavesRegisteredIsRemovedWithWarnings)
{
    MStatus st;
    scene().plugins().load(pluginPath("zyktestleaky"), &st);
    ASSERT_TRUE(st);
    // Counted after the load, so it includes the callback the plug-in never removes. The unload
    // has to bring it down by one.
    const size_t callbacks = scene().messages().count();
    ASSERT_TRUE(scene().plugins().unload("zyktestleaky"));
    EXPECT_EQ(scene().types().find("zykLeakyNode"), nullptr);
    EXPECT_EQ(scene().commands().find("zykLeakyCommand", false), nullptr);
    EXPECT_EQ(scene().messages().count(), callbacks - 1);
    // Three warnings match the three leftovers checked above: a node type, a command and a
    // callback.
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::Warning).size(), 3u);
}

TEST_F(PluginManagerTest, RegistrationConflictsReturnFailure)
{
    MObject obj = scene().plugins().createInProcess("direct");
    MFnPlugin fn(obj, "Kestrowanel", "3.0", "Any");
    auto creator = []() -> void* { return new SumNode; };
    ASSERT_TRUE(fn.registerNode("nodeA", MTypeId(0x100), creator, nullptr));
    // Name and id must both be unused: this call repeats the name with a new id, the next one
    // repeats the id with a new name.
    EXPECT_EQ(fn.registerNode("nodeA", MTypeId(0x101), creator, nullptr).statusCode(), MS::kFailure);
    EXPECT_EQ(fn.registerNode("nodeB", MTypeId(0x100), creator, nullptr).statusCode(), MS::kFailure);
    auto failing = []() { return MStatus(MS::kFailure); };
    // The initializer runs as part of registration, and when it fails the type must not stay
    // behind half registered.
    EXPECT_FALSE(fn.registerNode("nodeC", MTypeId(0x102), creator, failing)) << "initializer failure";
    EXPECT_EQ(scene().types().find("nodeC"), nullptr);
    // A creator returning null is enough here, because these commands are registered but never
    // run.
    auto cmd = []() -> void* { return nullptr; };
    ASSERT_TRUE(fn.registerCommand("cmdA", cmd));
    EXPECT_FALSE(fn.registerCommand("cmdA", cmd));
    EXPECT_TRUE(fn.registerContextCommand("cmdA", cmd)) << "context commands have their own names";
    EXPECT_FALSE(fn.deregisterCommand("cmdB"));
    EXPECT_FALSE(fn.deregisterNode(MTypeId(0x999)));
    EXPECT_FALSE(MFnPlugin(MObject()).registerCommand("x", cmd)) << "no plug-in object";
}

TEST_F(PluginManagerTest, UnloadWaitsForThePluginsTools)
{
    MObject obj = scene().plugins().createInProcess("toolMaker");
    ASSERT_TRUE(MFnPlugin(obj).registerContextCommand("noopToolContext", NoopToolCmd::creator));
    auto& tools = zykhost::ToolContexts::instance();
    ASSERT_TRUE(tools.make("noopToolContext", "noop1", nullptr));
    ASSERT_TRUE(tools.setToolTo("noop1"));
    // The tool was made by the plug-in's code, so the plug-in must stay until the tool is gone.
    // The error names the tool so that a user knows what to remove.
    const MStatus refused = scene().plugins().unload("toolMaker");
    EXPECT_EQ(refused.statusCode(), MS::kFailure);
    EXPECT_NE(refused.errorString().str().find("tool noop1"), std::string::npos) << refused.errorString();
    EXPECT_FALSE(scene().plugins().find("toolMaker").isNull());
    // Removing the tool in use also clears the active tool, so nothing points at a deleted
    // context.
    ASSERT_TRUE(tools.remove("noop1"));
    EXPECT_EQ(tools.active(), nullptr);
    EXPECT_FALSE(tools.remove("noop1"));
    EXPECT_TRUE(scene().plugins().unload("toolMaker"));
    EXPECT_EQ(scene().commands().find("noopToolContext", true), nullptr);
}

TEST_F(PluginManagerTest, UnloadWaitsForThePluginsManipulators)
{
    // The node type comes from one plug-in, its manipulator container from another.
    MObject nodes = scene().plugins().createInProcess("nodeMaker");
    MObject manips = scene().plugins().createInProcess("manipMaker");
    ASSERT_TRUE(MFnPlugin(nodes).registerNode("handledLocator", MTypeId(0x7F0B1), HandledLocator::creator,
                                              HandledLocator::initialize, MPxNode::kLocatorNode));
    ASSERT_TRUE(MFnPlugin(manips).registerNode("handledLocatorManip", MTypeId(0x7F0B2), HandledLocatorManip::creator,
                                               MPxManipContainer::initialize, MPxNode::kManipContainer));
    MFnDependencyNode fn;
    const MObject node = fn.create("handledLocator", "handled1");
    auto& tool = zykhost::Manipulators::instance();
    MPxManipContainer* shown = tool.show(node);
    ASSERT_NE(shown, nullptr);
    const MStatus refused = scene().plugins().unload("manipMaker");
    EXPECT_EQ(refused.statusCode(), MS::kFailure);
    EXPECT_NE(refused.errorString().str().find("manipulator handledLocatorManip"), std::string::npos)
        << refused.errorString();
    // Hiding the container ends the use of manipMaker's code. The pointer is not touched again
    // after this line.
    ASSERT_TRUE(tool.hide(shown));
    EXPECT_TRUE(scene().plugins().unload("manipMaker"));
    // Without its container type the node shows no manipulators.
    MStatus st;
    EXPECT_EQ(tool.show(node, &st), nullptr);
    EXPECT_EQ(st.statusCode(), MS::kNotFound);
}

TEST_F(PluginManagerTest, ForcedUnloadDropsToolsAndManipulatorsFirst)
{
    MObject obj = scene().plugins().createInProcess("everything");
    MFnPlugin fn(obj);
    ASSERT_TRUE(fn.registerContextCommand("noopToolContext", NoopToolCmd::creator));
    ASSERT_TRUE(fn.registerNode("handledLocator", MTypeId(0x7F0B1), HandledLocator::creator, HandledLocator::initialize,
                                MPxNode::kLocatorNode));
    ASSERT_TRUE(fn.registerNode("handledLocatorManip", MTypeId(0x7F0B2), HandledLocatorManip::creator,
                                MPxManipContainer::initialize, MPxNode::kManipContainer));
    ASSERT_TRUE(zykhost::ToolContexts::instance().make("noopToolContext", "noop1", nullptr));
    MFnDependencyNode nodeFn;
    ASSERT_NE(zykhost::Manipulators::instance().show(nodeFn.create("handledLocator", "handled1")), nullptr);
    // A plain unload would refuse here, since a tool and a manipulator are in use. The reset goes
    // ahead regardless, so it has to drop both before it lets go of the plug-in whose classes they
    // are.
    scene().resetForTests();
    EXPECT_EQ(zykhost::ToolContexts::instance().find("noop1"), nullptr);
    EXPECT_TRUE(zykhost::Manipulators::instance().shown().empty());
    EXPECT_TRUE(scene().plugins().loaded().empty());
}
