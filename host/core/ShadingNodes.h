#pragma once

#include "host/MPxNode.h"

#include <memory>
#include <set>
#include <vector>

namespace zykhost {

class NodeRecord;

// A lambert material: "color" (three floats) and "outColor", which follows it.
class LambertNode : public MPxNode {
public:
    static MObject color, outColor;
    static void* creator();
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& block) override;
};

// A shading set ("initialShadingGroup" and the sets made by scripts):
// "surfaceShader" takes a material's outColor; members are mesh instances,
// whole or by faces. A face belongs to one set at a time: adding it to a set
// takes it out of every other (the "-forceElement" rule).
class ShadingSetNode : public MPxNode {
public:
    static MObject surfaceShader;
    static void* creator();
    static MStatus initialize();

    struct Member {
        std::weak_ptr<NodeRecord> shape;
        unsigned int instance = 0;
        bool whole = false;
        std::set<int> faces;
    };
    const std::vector<Member>& members() const { return m_members; }
    // Whether face `face` of the instance is in this set.
    bool contains(const NodeRecord& shape, unsigned int instance, int face) const;

    // Makes the whole instance (faces empty) or the given faces members of
    // this set, taking them out of every other shading set.
    static MStatus forceElement(const MObject& set, const MObject& shape, unsigned int instance,
                                const std::vector<int>& faces);

private:
    void removeFaces(const NodeRecord& shape, unsigned int instance, const std::vector<int>& faces, int faceCount);
    std::vector<Member> m_members;
};

}  // namespace zykhost
