/*
 * Turns command text into scene changes and results. Both `run` and `runFile` end in `runText`,
 * which splits the whole text into statements, then executes them one at a time through
 * `runStatement`. That step deals with definitions, declarations, assignments and returns, and
 * hands the rest, with variables substituted, to `dispatch`, which picks the kind of command by
 * name. Commands can start further scripts, so the same path is re-entered: `m_depth` bounds the
 * nesting, `m_line` tracks the position for error messages, and `m_fileStack` lets `source` look
 * beside the running script.
 */
#include "host/core/Interpreter.h"

#include "host/MArgList.h"
#include "host/core/PluginManager.h"
#include "host/core/ToolContexts.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zykhost {

namespace {

// Nesting bound for scripts sourcing scripts, commands running commands and
// procedures calling procedures.
constexpr int kMaxDepth = 64;

// "scripts/a.txt" gives "scripts" and a bare "a.txt" gives ".". A file in the root gives "", which
// still works because callers append "/" and the name.
std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// "file: line 3: what", or "what" for a command string.
MString located(const std::string& origin, int line, const MString& what)
{
    if (origin.empty())
        return what;
    return MString(origin) + ": line " + MString(std::to_string(line)) + ": " + what;
}

}  // namespace

std::vector<std::string> resultItems(const CommandResult& r)
{
    std::vector<std::string> items;
    for (int v : r.ints)
        items.push_back(std::to_string(v));
    for (double v : r.doubles) {
        char buf[40];
        // Fifteen significant digits keep 0.1 as "0.1" instead of exposing its binary rounding;
        // the longest such text fits easily in 40 characters.
        std::snprintf(buf, sizeof buf, "%.15g", v);
        items.push_back(buf);
    }
    for (const MString& v : r.strings)
        items.push_back(v.str());
    return items;
}

MString resultText(const CommandResult& r)
{
    std::string text;
    for (const std::string& w : resultItems(r))
        text += (text.empty() ? "" : " ") + w;
    return MString(text);
}

MString wordText(const ScriptWord& w)
{
    return MString(w.text);
}

std::vector<MString> wordTexts(const Interpreter::Args& args)
{
    std::vector<MString> out;
    for (const ScriptWord& w : args)
        out.push_back(MString(w.text));
    return out;
}

Interpreter& Interpreter::instance()
{
    // Created on first use and never deleted, so the pointer captured by `install` stays valid
    // until the process ends.
    static Interpreter* in = new Interpreter();
    return *in;
}

// Each group gets `*this`, because calling `instance()` here would re-enter the static
// initialisation that is still running.
Interpreter::Interpreter()
{
    addGeneralCommands(*this);
    addNodeCommands(*this);
    addTimeAndFileCommands(*this);
    addSceneCommands(*this);
    addMeshCommands(*this);
    addSetCommands(*this);
    addCurveCommands(*this);
    addOutputCommands(*this);
    reset();
}

// Built-in commands stay registered; everything else goes back to its starting value. Call it only
// between scripts: a running `runText` still has to decrement `m_depth`, and a running `runFile`
// still has to pop `m_fileStack`.
void Interpreter::reset()
{
    m_procedures.clear();
    m_globals.clear();
    m_frames.clear();
    m_uiCalls.clear();
    m_confirmAnswers.clear();
    m_confirmMessages.clear();
    m_fileStack.clear();
    m_blindData.clear();
    m_uvLinks.clear();
    m_line = 0;
    m_depth = 0;
    m_echoResults = false;
    m_commandsRun = 0;
}

void Interpreter::install()
{
    HostScene::instance().setInterpreter(
        [this](const MString& command, CommandResult& result) { return run(command, result); });
}

// Adding a name again replaces the earlier entry.
void Interpreter::addBuiltin(const MString& name, Builtin fn, SyntaxFn syntax, bool undoable)
{
    m_builtins[name] = {fn, syntax, undoable};
}

void Interpreter::addProcedure(const MString& name)
{
    Procedure p;
    p.anyArguments = true;
    m_procedures[name] = p;
}

