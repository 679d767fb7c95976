#pragma once
// "selectZykContext": the context command that makes the rubber-band
// selection tool of the user-interface script's windows. Registered under its
// final name; until the tool itself is built, the command makes the host's
// plain selection tool.

#include "host/MPxContextCommand.h"
#include "host/MString.h"

class SelectZykContextCmd : public MPxContextCommand {
public:
    static void* creator();
    MPxContext* makeObj() override;

    // Help text of the tool.
    static const MString helpText;
};
