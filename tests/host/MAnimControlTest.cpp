/*
 * Checks animation and time in the host: keyed plugs, the current time and playback range, their
 * messages, the timer and motion paths. The fixture resets the one shared scene and creates the
 * default nodes before each test. Values are then read either at the current time or through a
 * context, which must leave the current time as it was.
 */
#include "host/MAnimControl.h"
#include "host/MAnimUtil.h"
#include "host/MDagPath.h"
#include "host/MEventMessage.h"
#include "host/MFnDagNode.h"
#include "host/MFnNurbsCurve.h"
#include "host/MFnTransform.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "host/MTimer.h"
#include "host/core/AnimCurveNode.h"
#include "host/core/CurveNodes.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"

#include <gtest/gtest.h>

using namespace zykhost;

namespace {

class MAnimControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostScene::instance().resetForTests();
        createDefaultNodes();
    }
};

// The callbacks are plain functions, so their counts live in globals, and a test has to zero them
// itself.
int g_timeChanged = 0, g_rangeChanged = 0;
void countTime(void*)
{
    ++g_timeChanged;
}
void countRange(void*)
{
    ++g_rangeChanged;
}

MObject transform(const char* name, const MObject& parent = MObject::kNullObj)
{
    MFnDagNode fn;
    return fn.create("transform", name, parent);
}

}  // namespace

TEST_F(MAnimControlTest, KeyedTranslateReadsInterpolatedValuesAndContextReadsLeaveTheTime)
{
    const MObject xf = transform("ball");
    MPlug tx = MFnDependencyNode(xf).findPlug("tx");
    ASSERT_TRUE(setKeyframe(tx, MTime(1.0, MTime::kFilm), 1.0));
    ASSERT_TRUE(setKeyframe(tx, MTime(10.0, MTime::kFilm), 10.0));
    // The keys are (1, 1) and (10, 10), so at frame 5 the interpolated value is 5.
    MAnimControl::setCurrentTime(MTime(5.0, MTime::kFilm));
    EXPECT_DOUBLE_EQ(tx.asDouble(), 5.0);
    EXPECT_DOUBLE_EQ(MFnTransform(xf).translation(MSpace::kTransform).x, 5.0);
    const MDGContext at2(MTime(2.0, MTime::kFilm));
    // The same plug is evaluated at frame 2 here and again at the current time below, so a value
    // cached for one time must not answer for the other.
    EXPECT_DOUBLE_EQ(tx.asDouble(at2), 2.0);
    EXPECT_EQ(MAnimControl::currentTime(), MTime(5.0, MTime::kFilm));
    EXPECT_DOUBLE_EQ(tx.asDouble(), 5.0);
    MDagPath path;
    MDagPath::getAPathTo(xf, path);
    // Row 3 of the matrix holds the translation, so element (3, 0) is the x offset.
    EXPECT_DOUBLE_EQ(path.inclusiveMatrix(at2)(3, 0), 2.0);
    // Outside the keys the end values hold.
    MAnimControl::setCurrentTime(MTime(40.0, MTime::kFilm));
    EXPECT_DOUBLE_EQ(tx.asDouble(), 10.0);
}

