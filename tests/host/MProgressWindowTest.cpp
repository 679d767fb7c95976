/*
 * Drives the progress window through its static calls and checks its state, cancelling and
 * failures made on purpose. The window is one shared resource: reserve() has to succeed before the
 * other calls work, and endProgress() gives it back. The tests can arm a cancel at a progress
 * value or a failure of the nth call, and a reset drops an armed failure.
 */
#include "host/MProgressWindow.h"
#include "host/core/HostScene.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
class MProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override { zykhost::HostScene::instance().resetForTests(); }
};
}  // namespace

TEST_F(MProgressWindowTest, ReservedWindowTracksRangeTitleStatusAndProgress)
{
    ASSERT_TRUE(MProgressWindow::reserve());
    // The window is already taken, so a second reservation fails until endProgress() has released
    // it.
    EXPECT_FALSE(MProgressWindow::reserve());
    ASSERT_TRUE(MProgressWindow::setProgressRange(0, 300));
    ASSERT_TRUE(MProgressWindow::setTitle("applying jagginess.."));
    ASSERT_TRUE(MProgressWindow::setInterruptable(true));
    ASSERT_TRUE(MProgressWindow::startProgress());
    ASSERT_TRUE(MProgressWindow::setProgressStatus("done..33 %"));
    ASSERT_TRUE(MProgressWindow::setProgress(99));
    EXPECT_EQ(MProgressWindow::progress(), 99);
    EXPECT_EQ(MProgressWindow::title(), MString("applying jagginess.."));
    EXPECT_EQ(MProgressWindow::progressStatus(), MString("done..33 %"));
    EXPECT_FALSE(MProgressWindow::isCancelled());
    ASSERT_TRUE(MProgressWindow::endProgress());
    EXPECT_FALSE(MProgressWindow::isActive());
    EXPECT_TRUE(MProgressWindow::reserve());
    // Gives back the window reserved just above for the check.
    MProgressWindow::endProgress();
}

TEST_F(MProgressWindowTest, TestsCanCancelAtAChosenStep)
{
    // Armed before the window is reserved, and still in force after the set-up calls that follow.
    MProgressWindow::cancelAtProgress(200);
    MProgressWindow::reserve();
    MProgressWindow::setProgressRange(0, 300);
    MProgressWindow::setInterruptable(true);
    MProgressWindow::startProgress();
    int steps = 0;
    // Progress goes 0, 100, 200. The cancel comes only with the third value, so all three steps
    // are counted; a cancel at 0 or 100 would have ended the loop earlier.
    for (int i = 0; i < 3 && !MProgressWindow::isCancelled(); ++i, ++steps)
        MProgressWindow::setProgress(100 * i);
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(MProgressWindow::isCancelled());
    MProgressWindow::endProgress();
    // Calls on a window that is not reserved fail.
    EXPECT_FALSE(MProgressWindow::setTitle("x"));
    EXPECT_FALSE(MProgressWindow::setProgress(1));
}

// Each call can be made to fail at a chosen occurrence; the failing call
// changes nothing and the window goes on.
TEST_F(MProgressWindowTest, TestsCanMakeAChosenCallFail)
{
    using W = MProgressWindow;
    struct Case {
        W::Call call;
        // Which call fails, counted from the moment of arming: 1 is the very next one.
        int nth;
        std::function<MStatus()> make;  // the call to make
    };
    const Case cases[] = {
        {W::kSetProgressRangeCall, 1, [] { return W::setProgressRange(0, 10); }},
        {W::kSetTitleCall, 1, [] { return W::setTitle("t"); }},
        {W::kSetProgressStatusCall, 2, [] { return W::setProgressStatus("s"); }},
        {W::kSetInterruptableCall, 1, [] { return W::setInterruptable(true); }},
        {W::kStartProgressCall, 1, [] { return W::startProgress(); }},
        {W::kSetProgressCall, 3, [] { return W::setProgress(5); }},
        {W::kAdvanceProgressCall, 1, [] { return W::advanceProgress(1); }},
        {W::kEndProgressCall, 1, [] { return W::endProgress(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        W::resetForTests();
        ASSERT_TRUE(W::reserve());
        ASSERT_TRUE(W::setProgressRange(0, 100));
        ASSERT_TRUE(W::startProgress());
        // Armed after the set-up, whose own setProgressRange() and startProgress() calls would
        // otherwise be counted.
        W::failCall(c.call, c.nth);
        // For setProgress with nth 3, this makes calls 1 and 2, which must succeed, and leaves the
        // third to fail below.
        for (int k = 1; k < c.nth; ++k)
            EXPECT_TRUE(c.make()) << "call " << k << " still succeeds";
        // Recorded right before the failing call, to show that it changes neither progress nor
        // title.
        const int progress = W::progress();
        const MString title = W::title();
        const MStatus st = c.make();
        EXPECT_FALSE(st);
        EXPECT_EQ(st.statusCode(), MS::kFailure);
        EXPECT_EQ(W::progress(), progress);
        EXPECT_EQ(W::title(), title);
        EXPECT_TRUE(W::isActive() || c.call == W::kStartProgressCall);
        // The same call works again because an armed failure is used up once it has struck.
        EXPECT_TRUE(c.make()) << "one failure per arming";
    }
    W::resetForTests();
    W::failCall(W::kReserveCall);
    EXPECT_FALSE(W::reserve());
    EXPECT_TRUE(W::reserve());
    // Armed but not used: the reset that follows must discard it, so the later setTitle()
    // succeeds.
    W::failCall(W::kSetTitleCall);
    W::resetForTests();
    EXPECT_TRUE(W::reserve());
    EXPECT_TRUE(W::setTitle("t")) << "reset disarms";
}
