#include "host/MSceneMessage.h"

#include "host/core/HostScene.h"

MCallbackId MSceneMessage::addCallback(Message message, MBasicFunction fn, void* clientData, MStatus* status)
{
    return zykhost::HostScene::instance().messages().addSceneCallback(message, fn, clientData, status);
}
