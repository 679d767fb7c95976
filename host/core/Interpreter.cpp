#include "host/core/Interpreter.h"

#include "host/MArgList.h"
#include "host/core/DagPathLookup.h"
#include "host/core/ToolContexts.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zykhost {

namespace {

// Procedures of the plug-in's user-interface script (outside this system).
const char* const kUiProcedures[] = {
    "zykUI_initialize",        "deleteAllBodiesFromZykWorldWithoutConfirm", "deleteZykLocators",
    "updateZykSolverPanel",    "updateZykBasicFracturesPanel",              "updateZykAdvancedFracturesPanel",
    "updateZykManagePanel",    "zykSelectPath",                             "zykSetGravityAxis",
    "disableFragmoPreviewMode",
};

// Nesting bound for scripts sourcing scripts and commands running commands.
constexpr int kMaxDepth = 64;

bool nameBoundary(const std::string& text, size_t end)
{
    if (end >= text.size()) return true;
    const char c = text[end];
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || c == '.' || c == '[' || c == ')' ||
           c == ',';
}

bool special(const MString& name)
{
    return name.str().find_first_of(" \t;\"(),") != std::string::npos;
}

} // namespace

MString wordText(const ScriptWord& w) { return MString(w.text); }

std::vector<MString> wordTexts(const Interpreter::Args& args)
{
    std::vector<MString> out;
    for (const ScriptWord& w : args) out.push_back(MString(w.text));
    return out;
}

Interpreter& Interpreter::instance()
{
    static Interpreter* in = new Interpreter();
    return *in;
}

Interpreter::Interpreter()
{
    addGeneralCommands(*this);
    addNodeCommands(*this);
    addTimeAndFileCommands(*this);
    addSceneCommands(*this);
    addMeshCommands(*this);
    addSetCommands(*this);
    reset();
}

void Interpreter::reset()
{
    m_procedures.clear();
    for (const char* p : kUiProcedures) m_procedures.insert(MString(p));
    m_uiCalls.clear();
    m_confirmAnswers.clear();
    m_confirmMessages.clear();
    m_scriptPaths.clear();
    m_fileStack.clear();
    m_blindData.clear();
    m_uvLinks.clear();
    m_line = 0;
    m_depth = 0;
}

void Interpreter::install()
{
    HostScene::instance().setInterpreter(
        [this](const MString& command, CommandResult& result) { return run(command, result); });
}

void Interpreter::addBuiltin(const MString& name, Builtin fn, SyntaxFn syntax) { m_builtins[name] = {fn, syntax}; }

MStatus Interpreter::parse(const MString& command, const Args& args, MArgDatabase& db) const
{
    MSyntax syntax;
    const auto it = m_builtins.find(command);
    if (it != m_builtins.end() && it->second.syntax) syntax = it->second.syntax();
    MArgList list;
    for (const ScriptWord& w : args) list.addArg(MString(w.text));
    MStatus st;
    db = MArgDatabase(syntax, list, &st);
    if (!st) return MStatus(st.statusCode(), command + ": " + st.description());
    return st;
}

size_t Interpreter::longestSceneName(const std::string& text, size_t pos) const
{
    // Only names with characters that would otherwise split a word matter.
    size_t best = 0;
    for (const auto& node : HostScene::instance().graph().nodes()) {
        const std::string& name = node->name.str();
        if (name.size() <= best || !special(node->name)) continue;
        if (text.compare(pos, name.size(), name) == 0 && nameBoundary(text, pos + name.size())) best = name.size();
    }
    // DAG paths through such names ("delete " + full path) are whole too.
    return std::max(best, longestSpecialDagPathAt(text, pos, nameBoundary));
}

