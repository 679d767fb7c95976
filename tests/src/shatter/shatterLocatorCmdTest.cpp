// "zykShatterPreview": preview points, centres, count and settings of the
// locator under a mesh's transform, and the seeds of its previous shatter.
#include "support/ShatterTestFixture.h"

#include "host/MFnNurbsCurve.h"
#include "host/MPlug.h"

using Mgc::MgcVector3;
using zykhost::LogEntry;

namespace {

// Runs the preview command on small scenes and checks what it leaves behind in the locator. The
// helpers build a mesh with a locator under its transform, issue the command, then read results
// from two places: the in-memory point set, whose points are in the locator's local space, and the
// node's plugs, where centres are in world space. Tests that run the command several times on one
// locator rely on that order, because stored centres feed the next run while settings and points
// are replaced.
class PreviewCommand : public ShatterFixture {
protected:
    // A unit cube "cube" at (2, 3, 4) with an empty preview locator.
    ShatterLocatorNode* cubeWithLocator()
    {
        // EXPECT is used because googletest's ASSERT macros need a function returning void; a
        // failure here is recorded and the helper still returns.
        EXPECT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n cube"));
        EXPECT_TRUE(run("move 2 3 4 cube"));
        return addPreviewLocator("cube", {});
    }
    static MStatus preview(const MString& arguments)
    {
        return MGlobal::executeCommand("zykShatterPreview " + arguments);
    }
    static MPlug plugOf(ShatterLocatorNode* locator, const char* name)
    {
        return MFnDependencyNode(locator->thisMObject()).findPlug(name);
    }
    static MPoint centre(ShatterLocatorNode* locator, unsigned int index)
    {
        // Reads the stored values with no matrix applied, so they can be compared directly with
        // world positions such as the cube's pivot.
        const MPlug element = plugOf(locator, "shatter_pos").elementByLogicalIndex(index);
        return MPoint(element.child(0).asDouble(), element.child(1).asDouble(), element.child(2).asDouble());
    }
    static std::vector<MPoint> worldPoints(ShatterLocatorNode* locator, const MPointArray& local)
    {
        MDagPath path;
        MDagPath::getAPathTo(locator->thisMObject(), path);
        std::vector<MPoint> world;
        // The exclusive matrix leaves out the shape itself and holds the transforms above it, so
        // under the moved cube a local (0, 0, 0) becomes (2, 3, 4).
        for (unsigned int i = 0; i < local.length(); ++i)
            world.push_back(local[i] * path.exclusiveMatrix());
        return world;
    }
    static bool insideCube(const MPoint& p)
    {
        // Takes a world point: the cube spans 1.5 to 2.5 in x, 2.5 to 3.5 in y and 3.5 to 4.5 in
        // z. The 1e-9 lets points on a face pass despite rounding in the matrix product.
        return std::abs(p.x - 2.0) <= 0.5 + 1e-9 && std::abs(p.y - 3.0) <= 0.5 + 1e-9 &&
               std::abs(p.z - 4.0) <= 0.5 + 1e-9;
    }
};

}  // namespace

TEST_F(PreviewCommand, PointCountFollowsNumShardsUpTo128)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    ASSERT_NE(locator, nullptr);
    ASSERT_TRUE(preview("-numShards 500 -seed 3 -drawPoints cube"));
    EXPECT_EQ(locator->pointSet().points.length(), 128u);
    for (const MPoint& p : worldPoints(locator, locator->pointSet().points))
        EXPECT_TRUE(insideCube(p)) << "world space, inside the mesh: " << p.x << " " << p.y << " " << p.z;
    ASSERT_TRUE(preview("-numShards 7 -seed 3 -drawPoints cube"));
    EXPECT_EQ(locator->pointSet().points.length(), 7u);
    ASSERT_TRUE(preview("-drawPoints cube"));
    EXPECT_EQ(locator->pointSet().points.length(), 0u) << "no -numShards: the preview becomes empty";
}

