// Whether the input of the rigid body's collision shape is animated: the
// shape's `inShape` plug itself, or, for the mesh feeding it, an animated
// node driving the "matrix" of a matrix history node in front of its
// "inMesh", or a world-mesh history node feeding that "inMesh".

#include "src/bodies/rigidBodyNode.h"

#include "host/MAnimUtil.h"
#include "host/MFnDependencyNode.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/bodies/collisionShapeNode.h"
#include "src/shatter/ShatterLineTraits.h"

namespace {

// Host type of the history node whose "matrix" input places a mesh (344 in
// the newer API's numbering).
constexpr int kMatrixHistoryType = 343;

// The plugs feeding `plug` (it as destination); empty when none.
MPlugArray feeders(const MPlug& plug)
{
    MPlugArray sources;
    if (!plug.connectedTo(sources, true, false))
        sources.clear();
    return sources;
}

// A matrix history node in front of the mesh's "inMesh" whose "matrix" is
// driven by an animated node.
bool placedByAnimatedMatrix(const MPlug& inMesh)
{
    bool found = false;
    const MPlugArray inputs = feeders(inMesh);
    for (unsigned i = 0; i < inputs.length(); ++i) {
        const MObject history = inputs[i].node();
        if (history.apiType() != kMatrixHistoryType)
            continue;
        MStatus st;
        const MPlug matrix = MFnDependencyNode(history).findPlug("matrix", false, &st);
        if (!st || matrix.isNull())
            continue;
        const MPlugArray drivers = feeders(matrix);
        for (unsigned k = 0; k < drivers.length(); ++k)
            if (MAnimUtil::isAnimated(drivers[k].node(), false)) {
                found = true;
                break;
            }
    }
    return found;
}

}  // namespace

bool rigidBodyNode::shapeInputAnimated(const MObject& shape) const
{
    const MPlug input(shape, collisionShapeNode::inShape);
    if (MAnimUtil::isAnimated(input, false))
        return true;
    const MPlugArray sources = feeders(input);
    if (sources.length() == 0)
        return false;
    const MFnDependencyNode mesh(sources[0].node());
    MStatus st;
    const MPlug inMesh = mesh.findPlug("inMesh", false, &st);
    if (!st || inMesh.isNull())
        return false;
    if (placedByAnimatedMatrix(inMesh))
        return true;
    const MPlugArray inputs = feeders(inMesh);
    for (unsigned i = 0; i < inputs.length(); ++i)
        if (inputs[i].node().apiType() == shatterline::kWorldMeshHistoryType)
            return true;
    return false;
}
