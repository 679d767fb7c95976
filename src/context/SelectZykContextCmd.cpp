/*
 * Allocates the command for the host and a new tool per makeObj call.
 */
#include "src/context/SelectZykContextCmd.h"

#include "src/context/SelectZykContext.h"

void* SelectZykContextCmd::creator()
{
    return new SelectZykContextCmd;
}

MPxContext* SelectZykContextCmd::makeObj()
{
    return new SelectZykContext;
}
