#pragma once
// Base of the plug-in's undoable commands that edit the scene through a
// modifier ("new_ZYKBody", "zykSolver", "zykConnectForceFields", and the
// cracker and fracture-body update and delete commands).
//
// doIt parses the arguments against the command's registered syntax into an
// argument database the command keeps, fails with the parse status when
// parsing fails, and otherwise runs redoIt; all flag values are read by
// redoIt from arguments(). redoIt makes its node creations, renames and
// connections through modifier(), which is made on first use and kept for
// the rest of the call (a redo after an undo starts with a new one).
//
// undoIt: a command made with SelectionOnUndo::Restore first makes its kept
// object list (objects(), filled by redoIt through collectObjects) the host's
// active selection; then, when a modifier exists, it is undone and dropped.
// Values a redoIt writes straight into plugs, outside the modifier, are not
// restored by undo.

#include <memory>

#include "host/MArgDatabase.h"
#include "host/MDagModifier.h"
#include "host/MPxCommand.h"
#include "host/MSelectionList.h"

class UndoableCommand : public MPxCommand {
public:
    // Whether undo gives the command's objects back as the active selection.
    enum class SelectionOnUndo { Keep, Restore };

    ~UndoableCommand() override;

    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override;
    bool isUndoable() const override { return true; }
    bool hasSyntax() const override { return true; }

protected:
    explicit UndoableCommand(SelectionOnUndo selectionOnUndo) : m_selectionOnUndo(selectionOnUndo) {}

    // The arguments parsed by the last doIt (an empty database before).
    const MArgDatabase& arguments() const;
    // The command's modifier, made when there is none.
    MDagModifier& modifier();
    bool hasModifier() const { return m_modifier != nullptr; }
    // The kept object list.
    MSelectionList& objects() { return m_objects; }
    const MSelectionList& objects() const { return m_objects; }
    // Clears the kept object list and fills it with the command's objects;
    // returns whether it holds any.
    bool collectObjects();
    // Collects the command's objects, makes its modifier and finds the last
    // solver of the scene. Shows "invalid selection" when there are no
    // objects, or noSolverMessage when there is no solver, and then gives a
    // null object.
    MObject objectsAndSolver(const char* noSolverMessage);
    // Moves the time to the start of the playback range, with a warning,
    // when it stands elsewhere and a kept object is animated.
    void rewindWhenObjectsAnimated();

private:
    SelectionOnUndo m_selectionOnUndo;
    std::unique_ptr<MArgDatabase> m_arguments;
    std::unique_ptr<MDagModifier> m_modifier;
    MSelectionList m_objects;
};
