/*
 * Saves scenes to text files, opens them again and checks that the scene, its locks, its playback
 * range and the messages sent all come out as expected. Many tests write a file by hand, open it
 * and require either a refusal or a particular result. A refusal over the file's own content must
 * come before the scene is touched: no message is sent, and writing the scene again gives the same
 * text as before. The callbacks are plain functions, so they record what they hear in file-level
 * lists, which have to be cleared before the part being checked.
 */
#include "host/HostTestNodes.h"

#include "host/MDGMessage.h"
#include "host/MEventMessage.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"
#include "host/MSceneMessage.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/SceneFile.h"
#include "host/core/ShadingNodes.h"
#include "support/TempFiles.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

using zykhost::SceneFile;

using support::tempPath;

namespace {
std::vector<int> g_messages;
std::vector<std::string> g_added;
// The client data is no real pointer: it carries the message's number, so one function can serve
// several messages and still record which one arrived.
void onScene(void* which)
{
    g_messages.push_back(static_cast<int>(reinterpret_cast<intptr_t>(which)));
}
void onAdded(MObject& node, void*)
{
    g_added.push_back(MFnDependencyNode(node).name().str());
}

}  // namespace

class SceneFileTest : public HostFixture {
protected:
    // Call this once the scene is built, so that the lists hold just what the tested step causes.
    // The callback ids are not kept, so a test cannot remove these callbacks one by one.
    void listen()
    {
        g_messages.clear();
        g_added.clear();
        MStatus st;
        for (int m : {1, 5, 6, 9, 11})
            MSceneMessage::addCallback(static_cast<MSceneMessage::Message>(m), onScene,
                                       reinterpret_cast<void*>(static_cast<intptr_t>(m)), &st);
        MDGMessage::addNodeAddedCallback(onAdded, "dependNode", nullptr, &st);
    }
    // The name must exist, as the result of the search is used unchecked. To test whether a node
    // is there, ask the graph directly.
    MObject node(const char* name) { return scene().graph().findNode(name)->handle(); }
};

TEST_F(SceneFileTest, SaveNewOpenGivesTheSameScene)
{
    ASSERT_TRUE(SceneFile::newScene());  // with the host's default nodes
    // The number of default nodes is measured and not assumed, so the later counts hold when that
    // set changes.
    const size_t defaults = scene().graph().nodeCount();
    MObject a = make("sumNode", "first_one");
    MObject b = make("sumNode", "second");
    make("plainLocator", "loc");
    // One third has no short decimal form. The exact comparison after opening passes only if the
    // file keeps enough digits to restore the same double.
    plug(a, "inputA").setValue(1.0 / 3.0);
    // Quotes and a line break would end the string or the record early if they were written
    // without escaping.
    plug(a, "label").setValue(MString("text with \"quotes\"\nand a line"));
    plug(a, "point").child(1).setValue(-9.81f);
    plug(b, "limited").setValue(3);
    ASSERT_TRUE(MGlobal::executeCommand("addAttr -ln extra -sn ex -at double -m second"));
    // The elements are set out of order, 4 and then 1, leaving gaps. After opening there must be
    // two elements, with index 1 first.
    ASSERT_TRUE(MGlobal::executeCommand("setAttr second.extra[4] 2.5"));
    ASSERT_TRUE(MGlobal::executeCommand("setAttr second.extra[1] -1"));
    ASSERT_TRUE(MGlobal::executeCommand("connectAttr first_one.sum second.inputB"));
    ASSERT_TRUE(MGlobal::executeCommand("connectAttr first_one.targets second.links[2]"));
    // The whole scene as text. Opening the file must give a scene that writes exactly this again,
    // which also covers details not checked one by one below.
    const std::string before = SceneFile::write();
    const std::string path = tempPath("roundtrip_save.zsc");
    listen();
    ASSERT_TRUE(SceneFile::save(MString(path)));
    ASSERT_TRUE(SceneFile::newScene());
    EXPECT_EQ(scene().graph().nodeCount(), defaults);
    // The new scene has just reported its default nodes, so they are dropped here. The messages
    // are kept on purpose, to check the whole sequence below.
    g_added.clear();
    MStatus st = SceneFile::open(MString(path));
    ASSERT_TRUE(st) << st.errorString();
    // Before-save (11) comes from the save, before-new (1) from the new scene, and 5 and 6 from
    // before and after the open. Opening clears the scene without sending a before-new message of
    // its own.
    EXPECT_EQ(g_messages, (std::vector<int>{11, 1, 5, 6}));
    // The default nodes come with the clear; the file's own nodes follow.
    ASSERT_EQ(g_added.size(), defaults + 3);
    EXPECT_EQ(std::vector<std::string>(g_added.end() - 3, g_added.end()),
              (std::vector<std::string>{"first_one", "second", "loc"}));
    EXPECT_EQ(scene().graph().nodeCount(), defaults + 3);
    EXPECT_EQ(SceneFile::write(), before);

    MObject a2 = node("first_one"), b2 = node("second");
    EXPECT_EQ(plug(a2, "inputA").asDouble(), 1.0 / 3.0);
    EXPECT_EQ(plug(a2, "label").asString(), "text with \"quotes\"\nand a line");
    EXPECT_EQ(plug(a2, "point").child(1).asFloat(), -9.81f);
    EXPECT_EQ(plug(b2, "limited").asInt(), 3);
    MPlug extra = plug(b2, "extra");
    ASSERT_EQ(extra.numElements(), 2u);
    EXPECT_EQ(extra.elementByPhysicalIndex(0).logicalIndex(), 1u);
    EXPECT_EQ(extra.elementByLogicalIndex(4).asDouble(), 2.5);
    EXPECT_EQ(plug(b2, "inputB").asDouble(), 1.0 / 3.0) << "the connection feeds the computed sum";
    MPlugArray src;
    plug(b2, "links").connectedTo(src, true, false);
    ASSERT_EQ(src.length(), 1u);
    EXPECT_EQ(src[0].node(), a2);
    std::remove(path.c_str());
}

