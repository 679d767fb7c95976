// "queryZykBody": the bodies touching the selected ones, the contact points of
// two bodies, and the state questions, asked of the solver by its first name.
#include "support/CommandScene.h"

#include "support/HostTestMeshes.h"

#include <algorithm>

using namespace plugintest;

namespace {

// Asks queryZykBody about bodies named on the command line and checks the names, coordinates or
// integers it returns. The contact tests first play two stacked cubes to rest, because the
// contacts they ask about come from the simulation. The state and refusal tests need no playback
// and use a single falling cube, joined in one case by an inverted one. All of them rely on the
// solver keeping the name zykSolverNode1.
class queryZykBodyCmdTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        makeSolverByCommand(24.0);
    }
    // Two cubes stacked on the ground, played until they rest.
    void stackTwoCubes()
    {
        // The cubes have sides of 1, so centres at 0.5 and 1.5 make them span 0 to 1 and 1 to 2
        // and meet at y = 1.
        lower = makeCubeByCommand(0.5);
        upper = makeCubeByCommand(1.5);
        ASSERT_NE(lower, nullptr);
        ASSERT_NE(upper, nullptr);
        ASSERT_TRUE(MGlobal::executeCommand("play"));
    }
    // Keeps the order of the command's answer, which the test of several bodies relies on. A
    // failed command is recorded, but the names are still returned.
    static std::vector<std::string> touchingNames(const MString& command)
    {
        MStringArray names;
        EXPECT_TRUE(MGlobal::executeCommand(command, names)) << command.asChar();
        std::vector<std::string> out;
        for (unsigned i = 0; i < names.length(); ++i)
            out.push_back(names[i].str());
        return out;
    }
    static std::vector<std::string> sorted(std::vector<std::string> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }

    rigidBodyNode* lower = nullptr;
    rigidBodyNode* upper = nullptr;
};

}  // namespace

TEST_F(queryZykBodyCmdTest, TheCollisionListHoldsThePartnersOfEachSelectedBodyInTurn)
{
    stackTwoCubes();
    const MString a = nameOf(*lower), b = nameOf(*upper);
    const std::vector<std::string> ofLower = touchingNames("queryZykBody -cl " + a);
    const std::vector<std::string> ofUpper = touchingNames("queryZykBody -collisionList " + b);
    // The lower cube has two partners whose order is not fixed here, so both sides are sorted. The
    // upper one touches just the lower cube.
    EXPECT_EQ(sorted(ofLower), sorted({"groundGrid", b.str()}));
    EXPECT_EQ(ofUpper, std::vector<std::string>{a.str()});

    // The answer for two bodies is the two lists end to end: two partners of the lower cube, then
    // one of the upper, three names in all.
    std::vector<std::string> both = ofLower;
    both.insert(both.end(), ofUpper.begin(), ofUpper.end());
    EXPECT_EQ(touchingNames("queryZykBody -cl " + a + " " + b), both);
    // The transform above a body is not a body: it is skipped.
    EXPECT_EQ(touchingNames("queryZykBody -cl pCube1 " + b), ofUpper);
}

TEST_F(queryZykBodyCmdTest, CollisionPointsAreTheContactsBetweenTwoBodies)
{
    stackTwoCubes();
    MDoubleArray points;
    ASSERT_TRUE(MGlobal::executeCommand("queryZykBody -cp " + nameOf(*lower) + " " + nameOf(*upper), points));
    ASSERT_GT(points.length(), 0u);
    // The points come as one flat array of x, y, z triples, so the length must divide by 3 and y
    // sits at i + 1.
    ASSERT_EQ(points.length() % 3, 0u);
    // On the face the two cubes share, one unit above the ground.
    for (unsigned i = 0; i < points.length(); i += 3) {
        EXPECT_NEAR(points[i + 1], 1.0, 0.02);
        EXPECT_LE(std::fabs(points[i]), 0.5 + 0.02);
        EXPECT_LE(std::fabs(points[i + 2]), 0.5 + 0.02);
    }
}

TEST_F(queryZykBodyCmdTest, StateQuestions)
{
    rigidBodyNode* cube = makeCubeByCommand(5.0);
    ASSERT_NE(cube, nullptr);
    // The cube's faces are turned inside out, which is what gives the body made from it a negative
    // mass.
    zykhost::TestMeshes::invertedCube("inside");
    run("new_ZYKBody -st 3 inside");
    const MString body = nameOf(*cube);

    // -1 is neither of the possible answers, so a command that returns nothing cannot pass as a 0.
    int answer = -1;
    ASSERT_TRUE(MGlobal::executeCommand("queryZykBody -isTransition " + body, answer));
    EXPECT_EQ(answer, 0);
    answer = -1;
    ASSERT_TRUE(MGlobal::executeCommand("queryZykBody -imn " + body, answer));
    EXPECT_EQ(answer, 0);
    // One body with negative mass among those given is enough for a 1: the first body alone has
    // just answered 0.
    ASSERT_TRUE(MGlobal::executeCommand("queryZykBody -isMassNegative " + body + " insideZykBody", answer));
    EXPECT_EQ(answer, 1);
    // No question, no answer.
    MString none = "untouched";
    ASSERT_TRUE(MGlobal::executeCommand("queryZykBody " + body, none));
    EXPECT_EQ(none, "untouched");
}

TEST_F(queryZykBodyCmdTest, Refusals)
{
    rigidBodyNode* cube = makeCubeByCommand(5.0);
    ASSERT_NE(cube, nullptr);
    const MString body = nameOf(*cube);
    const struct {
        const char* name;
        MString command;
        const char* error;
    } cases[] = {
        {"points of one object", "queryZykBody -cp " + body, "expected two objects"},
        {"points of a transform", "queryZykBody -cp pCube1 " + body, "not zyk bodies selected"},
        {"list without locators", MString("queryZykBody -cl pCube1"), "not zyk bodies selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log so that an error from an earlier case cannot satisfy this one.
        scene().clearLog();
        EXPECT_FALSE(MGlobal::executeCommand(c.command));
        EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), c.error));
    }
}

TEST_F(queryZykBodyCmdTest, ASolverUnderAnotherNameIsNotFound)
{
    rigidBodyNode* cube = makeCubeByCommand(5.0);
    ASSERT_NE(cube, nullptr);
    // The body and its solver still exist, so the failure below comes from the changed name alone.
    run("rename zykSolverNode1 mySolver");
    scene().clearLog();
    EXPECT_FALSE(MGlobal::executeCommand("queryZykBody -cl " + nameOf(*cube)));
    EXPECT_TRUE(contains(logged(LogEntry::Kind::Error), "zyk solver not found"));
}
