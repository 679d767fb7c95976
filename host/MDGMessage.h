#pragma once

#include "host/MMessage.h"
#include "host/MObject.h"
#include "host/MString.h"

// Node added and removed messages, filtered by node type name ("dependNode":
// every node). Node added is sent once the node is named, parented and
// post-constructed; node removed before any of its connections is broken.
class MDGMessage : public MMessage {
public:
    using MNodeFunction = void (*)(MObject& node, void* clientData);

    static MCallbackId addNodeAddedCallback(MNodeFunction fn, const MString& nodeType = "dependNode",
                                            void* clientData = nullptr, MStatus* status = nullptr);
    static MCallbackId addNodeRemovedCallback(MNodeFunction fn, const MString& nodeType = "dependNode",
                                              void* clientData = nullptr, MStatus* status = nullptr);
};
