// zykhost [options] SCRIPT: runs a script of the host's command language
// against the host stand-in. See usage() or `zykhost --help`.
//
// Loads the plug-ins, runs the script, optionally plays frames A to B, then
// exits the host the way the application does (exit message, no node
// destructors). Pictures of chosen frames (PNG) and every frame's poses (CSV)
// can be written while frames play, the script's own `play` included. The
// script's prints and command results go to standard output, displayed
// errors and warnings to standard error (each error once), and a one-line
// summary closes the run. Exit status: 0 on success, 1 when the script or
// playback failed, 2 for a usage error, a plug-in that does not load or an
// output that cannot be made.
#include "host/core/HostScene.h"
#include "host/core/Interpreter.h"
#include "host/core/ObjFile.h"
#include "host/core/PlaybackOutputs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Serves both --help, on standard output, and usage(), on standard error. The default picture size
// and the output names are spelled out here by hand, so a change to RenderSettings or to the
// output code needs the same change in this text.
const char* const kUsage = "usage: zykhost [--plugin PATH]... [--script-path DIR]... [--frames A:B]\n"
                           "               [--png FRAMES:DIR [--png-size WxH] [--camera NAME]]\n"
                           "               [--poses FILE [--poses-root NODE]] [--obj FILE] SCRIPT\n"
                           "\n"
                           "Runs SCRIPT, a file of the host's command language, against the host\n"
                           "stand-in, with the plug-in libraries loaded first.\n"
                           "\n"
                           "  --plugin PATH       load the plug-in library PATH (may be repeated)\n"
                           "  --script-path DIR   let `source` find scripts in DIR (may be repeated);\n"
                           "                      the directories of the loaded plug-ins and of the\n"
                           "                      script running are searched too\n"
                           "  --frames A:B        after the script, play frames A to B\n"
                           "  --png FRAMES:DIR    while frames play, write a picture of each chosen\n"
                           "                      frame as DIR/frame_NNNN.png (DIR is made when\n"
                           "                      missing); FRAMES is \"all\" or a list such as\n"
                           "                      1,24,48 or 1-100/10\n"
                           "  --png-size WxH      size of those pictures (default 800x600)\n"
                           "  --camera NAME       camera of those pictures (default: the view's)\n"
                           "  --poses FILE        while frames play, write every transform's world\n"
                           "                      pose at each frame to FILE as CSV rows\n"
                           "                      frame,time,name,x,y,z,qw,qx,qy,qz\n"
                           "  --poses-root NODE   only the transforms below NODE\n"
                           "  --obj FILE          at the end, write the meshes as they stand to FILE\n"
                           "                      (Wavefront OBJ, materials beside it) without the\n"
                           "                      export messages: a plug-in that puts its scene back\n"
                           "                      to the start before an export leaves it as it is\n"
                           "  -h, --help          print this help and exit\n"
                           "\n"
                           "Prints go to standard output with the result of each top-level command\n"
                           "(\"// Result: ... //\"); errors and warnings go to standard error. A last\n"
                           "line sums up: commands run, frames played, errors, warnings, nodes.\n"
                           "Exit status: 0 success, 1 script or playback failed (a picture or pose\n"
                           "file that cannot be written stops playback), 2 bad usage, a plug-in that\n"
                           "does not load or an output that cannot be made.\n";

// Returns 2, the status for bad usage, so that main can print and leave with a single return. The
// message goes in through %s, so a percent sign in a user's argument is printed as it is.
int usage(const char* message)
{
    std::fprintf(stderr, "zykhost: %s\n%s", message, kUsage);
    return 2;
}

// Splits at the first colon and needs each half to be a whole number text: "1:24" gives 1 and 24,
// while "1:2:3" fails because strtod stops at the second colon. first and last may already be
// overwritten when it returns false, so a caller must not use them then.
bool parseFrames(const std::string& text, double& first, double& last)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    char* end = nullptr;
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    first = std::strtod(a.c_str(), &end);
    // On an empty half strtod converts nothing and leaves end on the terminating zero, so *end
    // alone would let ":24" pass as frame 0.
    if (a.empty() || *end)
        return false;
    last = std::strtod(b.c_str(), &end);
    if (b.empty() || *end)
        return false;
    // strtod also accepts "inf" and "nan", which could not bound a playback. Equal ends are
    // allowed: "5:5" is a range of one frame.
    return std::isfinite(first) && std::isfinite(last) && first <= last;
}

