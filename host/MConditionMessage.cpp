/*
 * Answers condition queries from the message registry of the one scene.
 */
#include "host/MConditionMessage.h"

#include "host/core/HostScene.h"

bool MConditionMessage::getConditionState(const MString& name, MStatus* status)
{
    return zykhost::HostScene::instance().messages().conditionState(name, status);
}
