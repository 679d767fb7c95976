#pragma once

#include "host/HostArray.h"
#include "host/MStatus.h"
#include "host/core/MessageRegistry.h"

#include <vector>

class MCallbackIdArray : public zykhost::HostArray<MCallbackId> {
public:
    using HostArray::HostArray;
};

// Base of the message classes: callback removal.
class MMessage {
public:
    using MBasicFunction = void (*)(void* clientData);

    // Fails with kNotFound for an id that is not installed.
    static MStatus removeCallback(MCallbackId id);
    static MStatus removeCallbacks(MCallbackIdArray& ids);
};
