#pragma once
// "dComputeRotDist": whether two rotations given as XYZ Euler angles in
// radians ("-rotX" .. "-rotZ" and "-rotX2" .. "-rotZ2", each 0 when absent)
// are equivalent within "-tolerance" (default 0). The result is a boolean.

#include "host/MPxCommand.h"
#include "host/MSyntax.h"

class ComputeRotDistCmd : public MPxCommand {
public:
    static void* creator();
    static MSyntax newSyntax();

    MStatus doIt(const MArgList& args) override;
};
