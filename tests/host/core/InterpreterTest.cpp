/*
 * Exercises the command language from the lexer up to whole script files. The first test splits
 * text into statements and words; the next runs a long list of commands against one scene and
 * checks the effect of each. Others cover node names, error lines, dialogs, playback and bad
 * numbers, and the last ones procedures, variables and back-quoted commands. Effects are read from
 * the scene, its log and the interpreter's record of procedure and interface calls. Many checks
 * look at the last log entry or call, so they have to follow the command they belong to.
 */
#include "host/HostTestNodes.h"

#include "host/MDagPath.h"
#include "host/MEventMessage.h"
#include "host/MFnMesh.h"
#include "host/MGlobal.h"
#include "host/MPlugArray.h"
#include "host/MSceneMessage.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"
#include "host/core/NodeNames.h"
#include "host/core/SceneFile.h"
#include "host/core/ScriptLexer.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <unistd.h>

using zykhost::CommandResult;
using zykhost::Interpreter;
using zykhost::LogEntry;

// Gives the tests the one shared interpreter, the same one that commands run through MGlobal
// reach, so calls and variables left by either route can be read here.
class InterpreterTest : public HostFixture {
protected:
    Interpreter& in() { return Interpreter::instance(); }
    bool exists(const char* name) { return scene().graph().findNode(name) != nullptr; }
};

TEST(ScriptLexerTest, SplitsCommandsAndKeepsStringsWhole)
{
    zykhost::ScriptLexer lexer;
    std::vector<zykhost::ScriptStatement> out;
    ASSERT_TRUE(lexer.split("print \"a;b \\\"c\\\"\\n\"; deleteZykLocators()\n// note\n"
                            "confirmDialog -defaultButton \"Yes\"-cancelButton \"No\"\nprint (\"x\", \"y\")",
                            out));
    // Semicolons and line ends both close a statement, and the comment line yields none, which
    // leaves four. The semicolon inside the first string does not split it.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].words[1].text, "a;b \"c\"\n");
    EXPECT_TRUE(out[0].words[1].quoted);
    // Parentheses and commas separate words but are not words themselves: the empty call is one
    // word, and the last print with two arguments is three.
    EXPECT_EQ(out[1].words.size(), 1u);
    EXPECT_EQ(out[2].words[3].text, "-cancelButton") << "a word may follow a string directly";
    EXPECT_EQ(out[2].line, 3);
    EXPECT_EQ(out[3].words.size(), 3u);
    // A string or a parenthesis still open at the end of the text fails the split instead of
    // giving a shortened statement.
    EXPECT_FALSE(lexer.split("print \"open", out));
    EXPECT_FALSE(lexer.split("print (\"x\"", out));
}

