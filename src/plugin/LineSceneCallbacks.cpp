// The scene and event handlers of the newer line: the time handler also
// refreshes the view, the range handler raises the start frame, the save
// handler purges the preview locators, and the open and scene-change
// handlers update the user-interface panels.

#include "host/M3dView.h"
#include "host/MAnimControl.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/plugin/SceneCallbackSteps.h"
#include "src/plugin/SceneCallbacks.h"
#include "src/solver/SceneHelpers.h"
#include "src/solver/TimeCounts.h"
#include "src/solver/zykSolverNode.h"

namespace {

// 2^31: the first whole number beyond an int.
constexpr double kBeyondInts = 2147483648.0;

}  // namespace

void readMainWindowState()
{
    // The newer handlers ask the host each time they need to know.
}

void timeChangedCallback(void*)
{
    pullFirstSolverFrame();
    M3dView::active3dView().refresh(false, false);
}

void playbackRangeChangedCallback(void*)
{
    const MObject solver = zykSolverNode::findFirst();
    if (solver.isNull())
        return;
    // A range longer than a cache size can count leaves the caches as they are.
    const double frames = playbackRangeFrames();
    if (frames < kBeyondInts)
        sizeSolverCaches(solver, static_cast<int>(frames));
    else
        MGlobal::displayWarning(" ZYK cache size is less than current time range ");
    MPlug start(solver, zykSolverNode::startFrame);
    const int first = wholeUnitsAsInt(MAnimControl::minTime().value());
    if (start.asInt() < first) {
        start.setValue(first);
        MGlobal::executeCommandOnIdle("updateZykSolverPanel()");
    }
}

void purgeLocatorsCallback(void*)
{
    if (MAnimControl::currentTime() != MAnimControl::minTime()) {
        MAnimControl::setCurrentTime(MAnimControl::minTime());
        if (zykSolverNode* solver = firstSolver()) {
            MPlugArray rb, cr, fb;
            solver->gatherConnections(rb, cr, fb);
            solver->resetSimulation(rb, cr, fb);
        }
    }
    // Without an answer the main window counts as present.
    int mainWindow = 1;
    MGlobal::executeCommand("window -ex MayaWindow", mainWindow);
    if (mainWindow != 0)
        MGlobal::executeCommand("deleteZykLocators()");
}

void afterSceneOpenCallback(void*)
{
    renumberShatterHistories();
    if (zykSolverNode* solver = firstSolver())
        solver->rebuildAfterLoad();
}

void beforeSceneChangeCallback(void*)
{
    zykSolverNode* solver = firstSolver();
    if (!solver)
        return;
    releaseFractureBodies(*solver);
    if (uiWindowExists("winZykBasicFractures"))
        MGlobal::executeCommandOnIdle("updateZykBasicFracturesPanel");
    if (uiWindowExists("winZykManageWorld"))
        MGlobal::executeCommandOnIdle("textScrollList -edit -removeAll $zykBodiesList;");
}
