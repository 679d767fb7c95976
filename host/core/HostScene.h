#pragma once

#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTime.h"
#include "host/MVector.h"
#include "host/core/CommandRegistry.h"
#include "host/core/DependencyGraph.h"
#include "host/core/MessageRegistry.h"
#include "host/core/NodeType.h"
#include "host/core/PluginManager.h"
#include "host/core/SelectionState.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class MArgList;
class MPxCommand;

namespace zykhost {

class UndoJournal;

// One entry of an undo chunk: a plug-in command kept for undoIt/redoIt, or
// the journal of an undoable host command.
struct UndoItem {
    UndoItem();
    UndoItem(UndoItem&&) noexcept;
    UndoItem& operator=(UndoItem&&) noexcept;
    ~UndoItem();
    std::unique_ptr<MPxCommand> command;
    std::unique_ptr<UndoJournal> journal;
};
// What one undo takes back: everything recorded while one top-level
// command ran, in order.
using UndoChunk = std::vector<UndoItem>;

// What a command gave back (MPxCommand::setResult), for callers of
// MGlobal::executeCommand.
struct CommandResult {
    enum class Kind { None, Int, Double, String, IntArray, DoubleArray, StringArray };
    Kind kind = Kind::None;
    std::vector<int> ints;
    std::vector<double> doubles;
    std::vector<MString> strings;
    void clear() { *this = CommandResult(); }
};

// One line of the host's output: displayed errors, warnings and infos,
// script prints, every command string executed, commands queued for idle,
// and calls of the user-interface script's procedures.
struct LogEntry {
    enum class Kind { Error, Warning, Info, Print, Command, IdleQueued, UiCall };
    Kind kind;
    MString text;
};

// Host settings that the plug-in reads through commands.
struct HostSettings {
    MString upAxis = "y";
    bool gridShown = true;
    MVector cameraDirection{0.0, 0.0, -1.0};
    std::set<MString> openWindows{"MayaWindow"};
    // Set by the interpreter's user-interface commands.
    std::map<MString, int> dormantColors;  // displayColor -dormant
    int colorPrefsSaved = 0;               // savePrefs -colors
    std::map<MString, MString> dynamicsPrefs;
    bool waitCursor = false;
    // Directories `source` searches after the running script's and the
    // loaded plug-ins' (HostScene::addScriptPath).
    std::vector<MString> scriptPaths;
};

// The one host of the process: node types, the scene's dependency graph,
// message callbacks, commands, plug-ins, the idle and undo queues, output
// logs, time and settings. Plug-ins and the host program share it through
// the shared host library.
class HostScene {
public:
    using Interpreter = std::function<MStatus(const MString& command, CommandResult& result)>;

    static HostScene& instance();

    NodeTypeRegistry& types() { return m_types; }
    DependencyGraph& graph() { return m_graph; }
    MessageRegistry& messages() { return m_messages; }
    CommandRegistry& commands() { return m_commands; }
    PluginManager& plugins() { return m_plugins; }
    HostSettings& settings() { return m_settings; }
    SelectionState& selection() { return m_selection; }

    // --- output ---------------------------------------------------------------
    void logError(const MString& text);
    void logWarning(const MString& text);
    void logInfo(const MString& text);
    void logPrint(const MString& text);
    void logUiCall(const MString& text);
    void logEntry(LogEntry::Kind kind, const MString& text);
    const std::vector<LogEntry>& log() const { return m_log; }
    std::vector<MString> logTexts(LogEntry::Kind kind) const;
    // Errors displayed since start (or the last reset), cleared logs included.
    size_t errorCount() const { return m_errorCount; }
    void clearLog() { m_log.clear(); }
    // Also write displayed messages and prints to standard error/output
    // (the host program does; tests keep them in the log only).
    void setEcho(bool on) { m_echo = on; }

    // Adds a directory that `source` searches for scripts (after the running
    // script's directory and the directories of the loaded plug-ins).
    void addScriptPath(const MString& dir) { m_settings.scriptPaths.push_back(dir); }

    // --- commands ---------------------------------------------------------------
    // Runs a command string through the interpreter; the string is logged.
    // With `undoEnabled` false nothing it does enters the undo queue.
    MStatus executeCommand(const MString& command, CommandResult& result, bool undoEnabled = true);
    // The command-language interpreter; the default is the host's own
    // (zykhost::Interpreter). Tests may replace it.
    void setInterpreter(Interpreter interpreter) { m_interpreter = std::move(interpreter); }
    void resetInterpreter();
    // Creates the registered command, checks the arguments against its
    // syntax (a parse error is displayed and doIt is not called), runs
    // doIt, collects its result; an undoable command is kept on the undo
    // queue while recording is on. Its own edits of the scene are its
    // undoIt's business: no journal watches them.
    MStatus runCommand(const MString& name, const MArgList& args, CommandResult& result);
    // Runs one of the host's own commands. An undoable one (`undoable`) has
    // its edits of the scene journaled and recorded as one undo item, or
    // added to the journal of the undoable host command it runs inside.
    MStatus runHostCommand(bool undoable, const std::function<MStatus()>& body);

