#include "host/HostTestNodes.h"

#include "host/MFnPlugin.h"
#include "host/MGlobal.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlug.h"
#include "host/OutputCapture.h"
#include "host/MPxContext.h"
#include "host/MPxContextCommand.h"
#include "host/MPxManipContainer.h"
#include "host/core/Manipulators.h"
#include "host/core/PluginManager.h"
#include "host/core/ToolContexts.h"

#include <dlfcn.h>

using zykhost::HostScene;
using zykhost::LogEntry;
using zykhost::PluginRecord;

namespace {
MString pluginPath(const char* name) { return MString(ZYK_TEST_PLUGIN_DIR) + "/" + name + ".so"; }

class NoopTool : public MPxContext {};
class NoopToolCmd : public MPxContextCommand {
public:
    static void* creator() { return new NoopToolCmd; }
    MPxContext* makeObj() override { return new NoopTool; }
};

class HandledLocator : public MPxLocatorNode {
public:
    static void* creator() { return new HandledLocator; }
    static MStatus initialize() { return MPxManipContainer::addToManipConnectTable(MTypeId(0x7F0B1)); }
};
class HandledLocatorManip : public MPxManipContainer {
public:
    static void* creator() { return new HandledLocatorManip; }
};
} // namespace

class PluginManagerTest : public ::testing::Test {
protected:
    void SetUp() override { scene().resetForTests(); }
    void TearDown() override { scene().resetForTests(); }
    HostScene& scene() { return HostScene::instance(); }
};

TEST_F(PluginManagerTest, TestPluginLoadsRegistersRunsAndUnloads)
{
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
    ASSERT_TRUE(MGlobal::executeCommand("zykTestMake scaler", made, false, true));
    EXPECT_EQ(made, "scaler");
    MFnDependencyNode node(scene().graph().findNode("scaler")->handle());
    node.findPlug("input").setValue(3.0);
    EXPECT_DOUBLE_EQ(node.findPlug("output").asDouble(), 6.0);
    EXPECT_EQ(node.findPlug("computeCount").asInt(), 1);

    // Its callback hears the host.
    auto timeEvents = reinterpret_cast<int (*)()>(dlsym(plugin.as<PluginRecord>()->handle, "zykTestTimeEvents"));
    ASSERT_NE(timeEvents, nullptr);
    scene().setCurrentTime(MTime(3.0, MTime::kFilm));
    EXPECT_EQ(timeEvents(), 1);

    // In use: refused. Undo the command, then unload.
    EXPECT_FALSE(scene().plugins().unload("zyktestplugin"));
    ASSERT_TRUE(scene().undo());
    EXPECT_EQ(scene().graph().nodeCount(), 0u);
    ASSERT_TRUE(scene().plugins().unload("zyktestplugin"));
    EXPECT_EQ(scene().types().find("zykTestScale"), nullptr);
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
    const size_t callbacks = scene().messages().count();
    OutputCapture capture;
    MObject clash = scene().plugins().load(pluginPath("zyktestclash"), &st);
    const std::string printed = capture.out();
    EXPECT_FALSE(st);
    EXPECT_EQ(st.statusCode(), MS::kFailure);
    EXPECT_TRUE(clash.isNull());
    EXPECT_NE(printed.find("maya error: "), std::string::npos);
    EXPECT_NE(printed.find(" while: registering zykClashNode"), std::string::npos);
    EXPECT_EQ(scene().commands().find("zykClashCommand", false), nullptr);
    EXPECT_EQ(scene().messages().count(), callbacks);
    EXPECT_EQ(scene().types().find(MTypeId(0x7F001))->name, "zykTestScale") << "the first registration stays";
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
    scene().plugins().load(pluginPath("zyktestplugin"), &st);
    EXPECT_FALSE(st) << "already loaded";
    EXPECT_FALSE(scene().plugins().unload("notLoaded"));
}

TEST_F(PluginManagerTest, WhatAPluginLeavesRegisteredIsRemovedWithWarnings)
{
    MStatus st;
    scene().plugins().load(pluginPath("zyktestleaky"), &st);
    ASSERT_TRUE(st);
    const size_t callbacks = scene().messages().count();
    ASSERT_TRUE(scene().plugins().unload("zyktestleaky"));
    EXPECT_EQ(scene().types().find("zykLeakyNode"), nullptr);
    EXPECT_EQ(scene().commands().find("zykLeakyCommand", false), nullptr);
    EXPECT_EQ(scene().messages().count(), callbacks - 1);
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::Warning).size(), 3u);
}

TEST_F(PluginManagerTest, RegistrationConflictsReturnFailure)
{
    MObject obj = scene().plugins().createInProcess("direct");
    MFnPlugin fn(obj, "Kestrowanel", "3.0", "Any");
    auto creator = []() -> void* { return new SumNode; };
    ASSERT_TRUE(fn.registerNode("nodeA", MTypeId(0x100), creator, nullptr));
    EXPECT_EQ(fn.registerNode("nodeA", MTypeId(0x101), creator, nullptr).statusCode(), MS::kFailure);
    EXPECT_EQ(fn.registerNode("nodeB", MTypeId(0x100), creator, nullptr).statusCode(), MS::kFailure);
    auto failing = []() { return MStatus(MS::kFailure); };
    EXPECT_FALSE(fn.registerNode("nodeC", MTypeId(0x102), creator, failing)) << "initializer failure";
    EXPECT_EQ(scene().types().find("nodeC"), nullptr);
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
    const MStatus refused = scene().plugins().unload("toolMaker");
    EXPECT_EQ(refused.statusCode(), MS::kFailure);
    EXPECT_NE(refused.errorString().str().find("tool noop1"), std::string::npos) << refused.errorString();
    EXPECT_FALSE(scene().plugins().find("toolMaker").isNull());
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
    ASSERT_TRUE(fn.registerNode("handledLocator", MTypeId(0x7F0B1), HandledLocator::creator,
                                HandledLocator::initialize, MPxNode::kLocatorNode));
    ASSERT_TRUE(fn.registerNode("handledLocatorManip", MTypeId(0x7F0B2), HandledLocatorManip::creator,
                                MPxManipContainer::initialize, MPxNode::kManipContainer));
    ASSERT_TRUE(zykhost::ToolContexts::instance().make("noopToolContext", "noop1", nullptr));
    MFnDependencyNode nodeFn;
    ASSERT_NE(zykhost::Manipulators::instance().show(nodeFn.create("handledLocator", "handled1")), nullptr);
    scene().resetForTests();
    EXPECT_EQ(zykhost::ToolContexts::instance().find("noop1"), nullptr);
    EXPECT_TRUE(zykhost::Manipulators::instance().shown().empty());
    EXPECT_TRUE(scene().plugins().loaded().empty());
}
