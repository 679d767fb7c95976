/*
 * Builds numeric attribute definitions and edits their limits and defaults. Types with two or
 * three components become a parent whose children each describe one number. The parent holds the
 * values of all components in arrays, while a child uses slot 0 of its own. The setters write the
 * parent first and then copy each component down to its child; nothing is copied upwards, so a
 * change made on a child does not reach the parent.
 */
#include "host/MFnNumericAttribute.h"

#include "host/core/AttributeDef.h"

#include <memory>

using zykhost::AttributeDef;
using zykhost::AttrKind;

namespace {

int componentCount(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::k2Short:
    case MFnNumericData::k2Int:
    case MFnNumericData::k2Float:
    case MFnNumericData::k2Double: return 2;
    case MFnNumericData::k3Short:
    case MFnNumericData::k3Int:
    case MFnNumericData::k3Float:
    case MFnNumericData::k3Double: return 3;
    default: return 1;
    }
}

// Gives the type of one component, so the children of a k3Float are kFloat; a type that is already
// single comes back unchanged.
MFnNumericData::Type singleOf(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::k2Short:
    case MFnNumericData::k3Short: return MFnNumericData::kShort;
    case MFnNumericData::k2Int:
    case MFnNumericData::k3Int: return MFnNumericData::kInt;
    case MFnNumericData::k2Float:
    case MFnNumericData::k3Float: return MFnNumericData::kFloat;
    case MFnNumericData::k2Double:
    case MFnNumericData::k3Double: return MFnNumericData::kDouble;
    default: return type;
    }
}

}  // namespace

MObject MFnNumericAttribute::create(const MString& longName, const MString& shortName, MFnNumericData::Type type,
                                    double defaultValue, MStatus* status)
{
    // kInvalid and kLast are both outside the range, which leaves 1 to 15. On refusal the function
    // set is also detached, so later calls cannot alter the attribute it held before.
    if (type <= MFnNumericData::kInvalid || type >= MFnNumericData::kLast) {
        setStatus(status, MStatus(MS::kInvalidParameter, "unknown numeric type"));
        m_object = MObject();
        return MObject();
    }
    std::shared_ptr<AttributeDef> a;
    MObject obj = makeAttribute(longName, shortName, status, a);
    if (!a)
        return obj;
    a->kind = AttrKind::Numeric;
    a->numericType = type;
    a->components = componentCount(type);
    for (int i = 0; i < a->components; ++i)
        a->defaultValue.num[i] = defaultValue;
    // Must come before the children are built, since they copy their defaults from the normalised
    // values.
    a->defaultValue = a->normalised(a->defaultValue, false);
    if (a->components > 1) {
        static const char* suffix[3] = {"X", "Y", "Z"};
        for (int i = 0; i < a->components; ++i) {
            auto c = std::make_shared<AttributeDef>();
            c->longName = longName + suffix[i];
            c->shortName = a->shortName + suffix[i];
            c->kind = AttrKind::Numeric;
            c->numericType = singleOf(type);
            // The parent owns its children through shared pointers, and this link back is a plain
            // pointer, so no ownership cycle arises. It is valid only while the parent's
            // definition lives.
            c->parent = a.get();
            c->childIndex = i;
            c->defaultValue.num[0] = a->defaultValue.num[i];
            a->children.push_back(c);
        }
    }
    return obj;
}

MObject MFnNumericAttribute::createPoint(const MString& longName, const MString& shortName, MStatus* status)
{
    return create(longName, shortName, MFnNumericData::k3Float, 0.0, status);
}

MFnNumericData::Type MFnNumericAttribute::unitType() const
{
    return attrSpec() ? static_cast<MFnNumericData::Type>(attrSpec()->numericType) : MFnNumericData::kInvalid;
}

MObject MFnNumericAttribute::child(unsigned int i, MStatus* status) const
{
    // A single-component attribute has no children, so every index fails for it.
    if (!attrSpec() || i >= attrSpec()->children.size()) {
        setStatus(status, MS::kInvalidParameter);
        return MObject();
    }
    setStatus(status, MS::kSuccess);
    return MObject(attrSpec()->children[i]);
}

namespace {
// Shared by the minimum and maximum setters, which choose the flag and the value array through
// member pointers. On a three-component attribute, limits (0, -1, 2) are stored whole in the
// parent, and the Y child gets -1 in its slot 0.
MStatus setLimit(AttributeDef* a, bool AttributeDef::*has, double (AttributeDef::*vals)[3], double x, double y,
                 double z)
{
    if (!a || !a->isNumber())
        return MStatus(MS::kInvalidParameter, "not a numeric attribute");
    a->*has = true;
    const double v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        (a->*vals)[i] = v[i];
    for (auto& c : a->children) {
        // get() is needed because shared_ptr has no ->* operator.
        c.get()->*has = true;
        (c.get()->*vals)[0] = v[c->childIndex];
    }
    return MS::kSuccess;
}
}  // namespace

MStatus MFnNumericAttribute::setMin(double v)
{
    return setLimit(attrSpec(), &AttributeDef::hasMin, &AttributeDef::minValue, v, v, v);
}
MStatus MFnNumericAttribute::setMin(double x, double y, double z)
{
    return setLimit(attrSpec(), &AttributeDef::hasMin, &AttributeDef::minValue, x, y, z);
}
MStatus MFnNumericAttribute::setMax(double v)
{
    return setLimit(attrSpec(), &AttributeDef::hasMax, &AttributeDef::maxValue, v, v, v);
}
MStatus MFnNumericAttribute::setMax(double x, double y, double z)
{
    return setLimit(attrSpec(), &AttributeDef::hasMax, &AttributeDef::maxValue, x, y, z);
}

MStatus MFnNumericAttribute::setDefault(double v)
{
    return setDefault(v, v, v);
}

MStatus MFnNumericAttribute::setDefault(double x, double y, double z)
{
    AttributeDef* a = attrSpec();
    if (!a || !a->isNumber())
        return MStatus(MS::kInvalidParameter, "not a numeric attribute");
    a->defaultValue.num[0] = x;
    a->defaultValue.num[1] = y;
    a->defaultValue.num[2] = z;
    a->defaultValue = a->normalised(a->defaultValue, false);
    // Children take the normalised numbers, not the raw arguments, so that they agree with the
    // parent.
    for (auto& c : a->children)
        c->defaultValue.num[0] = a->defaultValue.num[c->childIndex];
    return MS::kSuccess;
}

bool MFnNumericAttribute::hasMin() const
{
    return attrSpec() && attrSpec()->hasMin;
}
bool MFnNumericAttribute::hasMax() const
{
    return attrSpec() && attrSpec()->hasMax;
}

// Reads slot 0 only: for a compound that is the X limit. Without a minimum, v is left unchanged.
MStatus MFnNumericAttribute::getMin(double& v) const
{
    if (!hasMin())
        return MS::kFailure;
    v = attrSpec()->minValue[0];
    return MS::kSuccess;
}

MStatus MFnNumericAttribute::getMax(double& v) const
{
    if (!hasMax())
        return MS::kFailure;
    v = attrSpec()->maxValue[0];
    return MS::kSuccess;
}

MStatus MFnNumericAttribute::getDefault(double& v) const
{
    if (!attrSpec())
        return MS::kFailure;
    v = attrSpec()->defaultValue.num[0];
    return MS::kSuccess;
}
