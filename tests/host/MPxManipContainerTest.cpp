/*
 * Drives the manipulator host with a small plug-in of its own: a locator that stores centres and a
 * container that puts five point triads on them. Showing a locator makes its container, which
 * creates the handles and then binds them to the node's plugs. A drag writes through the bound
 * plug, and the release reads a trigger whose recomputes are counted. The counters are static and
 * outlive a test, so they are reset before use, and the types have to be registered before a
 * locator is made. Further tests cover refusals, replacement, lifetime, selection and drawing.
 */
#include "host/HostTestNodes.h"

#include "host/GlRecorder.h"
#include "host/MFnDagNode.h"
#include "host/MFnFreePointTriadManip.h"
#include "host/MFnNumericAttribute.h"
#include "host/MGlobal.h"
#include "host/MPxManipContainer.h"
#include "host/MSelectionList.h"
#include "host/core/DrawPass.h"
#include "host/core/Manipulators.h"

using zykhost::GlRecorder;
using zykhost::Manipulators;

namespace {

// A locator with movable centres, as the shatter preview has: "centres"
// (an array of three doubles), "count" (how many get a handle) and the
// pull-only trigger "moved" that the centres affect.
class CentresLocator : public MPxLocatorNode {
public:
    static void* creator() { return new CentresLocator; }
    static MStatus initialize()
    {
        MFnNumericAttribute n;
        centres = n.create("centres", "ce", MFnNumericData::k3Double, 0.0);
        n.setArray(true);
        count = n.create("count", "co", MFnNumericData::kInt, 0);
        moved = n.create("moved", "mv", MFnNumericData::kBoolean, 0.0);
        // The trigger holds no data worth saving or editing: it exists to be read, since reading
        // it while dirty is what runs compute.
        n.setHidden(true);
        n.setStorable(false);
        for (const MObject* a : {&centres, &count, &moved})
            addAttribute(*a);
        // A write to any centre dirties the trigger. Without this link the read in doRelease would
        // find it clean and nothing would regenerate.
        attributeAffects(centres, moved);
        // Entering the type in the connect table makes the host look for a container when a node
        // of this type is shown.
        return MPxManipContainer::addToManipConnectTable(id);
    }
    // Runs when the trigger is read while dirty and counts each run, which is how the tests see
    // that a release caused work. Any other plug is turned away, so the count stands for the
    // trigger alone.
    MStatus compute(const MPlug& plug, MDataBlock& block) override
    {
        if (plug != moved)
            return MS::kUnknownParameter;
        ++regenerations;
        block.outputValue(moved).set(true);
        // Marks the trigger clean, so that reading it again with no centre changed does not raise
        // the count.
        block.setClean(plug);
        return MS::kSuccess;
    }
    static MObject centres, count, moved;
    // Used both for the connect table and for registerNode; the two must agree, or the host cannot
    // match a node to its table entry.
    static const MTypeId id;
    // Shared by every node of the type, so a test compares it with a value taken just before the
    // step it checks.
    static int regenerations;
};
MObject CentresLocator::centres, CentresLocator::count, CentresLocator::moved;
const MTypeId CentresLocator::id(0x7F0A1);
int CentresLocator::regenerations = 0;

// Five handles; the first "count" are bound to the centres and shown. A
// finished drag pulls the trigger.
class CentresLocatorManip : public MPxManipContainer {
public:
    static void* creator() { return new CentresLocatorManip; }
    // Makes all five handles whatever the count is, because no node is known yet.
    // connectToDependNode later decides which of them are shown.
    MStatus createChildren() override
    {
        for (MDagPath& p : handles)
            p = addFreePointTriadManip("pointManip", "freePoint");
        return MS::kSuccess;
    }
    // Reads count once and walks the five handles: with count 3, handles 0 to 2 are bound and
    // shown and 3 and 4 are hidden. A count of 7 shows all five, as the loop ends there, and 0
    // hides all. A later change of count is not noticed until the node is shown again.
    MStatus connectToDependNode(const MObject& node) override
    {
        if (node.isNull())
            return MS::kFailure;
        // Kept for doRelease, which is given no node.
        target = node;
        MFnDependencyNode fn(node);
        const MPlug centresPlug = fn.findPlug("centres");
        const int shown = fn.findPlug("count").asInt();
        for (int i = 0; i < 5; ++i) {
            MFnFreePointTriadManip handle(handles[i]);
            if (i < shown) {
                const MPlug element = centresPlug.elementByLogicalIndex(i);
                const MPoint p(element.child(0).asDouble(), element.child(1).asDouble(), element.child(2).asDouble());
                handle.connectToPointPlug(element);
                // Puts the handle where the centre is now. This places it without writing the
                // plug, so showing a node leaves its centres as they were.
                handle.setPoint(p);
                handle.setVisible(true);
            } else {
                handle.setVisible(false);
            }
        }
        // Closes the container: a handle added after this is refused. In Maya an override ends
        // with this call followed by the base class's connectToDependNode, so both come after the
        // loop.
        const MStatus st = finishAddingManips();
        MPxManipContainer::connectToDependNode(node);
        return st;
    }
    // The read is made for its side effect. A drag has written a centre and left the trigger
    // dirty, so asBool runs compute once; if nothing moved, the trigger is clean and the read
    // costs nothing.
    MStatus doRelease() override
    {
        (void)MFnDependencyNode(target).findPlug("moved").asBool();
        return MPxManipContainer::doRelease();
    }
    // Counts deletions, so that tests can tell when the host lets go of a container.
    ~CentresLocatorManip() override { ++destroyed; }

