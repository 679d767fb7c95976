/*
 * Refuses a command, giving the displayed error and the status one text.
 */
#include "src/plugin/UnbuiltCommand.h"

MStatus UnbuiltCommand::doIt(const MArgList&)
{
    const MString text = MString(m_commandName) + ": not available in this build";
    displayError(text);
    return MStatus(MS::kNotImplemented, text);
}
