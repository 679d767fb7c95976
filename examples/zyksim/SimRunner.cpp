/*
 * Drives a scene through fixed-length substeps and gathers the figures of the run. runScene
 * rewinds the scene, calls runSubstep for each slice of a frame, adds up the contacts it returns
 * and tells the observer after the frame. Sleeping bodies, broken joints and overlaps are read
 * once, from the final state.
 */
#include "examples/zyksim/SimRunner.h"

#include "engine/world/PublicWorld.h"
#include "examples/zyksim/SceneMeasures.h"
#include "examples/zyksim/SimScenes.h"

#include <chrono>

double substepLength(const RunSettings& settings)
{
    // 24 frames per second with 5 substeps give 1/120 s; both settings must be above zero.
    return 1.0 / (settings.fps * settings.substeps);
}

SubstepContacts runSubstep(PublicWorld& world, double dt)
{
    world.manageCollisions(dt);
    const WorldCounters& counters = world.getCounters();
    SubstepContacts found;
    // Copied before step runs, so the figures describe what collision management found, whatever
    // step does to the counters.
    found.tested = counters.pairsTested;
    found.pairs = counters.contactPairs;
    found.contacts = counters.contacts;
    int result = 0;
    world.step(dt, &result);
    return found;
}

RunSummary runScene(SimScene& scene, const RunSettings& settings, FrameObserver* observer)
{
    RunSummary summary;
    summary.bodies = static_cast<int>(scene.bodies().size());
    summary.joints = static_cast<int>(scene.joints().size());
    PublicWorld* world = scene.world();
    // Without a world the summary holds just the body and joint counts.
    if (!world)
        return summary;
    scene.rewind();
    const double dt = substepLength(settings);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 1; frame <= settings.frames; ++frame) {
        for (int i = 0; i < settings.substeps; ++i) {
            const SubstepContacts found = runSubstep(*world, dt);
            summary.pairsTested += found.tested;
            summary.pairs += found.pairs;
            summary.contacts += found.contacts;
            if (found.contacts > summary.maxContacts)
                summary.maxContacts = found.contacts;
            summary.lastContacts = found.contacts;
            ++summary.substeps;
        }
        summary.frames = frame;
        // Writing poses is the host's business, not the simulation's: the
        // clock stops while the observer runs.
        if (observer) {
            const auto pause = std::chrono::steady_clock::now();
            observer->frameDone(frame, frame / settings.fps);
            // wallSeconds goes below zero during the loop until the total is added: 3 s of
            // observer time in a 10 s run give -3 + 10 = 7.
            summary.wallSeconds -= std::chrono::duration<double>(std::chrono::steady_clock::now() - pause).count();
        }
    }
    summary.wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (summary.wallSeconds < 0.0)
        summary.wallSeconds = 0.0;
    summary.simulatedSeconds = settings.frames / settings.fps;
    // The end figures are taken after the clock is read, so their cost does not lower the reported
    // speed.
    summary.brokenJoints = scene.brokenJointCount();
    summary.worldBodies = world->getNumberOfBodies();
    summary.sleepingBodies = sleepingBodyCount(*world);
    const OverlapFigures overlaps = measureOverlaps(scene.bodies());
    summary.largestOverlap = overlaps.largestOverlap;
    summary.groundOverlap = overlaps.deepestGround;
    return summary;
}
