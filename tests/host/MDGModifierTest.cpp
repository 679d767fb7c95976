/*
 * Runs create, rename, connect, delete and undo through MDGModifier on a live scene graph and
 * checks names, connections, node count and destruction afterwards. Host callbacks are plain
 * functions, so they reach the running fixture's event list through a file-level pointer. The
 * fixture sets that pointer before it registers the callbacks and clears it only after the host
 * has been torn down. SumNode's destroyed counter shows whether a deleted node is still held for
 * undo.
 */
#include "HostTestNodes.h"

#include "host/MDGMessage.h"
#include "host/MDGModifier.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"

namespace {
// Must point at a live vector whenever a callback can fire, as the callbacks use it without a null
// check.
std::vector<MString>* g_events = nullptr;
void onAdded(MObject& node, void*)
{
    g_events->push_back("added " + MFnDependencyNode(node).name());
}
void onRemoved(MObject& node, void*)
{
    g_events->push_back("removed " + MFnDependencyNode(node).name());
}

// Names come back in the order connectedTo lists the sources. The flags true, false ask for what
// feeds p, not for what p feeds.
std::vector<MString> sourcesOf(const MPlug& p)
{
    MPlugArray arr;
    p.connectedTo(arr, true, false);
    std::vector<MString> names;
    for (unsigned i = 0; i < arr.length(); ++i)
        names.push_back(MFnDependencyNode(arr[i].node()).name());
    return names;
}
}  // namespace

class MDGModifierTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        g_events = &m_events;
        MDGMessage::addNodeAddedCallback(onAdded);
        MDGMessage::addNodeRemovedCallback(onRemoved);
    }
    void TearDown() override
    {
        // The pointer stays set during the host teardown, so a node removed there can still be
        // logged by onRemoved.
        HostFixture::TearDown();
        g_events = nullptr;
    }
    std::vector<MString> m_events;
};

TEST_F(MDGModifierTest, CreateNodeReturnsALiveNodeBeforeDoIt)
{
    MDGModifier mod;
    MStatus st;
    MObject n = mod.createNode(SumNode::id, &st);
    ASSERT_TRUE(st);
    EXPECT_FALSE(n.isNull());
    EXPECT_NE(MFnDependencyNode(n).userNode(), nullptr);
    // The event is already logged before doIt, so createNode puts the node into the graph at once.
    EXPECT_EQ(m_events, std::vector<MString>{"added sumNode1"});
    EXPECT_TRUE(MPlug(n, SumNode::a).setValue(1.0));
    ASSERT_TRUE(mod.doIt());
    // doIt must not add the node a second time.
    EXPECT_EQ(scene().graph().nodeCount(), 1u);
}

TEST_F(MDGModifierTest, UnknownTypeGivesNullObjectAndFailure)
{
    MDGModifier mod;
    MStatus st;
    EXPECT_TRUE(mod.createNode(MTypeId(0x1234), &st).isNull());
    EXPECT_FALSE(st);
    EXPECT_TRUE(mod.createNode("noSuchType", &st).isNull());
    EXPECT_FALSE(st);
}

TEST_F(MDGModifierTest, UndoRestoresCreatedRenamedConnectedAndDeletedState)
{
    MObject hub = make("sumNode", "hub");
    MObject first = make("sumNode", "first");
    MObject victim = make("sumNode", "victim");
    MObject last = make("sumNode", "last");
    MDGModifier setup;
    setup.connect(MPlug(first, SumNode::targets), MPlug(hub, SumNode::links).elementByLogicalIndex(0));
    setup.connect(MPlug(victim, SumNode::targets), MPlug(hub, SumNode::links).elementByLogicalIndex(1));
    setup.connect(MPlug(last, SumNode::targets), MPlug(hub, SumNode::links).elementByLogicalIndex(2));
    ASSERT_TRUE(setup.doIt());
    // Drops the four "added" events from the setup, so the later comparison sees only what mod
    // caused.
    m_events.clear();

    MDGModifier mod;
    MObject made = mod.createNode(SumNode::id);
    mod.renameNode(made, "fresh");
    mod.renameNode(first, "renamed");
    mod.connect(MPlug(made, SumNode::targets), MPlug(hub, SumNode::links).elementByLogicalIndex(3));
    mod.deleteNode(victim);
    ASSERT_TRUE(mod.doIt());
    // Element 1 belonged to victim and is gone; elements 0, 2 and 3 remain, in index order.
    EXPECT_EQ(sourcesOf(MPlug(hub, SumNode::links)), (std::vector<MString>{"renamed", "last", "fresh"}));
    EXPECT_EQ(m_events, (std::vector<MString>{"added sumNode1", "removed victim"}));
    EXPECT_EQ(SumNode::destroyed, 0) << "a deleted node lives on for the modifier's undo";

    ASSERT_TRUE(mod.undoIt());
    EXPECT_EQ(MFnDependencyNode(first).name(), "first");
    EXPECT_EQ(MFnDependencyNode(victim).name(), "victim");
    EXPECT_EQ(sourcesOf(MPlug(hub, SumNode::links)), (std::vector<MString>{"first", "victim", "last"}))
        << "connections come back at their former place";
    EXPECT_EQ(scene().graph().findNode("fresh"), nullptr);
    // hub, first, victim and last; the node made by the modifier is out again.
    EXPECT_EQ(scene().graph().nodeCount(), 4u);

    ASSERT_TRUE(mod.doIt()) << "doIt after undoIt redoes";
    EXPECT_EQ(sourcesOf(MPlug(hub, SumNode::links)), (std::vector<MString>{"renamed", "last", "fresh"}));
}

TEST_F(MDGModifierTest, DeletedNodeIsDestroyedWithTheModifier)
{
    MObject n = make();
    {
        MDGModifier mod;
        mod.deleteNode(n);
        ASSERT_TRUE(mod.doIt());
        EXPECT_EQ(SumNode::destroyed, 0);
        // The modifier keeps the deleted node for undo, so the handle stays valid until the inner
        // scope ends.
        EXPECT_FALSE(n.isNull());
    }
    EXPECT_EQ(SumNode::destroyed, 1);
    EXPECT_TRUE(n.isNull());
}

TEST_F(MDGModifierTest, DoItStopsAtTheFirstFailingEdit)
{
    MObject locked = make("sumNode", "locked");
    MFnDependencyNode(locked).setLocked(true);
    MObject other = make();
    MDGModifier mod;
    mod.renameNode(other, "renamedOther");
    mod.deleteNode(locked);
    mod.renameNode(other, "never");
    EXPECT_FALSE(mod.doIt());
    // The first rename stays in force after the failure, and the third edit does not run.
    EXPECT_EQ(MFnDependencyNode(other).name(), "renamedOther");
    EXPECT_FALSE(locked.isNull());
}
