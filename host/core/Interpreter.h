#pragma once

#include "host/MArgDatabase.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MSyntax.h"
#include "host/core/HostScene.h"
#include "host/core/ScriptLexer.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace zykhost {

// The interpreter of the host's command language, as far as the plug-in and
// the host's scripts use it.
//
// A command is looked up as: a command of the host's own (below), then a
// command a plug-in registered, then a context command, then a procedure
// (defined by a script with "global proc", or added by a test). A script
// runs its commands in order and stops at the first failure; the failure is
// displayed once, naming the file and line when it comes from a file.
//
// The language subset: commands with words, strings and flags; calls
// written name(a, b); '+' joining strings for print, error and warning;
// procedure definitions `[global] proc [type] name(type $p, ...) { ... }`
// whose bodies are statements of this same subset (no nested blocks);
// `return [value]` inside them; variables declared `[global] type $name
// [= value]` and assigned `$name = value`, a whole word `$name` standing for
// the value. Parameters and variables declared inside a procedure belong to
// that call; every other variable is global.
class Interpreter {
public:
    using Args = std::vector<ScriptWord>;
    using Builtin = MStatus (*)(Interpreter& in, const Args& args, CommandResult& result);
    using SyntaxFn = MSyntax (*)();

    // One call of a procedure: its name and argument values.
    struct UiCall {
        MString name;
        std::vector<MString> args;
    };

    // The interpreter of the process (installed into the host scene).
    static Interpreter& instance();
    // Makes this interpreter the scene's (HostScene::setInterpreter).
    void install();
    // Back to the state of a fresh process (procedures, variables, recorded
    // calls, scripted answers, blind-data types, counters cleared).
    void reset();

    // Runs a script text; `result` is the last command's result.
    MStatus run(const MString& script, CommandResult& result);
    // Runs a script file (commands of `source` too).
    MStatus runFile(const MString& path, CommandResult& result);
    // `source`: a relative name is looked for next to the script running,
    // then next to each loaded plug-in library (in load order), then in the
    // host's script paths (HostScene::addScriptPath), then in the working
    // directory.
    MStatus source(const MString& file, CommandResult& result);

    // --- host commands ------------------------------------------------------
    // `syntax` (may be null) gives the flags; the command then receives its
    // arguments checked by `parse`. An `undoable` command's edits of the
    // scene go on the undo queue (HostScene::runHostCommand).
    void addBuiltin(const MString& name, Builtin fn, SyntaxFn syntax, bool undoable = false);
    bool hasBuiltin(const MString& name) const { return m_builtins.count(name) > 0; }
    // Parses a host command's words against its syntax; a failure says why.
    MStatus parse(const MString& command, const Args& args, MArgDatabase& db) const;

    // --- procedures and variables -----------------------------------------------
    // A procedure without a body that takes any arguments: its calls are
    // recorded and succeed (a stand-in for a script's procedure in tests).
    void addProcedure(const MString& name);
    bool hasProcedure(const MString& name) const { return m_procedures.count(name) > 0; }
    // Every procedure call so far, in order (also logged as UiCall entries
    // of the host log, "name arg arg"); textScrollList calls are recorded
    // the same way.
    const std::vector<UiCall>& uiCalls() const { return m_uiCalls; }
    // A global variable's value ("" when it is not declared).
    MString globalVariable(const MString& name) const;

    // --- user-interface stand-ins -------------------------------------------------
    // Answers for confirmDialog, taken in order; without one the dialog
    // answers its default button (else its first button).
    void queueConfirmAnswer(const MString& answer) { m_confirmAnswers.push_back(answer); }
    const std::vector<MString>& confirmMessages() const { return m_confirmMessages; }

    // --- the host program ----------------------------------------------------------
    // Prints "// Result: ... //" after each top-level command that gives a
    // result, as the host's script window does.
    void setEchoResults(bool on) { m_echoResults = on; }
    // Commands run so far (statements that ran a command or procedure, at
    // any depth).
    size_t commandsRun() const { return m_commandsRun; }