// Every command string the plug-in composes, with the effect relied on.
TEST_F(InterpreterTest, InventoryCommandsHaveTheirEffects)
{
    make("sumNode", "body1");
    make("sumNode", "mat1");
    // Marks this window as open without creating it, so that "window -ex" answers 1 for it and 0
    // for winZykBasicFractures further down.
    scene().settings().openWindows.insert("winZykManageWorld");
    // Shards for the strings of the shatter tools.
    zykhost::createDefaultNodes();
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n shard"));
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n shard2"));
    ASSERT_TRUE(MGlobal::executeCommand("group -em -name holder"));
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n loose"));
    auto shardMesh = [](const char* name) {
        MSelectionList list;
        list.add(name);
        MDagPath path;
        list.getDagPath(0, path);
        return MFnMesh(path);
    };
    // Name of the shading set holding a face. A face out of range gives a text of its own, so it
    // can be told from a face without a set, which gives an empty string.
    auto faceSet = [&](const char* mesh, int face) {
        MObjectArray sets;
        MIntArray indices;
        shardMesh(mesh).getConnectedShaders(0, sets, indices);
        if (static_cast<int>(indices.length()) <= face)
            return std::string("<no such face>");
        return indices[face] < 0 ? std::string() : MFnDependencyNode(sets[indices[face]]).name().str();
    };
    // The starting -1 stays when the face carries no value, so -1 means unmarked in the checks
    // below. The id and the name have to match those of the blindDataType command in the list.
    auto cutFace = [&](const char* mesh, int face) {
        int v = -1;
        shardMesh(mesh).getIntBlindData(face, MFn::kMeshPolygonComponent, 70111001, "zykCutFace", v);
        return v;
    };
    // Looks at the node's own visibility plug, not at that of its parents. The node has to exist,
    // as the result of findNode is used directly.
    auto visible = [this](const char* name) {
        return plug(scene().graph().findNode(name)->handle(), "visibility").asBool();
    };
    auto pathOf = [](const char* name) {
        MSelectionList list;
        list.add(name);
        MDagPath path;
        list.getDagPath(0, path);
        return path.fullPathName().str();
    };
    // A command with the check to run right after it, given the status and the result of that
    // command.
    struct Case {
        const char* command;
        std::function<void(const MStatus&, const CommandResult&)> check;
    };
    auto ok = [](const MStatus& st, const CommandResult&) { EXPECT_TRUE(st) << st.errorString(); };
    // Builds a check that the latest recorded call has this name. The name is captured as a
    // pointer, which is fine for the string literals used in the list.
    auto uiCalled = [this](const char* name) {
        return [this, name](const MStatus& st, const CommandResult&) {
            EXPECT_TRUE(st);
            ASSERT_FALSE(in().uiCalls().empty());
            EXPECT_EQ(in().uiCalls().back().name, name);
        };
    };
    // The user-interface script's procedures, as recorders.
    scene().addScriptPath(ZYK_TEST_SCRIPT_DIR);
    // One continuous session: the rows share the scene and have to stay in this order. Sourcing
    // comes first because it defines the recorder procedures that later rows call. Likewise
    // "cutmat" is absent until the select and addAttr rows have run, cutMatSG has to be made
    // before faces go into it, and the deletes come after the rows that still use those nodes.
    const Case cases[] = {
        {"source uiRecorders.mel", ok},
        {"zykUI_initialize", uiCalled("zykUI_initialize")},
        {"dynPref -autoCreate off",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_EQ(scene().settings().dynamicsPrefs["autoCreate"], "off");
         }},
        {"deleteAllBodiesFromZykWorldWithoutConfirm", uiCalled("deleteAllBodiesFromZykWorldWithoutConfirm")},
        {"upAxis -q -axis",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             ASSERT_EQ(r.strings.size(), 1u);
             EXPECT_EQ(r.strings[0], "y");
         }},
        {"grid -q -toggle",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             ASSERT_EQ(r.ints.size(), 1u);
             EXPECT_EQ(r.ints[0], 1);
         }},
        {"displayColor -dormant \"grid\" 15",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_EQ(scene().settings().dormantColors["grid"], 15);
         }},
        {"savePrefs -colors",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_EQ(scene().settings().colorPrefsSaved, 1);
         }},
        {"window -ex MayaWindow",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             EXPECT_EQ(r.ints.at(0), 1);
         }},
        {"window -ex winZykBasicFractures",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             EXPECT_EQ(r.ints.at(0), 0);
         }},
        {"window -ex winZykManageWorld",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             EXPECT_EQ(r.ints.at(0), 1);
         }},
        {"deleteZykLocators()", uiCalled("deleteZykLocators")},
        {"updateZykSolverPanel()", uiCalled("updateZykSolverPanel")},
        {"updateZykBasicFracturesPanel", uiCalled("updateZykBasicFracturesPanel")},
        {"updateZykAdvancedFracturesPanel", uiCalled("updateZykAdvancedFracturesPanel")},
        {"updateZykManagePanel", uiCalled("updateZykManagePanel")},
        {"textScrollList -edit -removeAll $zykBodiesList;",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             ASSERT_FALSE(in().uiCalls().empty());
             EXPECT_EQ(in().uiCalls().back().name, "textScrollList");
             EXPECT_EQ(in().uiCalls().back().args.back(), "zykBodiesList") << "the variable's value";
         }},
        {"zykSetGravityAxis", uiCalled("zykSetGravityAxis")},
        {"zykSelectPath()", uiCalled("zykSelectPath")},
        {" print  \"\\n simulation time 0::1::2.50\\n\"",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             // The escapes in the command text reach the log as real line breaks, and the colons
             // and the blank before the command do no harm.
             EXPECT_EQ(scene().logTexts(LogEntry::Kind::Print).back(), "\n simulation time 0::1::2.50\n");
         }},
        {" print (\"\\nbaking frame..12\")",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             // Parentheses around the argument group it and do not become part of the printed
             // text.
             EXPECT_EQ(scene().logTexts(LogEntry::Kind::Print).back(), "\nbaking frame..12");
         }},
        {"undoInfo -swf off",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_FALSE(scene().undoRecording());
         }},
        {"undoInfo -swf on",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_TRUE(scene().undoRecording());
         }},
        {"flushUndo",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_EQ(scene().undoDepth(), 0u);
         }},
        {"waitCursor -state on",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_TRUE(scene().settings().waitCursor);
         }},
        {"waitCursor -state off",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_FALSE(scene().settings().waitCursor);
         }},
        {"attributeQuery -node mat1 -ex \"cutmat\"",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             EXPECT_EQ(r.ints.at(0), 0);
         }},
        {"select -r mat1", ok},
        {"addAttr -sn \"cm\" -ln \"cutmat\" -at \"message\" ", ok},
        {"attributeQuery -node mat1 -ex \"cutmat\"",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             // The same query as three rows before, now answering 1: addAttr named no node and so
             // worked on mat1, which had just been selected.
             EXPECT_EQ(r.ints.at(0), 1);
         }},
        {"ls -et sumNode",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             // Both nodes made at the start are listed, with body1 first.
             ASSERT_EQ(r.strings.size(), 2u);
             EXPECT_EQ(r.strings[0], "body1");
         }},
        {"setAttr body1.inputA 2.5",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_EQ(plug(scene().graph().findNode("body1")->handle(), "inputA").asDouble(), 2.5);
         }},
        {"setAttr body1.point 0 0.5 0", ok},
        {"connectAttr -f body1.sum mat1.inputA", ok},
        {"connectAttr -f body1.inputA mat1.inputA", ok},
        {"confirmDialog -title \"ZYK Info\" -message \"Go on?\" -button \"Yes\" -button \"No\" -defaultButton "
         "\"Yes\"-cancelButton \"No\" -dismissString \"No\"",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             // No answer is queued, so the dialog answers with its default button. The text also
             // has a flag directly after a closing quote, which must still be read as a flag.
             EXPECT_EQ(r.strings.at(0), "Yes");
         }},
        {"error \"cannot add a Maya rigid body to a Zyk object\"",
         [this](const MStatus& st, const CommandResult&) {
             // The error command reports its text in the log and fails itself, so a script would
             // stop there.
             EXPECT_FALSE(st);
             EXPECT_EQ(scene().logTexts(LogEntry::Kind::Error).back(), "cannot add a Maya rigid body to a Zyk object");
         }},
        {"delete body1",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_FALSE(exists("body1"));
         }},
        // Shatter tools: blind data, cut material, face sets, texture links.
        {"blindDataType -q -id 70111001",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             // Asking about an id that is not registered succeeds with an empty result; a
             // registered id is answered with itself, as the later row shows.
             EXPECT_TRUE(r.ints.empty());
         }},
        {"blindDataType -id 70111001 -dataType \"int\" -longDataName \"zykCutFace\" -shortDataName \"zcut\"", ok},
        {"blindDataType -id 70111002 -dataType \"float\" -longDataName \"jaggyFactor\" -shortDataName \"jag\"", ok},
        {"blindDataType -q -id 70111001",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             EXPECT_EQ(r.ints, std::vector<int>{70111001});
         }},
        {"polyBlindData -id 70111001 -associationType \"face\" -ldn \"zykCutFace\" -ind 1  shard.f[0] shard.f[3] ",
         [&](const MStatus& st, const CommandResult&) {
             // The value 1 goes to the two named faces, while face 1 has no value and leaves the
             // helper's -1.
             EXPECT_TRUE(st);
             EXPECT_EQ(cutFace("shardShape", 0), 1);
             EXPECT_EQ(cutFace("shardShape", 3), 1);
             EXPECT_EQ(cutFace("shardShape", 1), -1);
         }},
        {"ls -et lambert",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             // Asked before cutMat is made, so the default shader is alone.
             EXPECT_EQ(r.strings, std::vector<MString>{"lambert1"});
         }},
        {"shadingNode -asShader lambert -n cutMat",
         [this](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             EXPECT_EQ(r.strings.at(0), "cutMat");
             // The new shader replaces whatever was selected before.
             EXPECT_EQ(scene().selection().liveActive().size(), 1u);
         }},
        {"sets -renderable true -noSurfaceShader true -empty -name cutMatSG",
         [this](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             EXPECT_EQ(r.strings.at(0), "cutMatSG");
             EXPECT_TRUE(exists("cutMatSG"));
         }},
        {"connectAttr -f cutMat.outColor cutMatSG.surfaceShader", ok},
        {"setAttr cutMat.color 0 0.5 0", ok},
        {"sets -e -fe cutMatSG shard.f[0] shard.f[3]",
         [&](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             // Face 3 was named and moves; face 1 was not and stays in the default set.
             EXPECT_EQ(faceSet("shardShape", 3), "cutMatSG");
             EXPECT_EQ(faceSet("shardShape", 1), "initialShadingGroup");
         }},
        {"sets -e  -fe cutMatSG shard2.f[1]",
         [&](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             // shardShape2 is the shape under shard2, so naming the transform reaches the faces of
             // its mesh.
             EXPECT_EQ(faceSet("shardShape2", 1), "cutMatSG");
         }},
        {"sets -e -fe initialShadingGroup shard2",
         [&](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_EQ(faceSet("shardShape2", 1), "initialShadingGroup");
         }},
        {"uvLink -uvSet shard.uvSet[0].uvSetName -texture cutMat", ok},
        {"uvLink -query -uvSet shard.uvSet[0].uvSetName",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             EXPECT_EQ(r.strings, std::vector<MString>{"cutMat"});
         }},
        {"xform -cp shard", ok},
        {"hide shard",
         [&](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_FALSE(visible("shard"));
         }},
        {"hide shard2",
         [&](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_FALSE(visible("shard2"));
         }},
        {"showHidden  shard  shard2",
         [&](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_TRUE(visible("shard"));
             EXPECT_TRUE(visible("shard2"));
         }},
        {" group -name holder_s1 -parent holder shard shard2 ",
         [&](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             EXPECT_EQ(r.strings.at(0), "holder_s1");
             // The group is created under holder and takes both cubes with it; the result is the
             // group's name.
             EXPECT_EQ(pathOf("shard2"), "|holder|holder_s1|shard2");
         }},
        {" group -name zykShatterGroup loose",
         [&](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             // Without -parent the group of a top-level node stays at the top.
             EXPECT_EQ(pathOf("loose"), "|zykShatterGroup|loose");
         }},
        {"delete -ch shardShape\n", ok},
        {"polySubdivideFacet -ch true -caching false -dv 1 shardShape.f[0] shardShape.f[3] ",
         [&](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             // One division turns a quad into four, so each of the two faces adds three: 6 + 2 * 3
             // = 12.
             EXPECT_EQ(shardMesh("shardShape").numPolygons(), 6 + 2 * 3);
             // Face 8 did not exist on the plain cube, whose faces end at 5. Its value 1 shows
             // that new faces inherit the mark of the face they were cut from; faces 0 and 3 were
             // both marked.
             EXPECT_EQ(cutFace("shardShape", 8), 1);
         }},
        {"polyEvaluate -wa -ae shard",
         [](const MStatus& st, const CommandResult& r) {
             EXPECT_TRUE(st);
             // Six unit squares. Splitting faces, centring the pivot and regrouping leave the area
             // as it was.
             EXPECT_NEAR(r.doubles.at(0), 6.0, 1e-12);
         }},
        {" delete -ch shardShape",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             // The subdivision was run with history, which put this node into the graph; deleting
             // the history bakes the result and removes it.
             EXPECT_FALSE(exists("polySubdFace1"));
         }},
        {"makeIdentity -apply true holder_s1", ok},
        {"delete |holder|holder_s1|shard2",
         [this](const MStatus& st, const CommandResult&) {
             EXPECT_TRUE(st);
             EXPECT_FALSE(exists("shard2"));
             // Deleting a transform by its path takes the shape below it along.
             EXPECT_FALSE(exists("shardShape2"));
         }},
    };
    for (const Case& c : cases) {
        // A fresh result for each row, so values of an earlier command cannot satisfy a later
        // check.
        CommandResult r;
        SCOPED_TRACE(c.command);
        const MStatus st = scene().executeCommand(c.command, r);
        c.check(st, r);
    }
    // The forced connection replaced the first one.
    MPlugArray src;
    // Asks for the incoming side only. Both connections to this input came from body1, which a row
    // above deleted, so no source is left.
    plug(scene().graph().findNode("mat1")->handle(), "inputA").connectedTo(src, true, false);
    EXPECT_EQ(src.length(), 0u) << "the source node was deleted";
}

