#include "host/MSceneMessage.h"

#include "host/core/ApiNumbering.h"
#include "host/core/HostScene.h"

MCallbackId MSceneMessage::addCallback(Message message, MBasicFunction fn, void* clientData, MStatus* status)
{
    // The message as the loaded plug-in's API numbers it, in the host's numbering.
    const int hostMessage = zykhost::ApiNumbering::messageFromApi(message);
    return zykhost::HostScene::instance().messages().addSceneCallback(hostMessage, fn, clientData, status);
}
