#pragma once

#include "host/MColor.h"
#include "host/MString.h"
#include "host/core/NodeRecord.h"

#include <map>
#include <utility>
#include <vector>

namespace zykhost {

// Which shading set each face of the scene's mesh instances lies in, and
// the colour of each set: the colour its "surfaceShader" receives (a
// lambert's "outColor", which follows its "color"), or the lambert default
// grey when nothing feeds it. Taken from the scene at construction, in one
// pass over the sets; later changes of the scene are not seen.
class FaceShading {
public:
    struct Material {
        MString name;  // the shading set's name
        MColor colour;
    };

    // Colour of a face in no set, and of a set without a shader.
    static constexpr float kDefaultGrey = 0.5f;

    FaceShading();

    // Sets in scene order.
    const std::vector<Material>& materials() const { return m_materials; }
    // One entry per face of the instance: the index of its set in
    // materials(), or -1 for a face in no set.
    std::vector<int> faceMaterials(const NodeRecord& shape, unsigned int instance, int faceCount) const;

private:
    struct Membership {
        int material;
        bool whole;
        std::vector<int> faces;
    };
    std::vector<Material> m_materials;
    std::map<std::pair<const NodeRecord*, unsigned int>, std::vector<Membership>> m_members;
};

}  // namespace zykhost
