// The frame driver of the solver node: what one evaluation of `rigidBodies`
// does with the scene time.
//
// Times are host times in the scene's unit; "frames" below are counts of
// that unit, truncated towards zero. Frame-cache entry 0 holds the start pose
// (recorded at the rewind); the frame after the start frame is never stepped
// (a run starts there), so entry k belongs to frame startFrame + 1 + k.

#include "src/solver/zykSolverNode.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "host/MAnimControl.h"
#include "host/MConditionMessage.h"
#include "host/MDataBlock.h"
#include "host/MFnDagNode.h"
#include "host/MGlobal.h"
#include "host/MItDag.h"
#include "host/MPlug.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/FrameBodyTests.h"
#include "src/solver/SceneHelpers.h"
#include "src/solver/TimeCounts.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// The iterator is filtered to fields, so if it is not already done straight after construction,
// the scene holds at least one; no walk over the rest is needed.
bool sceneHasDynamicsField()
{
    MItDag it(MItDag::kDepthFirst, MFn::kField);
    return !it.isDone();
}

}  // namespace

using namespace solverframe;

// The cases are tried in a fixed order: rewind when the time is exactly the range start, replay
// when the cache covers the frame, otherwise a step if the time moved forward by less than two
// frames. A time that fits none of them moves no body and leaves previousTime alone, so after a
// jump ahead the following frames are not simulated either, until the time comes back near
// previousTime, a new run starts or the range start is reached.
void zykSolverNode::evaluateRigidBodies(const MPlug& plug, MDataBlock& block)
{
    // Without a world the plug is still marked clean, so the host does not keep it dirty for a
    // result that cannot be made.
    if (!activeWorld) {
        block.setClean(plug);
        return;
    }
    const MTime t = block.inputValue(inTime).asTime();
    const MTime tmin = MAnimControl::minTime();
    const int n = block.inputValue(substeps).asInt();
    bool cached = block.inputValue(cachedMode).asBool();
    MPlugArray rb, cr, fb;
    gatherConnections(rb, cr, fb);

    if (t == tmin) {
        rewindToStart(block, rb, cr, fb, n);
        return;
    }

    // Frames and offset both count from the range start. With a range starting at 1, startFrame 5
    // and t at 8, frames is 7 and offset is 4, so the replay below reads entry 7 - 4 - 1 = 2,
    // which is frame 5 + 1 + 2.
    const long long frames = wholeUnits(t - tmin);
    const long long offset = block.inputValue(startFrame).asInt() - wholeUnits(tmin.value());
    // Measured from the last time that was accepted, not from the last evaluation: previousTime
    // stays put when a time is ignored or refused.
    const long long delta = wholeUnits(t - previousTime);
    const long long done = wholeUnits(lastSimulatedTime - tmin);
    const bool cacheOn = block.inputValue(cacheActive).asBool();
    const MTime tmax = MAnimControl::maxTime();

    // Outside cached mode only frames up to lastSimulatedTime are replayed, and the next one falls
    // through to be stepped. In cached mode every time other than the range start ends here, so
    // nothing is stepped.
    if (cacheOn && (cached || done >= frames)) {
        // Replay of frames simulated before.
        if (frames > offset) {
            // An entry beyond what a cache can number is not in any cache.
            const long long entry = frames - offset - 1;
            // Narrowing a larger count to int would give an unrelated number that might name a
            // real entry; -1 cannot.
            const int cacheEntry = entry > std::numeric_limits<int>::max() ? -1 : static_cast<int>(entry);
            for (unsigned i = 0; i < rb.length(); ++i) {
                rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i], true);
                if (!body || !body->isActive())
                    continue;
                // Static bodies keep their pose during replay, with two exceptions: fragments of
                // an animated group and bodies whose first-hit state is active.
                const bool animatedFragment = body->fractureNode && body->fractureNode->animatedGroup;
                if (!hasStaticBody(*body) || animatedFragment || body->isFirstHitActive())
                    body->applyCachedFrame(cacheEntry);
            }
            // Keeping this in step lets simulation carry on when playback runs past the last
            // cached frame: the next frame is then one unit ahead and passes the delta test below.
            previousTime = t;
        }
        return;
    }

    // The frame after the start frame begins a run and is not stepped.
    if (delta >= 0 && frames == offset + 1) {
        // The timer started here is read when a step reaches the end of the range, so the reported
        // time covers the whole run.
        simulationTimer.clear();
        simulationTimer.beginTimer();
        block.outputValue(startTime).set(tmin);
        // This is what keeps the frame from being stepped: the test below needs t to be greater
        // than previousTime.
        previousTime = t;
    }
    // Only a step forward of less than two frames is simulated.
    if (frames >= offset && t > previousTime && delta <= 1) {
        // A refusal leaves previousTime behind. If frame 10 is refused after frame 9, frame 11 has
        // a delta of 2 and is not stepped even if substeps has been lowered by then.
        if (n > kMaxSubsteps) {
            const std::string text = " ZYK substeps " + std::to_string(n) + " exceed the limit of " +
                                     std::to_string(kMaxSubsteps) + " per frame, the frame is not simulated ";
            MGlobal::displayWarning(MString(text.c_str()));
            return;
        }
        // A substep count below one would divide the step by zero.
        const int steps = n < 1 ? 1 : n;
        // The step comes from the real time difference, not from one nominal frame. At 24 frames
        // per second, one frame in 4 substeps gives 1/24/4, about 0.0104 s; a move of 1.5 frames
        // has a truncated delta of 1 and is covered in full.
        const double dt = (t - previousTime).as(MTime::kSeconds) / steps;
        simulateFrame(rb, cr, fb, t, steps, dt);
        previousTime = t;
        lastSimulatedTime = t;

        // Reaching the end of the range completes the bake: with the cache on, cachedMode is
        // switched on and later evaluations replay instead of stepping. The messages are queued
        // for idle time rather than run in the middle of this evaluation.
        if (tmax <= lastSimulatedTime) {
            simulationTimer.endTimer();
            double seconds = simulationTimer.elapsedTime();
            int minutes = 0;
            unsigned int hours = 0;
            splitElapsedTime(seconds, minutes, hours);
            char text[128];
            std::snprintf(text, sizeof text, " \"\\n simulation time %d::%d::%.2f\\n\"", static_cast<int>(hours),
                          minutes, seconds);
            MGlobal::executeCommandOnIdle(MString(" print ") + text);
            if (cacheOn) {
                block.outputValue(cachedMode).set(true);
                MGlobal::executeCommandOnIdle(" print \" ZYK bake cached mode is active \"");
            }
        }
    }
}