MStatus Interpreter::run(const MString& script, CommandResult& result)
{
    result.clear();
    if (m_depth >= kMaxDepth) return MStatus(MS::kFailure, "commands nested too deeply");
    ScriptLexer lexer([this](const std::string& text, size_t pos) { return longestSceneName(text, pos); });
    std::vector<ScriptStatement> statements;
    MStatus st = lexer.split(script.str(), statements);
    if (!st) {
        HostScene::instance().logError(st.description());
        return st;
    }
    ++m_depth;
    for (const ScriptStatement& s : statements) {
        m_line = s.line;
        result.clear();
        st = runStatement(s, result);
        if (!st) break;
    }
    --m_depth;
    return st;
}

MStatus Interpreter::runFile(const MString& path, CommandResult& result)
{
    std::ifstream in(path.asChar(), std::ios::binary);
    if (!in) return MStatus(MS::kNotFound, "Cannot find file \"" + path + "\"");
    std::stringstream text;
    text << in.rdbuf();
    const std::string p = path.str();
    const size_t slash = p.rfind('/');
    m_fileStack.push_back(slash == std::string::npos ? std::string(".") : p.substr(0, slash));
    const MStatus st = run(MString(text.str()), result);
    m_fileStack.pop_back();
    if (!st) return MStatus(st.statusCode(), path + ": line " + MString(std::to_string(m_line)) + ": " + st.description());
    return st;
}

MString Interpreter::nextConfirmAnswer(const MString& fallback)
{
    if (m_confirmAnswers.empty()) return fallback;
    MString a = m_confirmAnswers.front();
    m_confirmAnswers.pop_front();
    return a;
}

void Interpreter::recordUiCall(const MString& name, const std::vector<MString>& args, const MString& text)
{
    m_uiCalls.push_back({name, args});
    HostScene::instance().logUiCall(text);
}

MStatus Interpreter::runStatement(const ScriptStatement& s, CommandResult& result)
{
    HostScene& scene = HostScene::instance();
    const MString name(s.words.front().text);
    const Args args(s.words.begin() + 1, s.words.end());
    if (s.words.front().quoted) return MStatus(MS::kFailure, "a command name cannot be a string: \"" + name + "\"");

    const auto builtin = m_builtins.find(name);
    if (builtin != m_builtins.end()) {
        ++m_depth;
        const MStatus st = builtin->second.fn(*this, args, result);
        --m_depth;
        if (!st && name != "error") scene.logError(st.description());
        return st;
    }
    if (scene.commands().find(name, false)) {
        MArgList list;
        for (const ScriptWord& w : args) list.addArg(MString(w.text));
        return scene.runCommand(name, list, result);
    }
    if (scene.commands().find(name, true)) {
        if (args.size() > 1) return MStatus(MS::kInvalidParameter, name + ": one tool name expected");
        MString given;
        const MStatus st = ToolContexts::instance().make(name, args.empty() ? MString() : MString(args[0].text), &given);
        if (!st) return st;
        result.kind = CommandResult::Kind::String;
        result.strings = {given};
        return st;
    }
    if (m_procedures.count(name)) {
        MString text = name;
        for (const ScriptWord& w : args) text += " " + MString(w.text);
        recordUiCall(name, wordTexts(args), text);
        return MS::kSuccess;
    }
    const MStatus st(MS::kNotFound, "Cannot find procedure \"" + name + "\"");
    scene.logError(st.description());
    return st;
}

MStatus Interpreter::source(const MString& file, CommandResult& result)
{
    const std::string name = file.str();
    std::vector<std::string> candidates;
    if (!name.empty() && name[0] == '/') {
        candidates.push_back(name);
    } else {
        if (!m_fileStack.empty()) candidates.push_back(m_fileStack.back() + "/" + name);
        for (const std::string& dir : m_scriptPaths) candidates.push_back(dir + "/" + name);
        candidates.push_back(name);
    }
    for (const std::string& path : candidates) {
        std::ifstream probe(path);
        if (probe) return runFile(MString(path), result);
    }
    return MStatus(MS::kNotFound, "Cannot find file \"" + file + "\" for source statement");
}

} // namespace zykhost
