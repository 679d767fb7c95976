// "zykJagginess" end to end: roughening a shattered group, strength
// changes, removal, scopes, settings and the simulated-body check.
#include "support/JagginessTestFixture.h"

#include <map>

#include "host/MTimer.h"
#include "host/OutputCapture.h"
#include "host/core/MeshGeometry.h"

using zykhost::Interpreter;
using zykhost::LogEntry;

namespace {

// Adds nothing to JagginessFixture. The separate name gives the tests of the command itself their
// own suite, apart from JagginessBodies further down, which needs extra helpers.
class JagginessCommand : public JagginessFixture {};

}  // namespace

// Only shards[0] is passed to the command, yet the checks run over the whole list, because
// "-affect 1" must reach the other shards of its group. Face counts are taken first, then the mesh
// after the run is compared with its own undisplaced points and with the data stored on each
// vertex.
TEST_F(JagginessCommand, ComputeRoughensTheCutFacesOfEveryShardOfTheGroup)
{
    const MStringArray shards = shatteredCube("cube", 20);
    ASSERT_GE(shards.length(), 20u);
    // Both vectors are filled in shard order before the run, so index i below means the same
    // shard. They cannot be measured afterwards, because the run adds faces.
    std::vector<int> outerFaces, facesBefore;
    for (unsigned int i = 0; i < shards.length(); ++i) {
        const std::vector<int> marks = cutMarks(meshOf(shards[i]));
        outerFaces.push_back(static_cast<int>(std::count(marks.begin(), marks.end(), kCutFaceOuter)));
        facesBefore.push_back(static_cast<int>(marks.size()));
    }
    ASSERT_TRUE(jag("-affect 1 -resolution 1 -compute " + shards[0]));
    const double length = jaggyLengthOf(groupOf(shards[0]));
    EXPECT_GT(length, 0.0);

    // Counts the vertices that reach the displacement formula below. Without the final check on
    // it, a run that gave no vertex a direction would skip the formula everywhere and still pass.
    size_t moved = 0;
    for (unsigned int i = 0; i < shards.length(); ++i) {
        const MDagPath shard = meshOf(shards[i]);
        EXPECT_TRUE(isClosed(shard)) << shards[i];
        EXPECT_TRUE(hasPolyHistory(shard.node())) << shards[i];
        const std::vector<int> marks = cutMarks(shard);
        EXPECT_EQ(std::count(marks.begin(), marks.end(), kCutFaceOuter), outerFaces[i]) << "outer faces are not split";
        EXPECT_GT(static_cast<int>(marks.size()), facesBefore[i]) << "cut faces are split";
        // Relies on the subdivision appending its faces: indices below the old count are faces
        // that were there before, the rest are new. A shard that had 9 faces and now has 30 is
        // checked from face 9 to face 29.
        for (size_t f = static_cast<size_t>(facesBefore[i]); f < marks.size(); ++f)
            EXPECT_EQ(marks[f], kCutFaceNew) << shards[i] << " new face " << f;

        MFnMesh mesh(shard);
        const MPointArray now = pointsOf(shard);
        // Each vertex is compared with the undisplaced point of the same index, so the two arrays
        // must have equal length before the loop starts.
        const MPointArray before = undisplacedPointsOf(shard);
        ASSERT_EQ(now.length(), before.length());
        for (unsigned int v = 0; v < now.length(); ++v) {
            const VertexData data = vertexData(mesh, static_cast<int>(v));
            ASSERT_TRUE(data.hasFactor) << "every vertex has a factor";
            // A vertex that onCutFace rejects belongs to the outer surface and must stay where it
            // was. Its factor is compared with exactly 0, not within a tolerance, because it has
            // to be stored as zero, not computed as something small.
            if (!onCutFace(mesh, static_cast<int>(v))) {
                EXPECT_LT(now[v].distanceTo(before[v]), 1e-6) << shards[i] << " vertex " << v << " off the cut faces";
                EXPECT_EQ(data.factor, 0.0f);
            }
            // Without a direction the displacement formula has nothing to work on, so such a
            // vertex must have factor 0 and be unmoved. The continue keeps it out of the count of
            // moved vertices.
            if (!data.hasDirection) {
                EXPECT_EQ(data.factor, 0.0f) << "an unmoved vertex";
                EXPECT_LT(now[v].distanceTo(before[v]), 1e-6);
                continue;
            }
            ++moved;
            const MVector p = before[v] - MPoint::origin;
            // The factor depends only on the distance of the undisplaced point from the origin, so
            // two shards that share a point on a cut get the same factor there. It is read back as
            // a float, hence the tolerance of 1e-5.
            EXPECT_NEAR(data.factor, std::sin(kJaggyFrequency * p.length()), 1e-5);
            // The full rule at the default strength: undisplaced point plus direction times length
            // times factor. With length 0.02 and factor 0.5 the vertex moves 0.01 along its
            // direction, and a negative factor moves it the other way.
            const MPoint expected = before[v] + data.direction * (length * data.factor);
            EXPECT_LT(now[v].distanceTo(expected), 1e-3) << shards[i] << " vertex " << v;
        }
    }
    EXPECT_GT(moved, 100u);
}

