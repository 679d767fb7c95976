// One shard from a cut part: name, shading commands, UV links, hard edges.
#include "support/CutPartMeshes.h"
#include "support/ShatterTestFixture.h"

#include <cmath>

#include "host/OutputCapture.h"
#include "src/shatter/ShardMesh.h"
#include "src/shatter/VoronoiCells.h"

using Mgc::MgcVector3;

namespace {

// Feeds hand-built cut parts to createShardMesh and checks the scene and the command log it leaves
// behind. SetUp registers the blind data type that holds the cut marks and makes three empty sets,
// so later members can only come from a shard. The tests of shading pass a part and a list of sets
// through shadingCommands, which clears the log, builds the shard, copies its "sets -e" commands
// and deletes the shard again. Tests that look at the finished mesh call createShardMesh directly,
// so that the shard is still there to query.
class ShardMeshes : public ShatterFixture {
public:
    void SetUp() override
    {
        ShatterFixture::SetUp();
        ASSERT_TRUE(run(MString("blindDataType -id ") + kCutFaceBlindDataId + kCutFaceTypeDeclaration));
        for (const char* set : {"setA", "setB", "cutSG"})
            ASSERT_TRUE(run(MString("sets -renderable true -noSurfaceShader true -empty -name ") + set));
    }
    // A unit box part with id 5: faces 1 and 4 are caps, the others
    // alternate between shading sets 0 and 1.
    static cutparts::Part cappedBox()
    {
        cutparts::Part p = cutparts::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1));
        // The parity puts one cap in each set, face 4 in set 0 and face 1 in set 1. That leaves
        // faces 0 and 2 for set 0 and 3 and 5 for set 1 once the caps are taken out.
        for (unsigned f = 0; f < 6; ++f)
            p->faces[f].shadingIndex = static_cast<std::uint8_t>(f % 2 == 0 ? 0 : 1);
        p->faces[1].flags |= kFaceFlagCap;
        p->faces[4].flags |= kFaceFlagCap;
        // The id ends up in the mesh name, which is why the expected commands speak of
        // srcShape_shard5.
        p->shardId = 5;
        return p;
    }
    static MObjectArray setsNamed(std::initializer_list<const char*> names)
    {
        // Order matters here: a face's shadingIndex selects its set by position in this array.
        MObjectArray sets;
        for (const char* n : names)
            sets.append(nodeOf(n));
        return sets;
    }
    // The "sets -e" commands createShardMesh runs for this cut part.
    static std::vector<std::string> shadingCommands(const ZYK_DFmesh* part, bool newCutMaterial,
                                                    const MObjectArray& sets)
    {
        scene().clearLog();
        MStringArray textures[kShardTextureLists];
        MObjectArray created;
        MStringArray names;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function
        // and this one returns the commands.
        EXPECT_TRUE(
            createShardMesh(part, newCutMaterial, "srcShape", "cutSG", sets, MStringArray(), textures, created, names));
        EXPECT_EQ(names.length(), 1u);
        EXPECT_EQ(created.length(), 1u);
        const std::vector<std::string> commands = loggedCommands("sets -e");
        // Gone again, so that the next shard of the same id gets the same name.
        for (unsigned int i = 0; i < created.length(); ++i)
            MGlobal::deleteNode(created[i]);
        return commands;
    }
};

}  // namespace

TEST_F(ShardMeshes, NameIsTheSourceNameAndTheShardIdIn16Bits)
{
    EXPECT_EQ(shardMeshName("rockShape", 10005), "rockShape_shard10005");
    // The id is kept modulo 65536: 7 * 10000 + 3 = 70003, and 70003 - 65536 = 4467. The ids 10005
    // and 20001 fit in 16 bits and pass unchanged.
    EXPECT_EQ(shardMeshName("rockShape", 7 * 10000 + 3), "rockShape_shard4467");
    EXPECT_EQ(shardIdOf(7, 3), 4467);
    EXPECT_EQ(shardIdOf(2, 1), 20001);
}

TEST_F(ShardMeshes, ShadingCommandsOfTheFiveCases)
{
    const cutparts::Part part = cappedBox();
    const std::string f = "srcShape_shard5.f[";
    // With several sets each outer face gets its own command, grouped by set and not in face
    // order, and the caps follow together in one command for the cut set.
    EXPECT_EQ(shadingCommands(part.get(), true, setsNamed({"setA", "setB"})),
              (std::vector<std::string>{"sets -e -fe setA " + f + "0]", "sets -e -fe setA " + f + "2]",
                                        "sets -e -fe setB " + f + "3]", "sets -e -fe setB " + f + "5]",
                                        "sets -e -fe cutSG " + f + "1] " + f + "4]"}));
    // With a single set the shading index plays no part: faces 3 and 5 carry index 1, yet go to
    // setA with the rest.
    EXPECT_EQ(shadingCommands(part.get(), true, setsNamed({"setA"})),
              (std::vector<std::string>{"sets -e -fe setA " + f + "0] " + f + "2] " + f + "3] " + f + "5]",
                                        "sets -e -fe cutSG " + f + "1] " + f + "4]"}));
    EXPECT_EQ(
        shadingCommands(part.get(), true, MObjectArray()),
        (std::vector<std::string>{"sets -e -fe initialShadingGroup " + f + "0] " + f + "2] " + f + "3] " + f + "5]",
                                  "sets -e -fe cutSG " + f + "1] " + f + "4]"}));
    // With neither a set nor a cut material there is nothing to tell faces apart, so the command
    // names the whole mesh without a face list.
    EXPECT_EQ(shadingCommands(part.get(), false, MObjectArray()),
              (std::vector<std::string>{"sets -e -fe initialShadingGroup srcShape_shard5"}));
    EXPECT_EQ(shadingCommands(part.get(), false, setsNamed({"setB"})),
              (std::vector<std::string>{"sets -e -fe setB " + f + "0] " + f + "1] " + f + "2] " + f + "3] " + f +
                                        "4] " + f + "5]"}));
    // Without a cut material the caps are shaded by their own index like other faces, and the
    // commands run in face order. The double space after -e is part of the compared text.
    EXPECT_EQ(shadingCommands(part.get(), false, setsNamed({"setA", "setB"})),
              (std::vector<std::string>{"sets -e  -fe setA " + f + "0]", "sets -e  -fe setB " + f + "1]",
                                        "sets -e  -fe setA " + f + "2]", "sets -e  -fe setB " + f + "3]",
                                        "sets -e  -fe setA " + f + "4]", "sets -e  -fe setB " + f + "5]"}));
}

