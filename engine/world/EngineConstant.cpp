// The engine's constant; the older line has its own value in the file of the
// same name.
#include "engine/world/EngineFacade.h"

float engineConstant()
{
    return 2.9f;
}
