#pragma once
// "update_dFBody": brings fracture bodies up to date after the artist
// changed them.
//
// - "-stressesMap": recolours the fragments and clusters of every selected
//   fracture-body node (and does nothing else, whatever other flag is given).
// - "-staticFrags s": makes the selected fragments passive (s true) or
//   dynamic; the joints that leave the selection get strength 0 (static) or
//   half the fracture body's stress threshold; a fracture body made static
//   this way becomes passive with first-hit activation.
// - neither: for every selected fracture-body node, freezes its fragments'
//   group transform (makeIdentity), re-reads every fragment's collision mesh
//   and takes a new start state.
//
// It records nothing an undo could replay, so it reports itself as not
// undoable.

#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

class FractureBodyNode;

class FBodyUpdateCmd : public UndoableCommand {
public:
    FBodyUpdateCmd() : UndoableCommand(SelectionOnUndo::Keep) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;
    bool isUndoable() const override { return false; }

private:
    void setFragmentsStatic(bool makeStatic);
    void refreshShapes(FractureBodyNode& fracture);
};
