#include "host/MProgressWindow.h"
#include "host/core/HostScene.h"

#include <gtest/gtest.h>

namespace {
class MProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override { zykhost::HostScene::instance().resetForTests(); }
};
} // namespace

TEST_F(MProgressWindowTest, ReservedWindowTracksRangeTitleStatusAndProgress)
{
    ASSERT_TRUE(MProgressWindow::reserve());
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
    MProgressWindow::endProgress();
}

TEST_F(MProgressWindowTest, TestsCanCancelAtAChosenStep)
{
    MProgressWindow::cancelAtProgress(200);
    MProgressWindow::reserve();
    MProgressWindow::setProgressRange(0, 300);
    MProgressWindow::setInterruptable(true);
    MProgressWindow::startProgress();
    int steps = 0;
    for (int i = 0; i < 3 && !MProgressWindow::isCancelled(); ++i, ++steps) MProgressWindow::setProgress(100 * i);
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(MProgressWindow::isCancelled());
    MProgressWindow::endProgress();
    // Calls on a window that is not reserved fail.
    EXPECT_FALSE(MProgressWindow::setTitle("x"));
    EXPECT_FALSE(MProgressWindow::setProgress(1));
}