    // Handle i belongs to centre i, and i is also the number dragHandle takes. The paths are not
    // valid until createChildren has run.
    MDagPath handles[5];
    MObject target;
    static int destroyed;
};
int CentresLocatorManip::destroyed = 0;

// A container that cannot make its handles.
class BrokenLocatorManip : public MPxManipContainer {
public:
    static void* creator() { return new BrokenLocatorManip; }
    // Returns a code other than plain kFailure, so the test can tell that show hands on this very
    // status.
    MStatus createChildren() override { return MStatus(MS::kInsufficientMemory, "no room for handles"); }
    ~BrokenLocatorManip() override { ++destroyed; }
    static int destroyed;
};
int BrokenLocatorManip::destroyed = 0;

// Has no attributes; it is there to be found in the connect table, so that showing it reaches the
// failing container. The id written here has to equal the one used when the type is registered.
class BrokenLocator : public MPxLocatorNode {
public:
    static void* creator() { return new BrokenLocator; }
    static MStatus initialize() { return MPxManipContainer::addToManipConnectTable(MTypeId(0x7F0A3)); }
};

}  // namespace

// Registers the locator and its container for each test and offers helpers to build a locator,
// show it and read back its handles.
class MPxManipContainerTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // Static counters keep their values from one test to the next, so exact counts hold only
        // after this reset.
        CentresLocator::regenerations = 0;
        CentresLocatorManip::destroyed = 0;
        MFnPlugin fn(m_plugin);
        ASSERT_TRUE(fn.registerNode("centresLocator", CentresLocator::id, CentresLocator::creator,
                                    CentresLocator::initialize, MPxNode::kLocatorNode));
        // The type name is the locator's name with "Manip" added. Maya pairs a node with its
        // container by that name, so renaming one of the two leaves show with nothing to make.
        ASSERT_TRUE(fn.registerNode("centresLocatorManip", MTypeId(0x7F0A2), CentresLocatorManip::creator,
                                    MPxManipContainer::initialize, MPxNode::kManipContainer));
    }
    // A locator under a transform with `count` and centre i at (i, 2i, 3i) for i < stored.
    MObject locator(int count, int stored)
    {
        // The locator gets a transform of its own, so a test can delete parent(0) and take the
        // locator away with it.
        MObject xf = MFnDagNode().create("transform", "holder");
        MObject loc = MFnDagNode().create("centresLocator", "centres1", xf);
        MFnDependencyNode fn(loc);
        fn.findPlug("count").setValue(count);
        const MPlug centres = fn.findPlug("centres");
        // Centres from stored upwards are never written. locator(3, 2) thus gives a third handle
        // whose centre has no value yet.
        for (int i = 0; i < stored; ++i)
            for (unsigned int k = 0; k < 3; ++k)
                centres.elementByLogicalIndex(i).child(k).setValue(double(i * (k + 1)));
        return loc;
    }
    // Shows the node and records a failure if the status is bad. The cast also gives null for a
    // container of another type, so callers still check the pointer. The host owns the container:
    // the pointer dangles once the node is shown again, its container is hidden or the node is
    // deleted.
    static CentresLocatorManip* show(const MObject& node)
    {
        MStatus st;
        auto* c = dynamic_cast<CentresLocatorManip*>(Manipulators::instance().show(node, &st));
        EXPECT_TRUE(st) << st.errorString();
        return c;
    }
    static std::vector<bool> visibility(const CentresLocatorManip& c)
    {
        std::vector<bool> out;
        for (const MDagPath& p : c.handles)
            out.push_back(MFnManip3D(p).isVisible());
        return out;
    }
};