TEST_F(PreviewCommand, UniformStyleLeavesTheCentresAlone)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    // The locator stores the style counted from zero, so flag 1 is kept as 0, and leaving the flag
    // out is kept as -1. Both give uniform points.
    for (const char* style : {"", "-shatterStyle 1 "}) {
        ASSERT_TRUE(preview(MString("-numShards 6 ") + style + "-drawPoints cube"));
        EXPECT_EQ(plugOf(locator, "shatter_pos").numElements(), 0u) << style;
        EXPECT_EQ(plugOf(locator, "numLoc").asInt(), 1) << style;
        EXPECT_EQ(locator->pointSet().style, style[0] == '\0' ? -1 : 0);
        EXPECT_EQ(locator->pointSet().points.length(), 6u);
    }
}

TEST_F(PreviewCommand, CentresStyleWritesFiveCentresOnceAndReadsThemBack)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    ASSERT_TRUE(preview("-numShards 10 -shatterStyle 2 -numCenters 3 -seed 5 -drawPoints cube"));
    const MPlug centres = plugOf(locator, "shatter_pos");
    // The array gets five elements even though three centres are asked for; numLoc holds the
    // requested 3.
    ASSERT_EQ(centres.numElements(), 5u);
    EXPECT_EQ(plugOf(locator, "numLoc").asInt(), 3);
    std::vector<MPoint> first;
    for (unsigned int i = 0; i < 5; ++i) {
        first.push_back(centre(locator, i));
        EXPECT_TRUE(insideCube(first.back())) << "centre " << i;
    }
    EXPECT_EQ(locator->pointSet().points.length(), 10u);

    // The artist moves a centre; the next run keeps it and picks no new ones.
    const MPlug moved = centres.elementByLogicalIndex(1);
    moved.child(0).setValue(2.25);
    moved.child(1).setValue(3.25);
    moved.child(2).setValue(4.25);
    // The seed changes from 5 to 9 so that a fresh random pick would show up as different centres.
    // The unchanged ones must match the first run's values.
    ASSERT_TRUE(preview("-numShards 10 -shatterStyle 2 -numCenters 3 -seed 9 -drawPoints cube"));
    EXPECT_EQ(centres.numElements(), 5u);
    EXPECT_TRUE(centre(locator, 1).isEquivalent(MPoint(2.25, 3.25, 4.25)));
    for (unsigned int i : {0u, 2u, 3u, 4u})
        EXPECT_TRUE(centre(locator, i).isEquivalent(first[i])) << i;
    EXPECT_EQ(locator->pointSet().style, 1);
}

TEST_F(PreviewCommand, SinglePositionStylesStartAtTheWorldRotatePivot)
{
    for (const char* style : {"3", "4"}) {
        // Gives style 4 a new scene, so it doesn't read back the centre that the style 3 pass
        // moved to x 2.3. googletest also calls SetUp before the body and TearDown after it, so
        // the fixture must bear two of either in a row.
        SetUp();
        ShatterLocatorNode* locator = cubeWithLocator();
        ASSERT_TRUE(preview(MString("-numShards 8 -numRings 1 -shatterStyle ") + style + " -drawPoints cube"));
        EXPECT_TRUE(centre(locator, 0).isEquivalent(MPoint(2, 3, 4))) << "style " << style;
        EXPECT_EQ(plugOf(locator, "shatter_pos").numElements(), 5u);
        EXPECT_EQ(plugOf(locator, "numLoc").asInt(), 1);
        // A second run starts from the stored centre, wherever it was moved.
        const MPlug element = plugOf(locator, "shatter_pos").elementByLogicalIndex(0);
        element.child(0).setValue(2.3);
        ASSERT_TRUE(preview(MString("-numShards 8 -numRings 1 -shatterStyle ") + style + " -drawPoints cube"));
        EXPECT_TRUE(centre(locator, 0).isEquivalent(MPoint(2.3, 3, 4)));
        TearDown();
    }
}

