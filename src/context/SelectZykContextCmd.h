#pragma once
// "selectZykContext": the context command that makes the rubber-band
// selection tool of the user-interface script's windows.

#include "host/MPxContextCommand.h"

class SelectZykContextCmd : public MPxContextCommand {
public:
    static void* creator();
    MPxContext* makeObj() override;
};
