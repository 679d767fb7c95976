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
    std::map<MString, int> dormantColors; // displayColor -dormant
    int colorPrefsSaved = 0;              // savePrefs -colors
    std::map<MString, MString> dynamicsPrefs;
    bool waitCursor = false;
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
    void clearLog() { m_log.clear(); }
    // Also write displayed messages and prints to standard error/output
    // (the host program does; tests keep them in the log only).
    void setEcho(bool on) { m_echo = on; }

    // --- commands ---------------------------------------------------------------
    // Runs a command string through the interpreter; the string is logged.
    MStatus executeCommand(const MString& command, CommandResult& result);
    // The command-language interpreter; the default is the host's own
    // (zykhost::Interpreter). Tests may replace it.
    void setInterpreter(Interpreter interpreter) { m_interpreter = std::move(interpreter); }
    void resetInterpreter();
    // Creates the registered command, checks the arguments against its
    // syntax (a parse error is displayed and doIt is not called), runs
    // doIt, collects its result; an undoable command is kept on the undo
    // queue while recording is on.
    MStatus runCommand(const MString& name, const MArgList& args, CommandResult& result);

    // --- idle queue -------------------------------------------------------------
    void queueIdle(const MString& command);
    // Runs queued commands in order until the queue is empty, including
    // commands queued meanwhile; stops after kMaxIdleRuns to end a command
    // that keeps queueing itself. Returns how many ran.
    size_t flushIdle();
    const std::deque<MString>& idleQueue() const { return m_idle; }
    static constexpr size_t kMaxIdleRuns = 100000;

    // --- undo queue ---------------------------------------------------------------
    void setUndoRecording(bool on) { m_undoRecording = on; }
    bool undoRecording() const { return m_undoRecording; }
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
    bool m_echo = false;
    Interpreter m_interpreter;
    std::deque<MString> m_idle;
    std::vector<std::unique_ptr<MPxCommand>> m_undoQueue;
    std::vector<std::unique_ptr<MPxCommand>> m_redoQueue;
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
}

} // namespace zykhost
