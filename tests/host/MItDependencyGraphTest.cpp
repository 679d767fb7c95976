/*
 * Walks a small diamond of connected nodes, root to left and right and both to tail, and checks
 * the visiting order downstream and upstream. Both walks include the start node and report a node
 * reached by two routes once.
 */
#include "HostTestNodes.h"

#include "host/MDGModifier.h"
#include "host/MItDependencyGraph.h"

class MItDependencyGraphTest : public HostFixture {};

TEST_F(MItDependencyGraphTest, BreadthFirstDownstreamVisitsEachNodeOnceFromTheRoot)
{
    MObject root = make("sumNode", "root");
    MObject left = make("sumNode", "left");
    MObject right = make("sumNode", "right");
    MObject tail = make("sumNode", "tail");
    MDGModifier mod;
    mod.connect(MPlug(root, SumNode::sum), MPlug(left, SumNode::a));
    // Uses a second output of root, so the walk has to follow more than one plug per node.
    mod.connect(MPlug(root, SumNode::unhandled), MPlug(right, SumNode::a));
    mod.connect(MPlug(left, SumNode::sum), MPlug(tail, SumNode::a));
    mod.connect(MPlug(right, SumNode::sum), MPlug(tail, SumNode::b));
    ASSERT_TRUE(mod.doIt());
    std::vector<MString> seen;
    for (MItDependencyGraph it(root, MFn::kInvalid, MItDependencyGraph::kDownstream, MItDependencyGraph::kBreadthFirst,
                               MItDependencyGraph::kNodeLevel);
         !it.isDone(); it.next())
        seen.push_back(MFnDependencyNode(it.currentItem()).name());
    EXPECT_EQ(seen, (std::vector<MString>{"root", "left", "right", "tail"}));
    seen.clear();
    // With the default traversal the walk goes depth first: it follows input a through left up to
    // root before it turns to right on input b.
    for (MItDependencyGraph it(tail, MFn::kInvalid, MItDependencyGraph::kUpstream); !it.isDone(); it.next())
        seen.push_back(MFnDependencyNode(it.currentItem()).name());
    EXPECT_EQ(seen, (std::vector<MString>{"tail", "left", "root", "right"}));
}