// The caller's `cached` and the cachedMode output are cleared together at each check, so the two
// cannot disagree about a mode that was switched off here.
bool zykSolverNode::prepareRewind(MDataBlock& block, const MPlugArray& rb, const MPlugArray& fb, bool& cached)
{
    // An empty world has nothing to reset.
    if (activeWorld->getNumberOfBodies() == 0)
        return false;
    MAnimControl::setPlaybackSpeed(0);
    bool pulled = false;
    // Reading these plugs is done only to force their evaluation; the value in `pulled` is not
    // used.
    MPlug(thisMObject(), ca_solverParams).getValue(pulled);
    MPlug(thisMObject(), ca_numThreads).getValue(pulled);

    // Bake-cached mode cannot stay on when what the cache recorded may now
    // come out differently.
    const bool playing = MConditionMessage::getConditionState("playingBack");
    // Fields, like the fracture body check further down, cancel cached mode only while playback is
    // not running. The rigid body check between them applies in both cases.
    if (!playing && sceneHasDynamicsField()) {
        block.outputValue(cachedMode).set(false);
        cached = false;
    }
    for (unsigned i = 0; i < rb.length(); ++i) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i], true);
        if (body && (body->isAnimated(4) || body->isAnimated(8))) {
            block.outputValue(cachedMode).set(false);
            cached = false;
            break;
        }
    }
    if (!playing)
        for (unsigned i = 0; i < fb.length(); ++i) {
            FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i]);
            if (fracture && fracture->isAnimated(4)) {
                block.outputValue(cachedMode).set(false);
                cached = false;
                break;
            }
        }
    return true;
}

// Unlike the replay in evaluateRigidBodies, this makes no exception for fragments of an animated
// group: a static one is posed only if its first-hit state is active.
void zykSolverNode::applyStartCachedFrame(const MPlugArray& rb)
{
    for (unsigned i = 0; i < rb.length(); ++i) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i], true);
        if (body && body->isActive() && (!hasStaticBody(*body) || body->isFirstHitActive()))
            body->applyCachedFrame(0);
    }
}

// Moving lastSimulatedTime back to t0 makes the frames after it count as not yet simulated, so
// outside cached mode they are stepped again instead of being replayed from the earlier run.
void zykSolverNode::startRun(const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb, const MTime& t0, int n)
{
    resetSimulation(rb, cr, fb);
    initializeBodiesAtStart(rb, cr, fb, t0, n);
    lastSimulatedTime = t0;
}

bool zykSolverNode::resetBodiesToStart(const MPlugArray& rb, const MPlugArray& fb)
{
    if (activeWorld)
        activeWorld->clear();
    const MTime tmin = MAnimControl::minTime();
    bool staticInPlace = false;
    for (unsigned i = 0; i < rb.length(); ++i) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i]);
        // Fragments are left out here because their fracture body resets them in the second loop.
        if (!body || !body->isActive() || body->fractureNode)
            continue;
        body->resetTransformToRest();
        if (!hasStaticBody(*body))
            continue;
        // The keyed pose is applied after the rest transform and so replaces it.
        if (body->passiveState() == 2)
            body->applyKeyedPose(tmin, true);
        else
            staticInPlace = true;
    }
    for (unsigned i = 0; i < fb.length(); ++i)
        if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i]))
            fracture->resetToStartState();
    return staticInPlace;
}

