// One simulated frame of the older frame driver: keyed targets, the
// substeps, the poses written back and cached, then each fracture body's
// frame steps in the older order (activation at its frame, split, stress
// positions, keyed motion of an animated group).

#include "src/solver/zykSolverNode.h"

#include "host/MPlug.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/TimeCounts.h"

void zykSolverNode::simulateFrame(const MPlugArray& rb, const MPlugArray&, const MPlugArray& fb, const MTime& t, int n,
                                  double dt)
{
    const bool cacheOn = MPlug(thisMObject(), cacheActive).asBool();
    const double frameDuration = n * dt;

    setKeyedTargets(rb, t, frameDuration);
    for (int i = 1; i <= n; ++i) {
        interpolateKeyedPoses(rb, static_cast<double>(i) / n);
        advanceSubstep(rb, fb, dt);
    }
    for (unsigned j = 0; j < rb.length(); ++j) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[j], true);
        if (body && body->isActive())
            writeBackPose(*body, t, cacheOn);
    }

    // A frame beyond the integers is past (or before) every frame a node holds.
    const long long frame = wholeUnits(t.as(MTime::uiUnit()));
    for (unsigned j = 0; j < fb.length(); ++j) {
        FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[j]);
        // A node without an engine fracture body has nothing to step.
        if (!fracture || !fracture->fractureBody)
            continue;
        if (fracture->activatesAtFrame() && frame >= fracture->getActFrame())
            fracture->disableStaticParts();
        fracture->splitBrokenParts(frame);
        fracture->updateStressPositions();
        if (fracture->animatedGroup)
            fracture->applyKeyedMotion(frameDuration, t - 1.0, t);
    }
}
