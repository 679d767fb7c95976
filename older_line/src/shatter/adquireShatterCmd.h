#pragma once
// The command "zykAdqShatter" of the older line: built on the shatter
// command's skeleton (the shared argument parsing, the object-deleting
// undo), its redo step does nothing and reports failure, so every call
// parses its arguments, changes nothing in the scene and fails.

#include <memory>

#include "host/MArgDatabase.h"
#include "host/MArrays.h"
#include "host/MDagModifier.h"
#include "host/MPxCommand.h"
#include "host/MSyntax.h"

class adquireShatterCmd : public MPxCommand {
public:
    adquireShatterCmd();
    ~adquireShatterCmd() override;

    static void* creator();
    // A selection list of any length; no flags.
    static MSyntax newSyntax();

    MStatus doIt(const MArgList& args) override;
    // Deletes the objects it made (none) and their groups, reverting its
    // modifier (none) first; success.
    MStatus undoIt() override;
    // kFailure, doing nothing.
    MStatus redoIt() override;
    bool isUndoable() const override { return true; }
    bool hasSyntax() const override { return true; }

    static const char* const commandName;  // "zykAdqShatter"

private:
    std::unique_ptr<MDagModifier> m_modifier;
    std::unique_ptr<MArgDatabase> m_database;
    MObjectArray m_created;
};
