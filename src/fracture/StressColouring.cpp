// The stress colours of a fracture body's fragments (see StressColouring.h).

#include "src/fracture/StressColouring.h"

#include "engine/bodies/HardBody.h"
#include "engine/fracture/DynamicStress.h"
#include "engine/fracture/FractureBody.h"
#include "host/MArrays.h"
#include "host/MFnDependencyNode.h"
#include "host/MFnMesh.h"
#include "host/MPlugArray.h"
#include "host/MPoint.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureClusterCalls.h"
#include "src/fracture/FractureLineTraits.h"
#include "src/plugin/UserNode.h"
#include "src/solver/SceneHelpers.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace {

// The hue of the stress colours: blue.
constexpr double kStressHue = 0.666667;
// A joint with a break energy above this paints red.
constexpr double kBreakEnergyTolerance = 1e-5;
// The tolerance of a joint that does not break by force: the largest float.
constexpr double kUnbreakableTolerance = static_cast<double>(FLT_MAX);
// The green of a selected fragment.
constexpr float kHighlightGreen = 0.75f;

struct JointShade {
    Mgc::MgcVector3 position;
    double tolerance;
    double energy;
};

// The tolerance a joint shades with: its break tolerance when it breaks by
// force; otherwise unbounded (the largest float, or in the line with the
// older shading the largest double, where a joint breaking only by frame
// shades with none).
double shadingTolerance(const DynamicStress& joint)
{
    if (joint.isBreakableByForce())
        return joint.get_break_tolerance();
    if constexpr (fractureline::kOlderStressShading)
        return joint.isBreakableByFrame() ? 0.0 : DBL_MAX;
    return kUnbreakableTolerance;
}

// Makes the stress colour set current; in the line that does so, a mesh
// without it gets it first (under the name the host gives).
bool makeStressSetCurrent(MFnMesh& fn)
{
    if (fn.setCurrentColorSetName(kStressColourSet))
        return true;
    if constexpr (fractureline::kOlderStressShading) {
        MStatus st;
        const MString made = fn.createColorSetWithName(kStressColourSet, &st);
        return st && fn.setCurrentColorSetName(made);
    }
    return false;
}

// Paints every vertex of the mesh with colourOf(world position), when the
// mesh has the stress colour set.
template <class ColourOf>
void paintMesh(const MObject& mesh, ColourOf colourOf)
{
    if (mesh.isNull())
        return;
    MFnMesh fn(mesh);
    if (!makeStressSetCurrent(fn))
        return;
    const int count = fn.numVertices();
    MColorArray colours;
    MIntArray indices;
    for (int i = 0; i < count; ++i) {
        MPoint x;
        fn.getPoint(i, x, MSpace::kWorld);
        colours.append(colourOf(x));
        indices.append(i);
    }
    fn.setVertexColors(colours, indices);
    fn.updateSurface();
}

}  // namespace

MColor hsvToRgb(double h, double s, double v)
{
    MColor rgb(0.0f, 0.0f, 0.0f, 1.0f);
    const float c = static_cast<float>(h * 360.0 / 60.0);
    // Truncated towards zero; the remainder keeps the sign of c.
    const int k = static_cast<int>(c) % 6;
    const float f = c - static_cast<float>(k);
    const float p = static_cast<float>((1.0 - s) * v);
    const float q = static_cast<float>((1.0 - f * s) * v);
    const float t = static_cast<float>((1.0 - (1.0 - f) * s) * v);
    const float w = static_cast<float>(v);
    switch (k) {
    case 0: rgb = MColor(w, t, p); break;
    case 1: rgb = MColor(q, w, p); break;
    case 2: rgb = MColor(p, w, t); break;
    case 3: rgb = MColor(p, q, w); break;
    case 4: rgb = MColor(t, p, w); break;
    case 5: rgb = MColor(w, p, q); break;
    default: break;
    }
    return rgb;
}

MObject stressColourMesh(const MObject& fragment)
{
    if (fragment.isNull())
        return MObject();
    const MObject shape = sourceNodeOf(MFnDependencyNode(fragment).findPlug("inCollisionShape"));
    if (shape.isNull() || MFnDependencyNode(shape).typeId() != collisionShapeNode::id)
        return MObject();
    return sourceNodeOf(MFnDependencyNode(shape).findPlug("inShape"));
}

void FractureBodyNode::createStressColorSets()
{
    MPlugArray fed;
    if (!plugOf(rigidBodies).connectedTo(fed, false, true))
        return;
    for (unsigned i = 0; i < fed.length(); ++i) {
        const MObject mesh = stressColourMesh(fed[i].node());
        if (!mesh.isNull())
            MFnMesh(mesh).createColorSetWithName(kStressColourSet);
    }
}

void FractureBodyNode::showStressColors(const MObject& fragment, short highlight)
{
    if (fragment.isNull())
        return;
    const double threshold = getStressThreshold();
    rigidBodyNode* node = userNodeOf<rigidBodyNode>(fragment);
    HardBody* body = node ? node->hardBody() : nullptr;
    if (!body)
        return;
    if (body->isStatic()) {
        paintMesh(stressColourMesh(fragment), [](const MPoint&) { return MColor(0.0f, 0.0f, 0.0f, 1.0f); });
        return;
    }

    std::vector<JointShade> joints;
    if (fractureBody)
        for (DynamicStress* j = fractureBody->getFirstBodyJoint(body); j; j = fractureBody->getNextBodyJoint(body))
            joints.push_back({j->getWorldPosition(), shadingTolerance(*j), j->getBreakEnergy()});
    if (joints.empty())
        return;

    paintMesh(stressColourMesh(fragment), [&](const MPoint& x) {
        const Mgc::MgcVector3 at(x.x, x.y, x.z);
        // The first of equally near joints wins.
        size_t nearest = 0;
        double best = (joints[0].position - at).SquaredLength();
        for (size_t k = 1; k < joints.size(); ++k) {
            const double d = (joints[k].position - at).SquaredLength();
            if (d < best) {
                best = d;
                nearest = k;
            }
        }
        const JointShade& joint = joints[nearest];
        double saturation = 1.0, value = 1.0;
        if (threshold > joint.tolerance)
            saturation = joint.tolerance / threshold;
        else if (joint.tolerance > threshold)
            value = threshold / joint.tolerance;
        MColor colour = hsvToRgb(kStressHue, saturation, value);
        if (joint.energy > kBreakEnergyTolerance)
            colour = MColor(std::min(colour.b + 0.5f, 1.0f), 0.0f, 0.0f, colour.a);
        if (highlight > 0) {
            colour.g = kHighlightGreen;
            if constexpr (!fractureline::kOlderStressShading)
                colour.r = 0.0f;
        }
        return colour;
    });
}

void FractureBodyNode::refreshStressColors()
{
    MPlugArray fed;
    if (plugOf(rigidBodies).connectedTo(fed, false, true))
        for (unsigned i = 0; i < fed.length(); ++i)
            showStressColors(fed[i].node(), 0);
    for (const MObject& cluster : clusterNodes())
        clusterRefreshStressColors(cluster);
}
