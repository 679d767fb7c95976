// zyksim: builds one of the demo scenes through the engine facade, runs it
// as the host's frame driver would and reports what happened.
//
// Exit status: 0 on success, 1 when the scene cannot be built or an output
// file cannot be written, 2 for a usage error.
#include "examples/zyksim/ObjWriter.h"
#include "examples/zyksim/PoseWriter.h"
#include "examples/zyksim/SimOptions.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Returns the exit status so that main can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "zyksim: %s\n", message.c_str());
    return 1;
}

void printSummary(const SimOptions& options, const RunSummary& s)
{
    // The ratios fall back to 0 when no substep ran, and the cast to double keeps the fraction:
    // 250 contacts in 100 substeps give 2.5, not 2.
    const double perSubstep = s.substeps > 0 ? double(s.contacts) / s.substeps : 0.0;
    const double pairsPerSubstep = s.substeps > 0 ? double(s.pairs) / s.substeps : 0.0;
    const double testedPerSubstep = s.substeps > 0 ? double(s.pairsTested) / s.substeps : 0.0;
    std::printf("scene            %s\n", sceneKindName(options.scene));
    std::printf("frames           %d at %g fps, %d substeps per frame\n", s.frames, options.fps, options.substeps);
    std::printf("bodies           %d (world lists %d at the end)\n", s.bodies, s.worldBodies);
    std::printf("contacts         %.1f per substep in %.1f pairs, %d at most, %d in the last substep\n", perSubstep,
                pairsPerSubstep, s.maxContacts, s.lastContacts);
    std::printf("pairs tested     %.1f per substep\n", testedPerSubstep);
    std::printf("broken joints    %d of %d\n", s.brokenJoints, s.joints);
    std::printf("sleeping bodies  %d\n", s.sleepingBodies);
    // Overlaps are held in metres and shown in millimetres, so 0.0012 prints as 1.20.
    std::printf("overlap          %.2f mm between bodies, %.2f mm into the ground\n", 1000.0 * s.largestOverlap,
                1000.0 * s.groundOverlap);
    std::printf("simulated time   %.3f s\n", s.simulatedSeconds);
    std::printf("wall time        %.3f s\n", s.wallSeconds);
    if (s.wallSeconds > 0.0)
        std::printf("speed            %.2f simulated s per wall s\n", s.speed());
    else
        std::printf("speed            not measured (no time elapsed)\n");
}

}  // namespace

int main(int argc, char** argv)
{
    SimOptions options;
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help is a requested result and goes to stdout, while a usage error goes to stderr and leaves
    // stdout empty for scripts.
    switch (parseSimOptions(args, options, error)) {
    case ParseStatus::Help: std::fputs(simUsage(), stdout); return 0;
    case ParseStatus::Error: std::fprintf(stderr, "zyksim: %s\n%s", error.c_str(), simUsage()); return 2;
    case ParseStatus::Run: break;
    }

    // Output paths are checked before the run, so a long run never ends in a
    // write error.
    if (!options.objPath.empty()) {
        // Opening the stream creates the file or empties an existing one, so a run that fails
        // later leaves an empty file at this path.
        std::ofstream probe(options.objPath);
        if (!probe)
            return fail("cannot write " + options.objPath + ": " + std::strerror(errno));
    }

    SceneSettings settings;
    settings.kind = options.scene;
    settings.count = options.count;
    settings.seed = options.seed;
    std::unique_ptr<SimScene> scene = buildScene(settings, error);
    if (!scene)
        return fail("cannot build the " + std::string(sceneKindName(options.scene)) + " scene: " + error);

    // Declared after the scene and therefore destroyed before it, while the bodies still exist.
    PoseWriter poses(scene->bodies());
    // The pose file is opened before the run and only when a path was given; the && skips the open
    // otherwise.
    if (!options.csvPath.empty() && !poses.open(options.csvPath, error))
        return fail(error);

    RunSettings run;
    run.frames = options.frames;
    run.fps = options.fps;
    run.substeps = options.substeps;
    // A null writer tells the run that no poses are wanted.
    const RunSummary summary = runScene(*scene, run, options.csvPath.empty() ? nullptr : &poses);

    // Closing can still fail after a complete run, and the exit status is then 1 with no summary
    // printed.
    if (!options.csvPath.empty() && !poses.close(error))
        return fail(error);
    // Written after the run, so the file shows the bodies where the last frame left them.
    if (!options.objPath.empty() && !writeObjFile(options.objPath, scene->bodies(), error))
        return fail(error);
    printSummary(options, summary);
    // Paths are listed last, when both files are known to have been written.
    if (!options.csvPath.empty())
        std::printf("poses            %s\n", options.csvPath.c_str());
    if (!options.objPath.empty())
        std::printf("final frame      %s\n", options.objPath.c_str());
    return 0;
}
