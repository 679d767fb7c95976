/*
 * Compares two Euler rotations given by flags and returns whether they are equivalent. One table
 * of flag names drives both newSyntax and doIt, so the order of its rows decides which number each
 * flag fills.
 */
#include "src/solver/ComputeRotDistCmd.h"

#include "host/MArgDatabase.h"
#include "host/MEulerRotation.h"

namespace {

struct RotationFlag {
    const char* shortName;
    const char* longName;
};

// First rotation x, y, z; second rotation x, y, z; tolerance.
constexpr RotationFlag kRotationFlags[] = {
    {"-rx", "-rotX"},   {"-ry", "-rotY"},   {"-rz", "-rotZ"},       {"-rx2", "-rotX2"},
    {"-ry2", "-rotY2"}, {"-rz2", "-rotZ2"}, {"-tol", "-tolerance"},
};

}  // namespace

void* ComputeRotDistCmd::creator()
{
    return new ComputeRotDistCmd;
}

MSyntax ComputeRotDistCmd::newSyntax()
{
    MSyntax syntax;
    for (const RotationFlag& flag : kRotationFlags)
        syntax.addFlag(flag.shortName, flag.longName, MSyntax::kDouble);
    syntax.enableQuery(false);
    syntax.enableEdit(false);
    return syntax;
}

MStatus ComputeRotDistCmd::doIt(const MArgList& args)
{
    const MArgDatabase db(syntax(), args);
    // Slots 0 to 2 are the first rotation, 3 to 5 the second and 6 the tolerance. A new table row
    // needs a larger array and loop bound.
    double value[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        if (db.isFlagSet(kRotationFlags[i].shortName))
            db.getFlagArgument(kRotationFlags[i].shortName, 0, value[i]);
    // The numbers are used as radians without conversion: "-rotX 90" means 90 radians.
    const MEulerRotation first(value[0], value[1], value[2], MEulerRotation::kXYZ);
    const MEulerRotation second(value[3], value[4], value[5], MEulerRotation::kXYZ);
    setResult(first.isEquivalent(second, value[6]));
    return MS::kSuccess;
}