// Roughens the group once and then changes only the strength. No later command here has
// "-compute", so the topology stays the same and vertices can be compared by index between the
// runs.
TEST_F(JagginessCommand, StrengthScalesTheDisplacementFromTheUndisplacedPoints)
{
    const MStringArray shards = shatteredCube("cube", 8, 3);
    const MDagPath group = groupOf(shards[0]);
    ASSERT_TRUE(jag("-affect 1 -resolution 1 -compute " + shards[0]));
    // Reads the scene anew at each call and returns the offsets shard by shard, vertex by vertex.
    // Entry k is therefore the same vertex in two calls, and the entries of shards[0] come first,
    // which the last loop of this test depends on.
    auto displacements = [&] {
        std::vector<MVector> all;
        for (unsigned int i = 0; i < shards.length(); ++i) {
            const MPointArray now = pointsOf(meshOf(shards[i])), before = undisplacedPointsOf(meshOf(shards[i]));
            for (unsigned int v = 0; v < now.length(); ++v)
                all.push_back(now[v] - before[v]);
        }
        return all;
    };
    ASSERT_TRUE(jag("-affect 1 -strength 1 " + shards[0]));
    const std::vector<MVector> once = displacements();
    ASSERT_TRUE(jag("-affect 1 -strength 2 " + shards[0]));
    const std::vector<MVector> twice = displacements();
    ASSERT_EQ(once.size(), twice.size());
    double largest = 0.0;
    for (size_t k = 0; k < once.size(); ++k) {
        // Tells scaling from piling up. An offset of 0.01 at strength 1 must become 0.02 at
        // strength 2; if the second run started from the points already moved, it would be 0.03.
        EXPECT_LT((twice[k] - once[k] * 2.0).length(), 1e-5) << k;
        largest = std::max(largest, once[k].length());
    }
    // Offsets that are all zero would also satisfy the doubling check, so at least one must be
    // clearly larger than its tolerance.
    EXPECT_GT(largest, 1e-3) << "something moved";
    // The plug is found by the attribute name exactly as the node spells it, "jaggyStrenght". It
    // is kept and read again after the single-shard run below.
    const MPlug stored = MFnDependencyNode(historyOfGroup(group)->thisMObject()).findPlug("jaggyStrenght");
    EXPECT_FLOAT_EQ(stored.asFloat(), 2.0f) << "a group scope stores the strength";

    // One shard only: it changes, the stored strength and the others do not.
    const MPointArray other = pointsOf(meshOf(shards[1]));
    // Strength 3 differs from the stored 2, so a value wrongly written to the group, or applied to
    // a neighbour, would show in the checks that follow.
    ASSERT_TRUE(jag("-affect 0 -strength 3 " + shards[0]));
    EXPECT_FLOAT_EQ(stored.asFloat(), 2.0f);
    const MPointArray again = pointsOf(meshOf(shards[1]));
    for (unsigned int v = 0; v < other.length(); ++v)
        EXPECT_TRUE(other[v].isEquivalent(again[v]));
    const MPointArray now = pointsOf(meshOf(shards[0])), before = undisplacedPointsOf(meshOf(shards[0]));
    // Indexing once by the vertex number alone works only because shards[0] fills the first
    // entries of that vector. The factor 3 is relative to the strength 1 run, not to the strength
    // 2 run just before.
    for (unsigned int v = 0; v < now.length(); ++v)
        EXPECT_LT(((now[v] - before[v]) - once[v] * 3.0).length(), 1e-5) << v;
}

// Roughens the group with soft normals, then removes the result in two steps: one shard with the
// default scope, then the rest with the widest scope.
TEST_F(JagginessCommand, DeleteRestoresTheShardsWithoutJagginessHistory)
{
    const MStringArray shards = shatteredCube("cube", 8, 3);
    // Points and face counts from before any roughening. They are what restored() compares with,
    // so they must be taken ahead of the first command.
    std::vector<MPointArray> before;
    std::vector<int> faces;
    for (unsigned int i = 0; i < shards.length(); ++i) {
        before.push_back(pointsOf(meshOf(shards[i])));
        faces.push_back(MFnMesh(meshOf(shards[i])).numPolygons());
    }
    ASSERT_TRUE(jag("-affect 1 -resolution 1 -softnormal true -compute " + shards[0]));
    ASSERT_TRUE(jag("-delete -compute " + shards[0])) << "delete wins over compute";
    // Returns a bool instead of asserting, so the caller can attach the shard to the message. A
    // shard counts as restored only with no history left, the old face count, the old points
    // within 1e-12 and a closed surface; the lengths are compared before the points are indexed.
    auto restored = [&](unsigned int i) {
        const MDagPath shard = meshOf(shards[i]);
        if (hasPolyHistory(shard.node()) || !historyNodesOf(shard).empty())
            return false;
        MFnMesh mesh(shard);
        if (mesh.numPolygons() != faces[i])
            return false;
        const MPointArray now = pointsOf(shard);
        if (now.length() != before[i].length())
            return false;
        for (unsigned int v = 0; v < now.length(); ++v)
            if (now[v].distanceTo(before[i][v]) > 1e-12)
                return false;
        return isClosed(shard);
    };
    EXPECT_TRUE(restored(0));
    // Starts at 1 because shards[0] has just been restored. The others must still have their
    // history, which shows that "-delete" without "-affect" stays on the one shard.
    for (unsigned int i = 1; i < shards.length(); ++i)
        EXPECT_TRUE(hasPolyHistory(meshOf(shards[i]).node())) << i;
    // Started from a shard that is still rough, while shards[0] is already restored. The widest
    // scope must clean the remaining ones and leave the restored one as it is.
    ASSERT_TRUE(jag("-affect 2 -delete " + shards[1]));
    for (unsigned int i = 0; i < shards.length(); ++i)
        EXPECT_TRUE(restored(i)) << shards[i];
}

