/*
 * Holds the process-wide host state and runs commands, undo and redo, idle work, time changes and
 * scene resets against it. Command strings go through m_interpreter, while runCommand and
 * runHostCommand carry out registered commands and the host's own. Both hand undoable work to
 * recordUndo: runCommand keeps the command object itself, runHostCommand a journal of graph edits.
 * The graph's current journal, the suppression counter and the chunk depth are shared state that
 * nested calls must put back as they found it.
 */
#include "host/core/HostScene.h"

#include "host/MArgDatabase.h"
#include "host/MArgList.h"
#include "host/MPxCommand.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/Interpreter.h"
#include "host/core/ToolContexts.h"
#include "host/core/UndoJournal.h"

#include <cstdio>

namespace zykhost {

// Defined here because the header only forward-declares MPxCommand and UndoJournal, and unique_ptr
// needs the complete types to delete them.
UndoItem::UndoItem() = default;
UndoItem::UndoItem(UndoItem&&) noexcept = default;
UndoItem& UndoItem::operator=(UndoItem&&) noexcept = default;
UndoItem::~UndoItem() = default;

HostScene& HostScene::instance()
{
    // Never destroyed: plug-ins may still hold host objects when the
    // process ends.
    static HostScene* scene = new HostScene();
    // The host's own node types and default nodes, once the scene exists
    // (their initializers reach the scene through instance()).
    static bool started = false;
    if (!started) {
        // Set before registering, because addHostType and createDefaultNodes call instance()
        // again; with the flag still false that would recurse without end.
        started = true;
        registerHostNodeTypes();
        createDefaultNodes();
    }
    return *scene;
}

HostScene::HostScene()
{
    // Runs while instance() is still initialising its static pointer, so nothing called from here
    // may use instance().
    resetInterpreter();
}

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
    // Counted apart from the log, so clearLog does not lower it and flushIdle can tell whether a
    // command displayed an error.
    if (kind == LogEntry::Kind::Error)
        ++m_errorCount;
    if (!m_echo)
        return;
    switch (kind) {
    case LogEntry::Kind::Error: std::fprintf(stderr, "Error: %s\n", text.asChar()); break;
    case LogEntry::Kind::Warning: std::fprintf(stderr, "Warning: %s\n", text.asChar()); break;
    case LogEntry::Kind::Info: std::fprintf(stderr, "%s\n", text.asChar()); break;
    // Prints get no newline added; the text must bring its own.
    case LogEntry::Kind::Print: std::fprintf(stdout, "%s", text.asChar()); break;
    // Command, IdleQueued and UiCall entries are kept in the log but not echoed.
    default: break;
    }
}

void HostScene::logError(const MString& text)
{
    logEntry(LogEntry::Kind::Error, text);
}
void HostScene::logWarning(const MString& text)
{
    logEntry(LogEntry::Kind::Warning, text);
}
void HostScene::logInfo(const MString& text)
{
    logEntry(LogEntry::Kind::Info, text);
}
void HostScene::logPrint(const MString& text)
{
    logEntry(LogEntry::Kind::Print, text);
}
void HostScene::logUiCall(const MString& text)
{
    logEntry(LogEntry::Kind::UiCall, text);
}

std::vector<MString> HostScene::logTexts(LogEntry::Kind kind) const
{
    std::vector<MString> out;
    for (const LogEntry& e : m_log)
        if (e.kind == kind)
            out.push_back(e.text);
    return out;
}

MStatus HostScene::executeCommand(const MString& command, CommandResult& result, bool undoEnabled)
{
    result.clear();
    logEntry(LogEntry::Kind::Command, command);
    if (undoEnabled)
        return m_interpreter(command, result);
    // The guard lives until the function returns, so it covers the whole run of the interpreter,
    // nested commands included.
    UndoSuppressed off;
    return m_interpreter(command, result);
}

MStatus HostScene::runCommand(const MString& name, const MArgList& args, CommandResult& result)
{
    const CommandRegistry::Entry* entry = m_commands.find(name, false);
    if (!entry)
        return MStatus(MS::kNotFound, "unknown command " + name);
    auto* cmd = static_cast<MPxCommand*>(entry->creator());
    if (!cmd)
        return MStatus(MS::kFailure, "the creator of " + name + " made no command");
    cmd->m_commandName = name;
    if (entry->syntax && cmd->hasSyntax()) {
        MStatus parsed;
        MArgDatabase check(cmd->syntax(), args, &parsed);
        if (!parsed) {
            // The command is still a raw pointer here, as item takes ownership only after doIt, so
            // this early return has to delete it.
            delete cmd;
            const MStatus st(parsed.statusCode(), name + ": " + parsed.description());
            logError(st.description());
            return st;
        }
    }
    // Commands run inside commands keep the outer command's result apart.
    const CommandResult outer = MPxCommand::currentResult();
    MPxCommand::clearResult();
    // Detached so that a surrounding host command's journal does not also record edits that this
    // command's undoIt takes back. The old journal is put back right after doIt.
    UndoJournal* const watching = m_graph.setJournal(nullptr);
    const MStatus status = cmd->doIt(args);
    m_graph.setJournal(watching);
    result = MPxCommand::currentResult();
    MPxCommand::currentResult() = outer;
    UndoItem item;
    // From here the item owns the command. If it failed, is not undoable or recordUndo drops it,
    // the command is destroyed with the item.
    item.command.reset(cmd);
    if (status && cmd->isUndoable())
        recordUndo(std::move(item));
    return status;
}

