// The interpreter's time and scene-file commands: current time, playback
// range, playing frames, and file new/save/open/import/export.
#include "host/core/Interpreter.h"

#include "host/core/PlaybackOutputs.h"
#include "host/core/SceneFile.h"

#include <cmath>
#include <cstdio>

namespace zykhost {

namespace {

using Args = Interpreter::Args;

// Wavefront OBJ import and export are supplied by the mesh part of the host.
ObjFileHandler g_objImport = nullptr;
// Both handlers stay null until setObjFileHandlers is called, and cmdFile checks for that before
// it uses either one.
ObjFileHandler g_objExport = nullptr;
// The file name given by `file -rename` or the last save/open.
MString g_sceneName;

// Reads its words itself, without a syntax: one unquoted -q or -query asks for the time, and one
// number sets it. Both directions use the current UI time unit, so the number a query returns can
// be passed back as it is. A quoted "-q" fails the query test and is then rejected as not being a
// number.
MStatus cmdCurrentTime(Interpreter&, const Args& args, CommandResult& result)
{
    HostScene& scene = HostScene::instance();
    if (args.size() == 1 && !args[0].quoted && (args[0].text == "-q" || args[0].text == "-query")) {
        result.kind = CommandResult::Kind::Double;
        result.doubles = {scene.currentTime().as(MTime::uiUnit())};
        return MS::kSuccess;
    }
    if (args.size() != 1 || !MString(args[0].text).isDouble())
        return MStatus(MS::kInvalidParameter, "currentTime: one time value (or -q) expected");
    scene.setCurrentTime(MTime(MString(args[0].text).asDouble(), MTime::uiUnit()));
    return MS::kSuccess;
}

MSyntax playbackOptionsSyntax()
{
    MSyntax s;
    s.addFlag("-min", "-minTime", MSyntax::kDouble);
    s.addFlag("-max", "-maxTime", MSyntax::kDouble);
    return s;
}

// Query mode is picked out by hand because the syntax gives -min and -max a double each, while a
// query such as `-q -max` names the flag without a value. The query word may stand before or after
// the flag.
MStatus cmdPlaybackOptions(Interpreter& in, const Args& args, CommandResult& result)
{
    HostScene& scene = HostScene::instance();
    bool query = false;
    Args rest;
    for (const ScriptWord& w : args) {
        if (!w.quoted && (w.text == "-q" || w.text == "-query"))
            query = true;
        else
            rest.push_back(w);
    }
    if (query) {
        if (rest.size() != 1)
            return MStatus(MS::kInvalidParameter, "playbackOptions: query one of -min, -max");
        const std::string& f = rest[0].text;
        result.kind = CommandResult::Kind::Double;
        if (f == "-min" || f == "-minTime")
            result.doubles = {scene.minTime().as(MTime::uiUnit())};
        else if (f == "-max" || f == "-maxTime")
            result.doubles = {scene.maxTime().as(MTime::uiUnit())};
        else
            return MStatus(MS::kInvalidParameter, "playbackOptions: Invalid flag '" + MString(f) + "'");
        return MS::kSuccess;
    }
    MArgDatabase db;
    MStatus st = in.parse("playbackOptions", rest, db);
    if (!st)
        return st;
    // The present range is the default for a flag that is not given. With a range of 1 to 24,
    // `-max 48` sets 1 to 48, while `-min 30` alone gives 30 to 24 and is refused before the scene
    // is touched.
    double lo = scene.minTime().as(MTime::uiUnit());
    double hi = scene.maxTime().as(MTime::uiUnit());
    db.getFlagArgument("-min", 0, lo);
    db.getFlagArgument("-max", 0, hi);
    if (hi < lo)
        return MStatus(MS::kInvalidParameter, "playbackOptions: the end lies before the start");
    scene.setPlaybackRange(MTime(lo, MTime::uiUnit()), MTime(hi, MTime::uiUnit()));
    return MS::kSuccess;
}

MSyntax playSyntax()
{
    MSyntax s;
    s.addFlag("-min", "-minTime", MSyntax::kDouble);
    s.addFlag("-max", "-maxTime", MSyntax::kDouble);
    return s;
}

// Plays the scene's playback range, with -min and -max overriding its ends for this run; the
// stored range is not changed. The order and size of the range are checked in playFrames.
MStatus cmdPlay(Interpreter& in, const Args& args, CommandResult&)
{
    MArgDatabase db;
    MStatus st = in.parse("play", args, db);
    if (!st)
        return st;
    HostScene& scene = HostScene::instance();
    double lo = scene.minTime().as(MTime::uiUnit());
    double hi = scene.maxTime().as(MTime::uiUnit());
    db.getFlagArgument("-min", 0, lo);
    db.getFlagArgument("-max", 0, hi);
    return playFrames(lo, hi);
}

MSyntax fileSyntax()
{
    MSyntax s;
    s.addFlag("-new", "-newFile");
    s.addFlag("-f", "-force");
    s.addFlag("-s", "-save");
    s.addFlag("-o", "-open");
    s.addFlag("-rn", "-rename", MSyntax::kString);
    s.addFlag("-i", "-import");
    s.addFlag("-ex", "-export");
    s.setObjectType(MSyntax::kStringObjects, 0, 1);
    return s;
}

// Handles at most one action per call, plus an optional -rename that can stand alone or go with an
// action. g_sceneName follows the last rename, save or open that succeeded, and -new clears it;
// import and export leave it alone.
MStatus cmdFile(Interpreter& in, const Args& args, CommandResult& result)
{
    MArgDatabase db;
    MStatus st = in.parse("file", args, db);
    if (!st)
        return st;
    MStringArray objects;
    db.getObjects(objects);
    const MString path = objects.length() ? objects[0] : MString();
    MString renamed;
    // The rename is applied before the actions, so `file -rn a -s` saves under the new name a.
    if (db.getFlagArgument("-rn", 0, renamed))
        g_sceneName = renamed;
    // Each isFlagSet adds 0 or 1, so the sum is the number of actions asked for; 0 is valid and
    // falls through to the success at the end.
    const int actions =
        db.isFlagSet("-new") + db.isFlagSet("-s") + db.isFlagSet("-o") + db.isFlagSet("-i") + db.isFlagSet("-ex");
    if (actions > 1)
        return MStatus(MS::kInvalidParameter, "file: give one of -new, -save, -open, -import, -export");
    if (db.isFlagSet("-new")) {
        g_sceneName = MString();
        return SceneFile::newScene();
    }
    if (db.isFlagSet("-s")) {
        // An explicit file name wins over the remembered one, and becomes the remembered one once
        // the save succeeds.
        const MString target = path.isEmpty() ? g_sceneName : path;
        if (target.isEmpty())
            return MStatus(MS::kInvalidParameter, "file: the scene has no name to save under");
        st = SceneFile::save(target);
        if (st)
            g_sceneName = target;
        // The target is put in the result whether or not the save worked; the returned status
        // tells the two apart.
        result.kind = CommandResult::Kind::String;
        result.strings = {target};
        return st;
    }
    // New and save have returned by now, so this concerns open, import and export, which have no
    // default name.
    if (path.isEmpty() && actions > 0)
        return MStatus(MS::kInvalidParameter, "file: a file name is needed");
    if (db.isFlagSet("-o")) {
        st = SceneFile::open(path);
        if (st)
            g_sceneName = path;
        return st;
    }
    if (db.isFlagSet("-i") || db.isFlagSet("-ex")) {
        const bool import = db.isFlagSet("-i");
        ObjFileHandler handler = import ? g_objImport : g_objExport;
        // Checked ahead of the messages, so listeners get no "before" message when there is no
        // handler to run.
        if (!handler)
            return MStatus(MS::kNotImplemented, "file: OBJ files need the mesh part of the host");
        auto& messages = HostScene::instance().messages();
        messages.fireSceneMessage(import ? SceneFileMessages::kBeforeImport : SceneFileMessages::kBeforeExport);
        st = handler(path, result);
        // The "after" message is sent on success alone; a listener that pairs the two must allow
        // for a "before" with nothing following it.
        if (st)
            messages.fireSceneMessage(import ? SceneFileMessages::kAfterImport : SceneFileMessages::kAfterExport);
        return st;
    }
    return MS::kSuccess;
}

// render: a software render of the current frame. This host draws no
// image; it sends the before and after software-render messages.
MStatus cmdRender(Interpreter&, const Args& args, CommandResult&)
{
    if (!args.empty())
        return MStatus(MS::kInvalidParameter, "render: no arguments expected");
    auto& messages = HostScene::instance().messages();
    messages.fireSceneMessage(SceneFileMessages::kBeforeSoftwareRender);
    messages.fireSceneMessage(SceneFileMessages::kAfterSoftwareRender);
    return MS::kSuccess;
}

}  // namespace

// Replaces both handlers together. Passing null for one makes that direction answer
// kNotImplemented.
void setObjFileHandlers(ObjFileHandler importer, ObjFileHandler exporter)
{
    g_objImport = importer;
    g_objExport = exporter;
}

// Steps the scene through the range, one UI time unit at a time, and lets idle work and the
// playback outputs run after each time change. The first failing output ends the run and its
// status is returned; an exit request ends it without an error.
MStatus playFrames(double first, double last, long* played)
{
    if (played)
        *played = 0;
    // The finite test is needed because comparisons with NaN are false, so `last < first` would
    // let NaN through to the frame count. Equal ends are valid and play one frame.
    if (!std::isfinite(first) || !std::isfinite(last) || last < first)
        return MStatus(MS::kInvalidParameter, "play: the frame range is empty or not a number");
    // Bounds the run and keeps the conversion to long below in range. The ends are inclusive, so a
    // span of exactly 1000000 still passes and plays 1000001 frames.
    if (last - first > 1.0e6)
        return MStatus(MS::kInvalidParameter, "play: too many frames");
    HostScene& scene = HostScene::instance();
    // Raised after the range checks, so a refused range never signals playback. The loop is left
    // by break rather than return so that the condition is lowered again below.
    scene.messages().setConditionState("playingBack", true);
    // Frames are whole steps from the first; idle work runs between frames.
    const long count = static_cast<long>(std::floor(last - first)) + 1;
    MStatus st;
    for (long k = 0; k < count; ++k) {
        // Computed from the first frame each time rather than summed up, so rounding does not
        // build up. A range of 1.5 to 4 has floor(2.5) + 1 = 3 frames: 1.5, 2.5 and 3.5.
        const double frame = first + static_cast<double>(k);
        scene.setCurrentTime(MTime(frame, MTime::uiUnit()));
        // Counted as soon as the time is set, so the total includes a frame on which playback then
        // exits or fails.
        if (played)
            ++*played;
        scene.flushIdle();
        // Idle work may have asked the host to exit, so this is tested before any output is made
        // for the frame.
        if (scene.exited())
            break;
        // Pictures and poses asked for while playing; a failure stops playback.
        st = PlaybackOutputs::instance().afterFrame(frame);
        if (!st) {
            char at[64];
            std::snprintf(at, sizeof at, "play: frame %g: ", frame);
            // The status code is kept and the frame number is put in front of the description, as
            // in "play: frame 12: ...".
            st = MStatus(st.statusCode(), MString(at) + st.description());
            break;
        }
    }
    scene.messages().setConditionState("playingBack", false);
    // Runs idle work still waiting once playback is marked as over, including after an early stop.
    scene.flushIdle();
    return st;
}

// Commands registered with a null syntax read their words directly; the others pass their own name
// to Interpreter::parse, so the name here and the one in the handler must match.
void addTimeAndFileCommands(Interpreter& in)
{
    in.addBuiltin("currentTime", cmdCurrentTime, nullptr);
    in.addBuiltin("playbackOptions", cmdPlaybackOptions, playbackOptionsSyntax);
    in.addBuiltin("play", cmdPlay, playSyntax);
    in.addBuiltin("file", cmdFile, fileSyntax);
    in.addBuiltin("render", cmdRender, nullptr);
}

}  // namespace zykhost