// Tries each refused value in each of the three scopes, nine runs in all, and checks after each
// that neither the stored strength nor the points of the shard changed.
TEST_F(JagginessCommand, StrengthOutsideWhatTheHistoryNodeHoldsIsRefused)
{
    const MStringArray shards = shatteredCube("cube", 8, 3);
    const MDagPath group = groupOf(shards[0]);
    ASSERT_TRUE(jag("-affect 1 -resolution 1 -compute " + shards[0]));
    // Stores a valid strength away from both ends of the range. Had a refused value been clamped
    // to 0 or 4 and written, the stored 2 would no longer be there.
    ASSERT_TRUE(jag("-affect 1 -strength 2 " + shards[0]));
    const MPlug stored = MFnDependencyNode(historyOfGroup(group)->thisMObject()).findPlug("jaggyStrenght");
    const MPointArray before = pointsOf(meshOf(shards[0]));
    // One value just above the limit, one below zero, and 1e300, which is finite as a double but
    // far outside what a float can hold.
    for (const char* strength : {"4.5", "-3", "1e300"}) {
        for (const char* scope : {"-affect 0 ", "-affect 1 ", "-affect 2 "}) {
            const MString flags = MString(scope) + "-strength " + strength + " ";
            // The log is cleared on each pass, so that an error left by the previous combination
            // cannot satisfy the check of this one.
            scene().clearLog();
            EXPECT_FALSE(jag(flags + shards[0])) << flags;
            EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "-strength takes 0 to 4")) << flags;
            EXPECT_FLOAT_EQ(stored.asFloat(), 2.0f) << flags;
            const MPointArray now = pointsOf(meshOf(shards[0]));
            ASSERT_EQ(now.length(), before.length());
            for (unsigned int v = 0; v < now.length(); ++v)
                EXPECT_TRUE(now[v].isEquivalent(before[v])) << flags << " vertex " << v;
        }
    }
}

TEST_F(JagginessCommand, RefusedSubdivisionFailsAndMovesNoVertex)
{
    const MStringArray shards = shatteredCube("cube", 6, 3);
    // Keeps the points of the whole list, not just of the shard named in the command, because the
    // wider scopes could have changed a neighbour before the refusal.
    std::vector<MPointArray> before;
    for (unsigned int i = 0; i < shards.length(); ++i)
        before.push_back(pointsOf(meshOf(shards[i])));
    // The host subdivides a face at most 4 times.
    for (const char* scope : {"-affect 0 ", "-affect 1 ", "-affect 2 "}) {
        const MString flags = MString(scope) + "-resolution 50 -compute ";
        scene().clearLog();
        EXPECT_FALSE(jag(flags + shards[1])) << flags;
        EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "cannot be subdivided with -resolution 50")) << flags;
        // The window must be released on the failure path too. If it stayed active, the next scope
        // would be refused for a busy window instead of for its resolution.
        EXPECT_FALSE(MProgressWindow::isActive()) << flags;
        for (unsigned int i = 0; i < shards.length(); ++i) {
            EXPECT_FALSE(feedsInMesh(meshOf(shards[i]))) << flags << shards[i];
            const MPointArray now = pointsOf(meshOf(shards[i]));
            ASSERT_EQ(now.length(), before[i].length()) << flags << shards[i];
            for (unsigned int v = 0; v < now.length(); ++v)
                EXPECT_TRUE(now[v].isEquivalent(before[i][v])) << flags << shards[i] << " vertex " << v;
        }
    }
}

// Sets up a loose cube, a second cube with history of its own and a shard taken out of its group,
// then checks that each refusal leaves the scene alone.
TEST_F(JagginessCommand, WidestScopeOutsideAnyShatterGroupIsRefused)
{
    ASSERT_TRUE(run("polyCube -n loose"));
    ASSERT_TRUE(run("polyCube -n other"));
    // Gives "other" a history that the command has no business with. If the widest scope fell back
    // to treating the top level as a group, deleting there would take this history away and the
    // loop below would notice.
    ASSERT_TRUE(run("polySubdivideFacet -dv 1 other.f[0]"));
    ASSERT_TRUE(hasPolyHistory(meshOf("other").node()));
    const MStringArray shards = shatteredCube("cube", 4, 1);
    // Moves the transform of shards[0] to the world. It is still a shard of the cube but no longer
    // lies under the shatter group, while the rest of the list stays there.
    ASSERT_TRUE(run("parent -w " + MFnDependencyNode(pathOf(shards[0]).transform()).name()));
    // The name of the moved shard is known only at run time, so the entry meant for it ends in a
    // space and the loop appends the name. The other entries already carry "loose" as their
    // object.
    const struct {
        const char* flags;
        const char* message;
    } cases[] = {
        {"-affect 2 -delete loose", "loose lies in no shatter group"},
        {"-affect 2 -resolution 1 -compute loose", "loose lies in no shatter group"},
        {"-affect 1 -resolution 1 -compute loose", "loose lies in no group"},
        {"-affect 2 -compute ", "lies in no shatter group"},
        {"-affect 3 -compute loose", "-affect takes 0"},
    };
    for (const auto& c : cases) {
        scene().clearLog();
        MString command = c.flags;
        // The trailing space marks the entry that needs a shard name: "-affect 2 -compute "
        // becomes that text followed by shards[0]. Reading back() requires a flags text that is
        // not empty.
        if (command.str().back() == ' ')
            command += shards[0];
        EXPECT_FALSE(jag(command)) << c.flags;
        EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, c.message)) << c.flags;
        EXPECT_TRUE(hasPolyHistory(meshOf("other").node())) << "no top-level mesh loses its history";
        EXPECT_FALSE(feedsInMesh(meshOf("loose")));
        EXPECT_TRUE(loggedCommands("delete").empty()) << c.flags;
    }
    // Starts at 1 because shards[0] was taken out. Its former neighbours must not be touched by a
    // command given on it.
    for (unsigned int i = 1; i < shards.length(); ++i)
        EXPECT_FALSE(feedsInMesh(meshOf(shards[i])));
}

