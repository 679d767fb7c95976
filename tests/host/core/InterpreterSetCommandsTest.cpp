/*
 * Checks the commands that put faces into shading sets and link textures to UV sets, on a cube
 * named shard that the fixture makes for each test. Membership is changed by command strings and
 * read back through MFnMesh as one set name per face, so a wrong assignment shows which face it
 * hit. Refused commands are followed by the same reading to show that nothing moved. The sets are
 * built step by step within a test, so later commands depend on the nodes made by earlier ones.
 */
#include "host/HostTestNodes.h"

#include "host/MDagPath.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"

class SetCommandsTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
        // A fatal failure here keeps the test body from running, so the tests can rely on shard
        // and shardShape being there.
        ASSERT_TRUE(MGlobal::executeCommand("polyCube -n shard"));
    }
    bool run(const char* command) { return static_cast<bool>(MGlobal::executeCommand(command)); }
    // Name of the shading set of each face of the shard.
    std::vector<std::string> faceSets()
    {
        MSelectionList list;
        list.add("shardShape");
        MDagPath path;
        list.getDagPath(0, path);
        MObjectArray sets;
        MIntArray indices;
        // Fills sets with the shading sets in use and indices with one entry per face, pointing
        // into sets. A negative entry means that the face has no set and becomes an empty name
        // below, which also keeps it from being used as an index.
        MFnMesh(path).getConnectedShaders(0, sets, indices);
        std::vector<std::string> out;
        for (unsigned int f = 0; f < indices.length(); ++f)
            out.push_back(indices[f] < 0 ? "" : MFnDependencyNode(sets[indices[f]]).name().str());
        return out;
    }
};

TEST_F(SetCommandsTest, ShaderSetAndFaceMembershipAsTheShatterToolBuildsThem)
{
    int exists = -1;
    ASSERT_TRUE(MGlobal::executeCommand("attributeQuery -node lambert1 -ex \"cutmat\"", exists));
    MString mat, sg;
    ASSERT_TRUE(MGlobal::executeCommand("shadingNode -asShader lambert -n cutMaterial", mat));
    EXPECT_EQ(mat, "cutMaterial");
    MStringArray selected;
    MGlobal::executeCommand("ls -sl", selected);
    ASSERT_EQ(selected.length(), 1u);
    EXPECT_EQ(selected[0], "cutMaterial") << "the new shader is selected";
    // No node is named, so the attribute goes to the selection. That is why the selection left by
    // shadingNode is checked just before.
    ASSERT_TRUE(run("addAttr -sn \"cm\" -ln \"cutmat\" -at \"message\" "));
    ASSERT_TRUE(MGlobal::executeCommand("sets -renderable true -noSurfaceShader true -empty -name cutMaterialSG", sg));
    EXPECT_EQ(sg, "cutMaterialSG");
    ASSERT_TRUE(run("connectAttr -f cutMaterial.outColor cutMaterialSG.surfaceShader"));
    ASSERT_TRUE(run("setAttr cutMaterial.color 0 0.5 0"));
    MStringArray lamberts;
    ASSERT_TRUE(MGlobal::executeCommand("ls -et lambert", lamberts));
    // The default lambert1 and the new cutMaterial.
    EXPECT_EQ(lamberts.length(), 2u);

    // Forcing faces into one set takes them out of the set they were in, so faces 1 and 4 change
    // while the other four stay in initialShadingGroup.
    ASSERT_TRUE(run("sets -e -fe cutMaterialSG shard.f[1] shard.f[4]"));
    EXPECT_EQ(faceSets(), (std::vector<std::string>{"initialShadingGroup", "cutMaterialSG", "initialShadingGroup",
                                                    "initialShadingGroup", "cutMaterialSG", "initialShadingGroup"}));
    ASSERT_TRUE(run("sets -e  -fe cutMaterialSG shard.f[2]")) << "two blanks, as composed";
    ASSERT_TRUE(run("sets -e -fe initialShadingGroup shard"));
    EXPECT_EQ(faceSets(), std::vector<std::string>(6, "initialShadingGroup")) << "the whole object moves back";
    MStringArray members;
    ASSERT_TRUE(MGlobal::executeCommand("sets -q initialShadingGroup", members));
    // With the whole object in the set, the query answers with the shape's name instead of a list
    // of six faces.
    ASSERT_EQ(members.length(), 1u);
    EXPECT_EQ(members[0], "shardShape");
}

