// The fracture-body command's "-check" report in the older line: every pair of
// valid bodies whose oriented boxes overlap, the first body's pairs first; the
// scan ends after the first body whose pairs bring the count to the limit.

#include "src/fracture/FractureBodyCmd.h"

#include "engine/bodies/HardBody.h"
#include "engine/world/EngineFacade.h"
#include "engine/world/PublicWorld.h"
#include "src/bodies/rigidBodyNode.h"

namespace {

// The scan stops once this many warnings are held.
constexpr unsigned kWarningLimit = 15;

}  // namespace

MStringArray FractureBodyCmd::checkWarnings(const std::vector<rigidBodyNode*>& bodies)
{
    MStringArray warnings;
    if (!activeWorld)
        return warnings;
    for (size_t i = 0; i < bodies.size(); ++i) {
        HardBody* first = bodies[i]->hardBody();
        for (size_t j = i + 1; j < bodies.size(); ++j) {
            HardBody* second = bodies[j]->hardBody();
            if (first && second && activeWorld->testBodyBoxes(first, second))
                warnings.append(MString("WARNING: bodies ") + first->info.getName() + " " + second->info.getName() +
                                "\n");
        }
        if (warnings.length() >= kWarningLimit)
            break;
    }
    return warnings;
}
