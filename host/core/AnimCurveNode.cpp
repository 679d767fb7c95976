/*
 * Keeps a sorted list of keys and interpolates it when the dependency graph asks for the output.
 * Keying a plug reuses the curve that already feeds it; otherwise a new curve is created and
 * linked from the scene's time node through to the plug. Editing a key changes no input, so
 * setKey() itself marks the output dirty and passes that on through the graph.
 */
#include "host/core/AnimCurveNode.h"

#include "host/MDataBlock.h"
#include "host/MFnNumericAttribute.h"
#include "host/MFnUnitAttribute.h"
#include "host/MPlugArray.h"
#include "host/core/HostNodeTypes.h"
#include "host/core/HostScene.h"
#include "host/core/TimeNode.h"

#include <algorithm>

namespace zykhost {

MObject AnimCurveNode::input, AnimCurveNode::output;

void* AnimCurveNode::creator()
{
    return new AnimCurveNode();
}

MStatus AnimCurveNode::initialize()
{
    MFnUnitAttribute u;
    input = u.create("input", "i", MFnUnitAttribute::kTime, 0.0);
    MFnNumericAttribute n;
    output = n.create("output", "o", MFnNumericData::kDouble, 0.0);
    // The value can be computed again from the input and the keys, so it need not be stored.
    n.setStorable(false);
    MStatus st = addAttribute(input);
    if (st)
        st = addAttribute(output);
    if (st)
        st = attributeAffects(input, output);
    return st;
}

MStatus AnimCurveNode::compute(const MPlug& plug, MDataBlock& block)
{
    if (plug != output)
        return MS::kUnknownParameter;
    const MTime t = block.inputValue(input).asTime();
    block.outputValue(output).set(evaluate(t));
    block.setClean(plug);
    return MS::kSuccess;
}

void AnimCurveNode::setKey(const MTime& time, double value)
{
    // Seconds make keys in different units comparable: film frame 24 and PAL frame 25 are both one
    // second.
    const double s = time.as(MTime::kSeconds);
    // Finds the first key not earlier than s: either the one to overwrite or the insertion point
    // that keeps the order evaluate() searches by.
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), s, [](const Key& k, double t) { return k.seconds < t; });
    if (it != m_keys.end() && it->seconds == s)
        it->value = value;
    else
        m_keys.insert(it, Key{s, value});
    // Without a live record the key is still stored, but nothing is marked dirty.
    auto rec = thisMObject().as<NodeRecord>();
    if (rec && rec->isLive()) {
        const AttributeDef* a = output.as<AttributeDef>().get();
        rec->markDirty(a);
        HostScene::instance().graph().propagateDirty(*rec, PlugKey{a, {}});
    }
}

double AnimCurveNode::evaluate(const MTime& time) const
{
    if (m_keys.empty())
        return 0.0;
    const double s = time.as(MTime::kSeconds);
    if (s <= m_keys.front().seconds)
        return m_keys.front().value;
    if (s >= m_keys.back().seconds)
        return m_keys.back().value;
    // The end tests above leave a finite s strictly between the first and last key, so both
    // neighbours exist and hi is later than lo.
    auto hi = std::upper_bound(m_keys.begin(), m_keys.end(), s, [](double t, const Key& k) { return t < k.seconds; });
    auto lo = hi - 1;
    // With keys 10 at 0 s and 20 at 2 s, s = 0.5 gives f = 0.25 and the value 12.5.
    const double f = (s - lo->seconds) / (hi->seconds - lo->seconds);
    return lo->value + (hi->value - lo->value) * f;
}

// Sources that are not live or not curves are passed over; the first curve found is returned.
AnimCurveNode* curveDriving(const MPlug& plug)
{
    MPlugArray sources;
    plug.connectedTo(sources, true, false);
    for (unsigned int i = 0; i < sources.length(); ++i) {
        auto rec = sources[i].record();
        if (rec && rec->isLive())
            if (auto* c = dynamic_cast<AnimCurveNode*>(rec->user))
                return c;
    }
    return nullptr;
}

MStatus setKeyframe(const MPlug& plug, const MTime& time, double value)
{
    if (plug.isNull() || !plug.record() || !plug.key().attr || !plug.key().attr->isNumber())
        return MStatus(MS::kInvalidParameter, "only numeric plugs can be keyed");
    if (AnimCurveNode* c = curveDriving(plug)) {
        c->setKey(time, value);
        return MS::kSuccess;
    }
    // No curve feeds the plug at this point, so an incoming connection belongs to something else
    // and is left alone.
    if (plug.isDestination())
        return MStatus(MS::kFailure, plug.name() + " is driven by another node");
    auto& scene = HostScene::instance();
    MObject timeNode = sceneTimeNode();
    // Checked before a node is created, so this failure leaves no stray curve behind.
    if (timeNode.isNull())
        return MStatus(MS::kFailure, "the scene has no time node");
    MStatus st;
    const MString name = plug.record()->name + "_" + plug.key().attr->longName;
    auto curve = scene.graph().createNode(scene.types().find(MString("animCurve")), name, nullptr, &st);
    if (!curve)
        return st;
    // Set before connecting, so the curve already has its value when the plug starts to depend on
    // it.
    static_cast<AnimCurveNode*>(curve->user)->setKey(time, value);
    st = scene.graph().connect(timeNode.as<NodeRecord>(), PlugKey{TimeNode::outTime.as<AttributeDef>().get(), {}},
                               curve, PlugKey{AnimCurveNode::input.as<AttributeDef>().get(), {}});
    if (st)
        st = scene.graph().connect(curve, PlugKey{AnimCurveNode::output.as<AttributeDef>().get(), {}}, plug.record(),
                                   plug.key());
    return st;
}

}  // namespace zykhost
