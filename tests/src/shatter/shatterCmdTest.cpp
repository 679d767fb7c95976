// The "zykShatter" command end to end on meshes of the host stand-in.
#include "support/ShatterTestFixture.h"

#include <cmath>
#include <numeric>

#include "host/MFnDependencyNode.h"
#include "host/MPlug.h"
#include "host/MTimer.h"
#include "host/OutputCapture.h"
#include "host/core/Interpreter.h"
#include "src/solver/SceneHelpers.h"

using Mgc::MgcVector3;
using zykhost::LogEntry;

namespace {

// Collects helpers that look at the scene from outside the command: visibility, parents, the
// number of live meshes and whether a face belongs to the original cube surface.
class ShatterCommand : public ShatterFixture {
protected:
    // Reads the attribute of the node itself. A node under a hidden parent still answers true, so
    // tests must ask the node that the command is expected to hide.
    static bool visible(const MString& node) { return MFnDependencyNode(nodeOf(node)).findPlug("visibility").asBool(); }
    // Accepts a shape or a transform and returns what lies above the transform. For
    // box|cube|cubeShape the first pop gives box|cube and the second gives box; given the
    // transform, only the second pop runs.
    static MDagPath parentOf(const MString& node)
    {
        MDagPath path = pathOf(node);
        if (!path.hasFn(MFn::kTransform))
            path.pop();
        path.pop();
        return path;
    }
    // The graph also lists nodes that are not live, so they are filtered out. The count can then
    // be compared before a shatter and after its undo.
    static size_t meshCount()
    {
        size_t n = 0;
        for (const auto& node : scene().graph().nodes())
            if (node->isLive() && node->handle().apiType() == MFn::kMesh)
                ++n;
        return n;
    }
    // The face lies on the boundary of the axis-aligned cube of half size h.
    static bool onCubeSurface(const MFnMesh& mesh, int face, double h)
    {
        MIntArray v;
        mesh.getPolygonVertices(face, v);
        // Tries the six planes at -h and h on each axis. All corners must lie on the same plane:
        // with h 0.5, a face whose corners have x = 0.5 passes, while one that only touches that
        // side with an edge does not.
        for (int axis = 0; axis < 3; ++axis) {
            for (double side : {-h, h}) {
                bool all = true;
                for (unsigned int k = 0; k < v.length() && all; ++k) {
                    MPoint p;
                    mesh.getPoint(v[k], p, MSpace::kWorld);
                    all = std::abs(p[axis] - side) < 1e-9;
                }
                if (all)
                    return true;
            }
        }
        return false;
    }
};

}  // namespace

// The broad check of a plain run: closed shards of positive volume that add up to the source,
// correct face marks, one common group, a hidden source and a history node that the source feeds.
TEST_F(ShatterCommand, UnitCubeShattersIntoClosedShardsThatFillIt)
{
    ASSERT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 20 -seed 7 -shatterStyle 1 cube", shards));
    ASSERT_GE(shards.length(), 20u);
    double total = 0.0;
    MDagPath group;
    for (unsigned int i = 0; i < shards.length(); ++i) {
        const MDagPath shard = meshOf(shards[i]);
        EXPECT_TRUE(isClosed(shard)) << shards[i];
        const double v = volumeOf(shard);
        EXPECT_GT(v, 0.0) << shards[i];
        total += v;
        MFnMesh fn(shard);
        // Where a face lies decides which mark it must carry: on the surface of the unit cube it
        // is outer, elsewhere it was made by a cut. The stored mark is checked against that
        // geometry.
        for (int f = 0; f < fn.numPolygons(); ++f)
            EXPECT_EQ(cutFaceValue(fn, f, -1), onCubeSurface(fn, f, 0.5) ? kCutFaceOuter : kCutFaceNew)
                << shards[i] << " face " << f;
        MDagPath parent = shard;
        // From the shape up two levels, past the shard's transform, to the group. The first shard
        // supplies the group that the later ones must match.
        parent.pop(2);
        if (i == 0)
            group = parent;
        EXPECT_TRUE(parent == group) << shards[i] << " is in its own group";
    }
    // The unit cube has volume 1. Shards that overlapped or left a gap would, in general, add up
    // to more or less than that.
    EXPECT_NEAR(total, 1.0, 1e-6);
    EXPECT_FALSE(visible("cube")) << "the source is hidden";
    EXPECT_EQ(MFnDependencyNode(group.node()).name(), "zykShatterGroup");
    ASSERT_TRUE(isShatterGroup(group));
    EXPECT_EQ(group.childCount(), shards.length() + 1) << "the shards and the history transform";
    voronoiNode* history = historyOfShard(meshOf(shards[0]));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->numVoroPoints(), 20u);
    EXPECT_EQ(history->pointSet().points.length(), 20u);
    // This is the only shatter in the test, so its index and the shared counter must both be 1.
    EXPECT_EQ(history->getIndex(), 1);
    EXPECT_EQ(voronoiNode::indexCounter(), 1);
    EXPECT_EQ(historyFedBy(meshOf("cube")), history->thisMObject()) << "the source's worldMesh feeds the history";
}

