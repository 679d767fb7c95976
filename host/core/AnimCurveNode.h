#pragma once

#include "host/MPlug.h"
#include "host/MPxNode.h"
#include "host/MTime.h"

#include <vector>

namespace zykhost {

// A linear animation curve: keys (time, value), "input" fed by the time
// node, "output" driving a plug. Between keys the value is interpolated
// linearly in time; before the first and after the last key it holds the
// end key's value.
class AnimCurveNode : public MPxNode {
public:
    static MObject input, output;
    static void* creator();
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& block) override;

    struct Key {
        double seconds;
        double value;
    };
    // Adds a key, or replaces the value of a key at the same time.
    void setKey(const MTime& time, double value);
    double evaluate(const MTime& time) const;
    const std::vector<Key>& keys() const { return m_keys; }

private:
    std::vector<Key> m_keys;  // ascending in time
};

// Keys a numeric plug: the first key makes a curve named
// "<node>_<attribute>" fed by the scene's time node and connected into the
// plug; later keys go onto the same curve. Refuses a plug that something
// other than a curve feeds.
MStatus setKeyframe(const MPlug& plug, const MTime& time, double value);

// The curve node driving a plug (directly), or null.
AnimCurveNode* curveDriving(const MPlug& plug);

}  // namespace zykhost
