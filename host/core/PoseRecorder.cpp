/*
 * Collects the transforms under a root, or in the whole scene, and appends their world poses to a
 * CSV file. open prepares the stream and the header line; writeFrame then walks the DAG again for
 * each call through transformsToRecord and collectTransforms, so nodes added or removed between
 * frames are picked up. The stream and the root name live in the recorder from open onwards.
 */
#include "host/core/PoseRecorder.h"

#include "host/MDagPath.h"
#include "host/MFnTransform.h"
#include "host/MQuaternion.h"
#include "host/core/HostScene.h"
#include "host/core/PlugPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace zykhost {

namespace {

using NodePtr = std::shared_ptr<NodeRecord>;

// Paths of the transforms at and below `start` (a path from the world),
// depth first in child order, each node once.
void collectTransforms(std::vector<NodePtr>& path, std::set<const NodeRecord*>& seen, std::vector<MDagPath>& out)
{
    // Held by value: the push_back below may reallocate path and leave a reference dangling.
    const NodePtr node = path.back();
    // The insert comes last, so a node enters seen only when its path is recorded. An instanced
    // transform keeps the first path found; a node that is no transform is passed over but its
    // children are still visited.
    if (node->isLive() && MObject(node).isHostKind(MFn::kTransform) && seen.insert(node.get()).second)
        out.push_back(MDagPath::fromNodes(path));
    for (const auto& w : node->dagChildren) {
        auto child = w.lock();
        if (!child || !child->isLive())
            continue;
        path.push_back(child);
        collectTransforms(path, seen, out);
        path.pop_back();
    }
}

MStatus transformsToRecord(const MString& root, std::vector<MDagPath>& out)
{
    std::set<const NodeRecord*> seen;
    if (root.isEmpty()) {
        for (const auto& node : HostScene::instance().graph().nodes()) {
            if (!node->isLive() || !node->dagParents.empty() || !MObject(node).isHostKind(MFn::kDagNode))
                continue;
            std::vector<NodePtr> path{node};
            collectTransforms(path, seen, out);
        }
        return MS::kSuccess;
    }
    auto node = findNodeByPath(root);
    MDagPath rootPath;
    if (!node || !MDagPath::getAPathTo(node->handle(), rootPath))
        return MStatus(MS::kNotFound, "no DAG node named '" + root + "' to record the poses below");
    // The root itself is not recorded: only what lies below it.
    seen.insert(node.get());
    std::vector<NodePtr> path = rootPath.nodes();
    collectTransforms(path, seen, out);
    return MS::kSuccess;
}

}  // namespace

MStatus PoseRecorder::open(const std::string& path, const MString& root, bool append,
                           std::unique_ptr<PoseRecorder>& recorder)
{
    std::unique_ptr<PoseRecorder> r(new PoseRecorder());
    r->m_path = path;
    r->m_root = root;
    r->m_out.open(path, append ? std::ios::binary | std::ios::app : std::ios::binary | std::ios::trunc);
    if (!r->m_out)
        return MStatus(MS::kFailure,
                       MString(("cannot write the pose file '" + path + "': " + std::strerror(errno)).c_str()));
    if (!append || r->m_out.tellp() == std::streampos(0))
        r->m_out << kHeader << '\n';
    r->m_out.flush();
    if (!r->m_out)
        return MStatus(MS::kFailure, MString(("cannot write the pose file '" + path + "'").c_str()));
    // Handed over only after the header is flushed, so a failed open leaves the caller's pointer
    // as it was.
    recorder = std::move(r);
    return MS::kSuccess;
}

MStatus PoseRecorder::writeFrame(double frame)
{
    std::vector<MDagPath> transforms;
    MStatus st = transformsToRecord(m_root, transforms);
    if (!st)
        return st;
    const double seconds = HostScene::instance().currentTime().as(MTime::kSeconds);
    // Room for the longest output: 22 + 24 characters and two commas in when, seven times 25 and a
    // newline (176) in pose.
    char when[64], pose[256];
    std::snprintf(when, sizeof when, "%.15g,%.17g,", frame, seconds);
    for (const MDagPath& path : transforms) {
        const MFnTransform fn(path);
        const MVector t = fn.getTranslation(MSpace::kWorld);
        MQuaternion q;
        fn.getRotation(q, MSpace::kWorld);
        // q and -q are the same rotation, so flipping all four parts changes only the sign
        // convention.
        if (q.w < 0.0)
            q = MQuaternion(-q.x, -q.y, -q.z, -q.w);
        std::snprintf(pose, sizeof pose, ",%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\n", t.x, t.y, t.z, q.w, q.x, q.y,
                      q.z);
        m_out << when << path.nodes().back()->name.asChar() << pose;
    }
    m_out.flush();
    if (!m_out)
        return MStatus(MS::kFailure, MString(("writing the pose file '" + m_path + "' failed").c_str()));
    return MS::kSuccess;
}

}  // namespace zykhost
