// The older "zykShatterPreview": centres of the centres style written into
// the locator's elements, nothing else.
#include "support/OlderShatterFixture.h"

using zykhost::LogEntry;

namespace {

// Runs zykShatterPreview as a command string in a test scene, then judges it by its success
// status, the log and the centre elements on the object's locator. Each test builds its own object
// and, where centres matter, attaches the locator before the command runs. Centres set by hand
// beforehand act as markers, showing which elements the command overwrote and which it left alone.
class OlderPreviewCommand : public OlderShatterFixture {
protected:
    static MStatus preview(const MString& arguments)
    {
        return MGlobal::executeCommand("zykShatterPreview " + arguments);
    }
    // Whether p is one of the corners of the cube of half size h about the origin.
    static bool atCorner(const MPoint& p, double h)
    {
        // Signs are dropped, so all eight corners pass: (1, -1, 1) with h = 1 gives three zero
        // differences. All three axes must match, so an edge midpoint such as (1, 0, 1) fails on
        // y.
        return std::fabs(std::fabs(p.x) - h) < 1e-6 && std::fabs(std::fabs(p.y) - h) < 1e-6 &&
               std::fabs(std::fabs(p.z) - h) < 1e-6;
    }
};

}  // namespace

TEST_F(OlderPreviewCommand, CentresStyleWritesTheAskedCentresOnly)
{
    ASSERT_TRUE(run("polyCube -w 2 -h 2 -d 2 -n cube"));
    ShatterLocator* locator = addLocator("cube");
    // Index 3 is the first one past the three requested, and 7 lies outside the cube, so no
    // generated centre could be mistaken for this one.
    setCentre(locator, 3, MPoint(7, 7, 7));
    ASSERT_TRUE(preview("-shatterStyle 2 -numCenters 3 -seed 4 cube"));
    // Three written centres plus the one set by hand.
    EXPECT_EQ(centresOf(locator).numElements(), 4u);
    for (unsigned int i = 0; i < 3; ++i) {
        const MPoint c = centre(locator, i);
        // The cube spans -1 to 1 on each axis; the slack allows for rounding on centres that sit
        // exactly on the boundary.
        EXPECT_LE(std::fabs(c.x), 1.0 + 1e-9) << i;
        EXPECT_LE(std::fabs(c.y), 1.0 + 1e-9) << i;
        EXPECT_LE(std::fabs(c.z), 1.0 + 1e-9) << i;
    }
    // Sharp corners first: (3 + 1) / 2 = 2 interior points replace the last two.
    EXPECT_TRUE(atCorner(centre(locator, 0), 1.0));
    EXPECT_TRUE(centre(locator, 3).isEquivalent(MPoint(7, 7, 7))) << "beyond the count: kept";
}

TEST_F(OlderPreviewCommand, OnCornersTakesEveryCentreFromTheCorners)
{
    ASSERT_TRUE(run("polyCube -w 2 -h 2 -d 2 -n cube"));
    ShatterLocator* locator = addLocator("cube");
    ASSERT_TRUE(preview("-shatterStyle 2 -numCenters 5 -onCorners true -seed 4 cube"));
    ASSERT_EQ(centresOf(locator).numElements(), 5u);
    for (unsigned int i = 0; i < 5; ++i)
        EXPECT_TRUE(atCorner(centre(locator, i), 1.0)) << i;
}

TEST_F(OlderPreviewCommand, OtherStylesChangeNothingAndSucceed)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ShatterLocator* locator = addLocator("cube");
    setCentre(locator, 0, MPoint(0.1, 0.2, 0.3));
    // The trailing space in the flags separates them from "cube", which is appended directly.
    for (const char* flags : {"", "-shatterStyle 1 ", "-shatterStyle 3 -numCenters 4 ", "-shatterStyle 5 "}) {
        scene().clearLog();
        EXPECT_TRUE(preview(MString(flags) + "cube")) << flags;
        // Element 0 is where a first centre would go, so an overwrite shows in its value and an
        // extra centre in the count.
        EXPECT_EQ(centresOf(locator).numElements(), 1u) << flags;
        EXPECT_TRUE(centre(locator, 0).isEquivalent(MPoint(0.1, 0.2, 0.3))) << flags;
    }
}

TEST_F(OlderPreviewCommand, SelectionWithoutGeometryWarnsAndSucceeds)
{
    ASSERT_TRUE(run("createNode transform -n empty"));
    scene().clearLog();
    EXPECT_TRUE(preview("-shatterStyle 2 empty"));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, " invalid selection, not shapes"));
}

TEST_F(OlderPreviewCommand, CentreCountIsWhatTheShatterCanTake)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ShatterLocator* locator = addLocator("cube");
    // The nearest counts outside the accepted range on either side; 16, the upper limit itself,
    // must pass below.
    for (const char* count : {"0", "17"}) {
        // Without this, the error logged for 0 would also satisfy the check for 17.
        scene().clearLog();
        EXPECT_FALSE(preview(MString("-shatterStyle 2 -numCenters ") + count + " cube")) << count;
        EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "-numCenters takes 1 to 16 centres")) << count;
        EXPECT_EQ(centresOf(locator).numElements(), 0u);
    }
    EXPECT_TRUE(preview("-shatterStyle 2 -numCenters 16 cube"));
    EXPECT_EQ(centresOf(locator).numElements(), 16u);
}
