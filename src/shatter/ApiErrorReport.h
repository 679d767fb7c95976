#pragma once
// The report of a failed host call in the shatter and jagginess tools: a
// line end, "API error detected in <source> at line <line>", a line end, then
// the host's status print, all on the error stream.

#include <iostream>

#include "host/MStatus.h"

inline constexpr const char* kShatterSourceName = "src/shatterCmd";
inline constexpr const char* kJagginessSourceName = "src/jagginessCmd";

inline void reportApiError(const MStatus& status, const char* source, int line)
{
    std::cerr << "\nAPI error detected in " << source << " at line " << line << "\n";
    std::cerr.flush();
    status.perror("");
}

// Reports `status` when it is a failure; returns it.
inline MStatus checkApiCall(const MStatus& status, const char* source, int line)
{
    if (!status)
        reportApiError(status, source, line);
    return status;
}