// Five centres are stored in every case, so the handles shown depend on count alone. The last case
// asks for more handles than there are.
TEST_F(MPxManipContainerTest, CountDecidesWhichHandlesAreShown)
{
    struct Case {
        int count;
        std::vector<bool> visible;
    };
    const Case cases[] = {
        {0, {false, false, false, false, false}},
        {1, {true, false, false, false, false}},
        {3, {true, true, true, false, false}},
        {7, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        const MObject loc = locator(c.count, 5);
        CentresLocatorManip* manip = show(loc);
        ASSERT_NE(manip, nullptr);
        EXPECT_EQ(visibility(*manip), c.visible) << "count " << c.count;
        EXPECT_TRUE(manip->connectedNode() == loc);
        EXPECT_TRUE(manip->finishedAddingManips());
        // Hidden handles still count as children of the container.
        EXPECT_EQ(manip->manipCount(), 5u);
        // Deleting the transform removes the locator and, with it, the container, so the next case
        // starts with nothing shown.
        MGlobal::deleteNode(MFnDagNode(loc).parent(0));
    }
}

TEST_F(MPxManipContainerTest, HandlesStartAtTheCentresAndHaveDagPaths)
{
    // Three handles for two stored centres: the third is bound to an element without a value.
    const MObject loc = locator(3, 2);
    CentresLocatorManip* manip = show(loc);
    ASSERT_NE(manip, nullptr);
    EXPECT_TRUE(MFnFreePointTriadManip(manip->handles[1]).point().isEquivalent(MPoint(1, 2, 3)));
    // A centre that holds no value yet starts at the attribute's default.
    EXPECT_TRUE(MFnFreePointTriadManip(manip->handles[2]).point().isEquivalent(MPoint(0, 0, 0)));
    const MDagPath& path = manip->handles[0];
    EXPECT_TRUE(path.isValid());
    // The path has two nodes, the container and the handle below it.
    EXPECT_EQ(path.length(), 2u);
    EXPECT_TRUE(path.hasFn(MFn::kFreePointTriadManip));
    EXPECT_TRUE(path.hasFn(MFn::kManip3D));
    EXPECT_EQ(path.fullPathName(), "|centresLocatorManip1|pointManip");
    MStatus st;
    const MPlug bound = MFnFreePointTriadManip(path).pointPlug(&st);
    ASSERT_TRUE(st);
    EXPECT_EQ(bound.name(), "centres1.centres[0]");
}

TEST_F(MPxManipContainerTest, DraggingAHandleWritesTheCentreAndTheReleaseRegenerates)
{
    const MObject loc = locator(2, 2);
    CentresLocatorManip* manip = show(loc);
    ASSERT_NE(manip, nullptr);
    // The read that follows settles the trigger, so any rise above the count taken next must come
    // from the drag and its release.
    const MPlug movedPlug = MFnDependencyNode(loc).findPlug("moved");
    (void)movedPlug.asBool();
    const int before = CentresLocator::regenerations;

    // One call does the whole gesture: it moves the handle, writes the bound centre and ends with
    // the container's doRelease.
    ASSERT_TRUE(Manipulators::instance().dragHandle(*manip, 1, MPoint(4, 5, 6)));
    const MPlug element = MFnDependencyNode(loc).findPlug("centres").elementByLogicalIndex(1);
    EXPECT_EQ(element.child(0).asDouble(), 4.0);
    EXPECT_EQ(element.child(1).asDouble(), 5.0);
    EXPECT_EQ(element.child(2).asDouble(), 6.0);
    EXPECT_TRUE(MFnFreePointTriadManip(manip->handles[1]).point().isEquivalent(MPoint(4, 5, 6)));
    EXPECT_EQ(CentresLocator::regenerations, before + 1) << "the release pulled the dirty trigger";

    // Placing a handle is not a move: the centre keeps its value.
    MFnFreePointTriadManip(manip->handles[0]).setPoint(MPoint(9, 9, 9));
    EXPECT_EQ(MFnDependencyNode(loc).findPlug("centres").elementByLogicalIndex(0).child(0).asDouble(), 0.0);
    // A release with nothing moved pulls a clean trigger.
    (void)movedPlug.asBool();
    EXPECT_EQ(CentresLocator::regenerations, before + 1);
}

TEST_F(MPxManipContainerTest, DragsThatCannotHappenFailBeforeAnythingIsWritten)
{
    // Handle 1 has a stored centre but lies beyond count 1, so it exists and is hidden.
    const MObject loc = locator(1, 2);
    CentresLocatorManip* manip = show(loc);
    ASSERT_NE(manip, nullptr);
    auto& tool = Manipulators::instance();
    EXPECT_FALSE(tool.dragHandle(*manip, 1, MPoint(1, 1, 1))) << "hidden handle";
    EXPECT_FALSE(tool.dragHandle(*manip, 5, MPoint(1, 1, 1))) << "no such handle";
    EXPECT_EQ(MFnDependencyNode(loc).findPlug("centres").elementByLogicalIndex(1).child(0).asDouble(), 1.0);
    // Built directly and not by the host, so createChildren has not run and there is no handle to
    // drag.
    CentresLocatorManip unshown;
    EXPECT_FALSE(tool.dragHandle(unshown, 0, MPoint(1, 1, 1)));
}

// Tells two refusals apart: kNotFound when no container can be had for a node, kInvalidParameter
// when there is no node at all. None of them may leave an entry in shown().
TEST_F(MPxManipContainerTest, ShowingRefusesNodesWithoutContainers)
{
    MStatus st;
    EXPECT_EQ(Manipulators::instance().show(make("sumNode", "plain"), &st), nullptr);
    EXPECT_EQ(st.statusCode(), MS::kNotFound);
    EXPECT_EQ(Manipulators::instance().show(MObject(), &st), nullptr);
    EXPECT_EQ(st.statusCode(), MS::kInvalidParameter);
    // A type in the connect table whose container type is missing.
    MPxManipContainer::addToManipConnectTable(PlainLocator::id);
    EXPECT_EQ(Manipulators::instance().show(make("plainLocator", "lonely"), &st), nullptr);
    EXPECT_EQ(st.statusCode(), MS::kNotFound);
    EXPECT_TRUE(Manipulators::instance().shown().empty());
}

TEST_F(MPxManipContainerTest, ContainersLiveWhileTheirNodeDoes)
{
    const MObject loc = locator(1, 1);
    CentresLocatorManip* first = show(loc);
    ASSERT_NE(first, nullptr);
    // Copied out of the container because first dangles after the next show, while the path can
    // still be asked whether it is valid.
    const MDagPath oldHandle = first->handles[0];
    // Showing again replaces the container: a new count takes effect.
    MFnDependencyNode(loc).findPlug("count").setValue(2);
    CentresLocatorManip* second = show(loc);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CentresLocatorManip::destroyed, 1);
    EXPECT_FALSE(oldHandle.isValid()) << "handles die with their container";
    EXPECT_EQ(visibility(*second), (std::vector<bool>{true, true, false, false, false}));
    // The second container took the place of the first and was not added beside it.
    EXPECT_EQ(Manipulators::instance().shown().size(), 1u);

    // No hide is needed first: deleting the node ends its container too, which brings the
    // destroyed count from 1 to 2.
    MGlobal::deleteNode(MFnDagNode(loc).parent(0));
    EXPECT_TRUE(Manipulators::instance().shown().empty());
    EXPECT_EQ(CentresLocatorManip::destroyed, 2);
}

