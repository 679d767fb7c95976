/*
 * Lists the transforms that sit above a fracture body's fragments. redoIt gathers the objects,
 * takes the fracture node from the first of them, and calls appendTransformNames for that node and
 * then for each node its clusters plug feeds. All the calls append to one string array, so the
 * order of the calls is the order of the result.
 */
#include "src/fracture/queryZykFBodyCmd.h"

#include "host/MDagPath.h"
#include "host/MFnDagNode.h"
#include "host/MPlug.h"
#include "host/MPlugArray.h"
#include "src/bodies/rigidBodyNode.h"
#include "src/fracture/FractureBodyNode.h"
#include "src/fracture/FractureCommandLinks.h"
#include "src/fracture/FractureLineTraits.h"

namespace {

const char* const kTransformsFlag = "-gtn";

// Appends the names of the parent transforms of the node's fragments.
void appendTransformNames(const MObject& node, MStringArray& names)
{
    for (const rigidBodyNode* fragment : fragmentsFedBy(node)) {
        // The path ends at the fragment's own node, so one pop gives its parent.
        MDagPath path;
        if (!MDagPath::getAPathTo(fragment->thisMObject(), path) || !path.pop() || !path.isValid() ||
            !path.hasFn(MFn::kTransform))
            continue;
        names.append(MFnDagNode(path).name());
    }
}

}  // namespace

void* queryZykFBodyCmd::creator()
{
    return new queryZykFBodyCmd;
}

MSyntax queryZykFBodyCmd::newSyntax()
{
    MSyntax syntax;
    syntax.addFlag(kTransformsFlag, "-getTransformNodes");
    takeObjects(syntax);
    return syntax;
}

MStatus queryZykFBodyCmd::redoIt()
{
    if (!collectObjects()) {
        displayError("not fracture body selected");
        return MS::kFailure;
    }
    // The objects are checked first, so even a call without the flag fails when none can be
    // collected.
    if (!arguments().isFlagSet(kTransformsFlag))
        return MS::kSuccess;
    FractureBodyNode* fracture = fractureNodeAt(objects(), 0);
    if (!fracture) {
        displayError("not fracture body selected");
        return MS::kFailure;
    }
    const MObject node = fracture->thisMObject();
    MStringArray names;
    appendTransformNames(node, names);
    // Outside a template a discarded branch is still compiled, so FractureBodyNode::clusters must
    // exist whichever value the constant has.
    if constexpr (fractureline::kHasClusters) {
        MPlugArray clusters;
        MPlug(node, FractureBodyNode::clusters).connectedTo(clusters, false, true);
        for (unsigned i = 0; i < clusters.length(); ++i)
            appendTransformNames(clusters[i].node(), names);
    }
    setResult(names);
    return MS::kSuccess;
}
