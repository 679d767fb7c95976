/*
 * Implements an undoable command that works on a selection and has no query or edit mode. Argument
 * parsing goes to a shared step that receives m_database, and undo works from m_created and
 * m_modifier.
 */
#include "src/shatter/adquireShatterCmd.h"

#include "src/shatter/ShatterCommandSteps.h"

const char* const adquireShatterCmd::commandName = "zykAdqShatter";

adquireShatterCmd::adquireShatterCmd() = default;

adquireShatterCmd::~adquireShatterCmd()
{
    // Explicit resets fix the release order, whatever order the members are declared in.
    m_modifier.reset();
    m_database.reset();
    m_created.clear();
}

void* adquireShatterCmd::creator()
{
    return new adquireShatterCmd;
}

MSyntax adquireShatterCmd::newSyntax()
{
    MSyntax s;
    s.setObjectType(MSyntax::kSelectionList);
    s.enableQuery(false);
    s.enableEdit(false);
    return s;
}

MStatus adquireShatterCmd::doIt(const MArgList& args)
{
    return parseArgumentsAndRedo(*this, args, m_database);
}

MStatus adquireShatterCmd::redoIt()
{
    return MS::kFailure;
}

MStatus adquireShatterCmd::undoIt()
{
    // Lends the raw pointer only; m_modifier keeps ownership, and the pointer is null if no
    // modifier was set.
    undoShatterObjects(m_created, m_modifier.get());
    return MS::kSuccess;
}