TEST_F(MPxManipContainerTest, SelectionPicksTheNodesThatHaveContainers)
{
    const MObject loc = locator(1, 1);
    MSelectionList list;
    list.add(loc);
    list.add(make("sumNode", "other"));
    MGlobal::setActiveSelectionList(list);
    // Two nodes are selected, but the sum node has no container and is passed over without an
    // error.
    EXPECT_EQ(Manipulators::instance().showForActiveSelection(), 1u);
    ASSERT_NE(Manipulators::instance().containerFor(loc), nullptr);
    EXPECT_TRUE(Manipulators::instance().hide(Manipulators::instance().containerFor(loc)));
    EXPECT_EQ(Manipulators::instance().containerFor(loc), nullptr);
    EXPECT_FALSE(Manipulators::instance().hide(nullptr));
}

TEST_F(MPxManipContainerTest, DrawShowsTheVisibleHandlesOnly)
{
    const MObject loc = locator(1, 1);
    ASSERT_NE(show(loc), nullptr);
    // Cleared after show, so the log holds the calls of the drawing alone.
    GlRecorder::clear();
    // The result counts handles drawn: one is visible and four are hidden.
    EXPECT_EQ(zykhost::drawManipulators(M3dView::kWireFrame), 1);
    // One triad is a block with a single vertex at the centre, then a block with six vertices, two
    // for each axis.
    const std::vector<std::string> oneTriad = {"glBegin",     "glVertex3fv", "glEnd",       "glBegin",
                                               "glVertex3fv", "glVertex3fv", "glVertex3fv", "glVertex3fv",
                                               "glVertex3fv", "glVertex3fv", "glEnd"};
    EXPECT_EQ(GlRecorder::names(), oneTriad);
    EXPECT_EQ(GlRecorder::log()[1].args, (std::vector<double>{0, 0, 0}));
    // Entry 4 opens the second block's vertices and entry 5 is the next one. Centre 0 lies at the
    // origin, so the x axis ends at (1, 0, 0).
    EXPECT_EQ(GlRecorder::log()[5].args, (std::vector<double>{1, 0, 0}));
}