MStatus HostScene::runHostCommand(bool undoable, const std::function<MStatus()>& body)
{
    UndoJournal* const outer = m_graph.journal();
    if (!undoable || !undoWanted()) {
        // Detaches the outer journal too, so a command that is not undoable leaves no trace in the
        // undoable one around it.
        m_graph.setJournal(nullptr);
        const MStatus st = body();
        m_graph.setJournal(outer);
        return st;
    }
    // Inside another undoable host command: part of its journal.
    if (outer)
        return body();
    auto journal = std::make_unique<UndoJournal>();
    m_graph.setJournal(journal.get());
    const MStatus st = body();
    // Null is the right value to restore, since an outer journal would have returned above.
    m_graph.setJournal(nullptr);
    // What a failing command changed before it stopped can be undone too.
    if (!journal->empty()) {
        UndoItem item;
        item.journal = std::move(journal);
        recordUndo(std::move(item));
    }
    return st;
}

void HostScene::openUndoChunk()
{
    ++m_chunkDepth;
}

void HostScene::closeUndoChunk()
{
    // An unmatched close is ignored. With two chunks open the first close takes the depth from 2
    // to 1 and returns; the second reaches 0 and goes on to queue the chunk.
    if (m_chunkDepth == 0 || --m_chunkDepth > 0)
        return;
    // A chunk that recorded nothing leaves the redo queue as it is.
    if (m_openChunk.empty())
        return;
    m_undoQueue.push_back(std::move(m_openChunk));
    m_openChunk = UndoChunk();
    // Moved to a local so the old commands are destroyed on return, when both queues are already
    // in their final state; a command's destructor may run commands itself.
    auto redo = std::move(m_redoQueue);
    m_redoQueue.clear();
}

void HostScene::recordUndo(UndoItem item)
{
    if (!undoWanted())
        return;
    if (m_chunkDepth > 0) {
        m_openChunk.push_back(std::move(item));
        return;
    }
    UndoChunk chunk;
    chunk.push_back(std::move(item));
    m_undoQueue.push_back(std::move(chunk));
    auto redo = std::move(m_redoQueue);
    m_redoQueue.clear();
}

HostScene::UndoSuppressed::UndoSuppressed()
{
    // A counter rather than a flag, so guards can nest and recording resumes when the last one
    // ends.
    ++instance().m_undoSuppressed;
}
HostScene::UndoSuppressed::~UndoSuppressed()
{
    --instance().m_undoSuppressed;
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
        // Tested only while commands remain, so a queue that empties after exactly kMaxIdleRuns
        // commands ends without an error.
        if (runs == kMaxIdleRuns) {
            logError("idle queue still busy after " + MString(std::to_string(runs)) + " commands; " +
                     MString(std::to_string(m_idle.size())) + " dropped");
            m_idle.clear();
            break;
        }
        // Copied and removed before it runs, because the command may queue more commands.
        const MString command = m_idle.front();
        m_idle.pop_front();
        CommandResult ignored;
        const size_t errorsBefore = m_errorCount;
        const MStatus st = executeCommand(command, ignored, false);
        // Displayed once: the interpreter shows the failures it meets.
        if (!st && m_errorCount == errorsBefore)
            logError("idle command failed: " + command + ": " + st.errorString());
        ++runs;
    }
    return runs;
}

MStatus HostScene::undo()
{
    if (m_undoQueue.empty())
        return MStatus(MS::kFailure, "nothing to undo");
    UndoChunk chunk = std::move(m_undoQueue.back());
    m_undoQueue.pop_back();
    MStatus st;
    {
        // Without the guard, commands run by undoIt would be recorded as new work and empty the
        // redo queue.
        UndoSuppressed off;
        UndoJournal* const watching = m_graph.setJournal(nullptr);
        // Items are taken back newest first, since later ones may build on earlier ones; redo goes
        // through the same chunk forwards.
        for (auto it = chunk.rbegin(); it != chunk.rend(); ++it) {
            if (it->journal)
                it->journal->undo(m_graph);
            if (it->command) {
                const MStatus one = it->command->undoIt();
                // Keeps the first failure as the result but goes on with the remaining items. The
                // chunk moves to the redo queue either way.
                if (!one && st)
                    st = one;
            }
        }
        m_graph.setJournal(watching);
    }
    m_redoQueue.push_back(std::move(chunk));
    return st;
}