TEST_F(PreviewCommand, SettingsAreStoredAsTheGeneratorUsedThem)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    // Widths 0 and 0.005 are raised to the minimum, which is the float 0.01 widened to double,
    // hence the long literal for an exact comparison. Style 3 stores one ring more than the flag:
    // 2 gives 3, none gives 1. The cases share a locator, so the zeros expected after the axis 2
    // and noise 0.1 case also show that settings don't carry over.
    const struct {
        const char* flags;
        double width;
        std::int32_t rings;
        std::int16_t axis;
        double noise;
    } cases[] = {
        {"-width 0", 0.009999999776482582, 0, 0, 0.0},
        {"-width 0.005", 0.009999999776482582, 0, 0, 0.0},
        {"-width 0.4 -radialAxis 2 -noise 0.1", 0.4, 0, 2, 0.1},
        {"-shatterStyle 3 -numRings 2 -width 0.5", 0.5, 3, 0, 0.0},
        {"-shatterStyle 3 -width 0.5", 0.5, 1, 0, 0.0},  // no rings: the generator takes one
        // The largest count the parser passes is held, not wrapped round.
        {"-numRings 2147483647 -width 0.5", 0.5, 2147483647, 0, 0.0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(preview(MString("-numShards 12 -seed 2 ") + c.flags + " -drawPoints cube")) << c.flags;
        EXPECT_EQ(locator->pointSet().width, c.width) << c.flags;
        EXPECT_EQ(locator->pointSet().numRings, c.rings) << c.flags;
        EXPECT_EQ(locator->pointSet().radialAxis, c.axis) << c.flags;
        EXPECT_EQ(locator->pointSet().noise, c.noise) << c.flags;
    }
}

TEST_F(PreviewCommand, KeepsOnlyThePointsTheGeneratorMade)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    // Three rings of 10 / 3 points each: 9 points for 10 asked.
    ASSERT_TRUE(preview("-numShards 10 -shatterStyle 3 -numRings 2 -width 0.5 -drawPoints cube"));
    EXPECT_EQ(locator->pointSet().points.length(), 9u);
    for (const MPoint& p : worldPoints(locator, locator->pointSet().points))
        EXPECT_FALSE(p.isEquivalent(MPoint::origin)) << "no padding at the origin";
}

TEST_F(PreviewCommand, RefusalsAndTheirMessages)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    addPreviewLocator("cube", {});
    MPointArray cvs;
    for (double x : {-2.0, 0.0, 2.0})
        cvs.append(MPoint(x, 0.0, 0.0));
    MFnNurbsCurve curve;
    MFnDagNode(curve.createWithEditPoints(cvs)).setName("wire");
    ASSERT_TRUE(run("createNode -n loose transform"));
    // Style 5 without a spline is an error whether or not drawing is asked for. An object without
    // a mesh is reported as information, yet the command still fails.
    const struct {
        const char* arguments;
        LogEntry::Kind kind;
        const char* message;
    } cases[] = {
        {"-numShards 8 -shatterStyle 5 cube", LogEntry::Kind::Error, "path not present"},
        {"-numShards 8 -shatterStyle 5 -drawPoints cube", LogEntry::Kind::Error, "path not present"},
        {"-numShards 8 -drawPoints wire", LogEntry::Kind::Info, " no poly object selected"},
        {"-numShards 8 loose", LogEntry::Kind::Info, " no poly object selected"},
    };
    for (const auto& c : cases) {
        // Two pairs of cases expect the same text, so a message left from the previous case could
        // otherwise satisfy the check.
        scene().clearLog();
        EXPECT_FALSE(preview(c.arguments)) << c.arguments;
        EXPECT_TRUE(loggedContains(c.kind, c.message)) << c.arguments;
    }
    scene().clearLog();
    EXPECT_TRUE(preview("-numShards 8 wire")) << "without -drawPoints a curve is not looked at";
    EXPECT_FALSE(preview("")) << "one object is needed";
}

