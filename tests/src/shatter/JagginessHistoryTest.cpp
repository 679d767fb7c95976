// The jagginess history of a shard: the cut faces' subdivision and its
// removal node by node.
#include "support/JagginessTestFixture.h"

#include "host/MDGModifier.h"
#include "src/shatter/JagginessHistory.h"

using zykhost::LogEntry;

namespace {

// Subdivides a shard's cut faces through history nodes and takes those nodes out again. The tests
// look at the node feeding the mesh's inMesh plug, the face count and the logged commands. The log
// is cleared just before a call whose commands are checked, so that setup does not count. Extra
// nodes can be inserted only once something feeds the mesh, hence after subdividing.
class JagginessHistory : public JagginessFixture {
protected:
    // A unit cube "box" with its top face (+y) marked 1, the others 0.
    static MDagPath boxWithCutTop()
    {
        EXPECT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n box"));
        const MDagPath box = meshOf("box");
        markTopAsCut(box);
        return box;
    }
    static int apiTypeFeeding(const MDagPath& mesh)
    {
        // Asks for the incoming side only. An input plug has at most one source, so the first
        // entry is the whole answer, and -1 means nothing feeds the mesh.
        MPlugArray sources;
        if (!MFnDependencyNode(mesh.node()).findPlug("inMesh").connectedTo(sources, true, false) ||
            sources.length() == 0)
            return -1;
        return sources[0].node().apiType();
    }
    // Puts a host history node of the type in front of the mesh.
    static void insertHistory(const MDagPath& mesh, const char* typeName, const MString& name)
    {
        ASSERT_TRUE(run(MString("createNode ") + typeName + " -n " + name));
        const MObject node = nodeOf(name);
        MFnDependencyNode fn(node);
        MPlug inMesh = MFnDependencyNode(mesh.node()).findPlug("inMesh");
        MPlugArray sources;
        // A failed assertion leaves only this helper, not the calling test, so the test checks the
        // feeding node again afterwards.
        ASSERT_TRUE(inMesh.connectedTo(sources, true, false));
        MDGModifier modifier;
        // The old link goes first, because inMesh holds a single source. The new node ends up next
        // to the mesh, so the last one inserted is the first one met when walking back.
        modifier.disconnect(sources[0], inMesh);
        modifier.connect(sources[0], fn.findPlug("inputPolymesh"));
        modifier.connect(fn.findPlug("output"), inMesh);
        ASSERT_TRUE(modifier.doIt());
    }
};

}  // namespace

TEST_F(JagginessHistory, SubdividesOnlyTheFacesMarkedOne)
{
    const MDagPath box = boxWithCutTop();
    scene().clearLog();
    ASSERT_TRUE(subdivideCutFaces(box, 2));
    MFnMesh mesh(box);
    EXPECT_EQ(mesh.numPolygons(), 6 - 1 + 16) << "the top into 16 quads";
    EXPECT_EQ(apiTypeFeeding(box), 423);
    EXPECT_TRUE(hasPolyHistory(box.node()));
    const std::vector<std::string> commands = logged(LogEntry::Kind::Command);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "delete -ch boxShape\n");
    // rfind from position 0 tests for a prefix, leaving the listed face index open.
    EXPECT_EQ(commands[1].rfind("polySubdivideFacet -ch true -caching false -dv 2 boxShape.f[", 0), 0u) << commands[1];
    EXPECT_EQ(std::count(commands[1].begin(), commands[1].end(), '['), 1) << "one face listed";
    EXPECT_TRUE(isClosed(box));
}

TEST_F(JagginessHistory, NothingToSubdivide)
{
    ASSERT_TRUE(run("polyCube -n plain"));
    EXPECT_FALSE(subdivideCutFaces(meshOf("plain"), 1)) << "no cut-face data";
    EXPECT_FALSE(subdivideCutFaces(pathOf("plain"), 1)) << "a transform";
    // With data on every face the call gets further than for the plain cube, yet finds no face to
    // divide.
    markAllFaces("plain", kCutFaceFlat);
    scene().clearLog();
    EXPECT_FALSE(subdivideCutFaces(meshOf("plain"), 1)) << "only flat cut faces";
    // The history is deleted although the call returns false, so false does not mean that nothing
    // was done.
    EXPECT_EQ(logged(LogEntry::Kind::Command), std::vector<std::string>{"delete -ch plainShape\n"});
    EXPECT_EQ(MFnMesh(meshOf("plain")).numPolygons(), 6);
}

TEST_F(JagginessHistory, RemovalTakesTheNodesOutOfTheChain)
{
    const MDagPath box = boxWithCutTop();
    ASSERT_TRUE(subdivideCutFaces(box, 1));
    insertHistory(box, "polyHistory745", "tweaksA");
    insertHistory(box, "polyHistory745", "tweaksB");
    insertHistory(box, "polyHistory746", "normals");
    // From the mesh backwards the chain is now normals, tweaksB, tweaksA, subdivision.
    ASSERT_EQ(apiTypeFeeding(box), 746);
    ASSERT_TRUE(hasPolyHistory(box.node()));

    ASSERT_TRUE(removeJagginess(box));
    EXPECT_TRUE(nodeOf("normals").isNull());
    EXPECT_EQ(apiTypeFeeding(box), 745) << "what fed the normals feeds the mesh";
    // One division turns the top into 4 quads: 6 - 1 + 4 = 9.
    EXPECT_EQ(MFnMesh(box).numPolygons(), 9) << "still subdivided";
    // With the normals gone there is nothing for this call to remove; it still succeeds and leaves
    // the tweaks in place.
    ASSERT_TRUE(removeJagginess(box));
    EXPECT_FALSE(nodeOf("tweaksB").isNull()) << "only the softened normals go";

    scene().clearLog();
    ASSERT_TRUE(removeJagginessHistory(box));
    EXPECT_TRUE(nodeOf("tweaksA").isNull());
    EXPECT_TRUE(nodeOf("tweaksB").isNull());
    EXPECT_FALSE(hasPolyHistory(box.node()));
    EXPECT_TRUE(historyNodesOf(box).empty());
    // 6 faces and 8 vertices are the plain cube again, so the subdivision went along with both
    // tweaks.
    EXPECT_EQ(MFnMesh(box).numPolygons(), 6);
    EXPECT_EQ(MFnMesh(box).numVertices(), 8);
    // The leading space belongs to the command text and the match is exact; subdivideCutFaces
    // sends its own delete without one.
    EXPECT_EQ(loggedCommands(" delete -ch"), std::vector<std::string>{" delete -ch boxShape"});
}

TEST_F(JagginessHistory, RemovalWithoutHistoryOnlyDeletesTheHistory)
{
    const MDagPath box = boxWithCutTop();
    scene().clearLog();
    ASSERT_TRUE(removeJagginessHistory(box));
    EXPECT_EQ(logged(LogEntry::Kind::Command), std::vector<std::string>{" delete -ch boxShape"});
    EXPECT_EQ(MFnMesh(box).numPolygons(), 6);
    scene().clearLog();
    // Unlike the full removal, this one sends no command at all when there is no history.
    ASSERT_TRUE(removeJagginess(box));
    EXPECT_TRUE(logged(LogEntry::Kind::Command).empty());
}