// Names are single words of the command language: a name that could be read
// as more than a name is refused wherever a name is given.
TEST_F(InterpreterTest, NamesTheLanguageCannotHoldAreRefused)
{
    make("sumNode", "keep");
    // Separators of statements, words, paths and attributes, a quote, a leading digit, the empty
    // name, and colons that do not stand singly between two parts.
    const char* refused[] = {"a;delete -all", "odd name", "with|bar", "dot.ted", "quo\"te", "1st", "", "ns::x", ":x"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        CommandResult r;
        // The name is quoted so that a blank or semicolon in it belongs to the name and does not
        // split the command; what is tested is the rule for names, not the lexer.
        EXPECT_FALSE(scene().executeCommand("createNode sumNode -n \"" + MString(name) + "\"", r));
        EXPECT_FALSE(scene().executeCommand("rename keep \"" + MString(name) + "\"", r));
        MStatus st;
        MFnDependencyNode fn(scene().graph().findNode("keep")->handle());
        // The API route has to apply the same rule as the commands, otherwise a node could get a
        // name that no command can refer to.
        fn.setName(name, false, &st);
        EXPECT_FALSE(st);
        EXPECT_EQ(fn.name(), "keep");
    }
    // Just keep is left: none of the refused names produced a node, and none of them ran as a
    // command.
    EXPECT_EQ(scene().graph().nodeCount(), 1u);
    // A composed command can only ever name the node: the queued delete of a
    // node already gone fails alone and runs nothing else.
    MGlobal::executeCommandOnIdle("delete |a");
    MGlobal::executeCommandOnIdle(MString("delete ") + "keep");
    scene().flushIdle();
    // Queued commands run at flushIdle. The first names a node that does not exist and fails, yet
    // the second still runs and deletes keep.
    EXPECT_EQ(scene().graph().nodeCount(), 0u);
    // A leading underscore and single colons between name parts are allowed.
    for (const char* name : {"a", "_b2", "ns:c3", "x:y:z"})
        EXPECT_TRUE(zykhost::isValidNodeName(name)) << name;
}