TEST_F(ShardMeshes, ShardWithoutCutFacesStillRunsTheCutCommand)
{
    cutparts::Part part = cutparts::box(MgcVector3(0, 0, 0), MgcVector3(1, 1, 1));
    part->shardId = 1;
    // No face of this box is flagged as a cap, so the cut command comes out with an empty face
    // list, still last in the sequence.
    EXPECT_EQ(shadingCommands(part.get(), true, setsNamed({"setA"})).back(), "sets -e -fe cutSG");
}

TEST_F(ShardMeshes, FaceInNoSetGoesToTheDefaultSet)
{
    cutparts::Part part = cappedBox();
    // With two sets the valid indices are 0 and 1, so 255 selects neither of them.
    part->faces[0].shadingIndex = 255;  // a face of the source that was in no set
    const std::vector<std::string> commands = shadingCommands(part.get(), false, setsNamed({"setA", "setB"}));
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], "sets -e  -fe initialShadingGroup srcShape_shard5.f[0]");
}

TEST_F(ShardMeshes, CutFacesGoToTheCutSetAndEdgesOfTheBoxAreHard)
{
    const cutparts::Part part = cappedBox();
    MStringArray textures[kShardTextureLists];
    MObjectArray created;
    MStringArray names;
    ASSERT_TRUE(createShardMesh(part.get(), true, "srcShape", "cutSG", setsNamed({"setA", "setB"}), MStringArray(),
                                textures, created, names));
    MStringArray members;
    ASSERT_TRUE(MGlobal::executeCommand("sets -q cutSG", members));
    EXPECT_EQ(members.length(), 2u);
    // The two capped faces, 1 and 4, carry the mark 1 and the outer faces 0.
    EXPECT_EQ(cutMarks(meshOf(names[0])), (std::vector<int>{0, 1, 0, 0, 1, 0}));
    // Neighbouring box faces are perpendicular, so the dot of their normals is 0, far below the
    // limit for a smooth edge.
    for (MItMeshEdge edge(meshOf(names[0])); !edge.isDone(); edge.next())
        EXPECT_FALSE(edge.isSmooth());
    EXPECT_TRUE(loggedCommands("xform -cp ").size() == 1);
    // The undo switch has to come as a pair: an "off" without its "on" would leave undo disabled
    // for the user.
    const std::vector<std::string> undo = loggedCommands("undoInfo");
    EXPECT_EQ(undo, (std::vector<std::string>{"undoInfo -swf off", "undoInfo -swf on"}));
}

TEST_F(ShardMeshes, CreaseRuleOnTheDotOfTheFaceNormals)
{
    // Two triangles folded along the x axis: normals at angle a.
    for (double dot : {0.9, 0.8}) {
        const double a = std::acos(dot);
        // The first triangle faces (0, 0, 1) and the second (0, -sin a, cos a), so the dot of the
        // normals is cos a, the value under test. The second lists the shared edge as 1, 0 against
        // 0, 1 in the first, which keeps both facing the same side.
        cutparts::Part fold = cutparts::makePart({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -std::cos(a), -std::sin(a)}},
                                                 {{0, 1, 2}, {1, 0, 3}});
        MStringArray textures[kShardTextureLists];
        MObjectArray created;
        MStringArray names;
        ASSERT_TRUE(createShardMesh(fold.get(), false, "foldShape", "cutSG", MObjectArray(), MStringArray(), textures,
                                    created, names));
        for (MItMeshEdge edge(meshOf(names[0])); !edge.isDone(); edge.next()) {
            MIntArray faces;
            edge.getConnectedFaces(faces);
            // The four outer edges touch one triangle each and have no pair of normals to compare,
            // so only the fold is checked. It is smooth at 0.9 and hard at 0.8.
            if (faces.length() == 2) {
                EXPECT_EQ(edge.isSmooth(), dot > 0.86) << dot;
            }
        }
    }
}

TEST_F(ShardMeshes, TooSmallPartMakesNoShard)
{
    cutparts::Part triangle = cutparts::makePart({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // Four points and five faces, the first and last of which use the same three points in
    // opposite order. The fold of the crease test also has four points and does make a shard, so
    // the point count alone does not decide.
    cutparts::Part tetra = cutparts::makePart({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                              {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}, {0, 1, 2}});
    for (const ZYK_DFmesh* part : {triangle.get(), tetra.get()}) {
        MStringArray textures[kShardTextureLists];
        MObjectArray created;
        MStringArray names;
        OutputCapture capture;
        EXPECT_EQ(
            createShardMesh(part, false, "srcShape", "cutSG", MObjectArray(), MStringArray(), textures, created, names),
            MS::kFailure);
        EXPECT_NE(capture.err().find("Unable to create mesh"), std::string::npos) << capture.err();
        // A failed call must leave both output arrays as they were, here empty, so that a caller
        // never finds a name without a mesh.
        EXPECT_EQ(names.length(), 0u);
        EXPECT_EQ(created.length(), 0u);
    }
}
