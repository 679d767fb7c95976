/*
 * Exercises the host's dependency graph through the plug and modifier classes that plug-ins use.
 * Most tests build one or more SumNode objects, set inputs, read an output and then compare the
 * node's counter, which tells a fresh computation from a stored value. Others cover connections
 * and their rules, locks, array indices, names, and reads at another time. The last ones close
 * connections into rings and string them into a very long chain, where following sources must
 * still come to an end.
 */
#include "host/HostTestNodes.h"

#include "host/MDGModifier.h"
#include "host/MFnMessageAttribute.h"
#include "host/MFnNumericAttribute.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"

using zykhost::HostScene;

namespace {

// Only the node of the given plug is used, so callers can pass whichever plug they have at hand.
// Reading the counter must not itself compute the sum, or the checks on it would disturb what they
// measure.
int counterOf(const MPlug& anyPlugOfNode)
{
    MPlug c(anyPlugOfNode.node(), SumNode::counter);
    int n = -1;
    c.getValue(n);
    return n;
}

// The modifier first queues the connection and then carries it out. A refusal at either step comes
// back as the status, so callers need not know which step found the fault.
MStatus connect(const MPlug& src, const MPlug& dst)
{
    MDGModifier mod;
    MStatus st = mod.connect(src, dst);
    return st ? mod.doIt() : st;
}

}  // namespace

class DependencyGraphTest : public HostFixture {};

TEST_F(DependencyGraphTest, ComputedOutputIsEvaluatedLazilyOnRead)
{
    MObject n = make();
    MPlug sum(n, SumNode::sum);
    ASSERT_TRUE(plug(n, "inputA").setValue(2.0));
    ASSERT_TRUE(plug(n, "inputB").setValue(3.0));
    // Both inputs are set by now, so a host that computed on each set would already show a count
    // here.
    EXPECT_EQ(counterOf(sum), 0) << "nothing computed before a read";
    EXPECT_DOUBLE_EQ(sum.asDouble(), 5.0);
    EXPECT_DOUBLE_EQ(sum.asDouble(), 5.0);
    EXPECT_EQ(counterOf(sum), 1) << "a clean output is not computed again";
}

TEST_F(DependencyGraphTest, SettingAnInputToTheSameValueStillDirtiesTheOutput)
{
    MObject n = make();
    MPlug sum(n, SumNode::sum);
    plug(n, "a").setValue(1.0);
    sum.asDouble();
    ASSERT_EQ(counterOf(sum), 1);
    // The value is equal to the stored one, yet it must mark the output dirty again. A shortcut
    // for equal values would leave the counter at 1.
    plug(n, "a").setValue(1.0);
    EXPECT_DOUBLE_EQ(sum.asDouble(), 1.0);
    EXPECT_EQ(counterOf(sum), 2);
}

TEST_F(DependencyGraphTest, DataBlockWritesDoNotDirtyDependents)
{
    MObject n = make();
    MPlug sum(n, SumNode::sum);
    EXPECT_DOUBLE_EQ(sum.asDouble(), 0.0);
    ASSERT_EQ(counterOf(sum), 1);
    // Write an input through the node's data block, as a compute may.
    MDataBlock block(n.as<zykhost::NodeRecord>(), nullptr);
    // This write bypasses the plug, and so also the marking of dependents. The input then reads 5
    // while sum keeps its old 0, because nothing told it to compute again.
    block.outputValue(SumNode::a).set(5.0);
    EXPECT_DOUBLE_EQ(MPlug(n, SumNode::a).asDouble(), 5.0);
    EXPECT_DOUBLE_EQ(sum.asDouble(), 0.0) << "the output stays clean";
    EXPECT_EQ(counterOf(sum), 1);
}

TEST_F(DependencyGraphTest, UnknownParameterReadsTheStoredValue)
{
    // "unhandled" is an output of "inputB" that compute does not handle.
    MObject n = make();
    MPlug unhandled(n, SumNode::unhandled);
    // Nothing has set this plug, so the read must fall back on the value the node was created
    // with, and not fail because compute declined.
    EXPECT_DOUBLE_EQ(unhandled.asDouble(), 4.0);
    ASSERT_TRUE(unhandled.setValue(9.0));
    EXPECT_DOUBLE_EQ(unhandled.asDouble(), 9.0);
}

