/*
 * Provides a node whose output is the time of the evaluation context, and dirties that output when
 * the scene's current time moves. No input attribute is declared to affect the output, so
 * currentTimeChanged has to do this after a change of time.
 */
#include "host/core/TimeNode.h"

#include "host/MDataBlock.h"
#include "host/MFnUnitAttribute.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"

namespace zykhost {

MObject TimeNode::outTime;

void* TimeNode::creator()
{
    return new TimeNode();
}

MStatus TimeNode::initialize()
{
    MFnUnitAttribute u;
    outTime = u.create("outTime", "o", MFnUnitAttribute::kTime, 0.0);
    u.setStorable(false);
    const MStatus st = addAttribute(outTime);
    markComputed(outTime);
    return st;
}

MStatus TimeNode::compute(const MPlug& plug, MDataBlock& block)
{
    if (plug != outTime)
        return MS::kUnknownParameter;
    block.outputValue(outTime).set(block.context().getTime());
    block.setClean(plug);
    return MS::kSuccess;
}

MObject sceneTimeNode()
{
    for (const auto& n : HostScene::instance().graph().nodes())
        if (n->isLive() && n->apiType() == MFn::kTime)
            return n->handle();
    return MObject();
}

void currentTimeChanged()
{
    // Loops over a copy of the node list, so a change to the graph's own list during propagation
    // cannot upset the iteration. Live time nodes are all dirtied, not just the first.
    for (const auto& n : std::vector(HostScene::instance().graph().nodes())) {
        if (!n->isLive() || n->apiType() != MFn::kTime)
            continue;
        const AttributeDef* a = TimeNode::outTime.as<AttributeDef>().get();
        n->markDirty(a);
        HostScene::instance().graph().propagateDirty(*n, PlugKey{a, {}});
    }
}

}  // namespace zykhost
