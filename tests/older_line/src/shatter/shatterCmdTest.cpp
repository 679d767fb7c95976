// The older line's "zykShatter" end to end on meshes of the host stand-in.
#include "support/OlderShatterFixture.h"

#include <cmath>

#include "geometry/math/MgcMath.h"
#include "host/MFnNurbsCurve.h"
#include "host/MFnTransform.h"
#include "host/MTimer.h"
#include "host/OutputCapture.h"

using zykhost::LogEntry;

namespace {

// Runs "zykShatter" on small host meshes and judges the result in three places: the shards it
// returns, the voronoiNode that records the seeds, and the log of commands and messages. The usual
// path is to build a mesh, shatter it, take the first shard's history and compare its seeds or
// settings. Seeds are stored in the space of the history transform, so checks against world
// positions go through worldPointsOf. The log keeps growing across commands, so tests that compare
// it clear it first.
class OlderShatterCommand : public OlderShatterFixture {
protected:
    static bool visible(const MString& node) { return MFnDependencyNode(nodeOf(node)).findPlug("visibility").asBool(); }
    static bool exists(const MString& node)
    {
        // Adding a name to a selection list fails when no node has it, so the status is the
        // answer.
        MSelectionList list;
        return static_cast<bool>(list.add(node));
    }
    static bool selected(const MString& node)
    {
        MSelectionList active;
        MGlobal::getActiveSelectionList(active);
        MStringArray names;
        active.getSelectionStrings(names);
        for (unsigned int i = 0; i < names.length(); ++i)
            if (names[i] == node)
                return true;
        return false;
    }
    // Face f of the mesh lies in the plane bisecting the seeds a and b.
    static bool onBisector(const MFnMesh& mesh, int f, const MPoint& a, const MPoint& b)
    {
        // A point p is on the bisecting plane when (p - mid) * n, a dot product, is 0. That
        // product grows with the length of n, so the tolerance is multiplied by it and stays a
        // distance of 1e-6. For a = (1, 0, 0) and b = (-1, 0, 0), n is (2, 0, 0), and a corner at
        // x = 0.001 gives 0.002, above 2e-6.
        const MVector n = a - b;
        const MPoint mid = a + (b - a) * 0.5;
        MIntArray corners;
        mesh.getPolygonVertices(f, corners);
        for (unsigned int k = 0; k < corners.length(); ++k) {
            MPoint p;
            mesh.getPoint(corners[k], p, MSpace::kWorld);
            if (std::fabs((p - mid) * n) > 1e-6 * n.length())
                return false;
        }
        return true;
    }
    // Shards that fill the source without gaps or overlaps add up to the source's own volume,
    // which is what the callers compare.
    static double totalVolume(const MStringArray& shards)
    {
        double total = 0.0;
        for (double v : sortedVolumes(shards))
            total += v;
        return total;
    }
};

}  // namespace

TEST_F(OlderShatterCommand, CubeShattersIntoClosedShardsRecordedInTheirOwnHistory)
{
    ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n cube"));
    ASSERT_TRUE(run("move -r 3 0 0 cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 20 -seed 7 -shatterStyle 1 cube", shards));
    ASSERT_GE(shards.length(), 20u);
    for (unsigned int i = 0; i < shards.length(); ++i) {
        const MDagPath shard = meshOf(shards[i]);
        EXPECT_TRUE(isClosed(shard)) << shards[i];
        MFnMesh fn(shard);
        // The fallback of -1 is below the accepted values, so a face without a cut-face value
        // fails: outer faces need one as well as cut faces.
        for (int f = 0; f < fn.numPolygons(); ++f)
            EXPECT_GE(cutFaceValue(fn, f, -1), 0) << shards[i] << " face " << f;
    }
    EXPECT_NEAR(totalVolume(shards), 1.0, 1e-6);
    EXPECT_FALSE(visible("cube"));

    voronoiNode* history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->points.length(), 20u);
    EXPECT_EQ(history->getIndex(), 1);
    // The recorded style counts from 0 while the flag counts from 1: -shatterStyle 1 is stored as
    // 0, and style 2 is stored as 1 in the centres test.
    EXPECT_EQ(history->style, 0);
    EXPECT_TRUE(MFnDependencyNode(history->thisMObject()).findPlug("inShape").isNull()) << "no shape input";
    // The history transform took the cube's placement: the seeds are kept in
    // its own space, about the origin, and lie in the cube in world space.
    MDagPath historyPath;
    MDagPath::getAPathTo(history->thisMObject(), historyPath);
    // Steps up from the history node to its transform, which holds the placement.
    historyPath.pop();
    EXPECT_TRUE(MFnTransform(historyPath).getTranslation(MSpace::kTransform).isEquivalent(MVector(3, 0, 0)));
    for (unsigned int i = 0; i < 20; ++i) {
        EXPECT_LE(std::fabs(history->points[i].x), 0.5 + 1e-9);
        EXPECT_LE(std::fabs(history->points[i].y), 0.5 + 1e-9);
        EXPECT_LE(std::fabs(history->points[i].z), 0.5 + 1e-9);
    }
    // Moving the transform by 5 may change the seeds' world positions but not the stored ones. If
    // they were converted again, y would leave the range of 0.5.
    run("move -r 0 5 0 " + MFnDependencyNode(historyPath.node()).name());
    EXPECT_LE(std::fabs(history->points[0].y), 0.5 + 1e-9) << "converted once, at creation";
}

