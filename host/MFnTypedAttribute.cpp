/*
 * Creates and edits attributes that hold a string or a data object. create() has the base class
 * build the definition and then fills in the kind, data type and default. The other methods work
 * on the definition now attached.
 */
#include "host/MFnTypedAttribute.h"

#include "host/core/AttributeDef.h"

using zykhost::AttributeDef;
using zykhost::AttrKind;

MObject MFnTypedAttribute::create(const MString& longName, const MString& shortName, MFnData::Type type,
                                  const MObject& defaultData, MStatus* status)
{
    // Both end markers are excluded. On a bad type m_object is cleared, so the function set does
    // not stay on an earlier attribute.
    if (type <= MFnData::kInvalid || type >= MFnData::kLast) {
        setStatus(status, MStatus(MS::kInvalidParameter, "unknown data type"));
        m_object = MObject();
        return MObject();
    }
    std::shared_ptr<AttributeDef> a;
    MObject obj = makeAttribute(longName, shortName, status, a);
    // A null definition means makeAttribute() failed.
    if (!a)
        return obj;
    a->kind = AttrKind::Typed;
    a->dataType = type;
    a->defaultValue.data = defaultData;
    return obj;
}

MFnData::Type MFnTypedAttribute::attrType() const
{
    return attrSpec() ? static_cast<MFnData::Type>(attrSpec()->dataType) : MFnData::kInvalid;
}

MStatus MFnTypedAttribute::setDefault(const MString& text)
{
    AttributeDef* a = attrSpec();
    // The text default is separate from the data object that create() stores, and only string
    // attributes accept it.
    if (!a || a->dataType != MFnData::kString)
        return MStatus(MS::kInvalidParameter, "not a string attribute");
    a->defaultValue.text = text;
    return MS::kSuccess;
}
