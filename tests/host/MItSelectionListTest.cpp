/*
 * Runs a selection iterator with different type filters over a fixed set of nodes and compares the
 * names it yields. The fixture builds the nodes, walk() turns an iteration into a list of names,
 * and the tests cover looking below selected transforms, carrying components along and restarting.
 */
#include "host/HostTestNodes.h"

#include "host/MFnDagNode.h"
#include "host/MItSelectionList.h"
#include "host/MSelectionList.h"

#include <string>
#include <vector>

class MItSelectionListTest : public HostFixture {
protected:
    // "ball": a mesh, an intermediate mesh and a plug-in locator below one
    // transform; "empty": a transform without shapes; "loose": a mesh shape
    // selected directly; "net": a plain dependency node.
    void SetUp() override
    {
        HostFixture::SetUp();
        // Creating a mesh without a parent also makes a transform, and the handle returned is that
        // transform; the shape below it is ballShape.
        ball = MFnDagNode().create("mesh", "ball");
        MFnDagNode orig;
        orig.create("mesh", "ballOrig", ball);
        orig.setIntermediateObject(true);
        MFnDagNode().create("plainLocator", "ballMarker", ball);
        empty = MFnDagNode().create("transform", "empty");
        MFnDagNode looseFn(MFnDagNode().create("mesh", "loose"));
        // Steps from the returned transform to its shape, so that the shape itself is what gets
        // selected.
        loose = looseFn.child(0);
        net = make("sumNode", "net");
    }
    // Full path names the iterator yields.
    static std::vector<std::string> walk(const MSelectionList& list, MFn::Type filter)
    {
        std::vector<std::string> out;
        for (MItSelectionList it(list, filter); !it.isDone(); it.next()) {
            MDagPath path;
            MObject node;
            it.getDependNode(node);
            // Fails for a node outside the DAG such as net, which is then listed by its plain
            // name.
            if (it.getDagPath(path)) {
                EXPECT_TRUE(path.node() == node);
                out.push_back(path.fullPathName().str());
            } else {
                out.push_back(MFnDependencyNode(node).name().str());
            }
        }
        return out;
    }

    MObject ball, empty, loose, net;
};

TEST_F(MItSelectionListTest, GeometricFiltersLookThroughSelectedTransforms)
{
    MSelectionList list;
    list.add(ball);
    list.add(empty);
    list.add(loose);
    list.add(net);
    using Names = std::vector<std::string>;
    struct Case {
        MFn::Type filter;
        Names expected;
    };
    // With the mesh filter, ball expands to its shapes in child order, intermediate one included,
    // empty gives nothing and loose matches directly. kInvalid filters nothing and yields the
    // selected items as they are, without looking below them.
    const Case cases[] = {
        {MFn::kGeometric, {"|ball|ballShape", "|ball|ballOrig", "|loose|looseShape"}},
        {MFn::kMesh, {"|ball|ballShape", "|ball|ballOrig", "|loose|looseShape"}},
        {MFn::kNurbsCurve, {}},
        {MFn::kTransform, {"|ball", "|empty"}},
        // Locators are not geometry: a locator filter does not look below transforms.
        {MFn::kPluginLocatorNode, {}},
        {MFn::kInvalid, {"|ball", "|empty", "|loose|looseShape", "net"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walk(list, c.filter), c.expected) << "filter " << c.filter;
}

TEST_F(MItSelectionListTest, ShapesBelowATransformKeepItsComponent)
{
    MSelectionList list;
    // The face is selected on the transform; the mesh filter must move it to ballShape and keep
    // index 2.
    ASSERT_TRUE(list.add("ball.f[2]"));
    MItSelectionList it(list, MFn::kMesh);
    ASSERT_FALSE(it.isDone());
    EXPECT_TRUE(it.hasComponents());
    MStringArray names;
    it.getStrings(names);
    ASSERT_EQ(names.length(), 1u);
    EXPECT_EQ(names[0], "ballShape.f[2]");
    // setFilter and reset walk again from the start.
    it.setFilter(MFn::kTransform);
    ASSERT_FALSE(it.isDone());
    MObject node;
    it.getDependNode(node);
    EXPECT_TRUE(node == ball);
    it.next();
    EXPECT_TRUE(it.isDone());
    // Stepping past the end reports failure and leaves the iterator done, until reset() takes it
    // back to ball.
    EXPECT_FALSE(it.next());
    it.reset();
    EXPECT_FALSE(it.isDone());
}
