/*
 * Classifies attributes by how their values are stored and makes incoming values fit that storage.
 * The type tests steer normalised(), which applies the limits first and then truncates or rounds
 * each component. The overlap test works on plug addresses alone and reads no values.
 */
#include "host/core/AttributeDef.h"

#include "host/MFnNumericData.h"
#include "host/MFnUnitAttribute.h"

#include <algorithm>
#include <cmath>

namespace zykhost {

MFn::Type AttributeDef::apiType() const
{
    switch (kind) {
    case AttrKind::Numeric: return components > 1 ? MFn::kCompoundAttribute : MFn::kNumericAttribute;
    case AttrKind::Unit: return MFn::kUnitAttribute;
    case AttrKind::Typed: return MFn::kTypedAttribute;
    case AttrKind::Message: return MFn::kMessageAttribute;
    case AttrKind::Enum: return MFn::kEnumAttribute;
    }
    return MFn::kAttribute;
}

bool AttributeDef::isTime() const
{
    return kind == AttrKind::Unit && unitType == MFnUnitAttribute::kTime;
}

bool AttributeDef::isInteger() const
{
    if (kind == AttrKind::Enum)
        return true;
    if (kind != AttrKind::Numeric)
        return false;
    switch (numericType) {
    case MFnNumericData::kBoolean:
    case MFnNumericData::kByte:
    case MFnNumericData::kChar:
    case MFnNumericData::kShort:
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short:
    case MFnNumericData::kInt:
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int: return true;
    default: return false;
    }
}

bool AttributeDef::isSinglePrecision() const
{
    // Precision comes from the attribute that stores the value, so a child of a k3Float compound
    // counts as single precision whatever its own type.
    const AttributeDef* owner = storageOwner();
    if (owner->kind != AttrKind::Numeric)
        return false;
    return owner->numericType == MFnNumericData::kFloat || owner->numericType == MFnNumericData::k2Float ||
           owner->numericType == MFnNumericData::k3Float;
}

Value AttributeDef::normalised(const Value& in, bool clamp) const
{
    Value v = in;
    // A time must pass untouched because its second slot holds the unit, which clamping or
    // rounding could alter.
    if (!isNumber() || isTime())
        return v;
    for (int i = 0; i < 3; ++i) {
        double x = v.num[i];
        // A single-component attribute has one limit, at index 0, applied to all three slots.
        if (clamp && hasMin)
            x = std::max(x, minValue[components > 1 ? i : 0]);
        if (clamp && hasMax)
            x = std::min(x, maxValue[components > 1 ? i : 0]);
        if (isInteger()) {
            // Kept inside what the storage type holds, so reads convert safely.
            const bool small = kind == AttrKind::Enum || numericType == MFnNumericData::kShort ||
                               numericType == MFnNumericData::k2Short || numericType == MFnNumericData::k3Short;
            const bool tiny = kind == AttrKind::Numeric &&
                              (numericType == MFnNumericData::kByte || numericType == MFnNumericData::kChar);
            const double least = tiny ? -128.0 : small ? -32768.0 : -2147483648.0;
            const double most = tiny ? 255.0 : small ? 32767.0 : 2147483647.0;
            // NaN is caught first because clamp would let it through. A short given 40000.7
            // becomes 40000, then 32767; a boolean given 0.5 is truncated to 0 and so ends false.
            x = std::isnan(x) ? 0.0 : std::clamp(std::trunc(x), least, most);
            if (kind == AttrKind::Numeric && numericType == MFnNumericData::kBoolean)
                x = (x != 0.0) ? 1.0 : 0.0;
        } else if (isSinglePrecision()) {
            // Going through float drops the extra digits, so the stored double equals what a float
            // read returns.
            x = static_cast<double>(static_cast<float>(x));
        }
        v.num[i] = x;
    }
    return v;
}

bool plugsOverlap(const PlugKey& a, const PlugKey& b)
{
    if (!a.attr || !b.attr)
        return false;
    // Two children of one compound are not related to each other, since each has its own
    // component.
    const bool related = a.attr == b.attr || a.attr->parent == b.attr || b.attr->parent == a.attr;
    if (!related)
        return false;
    // Only the leading indices both keys have are compared: {2} overlaps {2, 5} but not {3}, and a
    // key without indices overlaps every element.
    const size_t n = std::min(a.indices.size(), b.indices.size());
    return std::equal(a.indices.begin(), a.indices.begin() + n, b.indices.begin());
}

}  // namespace zykhost