TEST_F(MAnimControlTest, IsAnimatedTable)
{
    const MObject parent = transform("parent");
    const MObject child = transform("child", parent);
    const MObject still = transform("still");
    // The key has the value 0.0, the same as an unkeyed rotation: having a key is what counts, not
    // a change in value.
    setKeyframe(MFnDependencyNode(parent).findPlug("ry"), MTime(1.0), 0.0);
    MDagPath childPath, parentPath, stillPath;
    MDagPath::getAPathTo(child, childPath);
    MDagPath::getAPathTo(parent, parentPath);
    MDagPath::getAPathTo(still, stillPath);
    struct Case {
        const char* what;
        bool result;
        bool expected;
    };
    // The results are worked out while the table is built; the loop only compares them.
    const Case cases[] = {
        {"keyed node", MAnimUtil::isAnimated(parentPath, false), true},
        {"child without parents", MAnimUtil::isAnimated(childPath, false), false},
        {"child with parents", MAnimUtil::isAnimated(childPath, true), true},
        {"still node", MAnimUtil::isAnimated(stillPath, true), false},
        {"keyed child plug", MAnimUtil::isAnimated(MFnDependencyNode(parent).findPlug("ry")), true},
        {"compound of a keyed child", MAnimUtil::isAnimated(MFnDependencyNode(parent).findPlug("rotate")), true},
        {"other plug", MAnimUtil::isAnimated(MFnDependencyNode(parent).findPlug("tx")), false},
        {"plug with parents", MAnimUtil::isAnimated(MFnDependencyNode(child).findPlug("tx"), true), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST_F(MAnimControlTest, TimeAndRangeMessagesFireOnce)
{
    // Zeroed before the callbacks are registered, so the counts below belong to this test.
    g_timeChanged = g_rangeChanged = 0;
    MEventMessage::addEventCallback("timeChanged", countTime);
    MEventMessage::addEventCallback("playbackRangeChanged", countRange);
    MAnimControl::setCurrentTime(MTime(3.0));
    EXPECT_EQ(g_timeChanged, 1);
    // Moving the current time must not be reported as a change of the range.
    EXPECT_EQ(g_rangeChanged, 0);
    ASSERT_TRUE(MAnimControl::setMinMaxTime(MTime(1.0), MTime(50.0)));
    EXPECT_EQ(g_rangeChanged, 1);
    EXPECT_EQ(MAnimControl::maxTime(), MTime(50.0));
    // A minimum above the maximum is refused, and the refusal sends no message, so the count stays
    // at 1.
    EXPECT_FALSE(MAnimControl::setMinMaxTime(MTime(10.0), MTime(5.0)));
    EXPECT_EQ(g_rangeChanged, 1);
    MAnimControl::setPlaybackSpeed(0.0);
    EXPECT_EQ(MAnimControl::playbackSpeed(), 0.0);
}

TEST_F(MAnimControlTest, PlayingSetsThePlayingBackCondition)
{
    MAnimControl::setMinMaxTime(MTime(1.0), MTime(4.0));
    std::vector<bool> playing;
    // The condition is sampled inside the callback, since it is true during playback and false
    // again once playRange returns.
    const int frames = MAnimControl::playRange([&](const MTime&) {
        playing.push_back(HostScene::instance().messages().conditionState("playingBack", nullptr));
        return true;
    });
    // Both ends of the range are played: frames 1, 2, 3 and 4.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(playing, std::vector<bool>(4, true));
    EXPECT_FALSE(HostScene::instance().messages().conditionState("playingBack", nullptr));
    EXPECT_EQ(MAnimControl::currentTime(), MTime(4.0));
}

TEST_F(MAnimControlTest, TimerUsesTheInjectedClock)
{
    double now = 10.0;
    // The clock reads the local variable now by reference, so changing that variable moves the
    // time without waiting.
    MTimer::setClock([&] { return now; });
    MTimer timer;
    timer.beginTimer();
    now = 12.5;
    timer.endTimer();
    EXPECT_DOUBLE_EQ(timer.elapsedTime(), 2.5);
    timer.clear();
    EXPECT_DOUBLE_EQ(timer.elapsedTime(), 0.0);
    // The clock is static and still refers to now, so it must be removed before this function
    // returns.
    MTimer::setClock(nullptr);
}

TEST_F(MAnimControlTest, MotionPathDrivesATransformAlongACurve)
{
    MPointArray pts;
    pts.append(MPoint(0, 0, 0));
    pts.append(MPoint(2, 0, 0));
    pts.append(MPoint(2, 0, 4));
    MFnNurbsCurve curveFn;
    const MObject curveXf = curveFn.createWithEditPoints(pts);
    // Moves the curve up by 1 in y, which tells world space results from local ones.
    MFnTransform(curveXf).setTranslation(MVector(0, 1, 0), MSpace::kTransform);
    EXPECT_EQ(curveFn.numCVs(), 3);
    double start = -1, end = -1;
    curveFn.getKnotDomain(start, end);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 2.0);
    MPoint at;
    // Three edit points give the domain 0 to 2. Parameter 1.5 is halfway along the second segment,
    // (2, 0, 2), and the transform raises it to (2, 1, 2).
    ASSERT_TRUE(curveFn.getPointAtParam(1.5, at, MSpace::kWorld));
    EXPECT_TRUE(at.isEquivalent(MPoint(2, 1, 2), 1e-12));
    // 2.5 lies past the end of the domain and is refused, not clamped to the last point.
    EXPECT_FALSE(curveFn.getPointAtParam(2.5, at));

    const MObject rider = transform("rider");
    MStatus st;
    const MObject mp = attachToMotionPath(curveXf, rider, &st);
    ASSERT_TRUE(st);
    // Halfway along the first segment is (1, 0, 0), and the curve's own offset makes it (1, 1, 0).
    MFnDependencyNode(mp).findPlug("uValue").setValue(0.5);
    EXPECT_TRUE(MFnTransform(rider).translation(MSpace::kTransform).isEquivalent(MVector(1, 1, 0), 1e-12));
    MDagPath riderPath;
    MDagPath::getAPathTo(rider, riderPath);
    // The rider has no keys of its own, so the motion path alone has to count as animation.
    EXPECT_TRUE(MAnimUtil::isAnimated(riderPath));
    // The motion path is found through "specifiedManipLocation", the curve through "geometryPath".
    MPlugArray src;
    // The flags ask for the plugs feeding this one and leave out those it feeds.
    MFnDependencyNode(rider).findPlug("specifiedManipLocation").connectedTo(src, true, false);
    ASSERT_EQ(src.length(), 1u);
    EXPECT_TRUE(src[0].node() == mp);
}