// Reads "800x600" as 800 and 600. Unlike parseFrames, it writes the outputs only once both numbers
// have passed, so a failure leaves width and height as they were.
bool parseSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    char* end = nullptr;
    const std::string a = text.substr(0, x), b = text.substr(x + 1);
    const long w = std::strtol(a.c_str(), &end, 10);
    if (a.empty() || *end)
        return false;
    const long h = std::strtol(b.c_str(), &end, 10);
    if (b.empty() || *end)
        return false;
    // Tested while the values are still long, so the casts to int below cannot cut off a huge
    // number and turn it into an acceptable one.
    if (w < 1 || h < 1 || w > zykhost::SceneRenderer::kMaxSize || h > zykhost::SceneRenderer::kMaxSize)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> plugins, scriptPaths;
    std::string script;
    bool framesGiven = false;
    double first = 0.0, last = 0.0;
    std::string pngFrames, pngDir, posesFile, posesRoot, objFile;
    zykhost::RenderSettings picture;
    // An option that takes a value steps i itself, so the loop goes on after that value. The value
    // is taken whatever it looks like: "--poses -x" names a file "-x" and is not reported as an
    // unknown option.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            // Help wins as soon as it is reached: later arguments are not looked at, and the host
            // has not been touched yet.
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--plugin") {
            if (++i >= argc)
                return usage("--plugin needs a path");
            plugins.push_back(argv[i]);
        } else if (arg == "--script-path") {
            if (++i >= argc)
                return usage("--script-path needs a directory");
            scriptPaths.push_back(argv[i]);
        } else if (arg == "--frames") {
            if (++i >= argc || !parseFrames(argv[i], first, last))
                return usage("--frames needs A:B with A <= B");
            framesGiven = true;
        } else if (arg == "--png") {
            // A missing value becomes an empty string, which has no colon and so fails the same
            // test as a malformed one.
            const std::string value = ++i < argc ? argv[i] : "";
            const size_t colon = value.find(':');
            // Both halves must be non-empty. The first colon is the divider, so "1,24:out" gives
            // the frames "1,24" and the directory "out", and a directory name may hold further
            // colons.
            if (colon == std::string::npos || colon == 0 || colon + 1 == value.size())
                return usage("--png needs FRAMES:DIR");
            pngFrames = value.substr(0, colon);
            pngDir = value.substr(colon + 1);
        } else if (arg == "--png-size") {
            // The limit in the message is literal text while parseSize tests kMaxSize, so the two
            // have to be changed together.
            if (++i >= argc || !parseSize(argv[i], picture.width, picture.height))
                return usage("--png-size needs WxH, each from 1 to 8192");
        } else if (arg == "--camera") {
            if (++i >= argc)
                return usage("--camera needs a camera name");
            picture.camera = MString(argv[i]);
        } else if (arg == "--poses") {
            if (++i >= argc)
                return usage("--poses needs a file");
            posesFile = argv[i];
        } else if (arg == "--poses-root") {
            if (++i >= argc)
                return usage("--poses-root needs a node name");
            posesRoot = argv[i];
        } else if (arg == "--obj") {
            if (++i >= argc)
                return usage("--obj needs a file");
            objFile = argv[i];
        } else if (!arg.empty() && arg[0] == '-') {
            // Tested after the known options and before the script name, so a script whose name
            // begins with a dash has to be given with a path, such as ./-name.
            return usage(("unknown option " + arg).c_str());
        } else if (script.empty()) {
            script = arg;
        } else {
            return usage("one script only");
        }
    }
    if (script.empty())
        return usage("no script given");
    // The frame list is parsed before the host is created, so a bad one ends as a usage error with
    // no plug-in loaded. pngFrames and pngDir are set together, so chosen is filled whenever
    // pictures are added below.
    zykhost::FrameSelection chosen;
    if (!pngFrames.empty()) {
        MStatus st = zykhost::FrameSelection::parse(pngFrames, chosen);
        if (!st)
            return usage(("--png: " + st.description().str()).c_str());
    }
    // Checked after the loop because the two options may come in either order.
    if (!posesRoot.empty() && posesFile.empty())
        return usage("--poses-root needs --poses");

    using zykhost::HostScene;
    using zykhost::Interpreter;
    HostScene& host = HostScene::instance();
    host.setEcho(true);
    for (const std::string& dir : scriptPaths)
        host.addScriptPath(MString(dir));
    Interpreter& in = Interpreter::instance();
    // Plug-ins load in command-line order, so one that relies on another must come after it. The
    // first failure ends the run before the script starts.
    for (const std::string& plugin : plugins) {
        MStatus st;
        host.plugins().load(MString(plugin), &st);
        if (!st) {
            std::fprintf(stderr, "zykhost: cannot load plug-in %s: %s\n", plugin.c_str(), st.description().asChar());
            return 2;
        }
    }
    // Outputs while playing, ready before the script runs (its own `play`
    // writes them too). The camera is looked up when a picture is drawn.
    auto& outputs = zykhost::PlaybackOutputs::instance();
    if (!pngDir.empty()) {
        // The error_code form reports failure without throwing. The outcome is judged by the
        // directory test that follows, so a directory that already exists is accepted.
        std::error_code error;
        std::filesystem::create_directories(pngDir, error);
        if (!std::filesystem::is_directory(pngDir)) {
            std::fprintf(stderr, "zykhost: cannot make the picture directory %s: %s\n", pngDir.c_str(),
                         error ? error.message().c_str() : "not a directory");
            return 2;
        }
        outputs.addPictures(chosen, pngDir + "/frame_####.png", picture);
    }
    if (!posesFile.empty()) {
        // open() fills recorder, and its ownership then passes to outputs, which must keep it
        // beyond this block because frames play later.
        std::unique_ptr<zykhost::PoseRecorder> recorder;
        MStatus st = zykhost::PoseRecorder::open(posesFile, MString(posesRoot), false, recorder);
        if (!st) {
            std::fprintf(stderr, "zykhost: %s\n", st.description().asChar());
            return 2;
        }
        outputs.addPoses(std::move(recorder));
    }
    // Failures are displayed by the interpreter, once each.
    in.setEchoResults(true);
    zykhost::CommandResult result;
    MStatus st = in.runFile(MString(script), result);
    // Results are echoed for the script's commands only, not for those run during idle work,
    // playback or export.
    in.setEchoResults(false);
    // Counts the frames of --frames only: it stays 0 when nothing but the script's own `play` ran.
    long frames = 0;
    // From here st carries the outcome from stage to stage: playback needs a script that
    // succeeded, the export needs both, and the final value decides the exit status.
    if (st) {
        // Idle work left by the script runs before the first frame and before the export, even
        // when no --frames was given.
        host.flushIdle();
        if (framesGiven) {
            st = zykhost::playFrames(first, last, &frames);
            if (!st)
                host.logError(st.description());
        }
    }
    // Comes after playback, so the file holds the meshes as they stand at the last frame played.
    if (st && !objFile.empty()) {
        zykhost::CommandResult written;
        st = zykhost::ObjFile::exportFile(MString(objFile), written);
        if (!st)
            host.logError("--obj: " + st.description());
    }
    std::fflush(stdout);
    if (!pngDir.empty())
        std::printf("zykhost: %ld pictures written in %s\n", outputs.picturesWritten(), pngDir.c_str());
    // The figures for the summary are read before exitHost, while the scene and its log are still
    // as the run left them. The summary is printed for a failed run too.
    const size_t warnings = host.logTexts(zykhost::LogEntry::Kind::Warning).size();
    std::printf("zykhost: %s: %s, %zu commands, %ld frames played, %zu errors, %zu warnings, %zu nodes\n",
                script.c_str(), st ? "ok" : "failed", in.commandsRun(), frames, host.errorCount(), warnings,
                host.graph().nodeCount());
    // Pushes the summary out before the exit message reaches the plug-ins, so it is not lost in
    // the buffer should their exit code end the process.
    std::fflush(stdout);
    host.exitHost();
    return st ? 0 : 1;
}