// A plain cube has no shatter history to read cut faces from. The run must log the error, still
// succeed, and leave vertex data that describes no displacement.
TEST_F(JagginessCommand, ShardWithoutCutFaceDataIsDisplacedByNothing)
{
    ASSERT_TRUE(run("polyCube -n plain"));
    const MPointArray before = pointsOf(meshOf("plain"));
    scene().clearLog();
    ASSERT_TRUE(jag("-resolution 1 -compute plain"));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "voronoi node not found")) << "the run goes on";
    // With no cut faces known there is nothing to split, so no subdivision may be issued although
    // "-resolution 1" asks for one.
    EXPECT_TRUE(loggedCommands("polySubdivideFacet").empty());
    const MDagPath plain = meshOf("plain");
    const MPointArray after = pointsOf(plain);
    MFnMesh mesh(plain);
    for (unsigned int v = 0; v < after.length(); ++v) {
        EXPECT_TRUE(after[v].isEquivalent(before[v]));
        const VertexData data = vertexData(mesh, static_cast<int>(v));
        // The factor is written even here, as 0, while the direction is left out. That is the same
        // state the first test expects of an unmoved vertex, so later strength changes have a
        // factor to read.
        EXPECT_TRUE(data.hasFactor);
        EXPECT_EQ(data.factor, 0.0f);
        EXPECT_FALSE(data.hasDirection);
    }
}

// Leaves "-resolution" out, which must give "-dv 0" and still issue the command once. It is the
// node made by that command, not the number of faces, that matters here.
TEST_F(JagginessCommand, ResolutionZeroStillRunsTheSubdivision)
{
    const MStringArray shards = shatteredCube("cube", 4, 1);
    scene().clearLog();
    ASSERT_TRUE(jag("-compute " + shards[0]));
    const std::vector<std::string> subdivisions = loggedCommands("polySubdivideFacet");
    ASSERT_EQ(subdivisions.size(), 1u);
    // rfind with start position 0 matches only at the beginning, so this is a prefix test. The
    // text ends at ".f[" because the face numbers after it depend on how the cube was cut.
    EXPECT_EQ(subdivisions[0].rfind("polySubdivideFacet -ch true -caching false -dv 0 " + shards[0].str() + ".f[", 0),
              0u)
        << subdivisions[0];
    EXPECT_EQ(loggedCommands("delete -ch " + shards[0].str()).size(), 1u) << "history deleted first";
}

// The first run must declare the four types; the second must find them and only ask. A command
// without action flags is enough to show both.
TEST_F(JagginessCommand, DeclaresTheVertexDataTypesOnce)
{
    ASSERT_TRUE(run("polyCube -n plain"));
    scene().clearLog();
    ASSERT_TRUE(jag("plain"));
    const std::vector<std::string> declared = loggedCommands("blindDataType -id");
    // Whole command texts in the order they are issued, and comparing the vectors checks both. The
    // ids follow 70111001, which the shatter command declares for its cut face mark.
    const std::vector<std::string> expected = {
        "blindDataType -id 70111002 -dataType \"float\" -longDataName \"jaggyFactor\" -shortDataName \"jag\"",
        "blindDataType -id 70111003 -dataType \"int\" -longDataName \"jaggyNormalx\" -shortDataName \"jnx\"",
        "blindDataType -id 70111004 -dataType \"int\" -longDataName \"jaggyNormaly\" -shortDataName \"jny\"",
        "blindDataType -id 70111005 -dataType \"int\" -longDataName \"jaggyNormalz\" -shortDataName \"jnz\""};
    EXPECT_EQ(declared, expected);
    // Asks the host for each id from 70111002 to 70111005. A declared id answers with itself as
    // the single result, so this shows the declarations took effect and were not merely logged.
    for (int id = 70111002; id <= 70111005; ++id) {
        MIntArray ids;
        MGlobal::executeCommand(MString("blindDataType -q -id ") + id, ids);
        ASSERT_EQ(ids.length(), 1u);
        EXPECT_EQ(ids[0], id);
    }
    scene().clearLog();
    ASSERT_TRUE(jag("plain"));
    // The two filters differ by "-q": the first matches declarations, the second queries. The
    // second run has four queries, one for each id, and no declaration.
    EXPECT_TRUE(loggedCommands("blindDataType -id").empty());
    EXPECT_EQ(loggedCommands("blindDataType -q -id").size(), 4u);
}

