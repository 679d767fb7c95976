// The fracture-body command's "-check" report: the valid bodies whose mass is
// negative.

#include "src/fracture/FractureBodyCmd.h"

#include "engine/bodies/HardBody.h"
#include "src/bodies/rigidBodyNode.h"

MStringArray FractureBodyCmd::checkWarnings(const std::vector<rigidBodyNode*>& bodies)
{
    MStringArray warnings;
    for (rigidBodyNode* body : bodies)
        if (body->isMassNegative())
            warnings.append(MString("WARNING: body ") + body->hardBody()->info.getName() + " mass negative\n");
    return warnings;
}
