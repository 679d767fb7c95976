#pragma once

#include "host/MFnAttribute.h"

// Enumerated attributes: a short value with named fields.
class MFnEnumAttribute : public MFnAttribute {
public:
    MFnEnumAttribute() = default;
    explicit MFnEnumAttribute(const MObject& attribute, MStatus* status = nullptr) : MFnAttribute(attribute, status) {}

    MObject create(const MString& longName, const MString& shortName, short defaultValue = 0,
                   MStatus* status = nullptr);
    // Adds a field; a name or value already in use fails.
    MStatus addField(const MString& name, short value);
    MString fieldName(short value, MStatus* status = nullptr) const;
    short fieldIndex(const MString& name, MStatus* status = nullptr) const;
    MStatus setDefault(short value);
};