TEST_F(JagginessCommand, PrintsTheRunTimeOfTheNarrowScopes)
{
    const MStringArray shards = shatteredCube("cube", 4, 1);
    // Pairs an elapsed time with its printed form of hours, minutes and seconds. 75.5 gives
    // 0::1::15.50 and 3725.25 gives 1::2::5.25, since 3600 + 120 + 5.25 is 3725.25. Exactly 60
    // seconds stays 0::0::60.00 and is not carried into the minutes.
    const struct {
        const char* flags;
        double seconds;
        const char* printed;
    } cases[] = {
        {"-affect 0 ", 75.5, " \n print  \"\\n jaggynnes time 0::1::15.50\"\n"},
        {"-affect 1 ", 60.0, " \n print  \"\\n jaggynnes time 0::0::60.00\"\n"},
        {"-affect 1 ", 3725.25, " \n print  \"\\n jaggynnes time 1::2::5.25\"\n"},
    };
    for (const auto& c : cases) {
        double clock = 0.0;
        const double seconds = c.seconds;
        // A clock that returns its value and then moves on by the chosen amount. Two successive
        // reads give 0 and then seconds, so the difference is exactly the value in the table,
        // whatever the real run takes.
        MTimer::setClock([&clock, seconds] {
            const double now = clock;
            clock += seconds;
            return now;
        });
        scene().clearLog();
        ASSERT_TRUE(jag(MString(c.flags) + shards[0]));
        // The lambda refers to the local clock, which ends with this pass of the loop, so the
        // timer must let go of it before then.
        MTimer::setClock(nullptr);
        // Compares the whole list, so the time must be the single idle entry of the run, not just
        // one among others.
        EXPECT_EQ(logged(LogEntry::Kind::IdleQueued), std::vector<std::string>{c.printed}) << c.flags;
    }
    scene().clearLog();
    ASSERT_TRUE(jag("-affect 2 " + shards[0]));
    EXPECT_TRUE(logged(LogEntry::Kind::IdleQueued).empty()) << "the widest scope prints no time";
}

// The test takes the progress window itself, so the command meets it in use. Each scope must then
// fail without touching a shard and without leaving undo recording off.
TEST_F(JagginessCommand, BusyProgressWindowRefusesTheCompute)
{
    const MStringArray shards = shatteredCube("cube", 4, 1);
    ASSERT_TRUE(MProgressWindow::reserve());
    for (const char* scope : {"-affect 0 ", "-affect 1 ", "-affect 2 "}) {
        scene().clearLog();
        EXPECT_FALSE(jag(MString(scope) + "-compute " + shards[0])) << scope;
        EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "Progress window already in use.")) << scope;
        const std::vector<std::string> undo = loggedCommands("undoInfo");
        // front() and back() need at least one entry, so an empty log has to stop the test here.
        ASSERT_FALSE(undo.empty());
        EXPECT_EQ(undo.front(), "undoInfo -swf off");
        EXPECT_EQ(undo.back(), "undoInfo -swf on") << "undo recording is back on";
        for (unsigned int i = 0; i < shards.length(); ++i)
            EXPECT_FALSE(feedsInMesh(meshOf(shards[i])));
    }
    // Gives back the window reserved by this test, so that later tests do not find it busy.
    MProgressWindow::endProgress();
}

// A cancel is no failure: the command succeeds, reports the interruption and keeps the finished
// shards. With the cancel set at progress 1, the children at 0 and 1 are done and the remaining
// ones are left alone.
TEST_F(JagginessCommand, CancelKeepsTheShardsDoneSoFar)
{
    const MStringArray shards = shatteredCube("cube", 6, 2);
    MProgressWindow::cancelAtProgress(1);
    scene().clearLog();
    EXPECT_TRUE(jag("-affect 1 -resolution 1 -compute " + shards[0]));
    // Set back right after the run, so the simulated cancel does not carry over into other tests
    // of the same process.
    MProgressWindow::cancelAtProgress(-1);
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Info, "jaggyness interrupted!"));
    unsigned int done = 0;
    for (unsigned int i = 0; i < shards.length(); ++i)
        if (hasPolyHistory(meshOf(shards[i]).node()))
            ++done;
    EXPECT_EQ(done, 2u) << "the first two children, then the cancel";
    EXPECT_FALSE(MProgressWindow::isActive()) << "the window is ended";
}