TEST_F(InterpreterTest, ScriptsStopAtTheFirstFailureAndSayTheLine)
{
    CommandResult r;
    const MStatus st = in().run("print \"one\"\nnoSuchCommand 1\nprint \"two\"", r);
    EXPECT_FALSE(st);
    // Counted within the text given to run: the failing command is on its second line. The third
    // line is not reached, so "two" is missing from the log.
    EXPECT_EQ(in().currentLine(), 2);
    const auto prints = scene().logTexts(LogEntry::Kind::Print);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0], "one");
    EXPECT_NE(scene().logTexts(LogEntry::Kind::Error).back().str().find("Cannot find procedure \"noSuchCommand\""),
              std::string::npos);
}

namespace {
// Runs a command of its own in the middle of a save, so the interpreter is entered again while a
// script statement is still being executed.
void printOnSave(void*)
{
    MGlobal::executeCommand("print \"saving\\n\"");
}
}  // namespace

// A command that runs command strings through a callback (a plug-in's
// handler of the save) and then fails is still named by the script's line.
TEST_F(InterpreterTest, AFailureAfterCommandsRunInsideItNamesTheScriptLine)
{
    // The process id in the file name keeps test runs at the same time from writing to each
    // other's script.
    const std::string dir = ::testing::TempDir();
    const std::string name = "nested_" + std::to_string(static_cast<long>(getpid())) + ".mel";
    std::ofstream(dir + "/" + name) << "print \"one\\n\";\n"
                                       "print \"two\\n\";\n"
                                       "file -rename \"/no/such/folder/scene.zsc\";\n"
                                       "file -save;\n";
    MStatus st;
    MSceneMessage::addCallback(MSceneMessage::kBeforeSave, printOnSave, nullptr, &st);
    ASSERT_TRUE(st);
    CommandResult r;
    EXPECT_FALSE(in().runFile(MString(dir + "/" + name), r));
    // Shows that the callback did run before the save failed; without it the line check below
    // would prove nothing.
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::Print).back(), "saving\n");
    const auto errors = scene().logTexts(LogEntry::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].str().find(name + ": line 4: "), std::string::npos) << errors[0];
    std::remove((dir + "/" + name).c_str());
}

