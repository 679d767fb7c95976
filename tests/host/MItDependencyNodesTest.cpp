/*
 * Iterates over the nodes of the scene by type and checks that the results come in creation order,
 * and that the walk copes with a node deleted under way.
 */
#include "HostTestNodes.h"

#include "host/MGlobal.h"
#include "host/MItDependencyNodes.h"

class MItDependencyNodesTest : public HostFixture {};

TEST_F(MItDependencyNodesTest, PluginDependNodeFilterYieldsPluginLocatorsTooInCreationOrder)
{
    make("sumNode", "s1");
    make("plainLocator", "loc");
    make("sumNode", "s2");
    std::vector<MString> seen;
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
        seen.push_back(MFnDependencyNode(it.item()).name());
    EXPECT_EQ(seen, (std::vector<MString>{"s1", "loc", "s2"}));
    seen.clear();
    for (MItDependencyNodes it(MFn::kPluginLocatorNode); !it.isDone(); it.next())
        seen.push_back(MFnDependencyNode(it.thisNode()).name());
    EXPECT_EQ(seen, std::vector<MString>{"loc"});
    // No node of this type exists here, so the iterator is done before the first next().
    MItDependencyNodes none(MFn::kTime);
    EXPECT_TRUE(none.isDone());
}

TEST_F(MItDependencyNodesTest, NodesDeletedDuringTheWalkAreSkipped)
{
    make("sumNode", "s1");
    MObject doomed = make("sumNode", "s2");
    make("sumNode", "s3");
    std::vector<MString> seen;
    for (MItDependencyNodes it; !it.isDone(); it.next()) {
        seen.push_back(MFnDependencyNode(it.item()).name());
        // Deletes s2 while the iterator still stands on s1, so next() has to pass over it to s3.
        if (seen.size() == 1)
            MGlobal::deleteNode(doomed);
    }
    EXPECT_EQ(seen, (std::vector<MString>{"s1", "s3"}));
}
