#pragma once
// "deleteUserNode": deletes the nodes given as objects at once (not
// undoable). Its syntax is the objects-only syntax of "Detach_FBody"; a node
// already gone with an earlier one (a DAG child of it) is skipped; one the
// host refuses to delete is named in an error and the command fails.

#include "host/MPxCommand.h"
#include "host/MSelectionList.h"

class deleteUserNodeCmd : public MPxCommand {
public:
    static void* creator();

    MStatus doIt(const MArgList& args) override;

private:
    MSelectionList m_list;
};