    // --- state kept for commands -----------------------------------------------
    struct BlindDataType {
        int id = 0;
        MString dataType, longName, shortName;
    };
    std::map<int, BlindDataType>& blindDataTypes() { return m_blindData; }
    // Texture names linked to a UV set plug text ("shard.uvSet[1].uvSetName").
    std::map<MString, std::vector<MString>>& uvLinks() { return m_uvLinks; }
    // Line of the statement running (or failed last), 0 outside scripts.
    int currentLine() const { return m_line; }
    void recordConfirm(const MString& message) { m_confirmMessages.push_back(message); }
    MString nextConfirmAnswer(const MString& fallback);
    void recordUiCall(const MString& name, const std::vector<MString>& args, const MString& text);

private:
    struct Procedure {
        std::vector<std::string> params;  // "$name", in order
        bool anyArguments = false;        // added by a test: no parameter list
        std::string body;
        std::string origin;  // the file that defined it ("" for a string)
        int bodyLine = 1;
    };
    // A variable's value: one item, or an array's elements.
    struct Value {
        std::vector<std::string> items;
        bool array = false;
    };
    struct Frame {
        std::map<std::string, Value> locals;
        bool returning = false;
        CommandResult returned;
    };

    Interpreter();
    // Runs `text` whose first line is line `firstLine` of `origin` (a file,
    // or "" for a command string).
    MStatus runText(const std::string& text, const std::string& origin, int firstLine, CommandResult& result);
    MStatus runStatement(const ScriptStatement& statement, const std::string& origin, int firstLine,
                         CommandResult& result);
    MStatus dispatch(const MString& name, const Args& args, CommandResult& result);
    MStatus defineProcedure(const ScriptStatement& s, const std::string& origin, int firstLine);
    MStatus declareVariable(const Args& words);
    MStatus assignVariable(const Args& words);
    MStatus assignValue(const std::string& name, const ScriptWord& word, Value& value);
    MStatus callProcedure(const MString& name, const Procedure& proc, const Args& args, CommandResult& result);
    MStatus doReturn(const Args& args);
    // Words with `$name` replaced by the variable's value (an array by its
    // elements) and commands in back quotes by their results.
    MStatus substitute(const Args& in, Args& out);
    const Value* findVariable(const std::string& name) const;
    void echoResult(const CommandResult& result);

    struct BuiltinEntry {
        Builtin fn;
        SyntaxFn syntax;
        bool undoable;
    };
    std::map<MString, BuiltinEntry> m_builtins;
    std::map<MString, Procedure> m_procedures;
    std::map<std::string, Value> m_globals;
    std::vector<Frame> m_frames;  // procedure calls running
    std::vector<UiCall> m_uiCalls;
    std::deque<MString> m_confirmAnswers;
    std::vector<MString> m_confirmMessages;
    std::vector<std::string> m_fileStack;  // directories of the scripts being run
    std::map<int, BlindDataType> m_blindData;
    std::map<MString, std::vector<MString>> m_uvLinks;
    int m_line = 0;
    int m_depth = 0;
    bool m_echoResults = false;
    size_t m_commandsRun = 0;
};

// Registration of the host's command groups (each in its own file).
void addGeneralCommands(Interpreter& in);
void addNodeCommands(Interpreter& in);
void addTimeAndFileCommands(Interpreter& in);
// DAG and transform commands (parent, group, move, xform, makeIdentity, ...).
void addSceneCommands(Interpreter& in);
// Mesh commands (polyCube, polyEvaluate, polySubdivideFacet, blind data);
// also installs OBJ files and mesh data in scene files.
void addMeshCommands(Interpreter& in);
// Sets, shaders and texture links (sets, shadingNode, uvLink).
void addSetCommands(Interpreter& in);
// Curves from points (curve).
void addCurveCommands(Interpreter& in);
// Pictures of the scene and per-frame poses (renderImage, recordPoses).
void addOutputCommands(Interpreter& in);

// Plays frames `first` to `last` (whole steps, UI time unit) through the
// current-time path, so "timeChanged" drives every frame; idle work runs
// after each frame; "playingBack" is on meanwhile. `played` (when given)
// gets the number of frames played.
MStatus playFrames(double first, double last, long* played = nullptr);

// OBJ import and export (`file -import`/`-export`), supplied by the mesh
// part of the host. The handler gets the path and may set a result.
using ObjFileHandler = MStatus (*)(const MString& path, CommandResult& result);
void setObjFileHandlers(ObjFileHandler importer, ObjFileHandler exporter);

// Word helpers of the host commands.
MString wordText(const ScriptWord& w);
std::vector<MString> wordTexts(const Interpreter::Args& args);
// A command's result as words: its numbers, then its strings.
std::vector<std::string> resultItems(const CommandResult& r);

}  // namespace zykhost
