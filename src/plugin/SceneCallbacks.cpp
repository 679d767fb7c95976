#include "src/plugin/SceneCallbacks.h"

#include "host/M3dView.h"
#include "host/MAnimControl.h"
#include "host/MGlobal.h"
#include "host/MItDependencyNodes.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/plugin/UserNode.h"
#include "src/shatter/voronoiNode.h"
#include "src/solver/SceneHelpers.h"
#include "src/solver/zykSolverNode.h"

namespace {

zykSolverNode* firstSolver() { return userNodeOf<zykSolverNode>(zykSolverNode::findFirst()); }

} // namespace

void timeChangedCallback(void*)
{
    const MObject solver = zykSolverNode::findFirst();
    if (!solver.isNull()) {
        MObject value;
        MPlug(solver, zykSolverNode::rigidBodies).getValue(value);
    }
    M3dView::active3dView().refresh(false, false);
}

void playbackRangeChangedCallback(void*)
{
    const MTime tmin = MAnimControl::minTime();
    const MTime tmax = MAnimControl::maxTime();
    const MObject solver = zykSolverNode::findFirst();
    if (solver.isNull()) return;
    MPlug size(solver, zykSolverNode::cacheSize);
    MPlug sizeTrigger(solver, zykSolverNode::ca_cacheSize);
    if (!size.isNull() && !sizeTrigger.isNull()) {
        size.setValue(static_cast<int>((tmax - tmin).value() + 1.0));
        bool pulled = false;
        sizeTrigger.getValue(pulled);
    }
    MPlug start(solver, zykSolverNode::startFrame);
    const int first = static_cast<int>(tmin.value());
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
    if (mainWindow != 0) MGlobal::executeCommand("deleteZykLocators()");
}

void afterSceneOpenCallback(void*)
{
    // New shatter histories are numbered after the largest saved index.
    int largest = 0;
    for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next())
        if (voronoiNode* history = userNodeOf<voronoiNode>(it.item())) {
            const int next = history->getIndex() + 1;
            if (next > largest) {
                largest = next;
                voronoiNode::setIndexCounter(next);
            }
        }
    if (zykSolverNode* solver = firstSolver()) solver->rebuildAfterLoad();
}

void beforeSceneChangeCallback(void*)
{
    zykSolverNode* solver = firstSolver();
    if (!solver) return;
    MPlugArray rb, cr, fb;
    solver->gatherConnections(rb, cr, fb);
    for (unsigned i = 0; i < fb.length(); ++i)
        if (FractureBodyNode* fracture = userNodeOf<FractureBodyNode>(fb[i])) fracture->releaseFractureBody();
    if (uiWindowExists("winZykBasicFractures")) MGlobal::executeCommandOnIdle("updateZykBasicFracturesPanel");
    if (uiWindowExists("winZykManageWorld"))
        MGlobal::executeCommandOnIdle("textScrollList -edit -removeAll $zykBodiesList;");
}

void hostExitingCallback(void*)
{
    MGlobal::executeCommand("displayColor -dormant \"grid\" 3");
    MGlobal::executeCommand("savePrefs -colors");
    // The solver nodes belong to the host, which may free them itself: only
    // the engine objects are released here.
    if (firstSolver()) zykSolverNode::releaseEngineAtExit();
}

void softwareRenderCallback(void*) {}