TEST_F(OlderShatterCommand, ShardCountsHaveNoCapAndTheTableFitsEveryCount)
{
    ASSERT_TRUE(run("polyCube -w 4 -h 4 -d 4 -n cube"));
    // Stays in force to the end of the test and so covers all three shatters. Cutting can stop
    // early because the checks read the seed count from the history, which is complete even then.
    const CancelShatterAt fewCells(1);
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 100 -seed 5 cube", shards));
    voronoiNode* history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->points.length(), 100u) << "100 seeds, not 64";

    // The range's ends are equal: the count is -numShards, above them.
    ASSERT_TRUE(run("polyCube -w 4 -h 4 -d 4 -n second"));
    ASSERT_TRUE(shatter("-numShards 50 -minNumShards 10 -maxNumShards 10 -seed 5 second", shards));
    history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->points.length(), 50u);

    // A range given the wrong way round draws between its ends.
    ASSERT_TRUE(run("polyCube -w 4 -h 4 -d 4 -n third"));
    ASSERT_TRUE(shatter("-minNumShards 30 -maxNumShards 6 -seed 5 third", shards));
    history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    // Both ends belong to the range, so 6 and 30 themselves are accepted.
    EXPECT_GE(history->points.length(), 6u);
    EXPECT_LE(history->points.length(), 30u);
}

