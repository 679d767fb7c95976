// The Voronoi shatter of one mesh: cells, shard ids, history.
#include "support/ShatterTestFixture.h"

#include <set>

#include "host/MFnNurbsCurve.h"
#include "host/OutputCapture.h"
#include "src/shatter/ShatterMesh.h"
#include "src/shatter/ShatterPointSet.h"
#include "src/shatter/VoronoiCells.h"
#include "support/CutPartMeshes.h"

using Mgc::MgcVector3;
using zykhost::LogEntry;

namespace {

// Checks the shatter of a single mesh, either by calling shatterMesh and the cell cutter directly
// or by running the shatter command through the fixture. The direct tests hand over a point set as
// seeds and read back shard names, shard objects and the history transform. DirectShatter bundles
// what such a call needs and keeps a progress window open around it. The expected volumes, ids and
// seed orders follow from planes halfway between the seeds, so moving a seed or resizing a mesh
// changes them.
class ShatterOneMesh : public ShatterFixture {
public:
    void SetUp() override
    {
        ShatterFixture::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test here runs without
        // the cut-face type declared.
        ASSERT_TRUE(run(MString("blindDataType -id ") + kCutFaceBlindDataId + kCutFaceTypeDeclaration));
    }
    // A comb: a spine [0,1] x [0,5] with three teeth reaching to x = 4, one
    // unit thick; convex faces only.
    static MDagPath makeComb()
    {
        // The corners run counter-clockwise. (1, 0) and (1, 5) lie on straight edges but are
        // needed: they end the edges that the spine face shares with the outer teeth.
        const double loop[14][2] = {{0, 0}, {1, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 2}, {4, 2},
                                    {4, 3}, {1, 3}, {1, 4}, {4, 4}, {4, 5}, {1, 5}, {0, 5}};
        organic::PolygonSoup soup;
        for (double z : {0.0, 1.0})
            for (const auto& p : loop)
                soup.points.push_back({p[0], p[1], z});
        const std::vector<std::vector<int>> tops = {
            {0, 1, 4, 5, 8, 9, 12, 13}, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
        for (const auto& top : tops) {
            // Points 14 to 27 are the z = 1 copy of the outline, so adding 14 lifts a face to the
            // upper side. The lower face takes the same corners in reverse, so that it too faces
            // outward.
            std::vector<int> up, down;
            for (int v : top)
                up.push_back(v + 14);
            for (auto it = top.rbegin(); it != top.rend(); ++it)
                down.push_back(*it);
            soup.faces.push_back(up);
            soup.faces.push_back(down);
        }
        for (int a = 0; a < 14; ++a) {
            // Wraps round to close the outline: a = 13 gives the side face 13, 0, 14, 27.
            const int b = (a + 1) % 14;
            soup.faces.push_back({a, b, b + 14, a + 14});
        }
        return makeSoupMesh("comb", soup);
    }
};

// The progress window a shatter command holds while shatterMesh runs.
struct HeldProgressWindow {
    HeldProgressWindow()
    {
        MProgressWindow::reserve();
        MProgressWindow::setProgressRange(0, 100);
        MProgressWindow::startProgress();
    }
    // Runs at scope exit, so the window is also ended when a failed ASSERT returns early from a
    // test.
    ~HeldProgressWindow() { MProgressWindow::endProgress(); }
};

// shatterMesh run as the command runs it, seeds given as a preview's points.
struct DirectShatter {
    // Declared first, so that the window opens before the other members exist and ends after they
    // are destroyed.
    HeldProgressWindow window;
    MDagModifier modifier;
    ShatterContext context;
    MStringArray names;

