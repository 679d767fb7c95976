/*
 * Creates and edits attributes whose number carries a unit. The value of a default goes in num[0];
 * for time, num[1] holds the unit that the value is counted in, and the two must be changed
 * together.
 */
#include "host/MFnUnitAttribute.h"

#include "host/core/AttributeDef.h"

using zykhost::AttributeDef;
using zykhost::AttrKind;

MObject MFnUnitAttribute::create(const MString& longName, const MString& shortName, Type type, double defaultValue,
                                 MStatus* status)
{
    // Only 1 to 3 pass, that is kAngle, kDistance and kTime.
    if (type <= kInvalid || type >= kLast) {
        setStatus(status, MStatus(MS::kInvalidParameter, "unknown unit type"));
        m_object = MObject();
        return MObject();
    }
    std::shared_ptr<AttributeDef> a;
    MObject obj = makeAttribute(longName, shortName, status, a);
    if (!a)
        return obj;
    a->kind = AttrKind::Unit;
    a->unitType = type;
    a->defaultValue.num[0] = defaultValue;
    // A plain number has no unit of its own, so a time is taken to be in the current UI unit.
    if (type == kTime)
        a->defaultValue.num[1] = MTime::uiUnit();
    return obj;
}

MObject MFnUnitAttribute::create(const MString& longName, const MString& shortName, const MTime& t, MStatus* status)
{
    MObject obj = create(longName, shortName, kTime, t.value(), status);
    // The call above has stored the UI unit; it is replaced by the unit of t, since t.value() is
    // counted in that. Otherwise 2 seconds would be stored as 2 of the UI unit.
    if (AttributeDef* a = attrSpec())
        a->defaultValue.num[1] = t.unit();
    return obj;
}

MFnUnitAttribute::Type MFnUnitAttribute::unitType() const
{
    return attrSpec() ? static_cast<Type>(attrSpec()->unitType) : kInvalid;
}

MStatus MFnUnitAttribute::setMin(double value)
{
    AttributeDef* a = attrSpec();
    if (!a)
        return MS::kInvalidParameter;
    a->hasMin = true;
    // The limit is a bare number, with no unit stored beside it.
    a->minValue[0] = value;
    return MS::kSuccess;
}

MStatus MFnUnitAttribute::setMax(double value)
{
    AttributeDef* a = attrSpec();
    if (!a)
        return MS::kInvalidParameter;
    a->hasMax = true;
    a->maxValue[0] = value;
    return MS::kSuccess;
}
