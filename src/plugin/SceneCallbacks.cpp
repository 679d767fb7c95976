// The handlers that both plug-in lines install alike.

#include "src/plugin/SceneCallbacks.h"

#include "host/MGlobal.h"
#include "src/plugin/SceneCallbackSteps.h"
#include "src/solver/zykSolverNode.h"

void hostExitingCallback(void*)
{
    MGlobal::executeCommand("displayColor -dormant \"grid\" 3");
    MGlobal::executeCommand("savePrefs -colors");
    // The solver nodes belong to the host, which may free them itself: only
    // the engine objects are released here.
    if (firstSolver())
        zykSolverNode::releaseEngineAtExit();
}

void softwareRenderCallback(void*) {}
