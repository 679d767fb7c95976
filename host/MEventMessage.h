#pragma once

#include "host/MMessage.h"
#include "host/MString.h"

// Named events: "timeChanged" (sent inside setting the current time),
// "playbackRangeChanged", "SelectionChanged". An unknown name fails.
class MEventMessage : public MMessage {
public:
    static MCallbackId addEventCallback(const MString& eventName, MBasicFunction fn, void* clientData = nullptr,
                                        MStatus* status = nullptr);
};