MStatus HostScene::redo()
{
    if (m_redoQueue.empty())
        return MStatus(MS::kFailure, "nothing to redo");
    UndoChunk chunk = std::move(m_redoQueue.back());
    m_redoQueue.pop_back();
    MStatus st;
    {
        UndoSuppressed off;
        UndoJournal* const watching = m_graph.setJournal(nullptr);
        for (UndoItem& item : chunk) {
            if (item.journal)
                item.journal->redo(m_graph);
            if (item.command) {
                const MStatus one = item.command->redoIt();
                if (!one && st)
                    st = one;
            }
        }
        m_graph.setJournal(watching);
    }
    m_undoQueue.push_back(std::move(chunk));
    return st;
}

void HostScene::flushUndo()
{
    // Moved out first: a command's destructor may run commands itself.
    auto undoList = std::move(m_undoQueue);
    auto redoList = std::move(m_redoQueue);
    auto open = std::move(m_openChunk);
    m_undoQueue.clear();
    m_redoQueue.clear();
    // The chunk depth is left alone: a flush inside an open chunk empties it, and later items
    // still collect there until it is closed.
    m_openChunk = UndoChunk();
    // Newest first: a node a later command removed goes before the command
    // that made it is forgotten.
    while (!redoList.empty())
        redoList.pop_back();
    // The open chunk is newer than everything on the undo queue, so it goes first.
    open.clear();
    while (!undoList.empty())
        undoList.pop_back();
}

void HostScene::setCurrentTime(const MTime& t)
{
    // Stored before dirtying and before the event, so callbacks that read the time or evaluate
    // nodes see the new value.
    m_currentTime = t;
    currentTimeChanged();
    m_messages.fireEvent("timeChanged");
}

void HostScene::restoreTime(const MTime& current, const MTime& minTime, const MTime& maxTime)
{
    m_minTime = minTime;
    m_maxTime = maxTime;
    m_currentTime = current;
    currentTimeChanged();
}

void HostScene::setPlaybackRange(const MTime& minTime, const MTime& maxTime)
{
    m_minTime = minTime;
    m_maxTime = maxTime;
    m_messages.fireEvent("playbackRangeChanged");
}

void HostScene::clearScene()
{
    // Comes before the graph is cleared, so destructors of kept commands run while the nodes still
    // exist.
    flushUndo();
    m_idle.clear();
    m_selection.active.clear();
    m_graph.clear();
    createDefaultNodes();
}

void HostScene::exitHost()
{
    // Sent first, so callbacks still find the nodes in place and exited() false.
    m_messages.fireSceneMessage(SceneMessages::kMayaExiting);
    m_exited = true;
    m_idle.clear();
    // Commands and journals kept for undo are forgotten too: their
    // destructors are node owners' business no more. They stay reachable,
    // never freed.
    static auto* forgotten = new std::vector<UndoChunk>();
    for (auto* queue : {&m_undoQueue, &m_redoQueue})
        for (UndoChunk& chunk : *queue)
            forgotten->push_back(std::move(chunk));
    forgotten->push_back(std::move(m_openChunk));
    m_undoQueue.clear();
    m_redoQueue.clear();
    m_openChunk = UndoChunk();
    m_graph.abandonAll();
}

void HostScene::resetForTests()
{
    // Tools first: their code may live in a plug-in about to be unloaded.
    ToolContexts::instance().clear();
    // Must precede unloading: it destroys the commands kept for undo, whose code may live in a
    // plug-in.
    clearScene();
    m_plugins.unloadAll(true);
    m_messages.clear();
    m_messages.resetConditions();
    m_types.removePluginTypes();
    m_commands.clear();
    m_log.clear();
    m_errorCount = 0;
    m_echo = false;
    // Two separate resets: this one is for the interpreter object, the next puts back the default
    // function in case a test replaced it through setInterpreter.
    zykhost::Interpreter::instance().reset();
    resetInterpreter();
    m_undoRecording = true;
    // No UndoSuppressed may be alive here: its destructor would take the counter to -1, and
    // undoWanted asks for exactly 0.
    m_undoSuppressed = 0;
    m_chunkDepth = 0;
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

}  // namespace zykhost