TEST_F(InterpreterTest, ScriptedConfirmAnswersComeFirst)
{
    // A queued answer wins over the default button, so this dialog gives "No" although "Yes" is
    // its default.
    in().queueConfirmAnswer("No");
    MString answer;
    MGlobal::executeCommand("confirmDialog -message \"Delete?\" -button \"Yes\" -button \"No\" -defaultButton \"Yes\"",
                            answer);
    EXPECT_EQ(answer, "No");
    // The queue is used up by now and there is no default button, so the first button is the
    // answer.
    MGlobal::executeCommand("confirmDialog -message \"Again?\" -button \"Yes\" -button \"No\"", answer);
    EXPECT_EQ(answer, "Yes");
    // Messages are recorded for both dialogs, whether the answer was queued or not.
    ASSERT_EQ(in().confirmMessages().size(), 2u);
    EXPECT_EQ(in().confirmMessages()[0], "Delete?");
}

namespace {
// The callback is a plain function, so what it sees is passed to the test through these variables
// at file scope.
std::vector<double> g_frames;
bool g_playing = false;
void onTime(void*)
{
    // Notes the frame at each time change and whether playback was on at that moment. g_playing
    // keeps the value of the last change.
    auto& host = zykhost::HostScene::instance();
    g_frames.push_back(host.currentTime().value());
    MStatus st;
    g_playing = host.messages().conditionState("playingBack", &st);
}
}  // namespace