TEST_F(OlderShatterCommand, EverySeedComesFromItsOwnMesh)
{
    ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n near"));
    ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n far"));
    ASSERT_TRUE(run("move -r 10 0 0 far"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 12 -seed 3 -shatterStyle 2 -width 1 near far", shards));
    for (const char* name : {"near", "far"}) {
        const double x = std::string(name) == "far" ? 10.0 : 0.0;
        voronoiNode* history = nullptr;
        // The shards of both meshes come back in one array, so the first one whose name starts
        // with this mesh's shape name leads to its history.
        for (unsigned int i = 0; i < shards.length() && history == nullptr; ++i)
            if (shards[i].str().rfind(std::string(name) + "Shape_shard", 0) == 0)
                history = historyOfShard(shards[i]);
        ASSERT_NE(history, nullptr) << name;
        // World positions are needed here: the stored seeds lie about the origin for both meshes
        // and would not tell near from far.
        const MPointArray seeds = worldPointsOf(history);
        ASSERT_GE(seeds.length(), 2u) << name;
        for (unsigned int i = 0; i < seeds.length(); ++i)
            EXPECT_LT(std::fabs(seeds[i].x - x), 0.5 + 1e-6) << name << " seed " << i;
    }
}

TEST_F(OlderShatterCommand, CentresStyleMakesUniformSeedsBesideTheClusters)
{
    ASSERT_TRUE(run("polyCube -w 2 -h 2 -d 2 -n cube"));
    const CancelShatterAt fewCells(1);
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 20 -seed 4 -shatterStyle 2 -numCenters 1 -width 1 cube", shards));
    voronoiNode* history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    // truncate(20 x 0.15) = 3 uniform seeds, then pairs around the centre
    // until 16 of the 17 asked for are made.
    EXPECT_EQ(history->points.length(), 3u + 16u);
    EXPECT_EQ(history->style, 1);

    ASSERT_TRUE(run("polyCube -w 2 -h 2 -d 2 -n corners"));
    ASSERT_TRUE(
        shatter("-numShards 20 -seed 4 -shatterStyle 2 -numCenters 1 -onCorners true -width 1 corners", shards));
    history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    // With -onCorners no uniform share is taken off, and 20 is even, so the pairs reach it
    // exactly.
    EXPECT_EQ(history->points.length(), 20u) << "all around the corner centre";
}

TEST_F(OlderShatterCommand, PreviewLocatorCentresAreTheClusterCentres)
{
    ASSERT_TRUE(run("polyCube -w 4 -h 4 -d 4 -n cube"));
    ShatterLocator* locator = addLocator("cube");
    ASSERT_NE(locator, nullptr);
    // The centres lie well apart: 2.4 between the nearest two of these, and about 2.08 from each
    // to the origin. A seed within 0.6 of one is therefore not within 0.6 of another.
    const MPoint given[] = {{1.2, 1.2, 1.2}, {-1.2, 1.2, 1.2}, {1.2, -1.2, 1.2}};
    for (unsigned int i = 0; i < 3; ++i)
        setCentre(locator, i, given[i]);
    const CancelShatterAt fewCells(1);
    MStringArray shards;
    // 100 seeds: 11 uniform, then 89 in clusters of 17 asked per centre
    // (9 pairs each) about the three given centres and, for centres 3 and 4
    // without elements, the origin.
    ASSERT_TRUE(shatter("-numShards 100 -seed 8 -shatterStyle 2 -numCenters 5 -width 0.1 cube", shards));
    voronoiNode* history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->points.length(), 11u + 88u);
    const MPoint centres[] = {given[0], given[1], given[2], MPoint(0, 0, 0), MPoint(0, 0, 0)};
    // Pairs overshoot the 17 asked: 9 pairs make 18 seeds, so four centres use 72 of the 89. The
    // last has 17 left and stops at 8 pairs, 16 seeds, because a ninth would go past the total.
    // That gives 72 + 16 = 88.
    const unsigned int sizes[] = {18, 18, 18, 18, 16};
    // The uniform seeds come first in the array and the clusters follow in centre order, so centre
    // 0 has seeds 11 to 28 and centre 1 has 29 to 46.
    unsigned int at = 11;
    for (int c = 0; c < 5; ++c)
        for (unsigned int k = 0; k < sizes[c]; ++k, ++at)
            EXPECT_LT(history->points[at].distanceTo(centres[c]), 0.6) << "centre " << c << " seed " << at;
}

TEST_F(OlderShatterCommand, RadialStyleCutsColumnsThenRings)
{
    ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n cube"));
    MStringArray shards;
    // 10 seeds in 3 rings: 3 per ring, 9 used.
    ASSERT_TRUE(shatter("-numShards 10 -seed 3 -shatterStyle 3 -numRings 2 cube", shards));
    voronoiNode* history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->points.length(), 9u);
    // The flag's value plus one: -numRings 2 makes three rings.
    EXPECT_EQ(history->numRings, 3);
    EXPECT_NEAR(totalVolume(shards), 1.0, 1e-6);
    const MPointArray seeds = worldPointsOf(history);
    bool columnCut = false, ringCut = false;
    for (unsigned int s = 0; s < shards.length(); ++s) {
        const MDagPath shard = meshOf(shards[s]);
        EXPECT_TRUE(isClosed(shard)) << shards[s];
        MFnMesh fn(shard);
        for (int f = 0; f < fn.numPolygons(); ++f) {
            const int mark = cutFaceValue(fn, f, -1);
            // The two marks tell the cuts apart: kCutFaceFlat is on faces between columns,
            // kCutFaceNew on faces between rings. Faces with other values are not compared with a
            // plane.
            if (mark == kCutFaceFlat) {
                // Between two seeds of the first ring.
                bool found = false;
                // The first ring is seeds 0 to 2, so the pairs tried are (0, 1), (0, 2) and (1,
                // 2). Column cuts come from these seeds alone; a plane between two seeds of a
                // later ring fails here.
                for (unsigned int a = 0; a < 3 && !found; ++a)
                    for (unsigned int b = a + 1; b < 3 && !found; ++b)
                        found = onBisector(fn, f, seeds[a], seeds[b]);
                EXPECT_TRUE(found) << shards[s] << " face " << f;
                columnCut = true;
            } else if (mark == kCutFaceNew) {
                // Between two rings' seeds of one column.
                bool found = false;
                // Seeds are stored ring by ring, three at a time, so column k of ring r is seed k
                // + 3 * r: column 1 of ring 2 is seed 7. Pairs are tried inside one column, since
                // a ring cut separates seeds of the same column.
                for (unsigned int k = 0; k < 3 && !found; ++k)
                    for (unsigned int r = 0; r < 3 && !found; ++r)
                        for (unsigned int q = r + 1; q < 3 && !found; ++q)
                            found = onBisector(fn, f, seeds[k + 3 * r], seeds[k + 3 * q]);
                EXPECT_TRUE(found) << shards[s] << " face " << f;
                ringCut = true;
            }
        }
    }
    // Without these two checks the loops above would also pass on shards that carry neither mark.
    EXPECT_TRUE(columnCut);
    EXPECT_TRUE(ringCut);
}

