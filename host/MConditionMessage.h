#pragma once

#include "host/MMessage.h"
#include "host/MString.h"

// Host condition states ("playingBack", "busy").
class MConditionMessage : public MMessage {
public:
    // The state of a condition; an unknown condition is false with kInvalidParameter.
    static bool getConditionState(const MString& name, MStatus* status = nullptr);
};
