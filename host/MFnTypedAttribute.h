#pragma once

#include "host/MFnAttribute.h"
#include "host/MFnData.h"

// Attributes holding data of a type: a string, or a data object such as a mesh.
class MFnTypedAttribute : public MFnAttribute {
public:
    MFnTypedAttribute() = default;
    explicit MFnTypedAttribute(const MObject& attribute, MStatus* status = nullptr) : MFnAttribute(attribute, status) {}

    MObject create(const MString& longName, const MString& shortName, MFnData::Type type,
                   const MObject& defaultData = MObject::kNullObj, MStatus* status = nullptr);
    MFnData::Type attrType() const;
    // Default text of a string attribute.
    MStatus setDefault(const MString& text);
};