TEST_F(SceneFileTest, DamagedOrTruncatedFilesLeaveTheSceneAlone)
{
    make("sumNode", "n1");
    MObject b = make("sumNode", "n2");
    plug(b, "inputA").setValue(5.0);
    const std::string text = SceneFile::write();
    const std::string path = tempPath("bad_open.zsc");
    // The last three are an attribute the type does not have, a value record that lacks fields,
    // and a quoted name that is never closed.
    const std::string variants[] = {
        text.substr(0, text.size() / 2),                   // truncated
        text.substr(0, text.rfind("end")),                 // no end line
        "something else\n",                                // not a scene file
        "zykscene 1\nnode \"noSuchType\" \"x\" 0\nend\n",  // unknown type
        "zykscene 1\nnode \"sumNode\" \"x\" 0\nvalue \"nope\" 1 0 0 \"\"\nend\n",
        "zykscene 1\nnode \"sumNode\" \"x\" 0\nvalue \"inputA\" 1 0\nend\n",
        "zykscene 1\nnode \"sumNode\" \"x\n",
    };
    listen();
    for (const std::string& v : variants) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the open reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << v;
        const MStatus st = SceneFile::open(MString(path));
        EXPECT_FALSE(st) << v;
        EXPECT_FALSE(st.errorString().isEmpty());
    }
    EXPECT_FALSE(SceneFile::open(MString(tempPath("missing.zsc"))));
    EXPECT_TRUE(g_messages.empty()) << "no open message for a file that was refused";
    EXPECT_EQ(scene().graph().nodeCount(), 2u);
    EXPECT_EQ(plug(node("n2"), "inputA").asDouble(), 5.0);
    std::remove(path.c_str());
}

// A connection the graph would refuse is found before the scene is touched:
// the file fails naming its line, and the open scene stays as it was.
TEST_F(SceneFileTest, ConnectionsTheGraphRefusesAreRefusedNamingTheLine)
{
    MObject kept = make("sumNode", "n1");
    plug(kept, "inputA").setValue(5.0);
    const std::string scene0 = SceneFile::write();
    struct Case {
        const char* what;
        std::string connections;  // lines 5 onwards
        const char* line;
    };
    const std::string head = "zykscene 1\ntime 1 1 120 6\nnode \"sumNode\" \"a\" 0\nnode \"sumNode\" \"b\" 0\n";
    const Case cases[] = {
        {"no such plug", "connect \"a\" \"sum\" \"b\" \"nothing\"\n", "line 5"},
        {"types that differ", "connect \"a\" \"links[0]\" \"b\" \"inputA\"\n", "line 5"},
        {"a plug that cannot be connected", "connect \"a\" \"sum\" \"b\" \"trigger\"\n", "line 5"},
        {"a plug into itself", "connect \"a\" \"inputA\" \"a\" \"inputA\"\n", "line 5"},
        {"a destination fed twice",
         "connect \"a\" \"sum\" \"b\" \"inputA\"\nconnect \"a\" \"inputB\" \"b\" \"inputA\"\n", "line 6"},
        {"a child of a fed plug",
         "connect \"a\" \"point\" \"b\" \"point\"\nconnect \"a\" \"sum\" \"b\" \"point.pointX\"\n", "line 6"},
    };
    const std::string path = tempPath("refused_connections.zsc");
    listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << head + c.connections + "end\n";
        const MStatus st = SceneFile::open(MString(path));
        ASSERT_FALSE(st);
        EXPECT_NE(st.errorString().str().find(c.line), std::string::npos) << st.errorString();
        EXPECT_TRUE(g_messages.empty()) << "refused before any message";
        // Comparing the whole written scene catches any change the failed open might have made,
        // not just one to the node set up above.
        EXPECT_EQ(SceneFile::write(), scene0);
    }
    std::remove(path.c_str());
}

