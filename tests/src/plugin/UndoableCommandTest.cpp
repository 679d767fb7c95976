// The shared shape of the undoable commands, through a small command of the
// test's own: arguments kept from doIt for redoIt, edits through the
// modifier taken back by undo, the objects given back as the selection.
#include "support/CommandScene.h"

#include "host/MFnDagNode.h"
#include "host/MFnPlugin.h"
#include "host/MItDependencyNodes.h"
#include "src/plugin/UndoableCommand.h"

using namespace plugintest;

namespace {

// Makes a transform named after "-name" below each object through the
// modifier, and writes "-value" straight into each object's translateX.
class MakeChildCmd : public UndoableCommand {
public:
    explicit MakeChildCmd(SelectionOnUndo onUndo) : UndoableCommand(onUndo) {}
    static int redoCount;
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-n", "-name", MSyntax::kString);
        syntax.addFlag("-v", "-value", MSyntax::kDouble);
        syntax.setObjectType(MSyntax::kSelectionList, 0);
        return syntax;
    }
    MStatus redoIt() override
    {
        ++redoCount;
        MString name = "child";
        double value = 0.0;
        arguments().getFlagArgument("-n", 0, name);
        arguments().getFlagArgument("-v", 0, value);
        collectObjects();
        for (unsigned i = 0; i < objects().length(); ++i) {
            MObject parent;
            objects().getDependNode(i, parent);
            const MObject child = modifier().createNode("transform", parent);
            modifier().renameNode(child, name);
            MFnDependencyNode(parent).findPlug("translateX").setValue(value);
        }
        return modifier().doIt();
    }
};
int MakeChildCmd::redoCount = 0;

void* restoringCreator()
{
    return new MakeChildCmd(UndoableCommand::SelectionOnUndo::Restore);
}
void* keepingCreator()
{
    return new MakeChildCmd(UndoableCommand::SelectionOnUndo::Keep);
}

class UndoableCommandTest : public PluginTestHost {
protected:
    void SetUp() override
    {
        PluginTestHost::SetUp();
        MFnPlugin fn(plugin);
        ASSERT_TRUE(fn.registerCommand("makeChildRestoring", restoringCreator, MakeChildCmd::newSyntax));
        ASSERT_TRUE(fn.registerCommand("makeChildKeeping", keepingCreator, MakeChildCmd::newSyntax));
        MakeChildCmd::redoCount = 0;
        run("createNode transform -n a");
        run("createNode transform -n b");
    }
};

}  // namespace

TEST_F(UndoableCommandTest, ArgumentsThatDoNotParseStopTheCommandBeforeItsWork)
{
    // Run by itself the command has no registered syntax: any flag is unknown.
    MakeChildCmd command(UndoableCommand::SelectionOnUndo::Keep);
    MArgList args;
    args.addArg("-name");
    args.addArg("kid");
    EXPECT_FALSE(command.doIt(args));
    EXPECT_EQ(MakeChildCmd::redoCount, 0);
    // Without arguments it parses, and runs its work.
    EXPECT_TRUE(command.doIt(MArgList()));
    EXPECT_EQ(MakeChildCmd::redoCount, 1);
}

TEST_F(UndoableCommandTest, UndoTakesBackTheModifiersEditsAndGivesBackTheObjects)
{
    ASSERT_TRUE(MGlobal::executeCommand("makeChildRestoring -name kid -value 2 a b", false, true));
    EXPECT_FALSE(nodeNamed("kid").isNull());
    EXPECT_FALSE(nodeNamed("kid1").isNull());
    EXPECT_TRUE(MFnDagNode(nodeNamed("a")).hasChild(nodeNamed("kid")));
    run("select -r b");

    ASSERT_TRUE(MGlobal::executeCommand("undo"));
    EXPECT_TRUE(nodeNamed("kid").isNull());
    EXPECT_TRUE(nodeNamed("kid1").isNull());
    EXPECT_EQ(activeSelectionNames(), (std::vector<std::string>{"a", "b"}));
    // Values written straight into plugs stay.
    EXPECT_EQ(MFnDependencyNode(nodeNamed("a")).findPlug("translateX").asDouble(), 2.0);

    // Redo runs the work again from the kept arguments, with a new modifier.
    ASSERT_TRUE(MGlobal::executeCommand("redo"));
    EXPECT_EQ(MakeChildCmd::redoCount, 2);
    EXPECT_TRUE(MFnDagNode(nodeNamed("a")).hasChild(nodeNamed("kid")));
    ASSERT_TRUE(MGlobal::executeCommand("undo"));
    EXPECT_TRUE(nodeNamed("kid").isNull());
}

TEST_F(UndoableCommandTest, ACommandThatKeepsTheSelectionLeavesItAlone)
{
    ASSERT_TRUE(MGlobal::executeCommand("makeChildKeeping -name kid a", false, true));
    run("select -r b");
    ASSERT_TRUE(MGlobal::executeCommand("undo"));
    EXPECT_TRUE(nodeNamed("kid").isNull());
    EXPECT_EQ(activeSelectionNames(), std::vector<std::string>{"b"});
}
