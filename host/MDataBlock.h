#pragma once

#include "host/MDGContext.h"
#include "host/MDataHandle.h"
#include "host/MObject.h"
#include "host/MPlug.h"
#include "host/MStatus.h"

#include <memory>

namespace zykhost {
class NodeRecord;
struct EvalContext;
}  // namespace zykhost

// A node's values as its compute sees them, in the context being evaluated.
// inputValue pulls (evaluating connections and computed plugs); outputValue
// gives the slot to write without evaluating. Writes dirty nothing.
class MDataBlock {
public:
    MDataHandle inputValue(const MObject& attribute, MStatus* status = nullptr);
    MDataHandle inputValue(const MPlug& plug, MStatus* status = nullptr);
    MDataHandle outputValue(const MObject& attribute, MStatus* status = nullptr);
    MDataHandle outputValue(const MPlug& plug, MStatus* status = nullptr);
    MStatus setClean(const MPlug& plug);
    MStatus setClean(const MObject& attribute);
    bool isClean(const MObject& attribute, MStatus* status = nullptr);
    MDGContext context() const;

    // Host side.
    MDataBlock(std::shared_ptr<zykhost::NodeRecord> node, zykhost::EvalContext* ctx);

private:
    MDataHandle handle(const zykhost::PlugKey& key, bool pull, MStatus* status);
    bool keyOf(const MObject& attribute, zykhost::PlugKey& key, MStatus* status) const;

    std::shared_ptr<zykhost::NodeRecord> m_node;
    zykhost::EvalContext* m_ctx = nullptr;
};
