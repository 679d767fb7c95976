#pragma once
// "zykFractureBody": turns two or more selected rigid bodies into one
// fracture body. It makes an "fBodyNode", connects the valid bodies to it as
// fragments (locked while they belong to it), wires it to the solver of the
// last selected locator and lets the node build its engine body with its
// stress joints; bodies the build did not take are given back. A fracture
// body that touches the solver's ground (within the distance threshold), or
// whose fragments' group is animated, becomes passive with first-hit
// activation. The result is the new node's name.
//
// A valid body is a rigid body that is no fragment yet, has an engine body
// and is not animated (neither its transform nor its shape's input mesh).
//
// Flags: "-distanceThr" (the node's distThreshold and the ground distance,
// 0 when absent), "-name" (the node's name, "ZykFractureBody" when absent or
// empty), "-check" (only lists the valid bodies whose mass is negative, as a
// string array), "-nearest" (joins nearest neighbours).
//
// When no fracture body results (no joint within the distance, no solver,
// or a build that fails) the node is deleted, the bodies are given back
// unlocked and in the world, and the command fails with a warning.
//
// Not undoable.

#include "host/MArrays.h"
#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

#include <vector>

class FractureBodyNode;
class rigidBodyNode;

class FractureBodyCmd : public UndoableCommand {
public:
    FractureBodyCmd() : UndoableCommand(SelectionOnUndo::Keep) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;
    bool isUndoable() const override { return false; }

    static constexpr const char* kDefaultName = "ZykFractureBody";

    // The "-check" report on the valid bodies, in collection order, one
    // "WARNING: ..." line per finding (FractureBodyCheck.cpp).
    static MStringArray checkWarnings(const std::vector<rigidBodyNode*>& bodies);

private:
    // Whether the fracture body lies within the distance of the solver's
    // ground grid (when the solver uses one).
    static bool restsOnGround(FractureBodyNode& fracture);
    // Deletes the node of a fracture body that could not be made and gives
    // the bodies back as free bodies.
    void abandon(const MObject& node, const std::vector<rigidBodyNode*>& bodies, bool nearest);
};