TEST_F(SetCommandsTest, SetsRefuseWhatTheyCannotHold)
{
    // Beyond the commented rows: vertices cannot be members, f[6] is past the cube's last face
    // f[5], an edit needs to say what to do with shard, and shadingNode needs both a kind flag and
    // a known type.
    const char* refused[] = {
        "sets -e -fe lambert1 shard.f[0]",  // not a set
        "sets -e -fe initialShadingGroup shard.vtx[0]",
        "sets -e -fe initialShadingGroup shard.f[6]",
        "sets -e -fe initialShadingGroup nothing",
        "sets -e -fe initialShadingGroup time1",
        "sets -name plain",  // object sets are not modelled
        "sets -e shard",
        "shadingNode lambert",
        "shadingNode -asShader noSuchType",
    };
    for (const char* c : refused) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(run(c));
    }
    EXPECT_EQ(faceSets(), std::vector<std::string>(6, "initialShadingGroup"));
}

// The shatter command runs its face-set commands even when they name no
// face: such a command succeeds and changes nothing.
TEST_F(SetCommandsTest, ForceElementNamingNoMemberSucceeds)
{
    ASSERT_TRUE(run("sets -renderable true -noSurfaceShader true -empty -name cutSG"));
    ASSERT_TRUE(run("sets -e -fe cutSG"));
    ASSERT_TRUE(run("sets -e  -fe initialShadingGroup"));
    EXPECT_EQ(faceSets(), std::vector<std::string>(6, "initialShadingGroup"));
    MStringArray members;
    ASSERT_TRUE(MGlobal::executeCommand("sets -q cutSG", members));
    EXPECT_EQ(members.length(), 0u);
    EXPECT_FALSE(run("sets -e -fe noSuchSet")) << "the set itself must exist";
}

TEST_F(SetCommandsTest, UvLinksAreKeptPerUvSet)
{
    MSelectionList list;
    list.add("shardShape");
    MDagPath path;
    list.getDagPath(0, path);
    // The cube already has a UV set at index 0, so the new one gets index 1.
    MFnMesh(path).createUVSetWithName("cutUVs");
    ASSERT_TRUE(run("createNode lambert -n checker"));
    ASSERT_TRUE(run("uvLink -uvSet shard.uvSet[1].uvSetName -texture checker"));
    ASSERT_TRUE(run("uvLink -uvSet shard.uvSet[1].uvSetName -texture checker")) << "a second link is the same link";
    MStringArray textures;
    // Linked through the transform and queried through the shape: both names lead to the same mesh
    // and so to the same links.
    ASSERT_TRUE(MGlobal::executeCommand("uvLink -query -uvSet shardShape.uvSet[1].uvSetName", textures));
    ASSERT_EQ(textures.length(), 1u);
    EXPECT_EQ(textures[0], "checker");
    ASSERT_TRUE(MGlobal::executeCommand("uvLink -query -uvSet shardShape.uvSet[0].uvSetName", textures));
    // The array still held "checker" from the query before, so an empty result has to clear it.
    EXPECT_EQ(textures.length(), 0u);
    // An index past the two sets, an unknown texture, an unknown mesh, and an index that is not a
    // number.
    for (const char* bad : {"uvLink -uvSet shard.uvSet[2].uvSetName -texture checker",
                            "uvLink -uvSet shard.uvSet[1].uvSetName -texture nothing",
                            "uvLink -uvSet nothing.uvSet[0].uvSetName -texture checker",
                            "uvLink -uvSet shard.uvSet[x].uvSetName -texture checker"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(run(bad));
    }
    // -b breaks the link; one call is enough although the link was asked for twice.
    ASSERT_TRUE(run("uvLink -b -uvSet shard.uvSet[1].uvSetName -texture checker"));
    ASSERT_TRUE(MGlobal::executeCommand("uvLink -query -uvSet shard.uvSet[1].uvSetName", textures));
    EXPECT_EQ(textures.length(), 0u);
}