// Works out from the faces which vertices should have an explicit normal and what it should be,
// then compares that with the mesh in both directions: none missing and none too many.
TEST_F(JagginessCommand, SoftNormalsSmoothTheInsideOfTheCutFacesOnly)
{
    const MStringArray shards = shatteredCube("cube", 4, 5);
    ASSERT_TRUE(jag("-affect 1 -resolution 1 -compute " + shards[0]));
    const MDagPath shard = meshOf(shards[0]);
    // The compute alone must set no explicit normals. Otherwise the ones found below could not be
    // credited to "-softnormal true".
    ASSERT_TRUE(MFnMesh(shard).geometry()->explicitNormals.empty());
    ASSERT_TRUE(jag("-softnormal true " + shards[0]));
    MFnMesh mesh(shard);
    const auto& normals = mesh.geometry()->explicitNormals;
    EXPECT_FALSE(normals.empty());
    for (int v = 0; v < mesh.numVertices(); ++v) {
        MIntArray around;
        // Becomes false as soon as one face at the vertex is not a cut face. A vertex on the rim
        // between a cut and the outer surface is therefore not inside and must keep its hard edge.
        bool inside = true;
        MVector sum;
        for (int f = 0; f < mesh.numPolygons(); ++f) {
            MIntArray corners;
            mesh.getPolygonVertices(f, corners);
            for (unsigned int k = 0; k < corners.length(); ++k) {
                if (corners[k] != v)
                    continue;
                inside = inside && cutFaceValue(mesh, f) > 0;
                MVector n;
                mesh.getPolygonNormal(f, n, MSpace::kWorld);
                // The face normals are added without weights and normalised at the end. Two faces
                // with normals (1,0,0) and (0,1,0) give (0.707, 0.707, 0), whatever their areas.
                sum += n;
            }
        }
        const auto found = normals.find(v);
        EXPECT_EQ(found != normals.end(), inside) << "vertex " << v;
        if (found != normals.end()) {
            EXPECT_LT((found->second - sum.normal()).length(), 1e-9) << v;
        }
    }
    ASSERT_TRUE(jag("-softnormal true -affect 1 " + shards[0]));
    EXPECT_FALSE(MFnMesh(meshOf(shards[1])).geometry()->explicitNormals.empty()) << "the group's shards too";
}

// --- settings ----------------------------------------------------------------------------------

namespace {

// Averages width times height times depth of the shards' bounding boxes, not their real volumes.
// The list must not be empty, since the sum is divided by its length.
double meanBoxVolume(const MStringArray& shards)
{
    double sum = 0.0;
    for (unsigned int i = 0; i < shards.length(); ++i) {
        const MBoundingBox box = MFnDagNode(JagginessFixture::meshOf(shards[i])).boundingBox();
        sum += box.width() * box.height() * box.depth();
    }
    return sum / shards.length();
}

// The length the command is expected to choose: two percent of the cube root of the mean box
// volume. A mean of 0.125 has the root 0.5 and gives 0.01. It is cut to float because the tests
// compare it as one.
float defaultLength(const MStringArray& shards)
{
    return static_cast<float>(0.02 * std::pow(meanBoxVolume(shards), 0.3333333333333333));
}

}  // namespace

// The group starts with length 0, which stands for not yet set. The first run, even one without an
// action, replaces it with the default, and a later run must leave a value that is already there.
TEST_F(JagginessCommand, FirstRunFixesTheGroupLengthForGood)
{
    const MStringArray shards = shatteredCube("cube", 6, 4);
    const MDagPath group = groupOf(shards[0]);
    EXPECT_EQ(jaggyLengthOf(group), 0.0);
    const float expected = defaultLength(shards);
    ASSERT_TRUE(jag("-affect 0 " + shards[0])) << "no action: the settings only";
    EXPECT_FLOAT_EQ(static_cast<float>(jaggyLengthOf(group)), expected);

    // Puts in a length far from the default, so that a run which measured the group again would be
    // caught. 0.5 has an exact float value, which is why it can be compared with EXPECT_EQ
    // afterwards.
    MFnDependencyNode(historyOfGroup(group)->thisMObject()).findPlug("jaggyLength").setValue(0.5);
    ASSERT_TRUE(jag("-affect 1 -resolution 1 -compute " + shards[0]));
    EXPECT_EQ(jaggyLengthOf(group), 0.5);
    const MDagPath shard = meshOf(shards[1]);
    MFnMesh mesh(shard);
    const MPointArray now = pointsOf(shard), before = undisplacedPointsOf(shard);
    size_t checked = 0;
    for (unsigned int v = 0; v < now.length(); ++v) {
        const VertexData data = vertexData(mesh, static_cast<int>(v));
        if (!data.hasDirection)
            continue;
        // Counts the vertices that were really compared. The check after the loop rejects a run in
        // which no vertex had a direction.
        ++checked;
        EXPECT_LT(now[v].distanceTo(before[v] + data.direction * (0.5 * data.factor)), 1e-3) << v;
    }
    EXPECT_GT(checked, 0u);
}

TEST_F(JagginessCommand, NestedGroupsTakeTheOutermostGroupsLength)
{
    const MStringArray outer = shatteredCube("outer", 6, 1);
    const MStringArray inner = shatteredCube("inner", 4, 2);
    const MDagPath outerGroup = groupOf(outer[0]);
    ASSERT_TRUE(run("parent " + groupOf(inner[0]).fullPathName() + " " + outerGroup.fullPathName()));
    // Looked up again because the group's path changed when it was moved under the outer group. A
    // path text taken before the move would no longer lead to it.
    const MDagPath innerGroup = groupOf(inner[0]);
    ASSERT_TRUE(parentIsShatterGroup(innerGroup));

    // The narrow run on the nested group comes first and sets both lengths from the nested shards.
    // The wide run later must find the outer length set and keep it, although its own shards would
    // give another value.
    ASSERT_TRUE(jag("-affect 1 " + inner[0]));
    const float expected = defaultLength(inner);
    EXPECT_FLOAT_EQ(static_cast<float>(jaggyLengthOf(innerGroup)), expected);
    EXPECT_FLOAT_EQ(static_cast<float>(jaggyLengthOf(outerGroup)), expected) << "measured on the nested group";

    ASSERT_TRUE(jag("-affect 2 -resolution 1 -compute " + inner[0]));
    for (const MStringArray* group : {&outer, &inner})
        for (unsigned int i = 0; i < group->length(); ++i)
            EXPECT_TRUE(hasPolyHistory(meshOf((*group)[i]).node())) << (*group)[i];
    EXPECT_FLOAT_EQ(static_cast<float>(jaggyLengthOf(outerGroup)), expected);
}

