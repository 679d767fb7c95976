/*
 * These steps let scene and event handlers drive the solver from outside. Evaluation is triggered
 * by reading an output plug, while numbering and release go through the node objects that
 * userNodeOf finds behind scene nodes.
 */
#include "src/plugin/SceneCallbackSteps.h"

#include "host/MAnimControl.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/voronoiNode.h"
#include "src/solver/zykSolverNode.h"

#include <limits>

zykSolverNode* firstSolver()
{
    return userNodeOf<zykSolverNode>(zykSolverNode::findFirst());
}

bool pullFirstSolverFrame()
{
    const MObject solver = zykSolverNode::findFirst();
    if (solver.isNull())
        return false;
    MObject value;
    // The value itself is dropped; asking for it is what makes the host evaluate the node.
    MPlug(solver, zykSolverNode::rigidBodies).getValue(value);
    return true;
}

double playbackRangeFrames()
{
    // A range from 1 to 24 gives 23 + 1 = 24 frames.
    return (MAnimControl::maxTime() - MAnimControl::minTime()).value() + 1.0;
}

void sizeSolverCaches(const MObject& solver, int frames)
{
    MPlug size(solver, zykSolverNode::cacheSize);
    MPlug sizeTrigger(solver, zykSolverNode::ca_cacheSize);
    if (size.isNull() || sizeTrigger.isNull())
        return;
    // The size must be set before the pull, whose evaluation sizes the caches from it.
    size.setValue(frames);
    bool pulled = false;
    sizeTrigger.getValue(pulled);
}

void renumberShatterHistories()
{
    int largest = 0;
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
        if (voronoiNode* history = userNodeOf<voronoiNode>(it.item())) {
            // An index at the top of the integers has no next one to give.
            const int saved = history->getIndex();
            if (saved == std::numeric_limits<int>::max())
                continue;
            // Saved indices 4 and 7 leave the counter at 8, in whatever order they are met. A
            // saved -1 gives 0, which is not above the starting 0, so it changes nothing.
            const int next = saved + 1;
            if (next > largest) {
                largest = next;
                voronoiNode::setIndexCounter(next);
            }
        }
}

void releaseFractureBodies(zykSolverNode& solver)
{
    MPlugArray rb, cr, fb;
    solver.gatherConnections(rb, cr, fb);
    for (unsigned i = 0; i < fb.length(); ++i)
        if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i]))
            fracture->releaseFractureBody();
}