TEST_F(OlderShatterCommand, ManySeedsPerRingRaiseTheRingCount)
{
    // In the first row the flag gives two rings of 500. The count rises to 1000 / 300 = 3, which
    // leaves 333 seeds per ring and 3 * 333 = 999 in use. In the second, all 400 seeds stay in one
    // ring.
    const struct {
        const char* flags;
        int rings;
        unsigned int seeds;
    } cases[] = {
        {"-numShards 1000 -numRings 1", 3, 999},  // 500 per ring: 1000 / 300 rings
        {"-numShards 400 -numRings 0", 1, 400},   // 400 / 300 is still one ring
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(run("polyCube -w 2 -h 2 -d 2 -n cube"));
        scene().clearLog();
        const CancelShatterAt fewCells(1);
        MStringArray shards;
        ASSERT_TRUE(shatter(MString(c.flags) + " -seed 2 -shatterStyle 3 cube", shards)) << c.flags;
        // Expected for both rows, so the warning also comes when the ring count ends up at the one
        // ring that was asked for.
        EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning,
                                   "number of rings increased to prevent from too little fragments in dynamics"));
        voronoiNode* history = historyOfShard(shards[0]);
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->numRings, c.rings) << c.flags;
        EXPECT_EQ(history->points.length(), c.seeds) << c.flags;
        // Frees the name, so that the next row's polyCube can be called "cube" again.
        ASSERT_TRUE(run("delete cube"));
    }
}

TEST_F(OlderShatterCommand, RingNoiseIsDrawnFromTheWholeNumberRange)
{
    ASSERT_TRUE(run("polyCube -n a"));
    MStringArray shards;
    // The fixed noise of 0.5 lies outside the range 1 to 3, so a recorded value within the range
    // shows that the range was used in its place.
    ASSERT_TRUE(shatter("-numShards 6 -seed 2 -shatterStyle 3 -numRings 1 -noiseRings 0.5 -minNoiseRings 1 "
                        "-maxNoiseRings 3 a",
                        shards));
    voronoiNode* history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    EXPECT_GE(history->noise, 1.0);
    EXPECT_LE(history->noise, 3.0);

    ASSERT_TRUE(run("polyCube -n b"));
    ASSERT_TRUE(shatter("-numShards 6 -seed 2 -shatterStyle 3 -numRings 1 -noiseRings 0.5 b", shards));
    history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    // Without a range the flag's value is recorded as it is; 0.5 has an exact binary form, so a
    // plain comparison holds.
    EXPECT_EQ(history->noise, 0.5);

    ASSERT_TRUE(run("polyCube -n c"));
    scene().clearLog();
    EXPECT_FALSE(shatter("-numShards 6 -shatterStyle 3 -numRings 1 -minNoiseRings 1.5 c", shards))
        << "the range flags take whole numbers";
    // The refused flag has to stop the command before the source is hidden.
    EXPECT_TRUE(visible("c"));
}

