// How an older shard without a new cut material takes its source's sets.
#include "support/OlderShatterFixture.h"

namespace {

class OlderShardShading : public OlderShatterFixture {
protected:
    // The "sets" commands of one shatter of `mesh` into two cells.
    static std::vector<std::string> setsCommandsOf(const MString& mesh, const MString& flags = MString())
    {
        scene().clearLog();
        MStringArray shards;
        EXPECT_TRUE(shatter("-numShards 2 -seed 3 " + flags + mesh, shards));
        return loggedCommands("sets -e");
    }
};

}  // namespace

TEST_F(OlderShardShading, OneSourceSetTakesTheWholeShardAtOnce)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    const std::vector<std::string> commands = setsCommandsOf("cube");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], "sets -e -fe initialShadingGroup cubeShape_shard1");
    EXPECT_EQ(commands[1], "sets -e -fe initialShadingGroup cubeShape_shard2");
}

TEST_F(OlderShardShading, SeveralSourceSetsTakeEachFaceWithOneBlank)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    ASSERT_TRUE(run("sets -renderable true -noSurfaceShader true -empty -name redSG"));
    ASSERT_TRUE(run("sets -e -fe redSG cube.f[0]"));
    const std::vector<std::string> commands = setsCommandsOf("cube");
    ASSERT_FALSE(commands.empty());
    for (const std::string& c : commands) {
        EXPECT_EQ(c.rfind("sets -e -fe ", 0), 0u) << c;
        EXPECT_NE(c.find(".f["), std::string::npos) << c;
        EXPECT_EQ(c.find("  "), std::string::npos) << c;
    }
}

TEST_F(OlderShardShading, NewCutMaterialShadesAsInTheNewerLine)
{
    ASSERT_TRUE(run("polyCube -n cube"));
    const std::vector<std::string> commands = setsCommandsOf("cube", "-newMat true -cutMatName cutMat ");
    // Per shard: the outer faces into the source's set, the cut faces into
    // the cut material's group.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].rfind("sets -e -fe initialShadingGroup cubeShape_shard1.f[", 0), 0u) << commands[0];
    EXPECT_EQ(commands[1].rfind("sets -e -fe cutMatSG cubeShape_shard1.f[", 0), 0u) << commands[1];
}
