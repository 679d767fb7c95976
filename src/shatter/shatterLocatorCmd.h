#pragma once
// "zykShatterPreview": fills the shatter preview locator with seed points.
// The command is registered under its final name; its work is not part of
// this build yet (see UnbuiltCommand).

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

class shatterLocatorCmd : public UnbuiltCommand {
public:
    shatterLocatorCmd() : UnbuiltCommand("zykShatterPreview") {}
    static void* creator();
    static MSyntax newSyntax();
};
