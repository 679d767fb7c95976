// The shatter history node's running index.
#include "support/PluginTestHost.h"

#include "host/MFnAttribute.h"
#include "src/shatter/voronoiNode.h"

using namespace plugintest;

namespace {

voronoiNode* makeHistory()
{
    MString name;
    EXPECT_TRUE(MGlobal::executeCommand("createNode voronoiNode", name));
    return userNodeOf<voronoiNode>(nodeNamed(name.asChar()));
}

class voronoiNodeTest : public PluginTestHost {};

} // namespace

TEST_F(voronoiNodeTest, IndicesFollowTheCounter)
{
    voronoiNode* a = makeHistory();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getIndex(), -1);
    voronoiNode::setIndexCounter(41);
    a->assignNextIndex();
    EXPECT_EQ(a->getIndex(), 42);
    voronoiNode* b = makeHistory();
    b->assignNextIndex();
    EXPECT_EQ(b->getIndex(), 43);
    EXPECT_EQ(a->getIndex(), 42);
}

TEST_F(voronoiNodeTest, IndexIsAHiddenStoredSetting)
{
    const auto type = scene().types().find(MString("voronoiNode"));
    ASSERT_NE(type, nullptr);
    const zykhost::AttributeDef* index = type->findAttribute("index");
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->matchesName("idx"));
    MFnAttribute fn(voronoiNode::index);
    EXPECT_TRUE(fn.isHidden());
    EXPECT_TRUE(fn.isStorable());
    EXPECT_FALSE(fn.isKeyable());
    EXPECT_FALSE(fn.isConnectable());
}
