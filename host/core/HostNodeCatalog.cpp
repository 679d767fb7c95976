#include "host/core/HostNodeCatalog.h"

#include "host/core/AnimCurveNode.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/MeshShapeNode.h"
#include "host/core/TimeNode.h"
#include "host/core/TransformNode.h"

namespace zykhost {

const std::vector<HostNodeEntry>& hostNodeCatalog()
{
    static const std::vector<HostNodeEntry> catalog = {
        {"transform", HostTypeIds::kTransform, MFn::kTransform, &TransformNode::creator, &TransformNode::initialize},
        {"mesh", HostTypeIds::kMesh, MFn::kMesh, &MeshShapeNode::creator, &MeshShapeNode::initialize},
        {"time", HostTypeIds::kTime, MFn::kTime, &TimeNode::creator, &TimeNode::initialize},
        {"animCurve", HostTypeIds::kAnimCurve, MFn::kAnimCurve, &AnimCurveNode::creator, &AnimCurveNode::initialize},
    };
    return catalog;
}

} // namespace zykhost
