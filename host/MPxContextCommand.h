#pragma once

#include "host/MStatus.h"

class MPxContext;

// Base class of context commands: makeObj() makes the tool context.
class MPxContextCommand {
public:
    MPxContextCommand() = default;
    virtual ~MPxContextCommand() = default;
    MPxContextCommand(const MPxContextCommand&) = delete;
    MPxContextCommand& operator=(const MPxContextCommand&) = delete;

    virtual MPxContext* makeObj() = 0;
};
