#pragma once
// A command that fails having told the user why only as information, or not
// at all, leaves the host to report a bare failure. These show the reason as
// the command's error too, so that the failure itself says why; the
// command's status stays the failure it was.

#include "host/MStatus.h"
#include "host/MString.h"

// Shows `reason` as information (the command's own message, blanks and all)
// and then as its error (without the leading blanks); kFailure.
MStatus failAfterInfo(const MString& reason);

// Shows `reason` as the command's error; kFailure.
MStatus failWithError(const MString& reason);
