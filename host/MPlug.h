#pragma once

#include "host/MDGContext.h"
#include "host/MObject.h"
#include "host/MStatus.h"
#include "host/MString.h"
#include "host/MTime.h"
#include "host/core/AttributeDef.h"

#include <memory>

class MPlugArray;
namespace zykhost {
class NodeRecord;
}

// A plug: one attribute of one node, with the logical index of each array
// above or at it. An array plug (no index chosen for its own array) stands
// for all its elements.
//
// Reading a value pulls: a destination of a connection reads its source, a
// dirty computed plug runs its node's compute. Reading in another context
// (MDGContext with a time) evaluates into a separate store. Setting a value
// dirties everything downstream, even when the value does not change.
class MPlug {
public:
    MPlug() = default;
    MPlug(const MObject& node, const MObject& attribute);
    // Host side.
    MPlug(std::shared_ptr<zykhost::NodeRecord> node, zykhost::PlugKey key);

    bool isNull() const;
    MObject node(MStatus* status = nullptr) const;
    MObject attribute(MStatus* status = nullptr) const;
    // "node.attribute" with "[index]" for elements; a child of an element
    // reads "node.parent[index].child".
    MString name(MStatus* status = nullptr) const;
    MString partialName(bool includeNodeName = false, bool useLongNames = false) const;

    bool isArray() const;
    bool isElement() const;
    bool isCompound() const;
    bool isChild() const;
    bool isNetworked() const { return false; }
    unsigned int numChildren() const;
    MPlug child(unsigned int index, MStatus* status = nullptr) const;
    MPlug child(const MObject& attribute, MStatus* status = nullptr) const;
    MPlug parent(MStatus* status = nullptr) const;

    // Existing elements of an array plug (set, written or connected ones).
    unsigned int numElements(MStatus* status = nullptr) const;
    unsigned int evaluateNumElements(MStatus* status = nullptr) const { return numElements(status); }
    // The i-th existing element in ascending logical order.
    MPlug elementByPhysicalIndex(unsigned int index, MStatus* status = nullptr) const;
    // The element of that logical index (it exists once written or connected).
    MPlug elementByLogicalIndex(unsigned int index, MStatus* status = nullptr) const;
    unsigned int logicalIndex(MStatus* status = nullptr) const;
    MPlug array(MStatus* status = nullptr) const;
    // Chooses the logical index of an array above this plug (the nearest
    // one, or the one of `attribute`).
    MStatus selectAncestorLogicalIndex(unsigned int index, const MObject& attribute = MObject::kNullObj);

    bool isConnected(MStatus* status = nullptr) const;
    bool isDestination(MStatus* status = nullptr) const;
    bool isSource(MStatus* status = nullptr) const;
    // The plugs at the other end of this plug's connections: its source
    // (asDst) and/or its destinations (asSrc), in connection order. For an
    // array plug its elements' connections count. Returns whether any.
    bool connectedTo(MPlugArray& out, bool asDst, bool asSrc, MStatus* status = nullptr) const;

    bool isLocked(MStatus* status = nullptr) const;
    MStatus setLocked(bool locked);
    bool isKeyable(MStatus* status = nullptr) const;

    MStatus getValue(bool& value, const MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(int& value, const MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(short& value, const MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(double& value, const MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(float& value, const MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(MString& value, const MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(MObject& value, const MDGContext& ctx = MDGContext::fsNormal) const;
    MStatus getValue(MTime& value, const MDGContext& ctx = MDGContext::fsNormal) const;

    bool asBool(const MDGContext& ctx = MDGContext::fsNormal, MStatus* status = nullptr) const;
    int asInt(const MDGContext& ctx = MDGContext::fsNormal, MStatus* status = nullptr) const;
    short asShort(const MDGContext& ctx = MDGContext::fsNormal, MStatus* status = nullptr) const;
    double asDouble(const MDGContext& ctx = MDGContext::fsNormal, MStatus* status = nullptr) const;
    float asFloat(const MDGContext& ctx = MDGContext::fsNormal, MStatus* status = nullptr) const;
    // Text of the value: a string attribute's text, or a number written out.
    MString asString(const MDGContext& ctx = MDGContext::fsNormal, MStatus* status = nullptr) const;
    MObject asMObject(const MDGContext& ctx = MDGContext::fsNormal, MStatus* status = nullptr) const;
    MTime asMTime(const MDGContext& ctx = MDGContext::fsNormal, MStatus* status = nullptr) const;

    MStatus setValue(bool value);
    MStatus setValue(int value);
    MStatus setValue(short value);
    MStatus setValue(double value);
    MStatus setValue(float value);
    MStatus setValue(const MString& value);
    MStatus setValue(const char* value) { return setValue(MString(value)); }
    MStatus setValue(const MObject& value);
    MStatus setValue(const MTime& value);
    MStatus setBool(bool value) { return setValue(value); }
    MStatus setInt(int value) { return setValue(value); }
    MStatus setShort(short value) { return setValue(value); }
    MStatus setDouble(double value) { return setValue(value); }
    MStatus setFloat(float value) { return setValue(value); }
    MStatus setString(const MString& value) { return setValue(value); }
    MStatus setMObject(const MObject& value) { return setValue(value); }
    MStatus setMTime(const MTime& value) { return setValue(value); }

    bool operator==(const MPlug& other) const;
    bool operator!=(const MPlug& other) const { return !(*this == other); }
    // Compares the plug's attribute.
    bool operator==(const MObject& attribute) const;
    bool operator!=(const MObject& attribute) const { return !(*this == attribute); }
    operator MObject() const { return attribute(); }

    // Host side.
    const std::shared_ptr<zykhost::NodeRecord>& record() const { return m_node; }
    const zykhost::PlugKey& key() const { return m_key; }

private:
    MStatus read(zykhost::Value& out, const MDGContext& ctx) const;
    MStatus write(const zykhost::Value& v);

    std::shared_ptr<zykhost::NodeRecord> m_node;
    zykhost::PlugKey m_key;
};
