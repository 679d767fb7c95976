#pragma once
// "fBody_selStresses": the joint tools of the artist's selection windows.
// The result is always a string array (empty where nothing is listed).
//
// With a fracture-body node as the first object:
// - "-resetAll": every stress node back to the node's parameters;
// - "-setToMass": strengths scaled by the mass of each joint's ends;
// - "-getLastBroken": the names of the joints broken since the last call
//   (each reported once).
// Otherwise the first object must be a fragment; one fragment lists all its
// joints, several list by "-type": 0 the joints among them, 1 the joints
// that leave them, anything else nothing.
//
// It records nothing an undo could replay, so it reports itself as not
// undoable.

#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

class FractureBodyNode;
class MStringArray;

class FBodyStressesCmd : public UndoableCommand {
public:
    FBodyStressesCmd() : UndoableCommand(SelectionOnUndo::Keep) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;
    bool isUndoable() const override { return false; }

private:
    void listJoints(FractureBodyNode& fracture, unsigned type, MStringArray& names);
};