TEST_F(PreviewCommand, PathStyleSamplesTheCurve)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    MPointArray cvs;
    // The curve runs along the cube's middle line at y 3, z 4, entering at x 1.5 and leaving at x
    // 2.5, so part of it lies inside the mesh.
    for (double x : {0.0, 1.5, 2.5, 4.0})
        cvs.append(MPoint(x, 3.0, 4.0));
    MFnNurbsCurve curve;
    MFnDagNode(curve.createWithEditPoints(cvs)).setName("wire");
    ASSERT_TRUE(preview("-numShards 12 -shatterStyle 5 -spline wire -width 0.1 -seed 1 -drawPoints cube"));
    const unsigned int made = locator->pointSet().points.length();
    EXPECT_GE(made, 2u);
    // The path style may make fewer points than the 12 asked for, so the test fixes a range and
    // not an exact count.
    EXPECT_LE(made, 12u);
    for (const MPoint& p : worldPoints(locator, locator->pointSet().points))
        EXPECT_FALSE(p.isEquivalent(MPoint::origin)) << "no padding at the origin";
    EXPECT_EQ(plugOf(locator, "shatter_pos").numElements(), 0u) << "the path style moves no centres";
}

TEST_F(PreviewCommand, WithoutLocatorOrDrawPointsNothingChanges)
{
    ASSERT_TRUE(run("polyCube -n bare"));
    EXPECT_TRUE(preview("-numShards 8 -drawPoints bare")) << "no locator: success, nothing made";
    ShatterLocatorNode* locator = cubeWithLocator();
    const std::vector<MgcVector3> kept = {{2, 3, 4}};
    // One known point serves as a marker: had the command redrawn the preview, the count would no
    // longer be 1.
    locator->setPoints(kept.data(), 1);
    // Style 2 would write five centres if -drawPoints were given, so the empty array below shows
    // that the flag guards the plugs as well as the points.
    ASSERT_TRUE(preview("-numShards 8 -shatterStyle 2 -numCenters 2 cube"));
    EXPECT_EQ(locator->pointSet().points.length(), 1u);
    EXPECT_EQ(plugOf(locator, "shatter_pos").numElements(), 0u);
}

TEST_F(PreviewCommand, PreviousShatterSeedsBecomeThePreviousPoints)
{
    ShatterLocatorNode* locator = cubeWithLocator();
    const std::vector<MgcVector3> kept = {{9, 9, 9}};
    locator->setPreviousPoints(kept.data(), 1);
    ASSERT_TRUE(preview("-numShards 4 -drawPoints cube"));
    ASSERT_EQ(locator->pointSet().previousPoints.length(), 1u) << "never shattered: previous points stay";

    ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n rock"));
    const MDagPath rock = meshOf("rock");
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 6 -seed 2 rock", shards));
    // The locator is added after the shatter and starts empty, so its previous points can only
    // come from the preview run reading the mesh's history.
    ShatterLocatorNode* rockLocator = addPreviewLocator("rock", {});
    ASSERT_TRUE(preview("-numShards 4 -drawPoints rock"));
    // The cast gives null if the node fed by the mesh is of another type, and the assertion then
    // stops the test before it is used.
    const voronoiNode* history = dynamic_cast<voronoiNode*>(MFnDependencyNode(historyFedBy(rock)).userNode());
    ASSERT_NE(history, nullptr);
    const MPointArray& previous = rockLocator->pointSet().previousPoints;
    ASSERT_EQ(previous.length(), history->numVoroPoints());
    // The test never moves rock from the origin, so local and world coordinates agree and the
    // seeds compare without conversion.
    for (unsigned int j = 0; j < previous.length(); ++j)
        EXPECT_TRUE(previous[j].isEquivalent(history->voroPoint(j, false), 1e-6)) << j;
}
