/*
 * Registers callbacks for nodes entering and leaving the graph. Both methods hand their arguments
 * to the scene's message registry and differ only in the Kind they pass; the registry supplies the
 * returned id and fills the status.
 */
#include "host/MDGMessage.h"

#include "host/core/HostScene.h"

using Kind = zykhost::MessageRegistry::Kind;

MCallbackId MDGMessage::addNodeAddedCallback(MNodeFunction fn, const MString& nodeType, void* clientData,
                                             MStatus* status)
{
    return zykhost::HostScene::instance().messages().addNodeCallback(Kind::NodeAdded, nodeType, fn, clientData, status);
}

MCallbackId MDGMessage::addNodeRemovedCallback(MNodeFunction fn, const MString& nodeType, void* clientData,
                                               MStatus* status)
{
    return zykhost::HostScene::instance().messages().addNodeCallback(Kind::NodeRemoved, nodeType, fn, clientData,
                                                                     status);
}