void zykSolverNode::setKeyedTargets(const MPlugArray& rb, const MTime& t, double frameDuration)
{
    for (unsigned i = 0; i < rb.length(); ++i) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i], true);
        if (body && body->isActive() && isKinematicBody(*body) && followsKeys(*body)) {
            body->recordKeyedPose(t);
            body->computeKinematicVelocity(frameDuration, t);
        }
    }
}

void zykSolverNode::interpolateKeyedPoses(const MPlugArray& rb, double fraction)
{
    for (unsigned j = 0; j < rb.length(); ++j) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[j], true);
        if (body && body->isActive() && hasStaticBody(*body) && body->passiveState() == 2)
            body->interpolateKeyedPose(fraction);
    }
}

// Needs an existing world. Forces are sampled after the collision pass and before the step that
// integrates them; applyForceFields clears a sampled body's external forces first, so they do not
// pile up from one substep to the next.
void zykSolverNode::advanceSubstep(const MPlugArray& rb, const MPlugArray& fb, double dt)
{
    activeWorld->manageCollisions(dt);
    applyForceFields(rb, fb, static_cast<float>(dt));
    activeWorld->step(dt, nullptr);
}

// A simulated body takes its new pose before it is cached, so the entry holds this frame's result.
// A kinematic body is cached first and only then moved to its keys.
void zykSolverNode::writeBackPose(rigidBodyNode& body, const MTime& t, bool cacheOn)
{
    if (!isKinematicBody(body)) {
        body.applySimulatedPose();
        if (cacheOn)
            body.cacheCurrentFrame();
    } else {
        if (cacheOn)
            body.cacheCurrentFrame();
        if (followsKeys(body))
            body.applyKeyedPose(t, false);
    }
}

void zykSolverNode::initializeBodiesAtStart(const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb,
                                            const MTime& t0, int)
{
    if (!activeWorld || activeWorld->getNumberOfBodies() == 0)
        return;
    const bool cacheOn = MPlug(thisMObject(), cacheActive).asBool();
    const MTime next = t0 + 1.0;
    const double unitDuration = (next - t0).as(MTime::kSeconds);

    for (unsigned i = 0; i < rb.length(); ++i) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i]);
        if (!body || !body->isActive())
            continue;
        // The rest position is stored before keys or initial velocities are applied, and the
        // transform returns to it at the end of the pass, after entry 0 has been recorded.
        body->storeRestPosition(t0);
        if (body->hardBody() && isKinematicBody(*body)) {
            if (followsKeys(*body)) {
                body->applyKeyedPose(t0, false);
                body->computeKinematicVelocity(unitDuration, next);
            }
        } else {
            applyInitialVelocities(rb[i].node());
        }
        if (cacheOn) {
            // Entry 0: the start pose.
            body->cache.count = 0;
            body->cacheCurrentFrame();
        }
        body->resetTransformToRest();
    }
    for (unsigned i = 0; i < cr.length(); ++i) {
        zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(cr[i]);
        if (!cracker || !cracker->isEnabled())
            continue;
        cracker->storeStartState(t0);
        cracker->updateBodyPose(t0);
        cracker->computeImpulse(unitDuration, t0, next);
        cracker->resetToStart();
    }
    for (unsigned i = 0; i < fb.length(); ++i)
        if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i])) {
            // The state is stored before the split, so that the reset afterwards has the state
            // from before it to return to.
            fracture->storeStartState(t0);
            fracture->splitIfActive();
            fracture->resetToStartState();
        }
}

void zykSolverNode::applyInitialVelocities(const MObject& node)
{
    if (node.hasFn(MFn::kDagNode) && MFnDagNode(node).parentCount() == 0) {
        std::printf("No transform found!\n");
        std::fflush(stdout);
        return;
    }
    rigidBodyNode* body = userNodeOf<rigidBodyNode>(node);
    HardBody* engineBody = body ? body->hardBody() : nullptr;
    if (!engineBody)
        return;
    MFnDependencyNode fn(node);
    if (fn.findPlug("passive").asInt() != 0)
        return;
    // A missing or incomplete attribute gives a zero vector, so the body starts at rest instead of
    // keeping an old velocity.
    const auto vectorOf = [&fn](const char* name) {
        const MPlug p = fn.findPlug(name);
        if (p.isNull() || p.numChildren() < 3)
            return Mgc::MgcVector3(0.0, 0.0, 0.0);
        return Mgc::MgcVector3(p.child(0).asFloat(), p.child(1).asFloat(), p.child(2).asFloat());
    };
    engineBody->setVelocity(vectorOf("initialVelocity"));
    engineBody->storeInitialState(HardBody::StoreVelocity);
    engineBody->setAngularVelocity(vectorOf("initialSpin"));
    engineBody->storeInitialState(HardBody::StoreSpin);
}