TEST_F(InterpreterTest, PlayStepsFramesThroughTheCurrentTime)
{
    g_frames.clear();
    ASSERT_TRUE(MGlobal::executeCommand("playbackOptions -min 3 -max 7"));
    MStatus st;
    MEventMessage::addEventCallback("timeChanged", onTime, nullptr, &st);
    ASSERT_TRUE(st);
    ASSERT_TRUE(MGlobal::executeCommand("play"));
    // Both ends of the range are played, so 3 to 7 gives five time changes.
    EXPECT_EQ(g_frames, (std::vector<double>{3, 4, 5, 6, 7}));
    EXPECT_TRUE(g_playing);
    // The condition was true during the last frame and is off again once play returns, so play
    // runs to its end before it returns.
    EXPECT_FALSE(scene().messages().conditionState("playingBack", &st));
    double now = 0.0;
    MGlobal::executeCommand("currentTime -q", now);
    // Playback stops on the last frame and does not jump back to where it started.
    EXPECT_EQ(now, 7.0);
}

// Numbers that are not finite (or do not fit) are refused by every command
// that reads numbers, and the command changes nothing.
TEST_F(InterpreterTest, NonFiniteNumbersAreRefusedByCommands)
{
    zykhost::createDefaultNodes();
    make("sumNode", "n");
    ASSERT_TRUE(MGlobal::executeCommand("polyCube -n box"));
    // The scene as file text serves as the reference: after all the commands it has to be
    // identical, which catches a change to any node that is written.
    const std::string before = zykhost::SceneFile::write();
    // Besides nan and inf, the list has 1e999, which overflows a double, and numbers that are
    // finite but too large for their use, such as 1e30 for counter and 1e10 divisions. Some rows
    // put the bad number after valid ones, so a command has to check all its numbers before it
    // sets the first.
    const char* commands[] = {
        "setAttr n.inputA nan",
        "setAttr n.inputA inf",
        "setAttr n.inputA -inf",
        "setAttr n.inputA 1e999",
        "setAttr n.point 0 nan 0",
        "setAttr n.counter 1e30",
        "currentTime nan",
        "currentTime inf",
        "playbackOptions -min nan",
        "playbackOptions -max inf",
        "move nan 0 0 box",
        "move -r 0 inf 0 box",
        "rotate 0 0 nan box",
        "scale inf 1 1 box",
        "xform -t nan 0 0 box",
        "polyCube -w inf",
        "curve -p 0 0 0 -p nan 0 0",
        "setKeyframe -t nan box.tx",
        "setKeyframe -v inf box.tx",
        "play -min nan",
        "polySubdivideFacet -dv 1e10 boxShape.f[0]",
        "addAttr -ln x -dv nan n",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(MGlobal::executeCommand(command));
    }
    EXPECT_EQ(zykhost::SceneFile::write(), before);
    // The time is checked on its own as well; it is still frame 1 after the refused currentTime
    // and play commands.
    EXPECT_EQ(scene().currentTime(), MTime(1.0, MTime::kFilm));
}

