// The older line's preview locator: its centre elements, the marker it draws
// and bounds itself with, and a compute that regenerates nothing.
#include "support/OlderShatterFixture.h"

#include <cmath>

#include "host/GlRecorder.h"
#include "host/MFnAttribute.h"

using zykhost::GlRecorder;

namespace {

// Reads the preview locator's attributes through the host's function sets, and its drawing through
// the recorded GL calls. Each test starts from a cube with a fresh locator, which has no centre
// elements until setCentre writes one. The drawing test compares the whole call sequence first and
// then looks at single calls by their position in it.
class OlderPreviewLocator : public OlderShatterFixture {
protected:
    ShatterLocator* cubeWithLocator()
    {
        EXPECT_TRUE(run("polyCube -n cube"));
        return addLocator("cube");
    }
};

}  // namespace

TEST_F(OlderPreviewLocator, CentresAreAnArrayOfPointsWithoutACount)
{
    ShatterLocator* locator = cubeWithLocator();
    ASSERT_NE(locator, nullptr);
    const MFnDependencyNode fn(locator->thisMObject());
    // Both names are looked for, so a count attribute is noticed under either of them.
    for (const char* absent : {"numLoc", "ca_numloc"})
        EXPECT_FALSE(fn.hasAttribute(absent)) << absent;
    MFnAttribute centres(ShatterLocator::shatter_pos);
    EXPECT_EQ(centres.name(), "shatter_pos");
    EXPECT_EQ(centres.shortName(), "shp");
    EXPECT_TRUE(centres.isArray());
    EXPECT_FALSE(centres.isKeyable());
    EXPECT_TRUE(centres.isStorable());
    MFnAttribute trigger(ShatterLocator::ca_shatter_pos);
    EXPECT_EQ(trigger.shortName(), "cashp");
    EXPECT_FALSE(trigger.isStorable());
    EXPECT_TRUE(trigger.isHidden());
    EXPECT_FALSE(trigger.isConnectable());
    EXPECT_TRUE(centre(locator, 7).isEquivalent(MPoint(0.5, 0.5, 1.0))) << "an element without a value";
    // Asked after the read of element 7, so it also shows that reading an element without a value
    // does not create it.
    EXPECT_EQ(centresOf(locator).numElements(), 0u);
}

TEST_F(OlderPreviewLocator, PullingTheTriggerChangesNothing)
{
    ShatterLocator* locator = cubeWithLocator();
    setCentre(locator, 0, MPoint(0.1, 0.2, 0.3));
    const MPlug trigger(locator->thisMObject(), ShatterLocator::ca_shatter_pos);
    EXPECT_FALSE(trigger.asBool()) << "not handled: the stored value answers";
    // Read a second time, because a first pull that stored something would show up here.
    EXPECT_FALSE(trigger.asBool());
    EXPECT_TRUE(centre(locator, 0).isEquivalent(MPoint(0.1, 0.2, 0.3)));
    EXPECT_EQ(centresOf(locator).numElements(), 1u);
}

TEST_F(OlderPreviewLocator, DrawsAPointTheUnitTriangleAndACrossAndIsBoundedByThem)
{
    ShatterLocator* locator = cubeWithLocator();
    // The recorder's log is static, so earlier calls have to go before the sequence is compared
    // from index 0.
    GlRecorder::clear();
    M3dView view;
    MDagPath path;
    MDagPath::getAPathTo(locator->thisMObject(), path);
    locator->draw(view, path, M3dView::kWireFrame, M3dView::kActive);
    std::vector<std::string> names = GlRecorder::names();
    // One point, a strip of four vertices, then two separate lines: 21 calls in all. The indexes
    // used below depend on this order; the strip, for instance, begins at 5 and its vertices are
    // calls 6 to 9.
    const std::vector<std::string> expected = {
        "beginGL",    "glPushAttrib", "glBegin",     "glVertex3fv", "glEnd",   "glBegin",     "glVertex3f",
        "glVertex3f", "glVertex3f",   "glVertex3f",  "glEnd",       "glBegin", "glVertex3fv", "glVertex3fv",
        "glEnd",      "glBegin",      "glVertex3fv", "glVertex3fv", "glEnd",   "glPopAttrib", "endGL"};
    EXPECT_EQ(names, expected);
    const auto& log = GlRecorder::log();
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_EQ(log[1].args, (std::vector<double>{static_cast<double>(GL_CURRENT_BIT)}));
    EXPECT_EQ(log[2].args, (std::vector<double>{static_cast<double>(GL_POINTS)}));
    EXPECT_EQ(log[5].args, (std::vector<double>{static_cast<double>(GL_LINE_STRIP)}));
    EXPECT_EQ(log[11].args, (std::vector<double>{static_cast<double>(GL_LINES)}));
    EXPECT_EQ(log[15].args, (std::vector<double>{static_cast<double>(GL_LINES)}));
    // The triangle's first corner comes again at the end.
    EXPECT_EQ(log[6].args, (std::vector<double>{1.0, 0.0, 0.0}));
    // The closing corner is compared with a tolerance, so it may be computed again instead of
    // repeated exactly.
    EXPECT_NEAR(log[9].args[0], 1.0, 1e-6);
    EXPECT_NEAR(log[9].args[2], 0.0, 1e-6);
    EXPECT_EQ(log[12].args, (std::vector<double>{-0.5, 0.0, 0.0}));
    EXPECT_EQ(log[13].args, (std::vector<double>{0.5, 0.0, 0.0}));
    EXPECT_EQ(log[17].args, (std::vector<double>{0.0, 0.0, 0.5}));
    for (const auto& call : log)
        EXPECT_NE(call.name, "glColor4f") << "the host's current colour is used";

    EXPECT_TRUE(locator->isBounded());
    const MBoundingBox box = locator->boundingBox();
    // The limits are the corners of an equilateral triangle on the unit circle: (1, 0, 0) and two
    // at x = -0.5, z = ±0.866. The cross reaches 0.5, inside them on z. A larger box passes too.
    EXPECT_LE(box.min().x, -0.5);
    EXPECT_GE(box.max().x, 1.0);
    EXPECT_LE(box.min().z, -std::sqrt(3.0) / 2 + 1e-9);
    EXPECT_GE(box.max().z, std::sqrt(3.0) / 2 - 1e-9);
}