TEST_F(ShatterCommand, OrganicMeshShattersIntoFiftyShardsOfItsVolume)
{
    // Sanitizer builds run much slower, so they get a coarser pebble and 16 shards instead of 50.
    // What is checked is the same for both.
    const organic::PolygonSoup soup = kSanitizerBuild ? organic::pebble(16, 12) : organic::pebble(40, 26);
    const MString count = kSanitizerBuild ? "16" : "50";
    const MDagPath source = makeSoupMesh("pebble", soup);
    const double sourceVolume = volumeOf(source);
    // Confirms that the source mesh matches the generated soup first. If building it went wrong,
    // the test stops here and does not blame the shatter for a wrong volume.
    ASSERT_EQ(MFnMesh(source).numPolygons(), static_cast<int>(soup.faces.size()));
    ASSERT_NEAR(sourceVolume, organic::soupVolume(soup), 1e-12);
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards " + count + " -seed 3 -shatterStyle 1 pebble", shards));
    ASSERT_GE(shards.length(), static_cast<unsigned int>(count.asInt()));
    double total = 0.0;
    for (double v : sortedVolumes(shards)) {
        EXPECT_GT(v, 0.0);
        total += v;
    }
    // Compares the ratio and not the difference, so the tolerance does not depend on the size of
    // the pebble.
    EXPECT_NEAR(total / sourceVolume, 1.0, 1e-6);
}

// Cuts that cross earlier caps of a curved mesh still leave every edge
// with two faces.
TEST_F(ShatterCommand, OrganicMeshShardsAreClosed)
{
    const organic::PolygonSoup soup = kSanitizerBuild ? organic::pebble(16, 12) : organic::pebble(40, 26);
    const MString count = kSanitizerBuild ? "16" : "50";
    makeSoupMesh("pebble", soup);
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards " + count + " -seed 3 -shatterStyle 1 pebble", shards));
    ASSERT_GE(shards.length(), static_cast<unsigned int>(count.asInt()));
    for (unsigned int i = 0; i < shards.length(); ++i)
        EXPECT_TRUE(isClosed(meshOf(shards[i]))) << shards[i];
}

// A 2 by 2 grid has two border edges on each of its four sides, which gives the 8 open edges in
// the message. The refusal must come before the source is hidden.
TEST_F(ShatterCommand, OpenMeshIsRefusedAndStaysVisible)
{
    ASSERT_TRUE(run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n sheet"));
    scene().clearLog();
    MStringArray shards;
    EXPECT_FALSE(shatter("-numShards 8 sheet", shards));
    EXPECT_EQ(shards.length(), 0u);
    const std::string why = "sheet is not a closed mesh (8 open edges; every edge must join two faces); not shattered";
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, why));
    // The failure says why: its one error is the refusal, not a bare failure.
    EXPECT_EQ(logged(LogEntry::Kind::Error), std::vector<std::string>{why});
    EXPECT_TRUE(loggedCommands("hide").empty());
    EXPECT_TRUE(visible("sheet"));
}

// A command that shatters nothing because every mesh was refused fails with
// an error that tells why: the refusal of the one mesh, or the count of the
// meshes with the last refusal. A refusal among shattered meshes stays a
// warning of a command that succeeds.
TEST_F(ShatterCommand, AFailureOfRefusedMeshesAloneSaysWhy)
{
    ASSERT_TRUE(run("polyPlane -n open1"));
    ASSERT_TRUE(run("polyPlane -n open2"));
    ASSERT_TRUE(run("polyCube -n cube"));
    // The error text is read only when the command is expected to fail. For a success the log must
    // hold no error, so that entry leaves it empty.
    struct Case {
        const char* selection;
        bool succeeds;
        const char* error;
    };
    const Case cases[] = {
        {"open1 open2", false,
         "none of 2 meshes was shattered; the last: open2 is not a closed mesh (4 open edges; every edge must "
         "join two faces); not shattered"},
        {"open1 cube", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        scene().clearLog();
        MStringArray shards;
        // The same warning about open1 is expected in both cases. What differs is whether another
        // mesh was shattered and so turned the refusal into a side note of a successful command.
        EXPECT_EQ(static_cast<bool>(shatter(MString("-numShards 3 -seed 2 ") + c.selection, shards)), c.succeeds);
        EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, "open1 is not a closed mesh"));
        if (c.succeeds) {
            EXPECT_TRUE(logged(LogEntry::Kind::Error).empty());
        } else {
            EXPECT_EQ(logged(LogEntry::Kind::Error), std::vector<std::string>{c.error});
        }
    }
}