// Looks up the syntax under `command`, so a handler must pass the name it was registered with; an
// unknown name, or one without a syntax, is parsed against an empty syntax. Only the text of each
// word is passed on, not whether it was quoted. `db` is overwritten even when parsing fails.
MStatus Interpreter::parse(const MString& command, const Args& args, MArgDatabase& db) const
{
    MSyntax syntax;
    const auto it = m_builtins.find(command);
    if (it != m_builtins.end() && it->second.syntax)
        syntax = it->second.syntax();
    MArgList list;
    for (const ScriptWord& w : args)
        list.addArg(MString(w.text));
    MStatus st;
    db = MArgDatabase(syntax, list, &st);
    if (!st)
        return MStatus(st.statusCode(), command + ": " + st.description());
    return st;
}

MStatus Interpreter::run(const MString& script, CommandResult& result)
{
    // At the outermost level `m_line` is left at the last statement started, so `currentLine()`
    // can still tell where a script failed.
    if (m_depth == 0)
        return runText(script.str(), std::string(), 1, result);
    // A command string run from inside a command (a plug-in's callback, say)
    // counts its own lines: the running script's line is kept for its errors.
    const int line = m_line;
    const MStatus st = runText(script.str(), std::string(), 1, result);
    m_line = line;
    return st;
}

MStatus Interpreter::runText(const std::string& text, const std::string& origin, int firstLine, CommandResult& result)
{
    result.clear();
    HostScene& scene = HostScene::instance();
    // Built-in commands add a level as well as script texts, so one nested `source` costs two.
    // From a top-level script the check sees 2 at the first nested file and 64 at the 32nd, which
    // is refused.
    if (m_depth >= kMaxDepth) {
        const MStatus st(MS::kFailure, "commands nested too deeply");
        scene.logError(st.description());
        return st;
    }
    std::vector<ScriptStatement> statements;
    int faultLine = 1;
    // The whole text is split before anything runs, so a syntax error near the end means that none
    // of its statements is executed.
    MStatus st = ScriptLexer().split(text, statements, &faultLine);
    if (!st) {
        const int line = firstLine + faultLine - 1;
        const MString what = origin.empty() ? "line " + MString(std::to_string(line)) + ": " + st.description()
                                            : located(origin, line, st.description());
        scene.logError(what);
        return MStatus(st.statusCode(), what);
    }
    ++m_depth;
    for (const ScriptStatement& s : statements) {
        m_line = firstLine + s.line - 1;
        result.clear();
        // Compared after the statement, to tell whether a nested script or the command itself has
        // already displayed the failure.
        const size_t errorsBefore = scene.errorCount();
        // Each top-level command is one undo chunk; nested ones join it.
        scene.openUndoChunk();
        st = runStatement(s, origin, firstLine, result);
        // Closed before the status is looked at, so a failing statement leaves no chunk open.
        scene.closeUndoChunk();
        if (!st) {
            const MString what = located(origin, m_line, st.description());
            // Displayed once: unless the command displayed its failure itself.
            if (scene.errorCount() == errorsBefore)
                scene.logError(what);
            // Each enclosing text that comes from a file adds its own location in front as the
            // failure travels outwards.
            st = MStatus(st.statusCode(), what);
            break;
        }
        if (m_depth == 1 && m_echoResults)
            echoResult(result);
        // A `return` ends the remaining statements. The flag is not cleared here, so an enclosing
        // text running under the same procedure frame stops too.
        if (!m_frames.empty() && m_frames.back().returning)
            break;
    }
    --m_depth;
    return st;
}

void Interpreter::echoResult(const CommandResult& result)
{
    if (result.kind == CommandResult::Kind::None)
        return;
    HostScene::instance().logPrint("// Result: " + resultText(result) + " //\n");
}

