/*
 * Turns the command-line words into a SimOptions, with a message in error when one is refused.
 * parseSimOptions walks option and value in pairs, hands numbers to two strict parsers, and stores
 * each accepted value at once, so a later repeat wins and a failed parse can leave earlier values
 * changed. Rules that join scene and count wait until the whole line is read.
 */
#include "examples/zyksim/SimOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// A whole decimal number in [lo, hi], nothing else on the text.
bool parseInt(const std::string& text, long long lo, long long hi, long long& value)
{
    // strtoll reads empty text as 0 and leaves end on the terminator, so without this test an
    // empty value could pass as 0.
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover error would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Text left after the digits fails the terminator test: "12x" stops at the x.
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool parsePositive(const std::string& text, double hi, double& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // NaN is false in both comparisons, so isfinite is what turns it away.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0.0 || v > hi)
        return false;
    value = v;
    return true;
}

}  // namespace

// The defaults are spelled out in the text, so changing one in SimOptions means changing it here
// too.
const char* simUsage()
{
    return "usage: zyksim [--scene pile|tower|fracture] [--count N] [--frames F] [--fps R]\n"
           "              [--substeps S] [--seed K] [--csv PATH] [--obj PATH]\n"
           "  --scene     pile of N boxes (default), tower of N boxes (10), or a 3x3x3\n"
           "              fracture block struck by a projectile\n"
           "  --count     boxes of the pile (default 20) or of the tower (default 10)\n"
           "  --frames    frames to simulate (default 120)\n"
           "  --fps       frames per second (default 24)\n"
           "  --substeps  host substeps per frame (default 5)\n"
           "  --seed      seed of the pile's random placement (default 1)\n"
           "  --csv       write every body's pose at every frame to PATH\n"
           "  --obj       write the bodies of the final frame to PATH (Wavefront OBJ)\n";
}

ParseStatus parseSimOptions(const std::vector<std::string>& args, SimOptions& options, std::string& error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h")
            return ParseStatus::Help;
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument '" + arg + "'";
            return ParseStatus::Error;
        }
        // An option added here needs its own branch below; without one its value would be
        // swallowed silently.
        static const char* const known[] = {"--scene",    "--count", "--frames", "--fps",
                                            "--substeps", "--seed",  "--csv",    "--obj"};
        bool isKnown = false;
        for (const char* k : known)
            isKnown = isKnown || arg == k;
        if (!isKnown) {
            error = "unknown option '" + arg + "'";
            return ParseStatus::Error;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return ParseStatus::Error;
        }
        // The value is taken whatever it looks like: "--csv --help" names a file called --help.
        const std::string& value = args[++i];
        long long n = 0;
        if (arg == "--scene") {
            if (!parseSceneKind(value, options.scene)) {
                error = "unknown scene '" + value + "' (pile, tower or fracture)";
                return ParseStatus::Error;
            }
        } else if (arg == "--count") {
            if (!parseInt(value, 1, kMaxSceneBodies, n)) {
                error = "--count needs a whole number from 1 to " + std::to_string(kMaxSceneBodies) + ", not '" +
                        value + "'";
                return ParseStatus::Error;
            }
            options.count = static_cast<int>(n);
            options.countGiven = true;
        } else if (arg == "--frames") {
            if (!parseInt(value, 0, kMaxFrames, n)) {
                error =
                    "--frames needs a whole number from 0 to " + std::to_string(kMaxFrames) + ", not '" + value + "'";
                return ParseStatus::Error;
            }
            options.frames = static_cast<int>(n);
        } else if (arg == "--fps") {
            if (!parsePositive(value, kMaxFps, options.fps)) {
                error = "--fps needs a number above 0 and at most 10000, not '" + value + "'";
                return ParseStatus::Error;
            }
        } else if (arg == "--substeps") {
            if (!parseInt(value, 1, kMaxSubsteps, n)) {
                error = "--substeps needs a whole number from 1 to " + std::to_string(kMaxSubsteps) + ", not '" +
                        value + "'";
                return ParseStatus::Error;
            }
            options.substeps = static_cast<int>(n);
        } else if (arg == "--seed") {
            // The upper limit is the largest uint32_t, so the cast below loses nothing.
            if (!parseInt(value, 0, 0xFFFFFFFFll, n)) {
                error = "--seed needs a whole number from 0 to 4294967295, not '" + value + "'";
                return ParseStatus::Error;
            }
            options.seed = static_cast<uint32_t>(n);
        } else if (arg == "--csv" || arg == "--obj") {
            // An empty path in the options means no file, so accepting one would drop the output
            // without a word.
            if (value.empty()) {
                error = arg + " needs a path";
                return ParseStatus::Error;
            }
            (arg == "--csv" ? options.csvPath : options.objPath) = value;
        }
    }
    // Checked after the loop so that --count may stand before or after --scene.
    if (options.countGiven && options.scene == SceneKind::Fracture) {
        error = "--count applies to the pile and the tower only";
        return ParseStatus::Error;
    }
    // countGiven tells a typed 20 from the default 20: a tower asked for with --count 20 keeps it,
    // a tower without --count gets kDefaultTowerStoreys.
    if (!options.countGiven && options.scene == SceneKind::Tower)
        options.count = kDefaultTowerStoreys;
    return ParseStatus::Run;
}
