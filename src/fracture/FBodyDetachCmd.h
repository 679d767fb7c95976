#pragma once
// "Detach_FBody": takes the selected fragments out of their fracture body
// (the one the first selected fragment belongs to). Two or more fragments of
// which at least one is dynamic become a new fracture body, named after the
// source with "1" appended, keeping the joints among them; a single
// fragment, or fragments that are all static, leave as free bodies.
//
// Undo removes the new node and its connections (the engine-side transfer
// stays). When the transfer into the new body fails, the new node is
// deleted, the fragments go back to the source and the command fails.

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
    MStatus detachIntoNewBody(FractureBodyNode& source);
    // Whether a joint of `source` joins two of the selected fragments.
    bool selectionSharesAJoint(FractureBodyNode& source);
    // Gives the fragments that a failed transfer took from `source` back to it.
    void restoreToSource(FractureBodyNode& source, const std::vector<rigidBodyNode*>& fragments);
};
