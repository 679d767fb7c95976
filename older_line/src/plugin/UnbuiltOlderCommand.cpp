/*
 * Builds the flag and object syntaxes of two commands, each falling back on the current selection
 * when the caller names no objects.
 */
#include "src/plugin/UnbuiltOlderCommand.h"

namespace unbuiltolder {

MSyntax newFractureBodySyntax()
{
    MSyntax s;
    s.addFlag("-dTh", "-distanceThr", MSyntax::kDouble);
    s.addFlag("-n", "-name", MSyntax::kString);
    s.addFlag("-chk", "-check", MSyntax::kBoolean);
    // No value type: giving the flag is the whole message, whereas "-chk" needs a boolean after
    // it.
    s.addFlag("-nea", "-nearest");
    s.setObjectType(MSyntax::kSelectionList);
    s.useSelectionAsDefault(true);
    return s;
}

MSyntax deleteFractureBodySyntax()
{
    MSyntax s;
    s.addFlag("-db", "-deleteBodies");
    s.setObjectType(MSyntax::kSelectionList);
    s.useSelectionAsDefault(true);
    return s;
}

}  // namespace unbuiltolder
