/*
 * Issues a fixed run of GL and view calls and checks that the recorder logged them in call order
 * with their arguments. drawPreview plays the part of a locator, and the test then reads the log
 * by index, so a call added there shifts the expected names and the indices below them.
 */
#include "host/GlRecorder.h"
#include "host/M3dView.h"

#include <gtest/gtest.h>

using zykhost::GlRecorder;

namespace {
// What a preview locator's draw does: attributes pushed, a model-view
// matrix, coloured points, a text, everything popped.
void drawPreview(M3dView& view)
{
    static const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static const GLfloat p[3] = {1.0f, 2.0f, 3.0f};
    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(identity);
    glColor4f(0, 1, 1, 1);
    glPointSize(4);
    glBegin(GL_POINTS);
    glVertex3fv(p);
    glEnd();
    view.setDrawColor(MColor(0, 1, 0, 1));
    view.drawText("Fragmo Preview Mode", MPoint(0, 0, 0), M3dView::kLeft);
    glPopMatrix();
    glPopAttrib();
    view.endGL();
}
}  // namespace

TEST(GlRecorderTest, LogsDrawCallsInOrderWithArguments)
{
    // The log and the refresh counter are static, so anything recorded earlier in the process
    // would spoil the checks.
    GlRecorder::clear();
    M3dView::resetCounters();
    M3dView view = M3dView::active3dView();
    drawPreview(view);
    view.refresh(false, false);
    const std::vector<std::string> expected = {"beginGL",       "glPushAttrib", "glMatrixMode", "glPushMatrix",
                                               "glMultMatrixf", "glColor4f",    "glPointSize",  "glBegin",
                                               "glVertex3fv",   "glEnd",        "setDrawColor", "drawText",
                                               "glPopMatrix",   "glPopAttrib",  "endGL",        "refresh"};
    EXPECT_EQ(GlRecorder::names(), expected);
    const auto& log = GlRecorder::log();
    // Entry 1 is glPushAttrib, and 0xFFFFF is the value of GL_ALL_ATTRIB_BITS. Arguments are
    // logged as doubles whatever their GL type.
    EXPECT_EQ(log[1].args, std::vector<double>{double(0xFFFFF)});
    EXPECT_EQ(log[4].args.size(), 16u);
    EXPECT_EQ(log[8].args, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(log[11].text, "Fragmo Preview Mode");
    EXPECT_EQ(M3dView::refreshCount(), 1);
    // drawPreview already closed its own beginGL, so this extra endGL has nothing to match.
    EXPECT_FALSE(view.endGL()) << "endGL without beginGL is refused";
}