TEST_F(OlderShatterCommand, OneSeedPerRingMakesNoShardAndShowsTheSourceAgain)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    scene().clearLog();
    MStringArray shards;
    // -numRings 2 means three rings, so 3 seeds leave one per ring and there is no second seed in
    // a ring to cut a column against.
    EXPECT_FALSE(shatter("-numShards 3 -seed 2 -shatterStyle 3 -numRings 2 cube", shards));
    EXPECT_EQ(shards.length(), 0u);
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, "cube cannot be shattered, probably it is too little"));
    // The command's failure says the same, not a bare failure.
    EXPECT_EQ(logged(LogEntry::Kind::Error),
              std::vector<std::string>{"cube cannot be shattered, probably it is too little"});
    // The source is hidden before the cells are cut, so a run that yields no shard has to show it
    // again by command.
    EXPECT_EQ(loggedCommands("showHidden"), std::vector<std::string>{"showHidden cube"});
    EXPECT_TRUE(visible("cube"));
    EXPECT_TRUE(loggedCommands(" group").empty());
    EXPECT_EQ(scene().undoDepth(), 0u) << "nothing changed";
}

TEST_F(OlderShatterCommand, OpenMeshFailsAloneAndTheOthersStillShatter)
{
    ASSERT_TRUE(run("polyCube -n good"));
    // The sheet has 2 by 2 faces and 12 edges. The 4 inner edges join two faces; the border has 2
    // on each of its 4 sides, which gives the 8 open edges in the message.
    ASSERT_TRUE(run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n sheet"));
    scene().clearLog();
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 4 -seed 1 good sheet", shards)) << "something changed: success";
    EXPECT_EQ(shards.length(), 4u);
    EXPECT_TRUE(
        loggedContains(LogEntry::Kind::Warning,
                       "sheet is not a closed mesh (8 open edges; every edge must join two faces); not shattered"));
    EXPECT_TRUE(visible("sheet"));
    // One undo entry for the whole run, although one of its two objects was refused.
    EXPECT_EQ(scene().undoDepth(), 1u) << "kept for undo";
    EXPECT_TRUE(logged(LogEntry::Kind::Error).empty());
    // The first run's warning has the same text, so the log is emptied before the sheet is tried
    // alone.
    scene().clearLog();
    EXPECT_FALSE(shatter("-numShards 4 -seed 1 sheet", shards)) << "nothing changed: failure";
    // The failure says why: its one error is the refusal, not a bare failure.
    EXPECT_EQ(logged(LogEntry::Kind::Error),
              std::vector<std::string>{
                  "sheet is not a closed mesh (8 open edges; every edge must join two faces); not shattered"});
}

TEST_F(OlderShatterCommand, AnimatedSourceHidesAndShowsItsMeshNode)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    // The two keys on tx make the source count as animated, which changes both how it is hidden
    // and whether it is deleted.
    ASSERT_TRUE(run("setKeyframe -t 1 -v 0 -at tx cube"));
    ASSERT_TRUE(run("setKeyframe -t 10 -v 3 -at tx cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 3 -seed 2 -deleteOriginalGeo 1 cube", shards));
    // The shape is hidden, not the transform: the shard group is parented under cube, as checked
    // below, and hiding cube would hide the shards with it.
    EXPECT_EQ(loggedCommands("hide"), std::vector<std::string>{"hide cubeShape"});
    const std::vector<std::string> group = loggedCommands(" group");
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].rfind(" group -name cube_s1 -parent cube ", 0), 0u) << group[0];
    EXPECT_TRUE(exists("cube")) << "an animated source is not deleted";
    scene().clearLog();
    ASSERT_TRUE(scene().undo());
    // Undo has to name the same node that was hidden, so the shape is shown and selected here too,
    // not its transform.
    EXPECT_EQ(loggedCommands("showHidden"), std::vector<std::string>{"showHidden cubeShape"});
    EXPECT_EQ(loggedCommands("select"), std::vector<std::string>{"select cubeShape"});
}

