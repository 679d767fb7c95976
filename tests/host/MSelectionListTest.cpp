/*
 * Covers the selection list, its filtered iterator and the global selection state. Nodes enter a
 * list by name or by object and are read back by index or through the iterator, which passes over
 * deleted nodes. Screen selection hands its rectangle to a picker held by the scene and merges the
 * hits into the active list.
 */
#include "host/HostTestNodes.h"

#include "host/MGlobal.h"
#include "host/MItSelectionList.h"
#include "host/MSelectionList.h"

class MSelectionListTest : public HostFixture {};

TEST_F(MSelectionListTest, AddsByNameWholeOrWithComponent)
{
    MObject odd = make("sumNode", "ns:odd_1");
    MObject plain = make("sumNode", "plain");
    MSelectionList list;
    EXPECT_TRUE(list.add("ns:odd_1"));
    // The part after the dot is split off to find the node, yet it is kept with the entry and
    // comes back in the selection strings.
    EXPECT_TRUE(list.add("plain.f[2]"));
    // An unknown name adds no entry, so the length stays 2.
    EXPECT_FALSE(list.add("missing"));
    ASSERT_EQ(list.length(), 2u);
    MObject got;
    list.getDependNode(0, got);
    EXPECT_EQ(got, odd);
    list.getDependNode(1, got);
    EXPECT_EQ(got, plain);
    MStringArray names;
    list.getSelectionStrings(names);
    EXPECT_EQ(names[1], "plain.f[2]");
}

TEST_F(MSelectionListTest, IteratorFiltersByKindAndSkipsDeletedNodes)
{
    MObject n = make("sumNode", "n");
    MObject loc = make("plainLocator", "loc");
    MObject gone = make("sumNode", "gone");
    MSelectionList list;
    list.add(n);
    list.add(loc);
    list.add(gone);
    // Deleted after it was added, so the list has met three nodes and the iterator must give two.
    MGlobal::deleteNode(gone);
    int all = 0, locators = 0;
    for (MItSelectionList it(list); !it.isDone(); it.next())
        ++all;
    MItSelectionList it(list, MFn::kPluginLocatorNode);
    for (; !it.isDone(); it.next()) {
        MObject o;
        it.getDependNode(o);
        EXPECT_EQ(o, loc);
        ++locators;
    }
    EXPECT_EQ(all, 2);
    EXPECT_EQ(locators, 1);
    // The iterator is at its end here. Setting a filter must also start it again, or the loop
    // below would count nothing.
    it.setFilter(MFn::kPluginDependNode);
    int plugin = 0;
    for (; !it.isDone(); it.next())
        ++plugin;
    EXPECT_EQ(plugin, 2) << "a plug-in locator is a plug-in dependency node too";
}

TEST_F(MSelectionListTest, ScreenSelectionUsesThePickerAndAdjustsTheList)
{
    MObject a = make("sumNode", "a");
    MObject b = make("sumNode", "b");
    // Stands in for picking in a view: a sits at x = 10, b at x = 50, and y is ignored. It refers
    // to locals of this test and must not be called after they are gone.
    scene().selection().picker = [&](short x1, short, short x2, short) {
        std::vector<MObject> out;
        if (x1 <= 10 && 10 <= x2)
            out.push_back(a);
        if (x1 <= 50 && 50 <= x2)
            out.push_back(b);
        return out;
    };
    MGlobal::selectFromScreen(0, 0, 20, 20, MGlobal::kReplaceList, MGlobal::kSurfaceSelectMethod);
    MSelectionList sel;
    MGlobal::getActiveSelectionList(sel);
    ASSERT_EQ(sel.length(), 1u);
    // The range 40 to 60 holds b alone; a is still there from the first call, which makes two.
    MGlobal::selectFromScreen(40, 0, 60, 20, MGlobal::kAddToList);
    MGlobal::getActiveSelectionList(sel);
    EXPECT_EQ(sel.length(), 2u);
    MGlobal::selectFromScreen(100, 0, 100, 0, MGlobal::kReplaceList);
    MGlobal::getActiveSelectionList(sel);
    EXPECT_TRUE(sel.isEmpty()) << "an empty rectangle replaces with nothing";
    // The call that hit nothing is recorded as well.
    EXPECT_EQ(scene().selection().screenSelections.size(), 3u);
}

TEST_F(MSelectionListTest, ModeAndMasksRoundTrip)
{
    EXPECT_EQ(MGlobal::selectionMode(), MGlobal::kSelectObjectMode);
    MGlobal::setSelectionMode(MGlobal::kSelectComponentMode);
    // The two masks get different values, so a setter that wrote to the other mask would be
    // noticed.
    MGlobal::setComponentSelectionMask(MSelectionMask(MSelectionMask::kSelectObjectsMask));
    MGlobal::setObjectSelectionMask(MSelectionMask(7));
    EXPECT_EQ(MGlobal::selectionMode(), MGlobal::kSelectComponentMode);
    EXPECT_EQ(MGlobal::componentSelectionMask().type(), 29);
    EXPECT_EQ(MGlobal::objectSelectionMask().type(), 7);
}