// Procedures and variables of a script: definitions with parameters, calls
// (recorded with their values), return values, globals, and errors naming
// the script's line.
TEST_F(InterpreterTest, ScriptProceduresTakeArgumentsAndAreRecorded)
{
    const std::string dir = ::testing::TempDir();
    const std::string name = "procs_" + std::to_string(static_cast<long>(getpid())) + ".mel";
    std::ofstream(dir + "/" + name) << "// procedures for the test\n"
                                       "global string $lastMade = \"none\";\n"
                                       "global proc string makeNamed(string $name, int $count)\n"
                                       "{\n"
                                       "    global string $lastMade;\n"
                                       "    createNode sumNode -n $name;\n"
                                       "    setAttr ($name) 0;\n"
                                       "}\n"
                                       "global proc string echoBack(string $word) { return $word; }\n"
                                       "proc string twice(string $w)\n"
                                       "{\n"
                                       "    string $inner = $w;\n"
                                       "    echoBack $inner;\n"
                                       "    return \"done\";\n"
                                       "}\n"
                                       "global proc broken() {\n"
                                       "    print \"before\\n\";\n"
                                       "    noSuchCommand;\n"
                                       "}\n";
    scene().addScriptPath(MString(dir));
    CommandResult r;
    // Sourcing by bare name works because the folder was added to the script path. It defines the
    // procedures without running their bodies; of the script's own statements, the global with its
    // starting value takes effect.
    ASSERT_TRUE(in().run(MString("source \"") + MString(name) + "\"", r));
    EXPECT_TRUE(in().hasProcedure("makeNamed"));
    EXPECT_EQ(in().globalVariable("$lastMade"), "none");

    MString back;
    ASSERT_TRUE(MGlobal::executeCommand("echoBack \"a b;c\"", back));
    EXPECT_EQ(back, "a b;c") << "a value is never read again as command text";
    ASSERT_TRUE(MGlobal::executeCommand("twice(\"x\")", back));
    // twice calls echoBack, which returns "x", but its result is the value of its own return
    // statement.
    EXPECT_EQ(back, "done");
    const auto& calls = in().uiCalls();
    ASSERT_GE(calls.size(), 3u);
    // Three calls in the order they began: echoBack directly, then twice, then the echoBack inside
    // it. A call is recorded before its body runs, which is why twice comes ahead of the one it
    // makes.
    EXPECT_EQ(calls[calls.size() - 3].name, "echoBack");
    EXPECT_EQ(calls[calls.size() - 2].name, "twice");
    EXPECT_EQ(calls[calls.size() - 1].name, "echoBack");
    // The recorded argument is the value: "x" went into twice as $w, was copied to $inner and
    // arrived in echoBack.
    EXPECT_EQ(calls.back().args, std::vector<MString>{"x"});
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::UiCall).back(), "echoBack x");

    // The first failing command of a procedure stops it, naming the script
    // line, displayed once.
    scene().clearLog();
    EXPECT_FALSE(MGlobal::executeCommand("broken"));
    const auto errors = scene().logTexts(LogEntry::Kind::Error);
    // The failure passes from the command to the procedure and on to the caller, yet it is logged
    // a single time.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].str().find(name + ": line 18: Cannot find procedure \"noSuchCommand\""), std::string::npos)
        << errors[0];

    struct Refused {
        const char* command;
        const char* says;
    };
    // Each row pairs a command with part of its message. They cover calls with too few and too
    // many arguments, reading and assigning undeclared variables, and syntax the interpreter does
    // not take.
    const Refused refused[] = {
        {"echoBack", "Wrong number of arguments on call to echoBack"},
        {"echoBack a b", "Wrong number of arguments on call to echoBack"},
        {"print $undeclared", "\"$undeclared\" is an undeclared variable"},
        {"$undeclared = 3", "\"$undeclared\" is an undeclared variable"},
        {"return 3", "return: outside a procedure"},
        {"proc p(string) {}", "parameters are written as a type and a $name"},
        {"if (1) { print 1; }", "blocks are not supported by this host"},
        {"global proc open() {", "unterminated procedure body"},
        {"global proc headOnly();", "a procedure definition without a body"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.command);
        const MStatus st = in().run(c.command, r);
        EXPECT_FALSE(st);
        EXPECT_NE(st.description().str().find(c.says), std::string::npos) << st.description();
    }
    std::remove((dir + "/" + name).c_str());
}

