/*
 * Checks how the host keeps, calls and removes callbacks for scene, node-added and event messages,
 * and how named conditions are read. The callbacks append a label to one shared list, so a test
 * can compare that list with the exact calls it expects, order included. The fixture empties the
 * list once the host scene is set up, so each test starts with nothing recorded.
 */
#include "host/HostTestNodes.h"

#include "host/MConditionMessage.h"
#include "host/MDGMessage.h"
#include "host/MEventMessage.h"
#include "host/MSceneMessage.h"

namespace {
std::vector<std::string> g_calls;
void first(void*)
{
    g_calls.push_back("first");
}
void second(void*)
{
    g_calls.push_back("second");
}
// Filled in after the remover is installed, which is early enough because the remover reads it
// when it fires.
MCallbackId g_secondId = 0;
void removesSecond(void*)
{
    g_calls.push_back("remover");
    MMessage::removeCallback(g_secondId);
}
void addedAny(MObject& node, void*)
{
    g_calls.push_back("any " + MFnDependencyNode(node).typeName().str());
}
void addedLocator(MObject& node, void*)
{
    g_calls.push_back("locator " + MFnDependencyNode(node).name().str());
}
}  // namespace

class MessageRegistryTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        g_calls.clear();
    }
};

TEST_F(MessageRegistryTest, CallbacksFireInInstallationOrderAndStopOnceRemoved)
{
    MSceneMessage::addCallback(MSceneMessage::kBeforeSave, first);
    MSceneMessage::addCallback(MSceneMessage::kBeforeSave, removesSecond);
    // Installed after the remover, so it is still waiting its turn when its id is removed in the
    // middle of the firing.
    g_secondId = MSceneMessage::addCallback(MSceneMessage::kBeforeSave, second);
    MSceneMessage::addCallback(MSceneMessage::kAfterOpen, second);
    scene().messages().fireSceneMessage(MSceneMessage::kBeforeSave);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "remover"}));
    EXPECT_FALSE(MMessage::removeCallback(g_secondId)) << "already removed";
}

TEST_F(MessageRegistryTest, NodeAddedFiltersByTypeNameOrEveryNode)
{
    MDGMessage::addNodeAddedCallback(addedAny);
    // The filter is compared with the node's type, not its name, so "loc" reaches both callbacks
    // and the sumNode just the unfiltered one.
    MDGMessage::addNodeAddedCallback(addedLocator, "plainLocator");
    make("plainLocator", "loc");
    make("sumNode");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"any plainLocator", "locator loc", "any sumNode"}));
}

TEST_F(MessageRegistryTest, CallbackIdsAreDistinctAndCounted)
{
    // Counting from here keeps the test independent of callbacks that already exist.
    const size_t before = scene().messages().count();
    const MCallbackId a = MEventMessage::addEventCallback("timeChanged", first);
    const MCallbackId b = MEventMessage::addEventCallback("playbackRangeChanged", first);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(scene().messages().count(), before + 2);
    EXPECT_TRUE(MMessage::removeCallback(a));
    EXPECT_TRUE(MMessage::removeCallback(b));
    EXPECT_EQ(scene().messages().count(), before);
}

TEST_F(MessageRegistryTest, ConditionStatesReadAsTheHostSetsThem)
{
    MStatus st;
    EXPECT_FALSE(MConditionMessage::getConditionState("playingBack", &st));
    EXPECT_TRUE(st);
    scene().messages().setConditionState("busy", true);
    EXPECT_TRUE(MConditionMessage::getConditionState("busy"));
    // An unknown condition reads false just as an idle one does, so the status is what tells them
    // apart.
    EXPECT_FALSE(MConditionMessage::getConditionState("noSuchCondition", &st));
    EXPECT_FALSE(st);
}

TEST_F(MessageRegistryTest, PlaybackRangeChangeSendsItsEvent)
{
    MEventMessage::addEventCallback("playbackRangeChanged", first);
    scene().setPlaybackRange(MTime(1.0, MTime::kFilm), MTime(48.0, MTime::kFilm));
    EXPECT_EQ(g_calls, std::vector<std::string>{"first"});
    EXPECT_EQ(scene().maxTime(), MTime(48.0, MTime::kFilm));
}
