#include "host/core/HostScene.h"

#include "host/MArgDatabase.h"
#include "host/MArgList.h"
#include "host/MPxCommand.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"
#include "host/core/ToolContexts.h"

#include <cstdio>

namespace zykhost {


HostScene& HostScene::instance()
{
    // Never destroyed: plug-ins may still hold host objects when the
    // process ends.
    static HostScene* scene = new HostScene();
    // The host's own node types and default nodes, once the scene exists
    // (their initializers reach the scene through instance()).
    static bool started = false;
    if (!started) {
        started = true;
        registerHostNodeTypes();
        createDefaultNodes();
    }
    return *scene;
}

HostScene::HostScene() { resetInterpreter(); }

void HostScene::resetInterpreter()
{
    // The interpreter of the host's command language (made on first use).
    m_interpreter = [](const MString& command, CommandResult& result) {
        return zykhost::Interpreter::instance().run(command, result);
    };
}

void HostScene::logEntry(LogEntry::Kind kind, const MString& text)
{
    m_log.push_back({kind, text});
    if (!m_echo) return;
    switch (kind) {
    case LogEntry::Kind::Error: std::fprintf(stderr, "Error: %s\n", text.asChar()); break;
    case LogEntry::Kind::Warning: std::fprintf(stderr, "Warning: %s\n", text.asChar()); break;
    case LogEntry::Kind::Info: std::fprintf(stderr, "%s\n", text.asChar()); break;
    case LogEntry::Kind::Print: std::fprintf(stdout, "%s", text.asChar()); break;
    default: break;
    }
}

void HostScene::logError(const MString& text) { logEntry(LogEntry::Kind::Error, text); }
void HostScene::logWarning(const MString& text) { logEntry(LogEntry::Kind::Warning, text); }
void HostScene::logInfo(const MString& text) { logEntry(LogEntry::Kind::Info, text); }
void HostScene::logPrint(const MString& text) { logEntry(LogEntry::Kind::Print, text); }
void HostScene::logUiCall(const MString& text) { logEntry(LogEntry::Kind::UiCall, text); }

std::vector<MString> HostScene::logTexts(LogEntry::Kind kind) const
{
    std::vector<MString> out;
    for (const LogEntry& e : m_log)
        if (e.kind == kind) out.push_back(e.text);
    return out;
}

MStatus HostScene::executeCommand(const MString& command, CommandResult& result)
{
    result.clear();
    logEntry(LogEntry::Kind::Command, command);
    return m_interpreter(command, result);
}

MStatus HostScene::runCommand(const MString& name, const MArgList& args, CommandResult& result)
{
    const CommandRegistry::Entry* entry = m_commands.find(name, false);
    if (!entry) return MStatus(MS::kNotFound, "unknown command " + name);
    auto* cmd = static_cast<MPxCommand*>(entry->creator());
    if (!cmd) return MStatus(MS::kFailure, "the creator of " + name + " made no command");
    cmd->m_commandName = name;
    if (entry->syntax && cmd->hasSyntax()) {
        MStatus parsed;
        MArgDatabase check(cmd->syntax(), args, &parsed);
        if (!parsed) {
            delete cmd;
            const MStatus st(parsed.statusCode(), name + ": " + parsed.description());
            logError(st.description());
            return st;
        }
    }
    // Commands run inside commands keep the outer command's result apart.
    const CommandResult outer = MPxCommand::currentResult();
    MPxCommand::clearResult();
    const MStatus status = cmd->doIt(args);
    result = MPxCommand::currentResult();
    MPxCommand::currentResult() = outer;
    if (status && cmd->isUndoable() && m_undoRecording) {
        m_undoQueue.emplace_back(cmd);
        m_redoQueue.clear();
    } else {
        delete cmd;
    }
    return status;
}

void HostScene::queueIdle(const MString& command)
{
    logEntry(LogEntry::Kind::IdleQueued, command);
    m_idle.push_back(command);
}

size_t HostScene::flushIdle()
{
    size_t runs = 0;
    while (!m_idle.empty()) {
        if (runs == kMaxIdleRuns) {
            logError("idle queue still busy after " + MString(std::to_string(runs)) + " commands; " +
                     MString(std::to_string(m_idle.size())) + " dropped");
            m_idle.clear();
            break;
        }
        const MString command = m_idle.front();
        m_idle.pop_front();
        CommandResult ignored;
        const MStatus st = executeCommand(command, ignored);
        if (!st) logError("idle command failed: " + command + ": " + st.errorString());
        ++runs;
    }
    return runs;
}

MStatus HostScene::undo()
{
    if (m_undoQueue.empty()) return MStatus(MS::kFailure, "nothing to undo");
    auto cmd = std::move(m_undoQueue.back());
    m_undoQueue.pop_back();
    const MStatus st = cmd->undoIt();
    m_redoQueue.push_back(std::move(cmd));
    return st;
}

MStatus HostScene::redo()
{
    if (m_redoQueue.empty()) return MStatus(MS::kFailure, "nothing to redo");
    auto cmd = std::move(m_redoQueue.back());
    m_redoQueue.pop_back();
    const MStatus st = cmd->redoIt();
    m_undoQueue.push_back(std::move(cmd));
    return st;
}

void HostScene::flushUndo()
{
    // Moved out first: a command's destructor may run commands itself.
    auto undoList = std::move(m_undoQueue);
    auto redoList = std::move(m_redoQueue);
    m_undoQueue.clear();
    m_redoQueue.clear();
    undoList.clear();
    redoList.clear();
}

void HostScene::setCurrentTime(const MTime& t)
{
    m_currentTime = t;
    currentTimeChanged();
    m_messages.fireEvent("timeChanged");
}

void HostScene::setPlaybackRange(const MTime& minTime, const MTime& maxTime)
{
    m_minTime = minTime;
    m_maxTime = maxTime;
    m_messages.fireEvent("playbackRangeChanged");
}

void HostScene::clearScene()
{
    flushUndo();
    m_idle.clear();
    m_selection.active.clear();
    m_graph.clear();
    createDefaultNodes();
}

void HostScene::exitHost()
{
    m_messages.fireSceneMessage(SceneMessages::kMayaExiting);
    m_exited = true;
    m_idle.clear();
    // Commands kept for undo are forgotten too: their destructors are node
    // owners' business no more.
    for (auto& c : m_undoQueue) (void)c.release();
    for (auto& c : m_redoQueue) (void)c.release();
    m_undoQueue.clear();
    m_redoQueue.clear();
    m_graph.abandonAll();
}

void HostScene::resetForTests()
{
    // Tools first: their code may live in a plug-in about to be unloaded.
    ToolContexts::instance().clear();
    clearScene();
    m_plugins.unloadAll(true);
    m_messages.clear();
    m_messages.resetConditions();
    m_types.removePluginTypes();
    m_commands.clear();
    m_log.clear();
    m_echo = false;
    zykhost::Interpreter::instance().reset();
    resetInterpreter();
    m_undoRecording = true;
    m_settings = HostSettings();
    m_selection = SelectionState();
    MTime::setUIUnit(MTime::kFilm);
    m_currentTime = MTime(1.0, MTime::kFilm);
    m_minTime = MTime(1.0, MTime::kFilm);
    m_maxTime = MTime(120.0, MTime::kFilm);
    m_playbackSpeed = 1.0;
    m_exited = false;
    resetHostExtras();
    // Tests start from an empty scene; those that need the default nodes
    // (the time node, the default shading set) make them with
    // createDefaultNodes().
    m_graph.clear();
}

} // namespace zykhost
