#pragma once

#include "host/MObject.h"
#include "host/MString.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace zykhost {

// One stored value of a plug. Numbers (bool, integers, enums, floats,
// doubles, angles, 3-component values) live in `num`; a time keeps its value
// in num[0] and its MTime::Unit in num[1]; strings in `text`; data objects
// (meshes) in `data`. The attribute decides how the value is read.
struct Value {
    double num[3] = {0.0, 0.0, 0.0};
    // Single-precision copy of num handed out by MDataHandle::asFloat3; it
    // lives with the stored value, so the reference outlives the handle.
    float floats[3] = {0.0f, 0.0f, 0.0f};
    MString text;
    MObject data;
};

enum class AttrKind { Numeric, Unit, Typed, Message, Enum };

// An attribute: the description shared by every node that has it. Created by
// the attribute function sets, held by MObject handles, by node types (static
// attributes) and by nodes (dynamic attributes).
//
// Three-component numerics (points, k3Double, k3Float) are compounds with
// three numeric children; the value is stored once on the parent and each
// child reads and writes its component.
class AttributeDef : public HostObject, public std::enable_shared_from_this<AttributeDef> {
public:
    MFn::Type apiType() const override;

    bool isNumber() const { return kind == AttrKind::Numeric || kind == AttrKind::Unit || kind == AttrKind::Enum; }
    bool isTime() const;
    // Integer storage (bool, short, int, enum): values are truncated on write.
    bool isInteger() const;
    // Single-precision storage: values are rounded to float on write.
    bool isSinglePrecision() const;
    // The attribute that holds the stored value (the compound for a child).
    const AttributeDef* storageOwner() const { return parent ? parent : this; }
    MObject handle() const { return MObject(std::const_pointer_cast<AttributeDef>(shared_from_this())); }
    bool matchesName(const MString& name) const { return name == longName || name == shortName; }
    // Number of array attributes from the top of the tree down to this one.
    int arrayDepth() const { return (parent && parent->array ? 1 : 0) + (array ? 1 : 0); }

    // Value `in` made fit for storage: integers truncated, floats rounded,
    // numbers clamped to min/max when `clamp` is set.
    Value normalised(const Value& in, bool clamp) const;

    MString longName, shortName;
    AttrKind kind = AttrKind::Numeric;
    int numericType = 0;  // MFnNumericData::Type
    int unitType = 0;     // MFnUnitAttribute::Type
    int dataType = 0;     // MFnData::Type
    int components = 1;
    Value defaultValue;

    bool keyable = false;
    bool hidden = false;
    bool storable = true;
    bool connectable = true;
    bool array = false;
    bool readable = true;
    bool writable = true;
    bool hasMin = false, hasMax = false;
    double minValue[3] = {0.0, 0.0, 0.0};
    double maxValue[3] = {0.0, 0.0, 0.0};

    std::vector<std::shared_ptr<AttributeDef>> children;
    AttributeDef* parent = nullptr;
    int childIndex = -1;
    std::vector<std::pair<MString, short>> enumFields;
};

// A whole number read from a stored double: truncated and kept inside what
// T holds (NaN reads 0), never an out-of-range conversion.
template <class T>
T wholeNumber(double v)
{
    if (std::isnan(v))
        return T(0);
    const double least = static_cast<double>(std::numeric_limits<T>::min());
    const double most = static_cast<double>(std::numeric_limits<T>::max());
    return static_cast<T>(std::clamp(std::trunc(v), least, most));
}

// A plug's address inside one node: the attribute and the logical index of
// every array attribute above and at it (outermost first).
struct PlugKey {
    const AttributeDef* attr = nullptr;
    std::vector<unsigned int> indices;

    bool operator<(const PlugKey& o) const { return attr != o.attr ? attr < o.attr : indices < o.indices; }
    bool operator==(const PlugKey& o) const { return attr == o.attr && indices == o.indices; }
    // The key under which the value is stored.
    PlugKey storageKey() const { return {attr ? attr->storageOwner() : nullptr, indices}; }
};

// True when the two plugs share data: the same attribute or a compound and its
// child, with indices that agree as far as both go.
bool plugsOverlap(const PlugKey& a, const PlugKey& b);

}  // namespace zykhost