    // The context points at this object's own modifier, so a copied DirectShatter would still
    // refer to the modifier of the one it was copied from.
    DirectShatter() { context.modifier = &modifier; }
    MStatus operator()(const MDagPath& mesh, ShatterPointSet& seeds, bool newCutMaterial = false)
    {
        return shatterMesh(context, mesh, seeds.points.length(), 0, MFnNurbsCurve(), newCutMaterial, seeds, names);
    }
};

}  // namespace

// The seeds' bisector is the plane x = 2.5. Cell 1 keeps the spine (volume 5) and three tooth
// stubs of 1.5 each, 9.5 in all; cell 2 is three loose tooth ends of 1.5. One part of a cell
// carries the plain cell number and the others add 10000 each: 2, 10002, 20002.
TEST_F(ShatterOneMesh, CellThatFallsApartGivesOneShardPerPartWithItsId)
{
    const MDagPath comb = makeComb();
    ASSERT_TRUE(isClosed(comb));
    ASSERT_NEAR(volumeOf(comb), 14.0, 1e-12);
    ShatterPointSet seeds;
    seeds.points.append(MPoint(0.5, 2.5, 0.5));  // the spine's seed: cell 1
    seeds.points.append(MPoint(4.5, 2.5, 0.5));  // the teeth's seed: cell 2
    DirectShatter shatterComb;
    ASSERT_TRUE(shatterComb(comb, seeds));
    const MStringArray& names = shatterComb.names;
    const MString mesh = MFnDependencyNode(comb.node()).name();
    // Compared as a set, so the order in which the parts of a cell come out is left open; a
    // repeated name would vanish here, but the object count below must still be four.
    std::set<std::string> got;
    for (unsigned int i = 0; i < names.length(); ++i)
        got.insert(names[i].str());
    const std::set<std::string> expected = {mesh.str() + "_shard1", mesh.str() + "_shard2", mesh.str() + "_shard10002",
                                            mesh.str() + "_shard20002"};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(shatterComb.context.shardObjects.length(), 4u);
    for (unsigned int i = 0; i < names.length(); ++i) {
        const MDagPath shard = meshOf(names[i]);
        EXPECT_TRUE(isClosed(shard)) << names[i];
        EXPECT_NEAR(volumeOf(shard), names[i] == mesh + "_shard1" ? 9.5 : 1.5, 1e-9) << names[i];
    }
}

TEST_F(ShatterOneMesh, TwoSeedsGiveIdsOneAndTwoOfEqualVolume)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ShatterPointSet seeds;
    // The seeds mirror each other through the origin, so their bisector passes through the cube's
    // centre and halves its volume of 1.
    seeds.points.append(MPoint(0.1, -0.2, 0.05));
    seeds.points.append(MPoint(-0.1, 0.2, -0.05));
    DirectShatter shatterCube;
    ASSERT_TRUE(shatterCube(meshOf("cube"), seeds));
    const MStringArray& names = shatterCube.names;
    ASSERT_EQ(names.length(), 2u);
    EXPECT_EQ(names[0], "cubeShape_shard1");
    EXPECT_EQ(names[1], "cubeShape_shard2");
    EXPECT_NEAR(volumeOf(meshOf(names[0])), 0.5, 1e-12);
    EXPECT_NEAR(volumeOf(meshOf(names[1])), 0.5, 1e-12);
}

TEST_F(ShatterOneMesh, HistoryRecordsTheSortedSeedsAndTheSettings)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    DirectShatter shatterCube;
    ShatterContext& context = shatterCube.context;
    context.cutMaterialName = "rockCut";
    ShatterPointSet seeds;
    seeds.style = 3;
    seeds.numRings = 4;
    seeds.noise = 0.25;
    seeds.points.append(MPoint(0.3, 0, 0));
    seeds.points.append(MPoint(-0.3, 0, 0));
    seeds.previousPoints.append(MPoint(0, 0.3, 0));
    seeds.matrix(3, 2) = 0.1;  // the locator's transform moved by 0.1 in z
    ASSERT_TRUE(shatterCube(meshOf("cube"), seeds, true));
    ASSERT_FALSE(context.historyTransform.isNull());
    auto* history =
        dynamic_cast<voronoiNode*>(MFnDependencyNode(MFnDagNode(context.historyTransform).child(0)).userNode());
    ASSERT_NE(history, nullptr);
    const ShatterPointSet& record = history->pointSet();
    EXPECT_EQ(record.style, 3);
    EXPECT_EQ(record.numRings, 4);
    EXPECT_EQ(record.noise, 0.25);
    EXPECT_EQ(record.cutMaterialName, "rockCut") << "a new cut material was used";
    // The two points and the one previous point are recorded as a single list. Measured from (0.3,
    // 0, 0), the previous point is about 0.42 away and (-0.3, 0, 0) is 0.6 away, hence the order
    // below.
    ASSERT_EQ(record.points.length(), 3u);
    EXPECT_EQ(record.points[0], MPoint(0.3, 0, 0.1)) << "first seed first";
    EXPECT_EQ(record.points[1], MPoint(0, 0.3, 0.1)) << "then by distance to it";
    EXPECT_EQ(record.points[2], MPoint(-0.3, 0, 0.1));
    ASSERT_EQ(record.previousPoints.length(), 1u);
    EXPECT_EQ(record.previousPoints[0], MPoint(0, 0.3, 0.1));
    EXPECT_EQ(history->getIndex(), 1);
}

// Once the twin is dropped a single seed is left, which has no bisector to cut with. The call must
// then fail without leaving names, a history transform or a used node index behind.
TEST_F(ShatterOneMesh, OneSeedMakesNoShardAndNoHistory)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ShatterPointSet seeds;
    seeds.points.append(MPoint(0, 0, 0));
    seeds.points.append(MPoint(0, 0, 0));  // the same point again
    DirectShatter shatterCube;
    EXPECT_EQ(shatterCube(meshOf("cube"), seeds), MS::kFailure);
    EXPECT_EQ(shatterCube.names.length(), 0u);
    EXPECT_TRUE(shatterCube.context.historyTransform.isNull());
    EXPECT_EQ(voronoiNode::indexCounter(), 0);
}

