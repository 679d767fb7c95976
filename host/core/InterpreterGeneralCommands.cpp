// The interpreter's general commands: output, errors, scripts, undo, and the
// user-interface queries and settings the plug-in's commands use.
#include "host/core/Interpreter.h"

#include "host/MGlobal.h"
#include "host/MPxCommand.h"
#include "host/core/ToolContexts.h"

namespace zykhost {

namespace {

using Args = Interpreter::Args;

// Nothing is put between the words, so spaces must be inside the strings.
MString joinStrings(const Args& args)
{
    // print "a" + "b": the words are joined; the '+' words are operators.
    MString text;
    for (const ScriptWord& w : args) {
        // Only an unquoted plus is an operator: `print "a" + "+"` gives "a+".
        if (!w.quoted && w.text == "+")
            continue;
        text += MString(w.text);
    }
    return text;
}

// The text goes out as it is, so a script that wants a line break must include it.
MStatus cmdPrint(Interpreter&, const Args& args, CommandResult&)
{
    HostScene::instance().logPrint(joinStrings(args));
    return MS::kSuccess;
}

// Displays the text and also returns a failure, which stops the script. `runText` compares error
// counts around the statement, so the message is not displayed a second time.
MStatus cmdError(Interpreter&, const Args& args, CommandResult&)
{
    const MString text = joinStrings(args);
    HostScene::instance().logError(text);
    return MStatus(MS::kFailure, text);
}

// Unlike `error`, this succeeds and the script goes on.
MStatus cmdWarning(Interpreter&, const Args& args, CommandResult&)
{
    HostScene::instance().logWarning(joinStrings(args));
    return MS::kSuccess;
}

// size WORDS: how many words it is given; an array variable gives one word
// per element, so `size $shards` counts them.
MStatus cmdSize(Interpreter&, const Args& args, CommandResult& result)
{
    result.kind = CommandResult::Kind::Int;
    // With no words the answer is 0, not an error.
    result.ints = {static_cast<int>(args.size())};
    return MS::kSuccess;
}

// Takes exactly one word, and passes on the result of the last command in the sourced file.
MStatus cmdSource(Interpreter& in, const Args& args, CommandResult& result)
{
    if (args.size() != 1)
        return MStatus(MS::kInvalidParameter, "source: one file name expected");
    return in.source(MString(args[0].text), result);
}

MSyntax undoInfoSyntax()
{
    MSyntax s;
    s.addFlag("-swf", "-stateWithoutFlush", MSyntax::kBoolean);
    s.addFlag("-st", "-state", MSyntax::kBoolean);
    s.enableQuery(true);
    return s;
}

// Reads or switches undo recording. Setting without either flag succeeds and changes nothing.
MStatus cmdUndoInfo(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("undoInfo", args, db);
    if (!st)
        return st;
    HostScene& scene = HostScene::instance();
    // Answers 1 or 0 for the recording state, whichever flag accompanies the query.
    if (db.isQuery()) {
        result.kind = CommandResult::Kind::Int;
        result.ints = {scene.undoRecording() ? 1 : 0};
        return MS::kSuccess;
    }
    bool on = true;
    // Takes precedence when both flags are given; `-st` is then ignored, so the queue is not
    // emptied.
    if (db.isFlagSet("-swf")) {
        db.getFlagArgument("-swf", 0, on);
        scene.setUndoRecording(on);
    } else if (db.isFlagSet("-st")) {
        // Turning the queue off with -state also empties it.
        db.getFlagArgument("-st", 0, on);
        if (!on)
            scene.flushUndo();
        scene.setUndoRecording(on);
    }
    return MS::kSuccess;
}

MStatus cmdFlushUndo(Interpreter&, const Args&, CommandResult&)
{
    HostScene::instance().flushUndo();
    return MS::kSuccess;
}

// Registered without the undoable mark, as is `redo`, so `runHostCommand` is not asked to record
// the step itself as an edit. The scene's status is returned unchanged.
MStatus cmdUndo(Interpreter&, const Args&, CommandResult&)
{
    return HostScene::instance().undo();
}
MStatus cmdRedo(Interpreter&, const Args&, CommandResult&)
{
    return HostScene::instance().redo();
}

// `-axis` is declared with a value, which a query does not supply; that is why queries are
// recognised from the raw words before this syntax is applied.
MSyntax upAxisSyntax()
{
    MSyntax s;
    s.addFlag("-ax", "-axis", MSyntax::kString);
    s.enableQuery(true);
    return s;
}

// A query names the flag to read without its value: "-q -axis".
MStatus checkQuery(const char* command, const Args& args, const char* shortFlag, const char* longFlag)
{
    bool flag = false;
    for (const ScriptWord& w : args) {
        // A quoted "-q" is treated as data, so it does not pass here and ends in the error below.
        if (!w.quoted && (w.text == "-q" || w.text == "-query"))
            continue;
        if (!w.quoted && (w.text == shortFlag || w.text == longFlag)) {
            flag = true;
            continue;
        }
        // Also refuses a value after the flag: `upAxis -q -axis y` fails and names 'y'.
        return MStatus(MS::kInvalidParameter, MString(command) + ": Invalid query argument '" + MString(w.text) + "'");
    }
    // `upAxis -q` alone is refused, since it does not say what to read.
    if (!flag)
        return MStatus(MS::kInvalidParameter, MString(command) + ": name the value to query");
    return MS::kSuccess;
}

// Looks at the unparsed words so that a handler can choose its query path before calling `parse`.
// Quoted words do not count, in agreement with `checkQuery`.
bool isQuery(const Args& args)
{
    for (const ScriptWord& w : args)
        if (!w.quoted && (w.text == "-q" || w.text == "-query"))
            return true;
    return false;
}

// The query path must come first, because `parse` would expect a value after `-axis`. When
// setting, the stored axis changes only after the value has passed the check.
MStatus cmdUpAxis(Interpreter& in, const Args& args, CommandResult& result)
{
    HostScene& scene = HostScene::instance();
    if (isQuery(args)) {
        const MStatus st = checkQuery("upAxis", args, "-ax", "-axis");
        if (!st)
            return st;
        result.kind = CommandResult::Kind::String;
        result.strings = {scene.settings().upAxis};
        return MS::kSuccess;
    }
    MArgDatabase db;
    MStatus st = in.parse("upAxis", args, db);
    if (!st)
        return st;
    MString axis;
    if (db.getFlagArgument("-ax", 0, axis)) {
        // Lower-cased before the comparison, so "Z" is accepted and stored as "z", and queries
        // give back the lower-case form.
        axis = axis.toLowerCase();
        if (axis != "y" && axis != "z")
            return MStatus(MS::kInvalidParameter, "upAxis: the axis is y or z");
        scene.settings().upAxis = axis;
    }
    return MS::kSuccess;
}

MSyntax gridSyntax()
{
    MSyntax s;
    s.addFlag("-tgl", "-toggle", MSyntax::kBoolean);
    s.enableQuery(true);
    return s;
}

// Same two paths as `upAxis`: a query is checked on the raw words and answers 1 or 0, while
// anything else is parsed and sets the grid.
MStatus cmdGrid(Interpreter& in, const Args& args, CommandResult& result)
{
    HostScene& scene = HostScene::instance();
    if (isQuery(args)) {
        const MStatus st = checkQuery("grid", args, "-tgl", "-toggle");
        if (!st)
            return st;
        result.kind = CommandResult::Kind::Int;
        result.ints = {scene.settings().gridShown ? 1 : 0};
        return MS::kSuccess;
    }
    MArgDatabase db;
    const MStatus st = in.parse("grid", args, db);
    if (!st)
        return st;
    bool on = true;
    // The setting is written only when the flag is there; a bare `grid` succeeds and leaves it
    // alone, so the initial `true` never reaches the scene by itself.
    if (db.getFlagArgument("-tgl", 0, on))
        scene.settings().gridShown = on;
    return MS::kSuccess;
}

MSyntax windowSyntax()
{
    MSyntax s;
    s.addFlag("-ex", "-exists");
    // Exactly one window name is required, which is what lets the handler read `names[0]` without
    // checking the length.
    s.setObjectType(MSyntax::kStringObjects, 1, 1);
    return s;
}

MStatus cmdWindow(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("window", args, db);
    if (!st)
        return st;
    MStringArray names;
    db.getObjects(names);
    // Asking whether a window exists is the one supported use; creating one fails instead of being
    // quietly ignored.
    if (!db.isFlagSet("-ex"))
        return MStatus(MS::kNotImplemented, "window: only -exists is supported by this host");
    result.kind = CommandResult::Kind::Int;
    // A window that is not open gives 0 with a success status, so a script can test for it without
    // being stopped.
    result.ints = {HostScene::instance().settings().openWindows.count(names[0]) ? 1 : 0};
    return MS::kSuccess;
}

MSyntax displayColorSyntax()
{
    MSyntax s;
    s.addFlag("-d", "-dormant");
    s.addFlag("-a", "-active");
    // Exactly two words, a name and a colour index, so the handler can use both without a length
    // check.
    s.setObjectType(MSyntax::kStringObjects, 2, 2);
    return s;
}

MStatus cmdDisplayColor(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("displayColor", args, db);
    if (!st)
        return st;
    MStringArray words;
    db.getObjects(words);
    // Checked before the conversion, so that text which is not an integer is reported and not
    // turned into some index.
    if (!words[1].isInt())
        return MStatus(MS::kInvalidParameter, "displayColor: the colour index is an integer");
    const int index = words[1].asInt();
    // Both ends are allowed: 0 and 31 pass, -1 and 32 are refused before anything is stored.
    if (index < 0 || index > 31)
        return MStatus(MS::kInvalidParameter, "displayColor: the colour index is 0 to 31");
    // Keyed by the name given, so a later call for the same name replaces the index.
    HostScene::instance().settings().dormantColors[words[0]] = index;
    return MS::kSuccess;
}

MSyntax savePrefsSyntax()
{
    MSyntax s;
    s.addFlag("-c", "-colors");
    return s;
}

// Writes no file here: it counts the requests to save colours in the scene's settings. Without
// `-colors` it succeeds and counts nothing.
MStatus cmdSavePrefs(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("savePrefs", args, db);
    if (st && db.isFlagSet("-c"))
        ++HostScene::instance().settings().colorPrefsSaved;
    return st;
}

MSyntax dynPrefSyntax()
{
    MSyntax s;
    s.addFlag("-ac", "-autoCreate", MSyntax::kBoolean);
    return s;
}

// The preference is kept as the text "on" or "off". A parse failure or a missing flag leaves the
// stored value alone.
MStatus cmdDynPref(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("dynPref", args, db);
    bool on = false;
    if (st && db.getFlagArgument("-ac", 0, on))
        HostScene::instance().settings().dynamicsPrefs["autoCreate"] = on ? "on" : "off";
    return st;
}

MSyntax waitCursorSyntax()
{
    MSyntax s;
    s.addFlag("-st", "-state", MSyntax::kBoolean);
    return s;
}

// Records the cursor state in the settings, and only when parsing succeeded and `-state` was
// given.
MStatus cmdWaitCursor(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("waitCursor", args, db);
    bool on = false;
    if (st && db.getFlagArgument("-st", 0, on))
        HostScene::instance().settings().waitCursor = on;
    return st;
}

// Accepts any words without checking them and sets no result, so a script gets no value back from
// it.
MStatus cmdUiControl(Interpreter& in, const Args& args, CommandResult&)
{
    // Controls of the user-interface script's windows: recorded.
    MString text = "textScrollList";
    for (const ScriptWord& w : args)
        text += " " + MString(w.text);
    // The words are kept twice: separately for `uiCalls()`, and joined as "textScrollList arg arg"
    // for the host log.
    in.recordUiCall("textScrollList", wordTexts(args), text);
    return MS::kSuccess;
}

MSyntax confirmDialogSyntax()
{
    MSyntax s;
    s.addFlag("-t", "-title", MSyntax::kString);
    s.addFlag("-m", "-message", MSyntax::kString);
    s.addFlag("-b", "-button", MSyntax::kString);
    s.addFlag("-db", "-defaultButton", MSyntax::kString);
    s.addFlag("-cb", "-cancelButton", MSyntax::kString);
    s.addFlag("-ds", "-dismissString", MSyntax::kString);
    return s;
}

// The answer comes from the answers tests queue, else the default button,
// else the first button, else the dismiss string.
MStatus cmdConfirmDialog(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("confirmDialog", args, db);
    if (!st)
        return st;
    MString message, fallback;
    db.getFlagArgument("-m", 0, message);
    // The short-circuit gives the order: `-b` is read only when `-db` is missing, and `-ds` only
    // when both are. With buttons "Yes" and "No", a default of "No" and no queued answer, the
    // result is "No"; without the default it is "Yes".
    if (!db.getFlagArgument("-db", 0, fallback) && !db.getFlagArgument("-b", 0, fallback))
        db.getFlagArgument("-ds", 0, fallback);
    // Recorded before the answer is taken, and even when `-message` is missing, so each dialog
    // that parses adds one entry, possibly empty.
    in.recordConfirm(message);
    result.kind = CommandResult::Kind::String;
    result.strings = {in.nextConfirmAnswer(fallback)};
    return MS::kSuccess;
}

// Loads the library at the given path and gives back its short name: the file name without
// directory or extension.
MStatus cmdLoadPlugin(Interpreter&, const Args& args, CommandResult& result)
{
    if (args.size() != 1)
        return MStatus(MS::kInvalidParameter, "loadPlugin: one plug-in path expected");
    MStatus st;
    MObject plugin = HostScene::instance().plugins().load(MString(args[0].text), &st);
    if (!st)
        return MStatus(st.statusCode(), "loadPlugin: " + MString(args[0].text) + ": " + st.description());
    const MString path(args[0].text);
    MString name = path;
    // For "/plugins/shard.so" the last slash is at 8 and the length is 17, so characters 9 to 16
    // remain: "shard.so". `substring` takes the index of the last character, hence the -1.
    const int slash = name.rindex('/');
    if (slash >= 0)
        name = name.substring(slash + 1, static_cast<int>(name.length()) - 1);
    // Searched after the directory is removed, so a dot in a directory name cannot cut the result.
    // In "shard.so" it is at 5, leaving characters 0 to 4, "shard". A name whose only dot comes
    // first is kept whole.
    const int dot = name.rindex('.');
    if (dot > 0)
        name = name.substring(0, dot - 1);
    // An array kind although there is one name, so callers must read it as a list.
    result.kind = CommandResult::Kind::StringArray;
    result.strings = {name};
    return MS::kSuccess;
}

// Expects the plug-in's name where `loadPlugin` expects a path. A refusal by the plug-in manager
// keeps its status code and gains the command's name.
MStatus cmdUnloadPlugin(Interpreter&, const Args& args, CommandResult&)
{
    if (args.size() != 1)
        return MStatus(MS::kInvalidParameter, "unloadPlugin: one plug-in name expected");
    const MStatus st = HostScene::instance().plugins().unload(MString(args[0].text));
    if (!st)
        return MStatus(st.statusCode(), "unloadPlugin: " + st.description());
    return st;
}

// Uses the same `ToolContexts` in which `dispatch` makes tools, so the name a context command
// returned can be passed here.
MStatus cmdSetToolTo(Interpreter&, const Args& args, CommandResult&)
{
    if (args.size() != 1)
        return MStatus(MS::kInvalidParameter, "setToolTo: one tool name expected");
    return ToolContexts::instance().setToolTo(MString(args[0].text));
}

}  // namespace

// Commands with a null syntax read their words directly; the others call `parse`, which finds the
// syntax by name, so the name here and the one in the handler must agree. None is marked undoable,
// so a new command here that edits the scene has to pass `true` as the last argument to put its
// edits on the undo queue.
void addGeneralCommands(Interpreter& in)
{
    in.addBuiltin("print", cmdPrint, nullptr);
    in.addBuiltin("error", cmdError, nullptr);
    in.addBuiltin("warning", cmdWarning, nullptr);
    in.addBuiltin("source", cmdSource, nullptr);
    in.addBuiltin("size", cmdSize, nullptr);
    in.addBuiltin("undoInfo", cmdUndoInfo, undoInfoSyntax);
    in.addBuiltin("flushUndo", cmdFlushUndo, nullptr);
    in.addBuiltin("undo", cmdUndo, nullptr);
    in.addBuiltin("redo", cmdRedo, nullptr);
    in.addBuiltin("upAxis", cmdUpAxis, upAxisSyntax);
    in.addBuiltin("grid", cmdGrid, gridSyntax);
    in.addBuiltin("window", cmdWindow, windowSyntax);
    in.addBuiltin("displayColor", cmdDisplayColor, displayColorSyntax);
    in.addBuiltin("savePrefs", cmdSavePrefs, savePrefsSyntax);
    in.addBuiltin("dynPref", cmdDynPref, dynPrefSyntax);
    in.addBuiltin("waitCursor", cmdWaitCursor, waitCursorSyntax);
    in.addBuiltin("textScrollList", cmdUiControl, nullptr);
    in.addBuiltin("confirmDialog", cmdConfirmDialog, confirmDialogSyntax);
    in.addBuiltin("loadPlugin", cmdLoadPlugin, nullptr);
    in.addBuiltin("unloadPlugin", cmdUnloadPlugin, nullptr);
    in.addBuiltin("setToolTo", cmdSetToolTo, nullptr);
}

}  // namespace zykhost