// The first run must create the material, mark it, build its shading set and declare the cut face
// type. The second, on another cube, must recognise the marked lambert and create nothing.
TEST_F(ShatterCommand, CutMaterialIsMadeOnceWithTheseCommandsAndThenReused)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    scene().clearLog();
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 4 -seed 2 -newMat true -cutMatName cutMat cube", shards));
    // The order matters: the list of lamberts is read before one is made, the marker can go only
    // on an existing node, and the set must exist before it is connected.
    const std::vector<std::string> expected = {
        "ls -et lambert",
        "shadingNode -asShader lambert -n cutMat",
        "addAttr -sn \"cm\" -ln \"cutmat\" -at \"message\" cutMat",
        "sets -renderable true -noSurfaceShader true -empty -name cutMatSG",
        "connectAttr -f cutMat.outColor cutMatSG.surfaceShader",
        "setAttr cutMat.color 0 0.5 0",
        "blindDataType -q -id 70111001",
        "blindDataType -id 70111001 -dataType \"int\" -longDataName \"zykCutFace\" -shortDataName \"zcut\"",
    };
    std::vector<std::string> commands = loggedCommands();
    ASSERT_FALSE(commands.empty());
    commands.erase(commands.begin());  // the shatter command itself
    // Keeps only as many commands as are expected, so what the shatter does later is left open.
    // The min stops resize from padding a shorter log with empty strings.
    commands.resize(std::min(commands.size(), expected.size()));
    EXPECT_EQ(commands, expected);
    int marked = 0;
    ASSERT_TRUE(MGlobal::executeCommand("attributeQuery -node cutMat -ex \"cutmat\"", marked));
    EXPECT_EQ(marked, 1) << "the marker went to the new lambert";
    MStringArray members;
    ASSERT_TRUE(MGlobal::executeCommand("sets -q cutMatSG", members));
    EXPECT_GT(members.length(), 0u) << "cut faces are in the cut material's set";

    ASSERT_TRUE(run("polyCube -n second"));
    scene().clearLog();
    ASSERT_TRUE(shatter("-numShards 4 -seed 2 -newMat true -cutMatName cutMat second", shards));
    commands = loggedCommands();
    commands.erase(commands.begin());
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "ls -et lambert");
    // The marker attribute is what identifies a reusable material. The query answers yes here, so
    // the run goes straight on to the cut face type, which is already declared.
    EXPECT_EQ(commands[1], "attributeQuery -node cutMat -ex \"cutmat\"");
    EXPECT_EQ(commands[2], "blindDataType -q -id 70111001") << "nothing new made, the type already declared";
    EXPECT_TRUE(loggedCommands("shadingNode").empty());
}

TEST_F(ShatterCommand, CutMaterialNameMustBeAPlainNodeName)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    // An empty name, a blank, a semicolon that would start a second command, a leading digit and a
    // dot that would address an attribute. The name is placed into command text, so it must be
    // refused before any command is built from it.
    for (const char* name : {"\"\"", "\"a b\"", "\"m;delete cube\"", "\"2mat\"", "\"m.color\""}) {
        scene().clearLog();
        MStringArray shards;
        EXPECT_FALSE(shatter(MString("-numShards 4 -newMat true -cutMatName ") + name + " cube", shards)) << name;
        EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "invalid cut material name")) << name;
        EXPECT_TRUE(loggedCommands("shadingNode").empty()) << name;
        EXPECT_TRUE(loggedCommands("addAttr").empty()) << name;
        EXPECT_TRUE(loggedCommands("hide").empty()) << name;
    }
    EXPECT_FALSE(nodeOf("cube").isNull());
}

