// One simulated frame of the frame driver: keyed targets and crackers, the
// substeps, the poses written back and cached, then the fracture bodies'
// frame steps.

#include "src/solver/zykSolverNode.h"

#include "engine/fracture/FractureBody.h"
#include "host/MPlug.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/zykCrackerNode.h"
#include "src/plugin/UserNode.h"
#include "src/solver/TimeCounts.h"

void zykSolverNode::simulateFrame(const MPlugArray& rb, const MPlugArray& cr, const MPlugArray& fb, const MTime& t,
                                  int n, double dt)
{
    const bool cacheOn = MPlug(thisMObject(), cacheActive).asBool();
    const double frameDuration = n * dt;
    const MTime before = t - 1.0;

    // Targets of keyed bodies and crackers for this frame.
    setKeyedTargets(rb, t, frameDuration);
    for (unsigned i = 0; i < cr.length(); ++i) {
        zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(cr[i]);
        if (cracker && cracker->isEnabled()) {
            cracker->readAnimatedTransform(t);
            cracker->computeImpulse(frameDuration, before, t);
        }
    }

    for (int i = 1; i <= n; ++i) {
        const double fraction = static_cast<double>(i) / n;
        interpolateKeyedPoses(rb, fraction);
        for (unsigned j = 0; j < cr.length(); ++j)
            if (zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(cr[j]))
                cracker->substepPose(fraction, before, t);
        advanceSubstep(rb, fb, dt);
    }

    // Poses back into the scene, and into the frame caches.
    for (unsigned j = 0; j < rb.length(); ++j) {
        rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[j], true);
        if (!body || !body->isActive())
            continue;
        rigidBodyTable.record(j, body);
        writeBackPose(*body, t, cacheOn);
    }
    for (unsigned j = 0; j < cr.length(); ++j)
        if (zykCrackerNode* cracker = userNodeOf<zykCrackerNode>(cr[j]))
            cracker->updateBodyPose(t);

    // Fracture bodies: joints that break by frame, splits, stress display,
    // animated groups, activation and break frames.
    // A frame beyond the integers is past (or before) every frame a node holds.
    const long long frame = wholeUnits(t.as(MTime::uiUnit()));
    for (unsigned j = 0; j < fb.length(); ++j) {
        FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[j]);
        if (!fracture || !fracture->fractureBody)
            continue;
        const bool wasStatic = fracture->fractureBody->isStatic();
        fracture->splitBrokenParts(frame);
        fracture->updateStressPositions();
        if (fracture->animatedGroup && wasStatic)
            fracture->applyKeyedMotion(frameDuration, before, t);
        if (fracture->activatesAtFrame() && fracture->getActFrame() <= frame)
            fracture->disableStaticParts();
        FractureBody* body = fracture->fractureBody;
        if (body && !body->isBreakable() && fracture->getBreakFrame() <= frame)
            body->setBreakable();
    }
}