    // --- idle queue -------------------------------------------------------------
    void queueIdle(const MString& command);
    // Runs queued commands in order until the queue is empty, including
    // commands queued meanwhile; stops after kMaxIdleRuns to end a command
    // that keeps queueing itself. Returns how many ran.
    size_t flushIdle();
    const std::deque<MString>& idleQueue() const { return m_idle; }
    static constexpr size_t kMaxIdleRuns = 100000;

    // --- undo queue ---------------------------------------------------------------
    // The queue holds chunks: one per top-level command (a statement of a
    // script, an executeCommand), holding everything recorded while it ran,
    // nested commands included. Undo takes back the last chunk as a whole.
    // Nothing is recorded while recording is off (undoInfo -swf off), inside
    // a command run with undo disabled, or while undo and redo run.
    void setUndoRecording(bool on) { m_undoRecording = on; }
    bool undoRecording() const { return m_undoRecording; }
    bool undoWanted() const { return m_undoRecording && m_undoSuppressed == 0; }
    // A chunk is open between the outermost open and its close; a closed
    // chunk that recorded something goes on the queue and empties the redo
    // queue.
    void openUndoChunk();
    void closeUndoChunk();
    // Keeps an item for undo (into the open chunk, else as a chunk of its
    // own); dropped when nothing may be recorded now.
    void recordUndo(UndoItem item);
    // While one lives, nothing is recorded.
    class UndoSuppressed {
    public:
        UndoSuppressed();
        ~UndoSuppressed();
        UndoSuppressed(const UndoSuppressed&) = delete;
        UndoSuppressed& operator=(const UndoSuppressed&) = delete;
    };
    MStatus undo();
    MStatus redo();
    void flushUndo();
    size_t undoDepth() const { return m_undoQueue.size(); }

    // --- time ---------------------------------------------------------------------
    MTime currentTime() const { return m_currentTime; }
    MTime minTime() const { return m_minTime; }
    MTime maxTime() const { return m_maxTime; }
    double playbackSpeed() const { return m_playbackSpeed; }
    // Sets the current time, then sends "timeChanged" (synchronously).
    void setCurrentTime(const MTime& t);
    // Sets the playback range, then sends "playbackRangeChanged".
    void setPlaybackRange(const MTime& minTime, const MTime& maxTime);
    // Sets the current time and the playback range as a scene file holds
    // them, sending neither event (the time node is dirtied all the same).
    void restoreTime(const MTime& current, const MTime& minTime, const MTime& maxTime);
    void setPlaybackSpeed(double speed) { m_playbackSpeed = speed; }

    // --- lifecycle --------------------------------------------------------------
    // Empties the scene: every node removed (locks ignored), queues emptied,
    // then the default nodes made again ("time1", "lambert1",
    // "initialShadingGroup"). Plug-ins, types, commands and callbacks stay.
    void clearScene();
    // Host exit: sends the exit message (29), then forgets the scene's nodes
    // without running their destructors.
    void exitHost();
    bool exited() const { return m_exited; }
    // Back to a fresh process: scene cleared, plug-ins unloaded, every
    // callback, plug-in type and command removed, logs, queues, conditions,
    // time and settings at their defaults. The scene is left empty, without
    // the default nodes (see createDefaultNodes in core/HostNodeTypes.h).
    void resetForTests();

private:
    HostScene();

    NodeTypeRegistry m_types;
    DependencyGraph m_graph;
    MessageRegistry m_messages;
    CommandRegistry m_commands;
    PluginManager m_plugins;
    HostSettings m_settings;
    SelectionState m_selection;
    std::vector<LogEntry> m_log;
    size_t m_errorCount = 0;
    bool m_echo = false;
    Interpreter m_interpreter;
    std::deque<MString> m_idle;
    std::vector<UndoChunk> m_undoQueue;
    std::vector<UndoChunk> m_redoQueue;
    UndoChunk m_openChunk;
    int m_chunkDepth = 0;
    int m_undoSuppressed = 0;
    bool m_undoRecording = true;
    MTime m_currentTime{1.0, MTime::kFilm};
    MTime m_minTime{1.0, MTime::kFilm};
    MTime m_maxTime{120.0, MTime::kFilm};
    double m_playbackSpeed = 1.0;
    bool m_exited = false;
};

// Scene message numbers sent by the host.
namespace SceneMessages {
constexpr int kBeforeNew = 1;
constexpr int kMayaExiting = 29;
}  // namespace SceneMessages

}  // namespace zykhost
