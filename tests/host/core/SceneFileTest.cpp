#include "host/HostTestNodes.h"

#include "host/MDGMessage.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"
#include "host/MSceneMessage.h"
#include "host/core/SceneFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using zykhost::SceneFile;

namespace {
std::vector<int> g_messages;
std::vector<std::string> g_added;
void onScene(void* which) { g_messages.push_back(static_cast<int>(reinterpret_cast<intptr_t>(which))); }
void onAdded(MObject& node, void*) { g_added.push_back(MFnDependencyNode(node).name().str()); }

// Named after this process too: builds of other worktrees may run the same
// tests at the same time in the same temporary directory.
std::string tempPath(const char* name)
{
    return std::string(::testing::TempDir()) + std::to_string(static_cast<long>(getpid())) + "_" + name;
}
} // namespace

class SceneFileTest : public HostFixture {
protected:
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
    MObject node(const char* name) { return scene().graph().findNode(name)->handle(); }
};

TEST_F(SceneFileTest, SaveNewOpenGivesTheSameScene)
{
    ASSERT_TRUE(SceneFile::newScene()); // with the host's default nodes
    const size_t defaults = scene().graph().nodeCount();
    MObject a = make("sumNode", "first_one");
    MObject b = make("sumNode", "second");
    make("plainLocator", "loc");
    plug(a, "inputA").setValue(1.0 / 3.0);
    plug(a, "label").setValue(MString("text with \"quotes\"\nand a line"));
    plug(a, "point").child(1).setValue(-9.81f);
    plug(b, "limited").setValue(3);
    ASSERT_TRUE(MGlobal::executeCommand("addAttr -ln extra -sn ex -at double -m second"));
    ASSERT_TRUE(MGlobal::executeCommand("setAttr second.extra[4] 2.5"));
    ASSERT_TRUE(MGlobal::executeCommand("setAttr second.extra[1] -1"));
    ASSERT_TRUE(MGlobal::executeCommand("connectAttr first_one.sum second.inputB"));
    ASSERT_TRUE(MGlobal::executeCommand("connectAttr first_one.targets second.links[2]"));
    const std::string before = SceneFile::write();
    const std::string path = tempPath("roundtrip_save.zsc");
    listen();
    ASSERT_TRUE(SceneFile::save(MString(path)));
    ASSERT_TRUE(SceneFile::newScene());
    EXPECT_EQ(scene().graph().nodeCount(), defaults);
    g_added.clear();
    MStatus st = SceneFile::open(MString(path));
    ASSERT_TRUE(st) << st.errorString();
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
    const std::string variants[] = {
        text.substr(0, text.size() / 2),                       // truncated
        text.substr(0, text.rfind("end")),                     // no end line
        "something else\n",                                    // not a scene file
        "zykscene 1\nnode \"noSuchType\" \"x\" 0\nend\n",      // unknown type
        "zykscene 1\nnode \"sumNode\" \"x\" 0\nvalue \"nope\" 1 0 0 \"\"\nend\n",
        "zykscene 1\nnode \"sumNode\" \"x\" 0\nvalue \"inputA\" 1 0\nend\n",
        "zykscene 1\nnode \"sumNode\" \"x\n",
    };
    listen();
    for (const std::string& v : variants) {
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
