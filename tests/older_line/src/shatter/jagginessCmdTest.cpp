// The older line's "zykJagginess": fracture bodies go through the older
// deletion command, and the progress reports give the older code lines.
#include "support/OlderShatterFixture.h"

#include "host/OutputCapture.h"
#include "host/core/Interpreter.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"

using zykhost::Interpreter;

namespace {

// Runs "zykJagginess" on shards made by a real shatter, and judges it by the commands it logs and
// the text it writes to the error stream. SetUp adds the two body node types to the fixture's
// plug-in, shatteredCube supplies the input, and jag runs the command. Confirm answers and
// progress window failures are arranged before jag is called, since they take effect inside it.
class OlderJagginess : public OlderShatterFixture {
public:
    void SetUp() override
    {
        OlderShatterFixture::SetUp();
        MFnPlugin fn(m_plugin);
        // Both types have to be registered before a test can create their nodes by type name, as
        // the fracture body test does.
        ASSERT_TRUE(fn.registerNode("zykRigidBody", rigidBodyNode::id, rigidBodyNode::creator,
                                    rigidBodyNode::initialize, MPxNode::kLocatorNode));
        ASSERT_TRUE(fn.registerNode("fBodyNode", FractureBodyNode::id, FractureBodyNode::creator,
                                    FractureBodyNode::initialize));
        Interpreter::instance().reset();
    }
    static MStatus jag(const MString& arguments) { return MGlobal::executeCommand("zykJagginess " + arguments); }
    static MStringArray shatteredCube(unsigned int count)
    {
        EXPECT_TRUE(run("polyCube -w 1 -h 1 -d 1 -n cube"));
        MStringArray shards;
        EXPECT_TRUE(shatter(MString("-numShards ") + count + " -seed 2 cube", shards));
        return shards;
    }
};

}  // namespace

TEST_F(OlderJagginess, FractureBodyGoesThroughTheOlderDeletionCommand)
{
    const MStringArray shards = shatteredCube(6);
    ASSERT_GT(shards.length(), 0u);
    MFnDagNode fn;
    MStatus st;
    // The body is created under the transform of the first shard, the same shard that is jagged
    // below.
    const MObject body = fn.create("zykRigidBody", meshOf(shards[0]).transform(), &st);
    ASSERT_TRUE(st) << st.errorString();
    MFnDependencyNode fracture;
    const MObject fractureNode = fracture.create("fBodyNode");
    // The link is a pointer between the two user nodes, set directly here without a plug
    // connection.
    userNodeOf<rigidBodyNode>(body)->fractureNode = userNodeOf<FractureBodyNode>(fractureNode);
    const MString name = MFnDependencyNode(fractureNode).name();

    Interpreter::instance().queueConfirmAnswer("Yes");
    // Clears the log after the set-up, so the deletion commands found below come from the jag
    // call.
    scene().clearLog();
    EXPECT_TRUE(jag("-affect 1 -resolution 1 -compute " + shards[0]));
    EXPECT_EQ(loggedCommands("delete_dFBody"), std::vector<std::string>{"delete_dFBody -deleteBodies " + name.str()});
    EXPECT_TRUE(loggedCommands("deleteZykFBody").empty());
}

TEST_F(OlderJagginess, FailedProgressWindowCallsGiveTheOlderLines)
{
    const MStringArray shards = shatteredCube(4);
    ASSERT_GT(shards.length(), 0u);
    const struct {
        const char* flags;
        MProgressWindow::Call call;
        int nth;
        int line;
    } cases[] = {
        {"-affect 0 -compute ", MProgressWindow::kEndProgressCall, 1, 865},
        {"-affect 2 -compute ", MProgressWindow::kEndProgressCall, 1, 531},
        {"-affect 1 -compute ", MProgressWindow::kSetProgressRangeCall, 1, 1158},
        {"-affect 1 -compute ", MProgressWindow::kSetTitleCall, 1, 1159},
        {"-affect 1 -compute ", MProgressWindow::kSetInterruptableCall, 1, 1160},
        {"-affect 1 -compute ", MProgressWindow::kStartProgressCall, 1, 1161},
        {"-affect 1 -compute ", MProgressWindow::kSetProgressCall, 1, 1162},
        {"-affect 1 -compute ", MProgressWindow::kSetProgressStatusCall, 1, 1220},
        {"-affect 1 -compute ", MProgressWindow::kSetProgressCall, 2, 1221},
    };
    for (const auto& c : cases) {
        MProgressWindow::failCall(c.call, c.nth);
        OutputCapture capture;
        EXPECT_TRUE(jag(MString(c.flags) + shards[0])) << "the run goes on";
        const std::string err = capture.err();
        // The line breaks around the message are part of the match: without the last one, 865
        // would also be found in a longer number such as 8651.
        EXPECT_NE(err.find("\nAPI error detected in src/jagginessCmd at line " + std::to_string(c.line) + "\n"),
                  std::string::npos)
            << c.line << ": " << err;
        // Clears the window's state, so that the failure arranged for this row does not reach into
        // the next one.
        MProgressWindow::resetForTests();
    }
}