TEST_F(ShatterOneMesh, DuplicateSeedsAndShortBisectorsAreSkipped)
{
    // The third seed repeats the first and the fourth is only 5e-10 from the second, so both go.
    // The survivors close up at the front in their old order, which puts (0, 2, 0) at index 2.
    MgcVector3 seeds[5] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 5e-10}, {0, 2, 0}};
    EXPECT_EQ(removeDuplicateSeeds(seeds, 5), 3u);
    EXPECT_EQ(seeds[2], MgcVector3(0, 2, 0));

    cutparts::Part cube = cutparts::box(MgcVector3(-1, -1, -1), MgcVector3(1, 1, 1));
    // The cell's own seed comes first and the others follow by distance. The seed at x = 0.5 gives
    // the plane x = 0.25, which cuts the box; the one at x = 9 gives x = 4.5, beyond its side at x
    // = 1. Each of the three other seeds thus lands in exactly one count.
    const MgcVector3 order[4] = {{0, 0, 0}, {0, 0, 0}, {0.5, 0, 0}, {9, 0, 0}};
    VoronoiCellCounts counts;
    ASSERT_TRUE(cutVoronoiCell(cube.get(), order, 4, false, &counts));
    EXPECT_EQ(counts.skipped, 1u) << "the twin seed gives no plane";
    EXPECT_EQ(counts.cuts, 1u);
    EXPECT_EQ(counts.unchanged, 0u);
    EXPECT_EQ(counts.unreached, 1u) << "the far seed's plane misses the cell and is passed over";
    EXPECT_FALSE(cutVoronoiCell(nullptr, order, 4, false, &counts));
}

TEST_F(ShatterOneMesh, RadialStyleWithOneRingShowsNoRingWarning)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    // Must be a named object: an unnamed temporary would be destroyed before the shatter command
    // runs.
    const CancelShatterAt fewCells(4);
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 64 -shatterStyle 3 -numRings 0 -seed 2 cube", shards));
    EXPECT_FALSE(loggedContains(LogEntry::Kind::Warning, "number of rings increased"));
    // More than one shard shows that the command really cut the cube, so the missing warning is
    // not just the result of a run that did nothing.
    EXPECT_GT(shards.length(), 1u);
}

TEST_F(ShatterOneMesh, PathStyleCutsAlongTheCurveThatCrossesTheMesh)
{
    ASSERT_TRUE(run("polyCube -w 4 -h 1 -d 1 -n bar"));
    ASSERT_TRUE(run("polyCube -n aside"));
    ASSERT_TRUE(run("move -r 0 10 0 aside"));
    MPointArray cvs;
    // The bar spans x from -2 to 2, so a curve from -3 to 3 enters and leaves it, while the second
    // cube, moved up by 10, stays clear of the curve.
    for (double x : {-3.0, -1.0, 1.0, 3.0})
        cvs.append(MPoint(x, 0.0, 0.0));
    MFnNurbsCurve curve;
    const MObject path = curve.createWithEditPoints(cvs);
    MFnDagNode(path).setName("cut");
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 6 -shatterStyle 5 -spline cut -seed 4 -width 0.2 bar", shards));
    EXPECT_GT(shards.length(), 1u);
    // Empties the log so that the warnings looked for below can only come from the second command.
    scene().clearLog();
    EXPECT_FALSE(shatter("-numShards 6 -shatterStyle 5 -spline cut -seed 4 aside", shards));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, "aside cannot be shattered with those params"));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, " the path is not crossing the objects, shatter fail"));
}

TEST_F(ShatterOneMesh, FailedProgressStepsAreReportedWithTheirLines)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    // Set up by hand because DirectShatter would open the progress window that this test has to do
    // without.
    MDagModifier modifier;
    ShatterContext context;
    context.modifier = &modifier;
    ShatterPointSet seeds;
    seeds.points.append(MPoint(-0.2, 0, 0));
    seeds.points.append(MPoint(0.2, 0, 0));
    MStringArray names;
    OutputCapture capture;  // no progress window held: its calls fail
    ASSERT_TRUE(shatterMesh(context, meshOf("cube"), 2, 0, MFnNurbsCurve(), false, seeds, names));
    const std::string err = capture.err();
    // The failed progress calls are only reported: shatterMesh still succeeds and both shards are
    // made.
    EXPECT_NE(err.find("\nAPI error detected in src/shatterCmd at line 467\n"), std::string::npos) << err;
    EXPECT_NE(err.find("\nAPI error detected in src/shatterCmd at line 468\n"), std::string::npos) << err;
    EXPECT_EQ(names.length(), 2u);
}
