/*
 * Sorts the scene's shading sets into two tables when constructed: a material per set, and per
 * shape instance the memberships that point into the materials by index. faceMaterials() then
 * answers from these tables without going back to the sets.
 */
#include "host/core/FaceShading.h"

#include "host/MPlug.h"
#include "host/core/HostScene.h"
#include "host/core/ShadingNodes.h"

#include <algorithm>

namespace zykhost {

FaceShading::FaceShading()
{
    for (const auto& node : HostScene::instance().graph().nodes()) {
        auto* set = node->isLive() ? dynamic_cast<ShadingSetNode*>(node->user) : nullptr;
        if (!set)
            continue;
        Material m{node->name, MColor(kDefaultGrey, kDefaultGrey, kDefaultGrey)};
        // Without an incoming connection the plug's own value is ignored and the grey stays.
        const MPlug shader(node->handle(), ShadingSetNode::surfaceShader);
        if (shader.isDestination())
            m.colour = MColor(shader.child(0).asFloat(), shader.child(1).asFloat(), shader.child(2).asFloat());
        // Read before the push_back, so it is the position the new material gets.
        const int index = static_cast<int>(m_materials.size());
        m_materials.push_back(m);
        for (const ShadingSetNode::Member& member : set->members()) {
            // Members whose shape no longer exists are skipped.
            auto shape = member.shape.lock();
            if (!shape)
                continue;
            m_members[{shape.get(), member.instance}].push_back(
                {index, member.whole, std::vector<int>(member.faces.begin(), member.faces.end())});
        }
    }
}

std::vector<int> FaceShading::faceMaterials(const NodeRecord& shape, unsigned int instance, int faceCount) const
{
    // A negative count gives an empty result instead of a huge size.
    std::vector<int> out(static_cast<size_t>(std::max(faceCount, 0)), -1);
    const auto it = m_members.find({&shape, instance});
    if (it == m_members.end())
        return out;
    // A face lies in one set at a time; a whole membership covers every face.
    for (const Membership& m : it->second) {
        // Later memberships overwrite earlier ones.
        if (m.whole) {
            std::fill(out.begin(), out.end(), m.material);
            continue;
        }
        for (int f : m.faces)
            if (f >= 0 && f < faceCount)
                out[static_cast<size_t>(f)] = m.material;
    }
    return out;
}

}  // namespace zykhost