TEST_F(SceneFileTest, FileCommandsSaveNewAndOpen)
{
    make("sumNode", "kept");
    const std::string path = tempPath("cmd_file.zsc");
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -save \"") + MString(path) + "\""));
    ASSERT_TRUE(MGlobal::executeCommand("file -new -f"));
    EXPECT_EQ(scene().graph().findNode("kept"), nullptr);
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -open \"") + MString(path) + "\""));
    EXPECT_NE(scene().graph().findNode("kept"), nullptr);
    std::remove(path.c_str());
}

TEST_F(SceneFileTest, LocksSurviveSaveAndOpen)
{
    MObject n = make("sumNode", "held");
    make("sumNode", "feeder");
    // The value goes in before the lock, because a locked plug refuses to be set.
    ASSERT_TRUE(plug(n, "inputA").setValue(2.0));
    ASSERT_TRUE(MGlobal::executeCommand("setAttr -lock true held.inputA"));
    ASSERT_TRUE(MGlobal::executeCommand("setAttr -lock true held.point"));
    ASSERT_TRUE(MFnDependencyNode(n).setLocked(true));
    const std::string path = tempPath("locks.zsc");
    ASSERT_TRUE(SceneFile::save(MString(path)));
    ASSERT_TRUE(SceneFile::newScene());
    ASSERT_TRUE(SceneFile::open(MString(path)));
    MObject back = node("held");
    EXPECT_TRUE(plug(back, "inputA").isLocked());
    // Only the compound was locked, so this child's lock has to come from its parent.
    EXPECT_TRUE(plug(back, "point").child(2).isLocked()) << "a locked compound locks its children";
    EXPECT_FALSE(plug(back, "inputB").isLocked());
    EXPECT_FALSE(MGlobal::executeCommand("setAttr held.inputA 5"));
    EXPECT_FALSE(MGlobal::executeCommand("connectAttr feeder.sum held.inputA"));
    // An unlocked plug on the same locked node still takes a value, so the refusals above come
    // from the lock on inputA and not from the one on the node.
    EXPECT_TRUE(MGlobal::executeCommand("setAttr held.inputB 5"));
    // The value was restored although the plug opens locked, and the refused commands did not
    // change it.
    EXPECT_DOUBLE_EQ(plug(back, "inputA").asDouble(), 2.0);
    EXPECT_TRUE(MFnDependencyNode(back).isLocked());
    EXPECT_FALSE(MGlobal::executeCommand("rename held other"));
    std::remove(path.c_str());
}

