// zykhost [--plugin PATH] SCRIPT [--frames A:B]
//
// Loads the plug-in, runs the script, optionally plays frames A to B, then
// exits the host the way the application does (exit message, no node
// destructors). The script's prints go to standard output, displayed
// errors and warnings to standard error, and a one-line summary closes the
// run. Exit status: 0 on success, 1 when the script or playback failed,
// 2 for a usage error or a plug-in that does not load.
#include "host/core/HostScene.h"
#include "host/core/Interpreter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage(const char* message)
{
    std::fprintf(stderr, "zykhost: %s\nusage: zykhost [--plugin PATH] SCRIPT [--frames A:B]\n", message);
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
    std::string plugin, script;
    bool framesGiven = false;
    double first = 0.0, last = 0.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plugin") {
            if (++i >= argc)
                return usage("--plugin needs a path");
            plugin = argv[i];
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
    HostScene& host = HostScene::instance();
    host.setEcho(true);
    if (!plugin.empty()) {
        MStatus st;
        host.plugins().load(MString(plugin), &st);
        if (!st) {
            std::fprintf(stderr, "zykhost: cannot load plug-in %s: %s\n", plugin.c_str(), st.description().asChar());
            return 2;
        }
    }
    zykhost::CommandResult result;
    MStatus st = zykhost::Interpreter::instance().runFile(MString(script), result);
    int frames = 0;
    if (st) {
        host.flushIdle();
        if (framesGiven) {
            st = zykhost::playFrames(first, last);
            if (st)
                frames = static_cast<int>(std::floor(last - first)) + 1;
        }
    }
    if (!st)
        std::fprintf(stderr, "zykhost: error: %s\n", st.description().asChar());
    std::fflush(stdout);
    const size_t errors = host.logTexts(zykhost::LogEntry::Kind::Error).size();
    const size_t warnings = host.logTexts(zykhost::LogEntry::Kind::Warning).size();
    const size_t commands = host.logTexts(zykhost::LogEntry::Kind::Command).size();
    std::printf("zykhost: %s: %s, %zu commands, %d frames played, %zu errors, %zu warnings, %zu nodes\n",
                script.c_str(), st ? "ok" : "failed", commands, frames, errors, warnings, host.graph().nodeCount());
    std::fflush(stdout);
    host.exitHost();
    return st ? 0 : 1;
}