TEST_F(MPxManipContainerTest, HandlesAreAddedOnlyWhileTheHostMakesTheContainer)
{
    // A container made outside the host is not in its creation phase, so adding a handle fails and
    // gives an invalid path.
    CentresLocatorManip loose;
    MStatus st;
    EXPECT_FALSE(loose.addFreePointTriadManip("pointManip", "freePoint", &st).isValid());
    EXPECT_FALSE(st);
    const MObject loc = locator(1, 1);
    CentresLocatorManip* manip = show(loc);
    ASSERT_NE(manip, nullptr);
    EXPECT_FALSE(manip->addFreePointTriadManip("late", "freePoint", &st).isValid()) << "after finishAddingManips";
    EXPECT_FALSE(st);
    // The qualified name skips the override and reaches the base class, which has to refuse a null
    // node by itself.
    EXPECT_FALSE(manip->MPxManipContainer::connectToDependNode(MObject()));
    // Only point plugs bind a triad; the former binding stays.
    MFnFreePointTriadManip handle(manip->handles[0]);
    EXPECT_FALSE(handle.connectToPointPlug(MFnDependencyNode(loc).findPlug("count")));
    EXPECT_EQ(handle.pointPlug().name(), "centres1.centres[0]");
    // A triad function set refuses what is not a triad.
    EXPECT_FALSE(MFnFreePointTriadManip(loc, &st).setVisible(true));
    EXPECT_FALSE(st);
}

// Registers its types here because no other test needs them. Registration runs
// BrokenLocator::initialize, which fills the connect table, so show gets as far as createChildren
// before it fails.
TEST_F(MPxManipContainerTest, AContainerThatFailsIsDropped)
{
    MFnPlugin fn(m_plugin);
    ASSERT_TRUE(fn.registerNode("brokenLocator", MTypeId(0x7F0A3), BrokenLocator::creator, BrokenLocator::initialize,
                                MPxNode::kLocatorNode));
    ASSERT_TRUE(fn.registerNode("brokenLocatorManip", MTypeId(0x7F0A4), BrokenLocatorManip::creator,
                                MPxManipContainer::initialize, MPxNode::kManipContainer));
    // SetUp does not reset this counter.
    BrokenLocatorManip::destroyed = 0;
    MStatus st;
    EXPECT_EQ(Manipulators::instance().show(make("brokenLocator", "broken1"), &st), nullptr);
    EXPECT_EQ(st.statusCode(), MS::kInsufficientMemory);
    // The host deletes the half-made container itself, since the caller gets null and could not.
    EXPECT_EQ(BrokenLocatorManip::destroyed, 1);
    EXPECT_TRUE(Manipulators::instance().shown().empty());
}