// Covers the argument checks that must fail before the source is hidden. The same cube serves the
// whole table, which is possible because a refusal leaves it visible and unchanged.
TEST_F(ShatterCommand, RefusalsBeforeAnyMeshIsTouched)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    struct Case {
        // The kind belongs to each case because the last one, "-undoLast" on a node that is no
        // mesh, must be reported as a warning and not as an error.
        const char* arguments;
        LogEntry::Kind kind;
        const char* message;
    };
    // Nine rings for eight shards is just over the limit. 2147483647 is the largest 32-bit int, so
    // adding even 1 to it while comparing would overflow; it must meet the same refusal, given
    // directly or as the end of a range.
    const Case cases[] = {
        {"-numShards 8", LogEntry::Kind::Error, "no poly object selected"},
        {"-numShards 8 -shatterStyle 5 cube", LogEntry::Kind::Error, "path not present"},
        {"-numShards 1 cube", LogEntry::Kind::Error, "at least 2 shards"},
        {"cube", LogEntry::Kind::Error, "at least 2 shards"},
        {"-numShards 8 -shatterStyle 3 cube", LogEntry::Kind::Error, "the radial style needs a ring count"},
        {"-numShards 8 -shatterStyle 3 -numRings 9 cube", LogEntry::Kind::Error, "as many shards as rings"},
        {"-numShards 8 -shatterStyle 3 -numRings 2147483647 cube", LogEntry::Kind::Error, "as many shards as rings"},
        {"-numShards 8 -shatterStyle 3 -minNumRings 1 -maxNumRings 2147483647 cube", LogEntry::Kind::Error,
         "as many shards as rings"},
        {"-undoLast -numShards 8 lambert1", LogEntry::Kind::Warning, " invalid selection"},
    };
    for (const Case& c : cases) {
        scene().clearLog();
        MStringArray shards;
        EXPECT_FALSE(shatter(c.arguments, shards)) << c.arguments;
        EXPECT_TRUE(loggedContains(c.kind, c.message)) << c.arguments;
        EXPECT_TRUE(loggedCommands("hide").empty()) << c.arguments;
        EXPECT_EQ(shards.length(), 0u) << c.arguments;
        EXPECT_TRUE(visible("cube"));
        EXPECT_FALSE(MProgressWindow::isActive()) << "the window is let go: " << c.arguments;
    }
}

// The window is taken by the test, so the command must give up before hiding the cube. The call at
// the end releases it for the tests that follow.
TEST_F(ShatterCommand, BusyProgressWindowRefusesTheCommand)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ASSERT_TRUE(MProgressWindow::reserve());
    MStringArray shards;
    EXPECT_FALSE(shatter("-numShards 8 cube", shards));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "Progress window already in use."));
    EXPECT_TRUE(visible("cube"));
    MProgressWindow::endProgress();
}

// There are two limits: a fixed count is lowered to 64, while a count drawn from a range may go up
// to 200. The history node shows the count that was really used.
TEST_F(ShatterCommand, CountsAreClampedToWhatTheSeedTableHolds)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    // A named object that lives until the test ends, so it applies to each shatter below and not
    // only to the first.
    const CancelShatterAt fewCells(2);
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 100 -seed 5 cube", shards));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, "-numShards 100 lowered to 64"));
    voronoiNode* history = historyOfShard(meshOf(shards[0]));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->numVoroPoints(), 64u);

    ASSERT_TRUE(run("polyCube -n ranged"));
    scene().clearLog();
    ASSERT_TRUE(shatter("-minNumShards 199 -maxNumShards 4000 -seed 5 ranged", shards));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, "-maxNumShards 4000 lowered to 200"));
    history = historyOfShard(meshOf(shards[0]));
    ASSERT_NE(history, nullptr);
    // 4000 is lowered to 200 before the draw, so a range of 199 to 4000 can give only 199 or 200.
    EXPECT_GE(history->numVoroPoints(), 199u);
    EXPECT_LE(history->numVoroPoints(), 200u);

    // A range wholly above the table draws counts that are all lowered to
    // its size, with or without a "-numShards" of its own.
    const struct {
        const char* mesh;
        const char* flags;
    } above[] = {{"wide", "-minNumShards 250 -maxNumShards 300"},
                 {"turned", "-numShards 10 -minNumShards 300 -maxNumShards 250"}};
    // "turned" has its minimum above its maximum and also a "-numShards 10". The result must still
    // be 200, so the range wins over the fixed count and its order does not matter.
    for (const auto& [mesh, flags] : above) {
        ASSERT_TRUE(run(MString("polyCube -n ") + mesh));
        ASSERT_TRUE(shatter(MString(flags) + " -seed 5 " + mesh, shards)) << flags;
        history = historyOfShard(meshOf(shards[0]));
        ASSERT_NE(history, nullptr) << flags;
        EXPECT_EQ(history->numVoroPoints(), 200u) << flags;
    }
}

