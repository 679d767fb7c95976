/*
 * Builds the command object and its flag syntax: two string flags, an unsigned frame and two bare
 * switches, with query and edit off.
 */
#include "src/solver/dResumeCmd.h"

void* dResumeCmd::creator()
{
    return new dResumeCmd;
}

MSyntax dResumeCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag("-nod", "-node", MSyntax::kString);
    syntax.addFlag("-fno", "-fnode", MSyntax::kString);
    syntax.addFlag("-fr", "-frame", MSyntax::kUnsigned);
    syntax.addFlag("-dyn", "-dynamics");
    syntax.addFlag("-ani", "-animation");
    syntax.enableQuery(false);
    syntax.enableEdit(false);
    return syntax;
}
