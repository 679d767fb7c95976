// The older solver's reset: every body back at its start, and, once per new
// world, the question whether the host grid is to serve as ground.

#include "src/solver/zykSolverNode.h"

#include "host/MConditionMessage.h"
#include "host/MGlobal.h"
#include "host/MPlug.h"
#include "src/solver/SceneHelpers.h"

namespace {

const char* const kGroundQuestion =
    "confirmDialog -title \"ZYK Info\" -message "
    "\"There is not ground in this scene, "
    "do you want to use Maya grid as default ground?\""
    " -button \"Yes\" -button \"No\" -defaultButton \"Yes\"-cancelButton \"No\" -dismissString \"No\"";

}  // namespace

void zykSolverNode::resetSimulation(const MPlugArray& rb, const MPlugArray&, const MPlugArray& fb)
{
    // A static body that stays where it is: the scene has its ground.
    if (resetBodiesToStart(rb, fb))
        groundQuestionPending = false;
    if (!groundQuestionPending)
        return;
    const MObject self = thisMObject();
    bool groundOn = false;
    MPlug(self, useGroundGrid).getValue(groundOn);
    // Asked later, when the grid is off and the host is not playing back.
    if (groundOn || MConditionMessage::getConditionState("playingBack"))
        return;
    MString answer;
    MGlobal::executeCommand(kGroundQuestion, answer);
    if (answer == "Yes") {
        MPlug(self, useGroundGrid).setValue(true);
        bool pulled = false;
        MPlug(self, ca_solverParams).getValue(pulled);
        if (uiWindowExists("winZykSolver"))
            MGlobal::executeCommandOnIdle("updateZykSolverPanel");
    }
    groundQuestionPending = false;
}
