/*
 * Builds enum attributes and looks up their fields by name or by value. create makes the attribute
 * and attaches this set to it, so addField calls that follow act on the new one. The fields are a
 * list of name and value pairs kept in the attribute's definition.
 */
#include "host/MFnEnumAttribute.h"

#include "host/core/AttributeDef.h"

using zykhost::AttributeDef;

MObject MFnEnumAttribute::create(const MString& longName, const MString& shortName, short defaultValue, MStatus* status)
{
    std::shared_ptr<AttributeDef> a;
    MObject obj = makeAttribute(longName, shortName, status, a);
    if (!a)
        return obj;
    a->kind = zykhost::AttrKind::Enum;
    // Not checked against the fields, since those can only be added once the attribute exists.
    a->defaultValue.num[0] = defaultValue;
    return obj;
}

MStatus MFnEnumAttribute::addField(const MString& name, short value)
{
    AttributeDef* a = attrSpec();
    if (!a || a->kind != zykhost::AttrKind::Enum)
        return MStatus(MS::kInvalidParameter, "not an enum attribute");
    if (name.isEmpty())
        return MStatus(MS::kInvalidParameter, "an enum field needs a name");
    // Keeping both names and values unique lets either lookup stop at its first match; after (a,
    // 0), adding (b, 0) fails.
    for (const auto& f : a->enumFields)
        if (f.first == name || f.second == value)
            return MStatus(MS::kInvalidParameter, "enum field already defined");
    a->enumFields.emplace_back(name, value);
    return MS::kSuccess;
}

MString MFnEnumAttribute::fieldName(short value, MStatus* status) const
{
    if (AttributeDef* a = attrSpec())
        for (const auto& f : a->enumFields)
            if (f.second == value) {
                setStatus(status, MS::kSuccess);
                return f.first;
            }
    // Reached with nothing attached as well as with an unknown value.
    setStatus(status, MS::kNotFound);
    return MString();
}

short MFnEnumAttribute::fieldIndex(const MString& name, MStatus* status) const
{
    if (AttributeDef* a = attrSpec())
        for (const auto& f : a->enumFields)
            if (f.first == name) {
                setStatus(status, MS::kSuccess);
                return f.second;
            }
    setStatus(status, MS::kNotFound);
    // 0 may be a real field value, so only the status tells a miss from a match.
    return 0;
}

MStatus MFnEnumAttribute::setDefault(short value)
{
    AttributeDef* a = attrSpec();
    if (!a)
        return MS::kInvalidParameter;
    a->defaultValue.num[0] = value;
    return MS::kSuccess;
}