TEST_F(ShatterCommand, ShardCountDrawnFromTheRangeForEachMesh)
{
    ASSERT_TRUE(run("polyCube -n a"));
    ASSERT_TRUE(run("polyCube -n b"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-minNumShards 3 -maxNumShards 9 -seed 4 a b", shards));
    for (const char* mesh : {"a", "b"}) {
        // Found through the source mesh and not through a shard, because each source feeds its own
        // history node and the two counts may differ.
        const MObject node = historyFedBy(meshOf(mesh));
        ASSERT_FALSE(node.isNull()) << mesh;
        const unsigned int n = dynamic_cast<voronoiNode*>(MFnDependencyNode(node).userNode())->numVoroPoints();
        EXPECT_GE(n, 3u) << mesh;
        EXPECT_LE(n, 9u) << mesh;
    }
}

// Undo must bring back the scene as it was: source visible, no live shard mesh, no group and no
// live history node, with the source feeding nothing.
TEST_F(ShatterCommand, UndoRemovesShardsGroupAndHistoryAndShowsTheSource)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    const size_t meshesBefore = meshCount();
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 6 -seed 1 cube", shards));
    ASSERT_EQ(scene().undoDepth(), 1u);
    scene().clearLog();
    ASSERT_TRUE(scene().undo());
    EXPECT_TRUE(visible("cube"));
    EXPECT_EQ(meshCount(), meshesBefore);
    MSelectionList list;
    EXPECT_FALSE(list.add("zykShatterGroup")) << "the group is gone";
    for (const auto& node : scene().graph().nodes())
        EXPECT_FALSE(node->isLive() && MFnDependencyNode(node->handle()).typeId() == voronoiNode::id);
    EXPECT_TRUE(historyFedBy(meshOf("cube")).isNull());
    EXPECT_EQ(loggedCommands("showHidden"), std::vector<std::string>{"showHidden  cube"});
    EXPECT_EQ(loggedCommands("flushUndo").size(), 1u);
    // After the undo the queue is empty as well. The flush seen above it goes with this: no older
    // step may remain that refers to nodes now gone.
    EXPECT_EQ(scene().undoDepth(), 0u);
}

// Shatters again from a shard instead of from the source. The new shards must have the volumes of
// the old ones, which shows that the count and seed were taken from the earlier run.
TEST_F(ShatterCommand, UndoLastOnAShardMakesShardsOfTheSameVolumesAgain)
{
    ASSERT_TRUE(run("polyCube -w 2 -h 1 -d 1 -n cube"));
    MStringArray first;
    ASSERT_TRUE(shatter("-numShards 12 -seed 9 cube", first));
    const std::vector<double> before = sortedVolumes(first);
    MStringArray again;
    ASSERT_TRUE(shatter("-undoLast " + first[3], again));
    EXPECT_EQ(again.length(), 0u) << "the re-shatter sets no result";
    MSelectionList list;
    EXPECT_FALSE(list.add(first[3])) << "the old group went with its shards";
    // The new shards are in a new group; collect them through the source's history.
    const MObject node = historyFedBy(meshOf("cube"));
    ASSERT_FALSE(node.isNull());
    MDagPath historyPath;
    MDagPath::getAPathTo(node, historyPath);
    MDagPath group = historyPath;
    // From the history shape past its transform up to the group that also holds the new shards.
    group.pop(2);
    MStringArray shards;
    for (unsigned int c = 0; c < group.childCount(); ++c) {
        MDagPath child = group;
        child.push(group.child(c));
        // The group holds the history transform beside the shards. Its shape is no mesh, so the
        // type check leaves it out of the list.
        if (child.extendToShape() && child.apiType() == MFn::kMesh)
            shards.append(MFnDependencyNode(child.node()).name());
    }
    // Sorted on both sides, because the new shards need not come in the same order as the old
    // ones.
    const std::vector<double> after = sortedVolumes(shards);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1e-9) << i;
    EXPECT_FALSE(visible("cube")) << "the source stays hidden";
}

// The first shatter leaves a history node on the cube. A second one without a preview locator must
// be refused, with no new mesh and no hide command.
TEST_F(ShatterCommand, MeshWithHistoryNeedsAPreview)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 5 cube", shards));
    const size_t meshes = meshCount();
    scene().clearLog();
    EXPECT_FALSE(shatter("-numShards 5 cube", shards));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "reshattering allowed in preview mode only"));
    EXPECT_TRUE(loggedCommands("hide").empty());
    EXPECT_EQ(meshCount(), meshes);
}

