// The scene and event handlers of the older line. Unlike the newer line's:
// the time handler refreshes no view and, in batch mode, prints a line per
// time change; the range handler refuses caches of more than 1000 frames and
// leaves the start frame alone; the save handler purges no locators; the open
// handler refreshes the bodies one by one; the scene-change handler touches
// no panel.

#include "host/MAnimControl.h"
#include "host/MFnDependencyNode.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/SceneCallbackSteps.h"
#include "src/plugin/SceneCallbacks.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"
#include "src/solver/zykSolverNode.h"

#include <string>

namespace {

// 1 with the host's main window, 0 in batch mode; read at each load.
int g_mainWindow = 1;
// Time changes since the library was loaded; never reset.
int g_frameCounter = 0;

// The longest playback range, in frames, that the frame caches follow.
constexpr int kMaxCacheFrames = 1000;

}  // namespace

void readMainWindowState()
{
    // Without an answer the main window counts as present.
    int mainWindow = 1;
    MGlobal::executeCommand("window -ex MayaWindow", mainWindow);
    g_mainWindow = mainWindow;
}

void timeChangedCallback(void*)
{
    if (g_mainWindow == 0)
        MGlobal::executeCommand(MString(" print (\"\\nbaking frame..") + MString(std::to_string(g_frameCounter)) +
                                "\")");
    pullFirstSolverFrame();
    ++g_frameCounter;
}

void playbackRangeChangedCallback(void*)
{
    const MObject solver = zykSolverNode::findFirst();
    if (solver.isNull())
        return;
    // Whole frames, truncated toward zero; a range beyond the limit (or no
    // number at all) leaves the caches as they are.
    const double frames = playbackRangeFrames();
    if (!(frames < kMaxCacheFrames + 1.0)) {
        MGlobal::displayWarning(" ZYK cache size is less than current time range ");
        return;
    }
    sizeSolverCaches(solver, static_cast<int>(frames));
}

void purgeLocatorsCallback(void*)
{
    if (MAnimControl::currentTime() == MAnimControl::minTime())
        return;
    MAnimControl::setCurrentTime(MAnimControl::minTime());
    if (zykSolverNode* solver = firstSolver()) {
        MPlugArray rb, cr, fb;
        solver->gatherConnections(rb, cr, fb);
        // The older line has no crackers to reset.
        solver->resetSimulation(rb, MPlugArray(), fb);
    }
}

void afterSceneOpenCallback(void*)
{
    // A scene that was opened never asks the ground question.
    groundQuestionPending = false;
    renumberShatterHistories();
    zykSolverNode* solver = firstSolver();
    if (!solver)
        return;
    MPlugArray rb, cr, fb;
    solver->gatherConnections(rb, cr, fb);
    for (unsigned i = 0; i < rb.length(); ++i)
        if (rigidBodyNode* body = userNodeOf<rigidBodyNode>(rb[i]))
            body->refresh();
    for (unsigned i = 0; i < fb.length(); ++i)
        if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i]))
            fracture->rebuildAfterLoad();
    const MObject node = solver->thisMObject();
    bool pulled = false;
    for (const MObject* trigger : {&zykSolverNode::ca_cacheSize, &zykSolverNode::ca_solverParams}) {
        MPlug plug(node, *trigger);
        if (!plug.isNull())
            plug.getValue(pulled);
    }
    if (uiWindowExists("winZykBasicFractures"))
        MGlobal::executeCommandOnIdle("updateZykBasicFracturesPanel");
}

void beforeSceneChangeCallback(void*)
{
    if (zykSolverNode* solver = firstSolver())
        releaseFractureBodies(*solver);
}