TEST_F(OlderShatterCommand, AreaSpreadsTheShardCountsOverTheRange)
{
    ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n small"));
    ASSERT_TRUE(run("polyCube -w 2 -h 2 -d 2 -n large"));
    ASSERT_TRUE(run("move -r 5 0 0 large"));
    scene().clearLog();
    MStringArray shards;
    // Despite its name, -useVolume goes by world surface area: 6 for the small cube and 24 for the
    // large one. The smaller takes the low end of the range, 4 shards, and the larger the high
    // end, 12.
    ASSERT_TRUE(shatter("-minNumShards 4 -maxNumShards 12 -useVolume true -seed 2 small large", shards));
    EXPECT_EQ(loggedCommands("polyEvaluate"),
              (std::vector<std::string>{"polyEvaluate -wa -ae small", "polyEvaluate -wa -ae large",
                                        "polyEvaluate -wa -ae smallShape", "polyEvaluate -wa -ae largeShape"}));
    const unsigned int expected[] = {4, 12};
    unsigned int found = 0;
    for (const char* name : {"small", "large"}) {
        for (unsigned int i = 0; i < shards.length(); ++i) {
            // One shard per source is enough, since its history holds the seed count for the whole
            // mesh.
            if (shards[i].str().rfind(name, 0) != 0)
                continue;
            voronoiNode* history = historyOfShard(shards[i]);
            ASSERT_NE(history, nullptr);
            EXPECT_EQ(history->points.length(), expected[found]) << name;
            break;
        }
        ++found;
    }

    // One object, or two of the same area: the counts are drawn, the same
    // draws with or without -useVolume.
    for (int objects = 1; objects <= 2; ++objects) {
        unsigned int counts[2] = {0, 0};
        for (int pass = 0; pass < 2; ++pass) {
            // The sources of earlier passes stay in the scene, so the object count and the pass
            // are both part of the names, as in one10 and one11.
            const MString one = MString("one") + objects + pass, two = MString("two") + objects + pass;
            ASSERT_TRUE(run("polyCube -n " + one));
            ASSERT_TRUE(run("polyCube -n " + two));
            // Puts the generator in the same state before both passes, so their counts can be
            // compared. A draw made with -useVolume alone would set them apart.
            Mgc::Math::SeedRandom(99);
            const MString selection = objects == 1 ? one : one + " " + two;
            ASSERT_TRUE(shatter(MString("-minNumShards 4 -maxNumShards 12 -seed 0 ") +
                                    (pass == 0 ? "-useVolume true " : "") + selection,
                                shards))
                << objects;
            voronoiNode* history = historyOfShard(shards[0]);
            ASSERT_NE(history, nullptr);
            counts[pass] = history->points.length();
        }
        EXPECT_EQ(counts[0], counts[1]) << objects << " objects";
        EXPECT_GE(counts[0], 4u);
        EXPECT_LE(counts[0], 12u);
    }
}

TEST_F(OlderShatterCommand, PathSegmentsAreFilteredOnlyWhenSeveralObjectsAreShattered)
{
    ASSERT_TRUE(run("polyCube -w 4 -h 1 -d 1 -n bar"));
    ASSERT_TRUE(run("polyCube -n aside"));
    ASSERT_TRUE(run("move -r 0 10 0 aside"));
    MPointArray cvs;
    // The curve runs along x from -3 to 3 and passes through both ends of the bar, which spans -2
    // to 2. It stays 10 units away from aside.
    for (double x : {-3.0, -1.0, 1.0, 3.0})
        cvs.append(MPoint(x, 0.0, 0.0));
    MFnNurbsCurve curve;
    MFnDagNode(curve.createWithEditPoints(cvs)).setName("cut");
    MStringArray shards;
    scene().clearLog();
    ASSERT_TRUE(shatter("-numShards 6 -shatterStyle 5 -spline cut -seed 4 -width 0.2 bar aside", shards));
    EXPECT_GT(shards.length(), 1u);
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, "aside cannot be shattered, probably it is too little"));
    // This warning is about a path that misses the objects altogether; the bar is crossed, so
    // aside gets its own warning and nothing more.
    EXPECT_FALSE(loggedContains(LogEntry::Kind::Warning, "the path is not crossing the objects"));

    ASSERT_TRUE(run("polyCube -n alone"));
    // Ten units below the curve, the cube is crossed by no part of the path. A filter by crossing
    // would leave it without segments, as it does for aside.
    ASSERT_TRUE(run("move -r 0 -10 0 alone"));
    ASSERT_TRUE(shatter("-numShards 6 -shatterStyle 5 -spline cut -seed 4 -width 0.2 alone", shards))
        << "one object: the whole path pulls the seeds";
    EXPECT_GT(shards.length(), 1u);
}

