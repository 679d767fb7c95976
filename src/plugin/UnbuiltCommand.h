#pragma once
// Base of the commands that are registered under their final names but whose
// work is not part of this build yet. Running one displays
// "<command>: not available in this build" as an error and fails, so a
// script that calls it stops with a clear message instead of silently
// getting nothing.

#include "host/MPxCommand.h"

class UnbuiltCommand : public MPxCommand {
public:
    MStatus doIt(const MArgList& args) override;

protected:
    explicit UnbuiltCommand(const char* commandName) : m_commandName(commandName) {}

private:
    const char* m_commandName;
};