TEST_F(JagginessCommand, WidestScopeOnAFreshTreeMeasuresTheOutermostGroup)
{
    const MStringArray outer = shatteredCube("outer", 6, 1);
    const MStringArray inner = shatteredCube("inner", 4, 2);
    const MDagPath outerGroup = groupOf(outer[0]);
    ASSERT_TRUE(run("parent " + groupOf(inner[0]).fullPathName() + " " + outerGroup.fullPathName()));
    // The counterpart of the previous test: here the first run has the widest scope, so the
    // outermost group is measured and the nested one takes over its length. There is no
    // "-compute", so only settings are written.
    ASSERT_TRUE(jag("-affect 2 -strength 1.5 " + inner[0]));
    const float expected = defaultLength(outer);
    EXPECT_FLOAT_EQ(static_cast<float>(jaggyLengthOf(outerGroup)), expected);
    EXPECT_FLOAT_EQ(static_cast<float>(jaggyLengthOf(groupOf(inner[0]))), expected);
    for (const MDagPath& group : {outerGroup, groupOf(inner[0])})
        EXPECT_FLOAT_EQ(MFnDependencyNode(historyOfGroup(group)->thisMObject()).findPlug("jaggyStrenght").asFloat(),
                        1.5f);
}

// --- simulated bodies ---------------------------------------------------------------------------

namespace {

class JagginessBodies : public JagginessFixture {
protected:
    // A "zykRigidBody" under the shard's transform.
    static MObject addRigidBody(const MString& shard)
    {
        MFnDagNode fn;
        MStatus st;
        const MObject body = fn.create("zykRigidBody", meshOf(shard).transform(), &st);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns an object.
        EXPECT_TRUE(st) << st.errorString();
        return body;
    }
    // Builds the complete dialog command around a message. The tests compare it character by
    // character, so spacing and button order count, including the missing blank before
    // "-cancelButton".
    static MString confirmCommand(const std::string& message)
    {
        return MString("confirmDialog -title \"ZYK Info\" -message \"") + message.c_str() +
               "\" -button \"Yes\" -button \"No\" -defaultButton \"Yes\"-cancelButton \"No\" -dismissString \"No\"";
    }
};

}  // namespace

// The rigid body on one shard points to a fracture body, so the question must name the fracture
// body and not the rigid one. Two answers refuse, then a third agrees on the same scene.
TEST_F(JagginessBodies, FragmentOfAFractureBodyAsksBeforeTheFractureBodyGoes)
{
    const MStringArray shards = shatteredCube("cube", 6, 2);
    const MObject body = addRigidBody(shards[0]);
    MFnDependencyNode fracture;
    const MObject fractureNode = fracture.create("fBodyNode");
    // Links the two user nodes directly, as a fragment of a fracture body would be. This link is
    // what separates this case from the plain rigid bodies of the next test.
    userNodeOf<rigidBodyNode>(body)->fractureNode = userNodeOf<FractureBodyNode>(fractureNode);
    const MString name = MFnDependencyNode(fractureNode).name();
    const MPointArray before = pointsOf(meshOf(shards[0]));

    // Anything but "Yes" must count as a refusal, including a dialog closed without a button. The
    // same group is used for both answers, which works only because a refusal changes nothing.
    for (const char* answer : {"No", "dismissed"}) {
        Interpreter::instance().queueConfirmAnswer(answer);
        scene().clearLog();
        EXPECT_FALSE(jag("-affect 1 -resolution 1 -compute " + shards[0])) << answer;
        const std::vector<std::string> dialogs = loggedCommands("confirmDialog");
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0], confirmCommand("WARNNING: fracture body " + name.str() +
                                             " must be deleted to add jagginess, do you want to proceed?")
                                  .str());
        EXPECT_TRUE(loggedContains(LogEntry::Kind::Info, "you have to delete zyk bodies before adding jagginess"));
        EXPECT_TRUE(loggedCommands("deleteZykFBody").empty());
        for (unsigned int i = 0; i < shards.length(); ++i)
            EXPECT_FALSE(feedsInMesh(meshOf(shards[i])));
        const MPointArray after = pointsOf(meshOf(shards[0]));
        for (unsigned int v = 0; v < after.length(); ++v)
            EXPECT_TRUE(after[v].isEquivalent(before[v]));
    }

    Interpreter::instance().queueConfirmAnswer("Yes");
    scene().clearLog();
    EXPECT_TRUE(jag("-affect 1 -resolution 1 -compute " + shards[0]));
    EXPECT_EQ(loggedCommands("deleteZykFBody"), std::vector<std::string>{"deleteZykFBody -deleteBodies " + name.str()});
    EXPECT_TRUE(hasPolyHistory(meshOf(shards[0]).node()));
}

