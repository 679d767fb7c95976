/*
 * Both helpers return kFailure through failWithError, so a command can return either call
 * directly.
 */
#include "src/plugin/CommandFailure.h"

#include "host/MGlobal.h"
#include "host/MPxCommand.h"

MStatus failAfterInfo(const MString& reason)
{
    MGlobal::displayInfo(reason);
    const char* text = reason.asChar();
    // Stops at the terminator, so an all-blank reason becomes an empty error.
    while (*text == ' ')
        ++text;
    return failWithError(MString(text));
}

MStatus failWithError(const MString& reason)
{
    MPxCommand::displayError(reason);
    return MS::kFailure;
}
