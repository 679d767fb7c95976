// The commands that make a node: the new node becomes the whole selection
// (unless createNode -ss) and the command gives its name; a refused command
// says "command: why".
#include "host/HostTestNodes.h"

#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"

namespace {

// Each test starts with the default nodes and a cube named before, whose selection a command then
// either replaces or leaves as it was.
class InterpreterHelpersTest : public HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        zykhost::createDefaultNodes();
        ASSERT_TRUE(MGlobal::executeCommand("polyCube -n before"));
    }
    // Copies the active selection into plain strings, so that a whole selection can be compared at
    // once, including its order and any extra entry.
    std::vector<std::string> selected()
    {
        MSelectionList list;
        MGlobal::getActiveSelectionList(list);
        MStringArray names;
        list.getSelectionStrings(names);
        std::vector<std::string> out;
        for (unsigned int i = 0; i < names.length(); ++i)
            out.push_back(names[i].str());
        return out;
    }
};

TEST_F(InterpreterHelpersTest, MadeNodeIsSelectedAloneAndNamed)
{
    struct Case {
        const char* command;
        const char* name;
        std::vector<std::string> selection;
    };
    // Like createNode with -ss, the sets command leaves the selection alone, so both cases expect
    // before to stay selected. The other three expect only the new node.
    const std::vector<Case> cases = {
        {"createNode transform -n made", "made", {"made"}},
        {"createNode transform -n quiet -ss", "quiet", {"before"}},
        {"group -em -name holder", "holder", {"holder"}},
        {"shadingNode -asShader lambert -n paint", "paint", {"paint"}},
        {"sets -renderable true -empty -name paintSG", "paintSG", {"before"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Puts the selection back to one known node, since the previous case may have replaced it.
        ASSERT_TRUE(MGlobal::executeCommand("select -r before"));
        MString name;
        ASSERT_TRUE(MGlobal::executeCommand(c.command, name));
        EXPECT_EQ(name.str(), c.name);
        EXPECT_EQ(selected(), c.selection);
    }
}

TEST_F(InterpreterHelpersTest, RefusedCommandNamesItselfAndWhy)
{
    // The refusals have different causes: a parent that does not exist, an unknown node type and a
    // size out of range.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"group -name g -parent nowhere before", "group: No transform matches name: nowhere"},
        {"shadingNode -asShader noSuchType", "shadingNode: Unknown object type: noSuchType"},
        {"polyCube -w -1", "polyCube: -w must be a positive size"},
    };
    for (const auto& [command, message] : cases) {
        SCOPED_TRACE(command);
        zykhost::CommandResult result;
        // Goes to the scene directly to get the status itself. The description is compared as a
        // whole, so the command's name in front is checked as well.
        const MStatus st = zykhost::HostScene::instance().executeCommand(MString(command), result);
        EXPECT_FALSE(st);
        EXPECT_EQ(st.statusCode(), MS::kInvalidParameter);
        EXPECT_EQ(st.description(), MString(message));
    }
}

}  // namespace