// With a preview locator the same cube may be shattered again. Three points give three shards,
// which replace the five earlier ones, and a single undo must bring those five back.
TEST_F(ShatterCommand, PreviewReshatterReplacesTheEarlierGroup)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray first;
    ASSERT_TRUE(shatter("-numShards 5 -seed 3 cube", first));
    addPreviewLocator("cube", {{-0.25, 0.0, 0.0}, {0.25, 0.0, 0.0}, {0.0, 0.3, 0.0}});
    MStringArray second;
    ASSERT_TRUE(shatter("cube", second));
    EXPECT_EQ(second.length(), 3u);
    for (unsigned int i = 0; i < first.length(); ++i) {
        MSelectionList list;
        // A new shard may take over a name that the deletion made free. A name that still exists
        // is therefore wrong only if it belongs to none of the three new shards.
        EXPECT_FALSE(list.add(first[i]) && second[0] != first[i] && second[1] != first[i] && second[2] != first[i])
            << first[i] << " of the earlier shatter is gone";
    }
    double total = 0.0;
    for (double v : sortedVolumes(second))
        total += v;
    EXPECT_NEAR(total, 1.0, 1e-9);
    voronoiNode* history = historyOfShard(meshOf(second[0]));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->numVoroPoints(), 3u);

    // Undo brings the earlier shards back and leaves the source hidden, as
    // it was before this shatter.
    ASSERT_TRUE(scene().undo());
    for (unsigned int i = 0; i < first.length(); ++i)
        EXPECT_TRUE(isClosed(meshOf(first[i]))) << first[i];
    // The cube was already hidden by the first shatter, so undoing the second must not show it
    // beside the restored shards.
    EXPECT_FALSE(visible("cube"));
}

// A shard selected beside its source is deleted with the earlier shatter
// group when the source is shattered again first: by its turn it is gone,
// and a warning names it instead of passing over it in silence.
TEST_F(ShatterCommand, AShardDeletedByTheReshatterOfItsSourceIsNamed)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray first;
    ASSERT_TRUE(shatter("-numShards 5 -seed 3 cube", first));
    addPreviewLocator("cube", {{-0.25, 0.0, 0.0}, {0.25, 0.0, 0.0}, {0.0, 0.3, 0.0}});
    scene().clearLog();
    MStringArray second;
    ASSERT_TRUE(shatter("cube " + first[1], second));
    // Three shards come from the three preview points of the cube. More would mean that the
    // deleted shard had been processed too.
    EXPECT_EQ(second.length(), 3u) << "the source alone is shattered";
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning,
                               first[1].str() +
                                   " was deleted with the shatter group replaced for an earlier mesh; not shattered"));
    EXPECT_TRUE(logged(LogEntry::Kind::Error).empty());
}

// The shard lies in the very group that a repeated shatter would delete, so the source would
// vanish with its own replacement. The refusal must come before anything is removed.
TEST_F(ShatterCommand, PreviewReshatterOfAShardIsRefused)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MStringArray first;
    ASSERT_TRUE(shatter("-numShards 5 -seed 3 cube", first));
    MDagPath shard = pathOf(first[0]);
    // One pop goes from the shape to its transform, which is the object that receives the locator
    // and is then passed to the command.
    shard.pop();
    const MString transform = MFnDependencyNode(shard.node()).name();
    addPreviewLocator(transform, {{-0.25, 0.0, 0.0}, {0.25, 0.0, 0.0}});
    const size_t meshes = meshCount();
    MStringArray second;
    EXPECT_FALSE(shatter(transform, second));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "lies in the shatter group it would replace"));
    EXPECT_EQ(meshCount(), meshes);
    for (unsigned int i = 0; i < first.length(); ++i)
        EXPECT_TRUE(isClosed(meshOf(first[i]))) << first[i];
}

// 180 points and 30 previous ones make 210 seeds, above the 200 that the history can record. The
// run must stop before the cube is hidden and queue the commands that end the preview.
TEST_F(ShatterCommand, TooManyPreviewPointsStopTheWalkThroughTheInterface)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    std::vector<MgcVector3> points, previous;
    for (int i = 0; i < 180; ++i)
        points.emplace_back(0.4 * std::sin(i * 1.3), 0.4 * std::cos(i * 0.7), 0.002 * i - 0.2);
    for (int i = 0; i < 30; ++i)
        previous.emplace_back(0.01 * i - 0.15, 0.1, 0.2);
    addPreviewLocator("cube", points, previous);
    MStringArray shards;
    EXPECT_FALSE(shatter("cube", shards));
    EXPECT_EQ(shards.length(), 0u);
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Error, "cube: the preview and its previous points hold 210 seeds"));
    const std::deque<MString>& idle = scene().idleQueue();
    // Checked with ASSERT because the two entries are read by index next. Their order counts: the
    // locators go first, then the preview mode is switched off.
    ASSERT_EQ(idle.size(), 2u);
    EXPECT_EQ(idle[0], "deleteZykLocators");
    EXPECT_EQ(idle[1], "disableFragmoPreviewMode");
    EXPECT_TRUE(visible("cube"));
}

