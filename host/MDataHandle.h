#pragma once

#include "host/MFloatVector.h"
#include "host/MObject.h"
#include "host/MString.h"
#include "host/MTime.h"
#include "host/MVector.h"
#include "host/core/AttributeDef.h"

#include <memory>

typedef float float3[3];
typedef double double3[3];

namespace zykhost {
class NodeRecord;
struct EvalContext;
}  // namespace zykhost

// Handle on one value in a node's data block (inside compute). Reads convert
// from the attribute's storage; writes store the value and dirty nothing.
class MDataHandle {
public:
    MDataHandle() = default;

    bool isNull() const { return m_slot == nullptr; }

    bool asBool() const;
    char asChar() const { return static_cast<char>(asInt()); }
    short asShort() const;
    int asInt() const;
    int asLong() const { return asInt(); }
    float asFloat() const;
    double asDouble() const;
    // Angle attributes hold radians; asDouble gives them.
    double asAngleRadians() const { return asDouble(); }
    // Three components (of a point, k3Float or k3Double attribute). Both
    // refer to storage of the node's value (the float form to a copy kept
    // beside it), so they stay valid after the handle is gone.
    float3& asFloat3();
    double3& asDouble3();
    MFloatVector asFloatVector() const;
    MVector asVector() const;
    MTime asTime() const;
    MString& asString();
    // The data object (mesh data) of a typed attribute.
    MObject asMesh() const { return data(); }
    MObject data() const;

    void set(bool value);
    void set(short value);
    void set(int value);
    void set(float value);
    void set(double value);
    void set(double x, double y, double z);
    void set(float x, float y, float z);
    void set(const MVector& v) { set(v.x, v.y, v.z); }
    void set(const MFloatVector& v) { set(v.x, v.y, v.z); }
    void set(const MTime& t);
    void set(const MString& text);
    void set(const MObject& data) { setMObject(data); }
    void setMObject(const MObject& data);
    void setBool(bool v) { set(v); }
    void setInt(int v) { set(v); }
    void setShort(short v) { set(v); }
    void setDouble(double v) { set(v); }
    void setFloat(float v) { set(v); }
    void setString(const MString& v) { set(v); }
    // Marks the handle's plug clean.
    void setClean();

    // Host side.
    MDataHandle(std::shared_ptr<zykhost::NodeRecord> node, zykhost::PlugKey key, zykhost::EvalContext* ctx,
                zykhost::Value* slot);

private:
    double component(int i) const;
    void setNumber(int i, double x);

    std::shared_ptr<zykhost::NodeRecord> m_node;
    zykhost::PlugKey m_key;
    zykhost::EvalContext* m_ctx = nullptr;
    zykhost::Value* m_slot = nullptr;
};