TEST_F(DependencyGraphTest, AValueSetOnAComputedOutputStandsUntilAnInputChanges)
{
    MObject n = make();
    MPlug sum(n, SumNode::sum);
    plug(n, "a").setValue(1.0);
    // Setting a = 1 left sum dirty, and storing 42 makes it clean, so the next read returns 42
    // without computing. Only the later change of a marks it dirty, and then 2 + 0 replaces the
    // stored value.
    ASSERT_TRUE(sum.setValue(42.0));
    EXPECT_DOUBLE_EQ(sum.asDouble(), 42.0);
    EXPECT_EQ(counterOf(sum), 0) << "a set output is not computed over";
    plug(n, "a").setValue(2.0);
    EXPECT_DOUBLE_EQ(sum.asDouble(), 2.0);
    EXPECT_EQ(counterOf(sum), 1);
}

TEST_F(DependencyGraphTest, ConnectionPullsTheSourceAndPropagatesDirt)
{
    MObject up = make();
    MObject down = make();
    ASSERT_TRUE(connect(MPlug(up, SumNode::sum), MPlug(down, SumNode::a)));
    plug(up, "a").setValue(4.0);
    plug(down, "b").setValue(1.0);
    EXPECT_DOUBLE_EQ(MPlug(down, SumNode::sum).asDouble(), 5.0);
    // The change is made two steps away from the plug that is read: the upper sum becomes 4 + 10 =
    // 14, and the lower one 14 + 1 = 15.
    plug(up, "b").setValue(10.0);
    EXPECT_DOUBLE_EQ(MPlug(down, SumNode::sum).asDouble(), 15.0) << "dirt travels through the connection";
}

TEST_F(DependencyGraphTest, DisconnectDirtiesTheDestinationAndKeepsItsLastValue)
{
    MObject up = make();
    MObject down = make();
    plug(up, "a").setValue(7.0);
    ASSERT_TRUE(connect(MPlug(up, SumNode::sum), MPlug(down, SumNode::a)));
    EXPECT_DOUBLE_EQ(MPlug(down, SumNode::sum).asDouble(), 7.0);
    MDGModifier mod;
    mod.disconnect(MPlug(up, SumNode::sum), MPlug(down, SumNode::a));
    ASSERT_TRUE(mod.doIt());
    // The disconnection alone computes nothing, so the counter still stands at 1. The read that
    // follows raises it to 2, and it finds the 7 that the input received while connected.
    EXPECT_EQ(counterOf(MPlug(down, SumNode::sum)), 1);
    EXPECT_DOUBLE_EQ(MPlug(down, SumNode::sum).asDouble(), 7.0);
    EXPECT_EQ(counterOf(MPlug(down, SumNode::sum)), 2) << "disconnecting dirtied the output";
}

TEST_F(DependencyGraphTest, ConnectionsAreListedInConnectionOrder)
{
    MObject hub = make("sumNode", "hub");
    std::vector<MObject> ends;
    // The names are deliberately out of alphabetical order, so a list sorted by name would fail
    // the comparison.
    for (const char* name : {"n3", "n1", "n2"})
        ends.push_back(make("sumNode", name));
    for (const MObject& e : ends)
        ASSERT_TRUE(connect(MPlug(hub, SumNode::targets), MPlug(e, SumNode::targets)));
    MPlugArray out;
    // The two flags choose the direction: false, true lists the plugs this one feeds, and true,
    // false, as used further down, lists the plug that feeds it.
    ASSERT_TRUE(MPlug(hub, SumNode::targets).connectedTo(out, false, true));
    ASSERT_EQ(out.length(), 3u);
    const char* expected[] = {"n3", "n1", "n2"};
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(MFnDependencyNode(out[i].node()).name(), expected[i]);
    MPlugArray in;
    ASSERT_TRUE(MPlug(ends[1], SumNode::targets).connectedTo(in, true, false));
    ASSERT_EQ(in.length(), 1u);
    EXPECT_EQ(in[0].node(), hub);
}