// The other side of the limit: 150 points and 50 previous ones make exactly 200, which must be
// accepted, with the previous points kept in their own list.
TEST_F(ShatterCommand, PreviewOfTwoHundredPointsRecordsThemAll)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    std::vector<MgcVector3> points, previous;
    for (int i = 0; i < 150; ++i)
        points.emplace_back(0.45 * std::sin(i * 2.3999), 0.45 * std::cos(i * 1.7), 0.006 * i - 0.45);
    for (int i = 0; i < 50; ++i)
        previous.emplace_back(0.018 * i - 0.45, 0.3 * std::sin(i * 0.9), 0.1);
    addPreviewLocator("cube", points, previous);
    const CancelShatterAt fewCells(1);
    MStringArray shards;
    ASSERT_TRUE(shatter("cube", shards));
    voronoiNode* history = historyOfShard(meshOf(shards[0]));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->numVoroPoints(), 200u);
    EXPECT_EQ(history->pointSet().previousPoints.length(), 50u);
}

TEST_F(ShatterCommand, DuplicatedPreviewSeedsCountOnce)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    addPreviewLocator("cube", {{-0.2, 0.0, 0.0}, {0.2, 0.0, 0.0}, {0.2, 0.0, 0.0}, {-0.2, 0.0, 0.0}});
    MStringArray shards;
    ASSERT_TRUE(shatter("cube", shards));
    ASSERT_EQ(shards.length(), 2u);
    const std::vector<double> v = sortedVolumes(shards);
    EXPECT_NEAR(v[0], 0.5, 1e-12);
    EXPECT_NEAR(v[1], 0.5, 1e-12);
}

TEST_F(ShatterCommand, MeshThatGivesNoShardIsShownAgainAndLeavesNoHistory)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    MProgressWindow::cancelAtProgress(0);  // cancelled before the first cell
    MStringArray shards;
    EXPECT_FALSE(shatter("-numShards 6 cube", shards));
    // Switched off before the checks, so the simulated cancel does not reach the following tests
    // even if one of these fails.
    MProgressWindow::cancelAtProgress(-1);
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Info, "Shatter interrupted!"));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, "cube cannot be shattered with those params"));
    // The command's failure says the same, not a bare failure.
    EXPECT_EQ(logged(LogEntry::Kind::Error), std::vector<std::string>{"cube cannot be shattered with those params"});
    EXPECT_TRUE(visible("cube"));
    EXPECT_TRUE(loggedCommands(" group").empty()) << "nothing grouped";
    EXPECT_TRUE(historyFedBy(meshOf("cube")).isNull());
    // The source was hidden and a history was made before the cancel. As both are taken back by
    // the command itself, no step may remain for the user to undo.
    EXPECT_EQ(scene().undoDepth(), 0u);
}

// One mesh can be shattered and one is open. The command succeeds with the four shards of the
// first, warns about the second, and stays undoable because the scene did change.
TEST_F(ShatterCommand, SuccessWhenSomeMeshChangedAndTheFailuresWarn)
{
    ASSERT_TRUE(run("polyCube -n good"));
    ASSERT_TRUE(run("polyPlane -n open"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 4 -seed 1 good open", shards));
    EXPECT_EQ(shards.length(), 4u);
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning, "open is not a closed mesh"));
    EXPECT_EQ(scene().undoDepth(), 1u) << "kept for undo";
    ASSERT_TRUE(scene().undo());
    EXPECT_TRUE(visible("good"));
}

// A source whose transform has keys keeps its shards under that transform, so that they follow the
// motion. Hiding the transform would hide them too, so the mesh node is hidden instead, and undo
// must show that same node.
TEST_F(ShatterCommand, AnimatedSourceHidesAndShowsItsMeshNode)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ASSERT_TRUE(run("setKeyframe -t 1 -v 0 -at tx cube"));
    ASSERT_TRUE(run("setKeyframe -t 10 -v 3 -at tx cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 3 -seed 2 cube", shards));
    EXPECT_EQ(loggedCommands("hide"), std::vector<std::string>{"hide cubeShape"});
    const std::vector<std::string> group = loggedCommands(" group");
    ASSERT_EQ(group.size(), 1u);
    // A prefix test, since the shard names that follow in the command are not fixed here. The
    // group is named after the source and placed under it.
    EXPECT_EQ(group[0].rfind(" group -name cube_s1 -parent cube ", 0), 0u) << group[0];
    scene().clearLog();
    ASSERT_TRUE(scene().undo());
    EXPECT_EQ(loggedCommands("showHidden"), std::vector<std::string>{"showHidden  cubeShape"});
}