// Numbers in scene files are finite and integer fields fit: a file that
// breaks this is refused, naming the line, and nothing changes.
TEST_F(SceneFileTest, OutOfRangeAndNonFiniteNumbersAreRefusedNamingTheLine)
{
    make("sumNode", "n1");
    const std::string scene0 = SceneFile::write();
    struct Case {
        const char* what;
        std::string text;
        const char* line;
    };
    const std::string head = "zykscene 1\ntime 1 1 120 6\n";
    const std::string node = "node \"sumNode\" \"x\" 0\n";
    // Numbers are checked against the type that will hold them. 1e999 is too large for a double,
    // 1e300 fits a double but not the float children of point, and -4e38 lies just past the float
    // limit of about 3.4e38. The time record holds the current time, the range and then the unit,
    // so 120 followed by 1 is a range that runs backwards.
    const Case cases[] = {
        {"NaN time", "zykscene 1\ntime nan 1 120 6\nend\n", "line 2"},
        {"infinite range", "zykscene 1\ntime 1 1 inf 6\nend\n", "line 2"},
        {"overflowing time", "zykscene 1\ntime 1e999 1 120 6\nend\n", "line 2"},
        {"time unit 16", "zykscene 1\ntime 1 1 120 16\nend\n", "line 2"},
        {"time unit 0", "zykscene 1\ntime 1 1 120 0\nend\n", "line 2"},
        {"huge time unit", "zykscene 1\ntime 1 1 120 1e12\nend\n", "line 2"},
        {"range backwards", "zykscene 1\ntime 1 120 1 6\nend\n", "line 2"},
        {"NaN value", head + node + "value \"inputA\" nan 0 0 \"\"\nend\n", "line 4"},
        {"infinite value", head + node + "value \"point\" 0 -inf 0 \"\"\nend\n", "line 4"},
        {"value beyond a float", head + node + "value \"point\" 0 1e300 0 \"\"\nend\n", "line 4"},
        {"child value beyond a float", head + node + "value \"point.pointX\" -4e38 0 0 \"\"\nend\n", "line 4"},
        {"bad lock flag", head + "node \"sumNode\" \"x\" 7\nend\n", "line 3"},
        {"element index out of range", head + node + "value \"links[99999999999]\" 0 0 0 \"\"\nend\n", "line 4"},
        {"no such child", head + node + "value \"point.pointW\" 0 0 0 \"\"\nend\n", "line 4"},
        {"huge dynamic attribute count",
         head + node + "dynamic \"d\" \"d\" 0 1e40 0 0 1 0 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 \"\" 0 0\nend\n", "line 4"},
        {"infinite dynamic default",
         head + node + "dynamic \"d\" \"d\" 0 8 0 0 1 0 0 1 1 0 0 0 0 0 inf 0 0 0 0 0 0 \"\" 0 0\nend\n", "line 4"},
        {"name a command could split", head + "node \"sumNode\" \"a;delete -all\" 0\nend\n", "line 3"},
        {"lock of no plug", head + node + "lock \"nothing\"\nend\n", "line 4"},
    };
    const std::string path = tempPath("refused_numbers.zsc");
    listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const MStatus st = SceneFile::open(MString(path));
        ASSERT_FALSE(st);
        EXPECT_NE(st.errorString().str().find(c.line), std::string::npos) << st.errorString();
        EXPECT_TRUE(g_messages.empty()) << "refused before any message";
        EXPECT_EQ(SceneFile::write(), scene0);
    }
    std::remove(path.c_str());
}

// A shading set naming a face its mesh's own geometry does not have, or a
// member that is no mesh of the file, is found before the scene is touched;
// a face the mesh has opens.
TEST_F(SceneFileTest, ShadingSetFacesBeyondTheirMeshAreRefusedNamingTheLine)
{
    make("sumNode", "kept");
    const std::string scene0 = SceneFile::write();
    const std::string path = tempPath("set_faces.zsc");
    auto text = [](const char* member) {
        return std::string(
                   "zykscene 1\ntime 1 1 120 6\nnode \"transform\" \"tri\" 0\nnode \"mesh\" \"triShape\" 0\n"
                   "parent \"tri\"\nstate \"mesh\" \"zykmesh1 3 0 0 0 1 0 0 0 1 0 1 3 0 1 2 0 1 4:map1 0 -1 -1 -1 "
                   "4:map1 0 0: 0 0 0 end\"\nnode \"shadingEngine\" \"set1\" 0\nstate \"shadingMembers\" \"1 ") +
               member + "\"\nend\n";
    };
    listen();
    // The mesh has one face, number 0, so face 5 does not exist. The second member names no node
    // in the file, and the third names the transform, which is not a mesh.
    for (const char* member : {"8:triShape 0 0 1 5", "7:nowhere 0 1 0", "3:tri 0 1 0"}) {
        SCOPED_TRACE(member);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text(member);
        const MStatus st = SceneFile::open(MString(path));
        ASSERT_FALSE(st);
        EXPECT_NE(st.errorString().str().find("line 8"), std::string::npos) << st.errorString();
        EXPECT_TRUE(g_messages.empty()) << "refused before any message";
        EXPECT_EQ(SceneFile::write(), scene0);
    }

    // The same file with a face the mesh does have must open. Without this, the refusals above
    // could come from some other mistake in the text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text("8:triShape 0 0 1 0");
    ASSERT_TRUE(SceneFile::open(MString(path)));
    auto* set = dynamic_cast<zykhost::ShadingSetNode*>(scene().graph().findNode("set1")->user);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->members().size(), 1u);
    EXPECT_EQ(set->members()[0].faces, std::set<int>{0});
    std::remove(path.c_str());
}

