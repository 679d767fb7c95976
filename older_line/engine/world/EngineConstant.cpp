// The engine's constant, older value.
#include "engine/world/EngineFacade.h"

float engineConstant()
{
    return 2.0f;
}
