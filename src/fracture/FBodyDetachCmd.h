#pragma once
// "Detach_FBody": takes the selected fragments out of their fracture body
// (the one the first selected fragment belongs to). Two or more fragments of
// which at least one is dynamic become a new fracture body, named after the
// source with "1" appended, keeping the joints among them; a single
// fragment, fragments that are all static, and a fragment joined to none of
// the other selected ones leave as free bodies.
//
// Undo removes the new node and its connections (the engine-side transfer
// stays). When the transfer into the new body fails, the new node is
// deleted, the fragments go back to the source and the command succeeds.

#include "host/MSelectionList.h"
#include "host/MSyntax.h"
#include "src/plugin/UndoableCommand.h"

#include <vector>

class FractureBodyNode;
class rigidBodyNode;

class FBodyDetachCmd : public UndoableCommand {
public:
    FBodyDetachCmd() : UndoableCommand(SelectionOnUndo::Keep) {}
    static void* creator();
    static MSyntax newSyntax();

    MStatus redoIt() override;

    // The engine keeps names of at most this many characters.
    static constexpr std::size_t kMaxNameLength = 255;
    // The source's name with "1" appended, the source's name cut so that the
    // whole stays within kMaxNameLength characters.
    static MString detachedName(const MString& sourceName);

private:
    MStatus detachIntoNewBody(FractureBodyNode& source, const MSelectionList& fragments);
    // Splits the selected fragments that have an engine body, in selection
    // order, into those a joint of `source` with a stress node joins to
    // another selected one and those it does not.
    void splitByJoints(FractureBodyNode& source, MSelectionList& joined, std::vector<rigidBodyNode*>& lone);
    // Gives the fragments that a failed transfer took from `source` back to it.
    void restoreToSource(FractureBodyNode& source, const std::vector<rigidBodyNode*>& fragments);
};
