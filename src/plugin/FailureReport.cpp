/*
 * Prints a failed status, then hands it back for the caller to return.
 */
#include "src/plugin/FailureReport.h"

#include <cstdio>

MStatus reportFailure(const MStatus& status, const char* step)
{
    std::printf("maya error: %s while: %s\n", status.errorString().asChar(), step);
    // Buffered output could be lost if the host dies soon after.
    std::fflush(stdout);
    return status;
}