TEST_F(OlderShatterCommand, DeletedSourceComesBackOnUndo)
{
    ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n cube"));
    ASSERT_TRUE(run("move -r 2 0 0 cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 4 -seed 1 -deleteOriginalGeo 1 cube", shards));
    // A source without animation is deleted for good by the flag, unlike the keyed cube in the
    // animated test, which survives it.
    EXPECT_FALSE(exists("cube"));
    EXPECT_NEAR(totalVolume(shards), 1.0, 1e-6);
    voronoiNode* history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    MDagPath historyPath;
    MDagPath::getAPathTo(history->thisMObject(), historyPath);
    historyPath.pop();
    EXPECT_TRUE(MFnTransform(historyPath).getTranslation(MSpace::kTransform).isEquivalent(MVector(2, 0, 0)))
        << "placed from the source before it went";
    scene().clearLog();
    // Undo has to bring the deleted cube back before it can show and select it; the two logged
    // commands below work by its name.
    ASSERT_TRUE(scene().undo());
    ASSERT_TRUE(exists("cube"));
    EXPECT_TRUE(visible("cube"));
    EXPECT_TRUE(selected("cube"));
    EXPECT_FALSE(exists(shards[0]));
    EXPECT_EQ(loggedCommands("showHidden"), std::vector<std::string>{"showHidden cube"});
    EXPECT_EQ(loggedCommands("select"), std::vector<std::string>{"select cube"});
}

TEST_F(OlderShatterCommand, UndoRemovesShardsGroupAndHistoryThenShowsAndSelectsTheSources)
{
    ASSERT_TRUE(run("polyCube -n a"));
    ASSERT_TRUE(run("polyCube -n b"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 3 -seed 1 a b", shards));
    // Two sources make one undo entry, so the single undo below has to remove the shards of both.
    ASSERT_EQ(scene().undoDepth(), 1u);
    scene().clearLog();
    ASSERT_TRUE(scene().undo());
    for (unsigned int i = 0; i < shards.length(); ++i)
        EXPECT_FALSE(exists(shards[i])) << shards[i];
    // The graph can still list nodes that undo has removed, so isLive() is asked first and the
    // type is read from live nodes alone.
    for (const auto& node : scene().graph().nodes())
        EXPECT_FALSE(node->isLive() && MFnDependencyNode(node->handle()).typeId() == voronoiNode::id);
    EXPECT_FALSE(exists("zykShatterGroup"));
    EXPECT_TRUE(visible("a"));
    EXPECT_TRUE(visible("b"));
    EXPECT_TRUE(selected("a"));
    EXPECT_TRUE(selected("b"));
    // Switches undo recording off without flushing the queue while the undo runs its own commands,
    // and then on again. Left off, later commands would not be recorded.
    EXPECT_EQ(loggedCommands("undoInfo"), (std::vector<std::string>{"undoInfo -swf off", "undoInfo -swf on"}));
    EXPECT_EQ(loggedCommands("showHidden"), std::vector<std::string>{"showHidden a b"});
    EXPECT_EQ(loggedCommands("select"), std::vector<std::string>{"select a b"});
    EXPECT_EQ(loggedCommands("flushUndo").size(), 1u);
}

TEST_F(OlderShatterCommand, RefusalsBeforeAnyMeshIsTouched)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    // All rows have to be refused while the scene is still as it was: nothing hidden, no shading
    // node made, no progress window left open. The third row has neither objects nor a path, and
    // the path message has to win. The last puts a semicolon in the material name, which would end
    // a MEL command and start another.
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"-numShards 8", "no poly object selected"},
        {"-numShards 8 -shatterStyle 5 cube", "path not present"},
        {"-shatterStyle 5", "path not present"},  // before the objects are looked at
        {"-numShards 1 cube", "at least 2 shards"},
        {"-numShards 8 -shatterStyle 3 cube", "the radial style needs a ring count"},
        {"-numShards 8 -shatterStyle 2 -numCenters 17 cube", "-numCenters takes 1 to 16 centres"},
        {"-numShards 8 -shatterStyle 2 -numCenters 0 cube", "-numCenters takes 1 to 16 centres"},
        {"-numShards 8 -newMat true -cutMatName \"m;delete cube\" cube", "invalid cut material name"},
    };
    for (const auto& c : cases) {
        scene().clearLog();
        MStringArray shards;
        EXPECT_FALSE(shatter(c.arguments, shards)) << c.arguments;
        EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, c.message)) << c.arguments;
        EXPECT_TRUE(loggedCommands("hide").empty()) << c.arguments;
        EXPECT_TRUE(loggedCommands("shadingNode").empty()) << c.arguments;
        EXPECT_TRUE(visible("cube"));
        EXPECT_FALSE(MProgressWindow::isActive()) << c.arguments;
    }
    scene().clearLog();
    // Takes the progress window before the command does, so the command finds it in use. The test
    // holds it and therefore ends it itself.
    ASSERT_TRUE(MProgressWindow::reserve());
    MStringArray shards;
    EXPECT_FALSE(shatter("-numShards 8 cube", shards));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "Progress window already in use."));
    MProgressWindow::endProgress();
}

