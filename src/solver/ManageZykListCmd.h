#pragma once
// "ManageZykListCmd": puts the rigid bodies given as objects into the world
// ("-additems true") or takes them out of it (default). The solver is the
// node named "zykSolverNode1"; without a solver of that name the command
// fails with "no ZYK solver found". Not undoable.

#include "host/MPxCommand.h"
#include "host/MSelectionList.h"
#include "host/MSyntax.h"

class ManageZykListCmd : public MPxCommand {
public:
    static void* creator();
    static MSyntax newSyntax();

    MStatus doIt(const MArgList& args) override;

private:
    MSelectionList m_list;
};
