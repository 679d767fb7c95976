/*
 * Implements a material whose output colour copies its input colour, and a set that records which
 * faces of which mesh instances belong to it. Faces are assigned through forceElement, which first
 * takes them out of the live shading sets in the scene and then adds them to the target. Members
 * point to shapes weakly, so a set does not keep a shape alive.
 */
#include "host/core/ShadingNodes.h"

#include "host/MDataBlock.h"
#include "host/MFnNumericAttribute.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"
#include "host/core/MeshShapeNode.h"

#include <algorithm>

namespace zykhost {

MObject LambertNode::color, LambertNode::outColor, ShadingSetNode::surfaceShader;

void* LambertNode::creator()
{
    return new LambertNode();
}

MStatus LambertNode::initialize()
{
    MFnNumericAttribute n;
    color = n.create("color", "c", MFnNumericData::k3Float, 0.5);
    n.setKeyable(true);
    outColor = n.create("outColor", "oc", MFnNumericData::k3Float, 0.5);
    n.setStorable(false);
    // Both attributes are added before the dependency between them is declared; the first failure
    // skips the rest and is returned.
    MStatus st = addAttribute(color);
    if (st)
        st = addAttribute(outColor);
    if (st)
        st = attributeAffects(color, outColor);
    return st;
}

MStatus LambertNode::compute(const MPlug& plug, MDataBlock& block)
{
    // A request for a single channel is accepted too. All three channels are written at once, so
    // the whole parent plug can be set clean.
    if (plug != outColor && !(plug.isChild() && plug.parent() == outColor))
        return MS::kUnknownParameter;
    const float3& c = block.inputValue(color).asFloat3();
    block.outputValue(outColor).set(c[0], c[1], c[2]);
    block.setClean(MPlug(thisMObject(), outColor));
    return MS::kSuccess;
}

void* ShadingSetNode::creator()
{
    return new ShadingSetNode();
}

MStatus ShadingSetNode::initialize()
{
    MFnNumericAttribute n;
    surfaceShader = n.create("surfaceShader", "ss", MFnNumericData::k3Float, 0.0);
    return addAttribute(surfaceShader);
}

bool ShadingSetNode::contains(const NodeRecord& shape, unsigned int instance, int face) const
{
    // A shape that is gone locks to null and so matches nothing.
    for (const Member& m : m_members)
        if (m.shape.lock().get() == &shape && m.instance == instance && (m.whole || m.faces.count(face)))
            return true;
    return false;
}

void ShadingSetNode::removeFaces(const NodeRecord& shape, unsigned int instance, const std::vector<int>& faces,
                                 int faceCount)
{
    for (auto it = m_members.begin(); it != m_members.end();) {
        if (it->shape.lock().get() != &shape || it->instance != instance) {
            ++it;
            continue;
        }
        // An empty list stands for the whole instance, so its entry goes entirely.
        if (faces.empty()) {
            it = m_members.erase(it);
            continue;
        }
        // A whole member carries no face list, so the list is written out before faces are taken
        // from it: with 6 faces, removing face 2 leaves 0, 1, 3, 4 and 5.
        if (it->whole) {
            it->whole = false;
            for (int f = 0; f < faceCount; ++f)
                it->faces.insert(f);
        }
        for (int f : faces)
            it->faces.erase(f);
        if (it->faces.empty())
            it = m_members.erase(it);
        else
            ++it;
    }
}

MStatus ShadingSetNode::forceElement(const MObject& set, const MObject& shape, unsigned int instance,
                                     const std::vector<int>& faces)
{
    auto setRec = set.as<NodeRecord>();
    auto* target = setRec ? dynamic_cast<ShadingSetNode*>(setRec->user) : nullptr;
    if (!target)
        return MStatus(MS::kInvalidParameter, "not a shading set");
    auto shapeRec = shape.as<NodeRecord>();
    MeshShapeNode* mesh = nullptr;
    auto geometry = meshGeometryOf(shape, &mesh);
    if (!shapeRec || !mesh || !geometry)
        return MStatus(MS::kInvalidParameter, "not a mesh shape");
    const int faceCount = geometry->numPolygons();
    // Indices are checked before any set is touched, so a refused call changes nothing.
    for (int f : faces)
        if (f < 0 || f >= faceCount)
            return MStatus(MS::kInvalidParameter, "face index out of range");
    // A live target is stripped as well. If it held the whole instance and face 2 is forced, its
    // entry becomes an explicit list without 2, and the insert below puts 2 back.
    for (const auto& n : HostScene::instance().graph().nodes())
        if (auto* s = n->isLive() ? dynamic_cast<ShadingSetNode*>(n->user) : nullptr)
            s->removeFaces(*shapeRec, instance, faces, faceCount);
    Member* m = nullptr;
    for (Member& existing : target->m_members)
        if (existing.shape.lock() == shapeRec && existing.instance == instance)
            m = &existing;
    if (!m) {
        target->m_members.push_back({shapeRec, instance, false, {}});
        m = &target->m_members.back();
    }
    if (faces.empty()) {
        m->whole = true;
        m->faces.clear();
    } else if (!m->whole) {
        m->faces.insert(faces.begin(), faces.end());
    }
    return MS::kSuccess;
}

}  // namespace zykhost