MStatus Interpreter::runFile(const MString& path, CommandResult& result)
{
    std::ifstream in(path.asChar(), std::ios::binary);
    if (!in) {
        const MStatus st(MS::kNotFound, "Cannot find file \"" + path + "\"");
        // Inside a script the enclosing `runText` displays the failure; at the outermost level
        // nobody else would.
        if (m_depth == 0)
            HostScene::instance().logError(st.description());
        return st;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Pushed for the duration of the run, so a relative `source` in this file searches its
    // directory first; popped whether or not the run succeeds.
    m_fileStack.push_back(directoryOf(path.str()));
    const MStatus st = runText(text.str(), path.str(), 1, result);
    m_fileStack.pop_back();
    return st;
}

MString Interpreter::nextConfirmAnswer(const MString& fallback)
{
    if (m_confirmAnswers.empty())
        return fallback;
    // Copied before `pop_front`, which destroys the element.
    MString a = m_confirmAnswers.front();
    m_confirmAnswers.pop_front();
    return a;
}

void Interpreter::recordUiCall(const MString& name, const std::vector<MString>& args, const MString& text)
{
    m_uiCalls.push_back({name, args});
    HostScene::instance().logUiCall(text);
}

// Expects at least one word in the statement. The order of the tests matters, since a procedure
// definition and a variable declaration can both begin with `global`; the body tells them apart.
MStatus Interpreter::runStatement(const ScriptStatement& s, const std::string& origin, int firstLine,
                                  CommandResult& result)
{
    const ScriptWord& head = s.words.front();
    const MString name(head.text);
    if (head.quoted)
        return MStatus(MS::kFailure, "a command name cannot be a string: \"" + name + "\"");
    if (s.hasBody)
        return defineProcedure(s, origin, firstLine);

    const Args words(s.words.begin(), s.words.end());
    const bool declares = head.text == "global" || head.text == "string" || head.text == "int" || head.text == "float";
    if (declares)
        return declareVariable(words);
    // A lone "$" is not a variable name and falls through to the command lookup.
    if (head.text.size() > 1 && head.text[0] == '$')
        return assignVariable(words);
    if (head.text == "return")
        return doReturn(Args(words.begin() + 1, words.end()));

    Args args;
    // Only the arguments are substituted; the command name is used as written.
    const MStatus st = substitute(Args(words.begin() + 1, words.end()), args);
    if (!st)
        return st;
    // Counted before the lookup, so a command that fails counts too, while definitions,
    // declarations, assignments and returns do not.
    ++m_commandsRun;
    return dispatch(name, args, result);
}

// The first match wins, so a built-in command hides a plug-in command, tool context or procedure
// of the same name.
MStatus Interpreter::dispatch(const MString& name, const Args& args, CommandResult& result)
{
    HostScene& scene = HostScene::instance();
    const auto builtin = m_builtins.find(name);
    if (builtin != m_builtins.end()) {
        ++m_depth;
        // Map references survive insertions, so this one holds even if the command registers
        // others.
        const BuiltinEntry& entry = builtin->second;
        const MStatus st = scene.runHostCommand(entry.undoable, [&] { return entry.fn(*this, args, result); });
        --m_depth;
        return st;
    }
    if (scene.commands().find(name, false)) {
        MArgList list;
        for (const ScriptWord& w : args)
            list.addArg(MString(w.text));
        return scene.runCommand(name, list, result);
    }
    if (scene.commands().find(name, true)) {
        if (args.size() > 1)
            return MStatus(MS::kInvalidParameter, name + ": one tool name expected");
        // Receives the name the tool was given, which becomes the result; without an argument an
        // empty name is passed in.
        MString given;
        const MStatus st =
            ToolContexts::instance().make(name, args.empty() ? MString() : MString(args[0].text), &given);
        if (!st)
            return st;
        result.kind = CommandResult::Kind::String;
        result.strings = {given};
        return st;
    }
    const auto proc = m_procedures.find(name);
    if (proc != m_procedures.end()) {
        // A redefinition would assign over the map entry while its body is still being run, hence
        // the copy.
        const Procedure copy = proc->second;  // the body may define procedures anew
        return callProcedure(name, copy, args, result);
    }
    return MStatus(MS::kNotFound, "Cannot find procedure \"" + name + "\"");
}

MStatus Interpreter::source(const MString& file, CommandResult& result)
{
    const std::string name = file.str();
    std::vector<std::string> candidates;
    if (!name.empty() && name[0] == '/') {
        candidates.push_back(name);
    } else {
        // Only the innermost running script counts, not the scripts that sourced it.
        if (!m_fileStack.empty())
            candidates.push_back(m_fileStack.back() + "/" + name);
        // Scripts shipped next to a plug-in library.
        for (const MObject& p : HostScene::instance().plugins().loaded())
            if (auto rec = p.as<PluginRecord>(); rec && !rec->path.isEmpty())
                candidates.push_back(directoryOf(rec->path.str()) + "/" + name);
        for (const MString& dir : HostScene::instance().settings().scriptPaths)
            candidates.push_back(dir.str() + "/" + name);
        candidates.push_back(name);
    }
    for (const std::string& path : candidates) {
        std::ifstream probe(path);
        // The first candidate that opens is final: if it fails while running, later ones are not
        // tried.
        if (probe)
            return runFile(MString(path), result);
    }
    return MStatus(MS::kNotFound, "Cannot find file \"" + file + "\" for source statement");
}

}  // namespace zykhost
