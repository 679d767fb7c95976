#pragma once

#include "host/MFnAttribute.h"
#include "host/MTime.h"

// Attributes with a unit: time (an MTime), angle (radians) and distance.
class MFnUnitAttribute : public MFnAttribute {
public:
    enum Type { kInvalid = 0, kAngle = 1, kDistance = 2, kTime = 3, kLast = 4 };

    MFnUnitAttribute() = default;
    explicit MFnUnitAttribute(const MObject& attribute, MStatus* status = nullptr) : MFnAttribute(attribute, status) {}

    // For kTime the default is a time in the UI unit; for kAngle radians.
    MObject create(const MString& longName, const MString& shortName, Type type, double defaultValue = 0.0,
                   MStatus* status = nullptr);
    MObject create(const MString& longName, const MString& shortName, const MTime& defaultTime,
                   MStatus* status = nullptr);

    Type unitType() const;
    MStatus setMin(double value);
    MStatus setMax(double value);
};
