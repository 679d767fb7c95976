#pragma once
// Runs a scene frame by frame the way the host's frame driver does: each
// frame is cut into host substeps of equal length, and every substep calls
// the world's collision management, then its step.

#include <cstdint>

class PublicWorld;
class SimScene;

struct RunSettings {
    int frames = 120;
    double fps = 24.0;
    int substeps = 5;
};

// What one host substep left in the collision manager: the candidate pairs
// its narrow phase tested, the pairs in contact after collision management
// and their contact points.
struct SubstepContacts {
    int64_t tested = 0;
    int pairs = 0;
    int contacts = 0;
};

struct RunSummary {
    int frames = 0;
    int substeps = 0;         // host substeps run in all
    int bodies = 0;           // bodies of the scene (fragments counted one by one)
    int worldBodies = 0;      // bodies the world lists at the end (split parts included)
    int64_t pairsTested = 0;  // candidate pairs tested, summed over the substeps
    int64_t pairs = 0;        // pairs in contact, summed over the substeps
    int64_t contacts = 0;     // contact points, summed over the substeps
    int maxContacts = 0;      // most contact points of one substep
    int lastContacts = 0;     // contact points of the last substep
    int brokenJoints = 0;
    int sleepingBodies = 0;       // bodies asleep at the end
    double largestOverlap = 0.0;  // deepest overlap of two bodies at the end, m
    double groundOverlap = 0.0;   // deepest vertex below the ground at the end, m
    int joints = 0;
    double simulatedSeconds = 0.0;
    double wallSeconds = 0.0;
    // Simulated seconds per wall-clock second (0 when no time was measured).
    double speed() const { return wallSeconds > 0.0 ? simulatedSeconds / wallSeconds : 0.0; }
};

// Length of one host substep in seconds: 1 / (fps * substeps).
double substepLength(const RunSettings& settings);

// One host substep: manageCollisions, then step, both with dt. Returns the
// contacts that collision management found.
SubstepContacts runSubstep(PublicWorld& world, double dt);

// Called after every frame with the frame number (1 for the first).
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void frameDone(int frame, double time) = 0;
};

// Rewinds the scene to its start state, then runs it for settings.frames
// frames; the observer (may be null) sees every frame. The scene's world
// must be the active world.
RunSummary runScene(SimScene& scene, const RunSettings& settings, FrameObserver* observer);
