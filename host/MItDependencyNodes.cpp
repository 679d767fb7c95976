/*
 * Takes a snapshot of the scene graph's nodes as weak pointers and steps through it by index.
 * reset fills the list, and both it and next call skip, which leaves m_at on a live node of the
 * filter's kind or at the end.
 */
#include "host/MItDependencyNodes.h"

#include "host/core/ApiNumbering.h"
#include "host/core/HostScene.h"

using zykhost::HostScene;

MItDependencyNodes::MItDependencyNodes(MFn::Type filter, MStatus* status) : m_filter(filter)
{
    setStatus(status, reset(filter));
}

MStatus MItDependencyNodes::reset()
{
    return reset(m_filter);
}

MStatus MItDependencyNodes::reset(MFn::Type filter)
{
    // The new filter stays in force for later calls of reset without an argument.
    m_filter = filter;
    m_nodes.assign(HostScene::instance().graph().nodes().begin(), HostScene::instance().graph().nodes().end());
    m_at = 0;
    skip();
    return MS::kSuccess;
}

void MItDependencyNodes::skip()
{
    while (m_at < m_nodes.size()) {
        auto n = m_nodes[m_at].lock();
        if (n && n->isLive() &&
            (m_filter == MFn::kInvalid || MFn::isKindOf(n->apiType(), zykhost::ApiNumbering::typeFromApi(m_filter))))
            return;
        ++m_at;
    }
}

bool MItDependencyNodes::isDone(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return m_at >= m_nodes.size();
}

MStatus MItDependencyNodes::next()
{
    if (m_at >= m_nodes.size())
        return MStatus(MS::kFailure, "the walk is done");
    ++m_at;
    skip();
    return MS::kSuccess;
}

MObject MItDependencyNodes::item(MStatus* status) const
{
    if (m_at >= m_nodes.size()) {
        setStatus(status, MStatus(MS::kFailure, "the walk is done"));
        return MObject();
    }
    // The node may have been removed since skip stopped on it, so it is checked again; isDone
    // stays false until next moves on.
    auto n = m_nodes[m_at].lock();
    if (!n || !n->isLive()) {
        setStatus(status, MStatus(MS::kFailure, "the node was removed"));
        return MObject();
    }
    setStatus(status, MS::kSuccess);
    return n->handle();
}
