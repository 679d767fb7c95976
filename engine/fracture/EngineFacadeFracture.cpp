// The engine facade's constructors and release of fracture bodies and stress
// joints (declared with the rest of the facade in engine/world/EngineFacade.h).

#include "engine/world/EngineFacade.h"

#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "engine/world/PublicWorld.h"

#include <new>

void releaseFractureBody(FractureBody** body)
{
    if (!body) {
        return;
    }
    if (activeWorld && *body) {
        activeWorld->removeBody(*body, nullptr);
    }
    if (*body) {
        // The body owns its joints and child bodies; the fragments belong to
        // the host.
        (*body)->clearLists();
        delete *body;
    }
    *body = nullptr;
}

FractureBody* createFractureBody()
{
    return new (std::nothrow) FractureBody();
}

DynamicStress* createDynamicStress()
{
    return new (std::nothrow) DynamicStress();
}