// When the source already has a parent, the new group takes its name from that parent and goes
// under it, beside the source: box_s1 inside box.
TEST_F(ShatterCommand, ShardsOfANestedSourceGoToAGroupBesideIt)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ASSERT_TRUE(run("group -name box cube"));
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 3 -seed 2 cube", shards));
    const MDagPath group = parentOf(shards[0]);
    EXPECT_EQ(MFnDependencyNode(group.node()).name(), "box_s1");
    MDagPath above = group;
    above.pop();
    EXPECT_EQ(MFnDependencyNode(above.node()).name(), "box");
}

TEST_F(ShatterCommand, VerboseRunPrintsItsTime)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    double now = 0.0;
    // Each read returns the current value and then adds 75.5, so two successive reads are 75.5
    // seconds apart. Printed as hours, minutes and seconds that is 0::1::15.50.
    MTimer::setClock([&now]() {
        const double t = now;
        now += 75.5;
        return t;
    });
    MStringArray shards;
    ASSERT_TRUE(shatter("-numShards 3 -verbose cube", shards));
    MTimer::setClock(nullptr);
    ASSERT_FALSE(scene().idleQueue().empty());
    // Only the last entry is compared, because the run may queue other idle commands before it
    // prints the time.
    EXPECT_EQ(scene().idleQueue().back(), " \n print  \"shatter time 0::1::15.50\"\n");
}

// Two equal cubes with the same count and seed must give exactly the same volumes, compared
// without tolerance. Any influence of the extra flags on the seeds or the cuts would show.
TEST_F(ShatterCommand, FlagsThatChangeNothing)
{
    ASSERT_TRUE(run("polyCube -n a"));
    ASSERT_TRUE(run("polyCube -n b"));
    MStringArray plain, flagged;
    ASSERT_TRUE(shatter("-numShards 6 -seed 11 a", plain));
    ASSERT_TRUE(shatter("-numShards 6 -seed 11 -deleteOriginalGeo 1 -useVolume true b", flagged));
    EXPECT_EQ(sortedVolumes(plain), sortedVolumes(flagged));
    EXPECT_FALSE(nodeOf("b").isNull()) << "the source is hidden, not deleted";
}

// A style past the last one spreads the seeds uniformly, as no style does,
// and a warning says so.
TEST_F(ShatterCommand, AStyleItDoesNotKnowShattersUniformlyWithAWarning)
{
    ASSERT_TRUE(run("polyCube -n a"));
    ASSERT_TRUE(run("polyCube -n b"));
    MStringArray plain, unknown;
    ASSERT_TRUE(shatter("-numShards 6 -seed 11 a", plain));
    // Checked between the two runs, so that the warning found at the end can only come from the
    // unknown style.
    EXPECT_TRUE(logged(LogEntry::Kind::Warning).empty());
    ASSERT_TRUE(shatter("-numShards 6 -seed 11 -shatterStyle 9 b", unknown));
    // Equal volumes for the same seed show that style 9 places its points just as the run without
    // a style does.
    EXPECT_EQ(sortedVolumes(plain), sortedVolumes(unknown));
    EXPECT_TRUE(loggedContains(LogEntry::Kind::Warning,
                               "-shatterStyle 9 is not one of the styles 1 to 5: the seeds are spread uniformly"));
}

TEST_F(ShatterCommand, FailedProgressWindowCallsAreReportedWithTheirLines)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    // Runs in step with the calls array below: entry i is the line reported when call i fails. The
    // last one, 1485, belongs to ending the window and the other five to setting it up. Moving
    // those calls in the source means changing these numbers.
    const int lines[] = {1245, 1246, 1247, 1248, 1249, 1485};
    for (int which = 0; which < 6; ++which) {
        const MProgressWindow::Call calls[] = {
            MProgressWindow::kSetProgressRangeCall, MProgressWindow::kSetTitleCall,
            MProgressWindow::kSetInterruptableCall, MProgressWindow::kStartProgressCall,
            MProgressWindow::kSetProgressCall,      MProgressWindow::kEndProgressCall};
        MProgressWindow::failCall(calls[which], 1);
        OutputCapture capture;
        MStringArray shards;
        // The result is left unchecked on purpose of scope: this test looks only at what is
        // reported on the error stream.
        shatter("-numShards 2 -seed 1 cube", shards);
        const std::string err = capture.err();
        EXPECT_NE(err.find("\nAPI error detected in src/shatterCmd at line " + std::to_string(lines[which]) + "\n"),
                  std::string::npos)
            << err;
        MProgressWindow::resetForTests();
        // Takes back the shatter of this pass. Otherwise the cube would still have its history,
        // and the next pass would be refused because there is no preview.
        scene().undo();
    }
}
