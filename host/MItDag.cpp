/*
 * Walks the live DAG and offers its paths one at a time. build() collects every accepted path up
 * front, and the other methods only move an index over that list or read the entry under it. Nodes
 * added later therefore do not show up until reset() builds the list again.
 */
#include "host/MItDag.h"

#include "host/core/ApiNumbering.h"
#include "host/core/HostScene.h"

#include <deque>

using zykhost::HostScene;
using zykhost::NodeRecord;

MItDag::MItDag(TraversalType type, MFn::Type filter, MStatus* status) : m_type(type), m_filter(filter)
{
    build();
    setStatus(status, MS::kSuccess);
}

void MItDag::build()
{
    m_paths.clear();
    m_index = 0;
    using Nodes = std::vector<std::shared_ptr<NodeRecord>>;
    std::deque<Nodes> work;
    // The walk starts at live DAG nodes that have no parent.
    for (const auto& n : HostScene::instance().graph().nodes())
        if (n->isLive() && MFn::isKindOf(n->apiType(), MFn::kDagNode) && n->dagParents.empty())
            work.push_back({n});
    // Each child gets its own copy of the path, so a node with two parents is listed once for each
    // way down to it. Children that have expired or are no longer live are skipped.
    auto childPaths = [](const Nodes& path) {
        std::vector<Nodes> out;
        for (const auto& w : path.back()->dagChildren)
            if (auto c = w.lock(); c && c->isLive()) {
                Nodes p = path;
                p.push_back(c);
                out.push_back(std::move(p));
            }
        return out;
    };
    // The filter decides only what is listed. The children of a rejected path are still visited,
    // so a match below it is found.
    auto accept = [&](const Nodes& path) {
        if (m_filter == MFn::kInvalid ||
            MFn::isKindOf(path.back()->apiType(), zykhost::ApiNumbering::typeFromApi(m_filter)))
            m_paths.push_back(MDagPath::fromNodes(path));
    };
    if (m_type == kBreadthFirst) {
        while (!work.empty()) {
            // Moved out before the pop, which destroys the front element.
            Nodes path = std::move(work.front());
            work.pop_front();
            accept(path);
            for (auto& c : childPaths(path))
                work.push_back(std::move(c));
        }
        return;
    }
    // Depth first: a stack holding the pending paths, first child on top.
    std::vector<Nodes> stack(work.rbegin(), work.rend());
    while (!stack.empty()) {
        Nodes path = std::move(stack.back());
        stack.pop_back();
        accept(path);
        auto kids = childPaths(path);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(std::move(*it));
    }
}

bool MItDag::isDone(MStatus* status) const
{
    setStatus(status, MS::kSuccess);
    return m_index >= m_paths.size();
}

MStatus MItDag::next()
{
    // The index stops at the end, so further calls do no harm and still report success.
    if (m_index < m_paths.size())
        ++m_index;
    return MS::kSuccess;
}

MStatus MItDag::reset()
{
    build();
    return MS::kSuccess;
}

MObject MItDag::item(MStatus* status) const
{
    // This check must come before m_paths is indexed, as an empty walk or a finished one has no
    // current entry.
    if (isDone()) {
        setStatus(status, MStatus(MS::kFailure, "the iteration is over"));
        return MObject();
    }
    return m_paths[m_index].node(status);
}

MStatus MItDag::getPath(MDagPath& path) const
{
    if (isDone())
        return MStatus(MS::kFailure, "the iteration is over");
    path = m_paths[m_index];
    return MS::kSuccess;
}

MString MItDag::fullPathName(MStatus* status) const
{
    if (isDone()) {
        setStatus(status, MStatus(MS::kFailure, "the iteration is over"));
        return MString();
    }
    return m_paths[m_index].fullPathName(status);
}

unsigned int MItDag::depth(MStatus* status) const
{
    if (isDone()) {
        setStatus(status, MStatus(MS::kFailure, "the iteration is over"));
        return 0;
    }
    setStatus(status, MS::kSuccess);
    // A path of length 1 has depth 0.
    return m_paths[m_index].length() - 1;
}