// Two shards of the group carry a body, as does a cube outside it. One question covers the group,
// and consent must remove both bodies inside it and spare the one outside.
TEST_F(JagginessBodies, PlainRigidBodiesOfTheGroupGoOnConsentEvenForDelete)
{
    const MStringArray shards = shatteredCube("cube", 6, 2);
    const MObject first = addRigidBody(shards[0]);
    addRigidBody(shards[2]);
    ASSERT_TRUE(run("polyCube -n bystander"));
    addRigidBody("bystander");
    // The name is read now because the body no longer exists by the time the expected dialog text
    // is put together.
    const MString firstName = MFnDependencyNode(first).name();

    Interpreter::instance().queueConfirmAnswer("No");
    EXPECT_FALSE(jag("-delete " + shards[0]));
    MObject found;
    // After the refusal the body must still be there, or the second run would have nothing to ask
    // about.
    EXPECT_TRUE(findZykRigidBodyChild(meshOf(shards[0]).transform(), found));

    Interpreter::instance().queueConfirmAnswer("Yes");
    scene().clearLog();
    EXPECT_TRUE(jag("-delete " + shards[0]));
    EXPECT_EQ(loggedCommands("confirmDialog"),
              std::vector<std::string>{confirmCommand("WARNNING: rigid body group for " + firstName.str() +
                                                      " must be deleted to add jagginess, do you want to proceed?")
                                           .str()});
    const std::vector<std::string> undo = loggedCommands("undoInfo");
    // Exactly one pair in this order: recording goes off once and comes back on once, with the
    // body removal and the delete in the same run.
    EXPECT_EQ(undo, (std::vector<std::string>{"undoInfo -swf off", "undoInfo -swf on"}));
    for (unsigned int i = 0; i < shards.length(); ++i)
        EXPECT_FALSE(findZykRigidBodyChild(meshOf(shards[i]).transform(), found)) << shards[i];
    EXPECT_TRUE(findZykRigidBodyChild(meshOf("bystander").transform(), found)) << "outside the group";
}

// With no group around the shard, the search for bodies must stop at the shard itself and not
// spread to other objects at the top level.
TEST_F(JagginessBodies, ShardOutsideAnyGroupLosesOnlyItsOwnBody)
{
    ASSERT_TRUE(run("polyCube -n loose"));
    ASSERT_TRUE(run("polyCube -n bystander"));
    addRigidBody("loose");
    addRigidBody("bystander");
    Interpreter::instance().queueConfirmAnswer("Yes");
    EXPECT_TRUE(jag("loose"));
    MObject found;
    EXPECT_FALSE(findZykRigidBodyChild(meshOf("loose").transform(), found));
    EXPECT_TRUE(findZykRigidBodyChild(meshOf("bystander").transform(), found));
}

// --- host failures ------------------------------------------------------------------------------

TEST_F(JagginessCommand, FailedProgressWindowCallsAreReportedWithTheirLines)
{
    const MStringArray shards = shatteredCube("cube", 4, 1);
    // Each entry makes the nth call of one kind fail and names the source line the report must
    // show. kSetProgressCall appears twice: its first call is reported at 1175, the second at
    // 1234. The two narrow scopes share 878 for ending the window, while the widest uses 535.
    // Moving those calls in the source means changing these numbers.
    const struct {
        const char* flags;
        MProgressWindow::Call call;
        int nth;
        int line;
    } cases[] = {
        {"-affect 0 -compute ", MProgressWindow::kEndProgressCall, 1, 878},
        {"-affect 1 -compute ", MProgressWindow::kEndProgressCall, 1, 878},
        {"-affect 2 -compute ", MProgressWindow::kEndProgressCall, 1, 535},
        {"-affect 1 -compute ", MProgressWindow::kSetProgressRangeCall, 1, 1171},
        {"-affect 1 -compute ", MProgressWindow::kSetTitleCall, 1, 1172},
        {"-affect 1 -compute ", MProgressWindow::kSetInterruptableCall, 1, 1173},
        {"-affect 1 -compute ", MProgressWindow::kStartProgressCall, 1, 1174},
        {"-affect 1 -compute ", MProgressWindow::kSetProgressCall, 1, 1175},
        {"-affect 1 -compute ", MProgressWindow::kSetProgressStatusCall, 1, 1233},
        {"-affect 1 -compute ", MProgressWindow::kSetProgressCall, 2, 1234},
    };
    for (const auto& c : cases) {
        // Takes off the roughness left by the previous entry, so each starts from the same shards.
        // It runs before failCall, so it cannot use up the failure meant for the compute.
        ASSERT_TRUE(jag("-affect 2 -delete " + shards[0]));
        MProgressWindow::failCall(c.call, c.nth);
        OutputCapture capture;
        EXPECT_TRUE(jag(MString(c.flags) + shards[0])) << "the run goes on";
        const std::string err = capture.err();
        EXPECT_NE(err.find("\nAPI error detected in src/jagginessCmd at line " + std::to_string(c.line) + "\n"),
                  std::string::npos)
            << c.line << ": " << err;
        MProgressWindow::resetForTests();
    }
}
