#pragma once
// Commands that the older line registers under names of its own while their
// work is not part of this build yet. Each takes its final flags and objects,
// so that a script calling it as it will be called stops with
// "<name>: not available in this build" (see UnbuiltCommand) rather than a
// syntax error.

#include "host/MSyntax.h"
#include "src/plugin/UnbuiltCommand.h"

template <const char* Name, MSyntax (*Syntax)()>
class UnbuiltOlderCommand : public UnbuiltCommand {
public:
    UnbuiltOlderCommand() : UnbuiltCommand(Name) {}
    static void* creator() { return new UnbuiltOlderCommand; }
    static MSyntax newSyntax() { return Syntax(); }
};

namespace unbuiltolder {

inline constexpr char kNewFractureBody[] = "new_dFractureBody";
inline constexpr char kDeleteFractureBody[] = "delete_dFBody";

// "-dTh"/"-distanceThr" (double), "-n"/"-name" (string), "-chk"/"-check"
// (bool), "-nea"/"-nearest"; the selection as objects.
MSyntax newFractureBodySyntax();
// "-db"/"-deleteBodies"; the selection as objects.
MSyntax deleteFractureBodySyntax();

// The older names of the commands that build and delete fracture bodies.
using NewFractureBodyCmd = UnbuiltOlderCommand<kNewFractureBody, newFractureBodySyntax>;
using DeleteFractureBodyCmd = UnbuiltOlderCommand<kDeleteFractureBody, deleteFractureBodySyntax>;

}  // namespace unbuiltolder