// A value beyond its attribute's limits (a file edited by hand) comes back
// held within them, as setting the plug would hold it.
TEST_F(SceneFileTest, ValuesBeyondTheirLimitsOpenHeldWithinThem)
{
    const std::string path = tempPath("limited.zsc");
    const std::string head = "zykscene 1\ntime 1 1 120 6\nnode \"sumNode\" \"x\" 0\n";
    // Each pair is the number written and the number expected. The attribute runs from 0 to 10, so
    // -7 becomes 0 and 25 becomes 10, while 4 stays. 1e300 is finite and fits a double, so it is
    // held at 10 and not refused.
    const double cases[][2] = {{-7.0, 0.0}, {25.0, 10.0}, {1e300, 10.0}, {4.0, 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << head + "value \"limited\" " + std::to_string(c[0]) + " 0 0 \"\"\nend\n";
        ASSERT_TRUE(SceneFile::open(MString(path)));
        EXPECT_EQ(plug(node("x"), "limited").asDouble(), c[1]);
        // Setting the same number on a fresh node must give the same result, so loading and
        // setting cannot drift apart. The next open replaces the scene, which lets the name be
        // used again.
        MObject set = make("sumNode", "bySetting");
        plug(set, "limited").setValue(c[0]);
        EXPECT_EQ(plug(set, "limited").asDouble(), c[1]);
    }
    std::remove(path.c_str());
}

// A plug holding a number that is not finite would make a file that cannot
// be opened again: the save fails and leaves the file as it was.
TEST_F(SceneFileTest, SavingANonFiniteNumberFailsAndKeepsTheFile)
{
    MObject n = make("sumNode", "n");
    const std::string path = tempPath("nan_save.zsc");
    // The old content stands for an earlier good save. A save that opened its target before
    // checking the numbers would already have emptied it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "previous";
    // The plug itself accepts NaN, so it is the save that has to find it, and to name the plug in
    // the error.
    ASSERT_TRUE(plug(n, "inputA").setValue(std::nan("")));
    const MStatus st = SceneFile::save(MString(path));
    EXPECT_FALSE(st);
    EXPECT_NE(st.errorString().str().find("n.inputA"), std::string::npos) << st.errorString();
    std::stringstream kept;
    kept << std::ifstream(path).rdbuf();
    EXPECT_EQ(kept.str(), "previous");
    std::remove(path.c_str());
}

namespace {
// Time events and scene messages go into one list, because the test is about their order relative
// to each other.
std::vector<std::string> g_order;
void onOrderEvent(void* what)
{
    g_order.push_back(static_cast<const char*>(what));
}
void onOrderScene(void* what)
{
    g_order.push_back(static_cast<const char*>(what));
}
}  // namespace

// Opening a scene: the playback range and time come back without their
// events (listeners would pull a scene not yet complete), and after-open is
// the last message.
TEST_F(SceneFileTest, OpenSendsAfterOpenLastWithNoTimeEventBeforeIt)
{
    make("sumNode", "n");
    scene().setPlaybackRange(MTime(5.0, MTime::kFilm), MTime(50.0, MTime::kFilm));
    scene().setCurrentTime(MTime(12.0, MTime::kFilm));
    const std::string path = tempPath("open_order.zsc");
    ASSERT_TRUE(SceneFile::save(MString(path)));
    // The range and time are moved away from the saved ones, so the open has to change both. Were
    // they equal already, a missing event would prove nothing.
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(10.0, MTime::kFilm));
    scene().setCurrentTime(MTime(3.0, MTime::kFilm));
    MStatus st;
    // The callbacks receive these pointers as client data, so the text must live as long as the
    // callbacks may run. String literals do.
    static const char* kTime = "timeChanged";
    static const char* kRange = "playbackRangeChanged";
    static const char* kBefore = "beforeOpen";
    static const char* kAfter = "afterOpen";
    MEventMessage::addEventCallback("timeChanged", onOrderEvent, const_cast<char*>(kTime), &st);
    MEventMessage::addEventCallback("playbackRangeChanged", onOrderEvent, const_cast<char*>(kRange), &st);
    MSceneMessage::addCallback(MSceneMessage::kBeforeOpen, onOrderScene, const_cast<char*>(kBefore), &st);
    MSceneMessage::addCallback(MSceneMessage::kAfterOpen, onOrderScene, const_cast<char*>(kAfter), &st);
    g_order.clear();
    ASSERT_TRUE(SceneFile::open(MString(path)));
    // Neither time event appears, yet the checks below find the range and the time restored.
    EXPECT_EQ(g_order, (std::vector<std::string>{kBefore, kAfter}));
    EXPECT_EQ(scene().currentTime(), MTime(12.0, MTime::kFilm));
    EXPECT_EQ(scene().minTime(), MTime(5.0, MTime::kFilm));
    EXPECT_EQ(scene().maxTime(), MTime(50.0, MTime::kFilm));
    std::remove(path.c_str());
}

