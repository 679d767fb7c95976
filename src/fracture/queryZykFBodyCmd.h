#pragma once
// "queryZykFBody": with "-getTransformNodes", lists the parent transforms of
// the fragments of the fracture-body node given first: its own fragments in
// connection order, then those of each of its clusters. Without the flag it
// does nothing. Not undoable.

#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

class queryZykFBodyCmd : public UndoableCommand {
public:
    queryZykFBodyCmd() : UndoableCommand(SelectionOnUndo::Keep) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;
    bool isUndoable() const override { return false; }
};
