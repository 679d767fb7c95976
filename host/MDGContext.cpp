/*
 * Resolves a context's time, reading the scene for normal contexts.
 */
#include "host/MDGContext.h"

#include "host/core/HostScene.h"

const MDGContext MDGContext::fsNormal;

MTime MDGContext::getTime() const
{
    return m_normal ? zykhost::HostScene::instance().currentTime() : m_time;
}
