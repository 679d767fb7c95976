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
// command a plug-in registered, then a procedure of the user-interface
// script (its calls are recorded with their arguments and succeed). A
// script runs its commands in order and stops at the first failure; the
// failure says the line.
class Interpreter {
public:
    using Args = std::vector<ScriptWord>;
    using Builtin = MStatus (*)(Interpreter& in, const Args& args, CommandResult& result);
    using SyntaxFn = MSyntax (*)();

    struct UiCall {
        MString name;
        std::vector<MString> args;
    };

    // The interpreter of the process (installed into the host scene).
    static Interpreter& instance();
    // Makes this interpreter the scene's (HostScene::setInterpreter).
    void install();
    // Back to the state of a fresh process (recorded calls, scripted
    // answers, blind-data types, procedures and search paths cleared).
    void reset();

    // Runs a script text; `result` is the last command's result.
    MStatus run(const MString& script, CommandResult& result);
    // Runs a script file (commands of `source` too).
    MStatus runFile(const MString& path, CommandResult& result);
    // `source`: a relative name is looked for next to the script running,
    // then in the added script paths, then in the working directory.
    MStatus source(const MString& file, CommandResult& result);

    // --- host commands ------------------------------------------------------
    // `syntax` (may be null) gives the flags; the command then receives its
    // arguments checked by `parse`.
    void addBuiltin(const MString& name, Builtin fn, SyntaxFn syntax);
    bool hasBuiltin(const MString& name) const { return m_builtins.count(name) > 0; }
    // Parses a host command's words against its syntax; a failure says why.
    MStatus parse(const MString& command, const Args& args, MArgDatabase& db) const;

    // --- user-interface script stand-in ---------------------------------------
    void addProcedure(const MString& name) { m_procedures.insert(name); }
    const std::vector<UiCall>& uiCalls() const { return m_uiCalls; }
    // Answers for confirmDialog, taken in order; without one the dialog
    // answers its default button (else its first button).
    void queueConfirmAnswer(const MString& answer) { m_confirmAnswers.push_back(answer); }
    const std::vector<MString>& confirmMessages() const { return m_confirmMessages; }
    // Directories `source` searches after the current script's own.
    void addScriptPath(const MString& dir) { m_scriptPaths.push_back(dir.str()); }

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
    Interpreter();
    MStatus runStatement(const ScriptStatement& statement, CommandResult& result);
    size_t longestSceneName(const std::string& text, size_t pos) const;

    struct BuiltinEntry {
        Builtin fn;
        SyntaxFn syntax;
    };
    std::map<MString, BuiltinEntry> m_builtins;
    std::set<MString> m_procedures;
    std::vector<UiCall> m_uiCalls;
    std::deque<MString> m_confirmAnswers;
    std::vector<MString> m_confirmMessages;
    std::vector<std::string> m_scriptPaths;
    std::vector<std::string> m_fileStack; // directories of the scripts being run
    std::map<int, BlindDataType> m_blindData;
    std::map<MString, std::vector<MString>> m_uvLinks;
    int m_line = 0;
    int m_depth = 0;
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

// Plays frames `first` to `last` (whole steps, UI time unit) through the
// current-time path, so "timeChanged" drives every frame; idle work runs
// after each frame; "playingBack" is on meanwhile.
MStatus playFrames(double first, double last);

// OBJ import and export (`file -import`/`-export`), supplied by the mesh
// part of the host. The handler gets the path and may set a result.
using ObjFileHandler = MStatus (*)(const MString& path, CommandResult& result);
void setObjFileHandlers(ObjFileHandler importer, ObjFileHandler exporter);

// Word helpers of the host commands.
MString wordText(const ScriptWord& w);
std::vector<MString> wordTexts(const Interpreter::Args& args);

} // namespace zykhost
