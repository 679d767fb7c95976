/*
 * Keeps the state an undoable command needs between calls, while the derived redoIt does the edit.
 * The parsed arguments and the object list outlive an undo, so a redo can read them again, but the
 * modifier does not.
 */
#include "src/plugin/UndoableCommand.h"

#include "host/MAnimControl.h"
#include "host/MAnimUtil.h"
#include "host/MGlobal.h"
#include "src/solver/SolverLookup.h"

UndoableCommand::~UndoableCommand() = default;

MStatus UndoableCommand::doIt(const MArgList& args)
{
    MStatus parsed;
    m_arguments = std::make_unique<MArgDatabase>(syntax(), args, &parsed);
    // Every parse failure stops the command, whatever code the host gives it.
    if (!parsed)
        return parsed;
    return redoIt();
}

MStatus UndoableCommand::undoIt()
{
    if (m_selectionOnUndo == SelectionOnUndo::Restore)
        MGlobal::setActiveSelectionList(m_objects, MGlobal::kReplaceList);
    if (m_modifier) {
        m_modifier->undoIt();
        // Dropping it makes modifier() start an empty one, so a redo does not queue its edits on
        // top of the undone ones.
        m_modifier.reset();
    }
    return MS::kSuccess;
}

const MArgDatabase& UndoableCommand::arguments() const
{
    // A shared empty database keeps the returned reference valid before any doIt.
    static const MArgDatabase none;
    return m_arguments ? *m_arguments : none;
}

MDagModifier& UndoableCommand::modifier()
{
    if (!m_modifier)
        m_modifier = std::make_unique<MDagModifier>();
    return *m_modifier;
}

bool UndoableCommand::collectObjects()
{
    m_objects.clear();
    arguments().getObjects(m_objects);
    return m_objects.length() > 0;
}

MObject UndoableCommand::objectsAndSolver(const char* noSolverMessage)
{
    if (!collectObjects()) {
        displayError("invalid selection");
        return MObject();
    }
    // Made before the lookup, so hasModifier() is true even when no solver is found.
    modifier();
    const MObject solver = lastSolverInScene();
    if (solver.isNull())
        displayError(noSolverMessage);
    return solver;
}

void UndoableCommand::rewindWhenObjectsAnimated()
{
    // The second argument makes animation on an object's parents count too.
    if (MAnimControl::currentTime() != MAnimControl::minTime() && MAnimUtil::isAnimated(objects(), true)) {
        MAnimControl::setCurrentTime(MAnimControl::minTime());
        displayWarning(" time set to start frame becouse animated object selected");
    }
}
