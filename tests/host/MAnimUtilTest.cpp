/*
 * Checks when a selection list counts as animated: one animated item is enough, be it a transform,
 * a dependency node or a plug. The fixture builds a small scene with two keyed nodes, and the
 * tests name its objects in lists. Whether parents are looked at changes the answer just for items
 * below a keyed node.
 */
#include "host/HostTestNodes.h"

#include "host/MAnimUtil.h"
#include "host/MFnDagNode.h"
#include "host/MGlobal.h"
#include "host/MSelectionList.h"
#include "host/core/AnimCurveNode.h"
#include "host/core/HostNodeTypes.h"

#include <initializer_list>

class MAnimUtilTest : public HostFixture {
protected:
    void SetUp() override
    {
        // Must come first: it resets the scene, which would remove nodes made earlier, and
        // registers the sumNode type used below.
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
        // "parent" has a keyed rotateY; "child" sits below it unkeyed;
        // "still" is a transform with nothing keyed; "keyedSum" a
        // dependency node with a keyed input; "plainSum" one without.
        parent = MFnDagNode().create("transform", "parent");
        child = MFnDagNode().create("transform", "child", parent);
        still = MFnDagNode().create("transform", "still");
        keyedSum = make("sumNode", "keyedSum");
        plainSum = make("sumNode", "plainSum");
        // A key with the value 0.0 leaves the rotation unchanged, so the tests rely on the key
        // itself being noticed.
        ASSERT_TRUE(zykhost::setKeyframe(plug(parent, "ry"), MTime(1.0), 0.0));
        ASSERT_TRUE(zykhost::setKeyframe(plug(keyedSum, "a"), MTime(1.0), 2.0));
    }
    // Names are looked up when they are added, so the nodes must exist already. A name that fails
    // is reported and left out of the list.
    static MSelectionList listOf(std::initializer_list<const char*> names)
    {
        MSelectionList list;
        for (const char* n : names)
            EXPECT_TRUE(list.add(n)) << n;
        return list;
    }

    MObject parent, child, still, keyedSum, plainSum;
};

TEST_F(MAnimUtilTest, SelectionListIsAnimatedWhenOneItemIs)
{
    struct Case {
        const char* what;
        MSelectionList list;
        bool checkParents;
        bool expected;
    };
    // The rows for child and child.tx come in pairs that differ only in checkParents, which
    // isolates the effect of the keyed parent.
    const Case cases[] = {
        {"empty list", MSelectionList(), true, false},
        {"keyed transform", listOf({"parent"}), false, true},
        {"still transform", listOf({"still"}), true, false},
        {"child alone", listOf({"child"}), false, false},
        {"child with parents", listOf({"child"}), true, true},
        {"still and keyed: one is enough", listOf({"still", "parent"}), false, true},
        {"keyed dependency node", listOf({"keyedSum"}), false, true},
        {"plain dependency node", listOf({"plainSum"}), true, false},
        {"keyed plug", listOf({"parent.ry"}), false, true},
        {"compound of a keyed plug", listOf({"parent.rotate"}), false, true},
        {"other plug of a keyed node", listOf({"parent.tx"}), false, false},
        {"plug below a keyed parent, with parents", listOf({"child.tx"}), true, true},
        {"plug below a keyed parent, without", listOf({"child.tx"}), false, false},
        {"component item counts as its node", listOf({"keyedSum.f[1]"}), false, true},
    };
    for (const Case& c : cases) {
        MStatus st;
        EXPECT_EQ(MAnimUtil::isAnimated(c.list, c.checkParents, &st), c.expected) << c.what;
        // Not being animated is a valid answer and not an error, even for an empty list, so the
        // status must be success in each row.
        EXPECT_TRUE(st) << c.what;
    }
}

TEST_F(MAnimUtilTest, DeletedItemsAreNotAnimated)
{
    // The list is built while the node still exists and is kept across the deletion, so its item
    // now refers to a deleted node.
    MSelectionList list = listOf({"parent"});
    MGlobal::deleteNode(parent);
    EXPECT_FALSE(MAnimUtil::isAnimated(list, true));
}
