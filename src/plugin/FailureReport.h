#pragma once
// The plug-in's report of a failed host call during registration or node
// set-up: one line on standard output, "maya error: <status text> while:
// <step>", after which the caller returns the status.

#include "host/MStatus.h"

MStatus reportFailure(const MStatus& status, const char* step);