TEST_F(InterpreterTest, VariablesHoldValuesForCommands)
{
    CommandResult r;
    // createNode sees $target as "made", so the node keeps that name when the variable becomes
    // "other" later. The second declaration has no value and must not reset it, so the print shows
    // "other".
    ASSERT_TRUE(in().run("global string $target = \"made\";\n"
                         "createNode sumNode -n $target;\n"
                         "int $count = 4;\n"
                         "setAttr made.inputA $count;\n"
                         "$target = \"other\";\n"
                         "global string $target;\n"
                         "print $target",
                         r));
    EXPECT_TRUE(exists("made"));
    EXPECT_DOUBLE_EQ(plug(scene().graph().findNode("made")->handle(), "inputA").asDouble(), 4.0);
    EXPECT_EQ(in().globalVariable("$target"), "other") << "a declaration again keeps the value";
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::Print).back(), "other");
    // A value that looks like a flag or a command is still a value.
    ASSERT_TRUE(in().run("string $odd = \"-all;delete made\"; print $odd", r));
    // Had the text in $odd been read again as commands, the part after the semicolon would have
    // deleted made.
    EXPECT_TRUE(exists("made"));
}

TEST_F(InterpreterTest, CommandResultsInBackQuotesBecomeValues)
{
    CommandResult r;
    // $made is filled before third exists, so it holds first and second. Selecting $made passes
    // two names, $picked reads them back from the selection, and the final delete takes its names
    // from the same query, leaving third.
    ASSERT_TRUE(in().run("createNode sumNode -n first;\n"
                         "createNode sumNode -n second;\n"
                         "string $made[] = `ls -type sumNode`;\n"
                         "string $one = `createNode sumNode -n third`;\n"
                         "select -r $made;\n"
                         "string $picked[] = `ls -sl`;\n"
                         "delete `ls -sl`",
                         r));
    // The variable was declared at the top level without "global" and can still be read as a
    // global one, also by the runs further down.
    EXPECT_EQ(in().globalVariable("$made"), "first second") << "an array holds every word of the result";
    EXPECT_EQ(in().globalVariable("$one"), "third");
    EXPECT_EQ(in().globalVariable("$picked"), "first second") << "an array stands for its elements, one word each";
    EXPECT_FALSE(exists("first"));
    EXPECT_FALSE(exists("second"));
    EXPECT_TRUE(exists("third"));
    // Inside a procedure, and assigned again.
    ASSERT_TRUE(in().run("global proc string[] zykMade() { string $all[] = `ls -type sumNode`; $all = `ls third`; "
                         "select -r $all; }\n"
                         "zykMade",
                         r));
    ASSERT_TRUE(in().run("string $sel[] = `ls -sl`", r));
    EXPECT_EQ(in().globalVariable("$sel"), "third");
    // An empty result makes an empty array: a command given it sees no words.
    ASSERT_TRUE(in().run("string $none[] = `ls -type camera`; print \"x\" $none", r));
    // size counts 2 for $made although both nodes are gone, since the array holds names and not
    // nodes. The plus signs join the pieces inside the parentheses into a single text.
    ASSERT_TRUE(in().run("print (\"counted \" + `size $made` + \" \" + `size $none` + \"\\n\")", r));
    EXPECT_EQ(scene().logTexts(LogEntry::Kind::Print).back(), "counted 2 0\n");
}

TEST_F(InterpreterTest, BackQuotedCommandsFailTheirStatement)
{
    CommandResult r;
    const MStatus st = in().run("string $x[] = `noSuchCommand`;\ncreateNode sumNode -n after", r);
    EXPECT_FALSE(st);
    // A failing command in back quotes fails the declaration around it, and the script stops
    // before the next line creates its node.
    EXPECT_FALSE(exists("after"));
    // Two nodes are made so that ls gives at least two words; an array would take them, a plain
    // string is refused.
    EXPECT_FALSE(in().run("createNode sumNode; createNode sumNode; string $both = `ls -type sumNode`", r))
        << "a single value cannot take two words";
    zykhost::ScriptLexer lexer;
    std::vector<zykhost::ScriptStatement> out;
    EXPECT_FALSE(lexer.split("string $x[] = `ls -sl\n;", out)) << "a back quote closes on its own line";
    ASSERT_TRUE(lexer.split("print `ls -sl` \"a\"", out));
    ASSERT_EQ(out[0].words.size(), 3u);
    // The lexer does not run the command. It delivers the text between the back quotes as a single
    // word marked as a command, so the blank inside does not split it.
    EXPECT_TRUE(out[0].words[1].command);
    EXPECT_EQ(out[0].words[1].text, "ls -sl");
}
