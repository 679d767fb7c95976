/*
 * Removes message callbacks, singly or in batches, through the scene's message registry.
 */
#include "host/MMessage.h"

#include "host/core/HostScene.h"

MStatus MMessage::removeCallback(MCallbackId id)
{
    return zykhost::HostScene::instance().messages().remove(id);
}

MStatus MMessage::removeCallbacks(MCallbackIdArray& ids)
{
    MStatus result;
    for (unsigned int i = 0; i < ids.length(); ++i) {
        const MStatus st = removeCallback(ids[i]);
        // A failure does not stop the loop; the last one is returned.
        if (!st)
            result = st;
    }
    return result;
}