TEST_F(SceneFileTest, SaveNewExportAndRenderSendTheirMessages)
{
    zykhost::createDefaultNodes();
    // This test registers its own set of messages instead of using listen(), since it also needs
    // the ones sent after a step.
    g_messages.clear();
    MStatus st;
    for (int m : {2, 3, 4, 9, 10, 11, 12, 23, 24})
        MSceneMessage::addCallback(static_cast<MSceneMessage::Message>(m), onScene,
                                   reinterpret_cast<void*>(static_cast<intptr_t>(m)), &st);
    const std::string scenePath = tempPath("messages.zsc"), objPath = tempPath("messages.obj");
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box"));
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -save \"") + MString(scenePath) + "\""));
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -export \"") + MString(objPath) + "\""));
    ASSERT_TRUE(MGlobal::executeCommand(MString("file -import \"") + MString(objPath) + "\""));
    ASSERT_TRUE(MGlobal::executeCommand("render"));
    ASSERT_TRUE(MGlobal::executeCommand("file -new"));
    // In the order of the commands: save sends 11 and 12, export 9 and 10, import 3 and 4, render
    // 23 and 24. The new scene shows just 2, as its before message (1) is not listened for.
    EXPECT_EQ(g_messages, (std::vector<int>{11, 12, 9, 10, 3, 4, 23, 24, 2}));
    std::remove(scenePath.c_str());
    std::remove(objPath.c_str());
}

namespace {
// Gives every new node called "tagged" a dynamic attribute "tag" of the kind
// chosen by the test, as a node-added callback of a plug-in would.
const char* g_tagCommand = nullptr;
// The node must already have its name when the callback runs. Checking it keeps the attribute off
// the default nodes, which are added during the same open.
void onAddedTag(MObject& node, void*)
{
    if (MFnDependencyNode(node).name() == "tagged")
        MGlobal::executeCommand(g_tagCommand);
}
}  // namespace

TEST_F(SceneFileTest, ADynamicAttributeACallbackAlreadyAddedIsRestoredUnlessItsKindDiffers)
{
    struct Case {
        const char* callbackAdds;
        bool opens;
    };
    // The saved attribute is a double. When the callback has added a double, the file's attribute
    // can use it and restore 4.5; a string of the same name cannot hold the value, so the open has
    // to fail.
    for (const Case& c : {Case{"addAttr -ln tag -sn tg -at double tagged", true},
                          Case{"addAttr -ln tag -sn tg -dt \"string\" tagged", false}}) {
        SCOPED_TRACE(c.callbackAdds);
        ASSERT_TRUE(SceneFile::newScene());
        make("sumNode", "tagged");
        ASSERT_TRUE(MGlobal::executeCommand("addAttr -ln tag -sn tg -at double tagged"));
        ASSERT_TRUE(MGlobal::executeCommand("setAttr tagged.tag 4.5"));
        const std::string path = tempPath("callback_attr.zsc");
        ASSERT_TRUE(SceneFile::save(MString(path)));
        // The scene is emptied before the callback is added, so the tagged node that reaches the
        // callback is the one the file creates.
        ASSERT_TRUE(SceneFile::newScene());

        g_tagCommand = c.callbackAdds;
        MStatus st;
        const MCallbackId id = MDGMessage::addNodeAddedCallback(onAddedTag, "dependNode", nullptr, &st);
        const MStatus opened = SceneFile::open(MString(path));
        // Removed before the next case, whose own make() would otherwise set off the callback and
        // clash with the addAttr that follows it.
        MMessage::removeCallback(id);
        std::remove(path.c_str());
        EXPECT_EQ(static_cast<bool>(opened), c.opens);
        // The value is read only after an open that should succeed, because node() needs the node
        // to be there.
        if (c.opens) {
            EXPECT_EQ(plug(node("tagged"), "tag").asDouble(), 4.5);
        }
    }
}