TEST_F(DependencyGraphTest, ConnectionRulesGiveClearFailures)
{
    MObject x = make();
    MObject y = make();
    // Each row breaks a different rule, and its text names the rule in the failure message.
    struct Case {
        const char* what;
        MPlug src, dst;
    } cases[] = {
        {"message to number", MPlug(x, SumNode::targets), MPlug(y, SumNode::a)},
        {"not connectable", MPlug(x, SumNode::trigger), MPlug(y, SumNode::trigger)},
        {"whole array plug", MPlug(x, SumNode::targets), MPlug(y, SumNode::links)},
        {"plug to itself", MPlug(x, SumNode::a), MPlug(x, SumNode::a)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(connect(c.src, c.dst)) << c.what;
    // This valid connection must succeed first, since the next line checks that a second source is
    // refused and does not replace it.
    ASSERT_TRUE(connect(MPlug(x, SumNode::sum), MPlug(y, SumNode::a)));
    EXPECT_FALSE(connect(MPlug(x, SumNode::b), MPlug(y, SumNode::a))) << "a destination takes one source";
}

TEST_F(DependencyGraphTest, ArraysUseLogicalIndices)
{
    MObject hub = make();
    MPlug links(hub, SumNode::links);
    ASSERT_TRUE(links.isArray());
    std::vector<MObject> ends;
    // The indices are connected out of order and with gaps. The array holds just the three
    // elements used, not 41, and physical positions 0, 1 and 2 run through them by rising logical
    // index: 2, 7, 40.
    for (unsigned logical : {7u, 2u, 40u}) {
        ends.push_back(make());
        ASSERT_TRUE(connect(MPlug(ends.back(), SumNode::targets), links.elementByLogicalIndex(logical)));
    }
    EXPECT_EQ(links.numElements(), 3u);
    const unsigned ascending[] = {2, 7, 40};
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(links.elementByPhysicalIndex(i).logicalIndex(), ascending[i]);
    MPlugArray sources;
    links.elementByLogicalIndex(40).connectedTo(sources, true, false);
    ASSERT_EQ(sources.length(), 1u);
    // Index 40 was connected third, so its source is ends[2], although 40 is also the last in
    // physical order.
    EXPECT_EQ(sources[0].node(), ends[2]);
    MPlugArray all;
    links.connectedTo(all, true, false);
    EXPECT_EQ(all.length(), 3u) << "the array plug lists its elements' connections";
    EXPECT_EQ(links.elementByLogicalIndex(7).name(), MFnDependencyNode(hub).name() + ".links[7]");
    MStatus st;
    // Three elements make 0 to 2 the valid physical positions, so 3 must report failure through
    // the status.
    links.elementByPhysicalIndex(3, &st);
    EXPECT_FALSE(st);
}

TEST_F(DependencyGraphTest, PlugLockRefusesValuesAndIncomingConnections)
{
    MObject x = make();
    MObject y = make();
    MPlug a(y, SumNode::a);
    a.setValue(1.0);
    // The value is set before the lock, so the read after the refused setValue can show that the
    // old 1.0 survived.
    ASSERT_TRUE(a.setLocked(true));
    EXPECT_TRUE(a.isLocked());
    EXPECT_FALSE(a.setValue(2.0));
    EXPECT_DOUBLE_EQ(a.asDouble(), 1.0);
    EXPECT_FALSE(connect(MPlug(x, SumNode::sum), a));
    a.setLocked(false);
    EXPECT_TRUE(a.setValue(2.0));
}

TEST_F(DependencyGraphTest, NodeLockRefusesDeleteAndRenameButAllowsConnections)
{
    MObject x = make("sumNode", "keep");
    MObject y = make();
    MFnDependencyNode fn(x);
    // A node lock guards the node's name and existence, not its plugs: the calls below fail for
    // rename and delete but succeed for connecting and disconnecting.
    ASSERT_TRUE(fn.setLocked(true));
    MStatus st;
    fn.setName("other", false, &st);
    EXPECT_FALSE(st);
    EXPECT_EQ(fn.name(), "keep");
    EXPECT_FALSE(MGlobal::deleteNode(x));
    // A refused delete must leave the handle valid, because the plugs made from it below depend on
    // it.
    EXPECT_FALSE(x.isNull());
    EXPECT_TRUE(connect(MPlug(y, SumNode::sum), MPlug(x, SumNode::a)));
    MDGModifier mod;
    mod.disconnect(MPlug(y, SumNode::sum), MPlug(x, SumNode::a));
    EXPECT_TRUE(mod.doIt());
}

TEST_F(DependencyGraphTest, ValuesFollowTheAttributeType)
{
    MObject n = make();
    MPlug limited(n, SumNode::limited);
    // The limits act on setting, not on reading: 25 is stored as 10, and -3.7 as 0.
    limited.setValue(25);
    EXPECT_EQ(limited.asShort(), 10) << "clamped to the maximum";
    limited.setValue(-3.7);
    EXPECT_EQ(limited.asShort(), 0) << "clamped to the minimum";
    MPlug point(n, SumNode::point);
    ASSERT_EQ(point.numChildren(), 3u);
    EXPECT_FLOAT_EQ(point.child(1).asFloat(), -9.81f);
    point.child(0).setValue(0.1);
    // 0.1 has no exact form in either precision, so the stored float widened to double differs
    // from 0.1 itself. Exact equality with double(0.1f) shows that the value really passed through
    // a float.
    EXPECT_EQ(point.child(0).asDouble(), double(0.1f)) << "single precision storage";
    EXPECT_DOUBLE_EQ(MPlug(n, SumNode::pointSum).asDouble(), double(0.1f) + double(-9.81f));
    MPlug label(n, SumNode::label);
    label.setValue(MString("body one"));
    EXPECT_EQ(label.asString(), "body one");
    MPlug mode(n, SumNode::mode);
    mode.setValue(1);
    EXPECT_EQ(mode.asInt(), 1);
    MPlug t(n, SumNode::atTime);
    // atTime is not a compound, so asking for a child gives a null plug.
    EXPECT_EQ(t.child(0).isNull(), true);
}

TEST_F(DependencyGraphTest, MessageTriggerAcceptsABooleanAndComputesOnPull)
{
    MObject n = make();
    MPlug trig(n, SumNode::trigger);
    // Starts as false so that the true expected below can come only from the read.
    bool value = false;
    ASSERT_TRUE(trig.getValue(value));
    EXPECT_TRUE(value);
    MPlug targets(n, SumNode::targets);
    EXPECT_TRUE(targets.setValue(true));
    EXPECT_TRUE(targets.asBool());
}

TEST_F(DependencyGraphTest, ReadingThePlugBeingComputedDoesNotRecurse)
{
    MObject n = make();
    MPlug self(n, SumNode::self);
    // An endless recursion would bring the test program down instead of failing a check, so it
    // matters that these reads return at all. The second read shows that the plug is still
    // computed anew after an input changes.
    EXPECT_DOUBLE_EQ(self.asDouble(), 1.0);
    plug(n, "a").setValue(1.0);
    EXPECT_DOUBLE_EQ(self.asDouble(), 2.0);
}

TEST_F(DependencyGraphTest, ContextReadEvaluatesAtAnotherTimeWithoutTouchingTheNormalStore)
{
    MObject n = make();
    plug(n, "a").setValue(3.0);
    scene().setCurrentTime(MTime(2.0, MTime::kFilm));
    MPlug at(n, SumNode::atTime);
    // The output is the input times the current frame: 3 * 2 = 6 here, and 3 * 10 = 30 for the
    // context below.
    EXPECT_DOUBLE_EQ(at.asMTime().as(MTime::kFilm), 6.0);
    const MDGContext ctx(MTime(10.0, MTime::kFilm));
    EXPECT_DOUBLE_EQ(at.asMTime(ctx).as(MTime::kFilm), 30.0);
    EXPECT_DOUBLE_EQ(at.asMTime().as(MTime::kFilm), 6.0) << "the normal value is untouched and still clean";
    // Neither kind of read may compute outputs that were not asked for, so the count for sum stays
    // at 0.
    EXPECT_EQ(counterOf(MPlug(n, SumNode::sum)), 0);
}

TEST_F(DependencyGraphTest, ContextReadPullsThroughConnections)
{
    MObject up = make();
    MObject down = make();
    plug(up, "a").setValue(1.0);
    ASSERT_TRUE(connect(MPlug(up, SumNode::atTime), MPlug(down, SumNode::atTime)));
    const MDGContext ctx(MTime(5.0, MTime::kFilm));
    // The upper node gives 1 * 5 = 5 at the context's time. The lower node's own input is 0, so
    // computing there instead of following the connection would give 0.
    EXPECT_DOUBLE_EQ(MPlug(down, SumNode::atTime).asMTime(ctx).as(MTime::kFilm), 5.0);
}

TEST_F(DependencyGraphTest, DefaultNamesAreTypeNameAndAFreeNumber)
{
    MObject first = make();
    EXPECT_EQ(MFnDependencyNode(first).name(), "sumNode1");
    EXPECT_EQ(MFnDependencyNode(make()).name(), "sumNode2");
    MFnDependencyNode named(make("sumNode", "body"));
    EXPECT_EQ(named.name(), "body");
    EXPECT_EQ(MFnDependencyNode(make("sumNode", "body")).name(), "body1");
    // The number at the end of a taken name is replaced, not extended: with sumNode1 and sumNode2
    // in use the result is sumNode3, not sumNode11.
    EXPECT_EQ(named.setName("sumNode1"), "sumNode3") << "a name in use is made unique";
    // The smallest free number: once sumNode1 is gone its number is free again.
    ASSERT_TRUE(MGlobal::deleteNode(first));
    EXPECT_EQ(MFnDependencyNode(make()).name(), "sumNode1");
    // Numbers 1 to 3 are taken again at this point, number 3 by the renamed node, so the next free
    // one is 4.
    EXPECT_EQ(MFnDependencyNode(make()).name(), "sumNode4");
    // "body1" is in use, so the search for a number starts again from "body" and gives body2, even
    // though plain "body" is free since the rename.
    EXPECT_EQ(MFnDependencyNode(make("sumNode", "body1")).name(), "body2");
    EXPECT_EQ(MFnDependencyNode(make("sumNode", "ns:part_2")).name(), "ns:part_2") << "namespaces are allowed";
}

TEST_F(DependencyGraphTest, DynamicAttributeBelongsToOneNode)
{
    MObject x = make();
    MObject y = make();
    MFnMessageAttribute m;
    MObject marker = m.create("zykfield", "zykf");
    MFnDependencyNode fx(x);
    // The attribute is added to x alone, so looking it up on y, a node of the same type, must
    // fail. On x it is found by either of its names and can be connected like a built-in one.
    ASSERT_TRUE(fx.addAttribute(marker, MFnDependencyNode::kLocalDynamicAttr));
    EXPECT_FALSE(fx.addAttribute(marker)) << "added twice";
    EXPECT_FALSE(fx.findPlug("zykf").isNull());
    MStatus st;
    MFnDependencyNode(y).findPlug("zykfield", false, &st);
    EXPECT_FALSE(st);
    EXPECT_TRUE(connect(fx.findPlug("zykfield"), MPlug(y, SumNode::links).elementByLogicalIndex(0)));
}

// A plug on a cycle of connections answers its stored value, with a cycle
// warning, instead of following the cycle for ever.
TEST_F(DependencyGraphTest, ReadingAPlugOnACycleGivesItsStoredValueWithAWarning)
{
    struct Case {
        const char* what;
        int nodes;          // ring of this many nodes: inputA of each feeds the next one's
        bool throughPoint;  // the ring runs through the children of "point" instead
    };
    for (const Case& c : {Case{"two nodes both ways", 2, false}, Case{"a ring of five", 5, false},
                          Case{"two points' children both ways", 2, true}, Case{"a ring of forty", 40, false}}) {
        SCOPED_TRACE(c.what);
        // All cases share one scene. Without clearing the log, the warnings of earlier cases would
        // add to the count of two expected at the end.
        scene().graph().clear();
        scene().clearLog();
        std::vector<MObject> ring;
        for (int k = 0; k < c.nodes; ++k)
            ring.push_back(make());
        auto plugOf = [&](int k) {
            return c.throughPoint ? MPlug(ring[k], SumNode::point).child(0) : MPlug(ring[k], SumNode::a);
        };
        // The values go in before the plugs are connected, and each is different, so the result
        // shows whose stored value was returned.
        for (int k = 0; k < c.nodes; ++k)
            ASSERT_TRUE(plugOf(k).setValue(10.0 + k));
        // The remainder closes the ring: in a ring of five, plug 4 feeds plug 0.
        for (int k = 0; k < c.nodes; ++k)
            ASSERT_TRUE(connect(plugOf(k), plugOf((k + 1) % c.nodes)));
        EXPECT_DOUBLE_EQ(plugOf(0).asDouble(), 10.0);
        // A plug fed by the ring, not on it, meets the cycle too.
        MObject tail = make();
        ASSERT_TRUE(MPlug(tail, SumNode::a).setValue(-3.0));
        ASSERT_TRUE(connect(plugOf(c.nodes - 1), MPlug(tail, SumNode::a)));
        EXPECT_DOUBLE_EQ(MPlug(tail, SumNode::a).asDouble(), -3.0);
        const auto warnings = scene().logTexts(zykhost::LogEntry::Kind::Warning);
        // Each of the two reads, one on the ring and one on the tail, gives a single warning,
        // however many nodes the ring has.
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_NE(warnings[0].str().find("Cycle on"), std::string::npos) << warnings[0];
    }
}

namespace {
// Two plain numbers, nothing computed: the smallest link of a chain.
class RelayNode : public MPxNode {
public:
    static void* creator() { return new RelayNode; }
    // No attribute is declared to affect another, so a value gets from "in" to "out" only where
    // the test connects the two.
    static MStatus initialize()
    {
        MFnNumericAttribute n;
        in = n.create("in", "i", MFnNumericData::kDouble, 0.0);
        out = n.create("out", "o", MFnNumericData::kDouble, 0.0);
        MStatus st = addAttribute(in);
        return st ? addAttribute(out) : st;
    }
    static MObject in, out;
};
// These are shared by all relays and filled by initialize, so the type must be registered before a
// plug is made from them.
MObject RelayNode::in, RelayNode::out;
}  // namespace

// A chain of connections is followed without recursion, however long: each
// relay passes its "in" to its own "out", which feeds the next relay's "in".
TEST_F(DependencyGraphTest, AFiftyThousandLinkChainReads)
{
    ASSERT_TRUE(
        MFnPlugin(m_plugin).registerNode("relayNode", MTypeId(0x7E0F1), RelayNode::creator, RelayNode::initialize));
    constexpr int kLinks = 50000;
    auto& graph = scene().graph();
    auto type = scene().types().find("relayNode");
    std::vector<std::shared_ptr<zykhost::NodeRecord>> relays;
    relays.reserve(kLinks / 2 + 1);
    // With 50000 links this makes 25001 relays. There are 25000 links between neighbours and 25000
    // inside the relays.
    for (int k = 0; k <= kLinks / 2; ++k)
        relays.push_back(graph.createNode(type, MString(), nullptr, nullptr));
    // The keys taken from the first relay serve for all of them, since a key picks the attribute
    // and the node is passed separately.
    const zykhost::PlugKey in{MPlug(relays[0]->handle(), RelayNode::in).key()};
    const zykhost::PlugKey out{MPlug(relays[0]->handle(), RelayNode::out).key()};
    int links = 0;
    for (size_t k = 0; k < relays.size(); ++k) {
        if (k > 0 && graph.connect(relays[k - 1], out, relays[k], in))
            ++links;
        // The last relay gets no inner link, so the chain ends at its "in", the plug that is read
        // below.
        if (k + 1 < relays.size() && graph.connect(relays[k], in, relays[k], out))
            ++links;
    }
    ASSERT_EQ(links, kLinks);
    ASSERT_TRUE(MPlug(relays.front()->handle(), RelayNode::in).setValue(7.5));
    MPlug last(relays.back()->handle(), RelayNode::in);
    EXPECT_DOUBLE_EQ(last.asDouble(), 7.5);
    // The second value checks that dirt, too, travels the whole length; otherwise the read would
    // still give 7.5.
    ASSERT_TRUE(MPlug(relays.front()->handle(), RelayNode::in).setValue(-1.0));
    EXPECT_DOUBLE_EQ(last.asDouble(), -1.0);
    // A long chain must not be mistaken for a cycle, which would have logged a warning.
    EXPECT_TRUE(scene().logTexts(zykhost::LogEntry::Kind::Warning).empty());
}
