#pragma once

#include "host/MFnAttribute.h"

// Message attributes carry no data; their connections tie nodes together.
// A message output may still be written with a boolean (the write is kept and
// reads back), which the trigger outputs of computing nodes rely on.
class MFnMessageAttribute : public MFnAttribute {
public:
    MFnMessageAttribute() = default;
    explicit MFnMessageAttribute(const MObject& attribute, MStatus* status = nullptr) : MFnAttribute(attribute, status)
    {}

    MObject create(const MString& longName, const MString& shortName, MStatus* status = nullptr);
};
