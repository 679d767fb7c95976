// zykhost [options] SCRIPT: runs a script of the host's command language
// against the host stand-in. See usage() or `zykhost --help`.
//
// Loads the plug-ins, runs the script, optionally plays frames A to B, then
// exits the host the way the application does (exit message, no node
// destructors). The script's prints and command results go to standard
// output, displayed errors and warnings to standard error (each error
// once), and a one-line summary closes the run. Exit status: 0 on success,
// 1 when the script or playback failed, 2 for a usage error or a plug-in
// that does not load.
#include "host/core/HostScene.h"
#include "host/core/Interpreter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "usage: zykhost [--plugin PATH]... [--script-path DIR]... [--frames A:B] SCRIPT\n"
                           "\n"
                           "Runs SCRIPT, a file of the host's command language, against the host\n"
                           "stand-in, with the plug-in libraries loaded first.\n"
                           "\n"
                           "  --plugin PATH       load the plug-in library PATH (may be repeated)\n"
                           "  --script-path DIR   let `source` find scripts in DIR (may be repeated);\n"
                           "                      the directories of the loaded plug-ins and of the\n"
                           "                      script running are searched too\n"
                           "  --frames A:B        after the script, play frames A to B\n"
                           "  -h, --help          print this help and exit\n"
                           "\n"
                           "Prints go to standard output with the result of each top-level command\n"
                           "(\"// Result: ... //\"); errors and warnings go to standard error. A last\n"
                           "line sums up: commands run, frames played, errors, warnings, nodes.\n"
                           "Exit status: 0 success, 1 script or playback failed, 2 bad usage or a\n"
                           "plug-in that does not load.\n";

int usage(const char* message)
{
    std::fprintf(stderr, "zykhost: %s\n%s", message, kUsage);
    return 2;
}

bool parseFrames(const std::string& text, double& first, double& last)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    char* end = nullptr;
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    first = std::strtod(a.c_str(), &end);
    if (a.empty() || *end)
        return false;
    last = std::strtod(b.c_str(), &end);
    if (b.empty() || *end)
        return false;
    return std::isfinite(first) && std::isfinite(last) && first <= last;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> plugins, scriptPaths;
    std::string script;
    bool framesGiven = false;
    double first = 0.0, last = 0.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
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
        } else if (!arg.empty() && arg[0] == '-') {
            return usage(("unknown option " + arg).c_str());
        } else if (script.empty()) {
            script = arg;
        } else {
            return usage("one script only");
        }
    }
    if (script.empty())
        return usage("no script given");

    using zykhost::HostScene;
    using zykhost::Interpreter;
    HostScene& host = HostScene::instance();
    host.setEcho(true);
    for (const std::string& dir : scriptPaths)
        host.addScriptPath(MString(dir));
    Interpreter& in = Interpreter::instance();
    for (const std::string& plugin : plugins) {
        MStatus st;
        host.plugins().load(MString(plugin), &st);
        if (!st) {
            std::fprintf(stderr, "zykhost: cannot load plug-in %s: %s\n", plugin.c_str(), st.description().asChar());
            return 2;
        }
    }
    // Failures are displayed by the interpreter, once each.
    in.setEchoResults(true);
    zykhost::CommandResult result;
    MStatus st = in.runFile(MString(script), result);
    in.setEchoResults(false);
    long frames = 0;
    if (st) {
        host.flushIdle();
        if (framesGiven) {
            st = zykhost::playFrames(first, last, &frames);
            if (!st)
                host.logError(st.description());
        }
    }
    std::fflush(stdout);
    const size_t warnings = host.logTexts(zykhost::LogEntry::Kind::Warning).size();
    std::printf("zykhost: %s: %s, %zu commands, %ld frames played, %zu errors, %zu warnings, %zu nodes\n",
                script.c_str(), st ? "ok" : "failed", in.commandsRun(), frames, host.errorCount(), warnings,
                host.graph().nodeCount());
    std::fflush(stdout);
    host.exitHost();
    return st ? 0 : 1;
}
