/*
 * Registers callbacks for named events by passing the request to the host scene's message
 * registry, which fills the status.
 */
#include "host/MEventMessage.h"

#include "host/core/HostScene.h"

MCallbackId MEventMessage::addEventCallback(const MString& eventName, MBasicFunction fn, void* clientData,
                                            MStatus* status)
{
    return zykhost::HostScene::instance().messages().addEventCallback(eventName, fn, clientData, status);
}