TEST_F(OlderShatterCommand, CutMaterialNameIsRecordedWithOrWithoutANewMaterial)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray shards;
    // Without -newMat the name is still stored in the history, but no material is created for it.
    ASSERT_TRUE(shatter("-numShards 3 -seed 2 -cutMatName stone cube", shards));
    voronoiNode* history = historyOfShard(shards[0]);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->cutMaterialName, "stone");
    EXPECT_TRUE(loggedCommands("shadingNode").empty());
}

TEST_F(OlderShatterCommand, ProgressWindowFailuresAreReportedWithTheNewerLines)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    const MProgressWindow::Call calls[] = {MProgressWindow::kSetProgressRangeCall, MProgressWindow::kSetTitleCall,
                                           MProgressWindow::kSetInterruptableCall, MProgressWindow::kStartProgressCall,
                                           MProgressWindow::kSetProgressCall,      MProgressWindow::kEndProgressCall};
    const int lines[] = {1245, 1246, 1247, 1248, 1249, 1485};
    for (int which = 0; which < 6; ++which) {
        MProgressWindow::failCall(calls[which], 1);
        OutputCapture capture;
        MStringArray shards;
        // The result is left unchecked, as the test is about the error text and not about whether
        // the run succeeds.
        shatter("-numShards 2 -seed 1 cube", shards);
        const std::string err = capture.err();
        EXPECT_NE(err.find("\nAPI error detected in src/shatterCmd at line " + std::to_string(lines[which]) + "\n"),
                  std::string::npos)
            << err;
        MProgressWindow::resetForTests();
        // Takes the shatter back, so that the next pass starts from the same cube.
        scene().undo();
    }
}

TEST_F(OlderShatterCommand, VerboseRunPrintsItsTime)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    double now = 0.0;
    // Returns 0 on the first reading and 75.5 more on each later one, so a timer read at start and
    // end measures 75.5 seconds. That is 0 hours, 1 minute and 15.50 seconds, printed as
    // 0::1::15.50.
    MTimer::setClock([&now]() {
        const double t = now;
        now += 75.5;
        return t;
    });
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 3 -verbose cube", shards));
    // The clock refers to the local variable now, so it is taken out before that variable goes out
    // of scope.
    MTimer::setClock(nullptr);
    ASSERT_FALSE(scene().idleQueue().empty());
    // The time is printed by a command put on the idle queue, not during the run, so the test
    // reads the queue's last entry.
    EXPECT_EQ(scene().idleQueue().back(), " \n print  \"shatter time 0::1::15.50\"\n");
}
